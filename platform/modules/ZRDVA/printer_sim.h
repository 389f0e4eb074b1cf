// The simulated printer: it answers PJL inquiries and its device ID as a real one would, reports
// status changes when asked to, and keeps every byte it receives.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "zrdva_sim.h"

namespace zrdva {

struct Status {
    DWORD code = 10001;
    std::string display = "READY";
    bool online = true;
    std::vector<DWORD> warnings;
};

struct ScheduledStatus {
    uint64_t afterBytes;
    Status status;
};

struct Printer {
    std::string deviceId = "MFG:QEL;CMD:PJL,ZREL,VORTAWINDOWS;MDL:Z3820;CLS:PRINTER;";
    BYTE statusByte = DEVIO_STATUS_READY | DEVIO_STATUS_ONLINE | DEVIO_STATUS_NOT_BUSY;
    Status status;
    std::vector<ScheduledStatus> scheduled;
    DWORD installedMB = 64;
    DWORD availableBytes = 41943040;
    std::string density = "120,130,140";
    std::map<std::string, std::string> replies;  // raw replies replacing the built ones
    ZrDvaFaults faults{};
    std::vector<BYTE> received;
    std::deque<BYTE> backChannel;
    std::string line;  // the PJL line being received
    DWORD reports = 0;
    DWORD resets = 0;
};

// The process-wide state of the stand-in, under one lock.
struct Sim {
    std::mutex lock;
    std::map<std::string, Printer> printers;  // by upper-case port name
    std::map<DWORD, DWORD> calls;
    DWORD lastOpenMode = 0;
    std::string lastOpenPrinter;
    const void* lastOpenInfo = nullptr;
    DWORD openDevices = 0;
    DWORD liveBuffers = 0;
    DWORD lastSendTimeout = 0;
};

Sim& State();
// The printer of a port (made with defaults when new); call with the lock held.
Printer& PrinterFor(const std::string& port);
// Bytes arrive at the printer: stored, and PJL commands among them answered.
void Receive(Printer& p, const BYTE* data, size_t length);

}  // namespace zrdva
