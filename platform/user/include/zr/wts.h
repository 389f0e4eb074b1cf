// Terminal services as programs on the machine see them: the sessions with their users, the
// active console session and messages sent to a session's desktop. The calls are those of the
// WTSAPI32 library (and WTSGetActiveConsoleSessionId of the kernel library); their stand-in
// modules are built into the optional folder of the build and are absent from a test's system
// until it installs them (RootTest::LinkOptionalModule), so that a program finds no terminal
// services by default. The sessions are a script of the test.
#pragma once

#include <string>
#include <vector>

#include "zr/types.h"

typedef enum _WTS_CONNECTSTATE_CLASS {
    WTSActive,
    WTSConnected,
    WTSConnectQuery,
    WTSShadow,
    WTSDisconnected,
    WTSIdle,
    WTSListen,
    WTSReset,
    WTSDown,
    WTSInit
} WTS_CONNECTSTATE_CLASS;

typedef enum _WTS_INFO_CLASS {
    WTSInitialProgram,
    WTSApplicationName,
    WTSWorkingDirectory,
    WTSOEMId,
    WTSSessionId,
    WTSUserName,
    WTSWinStationName,
    WTSDomainName,
    WTSConnectState
} WTS_INFO_CLASS;

typedef struct _WTS_SESSION_INFOW {
    DWORD SessionId;
    LPWSTR pWinStationName;
    WTS_CONNECTSTATE_CLASS State;
} WTS_SESSION_INFOW, *PWTS_SESSION_INFOW;

#define WTS_CURRENT_SERVER_HANDLE ((HANDLE) nullptr)
#define IDASYNC 32001
#define IDTIMEOUT 32000

typedef DWORD (*PFN_WTSGETACTIVECONSOLESESSIONID)(void);
typedef BOOL (*PFN_WTSENUMERATESESSIONSW)(HANDLE hServer, DWORD Reserved, DWORD Version,
                                         PWTS_SESSION_INFOW* ppSessionInfo, DWORD* pCount);
typedef BOOL (*PFN_WTSQUERYSESSIONINFORMATIONW)(HANDLE hServer, DWORD SessionId, WTS_INFO_CLASS WTSInfoClass,
                                               LPWSTR* ppBuffer, DWORD* pBytesReturned);
typedef BOOL (*PFN_WTSSENDMESSAGEW)(HANDLE hServer, DWORD SessionId, LPWSTR pTitle, DWORD TitleLength,
                                   LPWSTR pMessage, DWORD MessageLength, DWORD Style, DWORD Timeout,
                                   DWORD* pResponse, BOOL bWait);
typedef void (*PFN_WTSFREEMEMORY)(PVOID pMemory);

// ---- The script -----------------------------------------------------------------------------------
struct ZrWtsSession {
    DWORD id;
    std::u16string station;  // "Console", "RDP-Tcp#1", ...
    WTS_CONNECTSTATE_CLASS state;
    std::u16string user, domain;
};
// Replaces the sessions; console: the active console session's id (0xFFFFFFFF: none attached).
void ZrWtsSetSessions(const std::vector<ZrWtsSession>& sessions, DWORD console);
// Forgets sessions and messages (no session, console 0xFFFFFFFF).
ZRAPI void ZrWtsReset(void);

// One message sent to a session. Sent messages are also recorded in the user log as
// "WTSSendMessageW" (text = message, caption = title, flags = style, data = session).
struct ZrWtsMessage {
    DWORD session;
    std::u16string title, text;
    DWORD style, timeoutSeconds;
    BOOL wait;
};
std::vector<ZrWtsMessage> ZrWtsMessages();

// ---- What the stand-in modules export (same arguments as the calls above) -----------------------
ZRAPI DWORD ZrWtsGetActiveConsoleSessionId(void);
ZRAPI BOOL ZrWtsEnumerateSessionsW(HANDLE hServer, DWORD Reserved, DWORD Version, PWTS_SESSION_INFOW* ppSessionInfo,
                                   DWORD* pCount);
ZRAPI BOOL ZrWtsQuerySessionInformationW(HANDLE hServer, DWORD SessionId, WTS_INFO_CLASS WTSInfoClass,
                                         LPWSTR* ppBuffer, DWORD* pBytesReturned);
ZRAPI BOOL ZrWtsSendMessageW(HANDLE hServer, DWORD SessionId, LPWSTR pTitle, DWORD TitleLength, LPWSTR pMessage,
                             DWORD MessageLength, DWORD Style, DWORD Timeout, DWORD* pResponse, BOOL bWait);
ZRAPI void ZrWtsFreeMemory(PVOID pMemory);
