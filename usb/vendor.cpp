// The back end of the maker's own USB driver: a control device named after the port, two pipe
// devices and the driver's private control requests.
#include <algorithm>
#include <cstring>

#include "usb_port.h"

namespace {

constexpr DWORD kWriteTimeoutFloor = 5000;
constexpr DWORD kDeviceIdPauseMs = 500;
constexpr DWORD kStatusPollMs = 300;
constexpr DWORD kFailedChunkPauseMs = 10;

// Opened without FILE_FLAG_OVERLAPPED, so the DeviceIoControl calls in control can pass no
// OVERLAPPED and block until the request ends.
HANDLE openControl(LPCWSTR name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}

// The pair kept in the handle is overlapped so that the shared loops can poll it. A pipe opened
// for a single call is not: there ReadFile and WriteFile return only when the transfer has ended.
HANDLE openPipe(LPCWSTR name, bool write, bool overlapped) {
    return CreateFileW(name, write ? GENERIC_WRITE : GENERIC_READ, write ? FILE_SHARE_WRITE : FILE_SHARE_READ,
                       nullptr, OPEN_EXISTING, overlapped ? FILE_FLAG_OVERLAPPED : 0, nullptr);
}

// Both pipes or neither: a vendor port works without them (writes and reads open their own).
void openPipes(UsbPortHandle* h) {
    h->writePipe = openPipe(h->writePipeName, true, true);
    h->readPipe = openPipe(h->readPipeName, false, true);
    if (IsOpen(h->writePipe) && IsOpen(h->readPipe)) return;
    CloseIfOpen(h->writePipe);
    CloseIfOpen(h->readPipe);
}

// Opens the new control device before dropping the old one, so a failure leaves the handle as it
// was. True only promises a control device: openPipes may have left both pipes closed, and a
// caller that needs one must look.
bool reconnect(UsbPortHandle* h) {
    HANDLE fresh = openControl(h->devicePath);
    if (!IsOpen(fresh)) return false;
    CloseIfOpen(h->control);
    h->control = fresh;
    CloseIfOpen(h->writePipe);
    CloseIfOpen(h->readPipe);
    openPipes(h);
    return true;
}

// A control request; one reconnect and one retry when it fails with a real error.
bool control(UsbPortHandle* h, DWORD code, LPVOID in, DWORD inLength, LPVOID out, DWORD outLength, DWORD* returned) {
    DWORD n = 0;
    bool ok = DeviceIoControl(h->control, code, in, inLength, out, outLength, &n, nullptr) != FALSE;
    if (!ok) {
        DWORD error = GetLastError();
        // The retry reads h->control afresh because reconnect has replaced it. If the retry fails
        // as well, its own error is the one left for GetLastError.
        if (NeedsReconnect(error) && reconnect(h)) ok = DeviceIoControl(h->control, code, in, inLength, out, outLength, &n, nullptr) != FALSE;
        else SetLastError(error);  // the request's reason, not the reopen's
    }
    if (returned) *returned = n;
    return ok;
}

// The callers ignore the result, so a refused time-out does not keep the request that follows from
// being tried.
bool setTimeout(UsbPortHandle* h, DWORD ms) { return control(h, IOCTL_ZRUSB_SET_TIMEOUT, &ms, sizeof ms, nullptr, 0, nullptr); }

// The status byte with the status time-out; cached in the handle.
bool queryStatus(UsbPortHandle* h, BYTE* status) {
    // One lock covers both requests, so no other locked call can set its own time-out between
    // them. An answer of no bytes is a failure and leaves lastStatus unchanged.
    UsbLockGuard lock;
    setTimeout(h, h->settings.StatusCheckTimeout);
    BYTE answer = 0;
    DWORD n = 0;
    if (!control(h, IOCTL_ZRUSB_STATUS, nullptr, 0, &answer, 1, &n) || n == 0) return false;
    h->lastStatus = answer;
    if (status) *status = answer;
    return true;
}

// Anything but a ready status, a failed query included, stops the pending write. The check flag
// has no effect here, and RestartTimer is not used by this back end.
PollVerdict pollStatus(UsbPortHandle* h, bool) {
    BYTE status = 0;
    return queryStatus(h, &status) && status == kStatusReady ? PollVerdict::Continue : PollVerdict::Stop;
}

// The request goes to the control device and names no pipe, so the pipe argument that the shared
// signature demands is left unused.
void abortTransfers(UsbPortHandle* h, HANDLE) { control(h, IOCTL_ZRUSB_ABORT, nullptr, 0, nullptr, 0, nullptr); }

constexpr WritePort kWritePort = {pollStatus, abortTransfers};

// Takes no lock itself; VendorRead holds it around the whole read loop. A request that succeeds
// without returning a byte leaves answer at 0 and so means nothing is waiting.
bool dataWaiting(UsbPortHandle* h, bool* waiting) {
    setTimeout(h, h->settings.StatusCheckTimeout);
    BYTE answer = 0;
    DWORD n = 0;
    if (!control(h, IOCTL_ZRUSB_DATA_WAITING, nullptr, 0, &answer, 1, &n)) return false;
    *waiting = answer != 0;
    return true;
}

constexpr ReadPort kReadPort = {10, dataWaiting, abortTransfers};

// One chunk: BusyCheck, the status first, then the watched write.
LONG writeChunk(UsbPortHandle* h, const BYTE* data, DWORD length, DWORD timeout, DWORD* written, DWORD* sysError) {
    *written = 0;
    *sysError = ERROR_SUCCESS;
    if (h->settings.BusyCheck == 0) return USBIO_ERR_BUSY;
    BYTE status = 0;
    // *sysError stays ERROR_SUCCESS on this path, so the result chosen here reaches VendorWrite's
    // caller unchanged.
    if (!queryStatus(h, &status)) return IsGoneError(GetLastError()) ? USBIO_ERR_GONE : USBIO_ERR_NOT_READY;
    if (status != kStatusReady) return USBIO_ERR_NOT_READY;
    return PollWrite(h, kWritePort, data, length, timeout, true, written, sysError);
}

// VendorClose works on the handle's fields, so it must run while the memory is still locked; only
// then is the block unlocked and freed.
void discard(HGLOBAL mem, UsbPortHandle* h) {
    VendorClose(h);
    GlobalUnlock(mem);
    GlobalFree(mem);
}

}  // namespace

