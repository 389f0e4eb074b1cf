// Test control of the simulated printer behind the device-access stand-in. Printers are known by
// port name; one is made with default answers the first time a port is named or opened.
#pragma once

#include "zrdva.h"

// Faults on a script: each count is used up as the fault happens.
typedef struct _ZrDvaFaults {
    DWORD busyStarts;       // this many send starts answer "printer busy"
    DWORD shortSendBytes;   // nonzero: the next send stops after this many bytes
    DWORD readChunk;        // nonzero: a read returns at most this many bytes
    DWORD replyDelayReads;  // this many reads find nothing before replies show
    BOOL silent;            // the printer answers no inquiry
    BOOL gone;              // the device is gone: reads, writes and sends fail with -160
    DWORD failWrites;       // this many writes fail
    DWORD shortWriteBytes;  // nonzero: the next write takes only this many bytes
    BOOL failOpen;          // the open fails
    DWORD bufferLimit;      // nonzero: library buffers are never larger than this
    BOOL holdSends;         // running sends make no progress (until cancelled or released)
    BOOL refuseSends;       // send starts fail with a general error (retried later)
} ZrDvaFaults;

// Forgets every printer and every count.
ZRDVA_API void ZrDvaSim_Reset(void);
// The IEEE 1284 ID text (without its two length bytes); null or "" makes reading it fail.
ZRDVA_API void ZrDvaSim_SetDeviceId(const char* port, const char* id);
ZRDVA_API void ZrDvaSim_SetStatusByte(const char* port, BYTE status);
// The printer's current status; with status reports switched on a changed status is reported
// unsolicited. Warnings are listed after ONLINE in the maker's form.
ZRDVA_API void ZrDvaSim_SetStatus(const char* port, DWORD code, const char* display, BOOL online,
                                  const DWORD* warnings, DWORD warningCount);
// The status changes once this many job bytes have arrived in all.
ZRDVA_API void ZrDvaSim_ScheduleStatus(const char* port, DWORD afterBytes, DWORD code, const char* display,
                                       BOOL online);
// Installed memory in MB (INFO CONFIG "MEMORY=") and available memory in bytes (INFO MEMORY "TOTAL=").
ZRDVA_API void ZrDvaSim_SetMemory(const char* port, DWORD installedMB, DWORD availableBytes);
// The density answer, e.g. "120,130,140".
ZRDVA_API void ZrDvaSim_SetDensity(const char* port, const char* answer);
// Replaces the whole reply to an inquiry ("INFO CONFIG", "INFO MEMORY", "INFO STATUS",
// "INFO QELSTATUS", "DINQUIRE QELXFERADJUSTTMV"); null reply goes back to the built one.
ZRDVA_API void ZrDvaSim_SetReply(const char* port, const char* inquiry, const BYTE* reply, DWORD length);
// Bytes the printer sends on its own.
ZRDVA_API void ZrDvaSim_QueueBackChannel(const char* port, const BYTE* data, DWORD length);
ZRDVA_API void ZrDvaSim_SetFaults(const char* port, const ZrDvaFaults* faults);
// Every byte the printer received, by writes and sends, in order; returns the total length and
// copies at most size bytes.
ZRDVA_API DWORD ZrDvaSim_Received(const char* port, BYTE* buffer, DWORD size);
ZRDVA_API void ZrDvaSim_ClearReceived(const char* port);
// Bytes waiting on the back channel.
ZRDVA_API DWORD ZrDvaSim_Pending(const char* port);
// 0 off, 1 standard status reports (USTATUS DEVICE), 2 the maker's (USTATUS QELDEVICE).
ZRDVA_API DWORD ZrDvaSim_StatusReports(const char* port);
// Resets asked of the printer (operation 14 and the USB reset request).
ZRDVA_API DWORD ZrDvaSim_Resets(const char* port);
// Calls of one operation since the last reset of the stand-in; the mode of the last open.
ZRDVA_API DWORD ZrDvaSim_CallCount(DWORD operation);
ZRDVA_API DWORD ZrDvaSim_LastOpenMode(void);
// The printer name (copied, at most cch characters with the terminator) and the open info
// pointer the last open was given.
ZRDVA_API const void* ZrDvaSim_LastOpenInfo(char* printer, DWORD cch);
// Devices and library buffers still open.
ZRDVA_API DWORD ZrDvaSim_OpenDevices(void);
ZRDVA_API DWORD ZrDvaSim_LiveBuffers(void);
// The time-out (ms) the last send start was given.
ZRDVA_API DWORD ZrDvaSim_LastSendTimeout(void);
