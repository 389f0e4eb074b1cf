// The monitor's side of the device-access library: blocks of pointer-sized slots per operation.
#include "device_access.h"

namespace {

// Wraps each device operation in a function that packs its arguments into a slot array, calls
// DeviceIO_IF and reads the answers back from the same array. DevOpen stores the handle in
// port->hDevice, which the other device calls pass on, so it must come first. The slot positions
// are the contract with the library and differ per operation. No function here takes the monitor's
// lock.
template <typename T>
DEVIO_SLOT Slot(T* p) {
    return reinterpret_cast<DEVIO_SLOT>(p);
}

DWORD Low(DEVIO_SLOT v) { return static_cast<DWORD>(v); }

}  // namespace

LONG DevOpen(MonitorPort* port, DeviceOpenInfo* info) {
    ULONG_PTR mode = port->dwPortType == 1 ? DEVIO_MODE_PARALLEL : DEVIO_MODE_DEFAULT;
    DEVIO_SLOT b[8] = {Slot(port->pszPrinterName), Slot(port->pszPortName), 0, 0, Slot(info), 0, 0, 0};
    LONG r = DeviceIO_IF(DEVIO_OPEN, mode, b);
    if (r != DEVIO_OK) {
        port->hDevice = 0;
        return r;
    }
    // The library answers in slots 2 and 5, read only on success. A failed open leaves
    // pDeviceBlock as it was.
    port->hDevice = b[2];
    port->pDeviceBlock = reinterpret_cast<void*>(b[5]);
    return r;
}

// The handle is forgotten even when the close fails, so a close cannot be retried. The device
// block stays until DevFreeDeviceBlock.
LONG DevClose(MonitorPort* port) {
    LONG r = DeviceIO_IF(DEVIO_CLOSE, port->hDevice, nullptr);
    port->hDevice = 0;
    return r;
}

void DevFreeDeviceBlock(MonitorPort* port) {
    if (!port->pDeviceBlock) return;
    HGLOBAL h = GlobalHandle(port->pDeviceBlock);
    // When no handle is found nothing is freed, but the pointer is still dropped.
    if (h) {
        GlobalUnlock(h);
        GlobalFree(h);
    }
    port->pDeviceBlock = nullptr;
}

LONG DevAllocBuffer(MonitorPort* port, DWORD size, ULONG_PTR* buffer, DWORD* allocated) {
    DEVIO_SLOT b[3] = {0, size, 0};
    LONG r = DeviceIO_IF(DEVIO_ALLOC_BUFFER, port->hDevice, b);
    *buffer = r == DEVIO_OK ? b[0] : 0;
    *allocated = r == DEVIO_OK ? Low(b[2]) : 0;
    return r;
}

LONG DevGrowBuffer(MonitorPort* port, ULONG_PTR* buffer, DWORD size, DWORD* allocated) {
    DEVIO_SLOT b[3] = {*buffer, size, 0};
    LONG r = DeviceIO_IF(DEVIO_GROW_BUFFER, port->hDevice, b);
    // Unlike DevAllocBuffer, a failure leaves both outputs untouched, so the caller keeps its old
    // buffer and size.
    if (r == DEVIO_OK) {
        *buffer = b[0];
        *allocated = Low(b[2]);
    }
    return r;
}

LONG DevFreeBuffer(MonitorPort* port, ULONG_PTR* buffer) {
    DEVIO_SLOT b[2] = {*buffer, 0};
    LONG r = DeviceIO_IF(DEVIO_FREE_BUFFER, port->hDevice, b);
    // The caller's handle is cleared only if the library really freed the buffer.
    if (r == DEVIO_OK) *buffer = 0;
    return r;
}

