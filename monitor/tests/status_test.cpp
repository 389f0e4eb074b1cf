// The NT monitor linked in and driven by the spooler's host: status reactions, the status
// dialogs, stalls and a vanished device, cancelling, the pool's limits and the status tables.
#include <atomic>
#include <thread>

#include "host_fixture.h"
#include "monitor_entry.h"
#include "pjl_status.h"
#include "zrclb.h"
#include "zrsld.h"

using namespace montest;

namespace {

constexpr char kPort[] = "USB001";

// Asks for the size first and then copies that many bytes. Data that arrives between the two calls
// is left out, so tests either wait for a length or read once the job has ended.
std::string Received(const char* port) {
    std::string s(ZrDvaSim_Received(port, nullptr, 0), '\0');
    ZrDvaSim_Received(port, reinterpret_cast<BYTE*>(s.data()), static_cast<DWORD>(s.size()));
    return s;
}

class MonitorTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        ZrDvaSim_Reset();
        AddPrinter(u"Z3820", u"USB001", fullAccess_);
        host_ = ZrLmHostFromEntry(reinterpret_cast<FARPROC>(reinterpret_cast<void*>(InitializeMonitorExImpl)), FALSE);
        ASSERT_TRUE(ZrLmHostOpenPort(host_, u"USB001", u"Z3820", &port_));
    }
    void TearDown() override {
        // The writer uses port_ and data_, so it has to finish before the port is closed. A test
        // that stops early at a failed ASSERT leaves it joinable, and destroying a joinable
        // std::thread ends the program.
        if (writer_.joinable()) writer_.join();
        if (port_) {
        EXPECT_TRUE(ZrLmHostClosePort(host_, port_));
    }
        HostTest::TearDown();
    }
    MonitorPort* Port() const { return static_cast<MonitorPort*>(port_); }
    void Start(DWORD job) {
        // The spooler must know the job as printing before StartDocPort is called for it.
        ZrLmHostAddJob(u"Z3820", job, JOB_STATUS_PRINTING);
        job_ = job;
        ASSERT_TRUE(ZrLmHostStartDoc(host_, port_, u"Z3820", job, 1, u"Report", 0, 0));
    }
    // Writes from a thread of its own: a stopped printer may hold the writer as long as it likes.
    void WriteInBackground(std::string data, DWORD chunk) {
        // Moved into a member because the thread refers to it after this method has returned.
        // writeOk_ and written_ hold the final result only after writer_ is joined.
        data_ = std::move(data);
        writer_ = std::thread([this, chunk] { writeOk_ = Write(port_, data_, chunk, &written_); });
    }
    template <typename F>
    static bool WaitFor(F condition) {
        // Up to 20000 tries with a pause of 1 ms, so a condition that stays false fails after 20
        // seconds or somewhat more. It is tested once more at the end.
        for (int i = 0; i < 20000; ++i) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return condition();
    }
    // Searches all status reports so far and not just the latest. Waiting for a value that was
    // reported earlier returns at once, so a test can't use it to see the same bits a second time.
    static bool BitsReported(DWORD bits) {
        for (const auto& r : ZrLmHostSetPrinters())
            if (r.command == PRINTER_CONTROL_SET_STATUS && r.status == bits) return true;
        return false;
    }
    HWND Dialog() const {
        // The worker sets the dialog handle under this lock, so it is read under it as well.
        EnterCriticalSection(&g_MonitorLock);
        HWND d = Port()->hStatusDialog;
        LeaveCriticalSection(&g_MonitorLock);
        return d;
    }
    void SetFaults(const ZrDvaFaults& f) { ZrDvaSim_SetFaults(kPort, &f); }
    static void SetStatus(DWORD code, const char* display, std::vector<DWORD> warnings = {}) {
        ZrDvaSim_SetStatus(kPort, code, display, TRUE, warnings.data(), static_cast<DWORD>(warnings.size()));
    }

    bool fullAccess_ = true;
    HANDLE port_ = nullptr;
    DWORD job_ = 0;
    std::thread writer_;
    std::string data_;
    std::atomic<BOOL> writeOk_{FALSE};
    DWORD written_ = 0;
};

}  // namespace

