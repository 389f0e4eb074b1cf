// The spooler's side of a language monitor: the MONITOR tables (NT family and Windows 9x), the
// print-queue calls a monitor makes (OpenPrinterA with an access check, GetJob, SetJob,
// SetPrinter), and the test host that loads a monitor, initialises it, hands it a recording
// port monitor and drives its port functions the way the spooler does.
#pragma once

#include <string>
#include <vector>

#include "zr/spooler.h"
#include "zr/types.h"

// ---- Document information (the wide forms are the spooler's) -------------------------------------
typedef struct _DOC_INFO_1A {
    LPSTR pDocName;
    LPSTR pOutputFile;
    LPSTR pDatatype;
} DOC_INFO_1A;

typedef struct _DOC_INFO_2A {
    LPSTR pDocName;
    LPSTR pOutputFile;
    LPSTR pDatatype;
    DWORD dwMode;
    DWORD JobId;
} DOC_INFO_2A;

// ---- MONITOR tables ------------------------------------------------------------------------------
struct _MONITOR;
struct _MONITOR9X;

typedef struct _MONITOR {
    BOOL (*pfnEnumPorts)(LPWSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);
    BOOL (*pfnOpenPort)(LPWSTR pName, PHANDLE pHandle);
    BOOL (*pfnOpenPortEx)(LPWSTR pPortName, LPWSTR pPrinterName, PHANDLE pHandle, struct _MONITOR* pMonitor);
    BOOL (*pfnStartDocPort)(HANDLE hPort, LPWSTR pPrinterName, DWORD JobId, DWORD Level, LPBYTE pDocInfo);
    BOOL (*pfnWritePort)(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuf, LPDWORD pcbWritten);
    BOOL (*pfnReadPort)(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuffer, LPDWORD pcbRead);
    BOOL (*pfnEndDocPort)(HANDLE hPort);
    BOOL (*pfnClosePort)(HANDLE hPort);
    BOOL (*pfnAddPort)(LPWSTR pName, HWND hWnd, LPWSTR pMonitorName);
    BOOL (*pfnAddPortEx)(LPWSTR pName, DWORD Level, LPBYTE lpBuffer, LPWSTR lpMonitorName);
    BOOL (*pfnConfigurePort)(LPWSTR pName, HWND hWnd, LPWSTR pPortName);
    BOOL (*pfnDeletePort)(LPWSTR pName, HWND hWnd, LPWSTR pPortName);
    BOOL (*pfnGetPrinterDataFromPort)(HANDLE hPort, DWORD ControlID, LPWSTR pValueName, LPWSTR lpInBuffer,
                                      DWORD cbInBuffer, LPWSTR lpOutBuffer, DWORD cbOutBuffer, LPDWORD lpcbReturned);
    BOOL (*pfnSetPortTimeOuts)(HANDLE hPort, LPVOID lpCTO, DWORD reserved);
    BOOL (*pfnXcvOpenPort)(LPCWSTR pszObject, DWORD GrantedAccess, PHANDLE phXcv);
    DWORD (*pfnXcvDataPort)(HANDLE hXcv, LPCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData, PBYTE pOutputData,
                            DWORD cbOutputData, PDWORD pcbOutputNeeded);
    BOOL (*pfnXcvClosePort)(HANDLE hXcv);
} MONITOR, *LPMONITOR;

