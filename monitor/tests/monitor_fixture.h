// A port of the monitor opened on the simulated printer, in a fresh root, with a fast clock.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "monitor_port.h"
#include "pjl_status.h"
#include "zr/testing.h"
#include "zrdva_sim.h"

namespace montest {

// Gives tests port records with an open device on the simulated printer, and sets the simulator,
// clock and reaction hook to a known state before each test. OpenPort keeps its records in ports_,
// and TearDown closes device and shared status before freeing each one. Received, Reply and Queue
// carry raw bytes from and to the simulator, while Reaction collects the status codes the monitor
// reacts to in a list that SetUp empties.
class PortTest : public zr::test::RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        ZrDvaSim_Reset();
        // SetUp runs for every test, but the lock belongs to the whole process and is initialized
        // only once.
        static bool lockReady = false;
        if (!lockReady) {
            InitializeMonitorLock();
            lockReady = true;
        }
        ZrSetClockSpeed(200);
        g_MonitorHooks.StatusReaction = Reaction;
        reactions().clear();
    }
    void TearDown() override {
        for (MonitorPort* p : ports_) {
            if (p->hDevice) DeviceIO_IF(DEVIO_CLOSE, p->hDevice, nullptr);
            // Also runs for ports that never opened a shared block or have already closed it.
            CloseSharedStatus(p);
            FreeMonitorPort(p);
        }
        ZrSetClockSpeed(1);
        RootTest::TearDown();
    }
    // A port record with its device open, as a job would have it.
    MonitorPort* OpenPort(const char* name = "USB001", bool withShared = false) {
        MonitorPort* p = AllocMonitorPort(name);
        ports_.push_back(p);
        p->dwChannelMode = CHANNEL_MODE_JOB;
        if (withShared) OpenSharedStatus(p);
        // On input, slots 0 and 1 carry the printer and port names. After the open, slot 2 holds
        // the device handle and slot 5 the address of a global memory block.
        DEVIO_SLOT b[8] = {reinterpret_cast<DEVIO_SLOT>("Z3820"), reinterpret_cast<DEVIO_SLOT>(name), 0, 0, 0, 0, 0,
                           0};
        EXPECT_EQ(DeviceIO_IF(DEVIO_OPEN, DEVIO_MODE_DEFAULT, b), DEVIO_OK);
        p->hDevice = b[2];
        // The block is not kept in the record, so it is released here: its handle is recovered
        // from the address, then unlocked and freed.
        HGLOBAL h = GlobalHandle(reinterpret_cast<void*>(b[5]));
        GlobalUnlock(h);
        GlobalFree(h);
        // SendPjl refuses a port without this flag, even when hDevice is set.
        p->dwFlags |= PORT_DEVICE_OPEN;
        return p;
    }
    static std::string Received(const char* port) {
        std::string s(ZrDvaSim_Received(port, nullptr, 0), '\0');
        ZrDvaSim_Received(port, reinterpret_cast<BYTE*>(s.data()), static_cast<DWORD>(s.size()));
        return s;
    }
    static void Reply(const char* port, const char* inquiry, const std::string& raw) {
        ZrDvaSim_SetReply(port, inquiry, reinterpret_cast<const BYTE*>(raw.data()), static_cast<DWORD>(raw.size()));
    }
    static void Queue(const char* port, const std::string& raw) {
        ZrDvaSim_QueueBackChannel(port, reinterpret_cast<const BYTE*>(raw.data()), static_cast<DWORD>(raw.size()));
    }
    static std::vector<DWORD>& reactions() {
        // Static because Reaction has no fixture object to store into. The list therefore outlives
        // each test, which is why SetUp clears it.
        static std::vector<DWORD> r;
        return r;
    }

private:
    static void Reaction(MonitorPort*, DWORD code) { reactions().push_back(code); }
    std::vector<MonitorPort*> ports_;
};

}  // namespace montest
