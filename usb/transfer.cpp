// The transfer loops both back ends share: one watched chunk write and the read loop.
#include <algorithm>

#include "usb_port.h"

namespace {

constexpr DWORD kWritePollMs = 5;
constexpr DWORD kStatusPollMs = 300;
constexpr DWORD kReadPauseMs = 100;
constexpr DWORD kReadRetryMs = 10;

// Gives up a pending write: a moment for the driver, the back end's abort, then the count.
DWORD giveUp(UsbPortHandle* h, const WritePort& port, HANDLE pipe, OVERLAPPED* ov) {
    Sleep(kWritePollMs);
    port.abort(h, pipe);
    DWORD done = 0;
    // TRUE waits until the aborted write has really ended, so this step relies on port.abort to
    // end it. The OVERLAPPED lives on PollWrite's stack and must outlast the transfer; done also
    // picks up bytes that went out before the abort.
    GetOverlappedResult(pipe, ov, &done, TRUE);
    return done;
}

// Starts a read of one chunk and waits for it; *got counts what arrived.
LONG readChunk(UsbPortHandle* h, const ReadPort& port, BYTE* buffer, DWORD chunk, DWORD timeout, DWORD* timer,
               DWORD* got, DWORD* sysError) {
    HANDLE pipe = h->readPipe;
    OVERLAPPED ov{};
    DWORD done = 0;
    if (ReadFile(pipe, buffer, chunk, &done, &ov)) {
        *got = done;
        return USBIO_OK;
    }
    DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) {
        *sysError = error;
        return USBIO_ERR_READ_START;
    }
    DWORD seen = 0;
    for (;;) {
        Sleep(port.pollMs);
        if (GetOverlappedResult(pipe, &ov, &done, FALSE)) {
            *got = done;
            return USBIO_OK;
        }
        error = GetLastError();
        if (error != ERROR_IO_INCOMPLETE) {
            *got = done;
            *sysError = error;
            return USBIO_ERR_INCOMPLETE;
        }
        if (done > seen) seen = done, *timer = GetTickCount();
        // The timer moves on whenever the count grows, so the time-out limits silence and not the
        // whole read. The unsigned subtraction in Since survives a tick wrap: start 0xFFFFFFF0 and
        // now 0x10 give 32 ms.
        if (Since(*timer) >= timeout) break;
    }
    port.abort(h, pipe);
    // Waits for the aborted read to end before ov and the caller's buffer are let go; bytes that
    // arrived in time still count.
    GetOverlappedResult(pipe, &ov, &done, TRUE);
    *got = done;
    *sysError = ERROR_IO_PENDING;
    return USBIO_ERR_INCOMPLETE;
}

}  // namespace

LONG PollWrite(UsbPortHandle* h, const WritePort& port, const BYTE* data, DWORD length, DWORD timeout, bool check,
               DWORD* written, DWORD* sysError) {
    *written = 0;
    *sysError = ERROR_SUCCESS;
    if (h->settings.BusyCheck == 0) return USBIO_ERR_BUSY;
    HANDLE pipe = h->writePipe;
    OVERLAPPED ov{};
    DWORD done = 0;
    BOOL started;
    {
        // Only the start needs the lock. The watch below takes no hold of its own, so other calls
        // can get in while a writer thread's chunk is pending.
        UsbLockGuard lock;
        started = WriteFile(pipe, data, length, &done, &ov);
    }
    if (started) {
        *written = done;
        return USBIO_OK;
    }
    DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) {
        *sysError = error;
        return USBIO_ERR_INCOMPLETE;
    }
    DWORD progressTimer = GetTickCount();
    // Two clocks run from here: one spaces the status checks, the other measures time without
    // progress.
    DWORD statusTimer = progressTimer;
    DWORD seen = 0;
    for (;;) {
        Sleep(kWritePollMs);
        if (GetOverlappedResult(pipe, &ov, &done, FALSE)) {
            *written = done;
            return USBIO_OK;
        }
        error = GetLastError();
        if (error != ERROR_IO_INCOMPLETE) {
            // The transfer has ended with an error; done holds what it wrote.
            *written = done;
            *sysError = error;
            return USBIO_ERR_INCOMPLETE;
        }
        if (done > seen) seen = done, progressTimer = GetTickCount();
        if (Since(statusTimer) >= kStatusPollMs) {
            statusTimer = GetTickCount();
            PollVerdict verdict = port.statusCheck(h, check);
            // A stop ends like a time-out, through giveUp with ERROR_IO_PENDING, which IsGoneError
            // does not count as a lost device.
            if (verdict == PollVerdict::Stop) break;
            if (verdict == PollVerdict::RestartTimer) progressTimer = GetTickCount();
        }
        if (Since(progressTimer) >= timeout) break;
    }
    *written = giveUp(h, port, pipe, &ov);
    *sysError = ERROR_IO_PENDING;
    return USBIO_ERR_INCOMPLETE;
}

LONG ReadLoop(UsbPortHandle* h, const ReadPort& port, BYTE* buffer, DWORD length, DWORD timeout, DWORD* total,
              DWORD* sysError) {
    *sysError = ERROR_SUCCESS;
    // A block size of 0 becomes 1; a chunk of 0 bytes would never bring the loop forward.
    DWORD block = std::max<DWORD>(h->settings.TransferBlockSize, 1);
    DWORD timer = GetTickCount();
    // *total is not cleared here, so a caller can run the loop again after a reconnect and go on
    // behind the bytes it already has.
    while (*total < length) {
        DWORD chunk = std::min(block, length - *total);
        bool waiting = false;
        if (!port.dataWaiting(h, &waiting)) {
            *sysError = GetLastError();
            return USBIO_ERR_READ_START;
        }
        DWORD got = 0;
        if (waiting) {
            LONG r = readChunk(h, port, buffer + *total, chunk, timeout, &timer, &got, sysError);
            *total += got;
            if (r != USBIO_OK) return r;
        }
        if (got > 0) {
            // A short chunk ends the read. With length 10000 and block 4096 the chunks are 4096,
            // 4096 and 1808; 500 bytes in the first one would finish the call.
            if (got < chunk || *total == length) break;
            Sleep(kReadPauseMs);
            timeout = h->settings.ReadIntervalTimeout;
            timer = GetTickCount();
        } else {
            // Once something has arrived, an empty round means the answer is over, and that is
            // success.
            if (*total > 0) break;
            // Data were announced but the read brought none: the clock starts again, since the
            // device is still answering.
            if (waiting) {
                Sleep(kReadPauseMs);
                timer = GetTickCount();
            }
        }
        if (Since(timer) >= timeout) {
            // Plain silence is no system error; *sysError stays ERROR_SUCCESS on this path too, so
            // VendorRead does not reconnect for it.
            SetLastError(ERROR_SUCCESS);
            return USBIO_ERR_INCOMPLETE;
        }
        Sleep(kReadRetryMs);
    }
    return USBIO_OK;
}