LONG DevFillBuffer(MonitorPort* port, ULONG_PTR buffer, DWORD offset, const void* data, DWORD length,
                   DWORD* copied) {
    DEVIO_SLOT b[6] = {buffer, offset, Slot(data), length, 0, 1};
    LONG r = DeviceIO_IF(DEVIO_FILL_BUFFER, port->hDevice, b);
    // The count is passed on even when the call failed, and it is not capped at length.
    if (copied) *copied = Low(b[4]);
    return r;
}

// Reports the written count even on failure, so a partial write is not lost. It is capped at
// length: an answer of 5000 for 4096 bytes becomes 4096.
LONG DevWrite(MonitorPort* port, const void* data, DWORD length, DWORD* written, DWORD timeoutMs) {
    DEVIO_SLOT b[4] = {Slot(data), length, 0, timeoutMs};
    LONG r = DeviceIO_IF(DEVIO_WRITE, port->hDevice, b);
    *written = Low(b[2]) < length ? Low(b[2]) : length;
    return r;
}

LONG DevRead(MonitorPort* port, void* buffer, DWORD length, DWORD* read) {
    DEVIO_SLOT b[4] = {Slot(buffer), length, 0, 0};
    LONG r = DeviceIO_IF(DEVIO_READ, port->hDevice, b);
    // Never believe more than was asked for.
    *read = r == DEVIO_OK ? (Low(b[2]) < length ? Low(b[2]) : length) : 0;
    return r;
}

LONG DevStartSend(MonitorPort* port, ULONG_PTR buffer, DWORD offset, DWORD length, DWORD timeoutMs) {
    DEVIO_SLOT b[5] = {buffer, offset, length, 0, timeoutMs};
    return DeviceIO_IF(DEVIO_START_SEND, port->hDevice, b);
}

LONG DevPollSend(MonitorPort* port, ULONG_PTR buffer, DWORD length, BOOL* finished, DWORD* sent) {
    // Slots 1 and 3 start at 0, so if the library leaves them alone the send reads as unfinished
    // with nothing sent.
    DEVIO_SLOT b[4] = {buffer, 0, length, 0};
    LONG r = DeviceIO_IF(DEVIO_POLL_SEND, port->hDevice, b);
    *finished = b[1] != 0;
    *sent = Low(b[3]) < length ? Low(b[3]) : length;
    return r;
}

LONG DevCancelSend(MonitorPort* port) {
    DEVIO_SLOT b[2] = {DEVIO_CONTROL_CANCEL_SEND, 0};
    return DeviceIO_IF(DEVIO_CONTROL, port->hDevice, b);
}

// The length can equal size and no terminator is added here; ReadDeviceId adds its own.
LONG DevDeviceId(MonitorPort* port, char* buffer, DWORD size, DWORD* length, DWORD timeoutMs) {
    DEVIO_SLOT b[4] = {Slot(buffer), size, 0, timeoutMs};
    LONG r = DeviceIO_IF(DEVIO_DEVICE_ID, port->hDevice, b);
    *length = r == DEVIO_OK ? (Low(b[2]) < size ? Low(b[2]) : size) : 0;
    return r;
}

LONG DevReset(MonitorPort* port) {
    DEVIO_SLOT b[1] = {50};
    return DeviceIO_IF(DEVIO_RESET, port->hDevice, b);
}

LONG DevUsbReset(MonitorPort* port) {
    BYTE data[4] = {1, 0, 0, 0};
    DEVIO_SLOT request[2] = {Slot(data), 4};
    // The control block points to a second block, which holds the data's address and its length of
    // 4. All three are locals, valid only during the call.
    DEVIO_SLOT b[2] = {DEVIO_CONTROL_USB_RESET, Slot(request)};
    return DeviceIO_IF(DEVIO_CONTROL, port->hDevice, b);
}

LONG DevPortStatus(MonitorPort* port, BYTE* status) {
    // The slot carries the address of the caller's byte, so the answer arrives there and not in
    // the block.
    DEVIO_SLOT b[1] = {Slot(status)};
    return DeviceIO_IF(DEVIO_PORT_STATUS, port->hDevice, b);
}
