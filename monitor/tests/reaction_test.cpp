// The two monitor deliverables as the spooler's host loads them, on the simulated printer: jobs
// written in small pieces, a hostile message library, the status reactions reaching the queue
// window, the queue program, the Printers folder and the console user, and the status dialogs.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "host_fixture.h"
#include "zr/commdlg.h"
#include "zr/pngread.h"
#include "zr/shell.h"
#include "zr/usergdi.h"
#include "zr/wts.h"

using namespace montest;

namespace {

constexpr char kPort[] = "USB001";
constexpr char16_t kStatusClass[] = u"QelData_Z3820_SRRESERRMSG";
constexpr char16_t kQueueCommand[] = u"Rundll32 printui.dll,PrintUIEntry /o /n \"Z3820\"";
constexpr DWORD kDoorOpen = 0x400000;

struct Build {
    const char* name;
    const char16_t* monitor;
    const char16_t* deviceAccess;
    BOOL win9x;
};
const Build kBuilds[] = {{"NT", u"ZRDMN014.DLL", u"ZRDVA012.DLL", FALSE}, {"Win9x", u"ZRDMN011.DLL", u"ZRDVA011.DLL", TRUE}};
std::string BuildName(const ::testing::TestParamInfo<Build>& info) { return info.param.name; }
void PrintTo(const Build& build, std::ostream* os) { *os << build.name; }

template <typename F>
bool WaitFor(F condition) {
    for (int i = 0; i < 20000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

// The status dialog once the worker has filled and shown it.
HWND StatusDialog() {
    HWND dialog = FindWindowW(kStatusClass, nullptr);
    return dialog && IsWindowVisible(dialog) ? dialog : nullptr;
}

std::u16string ItemText(HWND dialog, int id) {
    char16_t text[2048];
    GetDlgItemTextW(dialog, id, text, 2048);
    return text;
}

std::u16string WindowText(HWND window) {
    char16_t text[2048];
    GetWindowTextW(window, text, 2048);
    return text;
}

// A monitor deliverable loaded by the host with one open port.
class Deliverable : public HostTest {
protected:
    void Open(const Build& build, bool fullAccess = true) {
        ZrWtsReset();
        build_ = build;
        AddPrinter(u"Z3820", u"USB001", fullAccess);
        Load(build.monitor, build.deviceAccess, build.win9x);
        ASSERT_TRUE(ZrLmHostOpenPort(host_, u"USB001", u"Z3820", &port_)) << GetLastError();
    }
    void TearDown() override {
        if (writer_.joinable()) writer_.join();
        if (port_) {
            EXPECT_TRUE(ZrLmHostClosePort(host_, port_));
        }
        HostTest::TearDown();
    }
    // A job of the spooler's (level 2 with its job id, so the 9x monitor reacts to status too).
    void Start(DWORD job) {
        ZrLmHostAddJob(u"Z3820", job, JOB_STATUS_PRINTING);
        ASSERT_TRUE(ZrLmHostStartDoc(host_, port_, u"Z3820", job, 2, u"Report", 0, job));
    }
    void WriteInBackground(std::string data, DWORD chunk) {
        data_ = std::move(data);
        writer_ = std::thread([this, chunk] { writeOk_ = Write(port_, data_, chunk, &written_); });
    }
    bool JobArrived(const std::string& data) const {
        std::string wire = sim.Received(kPort);
        return wire.size() >= data.size() && Fnv(wire.substr(wire.size() - data.size())) == Fnv(data);
    }
    HMODULE Monitor() const { return GetModuleHandleW(build_.monitor); }

    Build build_{};
    HANDLE port_ = nullptr;
    std::thread writer_;
    std::string data_;
    std::atomic<BOOL> writeOk_{FALSE};
    DWORD written_ = 0;
};

class EachBuild : public Deliverable, public ::testing::WithParamInterface<Build> {
protected:
    void SetUp() override {
        Deliverable::SetUp();
        Open(GetParam());
    }
};

// Tiny pieces make the spooler's thread and the worker meet on the port's flags tens of
// thousands of times a job: a bit lost there leaves the worker asleep and EndDocPort waiting.
TEST_P(EachBuild, MegabyteJobsInSmallPiecesArriveWholeAndEnd) {
    const std::string enable = MakerStatusEnable();
    DWORD job = 100;
    for (DWORD chunk : {32u, 64u, 1000u}) {
        for (int round = 0; round < 18; ++round, ++job) {
            std::string data = JobBytes(1 << 20, job);
            sim.ClearReceived(kPort);
            ZrLmHostAddJob(u"Z3820", job, JOB_STATUS_PRINTING);
            auto run = std::async(std::launch::async, [&] {
                DWORD written = 0;
                bool ok = ZrLmHostStartDoc(host_, port_, u"Z3820", job, 1, u"Report", 0, 0);
                ok = ok && Write(port_, data, chunk, &written) && written == data.size();
                return ZrLmHostEndDoc(host_, port_) && ok;
            });
            if (run.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
                ADD_FAILURE() << "job " << job << " in pieces of " << chunk << " bytes did not end";
                std::fflush(nullptr);
                std::_Exit(1);  // the hung job's thread cannot be joined
            }
            ASSERT_TRUE(run.get()) << "job " << job << ", pieces of " << chunk;
            std::string wire = sim.Received(kPort);
            ASSERT_EQ(wire.size(), enable.size() + data.size()) << "job " << job << ", pieces of " << chunk;
            EXPECT_EQ(wire.substr(0, enable.size()), enable);
            ASSERT_EQ(Fnv(wire.substr(enable.size())), Fnv(data)) << "job " << job << ", pieces of " << chunk;
        }
    }
    EXPECT_EQ(sim.LiveBuffers(), 0u);
}

// The class the dialog templates name carries the monitor's icon and the arrow; an error dialog
// is a window of it, flashes its icon pair and cannot be closed from its system menu.
TEST_P(EachBuild, ErrorDialogIsOfTheStatusClassFlashesAndHasNoCloseItem) {
    Start(31);
    WNDCLASSW wc{};
    ASSERT_TRUE(GetClassInfoW(Monitor(), kStatusClass, &wc));
    EXPECT_EQ(wc.hIcon, LoadIconW(Monitor(), MAKEINTRESOURCEW(24080)));
    EXPECT_NE(wc.hIcon, nullptr);
    EXPECT_EQ(wc.hCursor, LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_EQ(wc.style, UINT(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(wc.cbWndExtra, 30);
    EXPECT_EQ(wc.hbrBackground, reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_BTNFACE + 1)));

    WriteInBackground(JobBytes(0x200000, 31), 0x10000);
    sim.SetStatus(kPort, 40021, "COVER OPEN");
    ASSERT_TRUE(WaitFor([] { return StatusDialog() != nullptr; }));
    HWND dialog = StatusDialog();
    char16_t cls[64];
    GetClassNameW(dialog, cls, 64);
    EXPECT_EQ(std::u16string(cls), kStatusClass);
    EXPECT_EQ(WindowText(dialog), u"Z3820 - Printer status");
    EXPECT_EQ(ItemText(dialog, 200), u"Close the printer's front cover.");
    HMENU menu = GetSystemMenu(dialog, FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_FALSE(GetMenuState(menu, SC_MOVE, MF_BYCOMMAND) & MF_GRAYED);
    ASSERT_TRUE(WaitFor([dialog] {
        for (const ZrUserCall& c : ZrUserCallsOf("FlashWindowEx"))
            if (c.window == dialog) return true;
        return false;
    }));
    HICON error = LoadIconW(Monitor(), MAKEINTRESOURCEW(104)), flash = LoadIconW(Monitor(), MAKEINTRESOURCEW(105));
    ASSERT_NE(error, nullptr);
    ASSERT_NE(flash, nullptr);
    EXPECT_NE(error, flash);
    HICON shown = reinterpret_cast<HICON>(GetClassLongPtrW(dialog, GCLP_HICON));
    EXPECT_TRUE(shown == error || shown == flash);
    std::string png = RootDir() + "/error_dialog_" + GetParam().name + ".png";
    ASSERT_TRUE(ZrWriteFramedWindowPng(dialog, png));
    unsigned width = 0, height = 0;
    std::vector<BYTE> px = zr::test::ReadPngRgb(png, &width, &height);
    ASSERT_FALSE(px.empty());
    RECT client{};
    GetClientRect(dialog, &client);
    EXPECT_EQ(width, unsigned(client.right));
    ASSERT_GT(height, unsigned(client.bottom));  // the caption above the client area
    // The caption's icon, either of the flashing pair: a disc and its cross in red and white,
    // inside the caption's first 20 x 20 pixels, whose corner keeps the caption's colour
    // around the round icon.
    auto at = [&](unsigned x, unsigned y) {
        const BYTE* p = &px[(size_t(y) * width + x) * 3];
        return RGB(p[0], p[1], p[2]);
    };
    int red = 0, white = 0;
    for (unsigned y = 0; y < 20; ++y)
        for (unsigned x = 0; x < 20; ++x) {
            red += at(x, y) == RGB(204, 0, 0);
            white += at(x, y) == RGB(255, 255, 255);
        }
    EXPECT_GT(red, 10);
    EXPECT_GT(white, 10);
    EXPECT_EQ(at(2, 2), at(25, 1));  // a transparent corner of the icon shows the caption
    // ZR_KEEP_PNG names a folder where the picture is kept for a look at it.
    if (const char* keep = std::getenv("ZR_KEEP_PNG")) std::filesystem::copy_file(png, std::string(keep) + "/" +
        std::filesystem::path(png).filename().string(), std::filesystem::copy_options::overwrite_existing);

    sim.SetStatus(kPort, 10001, "READY");
    ASSERT_TRUE(WaitFor([] { return StatusDialog() == nullptr; }));
    writer_.join();
    EXPECT_TRUE(writeOk_);
    EXPECT_TRUE(ZrLmHostEndDoc(host_, port_));
    EXPECT_EQ(CountSetJob(JOB_CONTROL_CANCEL), 0u);
}

INSTANTIATE_TEST_SUITE_P(Monitor, EachBuild, ::testing::ValuesIn(kBuilds), BuildName);

// ---- A hostile message library ---------------------------------------------------------------

// The text with its first %s replaced, cut to cch - 1 characters: what a reader of the library's
// texts should see, whatever else the text holds.
std::u16string FirstInserted(const std::u16string& text, const std::u16string& insert, size_t cch) {
    std::u16string out = text;
    size_t at = out.find(u"%s");
    if (at != std::u16string::npos) out.replace(at, 2, insert);
    return out.substr(0, cch - 1);
}

class HostileLibrary : public EachBuild {
protected:
    void SetUp() override {
        Deliverable::SetUp();
        // Found in the system folder before the English library of the build.
        std::ifstream in(zr::test::BinDir() + "/ZRS01HOSTILE.res", std::ios::binary);
        zr::test::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        WriteBytes(SystemDir() + u"\\ZRS01ENU.res", bytes);
        Open(GetParam());
    }
    static std::u16string Repeat(char16_t c, size_t n) { return std::u16string(n, c); }
};

TEST_P(HostileLibrary, TextsWithConversionsAndOverlongTextsAreShownAsTheyStand) {
    Start(41);
    sim.SetStatus(kPort, 10082, "TONER LOW", {10082});
    WriteInBackground(JobBytes(0x200000, 41), 0x10000);
    ASSERT_TRUE(WaitFor([] { return StatusDialog() != nullptr; }));
    HWND warning = StatusDialog();
    // Library texts as the monitor reads them: 255 characters at most, 511 for the longer ones.
    const std::u16string title = u"%s %s %n %x %p - status " + Repeat(u'T', 260);
    EXPECT_EQ(WindowText(warning), FirstInserted(title.substr(0, 255), u"Z3820", 512));
    const std::u16string button = (u"%s%n" + Repeat(u'B', 300)).substr(0, 255);
    EXPECT_EQ(ItemText(warning, 100), button);
    const std::u16string line = (u"%n%s%s%n " + Repeat(u'W', 600)).substr(0, 511);
    EXPECT_EQ(ItemText(warning, 201), FirstInserted(line, button, 768));
    EXPECT_EQ(ItemText(warning, 1001), u"%s%s%s warnings %n");
    EXPECT_EQ(ItemText(warning, 203), u"%n%n%n tick %s");
    EXPECT_EQ(ItemText(warning, 1000), u"Toner low (cyan)\r\n");
    CheckDlgButton(warning, 203, BST_CHECKED);
    PostMessageW(warning, WM_COMMAND, 100, 0);
    ASSERT_TRUE(WaitFor([] { return StatusDialog() == nullptr; }));

    sim.SetStatus(kPort, 40021, "COVER OPEN");
    ASSERT_TRUE(WaitFor([] { return StatusDialog() != nullptr; }));
    HWND error = StatusDialog();
    EXPECT_EQ(WindowText(error), FirstInserted(title.substr(0, 255), u"Z3820", 512));
    EXPECT_EQ(ItemText(error, 201), u"%s%s%s%n second");
    EXPECT_EQ(ItemText(error, 101), u"%n cancel %s");
    sim.SetStatus(kPort, 10001, "READY");
    ASSERT_TRUE(WaitFor([] { return StatusDialog() == nullptr; }));
    writer_.join();
    EXPECT_TRUE(writeOk_);
    EXPECT_TRUE(ZrLmHostEndDoc(host_, port_));
}

// The Retry/Cancel box of a port held by another program puts the port name into its text.
TEST_P(HostileLibrary, BusyPortBoxTakesThePortNameOnce) {
    HANDLE mapping = nullptr;
    for (const char16_t* name : {u"Global\\QelData_Z3820_MON_SHEARD_INF_USB001", u"QelData_Z3820_MON_SHEARD_INF_USB001"})
        if (!mapping) mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name);
    ASSERT_NE(mapping, nullptr);
    auto* shared = static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(shared, nullptr);
    const DWORD busy = 1, free = 0;
    std::memcpy(shared + 42492, &busy, 4);
    ZrAnswerMessageBox(IDCANCEL);
    ZrLmHostAddJob(u"Z3820", 42, JOB_STATUS_PRINTING);
    EXPECT_FALSE(ZrLmHostStartDoc(host_, port_, u"Z3820", 42, 1, u"Report", 0, 0));
    auto boxes = ZrUserCallsOf("MessageBoxW");
    ASSERT_EQ(boxes.size(), 1u);
    const std::u16string text = (u"%s%s%s%n port %x " + Repeat(u'W', 600)).substr(0, 255);
    EXPECT_EQ(boxes[0].text, FirstInserted(text, u"USB001", 512));
    EXPECT_EQ(boxes[0].caption, u"%s%n busy");
    std::memcpy(shared + 42492, &free, 4);
    UnmapViewOfFile(shared);
    CloseHandle(mapping);
}

INSTANTIATE_TEST_SUITE_P(Monitor, HostileLibrary, ::testing::ValuesIn(kBuilds), BuildName);

// ---- Reactions without the right to set the printer status (NT build) --------------------------

struct QueueLog {
    std::mutex lock;
    std::vector<LPARAM> bits;
    int closes = 0;
};
QueueLog& Queue() {
    static auto* q = new QueueLog;
    return *q;
}

LRESULT QueueProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    std::lock_guard<std::mutex> g(Queue().lock);
    if (m == 0x8001 && w == 5) Queue().bits.push_back(l);
    if (m == WM_CLOSE) {
        ++Queue().closes;
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

bool QueueTold(LPARAM bits) {
    std::lock_guard<std::mutex> g(Queue().lock);
    for (LPARAM b : Queue().bits)
        if (b == bits) return true;
    return false;
}

class NtReaction : public Deliverable {
protected:
    void SetUp() override {
        Deliverable::SetUp();
        {
            std::lock_guard<std::mutex> g(Queue().lock);
            Queue().bits.clear();
            Queue().closes = 0;
        }
        WNDCLASSW wc{};
        wc.lpfnWndProc = QueueProc;
        wc.lpszClassName = u"PrintUI_PrinterQueue";
        RegisterClassW(&wc);
        Open(kBuilds[0], false);
    }
    void TearDown() override {
        if (writer_.joinable()) writer_.join();
        if (queue_) DestroyWindow(queue_);
        Deliverable::TearDown();
        UnregisterClassW(u"PrintUI_PrinterQueue", nullptr);
        ZrWtsReset();
    }
    // The console user of session 1 is logged on; the system has terminal services.
    void InstallTerminalServices() {
        LinkOptionalModule("WTSAPI32.so");
        ZrWtsSetSessions({{0, u"Services", WTSDisconnected, u"", u""}, {1, u"Console", WTSActive, u"anna", u"OFFICE"}}, 1);
    }
    void MakeQueueWindow() {
        queue_ = CreateWindowExW(0, u"PrintUI_PrinterQueue", u"Z3820 - Cover open", 0, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
    }
    void CoverOpenThenReady(DWORD job) {
        Start(job);
        WriteInBackground(JobBytes(0x200000, job), 0x10000);
        sim.SetStatus(kPort, 40021, "COVER OPEN");
        ASSERT_TRUE(WaitFor([] { return QueueTold(kDoorOpen) || !ZrUserCallsOf("ShellExecuteExW").empty(); }));
        ASSERT_TRUE(WaitFor([] { return StatusDialog() != nullptr; }));
        sim.SetStatus(kPort, 10001, "READY");
        ASSERT_TRUE(WaitFor([] { return StatusDialog() == nullptr; }));
        writer_.join();
        EXPECT_TRUE(writeOk_);
        EXPECT_TRUE(ZrLmHostEndDoc(host_, port_));
    }
    HWND queue_ = nullptr;
};

TEST_F(NtReaction, CoverOpenTellsTheQueueWindowBringsItUpAndTellsTheConsoleUser) {
    InstallTerminalServices();
    MakeQueueWindow();
    CoverOpenThenReady(51);
    EXPECT_TRUE(QueueTold(kDoorOpen));
    auto started = ZrUserCallsOf("CreateProcessW");
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(started[0].caption, kQueueCommand);  // the command line
    EXPECT_TRUE(started[0].flags & CREATE_NEW_CONSOLE);
    EXPECT_TRUE(ZrUserCallsOf("ShellExecuteExW").empty());
    auto messages = ZrWtsMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].session, 1u);
    EXPECT_EQ(messages[0].title, u"Z3820");
    EXPECT_EQ(messages[0].text, u"Cover open");
    EXPECT_EQ(messages[0].style, 0u);
    EXPECT_EQ(messages[0].timeoutSeconds, 8u);
    EXPECT_FALSE(messages[0].wait);
    // SetPrinter was refused every time; the job's end clears the queue window's status.
    for (const auto& r : ZrLmHostSetPrinters()) EXPECT_FALSE(r.succeeded);
    std::lock_guard<std::mutex> g(Queue().lock);
    ASSERT_FALSE(Queue().bits.empty());
    EXPECT_EQ(Queue().bits.back(), 0);
    EXPECT_EQ(Queue().closes, 0);  // the window was there before: not the monitor's to close
}

// A printer name of double-byte characters: the message text begins after the name's
// characters in the title, however many bytes the name takes in the OEM code page.
TEST_F(NtReaction, ConsoleMessageOfAPrinterWithADoubleByteName) {
    ZrSetSystemLCID(0x0411);  // Japanese: OEM code page 932
    const std::u16string printer = u"Z3820\u3001\u3001";
    AddPrinter(printer.c_str(), u"USB002", false);
    HANDLE port = nullptr;
    ASSERT_TRUE(ZrLmHostOpenPort(host_, u"USB002", printer.c_str(), &port)) << GetLastError();
    InstallTerminalServices();
    HWND queue = CreateWindowExW(0, u"PrintUI_PrinterQueue", (printer + u" - Cover open").c_str(), 0, 0, 0, 10, 10,
                                 nullptr, nullptr, nullptr, nullptr);
    ZrLmHostAddJob(printer.c_str(), 56, JOB_STATUS_PRINTING);
    ASSERT_TRUE(ZrLmHostStartDoc(host_, port, printer.c_str(), 56, 2, u"Report", 0, 56));
    std::string data = JobBytes(0x200000, 56);
    std::thread writer([&] { Write(port, data, 0x10000); });
    sim.SetStatus("USB002", 40021, "COVER OPEN");
    ASSERT_TRUE(WaitFor([] { return !ZrWtsMessages().empty(); }));
    sim.SetStatus("USB002", 10001, "READY");
    writer.join();
    EXPECT_TRUE(ZrLmHostEndDoc(host_, port));
    EXPECT_TRUE(ZrLmHostClosePort(host_, port));
    DestroyWindow(queue);
    ZrSetSystemLCID(0x0409);
    auto messages = ZrWtsMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, printer);
    EXPECT_EQ(messages[0].text, u"Cover open");
}

TEST_F(NtReaction, WithoutTerminalServicesNoConsoleMessageIsSent) {
    MakeQueueWindow();
    CoverOpenThenReady(52);
    EXPECT_TRUE(QueueTold(kDoorOpen));
    EXPECT_TRUE(ZrWtsMessages().empty());
    EXPECT_TRUE(ZrUserCallsOf("WTSSendMessageW").empty());
}

TEST_F(NtReaction, WithoutAQueueWindowTheQueueProgramIsStartedAndTheWindowItOpenedClosedAtTheEnd) {
    InstallTerminalServices();
    Start(53);
    WriteInBackground(JobBytes(0x200000, 53), 0x10000);
    sim.SetStatus(kPort, 40021, "COVER OPEN");
    ASSERT_TRUE(WaitFor([] { return !ZrUserCallsOf("CreateProcessW").empty(); }));
    EXPECT_EQ(ZrUserCallsOf("CreateProcessW")[0].caption, kQueueCommand);
    MakeQueueWindow();  // as the queue program would
    ASSERT_TRUE(WaitFor([] { return StatusDialog() != nullptr; }));
    sim.SetStatus(kPort, 10001, "READY");
    ASSERT_TRUE(WaitFor([] { return StatusDialog() == nullptr; }));
    writer_.join();
    EXPECT_TRUE(ZrLmHostEndDoc(host_, port_));
    EXPECT_TRUE(ZrUserCallsOf("ShellExecuteExW").empty());
    // WM_CLOSE is posted: the window's thread (this one) takes it from its queue.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    std::lock_guard<std::mutex> g(Queue().lock);
    EXPECT_EQ(Queue().closes, 1);
}

TEST_F(NtReaction, WhenTheQueueProgramCannotStartThePrintersFolderOpensThePrinter) {
    for (int i = 0; i < 8; ++i) ZrAnswerCreateProcess(false);
    CoverOpenThenReady(54);
    auto opened = ZrUserCallsOf("ShellExecuteExW");
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened[0].text, u"Printers\\Z3820");
    EXPECT_TRUE(opened[0].result);
    EXPECT_TRUE(opened[0].flags & SEE_MASK_IDLIST);
    EXPECT_EQ(opened[0].data, UINT_PTR(SW_SHOWNORMAL));
    EXPECT_FALSE(ZrUserCallsOf("CreateProcessW").empty());
}

}  // namespace

// ---- Printer data and the worker's dialogs across a job ------------------------------------------

namespace {

void SetPrinterDword(const char16_t* name, DWORD value) {
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Z3820"), &printer, nullptr));
    EXPECT_EQ(SetPrinterDataW(printer, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value), 4),
              DWORD(ERROR_SUCCESS));
    ClosePrinter(printer);
}

}  // namespace

