// The two monitor deliverables as the spooler loads them: their one export, the tables they
// fill, jobs arriving byte-exact at the printer, and the 9x pass-through.
#include <cstdio>

#include "host_fixture.h"

using namespace montest;

namespace {

// Checks the built monitor libraries from outside: nm lists their exported symbols, and a
// simulated spooler host loads them and calls their port functions. Most tests follow the
// spooler's order of open port, start document, write, end document and close port, then compare
// what the simulated device received with what was written. NtHost and W9xHost each add a printer
// on USB001 and load their own pair of monitor and device library, so a test's fixture decides
// which build it examines.
std::string DefinedSymbols(const std::string& file) {
    std::string out;
    FILE* p = popen(("nm -D --defined-only " + file).c_str(), "r");
    if (!p) return out;
    char line[512];
    while (fgets(line, sizeof line, p)) {
        std::string l = line;
        out += l.substr(l.rfind(' ') + 1);
    }
    pclose(p);
    return out;
}

// The base set-up comes first, then the printer, then the monitor, so the printer already exists
// when the library is loaded.
class NtHost : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        AddPrinter(u"Z3820", u"USB001");
        Load(u"ZRDMN014.DLL", u"ZRDVA012.DLL", FALSE);
    }
};

// Same printer and port as NtHost, but the other pair of libraries and TRUE as the last argument
// of Load.
class W9xHost : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        AddPrinter(u"Z3820", u"USB001");
        Load(u"ZRDMN011.DLL", u"ZRDVA011.DLL", TRUE);
    }
};

}  // namespace

// The helper keeps the last word of each nm line with its line end, so the comparison fails on a
// second export as well as on a missing one. If nm cannot be started, the text is empty and the
// test fails too.
TEST(MonitorExports, OnlyInitializeMonitorEx) {
    for (const char* so : {"/ZRDMN014.so", "/ZRDMN011.so"})
        EXPECT_EQ(DefinedSymbols(zr::test::BinDir() + so), "InitializeMonitorEx\n") << so;
}

// The seven S entries are numbers 2 to 7 and 12. An L entry must still hold the host's marker,
// which shows that the monitor did not write to it, whereas an N entry must have been set to null.
TEST_F(NtHost, TableHoldsTheSevenFunctionsAndLeavesAddPortExAndXcv) {
    ASSERT_TRUE(ZrLmHostInitResult(host_));
    ASSERT_EQ(ZrLmHostEntryCount(host_), 17u);
    // EnumPorts, OpenPort, OpenPortEx, StartDocPort, WritePort, ReadPort, EndDocPort, ClosePort,
    // AddPort, AddPortEx, ConfigurePort, DeletePort, GetPrinterDataFromPort, SetPortTimeOuts, Xcv x3.
    const char kinds[] = "NNSSSSSSNLNNSNLLL";  // N none, S set by the monitor, L left as it was
    for (DWORD i = 0; i < 17; ++i) {
        void* e = ZrLmHostEntry(host_, i);
        if (kinds[i] == 'N') { EXPECT_EQ(e, nullptr) << i; }
        if (kinds[i] == 'S') { EXPECT_TRUE(e && e != ZrLmHostMarker()) << i; }
        if (kinds[i] == 'L') { EXPECT_EQ(e, ZrLmHostMarker()) << i; }
    }
}

// The shorter table has its printer-data function at index 11, the twelfth place. No entry may be
// left with the marker here.
TEST_F(W9xHost, TableHasThirteenEntriesWithGetPrinterDataTwelfth) {
    ASSERT_TRUE(ZrLmHostInitResult(host_));
    ASSERT_EQ(ZrLmHostEntryCount(host_), 13u);
    const char kinds[] = "NNSSSSSSNNNSN";
    for (DWORD i = 0; i < 13; ++i) {
        void* e = ZrLmHostEntry(host_, i);
        if (kinds[i] == 'N') { EXPECT_EQ(e, nullptr) << i; }
        if (kinds[i] == 'S') { EXPECT_TRUE(e && e != ZrLmHostMarker()) << i; }
    }
}

