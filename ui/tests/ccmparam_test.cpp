// Colour-matching parameter blocks filled from the colour-matching file beside the library and
// from the hex keys of the colour setting information file.
#include <cstring>

#include "ccmparam.h"
#include "modelfixture.h"
#include "sheetcontext.h"
#include "uiglobals.h"
#include "zrmod/ccm.h"
#include "zr/model/datafile.h"
#include "zr/services.h"
#include "zr/spooler.h"
#include "zr/testing.h"

namespace zr::test {
namespace {

// The check byte the colour module expects: data bytes plus check byte sum to 0x5A modulo 256.
BYTE ReferenceCheck(const Bytes& data) {
    unsigned sum = 0;
    for (BYTE b : data) sum += b;
    // Adding 256 * 256 keeps the difference positive, as 255 bytes of 0xFF sum to no more than
    // 65025. For FF FF the sum is 510, and 65626 - 510 = 65116 leaves 0x5C modulo 256.
    return BYTE((0x5A + 256 * 256 - sum) % 256);
}

// Runs SetCCMParam on a sheet context whose DEVMODE is the fixture's own dm_. Colour mode 1 with
// source 0 is the base setting; ColorAdjust then selects where the two blocks come from: 1 reads
// the model's binary file, 3 the hex keys of the printer's colour setting file. Tests change dm_,
// call SetCCMParam and compare its result, the two lengths and the block bytes.
class CCMParams : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        ZrSpoolerReset();
        ghInst = module_;
        c_ = NewSheetContext();
        ASSERT_NE(c_, nullptr);
        // The context points into the fixture, so a change to dm_ is seen by the next call without
        // any copying.
        c_->pDevmode = &dm_;
        c_->pPrivate = &dm_.dmPrivate;
        MyStrncpy(c_->info.ModelName, u"Z3820", 65);
        MyStrncpy(dm_.dmPrivate.ModelName, u"Z3820", 32);
        dm_.dmPrivate.ColorMode = 1;
        dm_.dmPrivate.ColorSource = 0;
    }
    void TearDown() override {
        FreeSheetContext(c_);
        // The handle is closed while the spooler that issued it still has its printers; the reset
        // comes afterwards.
        if (printer_) ClosePrinter(printer_);
        ZrSpoolerReset();
        ghInst = nullptr;
        ModelTest::TearDown();
    }
    static std::u16string File(const std::u16string& name) { return DriverFile(name); }

    // The colour-matching file of the model: record k starts with n = 3 + k, then bytes k*16+i.
    static Bytes Records(int count) {
        // Records are 256 bytes apart. The 0xEE filler makes bytes taken from behind a record's
        // data show up in a comparison. Record 2 holds the length 5, then 0x20 to 0x24.
        Bytes b(size_t(count) * 256, 0xEE);
        for (int k = 0; k < count; ++k) {
            b[size_t(k) * 256] = BYTE(3 + k);
            for (int i = 0; i < 3 + k; ++i) b[size_t(k) * 256 + 1 + size_t(i)] = BYTE(k * 16 + i);
        }
        return b;
    }
    // The data that Records stores for record k, without the leading length byte.
    static Bytes RecordData(int k) {
        Bytes d;
        for (int i = 0; i < 3 + k; ++i) d.push_back(BYTE(k * 16 + i));
        return d;
    }

    // A printer whose capability file names the colour setting information file ZRCCM.INI.
    void UserSettings(const std::string& ini) {
        std::u16string cap = File(u"ZR3820.CAP");
        // The model name leads to its section, and that section names the colour setting file.
        WriteText(cap, "[Capability]\r\nZ3820=Z3820Caps\r\n[Z3820Caps]\r\nCCMInfoFile=ZRCCM.INI\r\n");
        WriteText(File(u"ZRCCM.INI"), ini);
        std::u16string data = File(u"ZR3820FN.DLL");
        // A list of null-terminated names. The null that c_str supplies behind the last explicit
        // one ends the list.
        std::u16string deps = File(u"ZRVA.DAT") + u'\0' + cap + u'\0';
        ZR_PRINTER_SETUP s{};
        s.pPrinterName = u"Office";
        s.pDriverName = u"Z3820";
        s.cVersion = 3;
        s.pDataFile = data.c_str();
        s.pDependentFiles = deps.c_str();
        ASSERT_TRUE(ZrSpoolerAddPrinter(&s));
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Office"), &printer_, nullptr));
        c_->hPrinter = printer_;
        // Selects the user-defined setting, so a test that wants the natural mode has to set
        // ColorAdjust again after this call.
        dm_.dmPrivate.ColorAdjust = 3;
    }

