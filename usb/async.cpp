// Asynchronous writes: one writer thread per handle, its record, its state and its cancellation.
#include <algorithm>

#include "usb_port.h"

namespace {

constexpr DWORD kStandardAsyncFloor = 1000;
constexpr DWORD kVendorAsyncFloor = 180000;

// Ends a writer whose thread has returned (or never ran): its thread handle, the count and the
// record. Call under the lock; whoever calls it owns the record, so the handle is closed once.
void retire(UsbPortHandle* h, UsbAsyncWrite* record) {
    CloseIfOpen(record->thread);
    CountWriter(h, -1);
    if (h->backEnd == kBackEndVendor) VendorFinishAsync(h, record);
    GlobalFree(record);
    if (h->async == record) h->async = nullptr;
    if (h->async == nullptr) h->state &= ~kStateAsyncRunning;
}

}  // namespace

LONG StartAsyncWrite(UsbPortHandle* h, HGLOBAL self, USBIO_SLOT* block) {
    auto data = reinterpret_cast<HGLOBAL>(block[0]);
    auto offset = static_cast<DWORD>(block[1]);
    auto length = static_cast<DWORD>(block[2]);
    auto timeout = static_cast<DWORD>(block[3]);
    bool standard = h->backEnd == kBackEndStandard;
    {
        UsbLockGuard lock;
        // A second writer would take over the running writer's record.
        if (h->async) return USBIO_ERR_ARGUMENT;
    }
    auto* record = static_cast<UsbAsyncWrite*>(GlobalAlloc(GPTR, sizeof(UsbAsyncWrite)));
    if (record == nullptr) return USBIO_ERR_MEMORY;
    if (data == nullptr || GlobalLock(data) == nullptr) {
        GlobalFree(record);
        return USBIO_ERR_DATA_LOCK;
    }
    GlobalUnlock(data);
    // The writer reads offset + length bytes of the block; more than it holds is refused.
    if (static_cast<ULONGLONG>(offset) + length > GlobalSize(data)) {
        GlobalFree(record);
        return USBIO_ERR_ARGUMENT;
    }
    record->data = data;
    record->offset = offset;
    record->remaining = length;
    record->written = 0;
    record->timeout = std::max(timeout, standard ? kStandardAsyncFloor : kVendorAsyncFloor);
    record->thread = INVALID_HANDLE_VALUE;
    if (!standard) {
        LONG r = VendorPrepareAsync(h, record);
        if (r != USBIO_OK) {
            GlobalFree(record);
            return r;
        }
    }
    CountWriter(h, +1);
    UsbLockGuard lock;
    // A handle being closed takes no new writer (its close has stopped the last one), and a writer
    // started meanwhile by another thread keeps its record.
    if (h->size != kUsbPortHandleSize || h->async) {
        LONG refused = h->async ? USBIO_ERR_ARGUMENT : USBIO_ERR_HANDLE;
        retire(h, record);
        return refused;
    }
    h->async = record;
    h->state |= kStateAsyncRunning;
    record->flags |= kAsyncRunning;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, standard ? StdWriterThread : VendorWriterThread, self, 0, &id);
    if (thread == nullptr) {
        // No thread: nothing runs, so the record goes at once (the system error is not a result).
        record->flags &= ~kAsyncRunning;
        retire(h, record);
        return USBIO_ERR_MEMORY;
    }
    SetThreadPriority(thread, THREAD_PRIORITY_NORMAL);
    record->thread = thread;
    return USBIO_OK;
}

LONG AsyncWriteState(UsbPortHandle* h, USBIO_SLOT* block) {
    auto* finished = reinterpret_cast<DWORD*>(block[0]);
    auto* written = reinterpret_cast<DWORD*>(block[1]);
    UsbLockGuard lock;
    UsbAsyncWrite* record = h->async;
    if (record == nullptr) return USBIO_ERR_HANDLE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeThread(record->thread, &code);
    if ((record->flags & kAsyncRunning) && code == STILL_ACTIVE) {
        if (finished) *finished = 0;
        if (written) *written = record->written;
        return USBIO_OK;
    }
    // The running flag clears just before the thread returns; its exit code is the result, so
    // wait for the return (the thread takes no lock after clearing the flag).
    WaitForSingleObject(record->thread, INFINITE);
    GetExitCodeThread(record->thread, &code);
    if (finished) *finished = 1;
    if (written) *written = record->written;
    LONG result = static_cast<LONG>(code) < 0 ? static_cast<LONG>(code) : USBIO_OK;
    retire(h, record);
    return result;
}

LONG CancelAsyncWrite(UsbPortHandle* h) {
    UsbAsyncWrite* record;
    {
        UsbLockGuard lock;
        record = h->async;
        if (record == nullptr || !(record->flags & kAsyncRunning)) return USBIO_OK;
        h->state |= kStateCancel;
    }
    // A state query or a close on another thread may take the record meanwhile: a record that has
    // left the handle is a write that has finished.
    for (;;) {
        {
            UsbLockGuard lock;
            if (h->async != record || !(record->flags & kAsyncRunning)) {
                // A close that took the record still needs its own cancel request standing.
                if (h->async == record) h->state &= ~kStateCancel;
                return USBIO_OK;
            }
        }
        Sleep(1);
    }
}

void StopAsyncWrite(UsbPortHandle* h) {
    UsbAsyncWrite* record;
    HANDLE thread;
    {
        UsbLockGuard lock;
        record = h->async;
        if (record == nullptr) return;
        // The record is this call's from here: a state query meanwhile answers as for a handle
        // without a write, and neither it nor the record's thread handle is touched by anyone else.
        h->async = nullptr;
        h->state |= kStateCancel;
        record->flags |= kAsyncCancel;
        thread = record->thread;
    }
    // The maker's driver holds a transfer until its time-out; ask it to let go now.
    if (h->backEnd == kBackEndVendor) VendorAbortTransfers(h);
    if (IsOpen(thread)) WaitForSingleObject(thread, INFINITE);
    UsbLockGuard lock;
    retire(h, record);
    h->state &= ~kStateCancel;
}

UsbAsyncWrite* WriterRecord(UsbPortHandle* h) {
    UsbLockGuard lock;
    return h->async;
}
