// Job information, colour transforms and density blocks sent on a real printer DC of the model
// (renderer ZRVA_KM): the escapes as GDI hands them to the renderer, in order and with their
// input sizes, the job's PJL header the renderer writes from them, and the records the colour
// module stand-in was given.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "jobinfo.h"
#include "printdc.h"
#include "uiglobals.h"
#include "zr/gdi.h"
#include "zr/gditest.h"
#include "zr/model/cache.h"
#include "zr/model/lookups.h"
#include "zr/testuser.h"
#include "zr/wts.h"
#include "zrmod/ccmtest.h"
#include "zrmod/logexttest.h"

namespace zr::test {
namespace {

// Each test starts a job on the printer DC that the base fixture provides, passes its id to the
// sending functions and then reads back what arrived. Settings in the device mode therefore have
// to be changed before the call under test. Escapes come back as strings of code and input size,
// such as "11032 3", while calls into the colour module, message boxes and session messages are
// read from their own logs. These logs grow across calls, so a test that sends more than once
// clears them in between. Where a PJL header is checked, the job is finished first, since
// FinishJob returns its text.
class JobInfoTest : public PrinterDcTest {};

TEST_F(JobInfoTest, JobInformationAndColourDataReachTheRendererInOrderAndFillThePjlHeader) {
    // This account answer shows up twice below: as the sizes 2 ("42") and 4 ("acct") of 11020 and
    // 11021, and as JOBACCOUNTID and USERID in the header.
    ZrLogExtAnswer(42, "acct");
    DWORD job = StartJob();
    SendJobInfo(printer_, dc_, info_, &dm_, job);
    EXPECT_EQ(SendColorModuleHandle(printer_, dc_, info_, &dm_, job), 1);
    std::vector<std::string> got = Escapes();
    // Thirteen is seven job texts, two account texts and four colour escapes. The count is
    // asserted because fixed positions are read afterwards.
    ASSERT_EQ(got.size(), 13u);
    // The sizes count characters without a terminator: "Q 1 report" gives 10, the time "07:08:09
    // 2024/05/06" gives 19, and the port gives 11 because its backslash is already doubled when it
    // is sent.
    const std::vector<std::string> head = {"11024 10", "11025 5", "11030 10", "11031 5", "11032 3",
                                           "11033 19", "11034 11", "11020 2",  "11021 4", "11046 4"};
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 10), head);
    // The sizes of the two transforms depend on their content, so just the code and the blank
    // after it are compared here; the cache file test checks the sizes.
    EXPECT_EQ(got[10].substr(0, 6), "11040 ");
    EXPECT_EQ(got[11].substr(0, 6), "11041 ");
    EXPECT_EQ(got[12], "11044 1024");

    auto pjl = FinishJob();
    EXPECT_TRUE(Has(pjl, "@PJL QELJOBACCOUNTJOB JOBACCOUNTID=42 USERID=\"acct\" JOBNAME=\"Q 1 report\""));
    // The four backslashes in the port literal are two in the header, the same doubled form that
    // was counted as 11 above.
    for (const char* item : {"DocumentName=Q 1 report", "UserName=alice", "ComputerName=PC1",
                             "ReceptionTime=07:08:09 2024/05/06", "PortName=C:\\\\OUT.PRN"})
        EXPECT_TRUE(Has(pjl, std::string("@PJL QELAUXJOBINFO DATA=\"") + item + "\"")) << item;
    ZR_LOGEXT_CALL calls[4];
    ASSERT_EQ(ZrLogExtCalls(calls, 4), 1u);
    EXPECT_STREQ(calls[0].printer, "Z3820");
    EXPECT_EQ(calls[0].second, 0u);
}

// Copies the bytes instead of casting the pointer, so the offset need not be aligned. The value is
// in host byte order, and the caller must make sure that four bytes exist at the offset.
DWORD Dword(const BYTE* record, size_t offset) {
    DWORD v;
    std::memcpy(&v, record + offset, sizeof v);
    return v;
}

