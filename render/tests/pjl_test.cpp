// The PJL frame byte for byte, and the formatter behind its numbers.
#include <cstring>
#include <functional>

#include "jobstreamfixture.h"
#include "pjl.h"
#include "pjlformat.h"
#include "platform.h"

namespace zr::test {
namespace {

// Checks the text of the PJL header, job settings and trailer byte for byte, together with the
// number formatter and the paper and media lookups. Most tests walk a table: each case gets a
// fresh device, a small function changes its settings, the builder under test runs, and the
// complete output is compared with an expected string put together from shared pieces. The output
// accumulates in the job, so the device must be renewed between builder runs, and media
// descriptors must be made after the settings they read.
struct FormatCase {
    std::function<INT(char*)> run;
    const char* expect;
};

// The formatter has rules of its own. A width pads with zeros, counts digits without the sign (-5
// gives -0005) and takes only its last figure, so %14d pads to 4. %l ignores the width, and %x
// prints at least two capital digits. An unknown letter prints as itself, and a lone percent sign
// at the end vanishes.
TEST(PjlFormat, Conversions) {
    // %f reads a fixed-point number in 256ths: 0x180 is 384/256 = 1.5, and 1 is 0.0039, rounded to
    // 0.004. Trailing zeros are dropped, so 0x200 prints as 2.
    const FormatCase cases[] = {
        {[](char* b) { return SPRINTF(b, "%d", 42); }, "42"},
        {[](char* b) { return SPRINTF(b, "%4d", 42); }, "0042"},
        {[](char* b) { return SPRINTF(b, "%4d", 12345); }, "12345"},
        {[](char* b) { return SPRINTF(b, "%14d", 7); }, "0007"},
        {[](char* b) { return SPRINTF(b, "%3d-%d", 1, 2); }, "001-002"},
        {[](char* b) { return SPRINTF(b, "%4d", -5); }, "-0005"},
        {[](char* b) { return SPRINTF(b, "%4l|%l", 5, -2147483647 - 1); }, "5|-2147483648"},
        {[](char* b) { return SPRINTF(b, "%u", 0xFFFFFFFFu); }, "4294967295"},
        {[](char* b) { return SPRINTF(b, "%x %X %x", 5u, 0xABCu, 0u); }, "05 ABC 00"},
        {[](char* b) { return SPRINTF(b, "[%s]%c", "ab", 'Z'); }, "[ab]Z"},
        {[](char* b) { return SPRINTF(b, "%b %b", 0, 3); }, "false true"},
        {[](char* b) { return SPRINTF(b, "%f %f %f %f %f", 0x180, -0x180, 0x200, 1, 0x140); }, "1.5 -1.5 2 0.004 1.25"},
        {[](char* b) { return SPRINTF(b, "%q%%50%"); }, "q%50"},
    };
    for (const FormatCase& c : cases) {
        char buf[256];
        // Filling the buffer first exposes a missing terminator, since the comparison would run on
        // into the x's.
        std::memset(buf, 'x', sizeof buf);
        INT n = c.run(buf);
        EXPECT_STREQ(buf, c.expect);
        // The returned count leaves out the terminating zero.
        EXPECT_EQ(n, INT(std::strlen(c.expect)));
    }
}

class PjlTest : public JobStreamTest {
public:
    void SetUp() override {
        JobStreamTest::SetUp();
        Pub(p_).dmPaperSize = 9;
        Pub(p_).dmOrientation = 1;
        // info_ belongs to the fixture, not the device, so it keeps its values when a test renews
        // p_.
        p_->pInfo = &info_;
    }
    // Puts a text in a job information slot. By the cases below, 0 is the account user, 1 the
    // account id, 2 the job name, 3 the user name, and 4 to 8 the auxiliary document, user,
    // computer, reception time and port texts. It is public because the case functions call it
    // through a plain PjlTest reference.
    void Slot(int i, const char* text) {
        size_t n = std::strlen(text);
        auto* copy = static_cast<char*>(RdAllocMem(DWORD(n + 2)));
        std::memcpy(copy, text, n);
        // The slot owns its text, so the old one is released before being replaced; the new one
        // comes from the driver's own allocator.
        RdFreeMemAndClear(p_->jobInfo[i].text);
        p_->jobInfo[i] = {copy, DWORD(n + 2)};
    }
protected:
    std::string Text() {
        auto b = JobBytes();
        return std::string(b.begin(), b.end());
    }
    // Builds the descriptor with the driver's own lookups, so the settings tests cover those too.
    // It reads the paper size and the manual-feed switch, which must be set beforehand.
    MEDIADESC Media(DWORD source, DWORD mediaType) {
        MEDIADESC m{};
        GetMediaSourceAndType(source, mediaType, Priv(p_).MPFisManual, &m.source, &m.printerSource,
                              &m.pjlMediaType, &m.pjlMediaWeight, &m.mediaName, p_);
        // Keeps the requested type; the source, by contrast, may come back changed by the lookup.
        m.mediaType = mediaType;
        m.paperRow = PaperRowOf(Pub(p_).dmPaperSize, &m.customSize);
        return m;
    }
    PInfo info_{};
};

const std::string UEL = "\x1b%-12345X";
// This opening line ends in CR LF, while the PJL lines after it end in LF alone.
const std::string kDocStart = UEL + "@PJL\r\n";
const std::string kRdy = "@PJL RDYMSG DISPLAY = \"\"\n";

struct HeaderCase {
    const char* name;
    // Left empty when the defaults are wanted. It receives the fixture for Slot and the device for
    // direct settings.
    std::function<void(PjlTest&, PDEV*)> setup;
    std::string expect;
};

TEST_F(PjlTest, DocumentHeader) {
    const std::string nt = "@PJL JOB NAME = \"WindowsNT\"\n";
    const std::string acct = "@PJL QELJOBACCOUNTJOB ";
    // The spool line needs both the disk option and the flag. The account line needs an account id
    // or an account user, so a job name alone yields none. An account user replaces the user name,
    // and an id with a user name prints JOBNAME even when it is empty.
    const HeaderCase cases[] = {
        {"normal", {}, kDocStart + nt + kRdy},
        {"disk without spool", [](PjlTest&, PDEV* p) { Priv(p).DeviceOption = 2; }, kDocStart + nt + kRdy},
        {"disk and spool", [](PjlTest&, PDEV* p) { Priv(p).DeviceOption = 2, Priv(p).FlagWord = 0x40; },
         kDocStart + "@PJL QELSPOOL MODE=ALL\n" + nt + kRdy},
        {"secure PIN 42",
         [](PjlTest&, PDEV* p) {
             // A PIN is padded to four digits, so 42 becomes 0042, while 12345 keeps all five. A
             // secure or proof job carries its own job name instead of WindowsNT.
             Priv(p).JobType = 2, Priv(p).JobPin = 42;
             p->pJobName = static_cast<LPSTR>(RdAllocMem(16));
             std::strcpy(p->pJobName, "Re\"p\rort");
         },
         kDocStart + "@PJL QELSECURE PASSWORD=0042 PERMANENT=ONCE\n@PJL JOB NAME = \"Re p ort\"\n" + kRdy},
        {"proof PIN of five digits, permanent",
         [](PjlTest&, PDEV* p) { Priv(p).JobType = 1, Priv(p).JobPin = 12345, Priv(p).JobOptions = 4; },
         kDocStart + "@PJL QELPROOF PASSWORD=12345 PERMANENT=ON\n@PJL JOB NAME = \"\"\n" + kRdy},
        {"account id only", [](PjlTest& t, PDEV*) { t.Slot(1, "A1"); },
         kDocStart + nt + kRdy + acct + "JOBACCOUNTID=A1\n"},
        {"account id and user name",
         [](PjlTest& t, PDEV*) { t.Slot(1, "A1"), t.Slot(3, "bob"); },
         kDocStart + nt + kRdy + acct + "JOBACCOUNTID=A1 USERID=\"bob\" JOBNAME=\"\"\n"},
        {"account user only", [](PjlTest& t, PDEV*) { t.Slot(0, "acc"); },
         kDocStart + nt + kRdy + acct + "USERID=\"acc\"\n"},
        {"account user wins over user name, with job name",
         [](PjlTest& t, PDEV*) { t.Slot(0, "acc"), t.Slot(3, "bob"), t.Slot(2, "doc"); },
         kDocStart + nt + kRdy + acct + "USERID=\"acc\" JOBNAME=\"doc\"\n"},
        {"account id and job name", [](PjlTest& t, PDEV*) { t.Slot(1, "A1"), t.Slot(2, "doc"); },
         kDocStart + nt + kRdy + acct + "JOBACCOUNTID=A1 JOBNAME=\"doc\"\n"},
        {"job name alone", [](PjlTest& t, PDEV*) { t.Slot(2, "doc"); }, kDocStart + nt + kRdy},
        {"auxiliary lines, quotes and line ends blanked",
         [](PjlTest& t, PDEV*) {
             // Filled out of order on purpose: the lines must come out in the order document,
             // user, computer, time, port.
             t.Slot(8, "LPT1:"), t.Slot(4, "a\"b\r\nc"), t.Slot(6, "PC"), t.Slot(5, "u"), t.Slot(7, "12:00");
         },
         kDocStart + nt + kRdy + "@PJL QELAUXJOBINFO DATA=\"DocumentName=a b  c\"\n" +
             "@PJL QELAUXJOBINFO DATA=\"UserName=u\"\n@PJL QELAUXJOBINFO DATA=\"ComputerName=PC\"\n" +
             "@PJL QELAUXJOBINFO DATA=\"ReceptionTime=12:00\"\n@PJL QELAUXJOBINFO DATA=\"PortName=LPT1:\"\n"},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Calling an empty std::function would throw.
        if (c.setup) c.setup(*this, p_);
        ASSERT_TRUE(bRasDocHeader(p_));
        EXPECT_EQ(Text(), c.expect);
    }
}

struct BeginCase {
    const char* name;
    std::function<void(PDEV*)> setup;
    DWORD source, mediaType;
    // The parts of the output that vary: head follows the tray switch line, middle the print
    // margin, paper names the size, and tail comes just before the block size.
    std::string head, middle, paper, tail;
};

TEST_F(PjlTest, JobSettings) {
    // These lines are expected only for sources that name a tray; auto-select and source 258 go
    // without.
    const std::string seq = "@PJL SET QELTRAYSEQUENCE=PAPERFEEDTRAY\n";
    const std::string feed = "@PJL SET QELPAPERFEED=";
    const std::string qty1 = "@PJL SET QTY=1\n@PJL SET COPIES=1\n";
    // Copies collated by the driver go into QTY, otherwise into COPIES. A proof job of 5 asks for
    // 4, but a proof of 1 stays at 1. INTRAY numbers differ from the tray names: source 1 feeds
    // TRAY1 yet sets INTRAY2, and 261 feeds TRAY4 yet sets INTRAY6.
    const BeginCase cases[] = {
        {"plain auto-select", {}, 7, 0, qty1, "", "A4", ""},
        {"copies 5 collated by the printer", [](PDEV* p) { p->copies = 5; }, 7, 0,
         "@PJL SET QTY=1\n@PJL SET COPIES=5\n", "", "A4", ""},
        {"copies 5 collated by the driver", [](PDEV* p) { p->copies = 5, Priv(p).Collate = 1; }, 7, 0,
         "@PJL SET QTY=5\n@PJL SET COPIES=1\n", "", "A4", ""},
        {"proof of 5", [](PDEV* p) { p->copies = 5, Priv(p).JobType = 1; }, 7, 0,
         "@PJL SET QTY=4\n@PJL SET COPIES=1\n", "", "A4", ""},
        {"proof of 1", [](PDEV* p) { Priv(p).JobType = 1; }, 7, 0, qty1, "", "A4", ""},
        {"simplex", [](PDEV* p) { Pub(p).dmFields |= DM_DUPLEX, Pub(p).dmDuplex = 1; }, 7, 0,
         qty1 + "@PJL SET DUPLEX=OFF\n", "", "A4", ""},
        {"duplex", [](PDEV* p) { Pub(p).dmFields |= DM_DUPLEX, Pub(p).dmDuplex = 2; }, 7, 0,
         qty1 + "@PJL SET DUPLEX=ON\n", "", "A4", ""},
        {"tray 1 medium", {}, 1, 3, qty1,
         seq + feed + "TRAY1\n@PJL SET QELMEDIAINTRAY2=MEDIUM\n@PJL SET QELMEDIATYPEINTRAY2=PLAIN\n", "A4", ""},
        {"front tray manual", [](PDEV* p) { Priv(p).MPFisManual = 1; }, 4, 0, qty1,
         "@PJL SET MANUALFEED=ON\n" + seq + feed + "FRONTTRAY\n", "A4", ""},
        {"front tray 257", {}, 257, 0, qty1, "@PJL SET MANUALFEED=OFF\n" + seq + feed + "FRONTTRAY\n", "A4", ""},
        {"source 259", {}, 259, 0, qty1, seq + feed + "TRAY2\n", "A4", ""},
        {"source 260", {}, 260, 0, qty1, seq + feed + "TRAY3\n", "A4", ""},
        {"source 261 labels", {}, 261, 11, qty1,
         seq + feed + "TRAY4\n@PJL SET QELMEDIAINTRAY6=HEAVY\n@PJL SET QELMEDIATYPEINTRAY6=LABELS\n", "A4", ""},
        {"source 262", {}, 262, 0, qty1, seq + feed + "TRAY5\n", "A4", ""},
        {"source 258 has no feed line", {}, 258, 5, qty1, "@PJL SET QELMEDIAINTRAY4=HEAVY\n@PJL SET QELMEDIATYPEINTRAY4=PLAIN\n", "A4", ""},
        {"auto-select heavy, no extra trays", {}, 7, 5, qty1,
         "@PJL SET QELMEDIAINTRAY1=HEAVY\n@PJL SET QELMEDIAINTRAY2=HEAVY\n", "A4", ""},
        {"auto-select heavy, two extra trays and the extra tray", [](PDEV* p) { Priv(p).SourceOption = 0x102; }, 7,
         5, qty1,
         "@PJL SET QELMEDIAINTRAY1=HEAVY\n@PJL SET QELMEDIAINTRAY2=HEAVY\n@PJL SET QELMEDIAINTRAY3=HEAVY\n"
         "@PJL SET QELMEDIAINTRAY4=HEAVY\n@PJL SET QELMEDIAINTRAY5=HEAVY\n",
         "A4", ""},
        {"letterhead source", {}, 513, 0, qty1, "", "A4", ""},
        {"unknown paper is A4", [](PDEV* p) { Pub(p).dmPaperSize = 999; }, 7, 0, qty1, "", "A4", ""},
        {"letter", [](PDEV* p) { Pub(p).dmPaperSize = 1; }, 7, 0, qty1, "", "LETTER", ""},
        {"custom portrait",
         [](PDEV* p) { Pub(p).dmPaperSize = 256, Pub(p).dmPaperWidth = 2100, Pub(p).dmPaperLength = 2970; }, 7, 0,
         qty1, "@PJL SET QELXDIMENSIONMILLIMETER=210\n@PJL SET QELYDIMENSIONMILLIMETER=297\n", "CUSTOM", ""},
        {"custom landscape in tray 2",
         [](PDEV* p) {
             // Sizes are in tenths of a millimetre, so 2100 by 2970 is 210 by 297; landscape swaps
             // them to 297 by 210.
             Pub(p).dmPaperSize = 256, Pub(p).dmPaperWidth = 2100, Pub(p).dmPaperLength = 2970;
             // With the source field set as well, the custom size is also assigned to the tray, as
             // INTRAY3 for source 259.
             Pub(p).dmOrientation = 2, Pub(p).dmFields |= DM_DEFAULTSOURCE;
         },
         259, 0, qty1,
         seq + feed + "TRAY2\n@PJL SET QELXDIMENSIONMILLIMETER=297\n@PJL SET QELYDIMENSIONMILLIMETER=210\n",
         "CUSTOM", "@PJL SET INTRAY3SIZE=CUSTOM\n"},
        {"fast mono", [](PDEV* p) { Priv(p).ColorMode = 8, p->pInfo->dwPrinterType = PRTYPE_FastMonoPrint; }, 7, 0,
         qty1, "", "A4", "@PJL SET QELMONOPRINTSPEED=FASTMONO\n"},
        {"colour ignores fast mono", [](PDEV* p) { p->pInfo->dwPrinterType = PRTYPE_FastMonoPrint; }, 7, 0, qty1, "",
         "A4", ""},
    };
    for (const BeginCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // SetUp leaves this alone, so without the reset a printer type set by one case would carry
        // over to the next.
        info_ = PInfo{};
        if (c.setup) c.setup(p_);
        // Must follow the setup, which may change the paper size that the descriptor is built
        // from.
        MEDIADESC m = Media(c.source, c.mediaType);
        ASSERT_TRUE(PJL_Begin(p_, &m, 1));
        // A custom size switches the paper size check on.
        const bool custom = Pub(p_).dmPaperSize == 256;
        std::string expect = std::string("@PJL SET QELPAPERSIZECHECK=") + (custom ? "ENABLE\n" : "DISABLE\n") +
                             "@PJL SET QELAUTOTRAYSWITCH=OFF\n" + c.head + "@PJL SET QELDRUMCLEANINGMODE=OFF\n" +
                             "@PJL SET RESOLUTION=600\n@PJL SET LPARM:PCL QELPRINTMARGIN=INCH1D6\n" + c.middle +
                             "@PJL SET PAPER=" + c.paper + "\n" + c.tail +
                             "@PJL SET VORTACEFFECTIVEBLOCKSIZE=2068\n@PJL ENTER LANGUAGE=VORTAC\n";
        EXPECT_EQ(Text(), expect);
    }
}

// With 0 as its last argument the settings open with a new PJL start and a reset, which the first
// block of a job lacks. The three switches turn on tray switching, drum cleaning and the size
// check, the last even for A4.
TEST_F(PjlTest, LaterSettingsResetAndSwitchesOn) {
    Priv(p_).AutoTray = 1;
    Priv(p_).FlagWord = FW_MaintenanceCycle;
    Priv(p_).PaperFlags = 1;
    // 96 pixels are 12 bytes per row, so 256 rows take 3072 bytes; the expected block size of 3092
    // is 20 more. The resolution line still says 600.
    Geometry(1200, 1, 96, 300);
    MEDIADESC m = Media(7, 0);
    ASSERT_TRUE(PJL_Begin(p_, &m, 0));
    EXPECT_EQ(Text(), kDocStart + "@PJL RESET\n@PJL SET QELPAPERSIZECHECK=ENABLE\n@PJL SET QELAUTOTRAYSWITCH=ON\n" +
                          "@PJL SET QTY=1\n@PJL SET COPIES=1\n@PJL SET QELDRUMCLEANINGMODE=ON\n" +
                          "@PJL SET RESOLUTION=600\n@PJL SET LPARM:PCL QELPRINTMARGIN=INCH1D6\n" +
                          "@PJL SET PAPER=A4\n@PJL SET VORTACEFFECTIVEBLOCKSIZE=3092\n@PJL ENTER LANGUAGE=VORTAC\n");
}

TEST_F(PjlTest, Trailer) {
    ASSERT_TRUE(PJL_Endjob(p_));
    // Without a document name the text is "End " with its space kept, and nothing follows the
    // final exit sequence.
    EXPECT_EQ(Text(), kDocStart + "@PJL EOJ NAME = \"End \"\n" + UEL);
    TearDown();
    SetUp();
    std::u16string name = u"Q\"3 report";
    std::copy(name.begin(), name.end(), p_->szDocName);
    ASSERT_TRUE(PJL_Endjob(p_));
    // The trailer must leave no output waiting in the buffer.
    EXPECT_EQ(p_->outPending, 0u);
    EXPECT_EQ(Text(), kDocStart + "@PJL EOJ NAME = \"End Q 3 report\"\n" + UEL);
}

struct MediaCase {
    DWORD source, type;
    DWORD outSource;
    // A null pointer means that no such line is written; the type and weight strings carry their
    // own line end.
    const char *pjlType, *weight, *name;
};

// Sources from 512 up stand for a medium rather than a tray: they come back as 7, auto-select, and
// supply the name, such as Transparency for 514. Auto-select gives a weight but no type line. An
// unknown source such as 300 passes through unchanged with an empty name.
TEST_F(PjlTest, MediaSourceAndType) {
    const MediaCase cases[] = {
        {1, 0, 1, nullptr, nullptr, ""},           {1, 2, 1, "PLAIN\n", "MEDIUMLIGHT\n", "Plain"},
        {7, 0, 7, nullptr, nullptr, ""},           {7, 1, 7, nullptr, "LIGHT\n", "Plain"},
        {260, 7, 260, "TRANSPARENCY\n", nullptr, "Transparency"},
        {4, 12, 4, "LABELS\n", "ULTRAHEAVY\n", "Labels"},
        {262, 13, 262, "GLOSSY\n", nullptr, "Glossy"}, {259, 9, 259, "PLAIN\n", "ULTRAHEAVY\n", "Plain"},
        {259, 6, 259, nullptr, nullptr, "Plain"},  {259, 15, 259, "PLAIN\n", nullptr, "Plain"},
        {512, 0, 7, nullptr, nullptr, "Plain"},    {514, 0, 7, nullptr, nullptr, "Transparency"},
        {518, 4, 7, nullptr, "MEDIUMHEAVY\n", "Card Stock"}, {520, 0, 7, nullptr, nullptr, "Glossy"},
        {300, 0, 300, nullptr, nullptr, ""},
    };
    for (const MediaCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << "/" << c.type);
        MEDIADESC m = Media(c.source, c.type);
        EXPECT_EQ(m.source, c.outSource);
        // This comparison accepts null only against null, so a missing line is told apart from an
        // empty one.
        EXPECT_STREQ(m.pjlMediaType, c.pjlType);
        EXPECT_STREQ(m.pjlMediaWeight, c.weight);
        EXPECT_STREQ(m.mediaName, c.name);
    }
    // Starts at neither expected value, so the 0 below proves that the lookup wrote the flag for
    // an ordinary size too.
    DWORD custom = 9;
    EXPECT_EQ(PaperIDTbl[PaperRowOf(274, &custom)].paperId, 274);
    EXPECT_EQ(custom, 0u);
    // The custom envelope must raise the flag as well as find its own row.
    EXPECT_STREQ(PaperIDTbl[PaperRowOf(264, &custom)].pjlPaper, "ENVELOPECUSTOM\n");
    EXPECT_EQ(custom, 1u);
}

}  // namespace
}  // namespace zr::test
