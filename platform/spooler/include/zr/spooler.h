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

// The Windows 9x form: dwMode DI_CHANNEL with JobId 0 asks for a channel job.
typedef struct _DOC_INFO_2W {
    LPWSTR pDocName;
    LPWSTR pOutputFile;
    LPWSTR pDatatype;
    DWORD dwMode;
    DWORD JobId;
} DOC_INFO_2W, *PDOC_INFO_2W;

// The NT form: dwFlags DI_CHANNEL asks for a channel job.
typedef struct _DOC_INFO_3W {
    LPWSTR pDocName;
    LPWSTR pOutputFile;
    LPWSTR pDatatype;
    DWORD dwFlags;
} DOC_INFO_3W, *PDOC_INFO_3W;

#define DI_CHANNEL 1

#define PRINTER_ATTRIBUTE_SHARED 0x00000008
#define PRINTER_ATTRIBUTE_NETWORK 0x00000010
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040
#define PRINTER_ATTRIBUTE_ENABLE_BIDI 0x00000800

typedef struct _PRINTER_INFO_2W {
    LPWSTR pServerName;
    LPWSTR pPrinterName;
    LPWSTR pShareName;
    LPWSTR pPortName;
    LPWSTR pDriverName;
    LPWSTR pComment;
    LPWSTR pLocation;
    LPDEVMODEW pDevMode;
    LPWSTR pSepFile;
    LPWSTR pPrintProcessor;
    LPWSTR pDatatype;
    LPWSTR pParameters;
    LPVOID pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
} PRINTER_INFO_2W, *PPRINTER_INFO_2W, *LPPRINTER_INFO_2W;

#define JOB_STATUS_PAUSED 0x00000001u
#define JOB_STATUS_ERROR 0x00000002u
#define JOB_STATUS_DELETING 0x00000004u
#define JOB_STATUS_SPOOLING 0x00000008u
#define JOB_STATUS_PRINTING 0x00000010u

typedef struct _JOB_INFO_1W {
    DWORD JobId;
    LPWSTR pPrinterName;
    LPWSTR pMachineName;
    LPWSTR pUserName;
    LPWSTR pDocument;
    LPWSTR pDatatype;
    LPWSTR pStatus;
    DWORD Status;
    DWORD Priority;
    DWORD Position;
    DWORD TotalPages;
    DWORD PagesPrinted;
    SYSTEMTIME Submitted;
} JOB_INFO_1W, *PJOB_INFO_1W;

ZRAPI BOOL OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault);
ZRAPI BOOL ClosePrinter(HANDLE hPrinter);

// Levels 1, 2 and 3. Asked with a buffer smaller than needed (or none): FALSE,
// ERROR_INSUFFICIENT_BUFFER and the size in *pcbNeeded. The strings follow the record in the
// caller's buffer. pEnvironment null means the printer's own environment.
ZRAPI BOOL GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                             LPDWORD pcbNeeded);

// Level 2 only. Size first as GetPrinterDriverW: the strings and the DEVMODE follow the
// record in the caller's buffer; pServerName is null for a local printer.
ZRAPI BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);

// Level 1: the printer's queued jobs (every job not aborted, channel jobs excepted) in the order
// they were started, from position FirstJob, at most NoJobs. Size first: with a buffer too small
// FALSE, ERROR_INSUFFICIENT_BUFFER, the size in *pcbNeeded and *pcReturned 0.
ZRAPI BOOL EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                     LPDWORD pcbNeeded, LPDWORD pcReturned);

// Return the error code (ERROR_SUCCESS, ERROR_MORE_DATA with the size in *pcbNeeded,
// ERROR_FILE_NOT_FOUND, ERROR_INVALID_HANDLE). A value the printer does not hold is asked of
// the language monitor attached to the printer's port (control 0, the value name); its answer
// comes back as REG_BINARY. A monitor that cannot answer leaves ERROR_FILE_NOT_FOUND.
ZRAPI DWORD GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                            LPDWORD pcbNeeded);
ZRAPI DWORD SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData);

// Jobs: StartDocPrinterW answers the job id (0 on failure). One job per printer handle.
// Levels 1, 2 (DOC_INFO_2W) and 3 (DOC_INFO_3W). A channel job (DI_CHANNEL) has no spool file:
// with a language monitor attached to the printer's port its data go straight to the monitor
// (StartDocPort with job id 0 and a channel DOC_INFO_2, WritePort, EndDocPort at the end);
// without one they are kept like spool data.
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
    LPCWSTR pServerName;       // "\\SERVER" for a printer of a print server; null: local
    LPCWSTR pShareName;
    DWORD Attributes;          // PRINTER_ATTRIBUTE_*
    LPCWSTR pPrintProcessor;   // the print processor assigned; default "WinPrint"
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
// A job another client has spooled to the printer, with the given id and JOB_STATUS_* bits
// (the last job id stays as it is). FALSE for an unknown printer or an id in use.
ZRAPI BOOL ZrSpoolerAddJob(LPCWSTR pPrinterName, DWORD jobId, DWORD status);
// Sets a job's JOB_STATUS_* bits (JOB_STATUS_PRINTING: the port is printing it); FALSE for an
// unknown job. Jobs started here begin with JOB_STATUS_SPOOLING, cleared when they end.
ZRAPI BOOL ZrSpoolerSetJobStatus(DWORD jobId, DWORD status);
ZRAPI DWORD ZrSpoolerJobStatus(DWORD jobId);

