// The port worker thread: sends queued buffers, polls the printer's status every 501 ms, drives
// the status reaction and the status dialogs, and waits on the wake event when idle.
#include <cstring>

#include "device_access.h"
#include "monitor_entry.h"
#include "pjl_status.h"
#include "zrclb.h"

namespace {

constexpr DWORD kPollIntervalMs = 500;  // a poll runs when more than this has passed
constexpr DWORD kStallMs = 15000;
constexpr DWORD kNotAvailableMs = 3000;
constexpr DWORD kNotAvailableStepMs = 100;
constexpr DWORD kStopPollMs = 500;
constexpr DWORD kStatusEnablePauseMs = 90;
constexpr DWORD kDefaultBusyTimeoutMs = 120000;
constexpr DWORD kWorkerStack = 16 * 1024;
// Means that a poll gave no code. It must differ from 0, which Poll uses as a real code for a
// printer that is not ready.
constexpr DWORD kNoCode = 0xFFFFFFFFu;

#define POLL_DUE 0x1u
// CHECK and READ_NOW both make Poll do a PJL read and are cleared after it. READ_NOW also works
// during a send, when CHECK is taken away.
#define POLL_CHECK 0x2u
#define POLL_READ_NOW 0x4u
// Set when the printer seems stuck, and kept until a code arrives or NotAvailableProcedure has
// dealt with it.
#define POLL_STALLED 0x8u

// State of one worker thread. It lives on that thread's stack and needs no lock; what other
// threads may see is kept in the MonitorPort, under g_MonitorLock.
struct Worker {
    MonitorPort* port;
    DWORD poll = 0;
    WorkerDialogState dlg{};
    DWORD code = kNoCode;
    bool ready = false;
    BYTE statusByte = 0;
    DWORD lastPoll = 0;
    // Tick count at which the printer was first seen busy; 0 means that no stall is being timed.
    DWORD notReadySince = 0;
    DWORD sendStart = 0;
    // Length given to the last DevStartSend. PollSend compares the sent count with it to tell a
    // short send from a whole one.
    DWORD sendLength = 0;
    char idBuffer[1024];
    char warning[1024];
};

LONG SeverityOf(DWORD code) {
    // Left without a start value, so this relies on LookupStatusCode filling the row for unknown
    // codes too.
    PrinterStatusRow row;
    LookupStatusCode(code, &row);
    return row.lSeverity;
}

void ReadPortStatus(Worker& w) {
    MonitorPort* port = w.port;
    if (port->dwFlags & PORT_BIDI) {
        BYTE b = w.statusByte;
        // A failed read keeps the last good byte, and ready is then worked out from that old
        // value.
        if (DevPortStatus(port, &b) == DEVIO_OK) w.statusByte = b;
        w.ready = (w.statusByte & DEVIO_STATUS_READY) != 0;
    } else {
        w.ready = false;
    }
}

// The PJL read of a poll: the status code it gives, or kNoCode.
void PjlRead(Worker& w) {
    MonitorPort* port = w.port;
    w.code = kNoCode;
    // A port that lost its two-way state gets it back as soon as a device ID can be read, so a
    // printer switched on again is noticed at the next PJL read.
    if (!(port->dwFlags & PORT_BIDI) && ReadDeviceId(port, w.idBuffer, 0)) port->dwFlags |= PORT_BIDI;
    if (port->dwLanguageBits & LANG_BIT_PJL) {
        DWORD got = 0;
        LONG r = ReadBackChannel(port, g_ReceiveBuffer, MONITOR_RECEIVE_BUFFER_SIZE, &got);
        // A vanished device goes to the shared block at once, for other programs to see; other
        // read errors become the port error code.
        if (r == DEVIO_DEVICE_GONE) {
            w.code = STATUS_CODE_NOT_AVAILABLE;
            SetSharedStatus(port, STATUS_CODE_NOT_AVAILABLE, 0);
        } else if (r != DEVIO_OK) {
            w.code = STATUS_CODE_PORT_ERROR;
        } else if (got) {
            if (!(port->dwFlags & PORT_TMV_SEEN)) ParseDensityReply(port, g_ReceiveBuffer, got, nullptr, 0, nullptr);
            DWORD code = 0, online = 0;
            // A reply without a status in it leaves kNoCode, which Poll later turns into a
            // fallback code.
            if (EvaluateStatusReply(port, g_ReceiveBuffer, got, &code, &online)) {
                w.code = code;
                port->dwOnline = online;
            }
        }
    } else {
        w.code = STATUS_CODE_NOT_AVAILABLE;
    }
    // Read after the PJL exchange, so that NotAvailableProcedure can compare a fresh byte with the
    // one it started from.
    ReadPortStatus(w);
}

// The caller must hold the lock exactly once: a critical section counts its entries, and a second
// one would keep other threads out during the sleep. The port may have changed on return, so queue
// and flags have to be read again.
void LeaveAndSleep(DWORD ms) {
    LeaveCriticalSection(&g_MonitorLock);
    Sleep(ms);
    EnterCriticalSection(&g_MonitorLock);
}

// The printer stopped answering: poll it closely for a while before calling it not available.
void NotAvailableProcedure(Worker& w) {
    MonitorPort* port = w.port;
    for (;;) {
        DWORD start = GetTickCount();
        BYTE before = w.statusByte;
        // Tries about every 100 ms for up to 3 seconds. A changed status byte or a real code ends
        // the loop early as a sign of life.
        while (w.code == STATUS_CODE_NOT_AVAILABLE || (w.code == kNoCode && (w.poll & POLL_STALLED))) {
            if (GetTickCount() - start >= kNotAvailableMs) break;
            LeaveAndSleep(kNotAvailableStepMs);
            PjlRead(w);
            if (w.statusByte != before) {
                w.code = kNoCode;
                break;
            }
            if (w.code != STATUS_CODE_NOT_AVAILABLE && w.code != kNoCode) break;
        }
        // A stall is turned into not available here, and the device ID read below then decides.
        // Clearing the bit also makes sure that the loop can end.
        if (w.poll & POLL_STALLED) {
            w.poll &= ~POLL_STALLED;
            w.code = STATUS_CODE_NOT_AVAILABLE;
            SetSharedStatus(port, STATUS_CODE_NOT_AVAILABLE, 0);
        }
        if (w.code != STATUS_CODE_NOT_AVAILABLE) return;
        // The ID still answers, so the printer is there. The next round starts with kNoCode and no
        // stall bit, skips the inner loop and returns.
        if (ReadDeviceId(port, w.idBuffer, 0)) {
            w.code = kNoCode;
            continue;
        }
        port->dwFlags &= ~(PORT_BIDI | PORT_INQUIRY);
        return;
    }
}

void RecoveryStep(Worker& w) {
    MonitorPort* port = w.port;
    if (port->hStatusDialog && (port->dwFlags & PORT_DIALOG_OPEN)) {
        // The close is posted once; further changes of status while the dialog is still closing
        // must not post it again.
        if (!(w.dlg.dlgFlags & DLG_CLOSE_POSTED)) {
            // The condition cleared: the dialog is closed from here, not by the user.
            PostMessageW(port->hStatusDialog, WM_COMMAND, 100, 0);
            w.dlg.dlgFlags |= DLG_CLOSE_POSTED;
            if (port->dwFlags & PORT_SENDING) w.sendStart = GetTickCount();
        }
    } else {
        // No dialog is open, so nothing else has to happen before SendStep may send again.
        w.dlg.dlgFlags &= ~DLG_ERROR_PENDING;
    }
}

void Evaluate(Worker& w) {
    MonitorPort* port = w.port;
    LONG severity = SeverityOf(w.code);
    if (w.code == port->dwLastStatusCode) {
        // An unchanged error is not reported again, but it sets the pending flag anew. That brings
        // the error back after the user chose Retry while the cause remains.
        if (severity >= 2) w.dlg.dlgFlags |= DLG_ERROR_PENDING;
    } else {
        StatusReaction(port, w.code);
        if (severity >= 2) {
            if (port->hStatusDialog && w.dlg.kind == DIALOG_KIND_ERROR) RefreshErrorDialog(port, w.code);
            port->dwLastErrorShown = w.code;
            w.dlg.dlgFlags |= DLG_ERROR_PENDING;
        } else if (!(port->hStatusDialog && w.dlg.kind == DIALOG_KIND_WARNING)) {
            RecoveryStep(w);
        }
        port->dwLastStatusCode = w.code;
    }
    port->dwOnline = (w.statusByte & DEVIO_STATUS_ONLINE) ? 1 : 0;
}

void Poll(Worker& w) {
    MonitorPort* port = w.port;
    ReadPortStatus(w);
    bool bidi = port->dwFlags & PORT_BIDI;
    if (!w.ready) {
        w.poll |= POLL_READ_NOW;
        w.code = kNoCode;
        // Without two-way contact the status byte says nothing, so the port is treated as stalled
        // at once, without the 15-second wait.
        if (!bidi) w.poll |= POLL_CHECK | POLL_STALLED;
    }
    if (bidi) {
        if (port->dwFlags & PORT_SENDING) {
            // No routine PJL read during a send; only READ_NOW or a stall still causes one.
            w.poll &= ~POLL_CHECK;
        } else if (w.statusByte & DEVIO_STATUS_NOT_BUSY) {
            w.poll |= POLL_CHECK;
            w.notReadySince = 0;
        } else {
            w.poll |= POLL_CHECK;
            DWORD now = GetTickCount();
            // The first busy poll only notes the time. Once more than 15000 ms have passed the
            // stall bit is set and the time starts again, so a printer that stays busy is marked
            // again only after another such period.
            if (!w.notReadySince) {
                w.notReadySince = now;
            } else if (now - w.notReadySince > kStallMs) {
                w.notReadySince = now;
                w.poll |= POLL_STALLED;
            }
        }
    }
    if (w.poll & (POLL_CHECK | POLL_READ_NOW | POLL_STALLED)) {
        PjlRead(w);
        if (port->dwFlags & PORT_BIDI) {
            // Any code, even an error, shows that the printer still answers, so it is not stalled.
            if (w.code != kNoCode) w.poll &= ~POLL_STALLED;
            if ((w.poll & POLL_STALLED) || w.code == STATUS_CODE_NOT_AVAILABLE) NotAvailableProcedure(w);
        } else {
            w.poll &= ~POLL_STALLED;
        }
        if (w.code == kNoCode)
            w.code = !w.ready ? 0 : (port->dwFlags & PORT_BIDI) ? port->dwLastStatusCode : STATUS_CODE_PORT_ERROR;
        w.poll &= ~(POLL_CHECK | POLL_READ_NOW);
        Evaluate(w);
    }
    // Counted from the end of the poll, so the seconds spent in NotAvailableProcedure do not bring
    // on the next poll at once.
    w.lastPoll = GetTickCount();
}

// Shows the status in a message box when no dialog can be made. TRUE: the pass ends.
bool ErrorBox(Worker& w, const PrinterStatusRow& row) {
    MonitorPort* port = w.port;
    char16_t status[512], second[512], caption[512], text[1100];
    StatusTexts(port, w.code, row, status, second, 512);
    WCHAR title[256];
    ZrMonitorLoadString(port->hLanguageDll, 1000, title, 256);
    WCHAR printer[256];
    OemToWide(port->pszPrinterName, printer, 256);
    InsertIntoText(title, printer, caption, 512);
    // The whole text is put together before the lock is left, because it is built from strings
    // that belong to the port.
    text[0] = 0;
    AppendText(text, 1100, status);
    AppendText(text, 1100, u"\n");
    AppendText(text, 1100, second);
    // The user's answer is awaited without the monitor's lock; the port is looked at again after.
    LeaveCriticalSection(&g_MonitorLock);
    int answer = MessageBoxW(nullptr, text, caption, MB_RETRYCANCEL | MB_ICONWARNING);
    EnterCriticalSection(&g_MonitorLock);
    if (answer == IDRETRY) {
        // Lets the next pass send again. If the error is still there, the next poll sets the flag
        // once more and the question returns.
        w.dlg.dlgFlags &= ~DLG_ERROR_PENDING;
        return true;
    }
    // Any answer but Retry cancels, including the 0 MessageBoxW returns when it can't show the
    // box.
    port->dwFlags |= PORT_CANCELLED;
    return false;
}

// TRUE: the pass ends.
bool ErrorStep(Worker& w) {
    MonitorPort* port = w.port;
    // AnyDialogOpen looks at all ports, so one status dialog is shown at a time and this port's
    // error stays pending until the other is closed.
    if (port->dwChannelMode == CHANNEL_MODE_CHANNEL || !(w.dlg.dlgFlags & DLG_ERROR_PENDING) ||
        (port->dwFlags & PORT_CANCELLED) || AnyDialogOpen())
        return false;
    if (!(port->dwFlags & PORT_BIDI)) {
        w.code = STATUS_CODE_NOT_AVAILABLE;
        SetSharedStatus(port, STATUS_CODE_NOT_AVAILABLE, 0);
    }
    if (w.code == kNoCode) w.code = port->dwLastStatusCode;
    StatusReaction(port, w.code);
    PrinterStatusRow row;
    LookupStatusCode(w.code, &row);
    // The code may have dropped below error level since the flag was set, and then no dialog is
    // needed.
    if (row.lSeverity < 2) return false;
    HWND dlg = StatusClassRegistered() ? CreateStatusDialog(port, DIALOG_KIND_ERROR, w.code, row) : nullptr;
    if (dlg) {
        port->hStatusDialog = dlg;
        port->dwFlags |= PORT_DIALOG_OPEN;
        w.dlg.kind = DIALOG_KIND_ERROR;
        w.dlg.iconState = 104;
        w.dlg.flashTime = GetTickCount();
        return false;
    }
    return ErrorBox(w, row);
}

void PollSend(Worker& w) {
    MonitorPort* port = w.port;
    FillEntry* head = port->pQueueHead;
    if (!head) {
        port->dwFlags &= ~PORT_SENDING;
        return;
    }
    BOOL finished = FALSE;
    DWORD sent = 0;
    DevPollSend(port, head->pBuffer->hBuffer, w.sendLength, &finished, &sent);
    if (!finished) return;
    port->dwFlags &= ~PORT_SENDING;
    port->dwSendRunning = 0;
    // A short send keeps the entry at the head. If 0x8000 of 0x20000 bytes went out, the offset
    // moves on by 0x8000 and the next SendStep sends the remaining 0x18000.
    if (sent < w.sendLength) {
        head->dwSentOffset += sent;
        w.poll |= POLL_READ_NOW;
        if (!(port->dwFlags & PORT_CANCELLED)) w.poll |= POLL_STALLED;
        // Dates the last poll back by 501 ms, just over the interval, so the next pass polls
        // without waiting. The unsigned difference stays right when the tick count wraps.
        w.lastPoll = GetTickCount() - kPollIntervalMs - 1;
    } else {
        RecycleEntry(port);
    }
}

// The registry value is used only if it is exactly 4 bytes long, and a stored 0 is passed on as it
// is. Otherwise the limit is 120000 ms.
DWORD BusyTimeout(MonitorPort* port) {
    DWORD v = 0, size = 4;
    if (port->pszPrinterName &&
        GetPrinterDataFromRegistory(port->pszPrinterName, "BusyTimeOut", reinterpret_cast<LPBYTE>(&v), &size) &&
        size == 4)
        return v;
    return kDefaultBusyTimeoutMs;
}

void WarningStep(Worker& w, bool& passEnds) {
    MonitorPort* port = w.port;
    // Only severity 1 counts here; errors go through ErrorStep. The shown flag keeps the dialog
    // from opening twice before WaitForData resets it.
    if ((w.dlg.dlgFlags & DLG_WARNING_SHOWN) || !port->pShared || SeverityOf(port->dwLastStatusCode) != 1) return;
    char text[1024];
    char shared[SHARED_TEXT_SIZE + 1];
    // Other processes write this field and may leave no terminator, so a copy one byte longer gets
    // its own.
    std::memcpy(shared, port->pShared->szStatusCodes, SHARED_TEXT_SIZE);
    shared[SHARED_TEXT_SIZE] = 0;
    if (!BuildWarningText(port->dwLastStatusCode, shared, text, sizeof text)) return;
    if (port->pszLastWarning && std::strcmp(text, port->pszLastWarning) == 0) return;
    // From here the warning is new to the user, so the caller must not send in this pass. If
    // another dialog is open the shown flag is still clear, and the next pass tries again.
    passEnds = true;
    if (AnyDialogOpen()) return;
    // The pending flag holds back the sends while the warning is on screen.
    w.dlg.dlgFlags |= DLG_WARNING_SHOWN | DLG_ERROR_PENDING;
    if (port->pszLastWarning) lstrcpynA(port->pszLastWarning, text, 1024);
    PrinterStatusRow row;
    LookupStatusCode(port->dwLastStatusCode, &row);
    HWND dlg = StatusClassRegistered() ? CreateStatusDialog(port, DIALOG_KIND_WARNING, port->dwLastStatusCode, row)
                                       : nullptr;
    if (dlg) {
        port->hStatusDialog = dlg;
        port->dwFlags |= PORT_DIALOG_OPEN;
        w.dlg.kind = DIALOG_KIND_WARNING;
        w.dlg.iconState = 102;
        w.dlg.flashTime = GetTickCount();
    } else {
        // No dialog could be made, so nobody would ever release the sends; the flag is taken back
        // and the job goes on. The shown flag stays set, which prevents a new attempt at each
        // pass.
        w.dlg.dlgFlags &= ~DLG_ERROR_PENDING;
        if (port->pszLastWarning) port->pszLastWarning[0] = 0;
    }
}

void SendStep(Worker& w) {
    MonitorPort* port = w.port;
    // Needs a two-way PJL printer. The flag is set only after the request went out, so a failed
    // one is repeated at the next pass.
    if (!(port->dwFlags & PORT_STATUS_ENABLED) && (port->dwFlags & PORT_BIDI) &&
        (port->dwLanguageBits & LANG_BIT_PJL) && SendStatusEnable(port)) {
        port->dwFlags |= PORT_STATUS_ENABLED;
        LeaveAndSleep(kStatusEnablePauseMs);
    }
    if ((w.dlg.dlgFlags & DLG_ERROR_PENDING) || !port->pQueueHead || (port->dwFlags & PORT_CANCELLED)) return;
    bool passEnds = false;
    WarningStep(w, passEnds);
    if (passEnds) return;
    // Read again at this point, because the lock was left during the pause above and the queue may
    // have changed.
    FillEntry* head = port->pQueueHead;
    // Nothing left to send in this entry. It is recycled, and the next pass takes the one after
    // it.
    if (head->dwFilled <= head->dwSentOffset) {
        RecycleEntry(port);
        return;
    }
    w.sendLength = head->dwFilled - head->dwSentOffset;
    LONG r = DevStartSend(port, head->pBuffer->hBuffer, head->dwSentOffset, w.sendLength, BusyTimeout(port));
    if (r == DEVIO_OK) {
        w.sendStart = GetTickCount();
        port->dwFlags |= PORT_SENDING;
        port->dwSendRunning = 1;
        w.poll |= POLL_READ_NOW;
    } else if (r == DEVIO_BUSY) {
        LeaveCriticalSection(&g_MonitorLock);
        int answer = MonitorMessageBox(port->hLanguageDll, nullptr, 4000, 4001, MB_RETRYCANCEL | MB_ICONWARNING);
        EnterCriticalSection(&g_MonitorLock);
        if (answer != IDRETRY) port->dwFlags |= PORT_CANCELLED;
    }
}

// Waits for data without the lock. The waiting flag is set under the lock before the lock is left,
// so a buffer queued in between finds it and signals the event.
void WaitForData(Worker& w) {
    MonitorPort* port = w.port;
    port->dwFlags |= PORT_WAITING_DATA;
    LeaveCriticalSection(&g_MonitorLock);
    WaitForSingleObject(port->hWakeEvent, INFINITE);
    EnterCriticalSection(&g_MonitorLock);
    port->dwFlags &= ~PORT_WAITING_DATA;
    // What was known of the printer before the wait is out of date, so poll bits and dialog flags
    // start afresh and the date set below forces a poll at once.
    w.poll = 0;
    w.dlg.dlgFlags = 0;
    port->dwLastErrorShown = LAST_ERROR_NONE;
    w.lastPoll = GetTickCount() - kPollIntervalMs - 1;
}

// One pass; false when the thread ends (the lock is still held).
bool Pass(Worker& w) {
    MonitorPort* port = w.port;
    // The dialog has no other message loop than this call, so it must be pumped in each pass for
    // as long as it exists.
    if (port->hStatusDialog) PumpStatusDialog(port, &w.dlg);
    if (w.dlg.nextPollDue) {
        w.dlg.nextPollDue = 0;
        w.lastPoll = GetTickCount() - kPollIntervalMs - 1;
    }
    if (!(port->dwFlags & PORT_WORKER_WANTED)) {
        // The thread may not end while its dialog exists. The cancel command is posted once, and
        // the passes go on until the handle is gone.
        if (!port->hStatusDialog) return false;
        if (!(w.dlg.dlgFlags & DLG_CLOSE_POSTED)) {
            PostMessageW(port->hStatusDialog, WM_COMMAND, 101, 0);
            w.dlg.dlgFlags |= DLG_CLOSE_POSTED;
        }
        return true;
    }
    if (!port->hDevice || !port->pQueueHead) {
        if (port->hStatusDialog) {
            if (!(w.dlg.dlgFlags & DLG_CLOSE_POSTED)) {
                PostMessageW(port->hStatusDialog, WM_COMMAND, 101, 0);
                w.dlg.dlgFlags |= DLG_CLOSE_POSTED;
            }
        } else {
            WaitForData(w);
        }
    }
    // Looked at after the wait, not before: the port may have been ended, stopped or lost its
    // device while the lock was free.
    if (port->dwFlags & PORT_ENDING) return true;
    if (!(port->dwFlags & PORT_WORKER_WANTED) || !port->hDevice) return true;
    if (GetTickCount() - w.lastPoll > kPollIntervalMs) Poll(w);
    if (ErrorStep(w)) return true;
    // One send runs at a time: a pass either checks the running one or starts the next.
    if (port->dwFlags & PORT_SENDING)
        PollSend(w);
    else
        SendStep(w);
    return true;
}

}  // namespace