// The control device is opened first, so a port this driver does not serve fails before anything
// is allocated. A port name "USB001:" gives the device name \\.\USB001. From NewPortHandle on, a
// failure must go through discard.
LONG VendorOpen(HGLOBAL* out, LPCWSTR printerName, LPCWSTR portName) {
    std::u16string name = u"\\\\.\\" + PortWithoutColon(portName);
    HANDLE device = openControl(name.c_str());
    if (!IsOpen(device)) return USBIO_ERR_ARGUMENT;
    HGLOBAL mem = nullptr;
    UsbPortHandle* h = NewPortHandle(&mem, kBackEndVendor);
    if (h == nullptr) {
        CloseHandle(device);
        return USBIO_ERR_ARGUMENT;
    }
    // Marks these as not open, because a failed open hands the half-filled handle to VendorClose.
    h->device = h->writePipe = h->readPipe = h->mutex = INVALID_HANDLE_VALUE;
    h->control = device;
    // Settings come before NamePipes, which orders the names by PipeDirection, and before
    // queryStatus, which needs StatusCheckTimeout.
    LoadUsbSettings(h, printerName);
    h->devicePath = CopyText(name.c_str());
    if (h->devicePath == nullptr || !NamePipes(h, name.c_str())) return discard(mem, h), USBIO_ERR_MEMORY;
    openPipes(h);
    // The result is ignored: a printer that does not answer can still be opened, and a good answer
    // fills lastStatus.
    queryStatus(h, nullptr);
    return HandOverPortHandle(mem, h, out);
}

// Also cleans up after a failed open. It does not free the handle's own memory; that stays with
// the caller, as in discard.
void VendorClose(UsbPortHandle* h) {
    CloseIfOpen(h->control);
    CloseIfOpen(h->writePipe);
    CloseIfOpen(h->readPipe);
    CloseIfOpen(h->mutex);
    FreeText(h->devicePath);
    FreeText(h->writePipeName);
    FreeText(h->readPipeName);
}

LONG VendorWrite(UsbPortHandle* h, const BYTE* data, DWORD length, DWORD* written, DWORD timeout) {
    if (written) *written = 0;
    // With no pipe kept in the handle, one is opened for this call and closed again at the end.
    bool perCall = !IsOpen(h->writePipe);
    if (perCall) {
        h->writePipe = openPipe(h->writePipeName, true, false);
        if (!IsOpen(h->writePipe)) return USBIO_ERR_GONE;
    }
    // A time-out of 0 takes the setting, then the floor applies: 1000 becomes 5000, while 8000
    // stays.
    timeout = std::max(timeout ? timeout : h->settings.WriteRetryTimeout, kWriteTimeoutFloor);
    DWORD block = h->settings.TransferBlockSize;
    DWORD total = 0;
    LONG r = USBIO_OK;
    {
        // Held over all chunks so that no other locked call comes between them. queryStatus and
        // PollWrite take the lock again inside, so it must let the same thread enter twice.
        UsbLockGuard lock;
        while (total < length) {
            DWORD chunk = std::min(block, length - total);
            DWORD done = 0;
            DWORD error = ERROR_SUCCESS;
            r = writeChunk(h, data + total, chunk, timeout, &done, &error);
            total += done;
            // A chunk that ends without error but short still fails the call. Its bytes are
            // already in total, so *written tells the caller how far the data got.
            if (r == USBIO_OK && done < chunk) r = USBIO_ERR_INCOMPLETE;
            if (r != USBIO_OK) {
                if (IsGoneError(error)) r = USBIO_ERR_GONE;
                break;
            }
        }
    }
    if (perCall) CloseIfOpen(h->writePipe);
    if (written) *written = total;
    return r;
}