TEST_F(MonitorTest, StatusChangesReachTheSpoolerAndTheErrorDialogComesAndGoesByItself) {
    Start(21);
    std::string data = JobBytes(0x300000, 21);
    WriteInBackground(data, 0x10000);
    // Wait for the first normal report before the cover opens; otherwise the worker might see
    // 40021 first and the expected sequence would lack its leading 0.
    ASSERT_TRUE(WaitFor([] { return BitsReported(0); }));
    SetStatus(40021, "COVER OPEN");
    ASSERT_TRUE(WaitFor([] { return BitsReported(0x400000); }));
    ASSERT_TRUE(WaitFor([this] { return Dialog() != nullptr; }));
    HWND error = Dialog();
    char16_t text[256];
    GetDlgItemTextW(error, 200, text, 256);
    EXPECT_EQ(std::u16string(text), u"Close the printer's front cover.");
    SetStatus(10001, "READY");
    // A 0 was already reported at the start, so BitsReported can't show that READY arrived. The
    // closing of the dialog does: the worker's Evaluate reports the new status before RecoveryStep
    // posts the close.
    ASSERT_TRUE(WaitFor([this] { return Dialog() == nullptr; }));
    EXPECT_FALSE(IsWindow(error));
    SetStatus(41105, "MANUAL FEED");
    ASSERT_TRUE(WaitFor([] { return BitsReported(0x20); }));
    SetStatus(10001, "READY");
    writer_.join();
    EXPECT_TRUE(writeOk_);
    EXPECT_TRUE(ZrLmHostEndDoc(host_, port_));
    std::vector<DWORD> bits = StatusBits();
    ASSERT_GE(bits.size(), 4u);
    // Only the first four reports are fixed. The last READY may or may not be polled before the
    // job ends, so a fifth entry is allowed.
    EXPECT_EQ(std::vector<DWORD>(bits.begin(), bits.begin() + 4), (std::vector<DWORD>{0, 0x400000, 0, 0x20}));
    // The dialog closed by the monitor cancelled nothing and reset nothing.
    EXPECT_EQ(CountSetJob(JOB_CONTROL_CANCEL), 0u);
    EXPECT_EQ(ZrDvaSim_Resets(kPort), 0u);
    std::string wire = Received(kPort);
    ASSERT_GE(wire.size(), data.size());
    // The monitor sends its own status request ahead of the job, so only the tail of the received
    // bytes, as long as the job data, is compared.
    EXPECT_EQ(Fnv(wire.substr(wire.size() - data.size())), Fnv(data));
}

TEST_F(MonitorTest, WarningCodesOpenTheWarningDialogAndItsTickedButtonKeepsThem) {
    Start(22);
    // Set before the first write, so the worker meets the warning in WarningStep before it starts
    // the first send.
    SetStatus(10082, "TONER LOW", {10082, 10083});
    WriteInBackground(JobBytes(0x200000, 22), 0x10000);
    ASSERT_TRUE(WaitFor([this] { return Dialog() != nullptr; }));
    HWND warning = Dialog();
    char16_t text[512];
    GetDlgItemTextW(warning, 1000, text, 512);
    EXPECT_EQ(std::u16string(text), u"Toner low (cyan)\r\nToner low (magenta)\r\n");
    EXPECT_NE(GetDlgItem(warning, 203), nullptr);
    // The ticked button decides whether the text stays in pszLastWarning. WarningStep compares new
    // text with it and opens no dialog when the two are equal.
    CheckDlgButton(warning, 203, BST_CHECKED);
    PostMessageW(warning, WM_COMMAND, 100, 0);
    ASSERT_TRUE(WaitFor([this] { return Dialog() == nullptr; }));
    writer_.join();
    EXPECT_TRUE(writeOk_);
    // Kept: the same warnings are not shown again for this job.
    EXPECT_STREQ(Port()->pszLastWarning, "10082\r\n10083\r\n");
    EXPECT_TRUE(ZrLmHostEndDoc(host_, port_));
    EXPECT_EQ(CountSetJob(JOB_CONTROL_CANCEL), 0u);
}

