// The device-access stand-in: its operations, the simulated printer's answers and its faults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zrdva_sim.h"

namespace {

// Drives the device-access library through DeviceIO_IF while scripting and inspecting the
// simulated printer through the ZrDvaSim functions. The fixture resets the simulator, keeps the
// handle of one open device, and wraps writes and reads so that the tests can compare plain
// strings. A test usually opens a port, sets answers or faults, writes PJL or job bytes, and then
// checks what comes back. Tear-down closes the device and expects no device or library buffer to
// be left, so a test must free the buffers it allocates.
class Zrdva : public ::testing::Test {
protected:
    void SetUp() override { ZrDvaSim_Reset(); }
    void TearDown() override {
        // The close has to come before the counts are checked. A test that never opened a device
        // leaves dev_ at 0 and skips it.
        if (dev_) DeviceIO_IF(DEVIO_CLOSE, dev_, nullptr);
        EXPECT_EQ(ZrDvaSim_OpenDevices(), 0u);
        EXPECT_EQ(ZrDvaSim_LiveBuffers(), 0u);
    }
    // Slots 0 and 1 carry the printer and port names, and slot 2 returns the handle. The ASSERT
    // macros leave only this helper, so the calling test runs on after a failed open.
    void Open(const char* port = "USB001") {
        DEVIO_SLOT b[8] = {reinterpret_cast<DEVIO_SLOT>("Z3820"), reinterpret_cast<DEVIO_SLOT>(port), 0, 0, 0, 0,
                           0, 0};
        ASSERT_EQ(DeviceIO_IF(DEVIO_OPEN, DEVIO_MODE_DEFAULT, b), DEVIO_OK);
        dev_ = b[2];
        ASSERT_NE(b[5], 0u);
        // Slot 5 returns a pointer to global memory that the caller must release: the handle is
        // looked up from the pointer, unlocked and then freed.
        HGLOBAL h = GlobalHandle(reinterpret_cast<void*>(b[5]));
        GlobalUnlock(h);
        GlobalFree(h);
    }
    LONG Write(const std::string& s) {
        DEVIO_SLOT b[4] = {reinterpret_cast<DEVIO_SLOT>(s.data()), s.size(), 0, 3000};
        LONG r = DeviceIO_IF(DEVIO_WRITE, dev_, b);
        // Kept apart from the result so that a test can check the count after a failed write too.
        written_ = b[2];
        return r;
    }
    std::string Read(DWORD size = 4096) {
        std::vector<char> buf(size);
        DEVIO_SLOT b[4] = {reinterpret_cast<DEVIO_SLOT>(buf.data()), size, 0, 0};
        last_ = DeviceIO_IF(DEVIO_READ, dev_, b);
        // The string is built from the returned length, so a read that finds nothing gives "". The
        // result code goes to last_, since an empty string alone does not tell "no data" from an
        // error.
        return std::string(buf.data(), b[2]);
    }
    ULONG_PTR dev_ = 0;
    DEVIO_SLOT written_ = 0;
    LONG last_ = 0;
};

TEST_F(Zrdva, DeviceIdAndStatusByte) {
    Open();
    char id[1024];
    DEVIO_SLOT b[4] = {reinterpret_cast<DEVIO_SLOT>(id), 1024, 0, 3000};
    ASSERT_EQ(DeviceIO_IF(DEVIO_DEVICE_ID, dev_, b), DEVIO_OK);
    EXPECT_EQ(std::string(id, b[2]), "MFG:QEL;CMD:PJL,ZREL,VORTAWINDOWS;MDL:Z3820;CLS:PRINTER;");
    // An empty ID makes the same inquiry fail. Further down, the lower-case port name must reach
    // the printer opened as "USB001".
    ZrDvaSim_SetDeviceId("USB001", "");
    EXPECT_NE(DeviceIO_IF(DEVIO_DEVICE_ID, dev_, b), DEVIO_OK);
    BYTE status = 0;
    DEVIO_SLOT s[1] = {reinterpret_cast<DEVIO_SLOT>(&status)};
    ZrDvaSim_SetStatusByte("usb001", 0x10);
    ASSERT_EQ(DeviceIO_IF(DEVIO_PORT_STATUS, dev_, s), DEVIO_OK);
    EXPECT_EQ(status, 0x10);
    EXPECT_EQ(ZrDvaSim_LastOpenMode(), static_cast<DWORD>(DEVIO_MODE_DEFAULT));
}

TEST_F(Zrdva, PjlInquiriesAreAnswered) {
    Open();
    ASSERT_EQ(Write("\x1b%-12345X@PJL INFO STATUS\r\n"), DEVIO_OK);
    // 9 bytes of UEL, 16 of command and 2 of line end.
    EXPECT_EQ(written_, 27u);
    EXPECT_EQ(Read(), "@PJL INFO STATUS\r\nCODE=10001\r\nDISPLAY=\"READY\"\r\nONLINE=TRUE\r\n\f");
    DWORD warnings[] = {41100, 30114};
    // Reports are still off here, so the change queues nothing and the next read holds only the
    // reply to the inquiry.
    ZrDvaSim_SetStatus("USB001", 40021, "JAM", FALSE, warnings, 2);
    Write("@PJL INFO QELSTATUS\r\n");
    EXPECT_EQ(Read(), "@PJL INFO QELSTATUS\r\nCODE=40021\r\nDISPLAY=\"JAM\"\r\nONLINE=FALSE\r\n41100\r\n30114\r\n\f");
    ZrDvaSim_SetMemory("USB001", 128, 1000);
    // Two commands in one write queue two replies back to back, and a single read fetches both.
    Write("@PJL INFO CONFIG\r\n@PJL INFO MEMORY\r\n");
    std::string r = Read();
    EXPECT_NE(r.find("MEMORY=128\r\n"), std::string::npos);
    EXPECT_NE(r.find("@PJL INFO MEMORY\r\nTOTAL=1000\r\n"), std::string::npos);
    Write("@PJL DINQUIRE QELXFERADJUSTTMV\r\n");
    EXPECT_EQ(Read(), "@PJL DINQUIRE QELXFERADJUSTTMV\r\n120,130,140\r\n\f");
    // Reports switched on: a status change arrives unsolicited.
    Write("@PJL USTATUS QELDEVICE=ON\n");
    EXPECT_EQ(ZrDvaSim_StatusReports("USB001"), 2u);
    ZrDvaSim_SetStatus("USB001", 10001, "READY", TRUE, nullptr, 0);
    EXPECT_EQ(Read(), "@PJL USTATUS QELDEVICE\r\nCODE=10001\r\nDISPLAY=\"READY\"\r\nONLINE=TRUE\r\n\f");
    // The terms are the lengths of the writes in order, 142 bytes in all. The 36 covers the two
    // inquiries of 18 bytes that were sent together.
    EXPECT_EQ(ZrDvaSim_Received("USB001", nullptr, 0), 27u + 21 + 36 + 32 + 26);
}

TEST_F(Zrdva, BuffersAndAsynchronousSends) {
    Open();
    // Slot 1 asks for a size, slot 0 returns the buffer and slot 2 the size granted.
    DEVIO_SLOT alloc[3] = {0, 100000, 0};
    ASSERT_EQ(DeviceIO_IF(DEVIO_ALLOC_BUFFER, dev_, alloc), DEVIO_OK);
    EXPECT_EQ(alloc[2], 100000u);
    std::vector<BYTE> data(100000);
    // Neighbouring bytes differ and the pattern repeats only every 256 bytes, so data sent from a
    // wrong offset near 10 would not compare equal.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 7);
    DEVIO_SLOT fill[6] = {alloc[0], 0, reinterpret_cast<DEVIO_SLOT>(data.data()), data.size(), 0, 1};
    ASSERT_EQ(DeviceIO_IF(DEVIO_FILL_BUFFER, dev_, fill), DEVIO_OK);
    EXPECT_EQ(fill[4], data.size());
    // Sends from offset 10, so 99990 of the 100000 bytes must arrive.
    DEVIO_SLOT start[5] = {alloc[0], 10, data.size() - 10, 0, 120000};
    ASSERT_EQ(DeviceIO_IF(DEVIO_START_SEND, dev_, start), DEVIO_OK);
    // Slot 1 turns nonzero when the send has ended, and slot 3 then holds the bytes sent.
    DEVIO_SLOT poll[4] = {alloc[0], 0, data.size() - 10, 0};
    do {
        ASSERT_EQ(DeviceIO_IF(DEVIO_POLL_SEND, dev_, poll), DEVIO_OK);
    } while (poll[1] == 0);
    EXPECT_EQ(poll[3], data.size() - 10);
    std::vector<BYTE> got(data.size());
    EXPECT_EQ(ZrDvaSim_Received("USB001", got.data(), static_cast<DWORD>(got.size())), data.size() - 10);
    EXPECT_TRUE(std::equal(data.begin() + 10, data.end(), got.begin()));

    ZrDvaFaults f{};
    f.busyStarts = 1;
    f.shortSendBytes = 500;
    ZrDvaSim_SetFaults("USB001", &f);
    // The single busyStarts count is used up by this call, so the same start succeeds on the next
    // line.
    EXPECT_EQ(DeviceIO_IF(DEVIO_START_SEND, dev_, start), DEVIO_BUSY);
    ASSERT_EQ(DeviceIO_IF(DEVIO_START_SEND, dev_, start), DEVIO_OK);
    // poll[1] is still nonzero from the first send, so the loop must poll once before it tests the
    // slot.
    do {
        DeviceIO_IF(DEVIO_POLL_SEND, dev_, poll);
    } while (poll[1] == 0);
    EXPECT_EQ(poll[3], 500u);  // ended short

    DEVIO_SLOT grow[3] = {alloc[0], 200000, 0};
    ASSERT_EQ(DeviceIO_IF(DEVIO_GROW_BUFFER, dev_, grow), DEVIO_OK);
    EXPECT_EQ(grow[2], 200000u);
    // The buffer is still named by alloc[0] after growing. Freeing it a second time must be
    // refused.
    DEVIO_SLOT freeb[2] = {alloc[0], 0};
    EXPECT_EQ(DeviceIO_IF(DEVIO_FREE_BUFFER, dev_, freeb), DEVIO_OK);
    EXPECT_NE(DeviceIO_IF(DEVIO_FREE_BUFFER, dev_, freeb), DEVIO_OK);
}

TEST_F(Zrdva, ScriptedStatusChangeIsReportedWhenReportsAreOn) {
    Open();
    ZrDvaSim_ScheduleStatus("USB001", 100, 41100, "PAPER OUT", FALSE);
    // These 23 bytes stay below the 100 scheduled. The next write brings the total to 123 and
    // triggers the change.
    Write("@PJL USTATUS DEVICE=ON\n");
    EXPECT_EQ(Read(), "");  // no change yet
    Write(std::string(100, 'J'));
    EXPECT_EQ(Read(), "@PJL USTATUS DEVICE\r\nCODE=41100\r\nDISPLAY=\"PAPER OUT\"\r\nONLINE=FALSE\r\n\f");
    Write("\x1b%-12345X@PJL USTATUS DEVICE=OFF\n");  // after the job data, a new PJL context
    ZrDvaSim_SetStatus("USB001", 10001, "READY", TRUE, nullptr, 0);
    EXPECT_EQ(Read(), "");
    EXPECT_EQ(ZrDvaSim_Pending("USB001"), 0u);
}

TEST_F(Zrdva, FaultsOnAScript) {
    Open("LPT1:");
    ZrDvaFaults f{};
    // The first read is used up by the delay. After that the reply comes in pieces of 10 bytes.
    f.readChunk = 10;
    f.replyDelayReads = 1;
    ZrDvaSim_SetFaults("LPT1:", &f);
    Write("@PJL INFO STATUS\r\n");
    EXPECT_EQ(Read(), "");  // not yet
    EXPECT_EQ(Read(), "@PJL INFO ");
    EXPECT_EQ(Read(), "STATUS\r\nCO");
    f = {};
    f.silent = TRUE;
    ZrDvaSim_SetFaults("LPT1:", &f);
    // Drains the rest of the earlier reply, so that the empty read below can only come from the
    // silent fault.
    Read(4096);
    Write("@PJL INFO STATUS\r\n");
    EXPECT_EQ(Read(), "");
    f = {};
    f.failWrites = 1;
    ZrDvaSim_SetFaults("LPT1:", &f);
    EXPECT_NE(Write("x"), DEVIO_OK);
    EXPECT_EQ(written_, 0u);
    f = {};
    f.gone = TRUE;
    ZrDvaSim_SetFaults("LPT1:", &f);
    Read();
    EXPECT_EQ(last_, DEVIO_DEVICE_GONE);
    // The reset is expected to answer nonzero, and it still counts although the device is gone.
    // Together with the USB reset request it makes the 2 checked below.
    DEVIO_SLOT reset[1] = {50};
    EXPECT_NE(DeviceIO_IF(DEVIO_RESET, dev_, reset), 0);
    BYTE bytes[4] = {1, 0, 0, 0};
    DEVIO_SLOT request[2] = {reinterpret_cast<DEVIO_SLOT>(bytes), 4};
    DEVIO_SLOT usb[2] = {DEVIO_CONTROL_USB_RESET, reinterpret_cast<DEVIO_SLOT>(request)};
    EXPECT_EQ(DeviceIO_IF(DEVIO_CONTROL, dev_, usb), DEVIO_OK);
    EXPECT_EQ(ZrDvaSim_Resets("LPT1:"), 2u);
    f = {};
    f.failOpen = TRUE;
    // Faults can be set before a port is opened, and they belong to that port alone. The failed
    // open still records its mode.
    ZrDvaSim_SetFaults("LPT2:", &f);
    DEVIO_SLOT b[8] = {0, reinterpret_cast<DEVIO_SLOT>("LPT2:"), 0, 0, 0, 0, 0, 0};
    EXPECT_NE(DeviceIO_IF(DEVIO_OPEN, DEVIO_MODE_PARALLEL, b), DEVIO_OK);
    EXPECT_EQ(ZrDvaSim_LastOpenMode(), static_cast<DWORD>(DEVIO_MODE_PARALLEL));
}

}  // namespace
