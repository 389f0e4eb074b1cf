// The device-access library's single entry point, as the monitors call it. The block is an array
// of pointer-sized slots; "out" slots are written in place.
#pragma once

#include "zrwin.h"

#if defined(ZRDVA_BUILD)
#define ZRDVA_API extern "C" __attribute__((visibility("default")))
#else
#define ZRDVA_API extern "C"
#endif

typedef ULONG_PTR DEVIO_SLOT;

// Operation codes.
#define DEVIO_OPEN 1
#define DEVIO_CLOSE 2
#define DEVIO_ALLOC_BUFFER 3
#define DEVIO_GROW_BUFFER 4
#define DEVIO_FREE_BUFFER 5
#define DEVIO_FILL_BUFFER 6
#define DEVIO_WRITE 8
#define DEVIO_READ 9
#define DEVIO_START_SEND 10
#define DEVIO_POLL_SEND 11
#define DEVIO_DEVICE_ID 13
#define DEVIO_RESET 14
#define DEVIO_PORT_STATUS 15
#define DEVIO_CONTROL 30000

// Sub-operations of DEVIO_CONTROL (first slot).
#define DEVIO_CONTROL_CANCEL_SEND 1
#define DEVIO_CONTROL_USB_RESET 100

// Open modes (the handle argument of DEVIO_OPEN).
#define DEVIO_MODE_PARALLEL 1000
#define DEVIO_MODE_DEFAULT 1

// Results.
#define DEVIO_OK 0
#define DEVIO_BUSY 8
#define DEVIO_DEVICE_GONE (-160)

// Port status byte.
#define DEVIO_STATUS_READY 0x08
#define DEVIO_STATUS_ONLINE 0x10
#define DEVIO_STATUS_NOT_BUSY 0x80

ZRDVA_API LONG DeviceIO_IF(DWORD dwOperation, ULONG_PTR hDevice, DEVIO_SLOT* pBlock);