// Document and machine names of the job as the renderer gets them: sizes of 11024 (ANSI, printable
// check, 80 bytes), 11030 (UTF-8 on this model, 64 characters) and 11032 (machine name).
TEST_F(JobInfoTest, NameLimitsAndCharactersOfTheJobTexts) {
    // The numbers are the expected input sizes of 11024, 11030 and 11032. In the second row the
    // ANSI text ends before the accented letter (2), while UTF-8 keeps four plain letters plus two
    // bytes (6). In the last row the machine name loses two of its three leading backslashes, and
    // the remaining two are doubled: 2 + 2 + 2 + 1 = 7.
    struct Case {
        std::u16string document, machine;
        int ansi, text, computer;
    } cases[] = {
        {std::u16string(100, u'a'), u"\\\\PC1", 80, 64, 3},
        {u"ab\u00e9cd", u"PC1", 2, 6, 3},  // e-acute: no printable ANSI form; two UTF-8 bytes
        {u"a\tb", u"\\PC1", 3, 3, 3},  // a tab passes the printable check, a blank in the text
        {u"x", u"\\\\\\PC\\1", 1, 1, 7},  // two leading backslashes dropped, the others doubled
    };
    DWORD job = StartJob();
    for (const Case& c : cases) {
        // The strings are replaced on the same running job, so the sizes below also show that
        // SendJobInfo reads the names at each call and not when the job starts.
        ASSERT_TRUE(ZrSpoolerSetJobStrings(job, c.document.c_str(), nullptr, c.machine.c_str()));
        // Without this the positions below would still point at the escapes of the first case.
        ZrGdiLogClear();
        SendJobInfo(printer_, dc_, info_, &dm_, job);
        std::vector<std::string> got = Escapes();
        // A minimum is enough here: the account escapes come after the first seven, and this test
        // does not set what the extension answers.
        ASSERT_GE(got.size(), 7u);
        EXPECT_EQ(got[0], "11024 " + std::to_string(c.ansi)) << Utf8(c.document);
        EXPECT_EQ(got[2], "11030 " + std::to_string(c.text)) << Utf8(c.document);
        EXPECT_EQ(got[4], "11032 " + std::to_string(c.computer)) << Utf8(c.machine);
    }
}

TEST_F(JobInfoTest, OptionsRecordAndCacheFilesOfTheDocumentTransforms) {
    ZrCcmSetCapture(TRUE);
    // A value of 1 makes the first options field 1; the next test shows that 2 makes it 0.
    dm_.dmPrivate.ColorAdjust = 1;
    DWORD job = StartJob();
    ASSERT_EQ(SendColorModuleHandle(printer_, dc_, info_, &dm_, job), 1);
    ZR_CCM_CREATE_CALL calls[4];
    ASSERT_EQ(ZrCcmCreateCalls(calls, 4), 2u);
    std::vector<std::string> got = Escapes();
    // SendJobInfo is not called here, so the colour escapes start at position 0: 11046, the two
    // transforms, then 11044.
    ASSERT_EQ(got.size(), 4u);
    // Both transforms share their options except for the field at offset 20, which holds t & 1 and
    // so tells the two of a set apart. The field at offset 4 stays 0 because no cover set is made.
    for (DWORD t = 0; t < 2; ++t) {
        const BYTE* o = calls[t].options;
        EXPECT_EQ(Dword(o, 0), 1u);
        EXPECT_EQ(Dword(o, 4), 0u);
        EXPECT_EQ(Dword(o, 8), 600u);
        EXPECT_EQ(Dword(o, 12), 600u);
        EXPECT_EQ(Dword(o, 16), 1u);
        EXPECT_EQ(Dword(o, 20), t & 1);
        EXPECT_EQ(Dword(o, 252), 3u);
        EXPECT_EQ(calls[t].args[2], 3u);
        std::string file = "C:\\Documents and Settings\\alice\\QelData3820\\ZRVACMS" + std::to_string(t) + ".BIN";
        EXPECT_EQ(std::string(calls[t].cacheFile), file);
        // The cache file holds the serialised transform; the escape carried as many bytes.
        auto bytes = ReadBytes(W(file));
        // Asserted because the size and the first four bytes are read through this result next.
        ASSERT_TRUE(bytes) << file;
        EXPECT_EQ(got[1 + t], std::to_string(11040 + t) + " " + std::to_string(bytes->size()));
        // Read as a little-endian number, the first file byte is the lowest one, 0x5A or "Z",
        // followed by 0x52, 0x43 and 0x54.
        EXPECT_EQ(Dword(bytes->data(), 0), 0x5443525Au);  // "ZRCT"
    }
    EXPECT_EQ(got[0], "11046 4");
    EXPECT_EQ(got[3], "11044 1024");
}

TEST_F(JobInfoTest, ColourAdjustmentTwoClearsTheFirstOption) {
    ZrCcmSetCapture(TRUE);
    dm_.dmPrivate.ColorAdjust = 2;
    DWORD job = StartJob();
    ASSERT_EQ(SendColorModuleHandle(printer_, dc_, info_, &dm_, job), 1);
    ZR_CCM_CREATE_CALL calls[4];
    ASSERT_EQ(ZrCcmCreateCalls(calls, 4), 2u);
    EXPECT_EQ(Dword(calls[0].options, 0), 0u);
}

// The colour-matching block travels with its check byte; a stored length outside 1..255 is no
// block, and a block longer than the record's area stops at 228 bytes.
TEST_F(JobInfoTest, ColourMatchingBlockTravelsWithItsCheckByte) {
    // The copied count is the length plus one for the check byte, so 2 gives 3. A length of 255
    // would give 256, but the area ends at 228 and the check byte at index 255 is cut off, hence
    // the bad block.
    struct Case {
        SHORT length;
        size_t copied;
        DWORD block;
    } cases[] = {{2, 3, ZR_CCM_BLOCK_GOOD}, {255, 228, ZR_CCM_BLOCK_BAD}, {300, 0, ZR_CCM_BLOCK_NONE},
                 {0, 0, ZR_CCM_BLOCK_NONE}, {-1, 0, ZR_CCM_BLOCK_NONE}};
    ZrCcmSetCapture(TRUE);
    DWORD job = StartJob();
    for (const Case& c : cases) {
        // Drops the calls of the previous case so that the count of two holds in every pass;
        // capture is then switched on again.
        ZrCcmReset();
        ZrCcmSetCapture(TRUE);
        dm_.dmPrivate.ColorMatching = 1;
        dm_.dmPrivate.ColorAdjust = 3;
        std::memset(dm_.dmPrivate.CCMBlock1, 0x77, 256);
        dm_.dmPrivate.CCMBlock1[0] = 0x0A;
        dm_.dmPrivate.CCMBlock1[1] = 0x1B;
        // The check byte brings the sum of the block to 0x5A: 0x0A + 0x1B + 0x35.
        dm_.dmPrivate.CCMBlock1[2] = BYTE(0x5A - 0x0A - 0x1B);
        dm_.dmPrivate.CCMLength1 = c.length;
        // A zero second length means no block for the second transform, which is why calls[1] is
        // expected to report none in every case.
        dm_.dmPrivate.CCMLength2 = 0;
        ASSERT_EQ(SendColorModuleHandle(printer_, dc_, info_, &dm_, job), 1);
        ZR_CCM_CREATE_CALL calls[2];
        ASSERT_EQ(ZrCcmCreateCalls(calls, 2), 2u);
        // The area starts after the first 24 option bytes and ends at 252, where the next field
        // begins.
        const BYTE* area = calls[0].options + 24;
        for (size_t i = 0; i < 228; ++i) {
            // Bytes from the copied count on must be zero. For the lengths 300, 0 and -1 that is
            // the whole area, although CCMBlock1 itself is filled.
            BYTE want = i >= c.copied ? 0 : i == 0 ? 0x0A : i == 1 ? 0x1B : i == 2 ? BYTE(0x5A - 0x0A - 0x1B) : 0x77;
            ASSERT_EQ(area[i], want) << c.length << " at " << i;
        }
        EXPECT_EQ(calls[0].block, c.block) << c.length;
        EXPECT_EQ(calls[1].block, DWORD(ZR_CCM_BLOCK_NONE)) << c.length;
    }
}