// Fault injection, one-shot: the nth WritePrinter from now fails (FALSE, ERROR_WRITE_FAULT,
// nothing written) or writes at most maxBytes; 0 disarms.
ZRAPI void ZrSpoolerFailWrite(int n);
ZRAPI void ZrSpoolerShortWrite(int n, DWORD maxBytes);

// The names of the spooler's printers, in the order of their upper-case names (index from 0): copied into
// name (cch characters with the terminator); FALSE past the last one.
ZRAPI BOOL ZrSpoolerPrinterName(DWORD index, LPWSTR name, DWORD cch);

// ---- Printer enumeration, print processors and change notifications ------------------------
#include <string>
#include <vector>

#include "zr/printui.h"

#define PRINTER_ENUM_DEFAULT 0x00000001
#define PRINTER_ENUM_LOCAL 0x00000002
#define PRINTER_ENUM_CONNECTIONS 0x00000004
#define PRINTER_ENUM_FAVORITE 0x00000004
#define PRINTER_ENUM_NAME 0x00000008
#define PRINTER_ENUM_REMOTE 0x00000010
#define PRINTER_ENUM_SHARED 0x00000020
#define PRINTER_ENUM_NETWORK 0x00000040

#ifndef ERROR_UNKNOWN_PRINTPROCESSOR
#define ERROR_UNKNOWN_PRINTPROCESSOR 1798L
#endif
#ifndef ERROR_INVALID_ENVIRONMENT
#define ERROR_INVALID_ENVIRONMENT 1805L
#endif
#ifndef ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED
#define ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED 3006L
#endif

typedef struct _PRINTPROCESSOR_INFO_1W {
    LPWSTR pName;
} PRINTPROCESSOR_INFO_1W, *PPRINTPROCESSOR_INFO_1W, *LPPRINTPROCESSOR_INFO_1W;

// Level 2. PRINTER_ENUM_LOCAL gives the printers of this machine (no server name),
// PRINTER_ENUM_CONNECTIONS the connections to printers of print servers; PRINTER_ENUM_NAME
// with no name is the local machine (with a name: ERROR_INVALID_NAME).
// Records first, then their strings and DEVMODEs. Size first as GetPrinterW: a buffer too
// small gives FALSE, ERROR_INSUFFICIENT_BUFFER, the size in *pcbNeeded and *pcReturned 0.
ZRAPI BOOL EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                         LPDWORD pcbNeeded, LPDWORD pcReturned);

// Print processors of the local machine (pName null), by environment (null: "Windows NT x86",
// the machine's own). "WinPrint" is always installed. Level 1 only; size first as above.
ZRAPI BOOL EnumPrintProcessorsW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pPrintProcessorInfo,
                                DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);
// Level 1: C:\WINDOWS\SYSTEM32\spool\prtprocs\w32x86 (created when missing). *pcbNeeded is
// in bytes with the terminator.
ZRAPI BOOL GetPrintProcessorDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level,
                                       LPBYTE pPrintProcessorInfo, DWORD cbBuf, LPDWORD pcbNeeded);
// Installs a print processor whose file (a plain name) is already in the print-processor
// directory: ERROR_FILE_NOT_FOUND without it, ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED for a
// name installed before.
ZRAPI BOOL AddPrintProcessorW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pPathName, LPWSTR pPrintProcessorName);

#define PRINTER_CHANGE_ADD_PRINTER 0x00000001
#define PRINTER_CHANGE_SET_PRINTER 0x00000002
#define PRINTER_CHANGE_DELETE_PRINTER 0x00000004
#define PRINTER_CHANGE_FAILED_CONNECTION_PRINTER 0x00000008
#define PRINTER_CHANGE_PRINTER 0x000000FF
#define PRINTER_CHANGE_ADD_JOB 0x00000100
#define PRINTER_CHANGE_SET_JOB 0x00000200
#define PRINTER_CHANGE_DELETE_JOB 0x00000400
#define PRINTER_CHANGE_WRITE_JOB 0x00000800
#define PRINTER_CHANGE_JOB 0x0000FF00
#define PRINTER_CHANGE_ADD_PRINT_PROCESSOR 0x01000000
#define PRINTER_CHANGE_DELETE_PRINT_PROCESSOR 0x04000000
#define PRINTER_CHANGE_PRINT_PROCESSOR 0x07000000
#define PRINTER_CHANGE_ADD_PRINTER_DRIVER 0x10000000
#define PRINTER_CHANGE_SET_PRINTER_DRIVER 0x20000000
#define PRINTER_CHANGE_DELETE_PRINTER_DRIVER 0x40000000
#define PRINTER_CHANGE_PRINTER_DRIVER 0x70000000
#define PRINTER_CHANGE_TIMEOUT 0x80000000
#define PRINTER_CHANGE_ALL 0x7777FFFF