// The Windows 9x table: ANSI names, no AddPortEx and no Xcv entries.
typedef struct _MONITOR9X {
    BOOL (*pfnEnumPorts)(LPSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);
    BOOL (*pfnOpenPort)(LPSTR pName, PHANDLE pHandle);
    BOOL (*pfnOpenPortEx)(LPSTR pPortName, LPSTR pPrinterName, PHANDLE pHandle, struct _MONITOR9X* pMonitor);
    BOOL (*pfnStartDocPort)(HANDLE hPort, LPSTR pPrinterName, DWORD JobId, DWORD Level, LPBYTE pDocInfo);
    BOOL (*pfnWritePort)(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuf, LPDWORD pcbWritten);
    BOOL (*pfnReadPort)(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuffer, LPDWORD pcbRead);
    BOOL (*pfnEndDocPort)(HANDLE hPort);
    BOOL (*pfnClosePort)(HANDLE hPort);
    BOOL (*pfnAddPort)(LPSTR pName, HWND hWnd, LPSTR pMonitorName);
    BOOL (*pfnConfigurePort)(LPSTR pName, HWND hWnd, LPSTR pPortName);
    BOOL (*pfnDeletePort)(LPSTR pName, HWND hWnd, LPSTR pPortName);
    BOOL (*pfnGetPrinterDataFromPort)(HANDLE hPort, DWORD ControlID, LPSTR pValueName, LPSTR lpInBuffer,
                                      DWORD cbInBuffer, LPSTR lpOutBuffer, DWORD cbOutBuffer, LPDWORD lpcbReturned);
    BOOL (*pfnSetPortTimeOuts)(HANDLE hPort, LPVOID lpCTO, DWORD reserved);
} MONITOR9X, *LPMONITOR9X;

#define MONITOR_NT_ENTRIES 17
#define MONITOR_9X_ENTRIES 13
static_assert(sizeof(MONITOR) == MONITOR_NT_ENTRIES * sizeof(void*));
static_assert(sizeof(MONITOR9X) == MONITOR_9X_ENTRIES * sizeof(void*));

typedef BOOL (*PFN_INITIALIZEMONITOREX)(LPWSTR pRegistryRoot, LPMONITOR pMonitor);
typedef BOOL (*PFN_INITIALIZEMONITOREX9X)(LPSTR pRegistryRoot, LPMONITOR9X pMonitor);

// ---- Print-queue calls of a monitor ---------------------------------------------------------------
#define JOB_CONTROL_PAUSE 1
#define JOB_CONTROL_RESUME 2
#define JOB_CONTROL_CANCEL 3
#define JOB_CONTROL_RESTART 4
#define JOB_CONTROL_DELETE 5
#define PRINTER_CONTROL_SET_STATUS 4

typedef struct _PRINTER_DEFAULTSA {
    LPSTR pDatatype;
    LPVOID pDevMode;
    DWORD DesiredAccess;
} PRINTER_DEFAULTSA, *LPPRINTER_DEFAULTSA;

// Asking GENERIC_ALL or PRINTER_ALL_ACCESS of a printer whose full access the host refuses fails
// with ERROR_ACCESS_DENIED; any other open is the spooler's OpenPrinterW.
ZRAPI BOOL OpenPrinterA(LPSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSA pDefault);
// Level 1 of a job the host knows, else of a spooler job of the handle's printer (with its
// strings after the record; size first); ERROR_INVALID_PARAMETER for an unknown job.
ZRAPI BOOL GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded);
// Recorded; JOB_CONTROL_CANCEL and JOB_CONTROL_DELETE mark the job deleting (a host job, else a
// spooler job).
ZRAPI BOOL SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command);
// Level 0 with PRINTER_CONTROL_SET_STATUS: pPrinter points at the status DWORD. Level 2: the
// printer's print processor := pPrintProcessor of the PRINTER_INFO_2W (ERROR_UNKNOWN_PRINTPROCESSOR
// when it is not installed for the printer's environment; the other fields are left as they are).
// Level 7 with dwAction DSPRINT_UPDATE succeeds (recorded with the action as status); other
// actions fail with ERROR_INVALID_PARAMETER. Needs a handle opened with full access (else
// ERROR_ACCESS_DENIED); recorded either way.
ZRAPI BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command);

// ---- Test host -----------------------------------------------------------------------------------
// Printers (added to the spooler as well) and jobs as the monitor sees them.
ZRAPI BOOL ZrLmHostAddPrinter(LPCWSTR printer, LPCWSTR port, BOOL grantFullAccess);
ZRAPI void ZrLmHostAddJob(LPCWSTR printer, DWORD jobId, DWORD status);
ZRAPI void ZrLmHostSetJobStatus(DWORD jobId, DWORD status);
ZRAPI DWORD ZrLmHostJobStatus(DWORD jobId);
// Forgets printers, jobs, records and the port monitor's log (the spooler is reset too).
ZRAPI void ZrLmHostReset(void);

