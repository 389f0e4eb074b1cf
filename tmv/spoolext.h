// Spooler calls the roads make that the spooler may not carry: bound weakly, so that the library
// still loads where they are missing (each then fails as an unsupported call), and with records
// of their own names laid out as the spooler's.
#pragma once

#include "zrwin.h"
#include "zr/spooler.h"

struct TmvPrinterInfo2W {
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
};

struct TmvJobInfo1W {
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
};

// Level 3 (NT family): a document with flags; level 2 (Windows 9x): with a mode and a job id.
struct TmvDocInfo3W {
    LPWSTR pDocName;
    LPWSTR pOutputFile;
    LPWSTR pDatatype;
    DWORD dwFlags;
};
struct TmvDocInfo2W {
    LPWSTR pDocName;
    LPWSTR pOutputFile;
    LPWSTR pDatatype;
    DWORD dwMode;
    DWORD JobId;
};

constexpr DWORD TMV_JOB_STATUS_PRINTING = 0x00000010;
constexpr DWORD TMV_DI_CHANNEL = 1;

extern "C" {
__attribute__((weak, visibility("default"))) BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf,
                                       LPDWORD pcbNeeded);
__attribute__((weak, visibility("default"))) BOOL EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob,
                                     DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);
}
