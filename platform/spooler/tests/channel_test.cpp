// A language monitor attached to a printer's port through the host: channel jobs reach its port
// functions without a spool file, and printer data the printer does not hold are asked of it.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zr/lmhost.h"
#include "zr/spooler.h"
#include "zr/testing.h"

namespace {

// A monitor that records what the spooler hands it. Its StartDocPort opens the printer, as real
// monitors do, so a spooler that called it under its own lock would hang here.
struct Call {
    std::string function;
    // A level other than 2 leaves mode and jobInInfo at 0, because StartDocPort reads them from a
    // DOC_INFO_2W alone.
    DWORD jobId = 0, level = 0, mode = 0, jobInInfo = 0;  // jobId: the control id of a data question
    std::string bytes;
    std::u16string name;
    // Filled in by Record, which overwrites whatever the caller put there.
    bool callerThread = false;
};
// Guards gCalls: WritePort appends from a spooler thread while the test's own thread clears or
// copies the list.
std::mutex gLock;
std::vector<Call> gCalls;
std::thread::id gCaller;
std::string gAnswer;  // GetPrinterDataFromPort's answer to "Answer"; empty: it cannot answer

Call Named(const char* function, DWORD value = 0) {
    Call c;
    c.function = function;
    c.jobId = value;
    return c;
}

// Must run on the thread the spooler called in on, since the thread id is taken here and not
// passed along.
void Record(Call c) {
    c.callerThread = std::this_thread::get_id() == gCaller;
    std::lock_guard g(gLock);
    gCalls.push_back(std::move(c));
}

// The port functions below ignore their handle, so the value only has to be non-null and is never
// dereferenced.
BOOL OpenPortEx(LPWSTR, LPWSTR, PHANDLE h, LPMONITOR) {
    *h = reinterpret_cast<HANDLE>(uintptr_t(0x77));
    return TRUE;
}
// A call is recorded only once the printer has been opened and closed again. A failed open
// therefore shows up as a missing entry in gCalls as well as a failed StartDocPort.
BOOL StartDocPort(HANDLE, LPWSTR printer, DWORD jobId, DWORD level, LPBYTE info) {
    Call c = Named("StartDocPort", jobId);
    c.level = level;
    c.name = printer;
    if (level == 2) {
        auto* d = reinterpret_cast<DOC_INFO_2W*>(info);
        c.mode = d->dwMode;
        c.jobInInfo = d->JobId;
    }
    HANDLE ph = nullptr;
    if (!OpenPrinterW(printer, &ph, nullptr)) return FALSE;
    ClosePrinter(ph);
    Record(c);
    return TRUE;
}
BOOL WritePort(HANDLE, LPBYTE data, DWORD cb, LPDWORD written) {
    Call c = Named("WritePort");
    // Copied by length, as the data carry no terminator.
    c.bytes.assign(reinterpret_cast<const char*>(data), cb);
    Record(c);
    *written = cb;
    return TRUE;
}
BOOL EndDocPort(HANDLE) {
    Record(Named("EndDocPort"));
    return TRUE;
}
BOOL ClosePort(HANDLE) { return TRUE; }
BOOL GetPrinterDataFromPort(HANDLE, DWORD control, LPWSTR value, LPWSTR, DWORD, LPWSTR out, DWORD cbOut,
                            LPDWORD returned) {
    // Recorded before the answer is decided, so refused questions count too and a test can prove
    // that no question was asked.
    Call c = Named("GetPrinterDataFromPort", control);
    c.name = value ? value : u"";
    Record(c);
    *returned = 0;
    // A buffer that is too small fails just like an unknown value, with *returned at 0. The needed
    // size is not reported, so a spooler that is to tell its caller "8 bytes" has to ask with a
    // large enough buffer of its own.
    if (control != 0 || c.name != u"Answer" || gAnswer.empty() || cbOut < gAnswer.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::memcpy(out, gAnswer.data(), gAnswer.size());
    *returned = DWORD(gAnswer.size());
    return TRUE;
}
BOOL InitializeMonitorEx(LPWSTR, LPMONITOR m) {
    m->pfnOpenPortEx = OpenPortEx;
    m->pfnStartDocPort = StartDocPort;
    m->pfnWritePort = WritePort;
    m->pfnEndDocPort = EndDocPort;
    m->pfnClosePort = ClosePort;
    m->pfnGetPrinterDataFromPort = GetPrinterDataFromPort;
    return TRUE;
}

class ChannelTest : public zr::test::RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        ZrLmHostReset();
        {
            std::lock_guard g(gLock);
            gCalls.clear();
        }
        // Taken on the thread that also runs the test body, which is what callerThread is measured
        // against.
        gCaller = std::this_thread::get_id();
        gAnswer.clear();
        ASSERT_TRUE(ZrLmHostAddPrinter(u"UsbP", u"USB002", TRUE));
        host_ = ZrLmHostFromEntry(reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&InitializeMonitorEx)), FALSE);
        // The port is spelled in lower case here and as USB002 on the printer; the tests that
        // expect calls pass only if the two match regardless of case.
        ASSERT_TRUE(ZrLmHostOpenPort(host_, u"usb002", u"UsbP", &port_));
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"UsbP"), &h_, nullptr));
    }
    void TearDown() override {
        // The printer goes first: closing its handle ends a channel job that a failed assertion
        // left open, while the port is still there to receive EndDocPort. The port then closes
        // before its host is unloaded.
        ClosePrinter(h_);
        // Null when SetUp failed before opening the port or the test closed it itself.
        if (port_) ZrLmHostClosePort(host_, port_);
        ZrLmHostUnload(host_);
        ZrLmHostReset();
        RootTest::TearDown();
    }
    // Returns a copy, so a test can index it without holding the lock.
    static std::vector<Call> Calls() {
        std::lock_guard g(gLock);
        return gCalls;
    }
    // Takes 2 or 3. DI_CHANNEL travels as the flags of level 3 and as the mode of level 2; any
    // value but 3 passes the level 2 structure.
    DWORD StartChannel(DWORD level) {
        std::u16string doc = u"TMVAdjust";
        DOC_INFO_3W d3{doc.data(), nullptr, nullptr, DI_CHANNEL};
        DOC_INFO_2W d2{doc.data(), nullptr, nullptr, DI_CHANNEL, 0};
        return StartDocPrinterW(h_, level,
                                level == 3 ? reinterpret_cast<LPBYTE>(&d3) : reinterpret_cast<LPBYTE>(&d2));
    }
    DWORD Ask(const std::u16string& value, LPBYTE data, DWORD size, DWORD* type, DWORD* need) {
        std::u16string v = value;
        return GetPrinterDataW(h_, v.data(), type, data, size, need);
    }
    ZrLmHost* host_ = nullptr;
    HANDLE port_ = nullptr;
    HANDLE h_ = nullptr;
};