LONG VendorRead(UsbPortHandle* h, BYTE* buffer, DWORD length, DWORD* read, DWORD timeout) {
    if (read) *read = 0;
    bool perCall = !IsOpen(h->readPipe);
    if (perCall) {
        h->readPipe = openPipe(h->readPipeName, false, false);
        if (!IsOpen(h->readPipe)) return USBIO_ERR_GONE;
    }
    if (timeout == 0) timeout = h->settings.ReadRetryTimeout;
    DWORD total = 0;
    DWORD error = ERROR_SUCCESS;
    LONG r;
    {
        UsbLockGuard lock;
        r = ReadLoop(h, kReadPort, buffer, length, timeout, &total, &error);
        // A time-out leaves ERROR_SUCCESS or ERROR_IO_PENDING and is not retried. After a real
        // error the loop runs once more on the new handles, and total carries over, so bytes
        // already read are kept.
        if (r != USBIO_OK && NeedsReconnect(error) && reconnect(h)) {
            // reconnect may have left the pipes closed; the read pipe is then opened for this call
            // only, and perCall sees to its closing.
            if (!IsOpen(h->readPipe)) h->readPipe = openPipe(h->readPipeName, false, false), perCall = true;
            r = IsOpen(h->readPipe) ? ReadLoop(h, kReadPort, buffer, length, timeout, &total, &error) : USBIO_ERR_GONE;
        }
    }
    if (r != USBIO_OK && IsGoneError(error)) r = USBIO_ERR_GONE;
    if (perCall) CloseIfOpen(h->readPipe);
    if (read) *read = total;
    return r;
}

// Waits for the lock, so during a VendorWrite it gets through only after that call ends. A writer
// thread does not hold the lock while it watches a chunk, so its transfer can be cut short.
void VendorAbortTransfers(UsbPortHandle* h) {
    UsbLockGuard lock;
    abortTransfers(h, h->writePipe);
}

// A pipe that is already open is used as it is. The flag in the record notes one opened here, so
// that VendorFinishAsync closes no other.
LONG VendorPrepareAsync(UsbPortHandle* h, UsbAsyncWrite* record) {
    if (IsOpen(h->writePipe)) return USBIO_OK;
    h->writePipe = openPipe(h->writePipeName, true, false);
    if (!IsOpen(h->writePipe)) return USBIO_ERR_GONE;
    record->pipeOpenedForWrite = TRUE;
    return USBIO_OK;
}

void VendorFinishAsync(UsbPortHandle* h, UsbAsyncWrite* record) {
    if (record->pipeOpenedForWrite) CloseIfOpen(h->writePipe);
    record->pipeOpenedForWrite = FALSE;
}

// Sends the record's data chunk by chunk, with the lock free between chunks so that a cancel or a
// status call can get in. It frees neither record nor data, and its result is the thread's exit
// code.
DWORD WINAPI VendorWriterThread(LPVOID parameter) {
    auto self = static_cast<HGLOBAL>(parameter);
    auto* h = static_cast<UsbPortHandle*>(GlobalLock(self));
    UsbAsyncWrite* record = WriterRecord(h);
    if (record == nullptr) {
        GlobalUnlock(self);
        return static_cast<DWORD>(USBIO_ERR_INCOMPLETE);
    }
    auto* data = static_cast<BYTE*>(GlobalLock(record->data));
    // If the data cannot be locked, the loop is skipped, but the running flag below is still
    // cleared.
    LONG r = data ? USBIO_OK : USBIO_ERR_DATA_LOCK;
    DWORD progressTimer = GetTickCount();
    DWORD statusTimer = progressTimer;
    DWORD offset = record->offset;
    while (data && record->remaining > 0) {
        {
            UsbLockGuard lock;
            // A cancel is noticed between chunks and leaves r at USBIO_OK.
            if (record->flags & kAsyncCancel) break;
        }
        DWORD chunk = std::min(h->settings.TransferBlockSize, record->remaining);
        DWORD done = 0;
        DWORD error = ERROR_SUCCESS;
        LONG cr = writeChunk(h, data + offset, chunk, record->timeout, &done, &error);
        {
            UsbLockGuard lock;
            record->written += done;
            record->remaining -= done;
        }
        // A partly written chunk counts too: if 1000 of 4096 bytes went out, the next try starts
        // at byte 1000.
        offset += done;
        // A failed chunk does not end the job. It is tried again after a short pause until
        // record->timeout passes without a chunk that succeeded.
        if (cr == USBIO_OK) progressTimer = GetTickCount();
        else Sleep(kFailedChunkPauseMs);
        if (Since(statusTimer) >= kStatusPollMs) {
            statusTimer = GetTickCount();
            BYTE status = 0;
            if (!queryStatus(h, &status) || status != kStatusReady) {
                r = USBIO_ERR_BUSY;
                break;
            }
        }
        if (Since(progressTimer) >= record->timeout) {
            r = USBIO_ERR_ASYNC_TIMEOUT;
            break;
        }
    }
    if (data) GlobalUnlock(record->data);
    {
        UsbLockGuard lock;
        // The thread's last use of the record. The data are unlocked before this, so whoever sees
        // the flag cleared finds them released.
        record->flags &= ~kAsyncRunning;
    }
    GlobalUnlock(self);
    return static_cast<DWORD>(r);
}

