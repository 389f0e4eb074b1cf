// The monitors' common library (ZRCLB011, and its NT build ZRCLB012): status-reply parsing,
// printer-data and software-data registry helpers, port-type and model-type lookups, and module
// version information. Text arguments are ANSI, as the monitors keep their names.
#pragma once

#include "zrwin.h"

#if defined(ZRCLB_BUILD)
#define ZRCLBAPI extern "C" __attribute__((visibility("default")))
#else
#define ZRCLBAPI extern "C"
#endif

// ---- Status records ------------------------------------------------------------------------------

// Reply kinds of PJL records.
#define STATUS_KIND_INFO_STATUS 1
#define STATUS_KIND_USTATUS_DEVICE 2
#define STATUS_KIND_USTATUS_TIMED 3
#define STATUS_KIND_INFO_QELSTATUS 4
#define STATUS_KIND_USTATUS_QELDEVICE 5
// Reply kinds of bracket records.
#define STATUS_KIND_BLOCK_CODE 1
#define STATUS_KIND_BLOCK_ENTRIES 2

// Reply grammars for GetStatusCodeFromReadData and GetPrinterResponseDataKind.
#define RESPONSE_KIND_NONE 0
#define RESPONSE_KIND_BRACKET 1
#define RESPONSE_KIND_PJL 2

// Sizes the size fields report: the records' 32-bit header sizes.
#define STATUS_RECORD_HEADER_SIZE 36
#define STATUS_SUBRECORD_HEADER_SIZE 28

// One further code of a status reply (a CODEn line or a bare code line).
typedef struct _StatusSubRecord {
    DWORD cbSize;                     // 28, or 29 + text length with a text
    struct _StatusSubRecord* pNext;
    DWORD dwIndex;
    DWORD dwStatusCode;
    DWORD dwReserved;
    LPSTR pszDisplay;                 // into the same block, terminated; or none
    DWORD cchDisplay;
} StatusSubRecord;

// One status reply body. Each record and sub-record is its own zero-filled global-memory block;
// free the whole list with StatusBufferFree.
typedef struct _StatusRecord {
    DWORD cbSize;                     // 36 + text length + 1 (PJL), 36 (bracket)
    struct _StatusRecord* pNext;
    DWORD dwStatusCode;
    DWORD dwReserved;
    LPSTR pszDisplay;                 // into the same block, just after the header; or none
    DWORD cchDisplay;
    StatusSubRecord* pFirstSub;
    DWORD dwOnline;
    DWORD dwKind;
} StatusRecord;

ZRCLBAPI BOOL GetStatusCodeFromReadData(LPDWORD pdwKind, const BYTE* pData, DWORD cbData, StatusRecord** ppFirst,
                                        LPDWORD pdwCount, LPDWORD pdwPages);
ZRCLBAPI BOOL StatusBufferFree(StatusRecord* pFirst);
ZRCLBAPI DWORD GetPrinterResponseDataKind(const BYTE* pData, DWORD cbData);
ZRCLBAPI DWORD PJL_CheckPaperOutString(const char* pszDisplay, DWORD cchDisplay);

// ---- Registry, port and model types ------------------------------------------------------------------

#define PORT_TYPE_UNKNOWN 0
#define PORT_TYPE_PARALLEL 1
#define PORT_TYPE_USB 2
#define PORT_TYPE_USB_BRIDGE 4
#define PORT_TYPE_NETWORK 128

// The printer's driver name in new global memory (*ppszDriver; the caller frees it). 0 or an error.
ZRCLBAPI DWORD GetOriginalDriverName(LPCSTR pszPrinter, LPSTR* ppszDriver);
ZRCLBAPI BOOL GetPrinterDataFromRegistory(LPCSTR pszPrinter, LPCSTR pszValue, LPBYTE pData, LPDWORD pcbData);
ZRCLBAPI BOOL SetPrinterDataToRegistory(LPCSTR pszPrinter, LPCSTR pszValue, DWORD dwType, const BYTE* pData,
                                        DWORD cbData);
ZRCLBAPI BOOL GetSoftwareDataFromRegistory(LPCSTR pszPrinter, LPCSTR pszSubKey, LPCSTR pszVersion, LPCSTR pszValue,
                                           LPBYTE pData, LPDWORD pcbData);
ZRCLBAPI BOOL SetSoftwareDataToRegistory(LPCSTR pszPrinter, LPCSTR pszSubKey, LPCSTR pszVersion, LPCSTR pszValue,
                                         DWORD dwType, const BYTE* pData, DWORD cbData);
ZRCLBAPI BOOL DeviceTypeCheck(LPCSTR pszPrinter, LPCSTR pszPort, LPDWORD pdwType);
ZRCLBAPI BOOL PrinterTypeCheck(LPCSTR pszPrinter, LPCSTR pszModel, LPDWORD pdwType);
ZRCLBAPI DWORD RegOpenPort(LPVOID pArg1, LPVOID pArg2);
ZRCLBAPI DWORD UnregOpenPort(LPVOID pArg1, LPVOID pArg2);

// ---- Version information -------------------------------------------------------------------------

#define MODULE_VERSION_INFO_SIZE 52

// Each string a global-memory copy (ANSI), or none.
typedef struct _ModuleVersionInfo {
    DWORD cbSize;  // must be MODULE_VERSION_INFO_SIZE
    LPSTR Comments;
    LPSTR CompanyName;
    LPSTR FileDescription;
    LPSTR FileVersion;
    LPSTR InternalName;
    LPSTR LegalCopyright;
    LPSTR LegalTrademarks;
    LPSTR OriginalFilename;
    LPSTR PrivateBuild;
    LPSTR ProductName;
    LPSTR ProductVersion;
    LPSTR SpecialBuild;
} ModuleVersionInfo;

ZRCLBAPI BOOL GetModuleVersionInformation(HMODULE hModule, LPCSTR pszFileName, ModuleVersionInfo* pInfo);
ZRCLBAPI BOOL FreeModuleVersionInformation(ModuleVersionInfo* pInfo);