TEST_P(EachBuild, SendsWaitAsLongAsThePrintersBusyTimeOutSays) {
    const struct {
        bool set;
        DWORD value, expected;
    } cases[] = {{false, 0, 120000}, {true, 4321, 4321}};
    DWORD job = 61;
    for (const auto& c : cases) {
        if (c.set) SetPrinterDword(u"BusyTimeOut", c.value);
        std::string data = JobBytes(0x30000, job);
        RunJob(port_, job++, data, 0x10000);
        EXPECT_EQ(sim.Get<DWORD (*)()>("ZrDvaSim_LastSendTimeout")(), c.expected) << c.value;
        EXPECT_TRUE(JobArrived(data));
    }
}

// The warning dialog is shown once for a list of warnings the user chose to keep, and again when
// the list changes while the job goes on.
TEST_P(EachBuild, AChangedWarningListShowsTheWarningDialogAgain) {
    Start(71);
    sim.SetStatus(kPort, 10082, "TONER LOW", {10082});
    auto answerWarning = [] {
        EXPECT_TRUE(WaitFor([] { return StatusDialog() != nullptr; }));
        HWND warning = StatusDialog();
        std::u16string lines = ItemText(warning, 1000);
        CheckDlgButton(warning, 203, BST_CHECKED);
        PostMessageW(warning, WM_COMMAND, 100, 0);
        EXPECT_TRUE(WaitFor([] { return StatusDialog() == nullptr; }));
        return lines;
    };
    auto writeAll = [this](DWORD seed) {
        std::string data = JobBytes(0x40000, seed);
        DWORD written = 0;
        EXPECT_TRUE(Write(port_, data, 0x20000, &written));
        EXPECT_TRUE(WaitFor([this, &data] { return JobArrived(data); }));
    };
    std::thread first([&] { writeAll(1); });
    EXPECT_EQ(answerWarning(), u"Toner low (cyan)\r\n");
    first.join();
    // The same list again: the ticked box keeps it from being shown.
    writeAll(2);
    EXPECT_EQ(StatusDialog(), nullptr);
    sim.SetStatus(kPort, 10082, "TONER LOW", {10082, 10083});
    std::thread third([&] { writeAll(3); });
    EXPECT_EQ(answerWarning(), u"Toner low (cyan)\r\nToner low (magenta)\r\n");
    third.join();
    EXPECT_TRUE(ZrLmHostEndDoc(host_, port_));
    EXPECT_EQ(CountSetJob(JOB_CONTROL_CANCEL), 0u);
}

