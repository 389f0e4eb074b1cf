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

struct State {
    std::mutex lock;
    std::map<std::u16string, HostPrinter> printers;  // by upper-case name
    std::map<DWORD, HostJob> jobs;
    std::vector<ZrSetJobRecord> setJobs;
    std::vector<ZrSetPrinterRecord> setPrinters;
    std::set<HANDLE> fullHandles;
    std::vector<ZrPortMonitorCall> portCalls;
    bool failPortOpen = false;
};

State& St();
std::u16string Upper(std::u16string s);
std::u16string Wide(LPCSTR s);

}  // namespace zr::lmhost