TEST_F(NtHost, SecondOpenIsBusyAndAFailedOpenLeavesThePortFree) {
    HANDLE a = nullptr, b = nullptr;
    // The failure is switched on for one open. The next open of the same port must succeed, which
    // it could not do if the failed one had left the port marked as in use.
    ZrLmHostFailPortOpen(TRUE);
    EXPECT_FALSE(ZrLmHostOpenPort(host_, u"USB001", u"Z3820", &a));
    ZrLmHostFailPortOpen(FALSE);
    ASSERT_TRUE(ZrLmHostOpenPort(host_, u"USB001", u"Z3820", &a));
    // The name differs in case from the open port's and must still be found busy, so port names
    // are compared without regard to case.
    EXPECT_FALSE(ZrLmHostOpenPort(host_, u"usb001", u"Z3820", &b));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BUSY));
    HANDLE c = nullptr;
    // An unsuitable port name is refused with a different error from that of a busy port.
    EXPECT_FALSE(ZrLmHostOpenPort(host_, u"NE01:", u"Z3820", &c));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(ZrLmHostClosePort(host_, a));
}

// Sizes around the buffer pool's: below, at and above the transfer size (0x20000) and the buffer
// size (0x21000), tiny pieces and one piece for the whole job.
class ChunkSizes : public NtHost, public ::testing::WithParamInterface<DWORD> {};

TEST_P(ChunkSizes, JobArrivesByteExactAfterTheStatusEnableRequest) {
    HANDLE port = nullptr;
    ASSERT_TRUE(ZrLmHostOpenPort(host_, u"USB001", u"Z3820", &port)) << GetLastError();
    // The 77 extra bytes leave a remainder: 0x2A0000 is 21 transfers of 0x20000, so the last
    // transfer is a partial one that must be sent at the end of the job.
    std::string data = JobBytes(0x2A0000 + 77, GetParam());  // more than the pool limit in all
    RunJob(port, 5, data, GetParam());
    std::string wire = sim.Received("USB001");
    std::string enable = MakerStatusEnable();
    ASSERT_GE(wire.size(), enable.size());
    // The enable request has to come first on the wire. It is cut off here, so that what remains
    // can be compared with the job alone.
    EXPECT_EQ(wire.substr(0, enable.size()), enable);
    std::string body = wire.substr(enable.size());
    EXPECT_EQ(body.size(), data.size());
    EXPECT_EQ(Fnv(body), Fnv(data));
    // The monitor itself deletes the finished job at the spooler, and does so once.
    EXPECT_EQ(CountSetJob(JOB_CONTROL_DELETE), 1u);
    // Checked before the port is closed: the end of the job, not ClosePort, must free the buffers
    // and close the device.
    EXPECT_EQ(sim.LiveBuffers(), 0u);
    EXPECT_EQ(sim.OpenDevices(), 0u);
    EXPECT_TRUE(ZrLmHostClosePort(host_, port));
}

// The last value equals the job's size, so the whole job comes in a single write; 0x50000 spans
// two and a half transfers.
INSTANTIATE_TEST_SUITE_P(Pool, ChunkSizes,
                         ::testing::Values(1000u, 4096u, 0x1FFFFu, 0x20000u, 0x20001u, 0x21000u, 0x21001u, 0x50000u,
                                           0x2A0000u + 77u));

TEST_F(NtHost, ShortSendsAndABusyDeviceStillDeliverEveryByteInOrder) {
    HANDLE port = nullptr;
    ASSERT_TRUE(ZrLmHostOpenPort(host_, u"USB001", u"Z3820", &port));
    ZrDvaFaults f{};
    // Two starts are refused as busy, and a send takes at most 5000 bytes, so the monitor has to
    // go on from where each short send stopped. A lost, repeated or swapped piece would change the
    // hash.
    f.busyStarts = 2;
    f.shortSendBytes = 5000;
    sim.SetFaults("USB001", f);
    // The answers are queued before the job runs, one for each busy start, because the boxes come
    // up inside RunJob.
    ZrAnswerMessageBox(IDRETRY);
    ZrAnswerMessageBox(IDRETRY);
    std::string data = JobBytes(0x90000, 9);
    RunJob(port, 6, data, 0x8000);
    std::string wire = sim.Received("USB001");
    std::string body = wire.substr(MakerStatusEnable().size());
    EXPECT_EQ(Fnv(body), Fnv(data));
    EXPECT_EQ(body.size(), data.size());
    EXPECT_EQ(ZrUserCallsOf("MessageBoxW").size(), 2u);  // one Retry/Cancel per busy start
    EXPECT_TRUE(ZrLmHostClosePort(host_, port));
}

