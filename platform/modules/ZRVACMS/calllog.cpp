// The module's call log: what it was asked, one line per call, for tests to read back.
#include "cmsmod.h"

#include "zrmod/calllog.h"

#include <cstdio>

namespace {

zrmod::CallLog gLog;

}  // namespace

namespace cms {

void LogCall(const std::string& line) { gLog.Append(line); }

std::string RectText(const RECTL* rect) {
    if (!rect) return "none";
    char text[64];
    std::snprintf(text, sizeof text, "(%d,%d,%d,%d)", rect->left, rect->top, rect->right, rect->bottom);
    return text;
}

}  // namespace cms

extern "C" DWORD ZrCmsReadCallLog(char* buffer, DWORD size) { return gLog.Read(buffer, size); }

extern "C" void ZrCmsClearCallLog(void) { gLog.Clear(); }
