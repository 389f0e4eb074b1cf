// The monitor's entry points, the port list, the buffer pool and send queue, the port worker, the
// status tables and reactions and the user messages. One header for the NT-family and the 9x
// build: names given by the spooler are wide in the first, ANSI in the second.
#pragma once

#include "monitor_port.h"
#include "zr/lmhost.h"
#include "zr/user.h"

#if defined(ZR_MONITOR_9X)
typedef LPSTR MONNAME;
typedef MONITOR9X MONTABLE;
#else
typedef LPWSTR MONNAME;
typedef MONITOR MONTABLE;
#endif
static_assert(sizeof(MONTABLE) == MONITOR_TABLE_ENTRIES * sizeof(void*));

// ---- Entry points ---------------------------------------------------------------------------------
BOOL InitializeMonitorExImpl(MONNAME pRegistryRoot, MONTABLE* pMonitor);
BOOL OpenPortEx(MONNAME pPortName, MONNAME pPrinterName, PHANDLE pHandle, MONTABLE* pMonitor);
BOOL StartDocPort(HANDLE hPort, MONNAME pPrinterName, DWORD JobId, DWORD Level, LPBYTE pDocInfo);
BOOL WritePort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuf, LPDWORD pcbWritten);
BOOL ReadPort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuffer, LPDWORD pcbRead);
BOOL EndDocPort(HANDLE hPort);
BOOL ClosePort(HANDLE hPort);
BOOL GetPrinterDataFromPort(HANDLE hPort, DWORD ControlID, MONNAME pValueName, MONNAME lpInBuffer, DWORD cbInBuffer,
                            MONNAME lpOutBuffer, DWORD cbOutBuffer, LPDWORD lpcbReturned);

// The open ports, first-opened first (under g_MonitorLock).
extern MonitorPort* g_PortList;
extern HMODULE g_hMonitorModule;
// The port monitor's table as the monitor keeps it.
const MONTABLE* PortMonitorOf(const MonitorPort* port);

#define MONITOR_MUTEX_NAME u"Qeldata_Z3820_MONTORMUTlEX"
#define LANGUAGE_DLL_PATTERN "ZRS01%s.DLL"

BOOL OpenPortPrinter(MonitorPort* port);
BOOL IsJobDeleting(MonitorPort* port);
void SetUpPortFromDac(const char* printer);
// Converts at most cch-1 characters of a spooler name into ANSI (OEM code page in the NT build).
void NameToAnsi(const MONNAME name, char* out, DWORD cch);
// The monitor's names are OEM text; where the system has no OEM table the ANSI page stands in.
void OemFromWide(const char16_t* in, char* out, DWORD cch);
void OemToWide(const char* in, char16_t* out, DWORD cch);

// ---- Buffer pool and send queue -------------------------------------------------------------------
struct JobDataBuffer {
    JobDataBuffer* pNext;
    JobDataBuffer* pSelf;
    DWORD bInUse;
    DWORD dwIndex;
    DWORD dwSize;
    ULONG_PTR hBuffer;
};
struct FillEntry {
    FillEntry* pNext;
    JobDataBuffer* pBuffer;
    DWORD dwReserved0;
    DWORD dwSentOffset;
    DWORD dwFilled;
    DWORD dwReserved1;
    DWORD dwReserved2;
};
typedef FillEntry SendQueueEntry;

#define POOL_DEFAULT_LIMIT 0x200000u
#define POOL_DEFAULT_TRANSFER 0x20000u
#define POOL_DEFAULT_EDIT 4096u

DWORD RoundUp16(DWORD x);
DWORD GrowthIncrement(DWORD shortfall);
void LoadPoolSettings(MonitorPort* port);
JobDataBuffer* GetFreeBuffer(MonitorPort* port, DWORD request);
FillEntry* GetFillEntry(MonitorPort* port, DWORD request);
FillEntry* AcquireFillEntry(MonitorPort* port, DWORD request);
// userCancelled: the user answered Cancel to the Retry/Cancel box.
FillEntry* AcquireFillEntry(MonitorPort* port, DWORD request, BOOL* userCancelled);
BOOL GrowEntryBuffer(MonitorPort* port, FillEntry* entry, DWORD length);
BOOL CopyToEntry(MonitorPort* port, FillEntry* entry, const BYTE* data, DWORD length);
BOOL ReleaseIdleBuffers(MonitorPort* port, FillEntry* entry, DWORD length);
BOOL CopyJobData(MonitorPort* port, FillEntry* entry, const BYTE* data, DWORD length);
BOOL CopyJobData(MonitorPort* port, FillEntry* entry, const BYTE* data, DWORD length, BOOL* userCancelled);
void RecycleEntry(MonitorPort* port);
void FreePool(MonitorPort* port);
// The body of WritePort after its checks.
BOOL WriteJobData(MonitorPort* port, const BYTE* data, DWORD length, LPDWORD written);
// Cancels the job with the spooler (the cancel path of WritePort); TRUE with 0 written.
BOOL CancelJobWrite(MonitorPort* port, LPDWORD written);

