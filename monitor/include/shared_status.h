// The shared status memory of a port: a named block other processes may read, and whose two busy
// flags they may set.
#pragma once

#include <cstddef>

#include "zrwin.h"

struct MonitorPort;

#define SHARED_STATUS_SIZE 43520
#define SHARED_TEXT_SIZE 1024
#define SHARED_DOCNAME_SIZE 128
#define SHARED_STATUS_STEM "QelData_Z3820_MON_SHEARD_INF"

struct SharedPortStatus {
    BYTE Reserved0[256];
    DWORD dwJobFlag;
    DWORD dwStatusCode;
    DWORD dwStatusValue;
    char szDocumentName[SHARED_DOCNAME_SIZE];
    BYTE Reserved1[92];
    char szDeviceId[SHARED_TEXT_SIZE];
    BYTE Reserved2[40976];
    DWORD dwBusyFlag;
    DWORD dwBusyFlag2;
    char szStatusCodes[SHARED_TEXT_SIZE];
};

static_assert(sizeof(SharedPortStatus) == SHARED_STATUS_SIZE);
static_assert(offsetof(SharedPortStatus, dwJobFlag) == 256);
static_assert(offsetof(SharedPortStatus, dwStatusCode) == 260);
static_assert(offsetof(SharedPortStatus, dwStatusValue) == 264);
static_assert(offsetof(SharedPortStatus, szDocumentName) == 268);
static_assert(offsetof(SharedPortStatus, Reserved1) == 396);
static_assert(offsetof(SharedPortStatus, szDeviceId) == 488);
static_assert(offsetof(SharedPortStatus, Reserved2) == 1512);
static_assert(offsetof(SharedPortStatus, dwBusyFlag) == 42488);
static_assert(offsetof(SharedPortStatus, dwBusyFlag2) == 42492);
static_assert(offsetof(SharedPortStatus, szStatusCodes) == 42496);

// The block's name for a port: the stem, '_', the port name without a final ':'; on Windows XP and
// later (NT build) with the "Global\" prefix. Written into name (at least 300 characters).
void SharedStatusName(const char* portName, LPWSTR name, DWORD cchName);
// The descriptor of the block: read and write for the local system, the Administrators and
// interactive users, read for authenticated users. One block holding the attributes and the
// self-relative descriptor; null when it cannot be built (and in the 9x build).
LPSECURITY_ATTRIBUTES BuildSharedSecurity();
void FreeSharedSecurity(LPSECURITY_ATTRIBUTES sa);

// Creates or opens the port's block and maps it (at port open); without it the port works on
// with last error ERROR_NOT_ENOUGH_MEMORY.
void OpenSharedStatus(MonitorPort* port);
// Unmaps and closes the block and frees its descriptor (at port close).
void CloseSharedStatus(MonitorPort* port);

// Writers; each does nothing without the view.
void SetSharedJobFlag(MonitorPort* port, DWORD flag);
void SetSharedStatus(MonitorPort* port, DWORD code, DWORD value);
void SetSharedDocumentName(MonitorPort* port, const char* name);
void SetSharedDeviceId(MonitorPort* port, const char* id, DWORD length);
// The code list: each code in decimal and "\r\n", as many as fit with the terminator.
void SetSharedCodeList(MonitorPort* port, const DWORD* codes, DWORD count);
// The codes of the list as it stands (another process may have written it): read up to the
// terminator or the end of the field, whichever comes first. Returns the number of codes.
DWORD GetSharedCodeList(const MonitorPort* port, DWORD* codes, DWORD maxCodes);
// Whether another process marked the port busy.
BOOL IsSharedBusy(const MonitorPort* port);