// An error that shows while the job's last buffer is being sent: once the queue is empty the
// monitor closes the dialog itself (command 101), which does not cancel the job.
TEST_P(EachBuild, ErrorDialogStillOpenWhenTheJobEndsIsClosedByTheMonitor) {
    Start(81);
    ZrDvaFaults hold{};
    hold.holdSends = TRUE;
    sim.SetFaults(kPort, hold);
    std::string data = JobBytes(0x20000, 81);
    DWORD written = 0;
    ASSERT_TRUE(Write(port_, data, 0x20000, &written));
    ASSERT_TRUE(WaitFor([this] { return sim.CallCount(DEVIO_START_SEND) > 0; }));
    // Not ready while sending: the worker reads the printer's status, which tells of the cover.
    sim.SetStatus(kPort, 40021, "COVER OPEN");
    sim.SetStatusByte(kPort, DEVIO_STATUS_ONLINE);
    ASSERT_TRUE(WaitFor([] { return StatusDialog() != nullptr; }));
    HWND error = StatusDialog();
    sim.SetStatusByte(kPort, DEVIO_STATUS_READY | DEVIO_STATUS_ONLINE | DEVIO_STATUS_NOT_BUSY);
    sim.SetFaults(kPort, ZrDvaFaults{});
    EXPECT_TRUE(ZrLmHostEndDoc(host_, port_));
    EXPECT_FALSE(IsWindow(error));
    EXPECT_TRUE(JobArrived(data));
    EXPECT_EQ(CountSetJob(JOB_CONTROL_CANCEL), 0u);
    EXPECT_EQ(sim.Resets(kPort), 0u);
}