TEST_F(ChannelTest, ChannelJobBytesGoToTheMonitorWithJobIdZero) {
    for (DWORD level : {3u, 2u}) {
        {
            // Emptied for each level, so that indexes 0 to 2 below belong to this job alone.
            std::lock_guard g(gLock);
            gCalls.clear();
        }
        DWORD job = StartChannel(level);
        ASSERT_NE(job, 0u) << level;
        DWORD written = 0;
        ASSERT_TRUE(WritePrinter(h_, const_cast<char*>("QelXferAdjustTMV"), 16, &written));
        EXPECT_EQ(written, 16u);
        ASSERT_TRUE(EndDocPrinter(h_));
        // Read without waiting, although the write came from another thread: EndDocPrinter may
        // return only after the monitor has had the bytes and the end of the document.
        std::vector<Call> calls = Calls();
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0].function, "StartDocPort");
        // The caller got a nonzero job id, yet the monitor sees 0, and it gets level 2 information
        // even for a job started at level 3.
        EXPECT_EQ(calls[0].jobId, 0u);
        EXPECT_EQ(calls[0].level, 2u);
        EXPECT_EQ(calls[0].mode, DWORD(DI_CHANNEL));
        EXPECT_EQ(calls[0].jobInInfo, 0u);
        EXPECT_EQ(calls[0].name, u"UsbP");
        EXPECT_EQ(calls[1].function, "WritePort");
        EXPECT_EQ(calls[1].bytes, "QelXferAdjustTMV");
        EXPECT_FALSE(calls[1].callerThread) << "the spooler writes from its own thread";
        EXPECT_EQ(calls[2].function, "EndDocPort");
        // Starts at 99 so that the 0 below proves the size was written.
        DWORD cb = 99;
        EXPECT_EQ(ZrSpoolerJobData(job, &cb), nullptr) << "no spool file";
        EXPECT_EQ(cb, 0u);
        EXPECT_EQ(ZrSpoolerJobState(job), DWORD(ZR_JOB_COMPLETE));
    }
}