TEST_F(NtHost, DensityMarkerWriteIsAnsweredNotSent) {
    HANDLE port = nullptr;
    ASSERT_TRUE(ZrLmHostOpenPort(host_, u"USB001", u"Z3820", &port));
    ZrLmHostAddJob(u"Z3820", 7, JOB_STATUS_PRINTING);
    ASSERT_TRUE(ZrLmHostStartDoc(host_, port, u"Z3820", 7, 1, u"Report", 0, 0));
    // The marker is exactly 16 characters long and is written in one piece. The monitor reports
    // all 16 as written, yet they must not appear on the wire.
    std::string marker = "QelXferAdjustTMV";
    DWORD written = 0;
    EXPECT_TRUE(Write(port, marker, 16, &written));
    EXPECT_EQ(written, 16u);
    EXPECT_TRUE(ZrLmHostEndDoc(host_, port));
    EXPECT_EQ(sim.Received("USB001").find(marker), std::string::npos);
    EXPECT_TRUE(ZrLmHostClosePort(host_, port));
}

TEST_F(NtHost, ChannelJobAsksNoStatus) {
    HANDLE port = nullptr;
    ASSERT_TRUE(ZrLmHostOpenPort(host_, u"USB001", u"Z3820", &port));
    // Job id 0 and level 2 make this a channel and not a print job, so no job is added to the host
    // beforehand.
    ASSERT_TRUE(ZrLmHostStartDoc(host_, port, u"Z3820", 0, 2, u"Channel", 1, 0));
    std::string data = JobBytes(3000, 3);
    DWORD written = 0;
    EXPECT_TRUE(Write(port, data, 3000, &written));
    EXPECT_TRUE(ZrLmHostEndDoc(host_, port));
    // No status-enable request and no final flush in a channel: the partial buffer is dropped
    // with the pool, as the channel's user reads and writes with its own protocol.
    EXPECT_EQ(sim.Received("USB001").find("@PJL USTATUS"), std::string::npos);
    EXPECT_EQ(sim.StatusReports("USB001"), 0u);
    EXPECT_TRUE(ZrLmHostClosePort(host_, port));
}

TEST_F(W9xHost, FilePortIsPassedThroughUnbufferedAndTheJobIsLeftToTheSpooler) {
    AddPrinter(u"Z3820", u"FILE:");
    HANDLE port = nullptr;
    ASSERT_TRUE(ZrLmHostOpenPort(host_, u"FILE:", u"Z3820", &port));
    ZrLmHostAddJob(u"Z3820", 8, JOB_STATUS_PRINTING);
    ASSERT_TRUE(ZrLmHostStartDoc(host_, port, u"Z3820", 8, 1, u"Report", 0, 0));
    EXPECT_EQ(sim.LastOpenMode(), DWORD(DEVIO_MODE_PARALLEL));
    std::string data = JobBytes(1000, 4);
    DWORD written = 0;
    // Ten writes of 100 bytes; written adds up to the full 1000.
    EXPECT_TRUE(Write(port, data, 100, &written));
    EXPECT_EQ(written, 1000u);
    // Unbuffered: every byte is at the device before EndDocPort.
    EXPECT_EQ(Fnv(sim.Received("FILE:")), Fnv(data));
    // No buffered send may have been started; the bytes went to the device by the direct way.
    EXPECT_EQ(sim.CallCount(DEVIO_START_SEND), 0u);
    EXPECT_TRUE(ZrLmHostEndDoc(host_, port));
    // The same hash after EndDocPort shows that ending the document adds nothing to the file.
    EXPECT_EQ(Fnv(sim.Received("FILE:")), Fnv(data));
    EXPECT_EQ(CountSetJob(JOB_CONTROL_DELETE), 0u);
    BYTE out[8];
    DWORD returned = 0;
    // The memory query that a USB port answers in the NT test is refused on this port.
    EXPECT_FALSE(ZrLmHostGetPrinterData(host_, port, 0, u"Installed Memory", out, 8, &returned));
    EXPECT_TRUE(ZrLmHostClosePort(host_, port));
}

