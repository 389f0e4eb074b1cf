// Document events: a printer interface (ZRTSTUI, the printer's config file) hears every step of
// printing on its DC in the documented order and with the documented inputs, can fail a page,
// and can call back into GDI from inside an event.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zr/docevent.h"
#include "zr/gdi.h"
#include "zr/gditest.h"
#include "zr/spooler.h"
#include "zr/testing.h"

namespace {

// The documented event numbers, written out rather than taken from the header.
enum : int {
    // Prints on a DC whose printer names ZRTSTUI.DLL as its config file and checks the events this
    // interface receives. Three sources write to one log, which gives their relative order: "TU "
    // lines come from the interface, "TD " lines from the driver and "DrvDocumentEvent " lines
    // from GDI. A test tells the interface through script_ which event to react to and how, and
    // does so before Open when an event of CreateDCW is concerned. The numbers are identifiers and
    // not a sequence: 13 arrives between 5 and 6.
    kCreatePre = 1, kCreatePost = 2, kResetPre = 3, kResetPost = 4, kStartDocPre = 5, kStartPage = 6,
    kEndPage = 7, kEndDocPre = 8, kAbortDoc = 9, kDeleteDc = 10, kEscape = 11, kEndDocPost = 12,
    kStartDocPost = 13
};
// Passed to the interface as a plain int, the second argument of script_, so the order of these
// values has to agree with the module's own numbering.
enum Action { kNone, kFail, kAbort, kEscapeCall, kResetCall, kCopies, kReplace };

// An application DEVMODE with 16 bytes of driver extra holding a PIN-like marker.
struct AppDevmode {
    DEVMODEW dm{};
    // Must follow dm directly, because driver data begins dmSize bytes into a DEVMODE and is
    // dmDriverExtra bytes long.
    char extra[16] = {};
    AppDevmode() {
        dm.dmSize = sizeof dm;
        dm.dmDriverExtra = sizeof extra;
        dm.dmCopies = 2;
        // Nine bytes: seven characters and then the two raw bytes 0x91 and 0x73. The marker can
        // thus be searched for both as text and as binary.
        std::memcpy(extra, "PIN9173\x91\x73", 9);
    }
};

class DocEventTest : public zr::test::RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        Install(u"ZRTSTUI.DLL");
        ui_ = LoadLibraryW(u"ZRTSTUI.DLL");
        ASSERT_NE(ui_, nullptr);
        script_ = ZrProc<void (*)(int, int)>(GetProcAddress(ui_, "TestUiScript"));
        ASSERT_NE(script_, nullptr);
        script_(0, 0);
        ZrGdiLogClear();
    }
    void TearDown() override {
        if (hdc_) DeleteDC(hdc_);
        // The script is cleared while the module that holds it is still loaded; the pointer is not
        // valid after FreeLibrary.
        if (script_) script_(0, 0);
        if (ui_) FreeLibrary(ui_);
        // The offset is a setting of GDI and not of the DC, so it has to be put back by hand.
        ZrGdiSetRendererJobIdOffset(0);
        ZrSpoolerReset();
        RootTest::TearDown();
    }
    void Install(LPCWSTR configFile) {
        // Emptying the spooler first lets a test register the same printer name again with another
        // config file.
        ZrSpoolerReset();
        ZR_PRINTER_SETUP s{};
        s.pPrinterName = u"TestPrinter";
        s.pDriverPath = u"ZRTSTDRV.DLL";
        s.pConfigFile = configFile;
        s.pPortName = u"LPT1:";
        s.cVersion = 3;
        ASSERT_TRUE(ZrSpoolerAddPrinter(&s));
    }
    HDC Open(const DEVMODEW* dm) {
        hdc_ = CreateDCW(u"TestPrinter", u"TestPrinter", nullptr, dm);
        return hdc_;
    }
    int Start() {
        DOCINFOW di{sizeof(DOCINFOW), u"Doc", nullptr, nullptr, 0};
        return StartDocW(hdc_, &di);
    }
    // Log lines with one of the prefixes, the prefix kept.
    static std::vector<std::string> Lines(std::initializer_list<const char*> prefixes) {
        std::vector<std::string> out;
        for (ULONG i = 0; i < ZrGdiLogCount(); ++i) {
            std::string s = ZrGdiLogEntry(i);
            for (const char* p : prefixes)
                if (s.rfind(p, 0) == 0) out.push_back(s);
        }
        return out;
    }
    // The event numbers of the interface's record, in order.
    static std::vector<int> Events() {
        std::vector<int> out;
        // "TU event=" has nine characters; stoi reads the number behind it and stops at the next
        // space.
        for (const std::string& s : Lines({"TU event="})) out.push_back(std::stoi(s.substr(9)));
        return out;
    }

    HMODULE ui_ = nullptr;
    void (*script_)(int, int) = nullptr;
    HDC hdc_ = nullptr;
};

