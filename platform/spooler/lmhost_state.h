// The language-monitor host's state, shared by its print-queue calls and its port driving.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "zr/lmhost.h"

namespace zr::lmhost {

struct HostPrinter {
    std::u16string port;
    bool grantFullAccess = true;
};

struct HostJob {
    std::u16string printer;
    DWORD status = 0;
};

// A port a loaded monitor has opened: the spooler hands it channel jobs and printer-data
// questions.
struct AttachedPort {
    ZrLmHost* host = nullptr;
    HANDLE handle = nullptr;
};

struct State {
    std::mutex lock;
    std::map<std::u16string, HostPrinter> printers;  // by upper-case name
    std::map<DWORD, HostJob> jobs;
    std::vector<ZrSetJobRecord> setJobs;
    std::vector<ZrSetPrinterRecord> setPrinters;
    std::set<HANDLE> fullHandles;
    std::vector<ZrPortMonitorCall> portCalls;
    bool failPortOpen = false;
    std::map<std::u16string, AttachedPort> attached;  // by upper-case port name
};

State& St();
std::u16string Upper(std::u16string s);
std::u16string Wide(LPCSTR s);

// The spooler's side of an attached port, called without the spooler's lock held (the monitor
// may call back into the spooler). False when no monitor has the port open.
bool PortAttached(const std::u16string& port);
bool ChannelStart(const std::u16string& port, const std::u16string& printer, const std::u16string& document);
bool ChannelWrite(const std::u16string& port, const BYTE* data, DWORD length, DWORD* written);
bool ChannelEnd(const std::u16string& port);
bool PortPrinterData(const std::u16string& port, const std::u16string& valueName, BYTE* out, DWORD cbOut,
                     DWORD* returned);

}  // namespace zr::lmhost