// Walks the global port list, so the caller must hold g_MonitorLock.
BOOL AnyDialogOpen() {
    for (MonitorPort* p = g_PortList; p; p = p->pNext)
        if (p->dwFlags & PORT_DIALOG_OPEN) return TRUE;
    return FALSE;
}

DWORD PortWorkerThread(LPVOID param) {
    Worker w{};
    w.port = static_cast<MonitorPort*>(param);
    MonitorPort* port = w.port;
    // The lock is held through a pass, except where a step leaves it to sleep, wait or ask the
    // user, and is given up between passes so that writers can queue data.
    EnterCriticalSection(&g_MonitorLock);
    port->dwFlags |= PORT_WORKER_RUNNING;
    port->dwLastErrorShown = LAST_ERROR_NONE;
    port->hStatusDialog = nullptr;
    w.lastPoll = GetTickCount() - kPollIntervalMs - 1;
    g_DialogResult = 0;
    TakeStatusClassRef(port);
    for (;;) {
        if (!Pass(w)) break;
        bool busy = (port->dwFlags & PORT_SENDING) || port->hStatusDialog;
        LeaveCriticalSection(&g_MonitorLock);
        // With a send or a dialog open the thread only yields its time slice; otherwise it rests
        // for 1 ms.
        Sleep(busy ? 0 : 1);
        EnterCriticalSection(&g_MonitorLock);
    }
    DropStatusClassRef(port);
    // Cleared as the last use of the port. StopPortWorker returns once it sees this, so the thread
    // must not touch the port afterwards.
    port->dwFlags &= ~PORT_WORKER_RUNNING;
    LeaveCriticalSection(&g_MonitorLock);
    return 0;
}