TEST_F(W9xHost, UsbJobIsBufferedAndNotDeleted) {
    HANDLE port = nullptr;
    ASSERT_TRUE(ZrLmHostOpenPort(host_, u"USB001", u"Z3820", &port));
    std::string data = JobBytes(0x48000, 5);
    // 0x48000 bytes in pieces of 0x10000 are four full writes and a half one.
    RunJob(port, 9, data, 0x10000);
    std::string wire = sim.Received("USB001");
    EXPECT_EQ(wire.substr(0, MakerStatusEnable().size()), MakerStatusEnable());
    EXPECT_GT(sim.CallCount(DEVIO_START_SEND), 0u);
    // The 9x monitor reports status to the spooler only for level-2 jobs.
    EXPECT_TRUE(ZrLmHostSetPrinters().empty());
    // Stops the test when too little arrived, since the subtraction in the next check would
    // otherwise wrap.
    ASSERT_GE(wire.size(), data.size());
    // Compares the end of the wire with the job, so the bytes before it do not matter to this
    // check.
    EXPECT_EQ(Fnv(wire.substr(wire.size() - data.size())), Fnv(data));
    EXPECT_EQ(CountSetJob(JOB_CONTROL_DELETE), 0u);
    EXPECT_TRUE(ZrLmHostClosePort(host_, port));
}

TEST_F(NtHost, FirstResetRequestMarksTheResetAndEndDocPortCarriesItOutOnALowerCaseUsbPort) {
    AddPrinter(u"Z3820", u"usb002");
    HANDLE port = nullptr;
    ASSERT_TRUE(ZrLmHostOpenPort(host_, u"usb002", u"Z3820", &port));
    ZrLmHostAddJob(u"Z3820", 10, JOB_STATUS_PRINTING);
    ASSERT_TRUE(ZrLmHostStartDoc(host_, port, u"Z3820", 10, 1, u"Report", 0, 0));
    DWORD returned = 0;
    // Control 7 reports an error although it takes effect: the request is remembered, and the
    // reset count stays at 0 until the document ends.
    EXPECT_FALSE(ZrLmHostGetPrinterData(host_, port, 7, nullptr, nullptr, 0, &returned));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(sim.Resets("usb002"), 0u);
    EXPECT_TRUE(ZrLmHostEndDoc(host_, port));
    EXPECT_EQ(sim.Resets("usb002"), 1u);  // the USB reset request, not operation 14
    EXPECT_EQ(sim.CallCount(DEVIO_RESET), 0u);
    EXPECT_TRUE(ZrLmHostClosePort(host_, port));
}

TEST_F(NtHost, OtherControlsGoToThePortMonitor) {
    HANDLE port = nullptr;
    ASSERT_TRUE(ZrLmHostOpenPort(host_, u"USB001", u"Z3820", &port));
    ZrLmHostAddJob(u"Z3820", 11, JOB_STATUS_PRINTING);
    ASSERT_TRUE(ZrLmHostStartDoc(host_, port, u"Z3820", 11, 1, u"Report", 0, 0));
    BYTE out[8];
    DWORD returned = 0;
    // The result is not checked, because the point is whether the call reaches the port monitor
    // with the same control number.
    ZrLmHostGetPrinterData(host_, port, 3, u"Anything", out, sizeof out, &returned);
    bool forwarded = false;
    for (const auto& c : ZrLmHostPortMonitorCalls()) forwarded |= c.function == "GetPrinterDataFromPort" && c.value == 3;
    EXPECT_TRUE(forwarded);
    EXPECT_TRUE(ZrLmHostEndDoc(host_, port));
    EXPECT_TRUE(ZrLmHostClosePort(host_, port));
}

TEST_F(NtHost, InstalledMemoryIsAnsweredAndKeptAsPrinterData) {
    HANDLE port = nullptr;
    ASSERT_TRUE(ZrLmHostOpenPort(host_, u"USB001", u"Z3820", &port));
    ZrLmHostAddJob(u"Z3820", 12, JOB_STATUS_PRINTING);
    ASSERT_TRUE(ZrLmHostStartDoc(host_, port, u"Z3820", 12, 1, u"Report", 0, 0));
    DWORD value = 0, returned = 0;
    // The query must be made while a document is open, since the monitor then has the device open
    // to answer it.
    ASSERT_TRUE(ZrLmHostGetPrinterData(host_, port, 0, u"Installed Memory", reinterpret_cast<LPBYTE>(&value), 4,
                                       &returned));
    EXPECT_EQ(value, 64u);
    EXPECT_EQ(returned, 4u);
    // The answered value must also have been stored under the printer's driver data in the
    // registry.
    EXPECT_EQ(ReadRegDword(HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\Control\\Print\\Printers\\Z3820\\PrinterDriverData",
                           u"Installed Memory"),
              std::optional<DWORD>(64));
    // Two bytes are too few for the DWORD, so the call has to fail even though the value is known.
    EXPECT_FALSE(ZrLmHostGetPrinterData(host_, port, 0, u"Installed Memory", reinterpret_cast<LPBYTE>(&value), 2,
                                        &returned));
    EXPECT_TRUE(ZrLmHostEndDoc(host_, port));
    EXPECT_FALSE(ZrLmHostGetPrinterData(host_, port, 0, u"Installed Memory", reinterpret_cast<LPBYTE>(&value), 4,
                                        &returned));  // the device is closed between jobs
    EXPECT_TRUE(ZrLmHostClosePort(host_, port));
    char16_t text[32];
    // The library also carries a program name as string 1; the 12 is its length without the
    // terminator.
    EXPECT_EQ(LoadStringW(GetModuleHandleW(u"ZRDMN014.DLL"), 1, text, 32), 12);
    EXPECT_EQ(std::u16string(text), u"ZRDIRPRT.EXE");
}

