// The monitor's calls into the device-access library, against the stand-in.
#include <string>
#include <vector>

#include "device_access.h"
#include "monitor_fixture.h"

namespace {

using namespace montest;

// Runs the device calls (open, allocate, fill, send, reset, free) directly on port records,
// without PortTest's OpenPort. NewPort makes each record and keeps it in own_; the tests then set
// faults in the simulator and compare its counters with what the calls return. TearDown closes
// whatever still has a handle and expects no open device and no live buffer, so a test that does
// not free its buffer fails there.
class DeviceAccess : public PortTest {
protected:
    MonitorPort* NewPort(const char* name, DWORD type) {
        MonitorPort* p = AllocMonitorPort(name);
        own_.push_back(p);
        p->dwPortType = type;
        p->pszPrinterName = printer_;
        return p;
    }
    void TearDown() override {
        for (MonitorPort* p : own_) {
            // The record goes last because both calls before it take it. DevFreeDeviceBlock also
            // runs on ports whose open failed or whose block was already freed, so it has to
            // accept a null pDeviceBlock.
            if (p->hDevice) DevClose(p);
            DevFreeDeviceBlock(p);
            FreeMonitorPort(p);
        }
        EXPECT_EQ(ZrDvaSim_OpenDevices(), 0u);
        EXPECT_EQ(ZrDvaSim_LiveBuffers(), 0u);
        PortTest::TearDown();
    }
    // Every record points at this array, so it must outlive the records; as a fixture member it
    // does.
    char printer_[16] = "Z3820 Color";
    std::vector<MonitorPort*> own_;
};

TEST_F(DeviceAccess, OpenModeByPortTypeAndOpenInfo) {
    DeviceOpenInfo info{};
    info.dwJobId = 12;
    info.dwLevel = 1;
    MonitorPort* lpt = NewPort("LPT1:", 1);
    ASSERT_EQ(DevOpen(lpt, &info), DEVIO_OK);
    EXPECT_NE(lpt->hDevice, 0u);
    EXPECT_NE(lpt->pDeviceBlock, nullptr);
    EXPECT_EQ(ZrDvaSim_LastOpenMode(), static_cast<DWORD>(DEVIO_MODE_PARALLEL));
    char name[32];
    // Compares addresses: the library must receive the caller's own structure, not a copy.
    EXPECT_EQ(ZrDvaSim_LastOpenInfo(name, sizeof name), &info);
    EXPECT_STREQ(name, "Z3820 Color");
    MonitorPort* usb = NewPort("USB001", 2);
    ASSERT_EQ(DevOpen(usb, &info), DEVIO_OK);
    EXPECT_EQ(ZrDvaSim_LastOpenMode(), static_cast<DWORD>(DEVIO_MODE_DEFAULT));
    DevFreeDeviceBlock(usb);
    EXPECT_EQ(usb->pDeviceBlock, nullptr);

    ZrDvaFaults f{};
    f.failOpen = TRUE;
    ZrDvaSim_SetFaults("USB002", &f);
    MonitorPort* bad = NewPort("USB002", 2);
    EXPECT_NE(DevOpen(bad, &info), DEVIO_OK);
    // The handle must stay 0 after a failed open, since TearDown decides by it whether to call
    // DevClose.
    EXPECT_EQ(bad->hDevice, 0u);
}

TEST_F(DeviceAccess, BuffersSendsAndResets) {
    DeviceOpenInfo info{};
    MonitorPort* port = NewPort("USB001", 2);
    ASSERT_EQ(DevOpen(port, &info), DEVIO_OK);
    ZrDvaFaults f{};
    // The limit of 0x18000 lies below the 0x20000 asked for. The call still succeeds, so a caller
    // must go by the allocated size and not by its request.
    f.bufferLimit = 0x18000;
    ZrDvaSim_SetFaults("USB001", &f);
    ULONG_PTR buffer = 0;
    DWORD allocated = 0;
    ASSERT_EQ(DevAllocBuffer(port, 0x20000, &buffer, &allocated), DEVIO_OK);
    EXPECT_EQ(allocated, 0x18000u);  // smaller than asked
    // Lifts the limit, so that growing to 0x21000 can be met in full.
    ZrDvaSim_SetFaults("USB001", nullptr);
    ASSERT_EQ(DevGrowBuffer(port, &buffer, 0x21000, &allocated), DEVIO_OK);
    EXPECT_EQ(allocated, 0x21000u);
    std::string job = "\x1b%-12345X@PJL JOB\r\n" + std::string(5000, 'J');
    DWORD copied = 0;
    ASSERT_EQ(DevFillBuffer(port, buffer, 0, job.data(), static_cast<DWORD>(job.size()), &copied), DEVIO_OK);
    EXPECT_EQ(copied, job.size());
    ASSERT_EQ(DevStartSend(port, buffer, 0, static_cast<DWORD>(job.size()), 120000), DEVIO_OK);
    // The loop ends only when the library reports the end of the send or a poll fails. The sent
    // count is checked after the last poll, against all 5019 bytes (19 of header and 5000 of
    // filler).
    BOOL finished = FALSE;
    DWORD sent = 0;
    while (!finished) ASSERT_EQ(DevPollSend(port, buffer, static_cast<DWORD>(job.size()), &finished, &sent), DEVIO_OK);
    EXPECT_EQ(sent, job.size());
    EXPECT_EQ(Received("USB001"), job);
    EXPECT_EQ(DevFillBuffer(port, buffer, 0, nullptr, 0, &copied), DEVIO_OK);  // emptied
    EXPECT_EQ(DevCancelSend(port), DEVIO_OK);
    EXPECT_NE(DevReset(port), 0);
    EXPECT_EQ(DevUsbReset(port), DEVIO_OK);
    EXPECT_EQ(ZrDvaSim_Resets("USB001"), 2u);
    BYTE status = 0;
    ASSERT_EQ(DevPortStatus(port, &status), DEVIO_OK);
    EXPECT_TRUE(status & DEVIO_STATUS_READY);
    // The handle is passed by address so that the call can zero it.
    ASSERT_EQ(DevFreeBuffer(port, &buffer), DEVIO_OK);
    EXPECT_EQ(buffer, 0u);
}

}  // namespace
