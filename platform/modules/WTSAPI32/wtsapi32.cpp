// The terminal-services library stand-in: the calls of the platform's terminal services.
#include "zr/wts.h"

// C linkage keeps the names unmangled and default visibility exports them, so callers can find
// each function by its plain name.
#define WTS_EXPORT extern "C" __attribute__((visibility("default")))

// The session array comes back through ppSessionInfo; the caller hands it to WTSFreeMemory when
// done.
WTS_EXPORT BOOL WTSEnumerateSessionsW(HANDLE hServer, DWORD Reserved, DWORD Version, PWTS_SESSION_INFOW* ppSessionInfo,
                                      DWORD* pCount) {
    return ZrWtsEnumerateSessionsW(hServer, Reserved, Version, ppSessionInfo, pCount);
}

// The answer's buffer is likewise released by the caller with WTSFreeMemory, not with another
// allocator.
WTS_EXPORT BOOL WTSQuerySessionInformationW(HANDLE hServer, DWORD SessionId, WTS_INFO_CLASS WTSInfoClass,
                                            LPWSTR* ppBuffer, DWORD* pBytesReturned) {
    return ZrWtsQuerySessionInformationW(hServer, SessionId, WTSInfoClass, ppBuffer, pBytesReturned);
}

WTS_EXPORT BOOL WTSSendMessageW(HANDLE hServer, DWORD SessionId, LPWSTR pTitle, DWORD TitleLength, LPWSTR pMessage,
                                DWORD MessageLength, DWORD Style, DWORD Timeout, DWORD* pResponse, BOOL bWait) {
    return ZrWtsSendMessageW(hServer, SessionId, pTitle, TitleLength, pMessage, MessageLength, Style, Timeout,
                             pResponse, bWait);
}

// Counterpart of the two calls above that return buffers.
WTS_EXPORT void WTSFreeMemory(PVOID pMemory) { ZrWtsFreeMemory(pMemory); }