TEST_F(JobInfoTest, CoverMediaAddsTheSecondSet) {
    ZrCcmSetCapture(TRUE);
    dm_.dmPrivate.CoverPrint = 1;
    dm_.dmPrivate.CoverThick = 7;
    // Replaces the low four bits and keeps the others. The document medium 1 now differs from the
    // cover medium 7, which is what calls for a second set.
    dm_.dmPrivate.MediaTypes = WORD((dm_.dmPrivate.MediaTypes & ~0xF) | 1);
    DWORD job = StartJob();
    ASSERT_EQ(SendColorModuleHandle(printer_, dc_, info_, &dm_, job), 1);
    std::vector<std::string> got = Escapes();
    ASSERT_EQ(got.size(), 7u);
    const char* codes[] = {"11046 4", "11040 ", "11041 ", "11042 ", "11043 ", "11044 1024", "11045 1024"};
    // Compares as many characters as the expected string has, so the entries ending in a blank
    // leave the transform size open.
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(got[i].substr(0, std::strlen(codes[i])), codes[i]);
    ZR_CCM_CREATE_CALL calls[4];
    ASSERT_EQ(ZrCcmCreateCalls(calls, 4), 4u);
    // Transforms 0 and 1 belong to the document and carry 0 at offset 4; transforms 2 and 3 belong
    // to the cover and carry 1.
    for (DWORD t = 0; t < 4; ++t) EXPECT_EQ(Dword(calls[t].options, 4), t >= 2 ? 1u : 0u) << t;
    ZR_CCM_GAMMA_CALL gamma[2];
    ASSERT_EQ(ZrCcmGammaCalls(gamma, 2), 2u);
    EXPECT_EQ(gamma[0].resolution[4], 0);
    EXPECT_EQ(gamma[1].resolution[4], 1);
    EXPECT_FALSE(gamma[0].withText);

    // The same media for cover and document: one set.
    ZrCcmReset();
    // The low bits now equal CoverThick, so the cover needs no transforms of its own and the count
    // falls from seven escapes to four.
    dm_.dmPrivate.MediaTypes = WORD((dm_.dmPrivate.MediaTypes & ~0xF) | 7);
    ZrGdiLogClear();
    ASSERT_EQ(SendColorModuleHandle(printer_, dc_, info_, &dm_, job), 1);
    EXPECT_EQ(Escapes().size(), 4u);
}

TEST_F(JobInfoTest, WithoutTheAccountExtensionItsEscapesGoEmpty) {
    // The stand-in as linked into the driver directory (the loader maps .DLL to .so).
    ASSERT_EQ(std::remove(RealPath(DriverFile(u"ZRLOGEXT.so")).c_str()), 0);
    DWORD job = StartJob();
    SendJobInfo(printer_, dc_, info_, &dm_, job);
    std::vector<std::string> got = Escapes();
    // The two account escapes are still sent, with size 0, after the seven job texts. An extension
    // that is present but answers zero leaves them out altogether, as the next test shows.
    ASSERT_EQ(got.size(), 9u);
    EXPECT_EQ(got[7], "11020 0");
    EXPECT_EQ(got[8], "11021 0");
    auto pjl = FinishJob();
    // USERID follows the command name directly, so no account id is written, and the user of the
    // job takes the place of the account user.
    EXPECT_TRUE(Has(pjl, "@PJL QELJOBACCOUNTJOB USERID=\"alice\" JOBNAME=\"Q 1 report\""));
}

TEST_F(JobInfoTest, AnAccountExtensionAnsweringZeroSendsNeither) {
    ZrLogExtAnswerNone();
    DWORD job = StartJob();
    SendJobInfo(printer_, dc_, info_, &dm_, job);
    EXPECT_EQ(Escapes().size(), 7u);
}

// The density message: text by the result bits, the module's caption, the buttons by the cause.
TEST_F(JobInfoTest, DensityMessageByResultBits) {
    // Bit 0x10 selects the texts about the sharing computer and combines with the cause, so 0x12
    // is 0x10 with 0x02. The cause 0x08 offers OK and Cancel, with or without 0x10; the other
    // causes offer Retry and Cancel.
    struct Case {
        DWORD bits;
        const char* start;  // of the English text; null: no box
        UINT buttons;
    } cases[] = {
        {0x02, "The density sensor readings could not be read from the printer over USB.", MB_RETRYCANCEL},
        {0x04, "The density sensor readings could not be read from the printer over the network.", MB_RETRYCANCEL},
        {0x08, "The density sensor readings cannot be read through this port.", MB_OKCANCEL},
        {0x12, "The computer the printer is shared from could not read the density sensor readings over USB",
         MB_RETRYCANCEL},
        {0x10, "The density sensor readings could not be read from the computer the printer is shared", MB_RETRYCANCEL},
        {0x18, "The computer the printer is shared from cannot read the density sensor", MB_OKCANCEL},
        {0x00, nullptr, 0},
        {0x20, nullptr, 0},
    };
    DWORD job = StartJob();
    for (const Case& c : cases) {
        ZrClearUser();
        // The answer has to be in place before the call, because the box is answered inside it.
        ZrAnswerMessageBox(IDCANCEL);
        INT answer = TMVSendErrMessage(printer_, u"Z3820", job, c.bits);
        auto boxes = ZrUserCallsOf("MessageBoxW");
        // With no box the function returns IDOK by itself; the prepared IDCANCEL shows that the
        // result did not come from a box.
        if (!c.start) {
            EXPECT_TRUE(boxes.empty()) << c.bits;
            EXPECT_EQ(answer, IDOK) << c.bits;
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u) << c.bits;
        EXPECT_EQ(answer, IDCANCEL);
        // A search limited to position 0 tests for a prefix, so the rest of the message stays
        // open.
        EXPECT_EQ(Utf8(boxes[0].text).rfind(c.start, 0), 0u) << c.bits << ": " << Utf8(boxes[0].text);
        EXPECT_EQ(boxes[0].caption, u"Z3820 Colour Page Printer");
        EXPECT_EQ(boxes[0].flags, c.buttons | MB_ICONEXCLAMATION | MB_TOPMOST) << c.bits;
        EXPECT_EQ(boxes[0].window, nullptr);
    }
}