LONG VendorDeviceId(UsbPortHandle* h, BYTE* buffer, DWORD size, DWORD* length, DWORD timeout) {
    if (length) *length = 0;
    {
        UsbLockGuard lock;
        setTimeout(h, h->settings.DeviceIDReadTimeout);
    }
    DWORD start = GetTickCount();
    DWORD n = 0;
    for (;;) {
        bool ok;
        {
            // Locked for each try and not for the whole wait, so other calls can run during the
            // pauses.
            UsbLockGuard lock;
            ok = control(h, IOCTL_ZRUSB_DEVICE_ID, nullptr, 0, buffer, size, &n);
        }
        if (!ok) return USBIO_ERR_DEVICE_ID;
        // An answer without both length bytes is asked for again until the time-out; a failed
        // request ends the call at once.
        if (n >= 2) break;
        if (Since(start) >= timeout) return USBIO_ERR_DEVICE_ID;
        // With DeviceIDReadTimeout 1000 and timeout 3000 the pause is 500 ms; with timeout 1200
        // there is no room for that, and it is 1 ms.
        Sleep(h->settings.DeviceIDReadTimeout + kDeviceIdPauseMs < timeout ? kDeviceIdPauseMs : 1);
    }
    // The length counts its own two bytes; one that cannot be, or that runs past the buffer, is
    // a failed answer rather than a length to copy by.
    DWORD total = (static_cast<DWORD>(buffer[0]) << 8) | buffer[1];
    if (total < 2 || total > size) return USBIO_ERR_DEVICE_ID;
    // Takes the smaller of the announced and the received text: a length of 66 with 40 bytes
    // received gives 38.
    DWORD text = std::min(total - 2, n - 2);
    std::memmove(buffer, buffer + 2, text);
    // The zero fits because total is at most size, which keeps text at size - 2 or less.
    buffer[text] = 0;
    if (length) *length = text;
    return USBIO_OK;
}

LONG VendorSoftReset(UsbPortHandle* h, DWORD timeout) {
    UsbLockGuard lock;
    setTimeout(h, timeout);
    return control(h, IOCTL_ZRUSB_SOFT_RESET, nullptr, 0, nullptr, 0, nullptr) ? USBIO_OK : USBIO_ERR_ARGUMENT;
}

LONG VendorStatus(UsbPortHandle* h, BYTE* status, DWORD timeout) {
    UsbLockGuard lock;
    // While an asynchronous write runs, the caller gets the cached status and the device is not
    // asked; the writer thread renews that value through queryStatus.
    if (h->state & kStateAsyncRunning) {
        *status = h->lastStatus;
        return USBIO_OK;
    }
    setTimeout(h, timeout);
    BYTE answer = 0;
    DWORD n = 0;
    if (!control(h, IOCTL_ZRUSB_STATUS, nullptr, 0, &answer, 1, &n) || n == 0) return USBIO_ERR_STATUS;
    h->lastStatus = answer;
    *status = answer;
    return USBIO_OK;
}

LONG VendorDescriptor(UsbPortHandle* h, BYTE* buffer, DWORD size, DWORD* length, DWORD timeout, DWORD kind) {
    if (length) *length = 0;
    UsbLockGuard lock;
    setTimeout(h, timeout ? timeout : h->settings.DescriptorReadTimeout);
    // Any kind other than 0 asks for the configuration descriptor.
    DWORD code = kind != 0 ? IOCTL_ZRUSB_CONFIG_DESCRIPTOR : IOCTL_ZRUSB_DEVICE_DESCRIPTOR;
    DWORD n = 0;
    if (!control(h, code, nullptr, 0, buffer, size, &n)) return USBIO_ERR_DESCRIPTOR;
    if (length) *length = n;
    return USBIO_OK;
}
