// Device files: names such as "\\.\NAME" or "\\?\usb#..." that open a device instead of a file on
// a drive. A part of the platform that plays devices registers a device class here; CreateFileW,
// ReadFile and WriteFile ask the classes first (ZrDeviceOpen, ZrDeviceRead, ZrDeviceWrite), and
// DeviceIoControl, GetOverlappedResult and CancelIo serve the handles the classes made.
//
// Each class owns one handle kind (zr/handles.h); CloseHandle runs that kind's closer. The calls
// below get the handle's object, not the handle.
#pragma once

#include "zr/files.h"
#include "zr/types.h"

typedef struct _ZR_DEVICE_CLASS {
    // The handle kind of the class's handles.
    DWORD kind;
    // TRUE when the path names one of the class's devices: then *handle is the new handle, or
    // INVALID_HANDLE_VALUE with the last error set. FALSE leaves the path to the next class and
    // finally to the file layer.
    BOOL (*open)(LPCWSTR path, DWORD access, DWORD share, DWORD disposition, DWORD flags, HANDLE* handle);
    BOOL (*read)(void* object, LPVOID buffer, DWORD length, LPDWORD done, LPOVERLAPPED overlapped);
    BOOL (*write)(void* object, LPCVOID buffer, DWORD length, LPDWORD done, LPOVERLAPPED overlapped);
    BOOL (*control)(void* object, DWORD code, LPVOID in, DWORD inLength, LPVOID out, DWORD outLength,
                    LPDWORD returned, LPOVERLAPPED overlapped);
    BOOL (*result)(void* object, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait);
    BOOL (*cancel)(void* object);
} ZR_DEVICE_CLASS;

// Adds a class (the record must live as long as the process). Classes are asked in the order
// they were registered.
ZRAPI void ZrRegisterDeviceClass(const ZR_DEVICE_CLASS* deviceClass);

// The routing calls of the file layer. Each returns true when a device class took the call, with
// the call's own result in *handle / *result; false means "not a device: carry on as a file".
bool ZrDeviceOpen(LPCWSTR path, DWORD access, DWORD share, DWORD disposition, DWORD flags, HANDLE* handle);
bool ZrDeviceRead(HANDLE h, LPVOID buffer, DWORD length, LPDWORD done, LPOVERLAPPED overlapped, BOOL* result);
bool ZrDeviceWrite(HANDLE h, LPCVOID buffer, DWORD length, LPDWORD done, LPOVERLAPPED overlapped, BOOL* result);

// Device-control requests. Handles that are no device fail with ERROR_INVALID_FUNCTION.
ZRAPI BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                           LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                           LPOVERLAPPED lpOverlapped);
// File transfers finish within their call, so for a file handle the OVERLAPPED already holds the
// count (InternalHigh) and this answers at once; device transfers may stay pending: without
// bWait the count so far is stored and the call fails with ERROR_IO_INCOMPLETE.
ZRAPI BOOL GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred,
                               BOOL bWait);
// Ends the handle's pending transfers with ERROR_OPERATION_ABORTED (nothing to do for files).
ZRAPI BOOL CancelIo(HANDLE hFile);