// ---- Worker ---------------------------------------------------------------------------------------
BOOL StartPortWorker(MonitorPort* port);
// Clears PORT_WORKER_WANTED, wakes the worker and waits until it has ended.
void StopPortWorker(MonitorPort* port);
DWORD PortWorkerThread(LPVOID param);
// Whether any port of the monitor has a dialog open (under the lock).
BOOL AnyDialogOpen();

// ---- Status tables and reactions -----------------------------------------------------------------
struct PrinterStatusRow {
    DWORD dwCode;
    DWORD dwStatusBits;
    LONG lSeverity;
    DWORD dwMessageIndex;
};
#define PRINTER_STATUS_TABLE_ROWS 117
extern const PrinterStatusRow* const PrinterStatusTable;  // ended by {0x20000, 0, -1, 0}
#define WARNING_CODE_COUNT 23
extern const DWORD WarningCodeList[WARNING_CODE_COUNT + 1];
struct StatusMessageRow {
    DWORD ids[5];  // status text, second text, third text, spare, button text; 0 = none
};
#define STATUS_MESSAGE_ROWS 23
extern const StatusMessageRow* const StatusMessageTable;

DWORD FoldStatusCode(DWORD code);
DWORD LookupStatusCode(DWORD code, PrinterStatusRow* row);
BOOL IsWarningCode(DWORD code);
DWORD ParseWarningItem(const char* text, DWORD length, DWORD* code);
DWORD BuildWarningText(DWORD statusCode, const char* sharedCodes, char* out, DWORD outSize);
void StatusReaction(MonitorPort* port, DWORD code);
HWND FindQueueWindow(const char* printer);

// ---- Status dialogs and user messages ------------------------------------------------------------
#define DIALOG_KIND_ERROR 1
#define DIALOG_KIND_WARNING 7
#define STATUS_DIALOG_CLASS u"QelData_Z3820_SRRESERRMSG"
#define DIALOG_ENDED_MESSAGE 1124
extern DWORD g_DialogResult;

void TakeStatusClassRef(MonitorPort* port);
void DropStatusClassRef(MonitorPort* port);
BOOL StatusClassRegistered();
// A Retry/Cancel (or other style) box with caption and text from the language library; the answer.
// The string of the language library (empty when there is none).
void ZrMonitorLoadString(HMODULE library, DWORD id, char16_t* buffer, DWORD cch);
int MonitorMessageBox(HMODULE library, HWND owner, DWORD captionId, DWORD textId, UINT style,
                      const char* insert = nullptr);  // insert: the text's %s
// Text from the language library is never a format: its first %s takes the insert, every other
// character (a further %s, %n, a lone %) is kept as it stands, and the result is cut to cch
// characters with its terminator.
void InsertIntoText(const char16_t* text, const char16_t* insert, char16_t* out, DWORD cch);
// Appends text to out (cch characters with the terminator), cutting what does not fit.
void AppendText(char16_t* out, DWORD cch, const char16_t* text);
// Status text and second text of a code (level from the loader).
void StatusTexts(MonitorPort* port, DWORD code, const PrinterStatusRow& row, char16_t* status, char16_t* second,
                 DWORD cch);
// The dialog of kind 1 (101) or 7 (102); null when it cannot be made.
HWND CreateStatusDialog(MonitorPort* port, DWORD kind, DWORD code, const PrinterStatusRow& row);
void RefreshErrorDialog(MonitorPort* port, DWORD code);
INT_PTR StatusDialogProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);

// The worker's dialog state the pump works on.
struct WorkerDialogState {
    DWORD dlgFlags;
    DWORD kind;
    DWORD iconState;
    DWORD flashTime;
    DWORD nextPollDue;  // set to 1 by the pump: poll at once
};
#define DLG_ERROR_PENDING 0x1u
#define DLG_CLOSE_POSTED 0x2u
#define DLG_WARNING_SHOWN 0x4u
void PumpStatusDialog(MonitorPort* port, WorkerDialogState* st);