TEST_F(MonitorTest, ErrorDialogCancelCancelsTheJobAndItsSend) {
    Start(23);
    // More than the pool holds: the writer is still writing when the user cancels.
    WriteInBackground(JobBytes(0x400000, 23), 0x10000);
    ASSERT_TRUE(WaitFor([] { return BitsReported(0); }));
    SetStatus(40021, "COVER OPEN");
    ASSERT_TRUE(WaitFor([this] { return Dialog() != nullptr; }));
    // 101 is the dialog's cancel command, 100 the one that closes it without cancelling. The
    // worker posts the same two numbers itself.
    PostMessageW(Dialog(), WM_COMMAND, 101, 0);
    ASSERT_TRUE(WaitFor([this] { return (Port()->dwFlags & PORT_CANCELLED) != 0; }));
    writer_.join();
    EXPECT_TRUE(ZrLmHostEndDoc(host_, port_));
    EXPECT_GE(CountSetJob(JOB_CONTROL_CANCEL), 1u);
    EXPECT_EQ(ZrDvaSim_Resets(kPort), 1u);  // EndDocPort resets the printer after a cancel
}

struct SilenceCase {
    const char* name;
    bool gone;  // the device vanishes (-160) rather than going silent with a busy status byte
};

// One test body for two ways of losing the printer: a busy status byte that outlasts the worker's
// 15-second stall limit, and a device that is gone at the next read.
class Silence : public MonitorTest, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(Silence, PrinterIsReportedNotAvailable) {
    Start(24);
    ZrDvaFaults f{};
    f.refuseSends = TRUE;  // the queue stays full while the printer says nothing
    SetFaults(f);
    WriteInBackground(JobBytes(0x20000, 24), 0x20000);
    // The data is small enough for the pool, so the write returns although nothing can be sent.
    // The queue then keeps the worker polling instead of waiting for data.
    writer_.join();
    ASSERT_TRUE(WaitFor([] { return BitsReported(0); }));
    f.silent = TRUE;
    f.gone = GetParam().gone;
    SetFaults(f);
    // As long as the ID can be read, the worker's NotAvailableProcedure takes the printer as alive
    // and drops the not-available code, so 0x1000 would not be reported.
    ZrDvaSim_SetDeviceId(kPort, "");  // nor can its device ID be read any more
    // The not-busy bit is left out of this byte; its absence is what starts the stall timer in the
    // worker's Poll.
    if (!GetParam().gone) ZrDvaSim_SetStatusByte(kPort, DEVIO_STATUS_READY | DEVIO_STATUS_ONLINE);
    ASSERT_TRUE(WaitFor([] { return BitsReported(0x1000); }));
    EXPECT_EQ(Port()->dwFlags & PORT_BIDI, 0u);
    EXPECT_EQ(Port()->pShared->dwStatusCode, DWORD(STATUS_CODE_NOT_AVAILABLE));
    // Sends are still refused, so the queue can't drain. The job is marked as being deleted first,
    // as EndDocPort otherwise waits for the queue to be sent.
    ZrLmHostSetJobStatus(24, JOB_STATUS_PRINTING | JOB_STATUS_DELETING);
    EXPECT_TRUE(ZrLmHostEndDoc(host_, port_));
}

