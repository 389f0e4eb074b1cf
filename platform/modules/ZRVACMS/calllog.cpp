// The module's call log: what it was asked, one line per call, for tests to read back.
#include "cmsmod.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

std::mutex gLock;
std::string gLog;

}  // namespace

namespace cms {

void LogCall(const std::string& line) {
    std::lock_guard<std::mutex> hold(gLock);
    gLog += line;
    gLog += '\n';
}

std::string RectText(const RECTL* rect) {
    if (!rect) return "none";
    char text[64];
    std::snprintf(text, sizeof text, "(%d,%d,%d,%d)", rect->left, rect->top, rect->right, rect->bottom);
    return text;
}

}  // namespace cms

extern "C" DWORD ZrCmsReadCallLog(char* buffer, DWORD size) {
    std::lock_guard<std::mutex> hold(gLock);
    if (buffer && size > 0) {
        const size_t n = std::min<size_t>(gLog.size(), size - 1);
        std::memcpy(buffer, gLog.data(), n);
        buffer[n] = '\0';
    }
    return DWORD(gLog.size());
}

extern "C" void ZrCmsClearCallLog(void) {
    std::lock_guard<std::mutex> hold(gLock);
    gLog.clear();
}