// A waitable handle (WaitForSingleObject) that becomes signalled when a change in fdwFilter
// happens to the printer of hPrinter; INVALID_HANDLE_VALUE on failure. pPrinterNotifyOptions
// must be null (no field notifications). FindNext answers the changes seen since the last call
// in *pdwChange and resets the handle; *ppPrinterNotifyInfo, when given, is set to null.
ZRAPI HANDLE FindFirstPrinterChangeNotification(HANDLE hPrinter, DWORD fdwFilter, DWORD fdwOptions,
                                                LPVOID pPrinterNotifyOptions);
ZRAPI BOOL FindNextPrinterChangeNotification(HANDLE hChange, PDWORD pdwChange, LPVOID pvReserved,
                                             LPVOID* ppPrinterNotifyInfo);
ZRAPI BOOL FindClosePrinterChangeNotification(HANDLE hChange);

// ---- Test set-up and inspection (access, print processors, changes) ------------------------
// Opens of the printer asking for any right in refusedAccess fail with ERROR_ACCESS_DENIED
// (an open without PRINTER_DEFAULTS asks PRINTER_ACCESS_USE); 0 allows every open again.
// Handles keep the rights they were opened with: SetPrinterW needs PRINTER_ACCESS_ADMINISTER.
ZRAPI BOOL ZrSpoolerRefuseOpen(LPCWSTR pPrinterName, DWORD refusedAccess);
// The rights an open handle was granted (0 for an unknown handle).
ZRAPI DWORD ZrSpoolerHandleAccess(HANDLE hPrinter);
// The print processor assigned to the printer, or null.
ZRAPI LPCWSTR ZrSpoolerPrinterPrintProcessor(LPCWSTR pPrinterName);
// Installs a print processor without a call (as if set up before); null environment: the
// machine's own. FALSE when the name is installed already.
ZRAPI BOOL ZrSpoolerInstallPrintProcessor(LPCWSTR pEnvironment, LPCWSTR pName, LPCWSTR pFileName);
// Signals the change to every notification waiting on the printer, as another client's
// change would (null printer: every printer).
ZRAPI void ZrSpoolerNotifyChange(LPCWSTR pPrinterName, DWORD change);
// Notifications not yet closed.
ZRAPI DWORD ZrSpoolerOpenChangeNotifications(void);

// One record per print-processor call: "EnumPrintProcessorsW", "GetPrintProcessorDirectoryW"
// or "AddPrintProcessorW", with the environment as given, the file and processor names of an
// add, and the result. ZrSpoolerReset clears it and leaves only "WinPrint" installed.
struct ZrPrintProcessorCall {
    std::string call;
    std::u16string environment;
    std::u16string pathName;
    std::u16string processorName;
    BOOL result;
};
std::vector<ZrPrintProcessorCall> ZrSpoolerPrintProcessorCalls();

// ---- The spooler's identity switch (behind the SPOOLSS.DLL stand-in) ------------------------
// A printer interface running on a spooler thread for a client switches to the spooler's own
// identity with RevertToPrinterSelf (which answers the client's token) and back with
// ImpersonatePrinterClient (which takes and closes that token). SPOOLSS.DLL exports the two
// names and forwards here; ZrHideModule(u"SPOOLSS.DLL", TRUE) takes it off the machine.
ZRAPI HANDLE ZrSpoolerRevertToPrinterSelf(void);
ZRAPI BOOL ZrSpoolerImpersonatePrinterClient(HANDLE hToken);
// Test side: RevertToPrinterSelf answers null (ERROR_NO_TOKEN, no switch) while fail is TRUE.
ZRAPI void ZrSpoolerFailRevert(BOOL fail);
// Whether the calling thread runs as the spooler itself now.
ZRAPI BOOL ZrSpoolerThreadIsSelf(void);
// One line per call: "RevertToPrinterSelf" with " -> token" or " -> null", and
// "ImpersonatePrinterClient" with " token" (the token the revert gave), " unknown" or " null",
// then " -> 1" or " -> 0". ZrSpoolerReset clears it.
std::vector<std::string> ZrSpoolerIdentityCalls();

// ---- Directory publishing and job information ----------------------------------------------
typedef struct _PRINTER_INFO_7W {
    LPWSTR pszObjectGUID;
    DWORD dwAction;  // DSPRINT_*
} PRINTER_INFO_7W, *PPRINTER_INFO_7W, *LPPRINTER_INFO_7W;

#define DSPRINT_PUBLISH 0x00000001
#define DSPRINT_UPDATE 0x00000002
#define DSPRINT_UNPUBLISH 0x00000004
#define DSPRINT_REPUBLISH 0x00000008
#define DSPRINT_PENDING 0x80000000

// The strings GetJobW level 1 reports for a spooler job; null keeps a string as it is. By
// default the document is the one StartDocPrinterW was given, the user the process's user and
// the machine "\\" and the computer name. FALSE for an unknown job.
ZRAPI BOOL ZrSpoolerSetJobStrings(DWORD jobId, LPCWSTR pDocument, LPCWSTR pUserName, LPCWSTR pMachineName);