TEST_F(ChannelTest, OrdinaryJobsAndClosedPortsKeepTheSpoolFile) {
    std::u16string doc = u"page";
    DOC_INFO_1W d1{doc.data(), nullptr, nullptr};
    // Level 1 has no field for DI_CHANNEL, so this job is spooled even though the monitor is
    // attached.
    DWORD job = StartDocPrinterW(h_, 1, reinterpret_cast<LPBYTE>(&d1));
    ASSERT_NE(job, 0u);
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(h_, const_cast<char*>("data"), 4, &written));
    ASSERT_TRUE(EndDocPrinter(h_));
    DWORD cb = 0;
    EXPECT_NE(ZrSpoolerJobData(job, &cb), nullptr);
    EXPECT_EQ(cb, 4u);

    // An abandoned channel job still ends the monitor's document.
    ASSERT_NE(StartChannel(3), 0u);
    ASSERT_TRUE(ClosePrinter(h_));
    h_ = nullptr;
    std::vector<Call> calls = Calls();
    // Two calls, StartDocPort and EndDocPort: nothing was written to the channel job, and the
    // ordinary job before it added none.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].function, "EndDocPort");

    // Once the port is closed the monitor is no longer attached.
    ASSERT_TRUE(ZrLmHostClosePort(host_, port_));
    port_ = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"UsbP"), &h_, nullptr));
    job = StartChannel(3);
    ASSERT_TRUE(WritePrinter(h_, const_cast<char*>("abc"), 3, &written));
    ASSERT_TRUE(EndDocPrinter(h_));
    EXPECT_NE(ZrSpoolerJobData(job, &cb), nullptr);
    EXPECT_EQ(cb, 3u);
    // Still the two calls from before the port was closed.
    EXPECT_EQ(Calls().size(), 2u);
}

TEST_F(ChannelTest, PrinterDataTheQueueLacksIsAskedOfTheMonitor) {
    BYTE buf[64];
    DWORD type = 0, need = 0;
    // The monitor cannot answer: the value is not found.
    EXPECT_EQ(Ask(u"Answer", buf, sizeof buf, &type, &need), DWORD(ERROR_FILE_NOT_FOUND));
    std::vector<Call> calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].function, "GetPrinterDataFromPort");
    EXPECT_EQ(calls[0].jobId, 0u) << "control id 0";
    EXPECT_EQ(calls[0].name, u"Answer");

    // It answers: size first, then the bytes as REG_BINARY.
    gAnswer = "12,34,56";
    EXPECT_EQ(Ask(u"Answer", nullptr, 0, &type, &need), DWORD(ERROR_MORE_DATA));
    EXPECT_EQ(need, 8u);
    // One byte short of the 8 needed.
    EXPECT_EQ(Ask(u"Answer", buf, 7, &type, &need), DWORD(ERROR_MORE_DATA));
    // The filler shows at buf[8] whether anything was written past the answer's 8 bytes.
    std::memset(buf, 0xCC, sizeof buf);
    ASSERT_EQ(Ask(u"Answer", buf, sizeof buf, &type, &need), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(need, 8u);
    EXPECT_EQ(type, DWORD(REG_BINARY));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 8), "12,34,56");
    EXPECT_EQ(buf[8], 0xCC);

    // A value the printer holds is its own; the monitor is not asked.
    size_t before = Calls().size();
    std::u16string v = u"Answer";
    ASSERT_EQ(SetPrinterDataW(h_, v.data(), REG_BINARY, reinterpret_cast<LPBYTE>(const_cast<char*>("own")), 3),
              DWORD(ERROR_SUCCESS));
    ASSERT_EQ(Ask(u"Answer", buf, sizeof buf, &type, &need), DWORD(ERROR_SUCCESS));
    // The length comes from need, as the 3 stored bytes have no terminator.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), need), "own");
    EXPECT_EQ(Calls().size(), before);

    // A printer on a port no monitor holds gets no answer.
    ZR_PRINTER_SETUP s{};
    s.pPrinterName = u"Lpt";
    s.pPortName = u"LPT1:";
    ASSERT_TRUE(ZrSpoolerAddPrinter(&s));
    HANDLE lpt = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Lpt"), &lpt, nullptr));
    std::u16string a = u"Answer";
    // gAnswer is still set, so a question that wrongly reached the monitor would succeed here.
    EXPECT_EQ(GetPrinterDataW(lpt, a.data(), &type, buf, sizeof buf, &need), DWORD(ERROR_FILE_NOT_FOUND));
    ClosePrinter(lpt);
    EXPECT_EQ(Calls().size(), before);
}

}  // namespace
