// The module's call log: what it was asked, one line per call, for tests to read back.
#include "sqmmod.h"

#include "zrmod/calllog.h"

namespace {

zrmod::CallLog gLog;

}  // namespace

namespace sqm {

void LogCall(const std::string& line) { gLog.Append(line); }

}  // namespace sqm

extern "C" DWORD ZrSqmReadCallLog(char* buffer, DWORD size) { return gLog.Read(buffer, size); }

extern "C" void ZrSqmClearCallLog(void) { gLog.Clear(); }