INSTANTIATE_TEST_SUITE_P(Monitor, Silence,
                         ::testing::Values(SilenceCase{"StalledFor15Seconds", false}, SilenceCase{"DeviceGone", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonitorTest, JobDeletedDuringASendIsCancelledAndThePrinterReset) {
    Start(25);
    ZrDvaFaults f{};
    // A held send starts but does not finish, which keeps PORT_SENDING set long enough to delete
    // the job in the middle of it.
    f.holdSends = TRUE;
    SetFaults(f);
    WriteInBackground(JobBytes(0x80000, 25), 0x20000);
    // Deleting the job before a send is under way would test another path, with no send to cancel.
    ASSERT_TRUE(WaitFor([this] { return (Port()->dwFlags & PORT_SENDING) != 0; }));
    ZrLmHostSetJobStatus(25, JOB_STATUS_PRINTING | JOB_STATUS_DELETING);
    writer_.join();
    EXPECT_TRUE(ZrLmHostEndDoc(host_, port_));
    EXPECT_GE(ZrDvaSim_CallCount(DEVIO_CONTROL), 2u);  // the send cancelled, the USB reset request
    EXPECT_EQ(ZrDvaSim_Resets(kPort), 1u);
    EXPECT_LT(Received(kPort).size(), 0x80000u);
    EXPECT_EQ(CountSetJob(JOB_CONTROL_DELETE), 1u);
}

TEST_F(MonitorTest, EndDocPortWaitsUntilTheQueueIsSent) {
    Start(26);
    ZrDvaFaults f{};
    f.holdSends = TRUE;
    SetFaults(f);
    std::string data = JobBytes(0x90000, 26);
    WriteInBackground(data, 0x9000);
    // All the data is in the queue now, but the held send keeps it there, so EndDocPort has
    // something to wait for.
    writer_.join();
    std::atomic<bool> ended{false};
    // EndDocPort runs on a thread of its own because it blocks; the flag shows whether it came
    // back too early.
    std::thread end([&] {
        ZrLmHostEndDoc(host_, port_);
        ended = true;
    });
    Sleep(3000);  // on the fast clock
    EXPECT_FALSE(ended);
    // Lifting the hold lets the worker drain the queue, after which the blocked call returns and
    // the join succeeds.
    SetFaults(ZrDvaFaults{});
    end.join();
    std::string wire = Received(kPort);
    ASSERT_GE(wire.size(), data.size());
    EXPECT_EQ(Fnv(wire.substr(wire.size() - data.size())), Fnv(data));
}

TEST_F(MonitorTest, CancelInThePoolBoxFailsTheWriteAndCancelsTheJob) {
    Start(27);
    ZrDvaFaults f{};
    f.bufferLimit = 0x1000;  // no buffer the library gives can hold a write
    SetFaults(f);
    // The answer is queued before the write, because the box comes up inside that call and this
    // thread could not answer it then.
    ZrAnswerMessageBox(IDCANCEL);
    // Starts at a value the call can't leave by accident: the 0 checked below must have been
    // stored by the failing write.
    DWORD written = 99;
    EXPECT_FALSE(Write(port_, JobBytes(0x8000, 27), 0x8000, &written));
    EXPECT_EQ(written, 0u);
    ASSERT_EQ(ZrUserCallsOf("MessageBoxW").size(), 1u);
    EXPECT_EQ(ZrUserCallsOf("MessageBoxW")[0].text, u"There is no buffer for the job data. Retry?");
    EXPECT_EQ(CountSetJob(JOB_CONTROL_CANCEL), 1u);
    EXPECT_TRUE(ZrLmHostEndDoc(host_, port_));
}

// Checks both ends of ranges: 41100, 41105 and 41199 share one row, and 47399 is still found while
// 47400 is not. Unknown codes must still fill the row, with bits 0x1000, severity 2 and message
// 10, because the worker's SeverityOf uses the row without looking at the result.
TEST(StatusTable, LookupFoldsRangesAndReportsUnknownCodesAsNotAvailable) {
    struct Case {
        DWORD code;
        DWORD found, bits;
        LONG severity;
        DWORD index;
    } cases[] = {
        {10001, 1, 0, 0, 0},        {41100, 1, 0x20, 2, 3},   {41199, 1, 0x20, 2, 3},   {41105, 1, 0x20, 2, 3},
        {47399, 1, 0x10, 2, 2},     {47400, 0, 0x1000, 2, 10}, {40021, 1, 0x400000, 2, 20}, {65537, 1, 0x200, 2, 7},
        {0x20000, 0, 0x1000, 2, 10}, {40057, 1, 0x1000, 3, 10}, {10082, 1, 0x20000, 1, 15}, {0, 1, 0x8000, 0, 0},
    };
    for (const Case& c : cases) {
        PrinterStatusRow row{};
        EXPECT_EQ(LookupStatusCode(c.code, &row), c.found) << c.code;
        // The row carries the code that was asked for, not the start of its range: 41105 stays
        // 41105.
        EXPECT_EQ(row.dwCode, c.code);
        EXPECT_EQ(row.dwStatusBits, c.bits) << c.code;
        EXPECT_EQ(row.lSeverity, c.severity) << c.code;
        EXPECT_EQ(row.dwMessageIndex, c.index) << c.code;
    }
    // The entry after the last counted row holds 0x20000 as an end mark. Looking that value up
    // must give "not found", as the case above checks.
    EXPECT_EQ(PrinterStatusTable[PRINTER_STATUS_TABLE_ROWS].dwCode, 0x20000u);
    EXPECT_EQ(StatusMessageTable[0].ids[0], 3500u);
    EXPECT_EQ(StatusMessageTable[22].ids[0], 5021u);
    EXPECT_EQ(StatusMessageTable[5].ids[1], 0u);
    EXPECT_EQ(StatusMessageTable[20].ids[1], 3000u);
}

TEST(StatusTable, WarningTextKeepsOnlyWarningCodes) {
    char out[1024];
    // 10001 is no warning, so it is neither added as the current code nor kept from the list;
    // 10082 alone remains.
    EXPECT_EQ(BuildWarningText(10001, "10082\r\n10001\r\n", out, sizeof out), 1u);
    EXPECT_STREQ(out, "10082\r\n");
    // With an empty list the current code itself makes the text, provided it is a warning.
    EXPECT_EQ(BuildWarningText(10083, "", out, sizeof out), 1u);
    EXPECT_STREQ(out, "10083\r\n");
    EXPECT_EQ(BuildWarningText(10001, "1234x\r\n", out, sizeof out), 0u);
    EXPECT_STREQ(out, "");
    std::string many;
    for (int i = 0; i < 25; ++i) many += "10082\r\n";
    // Repeated codes count one by one and the text stops at 23 lines. That is a limit of its own:
    // 23 lines of 7 bytes are 161 bytes, far less than the buffer holds.
    EXPECT_EQ(BuildWarningText(10001, many.c_str(), out, sizeof out), 23u);
}

class PoolSettings : public zr::test::RootTest {};

// The buffer size is the transfer size plus the edit size: 0x20000 + 0x1000 = 0x21000, or 0x10000
// + 0x800 = 0x10800. A limit of 0x63000 is just three buffers of 0x21000 and is kept, while
// 0x60000 is too small and becomes 0x200000.
TEST_F(PoolSettings, ZeroOrTooSmallSettingsFallBackToTheDefaults) {
    struct Case {
        DWORD limit, transfer, edit;
        DWORD wantLimit, wantTransfer, wantBuffer;
    } cases[] = {
        {0, 0, 0, 0x200000, 0x20000, 0x21000},
        {0x60000, 0x20000, 4096, 0x200000, 0x20000, 0x21000},
        {0x63000, 0x20000, 4096, 0x63000, 0x20000, 0x21000},
        {0x100000, 0x10000, 0x800, 0x100000, 0x10000, 0x10800},
    };
    for (const Case& c : cases) {
        SetPrinterDataToRegistory("PoolPrinter", "Mem_TotalBlockSizeMax", REG_DWORD, reinterpret_cast<const BYTE*>(&c.limit), 4);
        SetPrinterDataToRegistory("PoolPrinter", "Mem_TransferSize", REG_DWORD, reinterpret_cast<const BYTE*>(&c.transfer), 4);
        SetPrinterDataToRegistory("PoolPrinter", "Mem_EditSize", REG_DWORD, reinterpret_cast<const BYTE*>(&c.edit), 4);
        MonitorPort* p = AllocMonitorPort("USB009");
        char name[] = "PoolPrinter";
        p->pszPrinterName = name;
        LoadPoolSettings(p);
        EXPECT_EQ(p->dwPoolLimit, c.wantLimit) << c.limit;
        EXPECT_EQ(p->dwTransferSize, c.wantTransfer) << c.limit;
        EXPECT_EQ(p->dwBufferSize, c.wantBuffer) << c.limit;
        FreeMonitorPort(p);
    }
    EXPECT_EQ(GrowthIncrement(0x4000), 0x4000u);
    // Above 0x4000 the result is more than was asked: 0x4001 gives 0x6001, that is 0x2000 extra,
    // which RoundUp16 then lifts to the next multiple of 16, 0x6010.
    EXPECT_EQ(GrowthIncrement(0x4001), 0x6001u);
    EXPECT_EQ(RoundUp16(0x6001), 0x6010u);
}

TEST_F(MonitorTest, StartDocPortWaitsWhileAnotherProcessHoldsThePortAndCancelEndsIt) {
    ASSERT_NE(Port()->pShared, nullptr);
    // Sets by hand the flag another process would set in the block, so StartDocPort finds the port
    // taken.
    Port()->pShared->dwBusyFlag2 = 1;
    // The answers are used in order: the first box is retried, the second cancelled, which ends
    // the wait.
    ZrAnswerMessageBox(IDRETRY);
    ZrAnswerMessageBox(IDCANCEL);
    ZrLmHostAddJob(u"Z3820", 29, JOB_STATUS_PRINTING);
    EXPECT_FALSE(ZrLmHostStartDoc(host_, port_, u"Z3820", 29, 1, u"Report", 0, 0));
    auto boxes = ZrUserCallsOf("MessageBoxW");
    ASSERT_EQ(boxes.size(), 2u);  // asked every two minutes, twice
    EXPECT_EQ(boxes[0].text, u"Port USB001 is in use by another program. Retry?");
    // A start that was given up must leave neither the started flag nor the shared job flag
    // behind, or the second start of the same job below would meet its own traces.
    EXPECT_EQ(Port()->dwFlags & PORT_DOC_STARTED, 0u);
    EXPECT_EQ(Port()->pShared->dwJobFlag, 0u);
    Port()->pShared->dwBusyFlag2 = 0;
    EXPECT_TRUE(ZrLmHostStartDoc(host_, port_, u"Z3820", 29, 1, u"Report", 0, 0));
    EXPECT_TRUE(ZrLmHostEndDoc(host_, port_));
}

class NameSafety : public zr::test::RootTest {};

// Printer and port names become parts of a registry path, so one with a backslash is refused
// before anything is read or written. The shared memory name is built all the same, but with the
// backslash replaced.
TEST_F(NameSafety, NamesCannotLeaveTheirRegistryKeyOrSharedMemoryName) {
    DWORD v = 1, size = 4;
    EXPECT_FALSE(SetPrinterDataToRegistory("..\\..\\Evil", "X", REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
    EXPECT_FALSE(GetPrinterDataFromRegistory("a\\b", "X", reinterpret_cast<LPBYTE>(&v), &size));
    MonitorPort* p = AllocMonitorPort("..\\Other");
    BYTE answer[] = "1,2";
    EXPECT_FALSE(StoreDensityReply(p, answer, 3));
    WCHAR name[400];
    SharedStatusName("Local\\X:", name, 400);
    std::u16string n = name;
    // The final colon is dropped and the backslash becomes an underscore, so "Local\\X:" ends as
    // "Local_X"; the underscore before it belongs to the fixed stem.
    EXPECT_EQ(n.substr(n.size() - 8), u"_Local_X");
    FreeMonitorPort(p);
}

TEST_F(NameSafety, LanguageLoaderFillsOnlyItsOneLanguageSlot) {
    HMODULE lib = ZrLoadLanguageDLL(LANGUAGE_DLL_PATTERN);
    ASSERT_NE(lib, nullptr);
    char16_t text[64];
    EXPECT_GT(ZrLoadString(lib, 4000, text, 64), 0);
    // A missing string gives length 0 and also empties the buffer, so text from the call before
    // does not remain in it.
    EXPECT_EQ(ZrLoadString(lib, 4999, text, 64), 0);
    EXPECT_EQ(text[0], u'\0');
    ZrFreeLanguageDLL(lib);
    // The name is used as a format with one language slot. A second directive and a missing slot
    // are both refused before a library is loaded.
    EXPECT_EQ(ZrLoadLanguageDLL("ZRS01%s%n.DLL"), nullptr);
    EXPECT_EQ(ZrLoadLanguageDLL("ZRS01.DLL"), nullptr);
    // This lookup does not fold ranges as LookupStatusCode does: 47399 gives -1 here, though the
    // row lookup finds it with severity 2.
    EXPECT_EQ(GetPrinterStatusLevel(47399), -1);
    EXPECT_EQ(GetPrinterStatusLevel(40021), 2);
}

namespace {

// The pool total against the sizes of the pool's buffers, counted one by one.
bool PoolTotalTrue(MonitorPort* port) {
    // The worker takes buffers out of this list while a job runs, so the sum and the total must be
    // read under one hold of the lock.
    EnterCriticalSection(&g_MonitorLock);
    DWORD sum = 0;
    for (JobDataBuffer* b = port->pPoolList; b; b = b->pNext) sum += b->dwSize;
    bool same = sum == port->dwPoolTotal;
    LeaveCriticalSection(&g_MonitorLock);
    return same;
}

}  // namespace

// An idle buffer grown for a large write counts its growth in the total, so giving it back later
// never takes off more than was added; job after job, the total stays the sum of the buffers.
TEST_F(MonitorTest, PoolTotalStaysTheSumOfItsBuffersWhenIdleBuffersGrow) {
    for (DWORD job = 91; job < 97; ++job) {
        Start(job);
        std::string all;
        // The sizes alternate so that buffers of different sizes fall idle and are used again:
        // 0x50000 and 0x90000 are more than a standard buffer holds, and the smaller writes
        // between them may meet a grown one.
        for (DWORD length : {0x20000u, 0x50000u, 0x8000u, 0x90000u, 0x20000u}) {
            std::string data = JobBytes(length, job * 7 + length);
            DWORD written = 0;
            ASSERT_TRUE(Write(port_, data, length, &written));  // one piece: the buffer must hold it whole
            EXPECT_EQ(written, length);
            all += data;
            // A write below the transfer size stays in the fill entry; the next one takes it along.
            if (length < 0x20000u) continue;
            // The status request is sent once for the job and counts in the received length. After
            // the fourth write that length is 0x108000 plus the request, with the 0x8000 bytes
            // held back earlier now included.
            ASSERT_TRUE(WaitFor([&] { return Received(kPort).size() >= all.size() + MakerStatusEnable().size(); }));
            EXPECT_TRUE(PoolTotalTrue(Port())) << "job " << job << ", write of " << length;
            // The total may pass the limit, but by no more than the largest write and one standard
            // buffer.
            EXPECT_LE(Port()->dwPoolTotal, Port()->dwPoolLimit + 0x90000u + 0x21000u);
        }
        EXPECT_TRUE(ZrLmHostEndDoc(host_, port_));
        EXPECT_EQ(Port()->dwPoolTotal, 0u);
        std::string wire = Received(kPort);
        ASSERT_GE(wire.size(), all.size());
        EXPECT_EQ(Fnv(wire.substr(wire.size() - all.size())), Fnv(all));
        // Emptied for the next job, since the wait above compares the whole received length with
        // this job's data alone.
        ZrDvaSim_ClearReceived(kPort);
    }
    EXPECT_TRUE(ZrUserCallsOf("MessageBoxW").empty());
}
