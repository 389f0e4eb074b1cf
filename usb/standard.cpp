// The standard USB printing-class back end: the device interface and its two bulk pipes,
// reconnection, chunked writes, reads and the printing-class control requests.
#include <algorithm>

#include "usb_port.h"

namespace {

constexpr DWORD kWriteTimeoutFloor = 1000;
constexpr DWORD kDeviceIdPauseMs = 500;
constexpr DWORD kVendorAnswerSize = 256;
constexpr BYTE kDataWaitingRequest[] = ZR_USB_DATA_WAITING_REQUEST;

// Opens both pipes or neither. Overlapped mode lets a transfer be polled and cancelled while it is
// pending.
bool openPipes(UsbPortHandle* h) {
    h->writePipe = CreateFileW(h->writePipeName, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OVERLAPPED, nullptr);
    h->readPipe = CreateFileW(h->readPipeName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
    if (IsOpen(h->writePipe) && IsOpen(h->readPipe)) return true;
    CloseIfOpen(h->writePipe);
    CloseIfOpen(h->readPipe);
    return false;
}

void closePipes(UsbPortHandle* h) {
    for (HANDLE* pipe : {&h->writePipe, &h->readPipe}) {
        // CancelIo reaches only the requests that the calling thread issued.
        if (IsOpen(*pipe)) CancelIo(*pipe);
        CloseIfOpen(*pipe);
    }
}

// Drops the device and its pipes and finds the port's device again.
bool reconnect(UsbPortHandle* h) {
    CloseIfOpen(h->device);
    closePipes(h);
    LPWSTR path = nullptr;
    HANDLE device = FindUsbDevicePath(h->portName, &path);
    // From here on failure leaves the handle without a device or pipes, but with its old path and
    // names.
    if (!IsOpen(device)) return false;
    FreeText(h->devicePath);
    // The handle takes over the path's memory; StdClose or the next reconnect frees it.
    h->devicePath = path;
    h->device = device;
    if (!NamePipes(h, path) || !openPipes(h)) return false;
    return true;
}

// A control request on the device, retried once after a reconnect.
bool control(UsbPortHandle* h, DWORD code, LPVOID in, DWORD inLength, LPVOID out, DWORD outLength, DWORD* returned) {
    DWORD n = 0;
    if (DeviceIoControl(h->device, code, in, inLength, out, outLength, &n, nullptr)) {
        if (returned) *returned = n;
        return true;
    }
    // Saved at once, because the calls made by reconnect overwrite the thread's last error.
    DWORD error = GetLastError();
    if (!NeedsReconnect(error)) return false;
    if (!reconnect(h)) {
        SetLastError(error);  // the request's reason, not the search's
        return false;
    }
    // If the second try fails, its own error stays as the last error, which StdWrite looks at to
    // tell a gone device from one that is not ready.
    bool ok = DeviceIoControl(h->device, code, in, inLength, out, outLength, &n, nullptr) != FALSE;
    if (returned) *returned = n;
    return ok;
}

// The status byte, without reconnecting; cached in the handle. Call under the lock.
bool queryStatus(UsbPortHandle* h, BYTE* status) {
    // Only the first byte is used. An answer of no bytes counts as a failure and leaves lastStatus
    // as it was.
    BYTE answer[4] = {};
    DWORD n = 0;
    if (!DeviceIoControl(h->device, IOCTL_USBPRINT_GET_LPT_STATUS, nullptr, 0, answer, sizeof answer, &n, nullptr) ||
        n == 0)
        return false;
    h->lastStatus = answer[0];
    if (status) *status = answer[0];
    return true;
}

// May reconnect and so replace the pipes; StdStatus therefore avoids it while an asynchronous
// writer uses them.
bool queryStatusRetrying(UsbPortHandle* h, BYTE* status) {
    BYTE answer[4] = {};
    DWORD n = 0;
    if (!control(h, IOCTL_USBPRINT_GET_LPT_STATUS, nullptr, 0, answer, sizeof answer, &n) || n == 0) return false;
    h->lastStatus = answer[0];
    *status = answer[0];
    return true;
}

// Tells a polled write how to go on. A cancel request wins over any status; otherwise a ready
// printer continues, and check decides whether one that is not ready stops the write or restarts
// its timer.
PollVerdict pollStatus(UsbPortHandle* h, bool check) {
    BYTE status;
    {
        UsbLockGuard lock;
        // The last known status stands in when the query fails.
        status = h->lastStatus;
        queryStatus(h, &status);
        if (h->state & kStateCancel) return PollVerdict::Stop;
    }
    if (status == kStatusReady) return PollVerdict::Continue;
    return check ? PollVerdict::Stop : PollVerdict::RestartTimer;
}

// Must run on the thread that started the transfer, as CancelIo does not touch other threads'
// requests.
void cancelPipe(UsbPortHandle*, HANDLE pipe) { CancelIo(pipe); }

constexpr WritePort kWritePort = {pollStatus, cancelPipe};

bool dataWaiting(UsbPortHandle* h, bool* waiting) {
    // A writable copy, because DeviceIoControl takes its input as a non-const pointer.
    BYTE request[sizeof kDataWaitingRequest];
    std::copy(std::begin(kDataWaitingRequest), std::end(kDataWaitingRequest), request);
    BYTE answer[4] = {};
    DWORD n = 0;
    if (!DeviceIoControl(h->device, IOCTL_USBPRINT_VENDOR_GET_COMMAND, request, sizeof request, answer, sizeof answer,
                         &n, nullptr))
        return false;
    *waiting = answer[0] != 0;
    return true;
}

constexpr ReadPort kReadPort = {1, dataWaiting, cancelPipe};

// Writes in chunks of at most TransferBlockSize; an asynchronous record follows the progress.
LONG writeChunks(UsbPortHandle* h, const BYTE* data, DWORD length, DWORD timeout, bool check, UsbAsyncWrite* record,
                 DWORD* total, DWORD* sysError) {
    *sysError = ERROR_SUCCESS;
    // Never 0, since LoadUsbSettings replaces a zero size; the loop would otherwise make no
    // progress.
    DWORD block = h->settings.TransferBlockSize;
    // Starts at the caller's total, so a second call resumes. With blocks of 4096, 10000 bytes go
    // out as 4096, 4096 and 1808; if the second chunk broke off after 1000 bytes, the next call
    // goes on at 5096.
    while (*total < length) {
        DWORD chunk = std::min(block, length - *total);
        DWORD written = 0;
        LONG r = PollWrite(h, kWritePort, data + *total, chunk, timeout, check, &written, sysError);
        *total += written;
        if (record) {
            // AsyncWriteState reads the progress under the same lock.
            UsbLockGuard lock;
            record->written += written;
            record->remaining -= written;
        }
        // Bytes sent before the failure are already in the total, which keeps them from being
        // repeated.
        if (r != USBIO_OK) return r;
        if (written < chunk) return USBIO_ERR_INCOMPLETE;
    }
    return USBIO_OK;
}

// Releases everything a half-made handle holds.
void discard(HGLOBAL mem, UsbPortHandle* h) {
    // Works at any stage after the handle's fields are set, because StdClose skips what is null or
    // not open.
    StdClose(h);
    GlobalUnlock(mem);
    GlobalFree(mem);
}

}  // namespace

LONG StdOpen(HGLOBAL* out, LPCWSTR printerName, LPCWSTR portName) {
    std::u16string port = PortWithoutColon(portName);
    LPWSTR path = nullptr;
    HANDLE device = FindUsbDevicePath(port.c_str(), &path);
    if (!IsOpen(device)) return USBIO_ERR_ARGUMENT;
    HGLOBAL mem = nullptr;
    UsbPortHandle* h = NewPortHandle(&mem, kBackEndStandard);
    if (h == nullptr) {
        // The handle does not own the device and path yet, so they are released here; once stored
        // in it, discard takes care of them.
        CloseHandle(device);
        FreeText(path);
        return USBIO_ERR_ARGUMENT;
    }
    h->device = device;
    h->devicePath = path;
    // The memory is zero-filled, but an unopened handle is marked by INVALID_HANDLE_VALUE here, so
    // the marks are set before any discard.
    h->writePipe = h->readPipe = h->control = h->mutex = INVALID_HANDLE_VALUE;
    h->portName = CopyText(port.c_str());
    if (h->portName == nullptr) return discard(mem, h), USBIO_ERR_MEMORY;
    // Must come before NamePipes, which reads PipeDirection to decide which pipe is for writing.
    LoadUsbSettings(h, printerName);
    if (!NamePipes(h, path)) return discard(mem, h), USBIO_ERR_MEMORY;
    if (!openPipes(h)) return discard(mem, h), USBIO_ERR_GONE;
    {
        UsbLockGuard lock;
        // Gives lastStatus its first value; a printer that does not answer still opens.
        queryStatus(h, nullptr);
    }
    return HandOverPortHandle(mem, h, out);
}

// Releases what the handle holds but not its own memory, which closePort or discard frees
// afterwards.
void StdClose(UsbPortHandle* h) {
    CloseIfOpen(h->device);
    FreeText(h->devicePath);
    closePipes(h);
    FreeText(h->writePipeName);
    FreeText(h->readPipeName);
    FreeText(h->portName);
    CloseIfOpen(h->mutex);
}

LONG StdWrite(UsbPortHandle* h, const BYTE* data, DWORD length, DWORD* written, DWORD timeout) {
    if (written) *written = 0;
    if (!IsOpen(h->device)) return USBIO_ERR_HANDLE;
    {
        // The lock covers the status check and a possible reconnect, not the transfer, so other
        // threads are not held up for the whole write.
        UsbLockGuard lock;
        BYTE status = 0;
        if (!queryStatusRetrying(h, &status)) return IsGoneError(GetLastError()) ? USBIO_ERR_GONE : USBIO_ERR_NOT_READY;
        if (status != kStatusReady) return USBIO_ERR_NOT_READY;
    }
    // The longest of the three wins: a caller's 500 with a setting of 200 becomes 1000.
    timeout = std::max({timeout, h->settings.WriteRetryTimeout, kWriteTimeoutFloor});
    DWORD total = 0;
    DWORD error = ERROR_SUCCESS;
    LONG r = writeChunks(h, data, length, timeout, true, nullptr, &total, &error);
    // The rest goes out once more after a reconnect; what already went out is not repeated.
    if (r != USBIO_OK && NeedsReconnect(error)) {
        bool again;
        {
            UsbLockGuard lock;
            again = reconnect(h);
        }
        // The total is kept, so only the rest is sent. The error is set anew, so the check below
        // judges this second attempt.
        if (again) r = writeChunks(h, data, length, timeout, true, nullptr, &total, &error);
    }
    if (r != USBIO_OK && IsGoneError(error)) r = USBIO_ERR_GONE;
    if (written) *written = total;
    return r;
}

DWORD WINAPI StdWriterThread(LPVOID parameter) {
    auto self = static_cast<HGLOBAL>(parameter);
    auto* h = static_cast<UsbPortHandle*>(GlobalLock(self));
    // StartAsyncWrite holds the lock until it has stored the thread handle, so this call waits for
    // that. It gives null if a close took the record first.
    UsbAsyncWrite* record = WriterRecord(h);
    if (record == nullptr) {
        GlobalUnlock(self);
        return static_cast<DWORD>(USBIO_ERR_INCOMPLETE);
    }
    auto* data = static_cast<BYTE*>(GlobalLock(record->data));
    LONG r = USBIO_ERR_DATA_LOCK;
    if (data) {
        // The record's time-out was raised to its floor at the start; the registry setting can
        // only lengthen it.
        DWORD timeout = std::max(record->timeout, h->settings.WriteRetryTimeout);
        DWORD total = 0;
        DWORD error = ERROR_SUCCESS;
        // The remaining count is passed by value, so the progress updates do not shorten the
        // length being written. This path makes no second attempt after a reconnect.
        r = writeChunks(h, data + record->offset, record->remaining, timeout, false, record, &total, &error);
        if (r != USBIO_OK && IsGoneError(error)) r = USBIO_ERR_GONE;
        GlobalUnlock(record->data);
    }
    {
        UsbLockGuard lock;
        // A printer that is not ready outranks the other transfer errors, a gone device included;
        // a failed data lock keeps its own result.
        if (data && r != USBIO_OK && h->lastStatus != kStatusReady) r = USBIO_ERR_BUSY;
        // After this block the thread must not take the library lock again: AsyncWriteState holds
        // it while waiting for the thread to end.
        record->flags &= ~kAsyncRunning;
        h->state &= ~kStateCancel;
    }
    GlobalUnlock(self);
    // The exit code carries the result to AsyncWriteState, which casts it back: -132 travels as
    // 0xFFFFFF7C.
    return static_cast<DWORD>(r);
}

LONG StdRead(UsbPortHandle* h, BYTE* buffer, DWORD length, DWORD* read, DWORD timeout) {
    if (read) *read = 0;
    // Held for the whole read, so other operations that need the lock wait until it ends.
    UsbLockGuard lock;
    // While a writer runs and the printer was last seen ready, the read succeeds at once with 0
    // bytes.
    if ((h->state & kStateAsyncRunning) && h->lastStatus == kStatusReady) return USBIO_OK;
    // A time-out of 0 selects the configured one.
    if (timeout == 0) timeout = h->settings.ReadRetryTimeout;
    DWORD total = 0;
    DWORD error = ERROR_SUCCESS;
    LONG r = ReadLoop(h, kReadPort, buffer, length, timeout, &total, &error);
    if (r != USBIO_OK && NeedsReconnect(error) && reconnect(h)) r = ReadLoop(h, kReadPort, buffer, length, timeout, &total, &error);
    if (r != USBIO_OK && IsGoneError(error)) r = USBIO_ERR_GONE;
    if (read) *read = total;
    return r;
}

LONG StdDeviceId(UsbPortHandle* h, BYTE* buffer, DWORD size, DWORD* length, DWORD timeout) {
    if (length) *length = 0;
    DWORD start = GetTickCount();
    for (;;) {
        DWORD n = 0;
        bool ok;
        {
            // Taken anew for each try, so other threads can use the device during the pauses.
            UsbLockGuard lock;
            ok = control(h, IOCTL_PAR_QUERY_DEVICE_ID, nullptr, 0, buffer, size, &n);
        }
        if (!ok) return USBIO_ERR_DEVICE_ID;
        // A successful answer of 0 or 1 bytes holds no ID yet and is asked for again until the
        // time-out; a failed request ends the call at once. A time-out of 0 gives one try.
        if (n > 1) {
            if (length) *length = n;
            return USBIO_OK;
        }
        if (Since(start) >= timeout) return USBIO_ERR_DEVICE_ID;
        // With the default setting of 1000, a time-out above 1500 pauses 500 ms between tries and
        // a shorter one 1 ms.
        Sleep(h->settings.DeviceIDReadTimeout + kDeviceIdPauseMs < timeout ? kDeviceIdPauseMs : 1);
    }
}

LONG StdSoftReset(UsbPortHandle* h) {
    UsbLockGuard lock;
    return control(h, IOCTL_USBPRINT_SOFT_RESET, nullptr, 0, nullptr, 0, nullptr) ? USBIO_OK : USBIO_ERR_ARGUMENT;
}

LONG StdStatus(UsbPortHandle* h, BYTE* status) {
    UsbLockGuard lock;
    // A running writer refreshes lastStatus as it polls, so the cached byte serves; a query here
    // could reconnect and close the pipes it is using.
    if (h->state & kStateAsyncRunning) {
        *status = h->lastStatus;
        return USBIO_OK;
    }
    return queryStatusRetrying(h, status) ? USBIO_OK : USBIO_ERR_STATUS;
}

LONG StdDescriptor(UsbPortHandle* h, BYTE* buffer, DWORD size, DWORD* length) {
    if (length) *length = 0;
    UsbLockGuard lock;
    DWORD n = 0;
    if (!control(h, IOCTL_USBPRINT_GET_DESCRIPTOR, nullptr, 0, buffer, size, &n)) return USBIO_ERR_DESCRIPTOR;
    if (length) *length = n;
    return USBIO_OK;
}

LONG StdExtended(UsbPortHandle* h, USBIO_SLOT* block) {
    auto* argument = reinterpret_cast<USBIO_SLOT*>(block[1]);
    switch (block[0]) {
    // Called without the lock, since it waits for the writer, and the writer needs the lock to
    // finish.
    case USBIO_EXT_CANCEL_ASYNC: return CancelAsyncWrite(h);
    // The vendor requests answer with the control's own success: nonzero when the printer took
    // the request, 0 when it did not (a request that cannot be made is one it did not take).
    case USBIO_EXT_VENDOR_SET: {
        if (argument == nullptr || argument[0] == 0) return FALSE;
        // Receives whatever the printer answers; the bytes are dropped and only success is
        // reported.
        BYTE answer[kVendorAnswerSize];
        UsbLockGuard lock;
        return control(h, IOCTL_USBPRINT_VENDOR_SET_COMMAND, reinterpret_cast<LPVOID>(argument[0]),
                       static_cast<DWORD>(argument[1]), answer, sizeof answer, nullptr);
    }
    case USBIO_EXT_VENDOR_GET: {
        // A null output buffer is accepted only with a size of 0.
        if (argument == nullptr || argument[0] == 0 || (argument[2] == 0 && argument[3] != 0)) return FALSE;
        UsbLockGuard lock;
        return control(h, IOCTL_USBPRINT_VENDOR_GET_COMMAND, reinterpret_cast<LPVOID>(argument[0]),
                       static_cast<DWORD>(argument[1]), reinterpret_cast<LPVOID>(argument[2]),
                       static_cast<DWORD>(argument[3]), nullptr);
    }
    default: return USBIO_ERR_ARGUMENT;
    }
}