BOOL StartPortWorker(MonitorPort* port) {
    EnterCriticalSection(&g_MonitorLock);
    // Set before the thread exists; without it the first pass would end the thread at once.
    port->dwFlags |= PORT_WORKER_WANTED;
    // The wake event resets itself, so a signal given just before the wait is kept and wakes the
    // thread once. Events from an earlier start are used again.
    if (!port->hWakeEvent) port->hWakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!port->hIdleEvent) port->hIdleEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    LeaveCriticalSection(&g_MonitorLock);
    HANDLE t = CreateThread(nullptr, kWorkerStack, PortWorkerThread, port, 0, nullptr);
    if (!t) {
        ChangePortFlags(port, 0, PORT_WORKER_WANTED);
        return FALSE;
    }
    SetThreadPriority(t, THREAD_PRIORITY_LOWEST);
    // The handle isn't needed: the thread's end is followed through PORT_WORKER_RUNNING.
    CloseHandle(t);
    return TRUE;
}

// Asks the worker to end and blocks until it has. The caller must not hold g_MonitorLock, because
// the worker needs it to finish and the loop would never end.
void StopPortWorker(MonitorPort* port) {
    EnterCriticalSection(&g_MonitorLock);
    port->dwFlags &= ~PORT_WORKER_WANTED;
    if (port->hWakeEvent) SetEvent(port->hWakeEvent);
    LeaveCriticalSection(&g_MonitorLock);
    while (PortFlags(port) & PORT_WORKER_RUNNING) {
        Sleep(kStopPollMs);
        EnterCriticalSection(&g_MonitorLock);
        // Signalled again at each turn, since an earlier signal may have been used up by a wait
        // before the worker came to its end.
        if (port->hWakeEvent) SetEvent(port->hWakeEvent);
        LeaveCriticalSection(&g_MonitorLock);
    }
}
