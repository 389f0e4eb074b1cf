// Machine facts that tests can set: Windows version, locale and LCIDs, user and computer names, local time.
//
// The defaults (ZrResetMachine) are: Windows 5.1 build 2600 Service Pack 2, user and system LCID
// 1033, computer "ZRHOST", user "zruser", the real clock and the host's memory status
// (ZrSetMemoryStatus in memory.h). All state is process-wide and
// guarded; the thread locale is per thread and starts at the user LCID.
#pragma once

#include "zr/types.h"

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

#define VER_NT_WORKSTATION 0x0000001
#define VER_NT_DOMAIN_CONTROLLER 0x0000002
#define VER_NT_SERVER 0x0000003

typedef struct _OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
} OSVERSIONINFOW, *POSVERSIONINFOW, *LPOSVERSIONINFOW;

typedef struct _OSVERSIONINFOEXW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
} OSVERSIONINFOEXW, *POSVERSIONINFOEXW, *LPOSVERSIONINFOEXW;

typedef OSVERSIONINFOW OSVERSIONINFO;
typedef OSVERSIONINFOEXW OSVERSIONINFOEX;

static_assert(sizeof(OSVERSIONINFOW) == 276 && sizeof(OSVERSIONINFOEXW) == 284);

// GetVersionExW fills OSVERSIONINFOW or OSVERSIONINFOEXW by dwOSVersionInfoSize; any other
// size fails with ERROR_INSUFFICIENT_BUFFER.
ZRAPI BOOL GetVersionExW(LPOSVERSIONINFOW lpVersionInformation);
// Low byte major, next byte minor; high word the build, bit 31 set on the 9x family.
ZRAPI DWORD GetVersion(void);

// Language and locale.
#define LANG_NEUTRAL 0x00
#define LANG_CHINESE 0x04
#define LANG_GERMAN 0x07
#define LANG_ENGLISH 0x09
#define LANG_SPANISH 0x0a
#define LANG_FRENCH 0x0c
#define LANG_ITALIAN 0x10
#define LANG_JAPANESE 0x11
#define LANG_KOREAN 0x12
#define LANG_DUTCH 0x13
#define LANG_PORTUGUESE 0x16
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
#define SORT_DEFAULT 0x0
#define LANG_SYSTEM_DEFAULT MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT)
#define LANG_USER_DEFAULT MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)
#define LOCALE_SYSTEM_DEFAULT MAKELCID(LANG_SYSTEM_DEFAULT, SORT_DEFAULT)
#define LOCALE_USER_DEFAULT MAKELCID(LANG_USER_DEFAULT, SORT_DEFAULT)
#define LOCALE_NEUTRAL MAKELCID(MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), SORT_DEFAULT)

#define LOCALE_NOUSEROVERRIDE 0x80000000
#define LOCALE_RETURN_NUMBER 0x20000000
#define LOCALE_ILANGUAGE 0x00000001
#define LOCALE_SLANGUAGE 0x00000002
#define LOCALE_SENGLANGUAGE 0x00001001
#define LOCALE_SABBREVLANGNAME 0x00000003
#define LOCALE_SNATIVELANGNAME 0x00000004
#define LOCALE_ICOUNTRY 0x00000005
#define LOCALE_SCOUNTRY 0x00000006
#define LOCALE_SENGCOUNTRY 0x00001002
#define LOCALE_SABBREVCTRYNAME 0x00000007
#define LOCALE_IDEFAULTLANGUAGE 0x00000009
#define LOCALE_IDEFAULTCOUNTRY 0x0000000A
#define LOCALE_IDEFAULTCODEPAGE 0x0000000B
#define LOCALE_IDEFAULTANSICODEPAGE 0x00001004
#define LOCALE_SLIST 0x0000000C
#define LOCALE_IMEASURE 0x0000000D
#define LOCALE_SDECIMAL 0x0000000E
#define LOCALE_STHOUSAND 0x0000000F
#define LOCALE_SISO639LANGNAME 0x00000059
#define LOCALE_SISO3166CTRYNAME 0x0000005A

ZRAPI LCID GetUserDefaultLCID(void);
ZRAPI LCID GetSystemDefaultLCID(void);
ZRAPI LANGID GetUserDefaultLangID(void);
ZRAPI LANGID GetSystemDefaultLangID(void);
ZRAPI LANGID GetUserDefaultUILanguage(void);
ZRAPI LANGID GetSystemDefaultUILanguage(void);
ZRAPI LCID GetThreadLocale(void);
// Accepts the LCIDs of the locale table only; others fail with ERROR_INVALID_PARAMETER.
ZRAPI BOOL SetThreadLocale(LCID Locale);
ZRAPI BOOL IsValidLocale(LCID Locale, DWORD dwFlags);
// Characters written including the terminator; cchData 0 asks for the size. Unknown LCID or
// LCTYPE: 0 with ERROR_INVALID_PARAMETER; short buffer: 0 with ERROR_INSUFFICIENT_BUFFER.
// LOCALE_USER_DEFAULT / LOCALE_SYSTEM_DEFAULT and a bare language id are accepted.
ZRAPI int GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData);
ZRAPI int GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData);

// Names. nSize/pcbBuffer in characters with the terminator; too small: FALSE with
// ERROR_BUFFER_OVERFLOW (computer) / ERROR_INSUFFICIENT_BUFFER (user), size needed stored.
#define MAX_COMPUTERNAME_LENGTH 15
#define UNLEN 256
ZRAPI BOOL GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize);
ZRAPI BOOL GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer);
ZRAPI BOOL GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize);
ZRAPI BOOL GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer);

// Time.
ZRAPI void GetLocalTime(LPSYSTEMTIME lpSystemTime);
ZRAPI void GetSystemTime(LPSYSTEMTIME lpSystemTime);
ZRAPI void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);
ZRAPI BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
ZRAPI BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
ZRAPI BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
ZRAPI BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime);

// Test setters.
// Platform: VER_PLATFORM_WIN32_NT or VER_PLATFORM_WIN32_WINDOWS; csd may be null (empty).
ZRAPI void ZrSetWindowsVersion(DWORD major, DWORD minor, DWORD build, DWORD platformId, LPCWSTR csd);
ZRAPI void ZrSetUserLCID(LCID lcid);  // also the user UI language and new threads' locale
ZRAPI void ZrSetSystemLCID(LCID lcid);  // also the ANSI/OEM code pages (GetACP)
ZRAPI void ZrSetComputerName(LPCWSTR name);
ZRAPI void ZrSetUserName(LPCWSTR name);
// Freezes the clock at this local time; while frozen, system time equals local time (no
// zone offset). Null returns to the real clock (local time from the host's zone).
ZRAPI void ZrSetLocalTime(const SYSTEMTIME* st);
ZRAPI void ZrResetMachine(void);