    // A block as stored: its length and data bytes plus the check byte behind them.
    static Bytes Block(const BYTE* block, SHORT length) {
        // The check byte is not counted in the length, hence one more byte; a length of 0 means no
        // block and gives an empty result.
        return Bytes(block, block + (length > 0 ? length + 1 : 0));
    }
    static Bytes WithCheck(Bytes data) {
        data.push_back(ReferenceCheck(data));
        return data;
    }
    // Fills blocks and lengths with values no test expects as a result, so that a length still at
    // 9 means untouched and 0 means cleared.
    void Prefill() {
        std::memset(dm_.dmPrivate.CCMBlock1, 0x77, 256);
        std::memset(dm_.dmPrivate.CCMBlock2, 0x77, 256);
        dm_.dmPrivate.CCMLength1 = 9;
        dm_.dmPrivate.CCMLength2 = 9;
    }

    SHEETCONTEXT* c_ = nullptr;
    ZXDEVMODE dm_{};
    HANDLE printer_ = nullptr;
};

TEST_F(CCMParams, SettingsThatNeedNoBlockClearBothLengths) {
    struct Case {
        SHORT colourMode, source, adjust;
    } cases[] = {{0, 0, 1}, {0, 0, 3}, {1, 3, 1}, {1, 1, 3}, {1, 0, 0}, {1, 0, 2}, {1, 0, 4}};
    for (const Case& k : cases) {
        Prefill();
        dm_.dmPrivate.ColorMode = k.colourMode;
        dm_.dmPrivate.ColorSource = k.source;
        dm_.dmPrivate.ColorAdjust = k.adjust;
        // No colour-matching file has been written here, and the natural mode answers 0 without
        // one. The result 1 therefore also shows that these settings return before looking for it.
        EXPECT_EQ(SetCCMParam(c_), 1) << k.colourMode << k.source << k.adjust;
        EXPECT_EQ(dm_.dmPrivate.CCMLength1, 0);
        EXPECT_EQ(dm_.dmPrivate.CCMLength2, 0);
    }
}

TEST_F(CCMParams, NaturalReadsTheModesRecordsFromTheModelsFile) {
    WriteBytes(File(u"QLCCM382.BIN"), Records(5));
    // Vivid of the model data is record 1 for both keys; the custom model INI turns NV to Light.
    auto custom = ReadText(File(u"ZR3820C.INI"));
    // Appended to the existing text, so the rest of the custom model INI stays in force.
    WriteText(File(u"ZR3820C.INI"), *custom + "\r\n[COLORMATCHING]\r\nVivid_NV=Light\r\n");
    dm_.dmPrivate.ColorAdjust = 1;
    dm_.dmPrivate.ColorAdjustOpt = 1;
    Prefill();
    EXPECT_EQ(SetCCMParam(c_), 1);
    // Record 1 holds 3 + 1 = 4 bytes. The second block follows the NV key to Light, record 2, with
    // 3 + 2 = 5 bytes.
    EXPECT_EQ(dm_.dmPrivate.CCMLength1, 4);
    EXPECT_EQ(Block(dm_.dmPrivate.CCMBlock1, dm_.dmPrivate.CCMLength1), WithCheck(RecordData(1)));
    EXPECT_EQ(dm_.dmPrivate.CCMLength2, 5);
    EXPECT_EQ(Block(dm_.dmPrivate.CCMBlock2, dm_.dmPrivate.CCMLength2), WithCheck(RecordData(2)));
    // Standard monitor: record 0 (Natural) for both.
    dm_.dmPrivate.ColorAdjustOpt = 0;
    EXPECT_EQ(SetCCMParam(c_), 1);
    EXPECT_EQ(Block(dm_.dmPrivate.CCMBlock1, dm_.dmPrivate.CCMLength1), WithCheck(RecordData(0)));
    EXPECT_EQ(Block(dm_.dmPrivate.CCMBlock2, dm_.dmPrivate.CCMLength2), WithCheck(RecordData(0)));
}