TEST_F(DocEventTest, AWholeJobSendsEveryEventAroundTheDriverCallsWithTheDocumentedInputs) {
    AppDevmode app;
    ASSERT_NE(Open(&app.dm), nullptr);
    const int job = Start();
    ASSERT_GT(job, 0);
    ASSERT_GT(StartPage(hdc_), 0);
    char out[8];
    // The driver answers with the escape number plus the input size, 77 + 3.
    EXPECT_EQ(ExtEscape(hdc_, 77, 3, "abc", sizeof out, out), 80);
    ASSERT_GT(EndPage(hdc_), 0);
    ASSERT_GT(EndDoc(hdc_), 0);
    ASSERT_TRUE(DeleteDC(hdc_));
    hdc_ = nullptr;

    // Several event inputs are made of pointers, so the expected sizes are worked out for the
    // platform the test is built for.
    const std::string ptr = std::to_string(sizeof(void*));
    const std::string j = std::to_string(job);
    // Each pre event stands before its driver call and each post event after it. The first input
    // is three pointers and a BOOL padded to pointer size, 32 bytes on a 64-bit platform, and it
    // has hdc=0 because the DC does not exist yet.
    std::vector<std::string> want = {
        "TU event=1 printer=1 hdc=0 in=" + std::to_string(3 * sizeof(void*) + sizeof(void*)) + " out=" + ptr +
            " device=TestPrinter copies=2",
        "TD EnablePDEV device=TestPrinter patterns=6 devmode=1 spooler=1",
        "TU event=2 printer=1 hdc=1 in=" + ptr + " out=0 copies=2",
        "TU event=5 printer=1 hdc=1 in=" + ptr + " out=0 doc=Doc",
        "TD StartDoc job=" + j,
        "TU event=13 printer=1 hdc=1 in=4 out=0 job=" + j,
        "TU event=6 printer=1 hdc=1 in=0 out=0",
        "TD StartPage",
        "TU event=11 printer=1 hdc=1 in=" + std::to_string(2 * sizeof(void*)) + " out=8 esc=77",
        "TD Escape esc=77 in=3 out=8",
        "TU event=7 printer=1 hdc=1 in=0 out=0",
        "TD SendPage",
        "TU event=8 printer=1 hdc=1 in=0 out=0",
        "TD EndDoc flags=0 abort=0",
        "TU event=12 printer=1 hdc=1 in=0 out=0",
        "TU event=10 printer=1 hdc=1 in=0 out=0",
        "TD DisablePDEV",
    };
    EXPECT_EQ(Lines({"TU ", "TD EnablePDEV", "TD StartDoc", "TD StartPage", "TD Escape", "TD SendPage",
                     "TD EndDoc", "TD DisablePDEV"}),
              want);
    // GDI's own record of the events names them in the same order and carries no DEVMODE bytes.
    std::vector<std::string> gdi = Lines({"DrvDocumentEvent "});
    // Ten events in all: the create, start and end pairs, and one each for page start, page end,
    // escape and DC deletion. Index 3 is the post event of StartDoc.
    ASSERT_EQ(gdi.size(), 10u);
    EXPECT_EQ(gdi[3], "DrvDocumentEvent event=13 in=4 out=0 job=" + j);
    // The search covers the whole log, whoever wrote the line, for the marker as text and as raw
    // bytes.
    for (ULONG i = 0; i < ZrGdiLogCount(); ++i) {
        std::string s = ZrGdiLogEntry(i);
        EXPECT_EQ(s.find("9173"), std::string::npos) << s;
        EXPECT_EQ(s.find("\x91\x73"), std::string::npos) << s;
    }
    EXPECT_EQ(ZrSpoolerJobState(DWORD(job)), DWORD(ZR_JOB_COMPLETE));
}

