// The module's call log: what it was asked, one line per call, for tests to read back.
#include "sqmmod.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

std::mutex gLock;
std::string gLog;

}  // namespace

namespace sqm {

void LogCall(const std::string& line) {
    std::lock_guard<std::mutex> hold(gLock);
    gLog += line;
    gLog += '\n';
}

}  // namespace sqm

extern "C" DWORD ZrSqmReadCallLog(char* buffer, DWORD size) {
    std::lock_guard<std::mutex> hold(gLock);
    if (buffer && size > 0) {
        const size_t n = std::min<size_t>(gLog.size(), size - 1);
        std::memcpy(buffer, gLog.data(), n);
        buffer[n] = '\0';
    }
    return DWORD(gLog.size());
}

extern "C" void ZrSqmClearCallLog(void) {
    std::lock_guard<std::mutex> hold(gLock);
    gLog.clear();
}
