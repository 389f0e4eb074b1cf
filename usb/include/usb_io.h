// The USB access library's one entry point, USB_IO_IF, for printing to USB printer ports: the
// operation codes, the argument blocks and the results.
//
// The block is an array of pointer-sized slots; "out" slots hold the address that receives the
// value. Strings are wide (UTF-16).
#pragma once

#include "zrwin.h"

#if defined(ZRUSB_BUILD)
#define ZRUSB_API extern "C" __attribute__((visibility("default")))
#else
#define ZRUSB_API extern "C"
#endif

typedef ULONG_PTR USBIO_SLOT;

// Operation codes and their blocks.
#define USBIO_OPEN 1          // handle arg: HGLOBAL* out; {LPCWSTR printer, LPCWSTR port, mode}
#define USBIO_CLOSE 2         // —
#define USBIO_WRITE 3         // {data, length, DWORD* written, time-out ms}
#define USBIO_READ 4          // {buffer, length, DWORD* read, time-out ms}
#define USBIO_ASYNC_WRITE 5   // {HGLOBAL data, offset, length, time-out ms}
#define USBIO_ASYNC_STATE 6   // {DWORD* finished, DWORD* written}
#define USBIO_NOP_7 7
#define USBIO_NOP_8 8
#define USBIO_CHECK_HANDLE 9  // —
#define USBIO_DEVICE_ID 10    // {buffer, size, DWORD* length, time-out ms}
#define USBIO_SOFT_RESET 11   // {time-out ms (maker's driver)}
#define USBIO_STATUS 12       // {BYTE* status, time-out ms (maker's driver)}
#define USBIO_DESCRIPTOR 13   // {buffer, size, DWORD* length, time-out ms, kind}
#define USBIO_EXTENDED 3000   // {sub-operation, argument block pointer}

// Sub-operations of USBIO_EXTENDED (printing-class ports only). The vendor requests answer with
// the control's success: nonzero when the printer took the request, 0 when it did not.
#define USBIO_EXT_CANCEL_ASYNC 1   // argument unused; 0
#define USBIO_EXT_VENDOR_SET 100   // argument {data, length}
#define USBIO_EXT_VENDOR_GET 101   // argument {in data, in length, out buffer, out size}

// Open mode refused by the library.
#define USBIO_MODE_REFUSED 2

// Results.
typedef enum UsbIoError {
    USBIO_OK = 0,
    USBIO_ERR_ARGUMENT = -101,      // bad argument, unknown back end, device did not open
    USBIO_ERR_HANDLE = -103,        // bad or closed handle, no device, no asynchronous write
    USBIO_ERR_DATA_LOCK = -104,     // the caller's data could not be locked
    USBIO_ERR_MODE = -130,          // open mode 2 refused
    USBIO_ERR_INCOMPLETE = -132,    // transfer incomplete
    USBIO_ERR_BUSY = -133,          // printer not ready during a write (every write when BusyCheck is 0)
    USBIO_ERR_READ_START = -134,    // read not started
    USBIO_ERR_NOT_READY = -135,     // printer not ready before a write
    USBIO_ERR_MEMORY = -140,        // out of memory
    USBIO_ERR_ASYNC_TIMEOUT = -151, // asynchronous write timed out
    USBIO_ERR_GONE = -160,          // device gone
    USBIO_ERR_DEVICE_ID = -170,     // device ID failed
    USBIO_ERR_STATUS = -172,        // status failed
    USBIO_ERR_DESCRIPTOR = -173     // descriptor failed
} UsbIoError;

ZRUSB_API LONG USB_IO_IF(DWORD operation, ULONG_PTR handle, USBIO_SLOT* block);