// The density client beside the library finds no route to the readings of a printer on LPT1:
// the user chooses between printing with the standard density and cancelling the job.
TEST_F(JobInfoTest, NoRouteToTheDensityReadingsAsksOkOrCancel) {
    for (const char* m : {"ZRVALTMV.so", "ZRVALTMV.res", "ZRVCWNXT.so"}) LinkModule(m, DriverDir());
    // setup_ takes bare pointers into these strings, so they must outlive the ZrSpoolerAddPrinter
    // call.
    std::u16string config = DriverFile(u"ZRVA_UI.DLL"), data = DriverFile(u"ZR3820FN.DLL"),
                   km = DriverFile(u"ZRVA_KM.DLL");
    setup_.pDriverPath = km.c_str();
    setup_.pConfigFile = config.c_str();
    setup_.pDataFile = data.c_str();
    setup_.pPortName = u"LPT1:";
    ASSERT_TRUE(ZrSpoolerAddPrinter(&setup_));
    DWORD job = StartJob();
    ZrCcmSetCapture(TRUE);

    ZrClearUser();
    ZrAnswerMessageBox(IDCANCEL);
    // Cancel makes the function return 0, while OK in the second half lets the same job go on and
    // return 1.
    EXPECT_EQ(SendColorModuleHandle(printer_, dc_, info_, &dm_, job), 0);
    auto boxes = ZrUserCallsOf("MessageBoxW");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Utf8(boxes[0].text).rfind("The density sensor readings cannot be read through this port.", 0), 0u);
    EXPECT_EQ(boxes[0].caption, u"Z3820 Colour Page Printer");
    EXPECT_EQ(boxes[0].flags, UINT(MB_OKCANCEL | MB_ICONEXCLAMATION | MB_TOPMOST));

    // The second run starts with empty logs, so one box, one gamma call and the last escape can be
    // attributed to it alone.
    ZrClearUser();
    ZrCcmReset();
    ZrCcmSetCapture(TRUE);
    ZrAnswerMessageBox(IDOK);
    ZrGdiLogClear();
    EXPECT_EQ(SendColorModuleHandle(printer_, dc_, info_, &dm_, job), 1);
    EXPECT_EQ(ZrUserCallsOf("MessageBoxW").size(), 1u);
    std::vector<std::string> got = Escapes();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "11044 1024");
    ZR_CCM_GAMMA_CALL gamma[2];
    ASSERT_EQ(ZrCcmGammaCalls(gamma, 2), 1u);
    EXPECT_FALSE(gamma[0].withText);
}

TEST_F(JobInfoTest, DensityMessageGoesToTheSessionOfTheJobsUser) {
    LinkOptionalModule("WTSAPI32.so");
    ZrWtsReset();
    // The user of session 3 is written in capitals and the job's user in small letters, so the
    // match must ignore case. Session 1 belongs to someone else and must get nothing.
    ZrWtsSetSessions({{1, u"Console", WTSActive, u"bob", u"PC1"}, {3, u"RDP-Tcp#1", WTSActive, u"ALICE", u"PC1"}}, 1);
    DWORD job = StartJob();
    ZrClearUser();
    TMVSendErrMessage(printer_, u"Z3820", job, 0x08);
    auto sent = ZrWtsMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].session, 3u);
    EXPECT_EQ(sent[0].title, u"Z3820 Colour Page Printer");
    EXPECT_EQ(Utf8(sent[0].text).rfind("The density sensor readings cannot be read through this port.", 0), 0u);
    // The style lacks MB_TOPMOST, which the local message box does carry.
    EXPECT_EQ(sent[0].style, DWORD(MB_OKCANCEL | MB_ICONEXCLAMATION));
    EXPECT_TRUE(sent[0].wait);
    EXPECT_TRUE(ZrUserCallsOf("MessageBoxW").empty());
    ZrWtsReset();
}

}  // namespace
}  // namespace zr::test
