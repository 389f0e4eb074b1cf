// The PJL status protocol and the device ID: what the printer speaks, status reports, inquiries
// and the evaluation of replies.
#pragma once

#include "monitor_port.h"

// Device-ID fields found by ParseDeviceId (pointers into the parsed text).
#define DEVICE_ID_MAX_COMMANDS 8
struct DeviceIdFields {
    char* manufacturer;
    char* commandSet[DEVICE_ID_MAX_COMMANDS];
    DWORD commandCount;
};

// Parses the ID in place (each ';' and each cutting ',' becomes a terminator).
void ParseDeviceId(char* id, DeviceIdFields* fields);
DWORD ClassifyCommandSet(const DeviceIdFields* fields);

// Reads the device ID (operation 13), publishes it and sets the language bits. 1 when the ID
// names PJL, 0 otherwise or when it cannot be read.
DWORD ReadDeviceId(MonitorPort* port, char* copy, DWORD timeoutMs);

BOOL SendPjl(MonitorPort* port, const void* bytes, DWORD length);
// The universal exit language sequence (ESC "%-12345X").
BOOL SendUel(MonitorPort* port);
// 0, or the library's error unchanged (DEVIO_DEVICE_GONE when the device is gone).
LONG ReadBackChannel(MonitorPort* port, BYTE* buffer, DWORD size, DWORD* length);
void CompleteReply(MonitorPort* port, BYTE* buffer, DWORD size, DWORD* length);
BOOL WaitForReply(MonitorPort* port, BYTE* buffer, DWORD size, DWORD* length);

BOOL SendStatusEnable(MonitorPort* port);
LONG QueryInstalledMemory(MonitorPort* port);
LONG QueryAvailableMemory(MonitorPort* port);
DWORD QueryDensity(MonitorPort* port, BYTE* buffer, DWORD size, DWORD* length);
DWORD ParseDensityReply(MonitorPort* port, const BYTE* data, DWORD length, BYTE* out, DWORD size, DWORD* outLength);
BOOL StoreDensityReply(const MonitorPort* port, const BYTE* answer, DWORD length);

BOOL EvaluateStatusReply(MonitorPort* port, const BYTE* data, DWORD length, DWORD* code, DWORD* online);
void ProcessStatusData(MonitorPort* port, const BYTE* data, DWORD length);

// The value of "<key>" in the reply to the inquiry whose echo line is `echo` (e.g.
// "@PJL INFO CONFIG\r\n", "MEMORY="); -1 when it is not found or malformed.
LONG ParseMemoryReply(const BYTE* data, DWORD length, const char* echo, const char* key);
