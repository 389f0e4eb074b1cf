// The last-error value is per thread, as on Windows.
#include "zr/error.h"

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

ZRAPI DWORD GetLastError(void) { return t_lastError; }

ZRAPI void SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }
