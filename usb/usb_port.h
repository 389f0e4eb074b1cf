// The port handle, the library lock and what the entry point and the two back ends share.
#pragma once

#include <string>

#include "usb_io.h"
#include "zr/devhook.h"
#include "zr/devices.h"
#include "zrwin.h"

constexpr DWORD kUsbPortHandleSize = 104;
constexpr BYTE kStatusReady = 0x18;
constexpr char16_t kWriterMutexName[] = u"Mutex_Object_Zrusbacc";

enum : DWORD { kStateAsyncRunning = 1, kStateCancel = 2 };
enum : DWORD { kBackEndVendor = 0, kBackEndStandard = 1 };
enum : DWORD { kAsyncRunning = 1, kAsyncCancel = 2 };

// Tunable values, read from the registry when a handle is opened.
struct UsbSettings {
    DWORD PipeDirection;
    DWORD WindowsXP;
    DWORD TransferBlockSize;
    DWORD WriteRetryTimeout;
    DWORD ReadRetryTimeout;
    DWORD ReadIntervalTimeout;
    DWORD DeviceIDReadTimeout;
    DWORD StatusCheckTimeout;
    DWORD DescriptorReadTimeout;
    DWORD BusyCheck;
};

struct UsbAsyncWrite {
    DWORD flags;           // kAsyncRunning, kAsyncCancel
    HANDLE thread;
    BOOL pipeOpenedForWrite;
    HGLOBAL data;
    DWORD offset;
    DWORD remaining;
    DWORD written;
    DWORD timeout;
};

struct UsbPortHandle {
    DWORD size;
    DWORD state;
    HANDLE mutex;
    HANDLE device;
    HANDLE writePipe;
    HANDLE readPipe;
    HANDLE control;
    UsbSettings settings;
    LPWSTR portName;
    LPWSTR devicePath;
    LPWSTR writePipeName;
    LPWSTR readPipeName;
    UsbAsyncWrite* async;
    BYTE lastStatus;
    DWORD backEnd;
};

// ---- Library lock --------------------------------------------------------------------------------
void UsbLock();
void UsbUnlock();
struct UsbLockGuard {
    UsbLockGuard() { UsbLock(); }
    ~UsbLockGuard() { UsbUnlock(); }
    UsbLockGuard(const UsbLockGuard&) = delete;
    UsbLockGuard& operator=(const UsbLockGuard&) = delete;
};