// The .dac file beside the driver names the resource library; the port's set-up keeps its full
// path as registry text, which the spooler's readers take as UTF-16.
TEST_F(HostTest, DacResourceLibraryIsStoredAsTextGetPrinterDataReads) {
    const std::u16string dir = DriverDir() + u"\\3";
    const std::u16string driverPath = dir + u"\\ZRVA_UI.DLL";
    const struct {
        const char* value;
        bool stored;
    } cases[] = {{"ZRELRES.DLL", true}, {"", false}, {nullptr, false}};  // nullptr: a name too long to keep
    for (const auto& c : cases) {
        // Each pass starts from a cleared host state, so a value stored by the pass before cannot
        // satisfy this one.
        ZrLmHostReset();
        // The null case becomes a name of 304 characters. Like the empty one, it must leave no
        // value behind.
        std::string value = c.value ? c.value : std::string(300, 'L') + ".DLL";
        WriteText(dir + u"\\Z3820.dac", "[DevaccReg]\r\nZrelResourceDLL=" + value + "\r\nTransferMode=2\r\n");
        AddPrinter(u"Z3820", u"USB001");
        ZR_PRINTER_SETUP setup{};
        setup.pPrinterName = u"Z3820";
        setup.pPortName = u"USB001";
        setup.pDriverName = u"Z3820";
        setup.pDriverPath = driverPath.c_str();
        ASSERT_TRUE(ZrSpoolerAddPrinter(&setup));
        // The monitor is loaded in the first pass and used again in the later ones.
        if (!host_) Load(u"ZRDMN014.DLL", u"ZRDVA012.DLL", FALSE);
        HANDLE port = nullptr;
        ASSERT_TRUE(ZrLmHostOpenPort(host_, u"USB001", u"Z3820", &port));
        HANDLE printer = nullptr;
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Z3820"), &printer, nullptr));
        char16_t text[400] = {};
        DWORD type = 0, needed = 0;
        DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(u"ZrelResourceDLL"), &type, reinterpret_cast<LPBYTE>(text),
                                   sizeof text, &needed);
        if (c.stored) {
            ASSERT_EQ(rc, DWORD(ERROR_SUCCESS)) << value;
            EXPECT_EQ(type, DWORD(REG_SZ));
            // The file gives a bare name; the stored text must have the driver's directory in
            // front of it.
            std::u16string expected = dir + u"\\" + zr::test::W(value);
            EXPECT_EQ(std::u16string(text), expected);
            // The size is in bytes and includes the terminator, two bytes for each character.
            EXPECT_EQ(needed, (expected.size() + 1) * sizeof(char16_t));
        } else {
            EXPECT_NE(rc, DWORD(ERROR_SUCCESS)) << value;
        }
        DWORD mode = 0;
        // Checked in all three cases: the transfer mode shows that the file was read, so a missing
        // library value is due to its name and not to a set-up that did not run.
        EXPECT_EQ(GetPrinterDataW(printer, const_cast<LPWSTR>(u"TransferMode"), &type, reinterpret_cast<LPBYTE>(&mode),
                                  4, &needed),
                  DWORD(ERROR_SUCCESS));
        EXPECT_EQ(mode, 2u);
        ClosePrinter(printer);
        EXPECT_TRUE(ZrLmHostClosePort(host_, port));
        // The next set-up runs only for a printer without a transfer mode.
        EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE,
                                u"System\\CurrentControlSet\\Control\\Print\\Printers\\Z3820\\PrinterDriverData"),
                  ERROR_SUCCESS);
    }
}
