// The monitor's calls into the device-access library, one per operation it uses. Each returns
// the library's result; the meaning of success differs per operation as noted.
#pragma once

#include "monitor_port.h"
#include "zrdva.h"

// What the library is told at open: the port monitor's port handle, the job, the document
// information given to StartDocPort and a copy of the port monitor's table.
struct DeviceOpenInfo {
    HANDLE hPortMonitorPort;
    DWORD dwJobId;
    DWORD dwLevel;
    LPBYTE pDocInfo;
    void* MonitorTable[MONITOR_TABLE_ENTRIES];
};

// Opens the device with mode 1000 for a parallel port (port type 1), else 1; on success sets
// port->hDevice and port->pDeviceBlock.
LONG DevOpen(MonitorPort* port, DeviceOpenInfo* info);
LONG DevClose(MonitorPort* port);
// Frees the device block the open returned (global memory: handle from the pointer, unlock, free).
void DevFreeDeviceBlock(MonitorPort* port);

// Library buffers: the allocated size may be smaller than asked.
LONG DevAllocBuffer(MonitorPort* port, DWORD size, ULONG_PTR* buffer, DWORD* allocated);
LONG DevGrowBuffer(MonitorPort* port, ULONG_PTR* buffer, DWORD size, DWORD* allocated);
LONG DevFreeBuffer(MonitorPort* port, ULONG_PTR* buffer);
// Offset 0, no data and length 0 empty the buffer.
LONG DevFillBuffer(MonitorPort* port, ULONG_PTR buffer, DWORD offset, const void* data, DWORD length,
                   DWORD* copied);

LONG DevWrite(MonitorPort* port, const void* data, DWORD length, DWORD* written, DWORD timeoutMs);
// DEVIO_DEVICE_GONE: the device is gone.
LONG DevRead(MonitorPort* port, void* buffer, DWORD length, DWORD* read);
// 0 started, DEVIO_BUSY printer busy.
LONG DevStartSend(MonitorPort* port, ULONG_PTR buffer, DWORD offset, DWORD length, DWORD timeoutMs);
LONG DevPollSend(MonitorPort* port, ULONG_PTR buffer, DWORD length, BOOL* finished, DWORD* sent);
LONG DevCancelSend(MonitorPort* port);
LONG DevDeviceId(MonitorPort* port, char* buffer, DWORD size, DWORD* length, DWORD timeoutMs);
// Nonzero: the reset was sent.
LONG DevReset(MonitorPort* port);
// 0 done.
LONG DevUsbReset(MonitorPort* port);
// Bit DEVIO_STATUS_READY set: ready.
LONG DevPortStatus(MonitorPort* port, BYTE* status);