// ---- Shared helpers ------------------------------------------------------------------------------
inline bool IsOpen(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
void CloseIfOpen(HANDLE& h);
// A copy in fixed global memory (freed with FreeText); null when out of memory.
LPWSTR CopyText(const char16_t* text);
void FreeText(LPWSTR& text);
// A zeroed port handle of the given back end, locked in movable global memory (*mem); null,
// with nothing kept, when memory is short.
UsbPortHandle* NewPortHandle(HGLOBAL* mem, DWORD backEnd);
// The last step of an open: the handle gets its writer mutex and goes to the caller unlocked.
LONG HandOverPortHandle(HGLOBAL mem, UsbPortHandle* h, HGLOBAL* out);
// The port name without a final ':'.
std::u16string PortWithoutColon(LPCWSTR port);
// The two pipe names of a device name, in the order PipeDirection gives.
bool NamePipes(UsbPortHandle* h, LPCWSTR deviceName);
// Milliseconds since a tick count.
inline DWORD Since(DWORD start) { return GetTickCount() - start; }
// Whether a system error means the device has gone away.
inline bool IsGoneError(DWORD e) { return e == ERROR_FILE_NOT_FOUND || e == ERROR_ACCESS_DENIED || e == ERROR_INVALID_HANDLE; }
// Whether a failed call is worth a reconnect.
inline bool NeedsReconnect(DWORD e) { return e != ERROR_SUCCESS && e != ERROR_IO_PENDING; }
// Creates the named mutex of the writer count.
HANDLE CreateWriterMutex();
// Counts a running asynchronous writer up or down under the handle's mutex.
void CountWriter(UsbPortHandle* h, int delta);
BYTE RunningWriters();

// ---- Settings ------------------------------------------------------------------------------------
void LoadUsbSettings(UsbPortHandle* h, LPCWSTR printerName);

// ---- Shared transfer loops -----------------------------------------------------------------------
// What a back end supplies to the read loop.
struct ReadPort {
    DWORD pollMs;  // between looks at a pending read
    // Asks whether read data wait; false with the last error when the request failed.
    bool (*dataWaiting)(UsbPortHandle* h, bool* waiting);
    // Ends a pending read that timed out.
    void (*abort)(UsbPortHandle* h, HANDLE pipe);
};
// The read loop of both back ends; *total counts what arrived. Returns 0 or a result; a failed
// request leaves its system error in *sysError.
LONG ReadLoop(UsbPortHandle* h, const ReadPort& port, BYTE* buffer, DWORD length, DWORD timeout, DWORD* total,
              DWORD* sysError);

// How a back end watches a pending chunk write every 300 ms.
enum class PollVerdict { Continue, Stop, RestartTimer };
struct WritePort {
    PollVerdict (*statusCheck)(UsbPortHandle* h, bool check);
    // Ends a pending write that is given up.
    void (*abort)(UsbPortHandle* h, HANDLE pipe);
};
// Writes one chunk to the write pipe and watches it until it is done, fails, is stopped or
// makes no progress for the time-out. An unfinished chunk gives USBIO_ERR_INCOMPLETE; *sysError
// is the system error of a failed transfer, ERROR_IO_PENDING when it was given up.
LONG PollWrite(UsbPortHandle* h, const WritePort& port, const BYTE* data, DWORD length, DWORD timeout, bool check,
               DWORD* written, DWORD* sysError);

// ---- Standard USB printing-class back end --------------------------------------------------------
HANDLE FindUsbDevicePath(LPCWSTR portName, LPWSTR* devicePath);
LONG StdOpen(HGLOBAL* out, LPCWSTR printerName, LPCWSTR portName);
void StdClose(UsbPortHandle* h);
LONG StdWrite(UsbPortHandle* h, const BYTE* data, DWORD length, DWORD* written, DWORD timeout);
LONG StdRead(UsbPortHandle* h, BYTE* buffer, DWORD length, DWORD* read, DWORD timeout);
LONG StdDeviceId(UsbPortHandle* h, BYTE* buffer, DWORD size, DWORD* length, DWORD timeout);
LONG StdSoftReset(UsbPortHandle* h);
LONG StdStatus(UsbPortHandle* h, BYTE* status);
LONG StdDescriptor(UsbPortHandle* h, BYTE* buffer, DWORD size, DWORD* length);
LONG StdExtended(UsbPortHandle* h, USBIO_SLOT* block);
DWORD WINAPI StdWriterThread(LPVOID parameter);

// ---- Maker's USB driver back end -----------------------------------------------------------------
LONG VendorOpen(HGLOBAL* out, LPCWSTR printerName, LPCWSTR portName);
void VendorClose(UsbPortHandle* h);
LONG VendorWrite(UsbPortHandle* h, const BYTE* data, DWORD length, DWORD* written, DWORD timeout);
LONG VendorRead(UsbPortHandle* h, BYTE* buffer, DWORD length, DWORD* read, DWORD timeout);
LONG VendorDeviceId(UsbPortHandle* h, BYTE* buffer, DWORD size, DWORD* length, DWORD timeout);
LONG VendorSoftReset(UsbPortHandle* h, DWORD timeout);
LONG VendorStatus(UsbPortHandle* h, BYTE* status, DWORD timeout);
LONG VendorDescriptor(UsbPortHandle* h, BYTE* buffer, DWORD size, DWORD* length, DWORD timeout, DWORD kind);
// Opens the write pipe for one asynchronous write when it is closed.
LONG VendorPrepareAsync(UsbPortHandle* h, UsbAsyncWrite* record);
void VendorFinishAsync(UsbPortHandle* h, UsbAsyncWrite* record);
// Ends the pending transfers of the port's pipes.
void VendorAbortTransfers(UsbPortHandle* h);
DWORD WINAPI VendorWriterThread(LPVOID parameter);

// ---- Asynchronous writes -------------------------------------------------------------------------
LONG StartAsyncWrite(UsbPortHandle* h, HGLOBAL self, USBIO_SLOT* block);
LONG AsyncWriteState(UsbPortHandle* h, USBIO_SLOT* block);
LONG CancelAsyncWrite(UsbPortHandle* h);
// Stops a running asynchronous write (close): takes the record out of the handle, cancels the
// write, waits for the thread and frees the record.
void StopAsyncWrite(UsbPortHandle* h);
// The record a writer thread works on, taken under the lock when the thread starts; null when the
// handle's close took it first (the thread then has nothing to do).
UsbAsyncWrite* WriterRecord(UsbPortHandle* h);