TEST_F(CCMParams, NaturalRecordFaults) {
    dm_.dmPrivate.ColorAdjust = 1;
    // A record whose first byte is 0: no block.
    Bytes file = Records(5);
    file[256 * 3] = 0;
    WriteBytes(File(u"QLCCM382.BIN"), file);
    dm_.dmPrivate.ColorAdjustOpt = 3;  // DigitalCamera: record 3
    Prefill();
    EXPECT_EQ(SetCCMParam(c_), 1);
    EXPECT_EQ(dm_.dmPrivate.CCMLength1, 0);
    EXPECT_EQ(dm_.dmPrivate.CCMLength2, 0);
    // A record beyond the end of the file, and a record cut short: no block either.
    for (size_t size : {size_t(256 * 3), size_t(256 * 3 + 100)}) {
        Bytes all = Records(5);
        // With 768 bytes the file ends where record 3 would start. With 868 bytes the length byte
        // and all six data bytes of record 3 are there, yet no block results: the full 256 bytes
        // are required.
        WriteBytes(File(u"QLCCM382.BIN"), Bytes(all.begin(), all.begin() + long(size)));
        Prefill();
        EXPECT_EQ(SetCCMParam(c_), 1) << size;
        EXPECT_EQ(dm_.dmPrivate.CCMLength1, 0) << size;
        EXPECT_EQ(dm_.dmPrivate.CCMLength2, 0) << size;
        // The old 0x77 must be gone too; clearing the length alone is not enough.
        EXPECT_EQ(dm_.dmPrivate.CCMBlock1[0], 0) << size;
    }
    // The longest record: 255 data bytes and the check byte fill the block exactly.
    file = Records(5);
    file[256 * 3] = 255;
    for (int i = 0; i < 255; ++i) file[256 * 3 + 1 + size_t(i)] = BYTE(i);
    WriteBytes(File(u"QLCCM382.BIN"), file);
    EXPECT_EQ(SetCCMParam(c_), 1);
    ASSERT_EQ(dm_.dmPrivate.CCMLength1, 255);
    Bytes all(255);
    for (int i = 0; i < 255; ++i) all[size_t(i)] = BYTE(i);
    EXPECT_EQ(Block(dm_.dmPrivate.CCMBlock1, 255), WithCheck(all));
}

TEST_F(CCMParams, MissingColourMatchingFileClearsBothBlocks) {
    // A user-defined setting filled the blocks; natural mode without its file must not send them.
    UserSettings("[Color]\r\nCCMNT5=0102\r\nCCMNV5=03\r\n");
    dm_.dmPrivate.UserColorNumber = 5;
    ASSERT_EQ(SetCCMParam(c_), 1);
    ASSERT_EQ(dm_.dmPrivate.CCMLength1, 2);
    // Same context and blocks as before, now in natural mode. The failed call answers 0 but must
    // still clear what the first call left.
    dm_.dmPrivate.ColorAdjust = 1;
    EXPECT_EQ(SetCCMParam(c_), 0);
    EXPECT_EQ(dm_.dmPrivate.CCMLength1, 0);
    EXPECT_EQ(dm_.dmPrivate.CCMLength2, 0);
    // Reads with the earlier length of 2, so both old data bytes and their check byte must be
    // zero.
    EXPECT_EQ(Block(dm_.dmPrivate.CCMBlock1, 2), Bytes(3, 0));
}

