// The few platform calls the parser makes, over the C heap: each block at its exact size, so that
// the sanitizers see any read or write past it.
#include <cstdlib>
#include <cstring>

#include "zrwin.h"

namespace {
thread_local DWORD t_lastError = 0;
}

ZRAPI DWORD GetLastError(void) { return t_lastError; }
ZRAPI void SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }

ZRAPI HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
    void* p = std::malloc(dwBytes ? dwBytes : 1);
    if (p && (uFlags & GMEM_ZEROINIT)) std::memset(p, 0, dwBytes);
    return p;
}

ZRAPI HGLOBAL GlobalFree(HGLOBAL hMem) {
    std::free(hMem);
    return nullptr;
}