struct ZrSetJobRecord {
    DWORD jobId;
    DWORD command;
};
struct ZrSetPrinterRecord {
    std::u16string printer;
    DWORD command;
    DWORD status;
    BOOL succeeded;
};
std::vector<ZrSetJobRecord> ZrLmHostSetJobs();
std::vector<ZrSetPrinterRecord> ZrLmHostSetPrinters();

// One call the monitor made into the recording port monitor.
struct ZrPortMonitorCall {
    std::string function;  // "OpenPort", "StartDocPort", "WritePort", "EndDocPort", "ClosePort", ...
    std::u16string name;   // port name (OpenPort)
    DWORD value;           // control id (GetPrinterDataFromPort), byte count (WritePort)
};
std::vector<ZrPortMonitorCall> ZrLmHostPortMonitorCalls();
// The port monitor's OpenPort fails from now on (or works again).
ZRAPI void ZrLmHostFailPortOpen(BOOL fail);

// A monitor loaded and initialised by the host. Names are given wide; the 9x host hands the
// monitor ANSI copies.
struct ZrLmHost;
// Loads the module ("ZRDMN014.DLL") and calls InitializeMonitorEx with a table whose entries all
// hold a marker first, so tests can see which ones the monitor set, cleared or left.
ZRAPI ZrLmHost* ZrLmHostLoad(LPCWSTR module, BOOL win9x);
// The same for a monitor linked into the caller: its InitializeMonitorEx.
ZRAPI ZrLmHost* ZrLmHostFromEntry(FARPROC initializeMonitorEx, BOOL win9x);
ZRAPI void ZrLmHostUnload(ZrLmHost* host);
ZRAPI BOOL ZrLmHostInitResult(const ZrLmHost* host);
// Entry i of the table after initialisation (as a pointer), the number of entries, and the
// marker the host put into every entry before.
ZRAPI void* ZrLmHostEntry(const ZrLmHost* host, DWORD index);
ZRAPI DWORD ZrLmHostEntryCount(const ZrLmHost* host);
ZRAPI void* ZrLmHostMarker(void);

// A port opened here is attached to the spooler until it is closed (or the host unloaded or
// reset): channel jobs of its printers and printer data their printers do not hold go to it.
ZRAPI BOOL ZrLmHostOpenPort(ZrLmHost* host, LPCWSTR port, LPCWSTR printer, PHANDLE handle);
// Level 1 (dwMode and jobIdInInfo unused) or 2.
ZRAPI BOOL ZrLmHostStartDoc(ZrLmHost* host, HANDLE port, LPCWSTR printer, DWORD jobId, DWORD level,
                            LPCWSTR document, DWORD dwMode, DWORD jobIdInInfo);
// Writes the data in pieces of `chunk` bytes from a thread of the host's own, as the spooler
// does; a piece written short is continued. *written: bytes accepted in all. FALSE at the first
// failed call or when a call accepts nothing.
ZRAPI BOOL ZrLmHostWrite(ZrLmHost* host, HANDLE port, const BYTE* data, DWORD length, DWORD chunk, LPDWORD written);
ZRAPI BOOL ZrLmHostRead(ZrLmHost* host, HANDLE port, LPBYTE buffer, DWORD length, LPDWORD read);
ZRAPI BOOL ZrLmHostEndDoc(ZrLmHost* host, HANDLE port);
ZRAPI BOOL ZrLmHostClosePort(ZrLmHost* host, HANDLE port);
ZRAPI BOOL ZrLmHostGetPrinterData(ZrLmHost* host, HANDLE port, DWORD control, LPCWSTR valueName, LPBYTE out,
                                  DWORD cbOut, LPDWORD returned);