TEST_F(CCMParams, UserDefinedHexValues) {
    // The number in the key is UserColorNumber, and both digit cases are accepted. The two
    // sections carry the same keys with different values, so a read from the wrong one is noticed.
    UserSettings("[Color]\r\nCCMNT12=0a1B\r\nCCMNV12=FF00\r\n[Gamma]\r\nCCMNT12=7f\r\nCCMNV12=80\r\n");
    dm_.dmPrivate.UserColorNumber = 12;
    Prefill();
    EXPECT_EQ(SetCCMParam(c_), 1);
    EXPECT_EQ(dm_.dmPrivate.CCMLength1, 2);
    // 0x5A - (0x0A + 0x1B) = 0x35.
    EXPECT_EQ(Block(dm_.dmPrivate.CCMBlock1, dm_.dmPrivate.CCMLength1), (Bytes{0x0A, 0x1B, 0x35}));
    // The sum 0xFF is larger than 0x5A, so the check byte wraps: 0x15A - 0xFF = 0x5B.
    EXPECT_EQ(Block(dm_.dmPrivate.CCMBlock2, dm_.dmPrivate.CCMLength2), (Bytes{0xFF, 0x00, 0x5B}));
    // Kind 1 takes the values from [Gamma] where kind 0 took them from [Color].
    dm_.dmPrivate.UserColorKind = 1;
    EXPECT_EQ(SetCCMParam(c_), 1);
    EXPECT_EQ(Block(dm_.dmPrivate.CCMBlock1, dm_.dmPrivate.CCMLength1), (Bytes{0x7F, 0xDB}));
    EXPECT_EQ(Block(dm_.dmPrivate.CCMBlock2, dm_.dmPrivate.CCMLength2), (Bytes{0x80, 0xDA}));
}

TEST_F(CCMParams, UserDefinedFaults) {
    // Two digits make a byte, so 510 digits give 255 bytes, the most a block holds beside its
    // check byte; 512 would need one more.
    std::string longest(510, 'A'), tooLong(512, 'A');
    struct Case {
        const char* name;
        std::string nt, nv;  // empty: key missing
        INT result;
        SHORT length1, length2;
    } cases[] = {
        {"odd digits", "0a1", "00", 0, 0, 9},
        {"g", "0g", "00", 0, 0, 9},
        {"blank inside", "0a 1B", "00", 0, 0, 9},
        {"NT missing", "", "00", 0, 0, 9},
        {"NV missing keeps NT", "0a1B", "", 0, 2, 0},
        {"NV bad pair keeps NT", "0a1B", "1x", 0, 2, 0},
        {"255 bytes", longest, "01", 1, 255, 1},
        {"over 510 digits", tooLong, "01", 0, 0, 9},
    };
    for (const Case& k : cases) {
        std::string ini = "[Color]\r\n";
        if (!k.nt.empty()) ini += "CCMNT7=" + k.nt + "\r\n";
        if (!k.nv.empty()) ini += "CCMNV7=" + k.nv + "\r\n";
        if (printer_) ClosePrinter(printer_);
        // Cleared so that TearDown does not close the same handle again if UserSettings fails
        // before opening a new one.
        printer_ = nullptr;
        ZrSpoolerReset();
        UserSettings(ini);
        // With all three strings null this call flushes the cached INI file, so that the text just
        // rewritten is read and not the previous case's.
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, File(u"ZRCCM.INI").c_str());
        dm_.dmPrivate.UserColorNumber = 7;
        Prefill();
        EXPECT_EQ(SetCCMParam(c_), k.result) << k.name;
        EXPECT_EQ(dm_.dmPrivate.CCMLength1, k.length1) << k.name;
        EXPECT_EQ(dm_.dmPrivate.CCMLength2, k.length2) << k.name;
        if (k.length1 == 255) {
            EXPECT_EQ(Block(dm_.dmPrivate.CCMBlock1, 255), WithCheck(Bytes(255, 0xAA))) << k.name;
        }
    }
}

TEST_F(CCMParams, CheckByteMakesTheSharedSum) {
    const Bytes cases[] = {{}, {0x00}, {0xFF, 0xFF}, {0x0A, 0x1B}, Bytes(255, 0x80)};
    for (const Bytes& data : cases) {
        Bytes b = data;
        // Room for the check byte, which CCM_Digit_Make writes behind the data; the length passed
        // leaves it out. For empty data it is 0x5A itself.
        b.push_back(0);
        CCM_Digit_Make(b.data(), INT(data.size()));
        EXPECT_EQ(b.back(), ReferenceCheck(data)) << data.size();
        unsigned sum = 0;
        for (BYTE x : b) sum += x;
        EXPECT_EQ(BYTE(sum), ZR_CCM_CHECK_CONSTANT);
    }
}

}  // namespace
}  // namespace zr::test
