// The print spooler's client functions: printers with their drivers, printer data, jobs and
// spool data.
//
// Printers exist only through the test set-up below (ZrSpoolerAddPrinter). Printer data lives
// in the registry under the printer's key,
//   HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Print\Printers\<name>\PrinterDriverData
// so every process sharing the registry sees it. Jobs get ids from 1 up, per process; the
// bytes written into a job are kept in memory and can be read back by tests.
#pragma once

#include "zr/gditypes.h"
#include "zr/types.h"

#define PRINTER_ACCESS_ADMINISTER 0x00000004
#define PRINTER_ACCESS_USE 0x00000008
#define PRINTER_ALL_ACCESS 0x000F000C

#ifndef ERROR_INVALID_LEVEL
#define ERROR_INVALID_LEVEL 124L
#endif
#ifndef ERROR_SPL_NO_STARTDOC
#define ERROR_SPL_NO_STARTDOC 3003L
#endif

typedef struct _PRINTER_DEFAULTSW {
    LPWSTR pDatatype;
    LPDEVMODEW pDevMode;
    DWORD DesiredAccess;
} PRINTER_DEFAULTSW, *PPRINTER_DEFAULTSW, *LPPRINTER_DEFAULTSW;

typedef struct _DRIVER_INFO_1W {
    LPWSTR pName;
} DRIVER_INFO_1W, *PDRIVER_INFO_1W, *LPDRIVER_INFO_1W;

typedef struct _DRIVER_INFO_2W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
} DRIVER_INFO_2W, *PDRIVER_INFO_2W, *LPDRIVER_INFO_2W;

typedef struct _DRIVER_INFO_3W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
    LPWSTR pHelpFile;
    LPWSTR pDependentFiles;  // file names each ended by a null, the list by a second null
    LPWSTR pMonitorName;
    LPWSTR pDefaultDataType;
} DRIVER_INFO_3W, *PDRIVER_INFO_3W, *LPDRIVER_INFO_3W;

typedef struct _DOC_INFO_1W {
    LPWSTR pDocName;
    LPWSTR pOutputFile;
    LPWSTR pDatatype;
} DOC_INFO_1W, *PDOC_INFO_1W, *LPDOC_INFO_1W;

ZRAPI BOOL OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault);
ZRAPI BOOL ClosePrinter(HANDLE hPrinter);

// Levels 1, 2 and 3. Asked with a buffer smaller than needed (or none): FALSE,
// ERROR_INSUFFICIENT_BUFFER and the size in *pcbNeeded. The strings follow the record in the
// caller's buffer. pEnvironment null means the printer's own environment.
ZRAPI BOOL GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                             LPDWORD pcbNeeded);

// Return the error code (ERROR_SUCCESS, ERROR_MORE_DATA with the size in *pcbNeeded,
// ERROR_FILE_NOT_FOUND, ERROR_INVALID_HANDLE).
ZRAPI DWORD GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                            LPDWORD pcbNeeded);
ZRAPI DWORD SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData);

// Jobs: StartDocPrinterW answers the job id (0 on failure). One job per printer handle.
ZRAPI DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
ZRAPI BOOL StartPagePrinter(HANDLE hPrinter);
ZRAPI BOOL EndPagePrinter(HANDLE hPrinter);
// Appends to the job's spool data. *pcWritten may be less than cbBuf (a short write).
ZRAPI BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
ZRAPI BOOL EndDocPrinter(HANDLE hPrinter);
ZRAPI BOOL AbortPrinter(HANDLE hPrinter);

// ---- Test set-up and inspection ------------------------------------------------------------
typedef struct _ZR_PRINTER_SETUP {
    LPCWSTR pPrinterName;
    LPCWSTR pDriverName;      // the driver's name (DRIVER_INFO pName); default: the printer name
    LPCWSTR pEnvironment;     // default "Windows NT x86"
    DWORD cVersion;           // 2 kernel-mode driver, 3 user-mode driver
    LPCWSTR pDriverPath;      // Windows path of the graphics driver
    LPCWSTR pDataFile;
    LPCWSTR pConfigFile;      // the printer interface
    LPCWSTR pHelpFile;
    LPCWSTR pDependentFiles;  // double-null-ended list, or null
    LPCWSTR pMonitorName;
    LPCWSTR pDefaultDataType;
    LPCWSTR pPortName;
    const DEVMODEW* pDevMode;  // with dmDriverExtra bytes after the public part; null: none
} ZR_PRINTER_SETUP;

// Adds (or replaces) a printer. FALSE for a missing name.
ZRAPI BOOL ZrSpoolerAddPrinter(const ZR_PRINTER_SETUP* setup);
// Forgets every printer and job (printer data stays in the registry).
ZRAPI void ZrSpoolerReset(void);
// The printer's default DEVMODE (public part and driver extra) or null; valid until the
// printer changes.
ZRAPI const DEVMODEW* ZrSpoolerPrinterDevMode(LPCWSTR pPrinterName);
ZRAPI LPCWSTR ZrSpoolerPrinterPort(LPCWSTR pPrinterName);
// The name of the printer a handle was opened on, or null.
ZRAPI LPCWSTR ZrSpoolerHandlePrinterName(HANDLE hPrinter);

#define ZR_JOB_NONE 0
#define ZR_JOB_SPOOLING 1
#define ZR_JOB_COMPLETE 2
#define ZR_JOB_ABORTED 3
ZRAPI DWORD ZrSpoolerLastJobId(void);
ZRAPI DWORD ZrSpoolerJobState(DWORD jobId);
ZRAPI DWORD ZrSpoolerJobPages(DWORD jobId);
// The job's spool data; null with *pcb 0 for an unknown job. Valid until the next write.
ZRAPI const BYTE* ZrSpoolerJobData(DWORD jobId, LPDWORD pcb);
ZRAPI LPCWSTR ZrSpoolerJobDocument(DWORD jobId);

// Fault injection, one-shot: the nth WritePrinter from now fails (FALSE, ERROR_WRITE_FAULT,
// nothing written) or writes at most maxBytes; 0 disarms.
ZRAPI void ZrSpoolerFailWrite(int n);
ZRAPI void ZrSpoolerShortWrite(int n, DWORD maxBytes);
