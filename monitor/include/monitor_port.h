// The per-port record of the language monitor, its state flags and the monitor-wide globals.
#pragma once

#include "shared_status.h"
#include "zrwin.h"

// State flags of MonitorPort::dwFlags.
#define PORT_DOC_STARTED 0x00000001u
#define PORT_DEVICE_OPEN 0x00000040u
#define PORT_BIDI 0x00000080u
#define PORT_RESET_REQUESTED 0x00000200u
#define PORT_WORKER_RUNNING 0x00000400u
#define PORT_WORKER_WANTED 0x00000800u
#define PORT_INQUIRY 0x00001000u
#define PORT_TMV_SEEN 0x00008000u
#define PORT_DIALOG_OPEN 0x00020000u
#define PORT_CANCELLED 0x00040000u
#define PORT_STATUS_ENABLED 0x00080000u
#define PORT_WAITING_DATA 0x00100000u
#define PORT_STATUS_SET 0x00200000u
#define PORT_FIRST_WRITE 0x00400000u
#define PORT_SENDING 0x01000000u
#define PORT_RESET_DONE 0x02000000u
#define PORT_ENDING 0x04000000u
#define PORT_FLUSHING 0x08000000u

// Printer-language bits (MonitorPort::dwLanguageBits) from the device ID's command set.
#define LANG_BIT_ZREL 0x00000001u
#define LANG_BIT_PJL 0x00000002u
#define LANG_BIT_VORTAWINDOWS 0x00000004u
#define LANG_BIT_PCL 0x00000008u
#define LANG_BIT_PCLXL 0x00000010u
#define LANG_BIT_IPL3 0x00000022u  // IPL3 speaks PJL as well
#define LANG_BIT_OTHER 0x80000000u

// Channel modes: a channel job asks no status; an ordinary job does.
#define CHANNEL_MODE_CHANNEL 1
#define CHANNEL_MODE_JOB 2

// Status codes the monitor sets itself.
#define STATUS_CODE_READY 10001
#define STATUS_CODE_NO_REPLY 65537
#define STATUS_CODE_NOT_AVAILABLE 65538
#define STATUS_CODE_PORT_ERROR 0x20000

#define MONITOR_PORT_SIGNATURE (('Z' << 8) | 'R')
// Entries of the port monitor's MONITOR table the monitor keeps.
#if defined(ZR_MONITOR_9X)
#define MONITOR_TABLE_ENTRIES 13
#else
#define MONITOR_TABLE_ENTRIES 17
#endif
#define LAST_ERROR_NONE 0x80000000u

struct JobDataBuffer;
struct FillEntry;

struct MonitorPort {
    DWORD dwSignature;
    DWORD cbSize;
    MonitorPort* pNext;
    LPSTR pszPortName;  // the copy at the end of the record
    DWORD dwFlags;
    LPSTR pszPrinterName;
    DWORD dwChannelMode;
    DWORD dwJobId;
    DWORD dwDocLevel;
    DWORD dwPortType;
    HANDLE hPortMonitorPort;
    HANDLE hPrinter;
    BYTE bPrinterAccess;
    BOOL bQueueWindowOpened;
    HANDLE hWakeEvent;
    HANDLE hIdleEvent;
    HANDLE hJobMutex;
    HMODULE hLanguageDll;
    DWORD dwReportedStatusBits;
    DWORD dwPoolLimit;
    DWORD dwTransferSize;
    DWORD dwBufferSize;
    DWORD dwBufferCount;
    DWORD dwPoolTotal;
    JobDataBuffer* pPoolList;
    FillEntry* pSpareList;
    DWORD dwLastStatusCode;
    DWORD dwOnline;
    DWORD dwLastErrorShown;
    DWORD dwLanguageBits;
    DWORD dwSendRunning;
    ULONG_PTR hDevice;  // DeviceIO_IF handle, 0 = closed
    void* PortMonitorTable[MONITOR_TABLE_ENTRIES];
    HWND hStatusDialog;
    void* pDeviceBlock;
    FillEntry* pFillEntry;
    FillEntry* pQueueHead;
    FillEntry* pQueueTail;
    HANDLE hSharedMapping;
    SharedPortStatus* pShared;
    LPSECURITY_ATTRIBUTES pSharedSecurity;
    LPSTR pszLastWarning;
    DWORD dwStatusForm;  // 1: standard status requests, 0: the maker's
    DWORD dwPassThrough;  // 9x: a port of a type the common library does not know
    char szPortName[1];
};

// What later parts of the monitor plug in: the job-deleting test and the status reaction. Both
// default to doing nothing.
struct MonitorHooks {
    BOOL (*IsJobDeleting)(MonitorPort* port);
    void (*StatusReaction)(MonitorPort* port, DWORD code);
};
extern MonitorHooks g_MonitorHooks;

// The monitor's one lock and the one receive buffer used under it.
extern CRITICAL_SECTION g_MonitorLock;
#define MONITOR_RECEIVE_BUFFER_SIZE 10240
extern BYTE g_ReceiveBuffer[MONITOR_RECEIVE_BUFFER_SIZE];

// A zero-filled record for the port name (signature, size and name set); null when out of memory.
MonitorPort* AllocMonitorPort(const char* portName);
void FreeMonitorPort(MonitorPort* port);
void InitializeMonitorLock();

// The monitor's lock held for a scope.
struct MonitorLocked {
    MonitorLocked() { EnterCriticalSection(&g_MonitorLock); }
    ~MonitorLocked() { LeaveCriticalSection(&g_MonitorLock); }
    MonitorLocked(const MonitorLocked&) = delete;
    MonitorLocked& operator=(const MonitorLocked&) = delete;
};

// The flag word is changed by the spooler's threads and by the worker: every read-modify-write
// runs under the lock, or a bit the other side set in between (the worker's PORT_WAITING_DATA)
// is lost and the worker waits for a wake-up that never comes.
void ChangePortFlags(MonitorPort* port, DWORD set, DWORD clear);
// The flag word read under the lock, for the loops that wait on another thread's change.
DWORD PortFlags(MonitorPort* port);