TEST_F(DocEventTest, TheInterfaceRewritesOnlyTheDcsOwnCopyOfTheDevmode) {
    struct Case {
        int event;
        int action;
        std::string post;  // what the matching post event sees
    } cases[] = {
        {kCreatePre, kCopies, "copies=7"},
        {kCreatePre, kReplace, "copies=3"},
        {kResetPre, kCopies, "copies=7"},
        {kResetPre, kReplace, "copies=3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.event) + "/" + std::to_string(c.action));
        // Clears the script of the previous case before the new one is set, so that just one event
        // has an action.
        script_(0, 0);
        script_(c.event, c.action);
        ZrGdiLogClear();
        AppDevmode app;
        // A byte copy taken before the calls; the memcmp below covers the driver extra too. The
        // application's structure must stay as it was even when the interface changes the copies.
        const AppDevmode before = app;
        ASSERT_NE(Open(&app.dm), nullptr);
        if (c.event == kResetPre) {
            ASSERT_EQ(ResetDCW(hdc_, &app.dm), hdc_);
        }
        EXPECT_EQ(std::memcmp(&app, &before, sizeof app), 0);
        std::vector<std::string> tu = Lines({"TU event=2", "TU event=4"});
        // In the reset cases Open has already logged event 2 before ResetDCW adds event 4, so
        // there are two lines and the last one belongs to the step under test.
        ASSERT_EQ(tu.size(), c.event == kResetPre ? 2u : 1u);
        EXPECT_NE(tu.back().find(c.post), std::string::npos) << tu.back();
        DeleteDC(hdc_);
        hdc_ = nullptr;
    }
}

TEST_F(DocEventTest, AFailedStartPageEventFailsThePageAndAnAbortInsideItEndsTheJob) {
    for (int action : {kFail, kAbort}) {
        SCOPED_TRACE(action);
        script_(0, 0);
        script_(kStartPage, action);
        ASSERT_NE(Open(nullptr), nullptr);
        const int job = Start();
        ASSERT_GT(job, 0);
        // Drops the events of Open and Start, so Events lists only what StartPage sets off.
        ZrGdiLogClear();
        EXPECT_EQ(StartPage(hdc_), SP_ERROR);
        // The event comes before the driver call, so a failure there keeps the driver from hearing
        // of the page at all.
        EXPECT_TRUE(Lines({"TD StartPage"}).empty());
        if (action == kFail) {
            EXPECT_EQ(Events(), std::vector<int>({kStartPage}));
            // A page that failed leaves the document open, and it can still be ended normally.
            EXPECT_EQ(EndDoc(hdc_), 1);
            EXPECT_EQ(ZrSpoolerJobState(DWORD(job)), DWORD(ZR_JOB_COMPLETE));
        } else {
            // The abort is made from inside event 6, so its own event 9 follows while the first is
            // still being handled.
            EXPECT_EQ(Events(), std::vector<int>({kStartPage, kAbortDoc}));
            EXPECT_EQ(Lines({"TU AbortDoc="}), std::vector<std::string>({"TU AbortDoc=1"}));
            EXPECT_EQ(Lines({"TD EndDoc"}), std::vector<std::string>({"TD EndDoc flags=1 abort=1"}));
            EXPECT_EQ(ZrSpoolerJobState(DWORD(job)), DWORD(ZR_JOB_ABORTED));
            // The job is already ended, so there is no document left for EndDoc to end.
            EXPECT_EQ(EndDoc(hdc_), SP_ERROR);
        }
        DeleteDC(hdc_);
        hdc_ = nullptr;
    }
}

TEST_F(DocEventTest, EscapesResetsAndAbortsWorkFromInsideTheStartOfADocument) {
    // An escape: its own event nests inside, the driver answers it (esc + input size).
    script_(kStartDocPost, kEscapeCall);
    ASSERT_NE(Open(nullptr), nullptr);
    ASSERT_GT(Start(), 0);
    // The driver's answer comes back to the interface: 4321 plus an input size of 0.
    EXPECT_EQ(Lines({"TU ExtEscape="}), std::vector<std::string>({"TU ExtEscape=4321"}));
    EXPECT_EQ(Lines({"TD Escape"}), std::vector<std::string>({"TD Escape esc=4321 in=0 out=4"}));
    // Events are read before EndDoc, so the list stops at the nested escape, which comes right
    // after the event that caused it.
    EXPECT_EQ(Events(), std::vector<int>({kCreatePre, kCreatePost, kStartDocPre, kStartDocPost, kEscape}));
    EndDoc(hdc_);
    DeleteDC(hdc_);

    // A reset: both reset events nest, the driver is reset and the document goes on.
    script_(0, 0);
    script_(kStartDocPost, kResetCall);
    ZrGdiLogClear();
    ASSERT_NE(Open(nullptr), nullptr);
    const int job = Start();
    ASSERT_GT(job, 0);
    EXPECT_EQ(Lines({"TU ResetDC="}), std::vector<std::string>({"TU ResetDC=1"}));
    EXPECT_EQ(Lines({"TD ResetPDEV"}).size(), 1u);
    // The nested reset hands over a DEVMODE of its own: Open was given none, and the post event
    // shows 5 copies.
    EXPECT_EQ(Lines({"TU event=4"}), std::vector<std::string>({"TU event=4 printer=1 hdc=1 in=" +
                                                               std::to_string(sizeof(void*)) + " out=0 copies=5"}));
    ASSERT_GT(StartPage(hdc_), 0);
    ASSERT_GT(EndPage(hdc_), 0);
    ASSERT_EQ(EndDoc(hdc_), 1);
    // The page printed after the reset counts towards the job that was started before it.
    EXPECT_EQ(ZrSpoolerJobPages(DWORD(job)), 1u);
    DeleteDC(hdc_);

    // An abort: the document never starts for the application.
    script_(0, 0);
    script_(kStartDocPost, kAbort);
    ASSERT_NE(Open(nullptr), nullptr);
    EXPECT_EQ(Start(), SP_ERROR);
    // StartDocW gives back an error instead of an id, so the job is looked up as the last one the
    // spooler created.
    EXPECT_EQ(ZrSpoolerJobState(ZrSpoolerLastJobId()), DWORD(ZR_JOB_ABORTED));
    EXPECT_EQ(StartPage(hdc_), SP_ERROR);
}

TEST_F(DocEventTest, TheRendererCanBeGivenAnotherJobIdThanTheSpoolers) {
    ZrGdiSetRendererJobIdOffset(100);
    ASSERT_NE(Open(nullptr), nullptr);
    const int job = Start();
    ASSERT_GT(job, 0);
    // The offset changes what the driver is told; the application and the interface keep the
    // spooler's id.
    EXPECT_EQ(Lines({"TD StartDoc"}), std::vector<std::string>({"TD StartDoc job=" + std::to_string(job + 100)}));
    std::vector<std::string> post = Lines({"TU event=13"});
    ASSERT_EQ(post.size(), 1u);
    EXPECT_NE(post[0].find(" job=" + std::to_string(job)), std::string::npos);
    // Needed beside the check above, because that one finds a substring: with job 1, " job=1" is
    // also part of " job=101".
    EXPECT_EQ(post[0].find(" job=" + std::to_string(job + 100)), std::string::npos);
}

TEST_F(DocEventTest, WithoutADocumentEventExportPrintingGoesOnWithoutEvents) {
    // The first name is a module that can be loaded but offers no document event export; the
    // second is a file that does not exist.
    for (LPCWSTR config : {u"ZRTSTDRV.DLL", u"NOSUCH.DLL"}) {
        Install(config);
        ZrGdiLogClear();
        ASSERT_NE(Open(nullptr), nullptr);
        const int job = Start();
        ASSERT_GT(job, 0);
        ASSERT_GT(StartPage(hdc_), 0);
        ASSERT_GT(EndPage(hdc_), 0);
        ASSERT_EQ(EndDoc(hdc_), 1);
        ASSERT_TRUE(DeleteDC(hdc_));
        hdc_ = nullptr;
        // Neither side may log an event: GDI sends none, and the interface, though still loaded by
        // the fixture, is no longer the printer's config file.
        EXPECT_TRUE(Lines({"DrvDocumentEvent", "TU "}).empty());
        EXPECT_EQ(ZrSpoolerJobState(DWORD(job)), DWORD(ZR_JOB_COMPLETE));
        EXPECT_EQ(ZrSpoolerJobPages(DWORD(job)), 1u);
    }
}

}  // namespace
