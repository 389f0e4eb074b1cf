// StartDocPort, WritePort, ReadPort and EndDocPort: one job on an open port.
#include <cstring>

#include "device_access.h"
#include "monitor_entry.h"
#include "pjl_status.h"
#include "zrclb.h"
#include "zrsld.h"

namespace {

constexpr DWORD kBusyPollMs = 100;
constexpr DWORD kBusyAskMs = 120000;
constexpr DWORD kWorkerPollMs = 500;
// Flag bits that carry over into a new job. StartDocPort clears all others and then sets
// PORT_FIRST_WRITE.
constexpr DWORD kKeepMask = 0xF0C34DFFu;
// Sixteen characters, which WritePort compares without the terminator.
constexpr char kDensityMarker[] = "QelXferAdjustTMV";
constexpr DWORD kPassThroughTimeoutMs = 3000;

MonitorPort* PortOf(HANDLE h) { return static_cast<MonitorPort*>(h); }

// The document name of the job's document information, as ANSI text.
void DocumentName(DWORD level, LPBYTE info, char* out, DWORD cch) {
    out[0] = 0;
    if (!info || (level != 1 && level != 2)) return;
    MONNAME name;
    std::memcpy(&name, info, sizeof name);  // pDocName leads both levels
    NameToAnsi(name, out, cch);
}

// Only level 2 information with a zero JobId brings its own mode in dwMode. Level 1, missing
// information or a JobId such as 5 gives CHANNEL_MODE_JOB.
DWORD ChannelModeOf(DWORD level, LPBYTE info) {
    if (level != 2 || !info) return CHANNEL_MODE_JOB;
#if defined(ZR_MONITOR_9X)
    const auto* d = reinterpret_cast<const DOC_INFO_2A*>(info);
#else
    const auto* d = reinterpret_cast<const DOC_INFO_2W*>(info);
#endif
    return d->JobId == 0 ? d->dwMode : CHANNEL_MODE_JOB;
}

// Each handle is set to null once released, so a second call does nothing. Both a failed start and
// EndDocPort come through here.
void ReleaseJobResources(MonitorPort* port) {
    if (port->hLanguageDll) ZrFreeLanguageDLL(port->hLanguageDll);
    port->hLanguageDll = nullptr;
    if (port->hJobMutex) CloseHandle(port->hJobMutex);
    port->hJobMutex = nullptr;
}

// Undoes the beginning of StartDocPort. The handles go first and PORT_DOC_STARTED last, so a new
// start on this port gets ERROR_BUSY until they are released. The result is FALSE in every case,
// so callers can return it directly.
BOOL FailStart(MonitorPort* port) {
    ReleaseJobResources(port);
    MonitorLocked lock;
    port->dwFlags &= ~PORT_DOC_STARTED;
    SetSharedJobFlag(port, 0);
    return FALSE;
}

// Another process holds the port: wait, asking the user every two minutes. FALSE: Cancel.
bool WaitWhileSharedBusy(MonitorPort* port) {
    // Elapsed time is an unsigned difference of tick counts, which stays right when the counter
    // wraps to zero.
    DWORD since = GetTickCount();
    while (IsSharedBusy(port)) {
        Sleep(kBusyPollMs);
        if (GetTickCount() - since < kBusyAskMs) continue;
        if (MonitorMessageBox(port->hLanguageDll, nullptr, 4004, 4006, MB_RETRYCANCEL | MB_ICONWARNING,
                              port->pszPortName) != IDRETRY)
            return false;
        // Retry starts a new period of 120000 ms before the user is asked again.
        since = GetTickCount();
    }
    return true;
}

// Expects PORT_BIDI, the language bits and dwChannelMode to be set already, and holds the monitor
// lock throughout. Without a two-way PJL connection only the reported status bits are reset.
void StartStatus(MonitorPort* port, const char* document) {
    MonitorLocked lock;
    port->dwReportedStatusBits = 0;
    if (!(port->dwFlags & PORT_BIDI) || !(port->dwLanguageBits & LANG_BIT_PJL)) return;
    SetSharedDocumentName(port, document);
    port->dwLastStatusCode = 0;
    port->dwOnline = 0;
    DWORD got = 0;
    // Reports already waiting are evaluated before the enable request goes out. They may set
    // dwLastStatusCode, which the failure branch below tests.
    if (ReadBackChannel(port, g_ReceiveBuffer, MONITOR_RECEIVE_BUFFER_SIZE, &got) == DEVIO_OK && got)
        ProcessStatusData(port, g_ReceiveBuffer, got);
    if (SendStatusEnable(port)) {
        port->dwFlags |= PORT_STATUS_ENABLED;
    } else if (port->dwLastStatusCode == 0) {
        // No reply is recorded only when no earlier report has given a code. SendStatusEnable also
        // fails by design in channel mode, so the reaction is limited to CHANNEL_MODE_JOB.
        port->dwLastStatusCode = STATUS_CODE_NO_REPLY;
        SetSharedStatus(port, STATUS_CODE_NO_REPLY, port->dwOnline);
        if (port->dwChannelMode == CHANNEL_MODE_JOB) StatusReaction(port, STATUS_CODE_NO_REPLY);
    }
}

// Returns only when the worker has set its running flag, so call it only after StartPortWorker has
// succeeded.
void WaitForWorkerRunning(MonitorPort* port) {
    while (!(PortFlags(port) & PORT_WORKER_RUNNING)) Sleep(kWorkerPollMs);
}

}  // namespace

BOOL StartDocPort(HANDLE hPort, MONNAME pPrinterName, DWORD JobId, DWORD Level, LPBYTE pDocInfo) {
    MonitorPort* port = PortOf(hPort);
    char printer[256];
    NameToAnsi(pPrinterName, printer, sizeof printer);
    // A port takes one job at a time; PORT_DOC_STARTED stays set until the very end of EndDocPort.
    if (PortFlags(port) & PORT_DOC_STARTED) {
        SetLastError(ERROR_BUSY);
        return FALSE;
    }
    port->hJobMutex = CreateMutexW(nullptr, FALSE, MONITOR_MUTEX_NAME);
    // Loaded before the busy wait, because the message box there takes its texts from this module.
    port->hLanguageDll = ZrLoadLanguageDLL(LANGUAGE_DLL_PATTERN);
    {
        MonitorLocked lock;
        port->dwFlags |= PORT_DOC_STARTED;
        SetSharedJobFlag(port, 1);
    }
    if (!WaitWhileSharedBusy(port)) return FailStart(port);
    // A device still marked open is first ended through the port monitor, if that supplies an
    // EndDocPort.
    if (PortFlags(port) & PORT_DEVICE_OPEN) {
        ChangePortFlags(port, 0, PORT_DEVICE_OPEN);
        if (PortMonitorOf(port)->pfnEndDocPort) PortMonitorOf(port)->pfnEndDocPort(port->hPortMonitorPort);
    }
    // An empty printer name keeps the stored one, and an equal name costs no new allocation.
    if (printer[0] && (!port->pszPrinterName || std::strcmp(printer, port->pszPrinterName) != 0)) {
        size_t n = std::strlen(printer) + 1;
        auto* copy = static_cast<LPSTR>(GlobalAlloc(GMEM_FIXED, n));
        // The old name is freed only once its replacement exists, so a failed allocation leaves
        // the port with a valid name.
        if (copy) {
            std::memcpy(copy, printer, n);
            MonitorLocked lock;
            if (port->pszPrinterName) GlobalFree(port->pszPrinterName);
            port->pszPrinterName = copy;
        }
    }
    if (!port->hDevice) {
        DeviceOpenInfo info{};
        info.hPortMonitorPort = port->hPortMonitorPort;
        info.dwJobId = JobId;
        info.dwLevel = Level;
        info.pDocInfo = pDocInfo;
        std::memcpy(info.MonitorTable, port->PortMonitorTable, sizeof info.MonitorTable);
        // The parallel type applies only while DevOpen runs. It is reset before the result is
        // checked, so a failed open does not leave it behind.
        if (port->dwPassThrough) port->dwPortType = PORT_TYPE_PARALLEL;  // opened with mode 1000
        LONG r = DevOpen(port, &info);
        if (port->dwPassThrough) port->dwPortType = 0;
        if (r != DEVIO_OK) return FailStart(port);
    }
    // SendPjl and WaitForReply refuse to work without this flag, so it must be set before the
    // status exchange below.
    ChangePortFlags(port, PORT_DEVICE_OPEN, 0);
    // Pass-through ports are not asked for their ID and therefore count as one-way. On other ports
    // this call also sets the language bits that StartStatus tests.
    bool bidi = !port->dwPassThrough && ReadDeviceId(port, nullptr, 3000);
    {
        MonitorLocked lock;
        port->dwFlags = bidi ? port->dwFlags | PORT_BIDI : port->dwFlags & ~PORT_BIDI;
        // The mask is applied before PORT_FIRST_WRITE is added, so the new job has that bit
        // whatever the mask keeps.
        port->dwFlags = (port->dwFlags & kKeepMask) | PORT_FIRST_WRITE;
        port->dwJobId = JobId;
        port->dwDocLevel = Level;
    }
    char document[SHARED_DOCNAME_SIZE];
    DocumentName(Level, pDocInfo, document, sizeof document);
    // Pass-through jobs need neither status exchange nor worker: WritePort hands their data
    // straight to the device.
    if (port->dwPassThrough) {
        MonitorLocked lock;
        port->dwReportedStatusBits = 0;
        port->dwChannelMode = ChannelModeOf(Level, pDocInfo);
        SetSharedDocumentName(port, document);
        return TRUE;
    }
    {
        MonitorLocked lock;
        // Must precede StartStatus, since SendStatusEnable and the no-reply reaction both depend
        // on the mode.
        port->dwChannelMode = ChannelModeOf(Level, pDocInfo);
    }
    StartStatus(port, document);
    // A worker that is already wanted is only woken; otherwise one is started and the call waits
    // until it runs.
    if (PortFlags(port) & PORT_WORKER_WANTED) {
        SetEvent(port->hWakeEvent);
    } else if (StartPortWorker(port)) {
        WaitForWorkerRunning(port);
    }
    return TRUE;
}

BOOL WritePort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuf, LPDWORD pcbWritten) {
    MonitorPort* port = PortOf(hPort);
    DWORD dummy;
    // A null count pointer is replaced by a local, so the code below can store through it without
    // testing.
    if (!pcbWritten) pcbWritten = &dummy;
    *pcbWritten = 0;
    if (!port || !(PortFlags(port) & PORT_DEVICE_OPEN) || !port->hDevice) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ChangePortFlags(port, 0, PORT_FIRST_WRITE);
    if (port->dwPassThrough) {
        DWORD written = 0;
        LONG r = DevWrite(port, pBuffer, cbBuf, &written, kPassThroughTimeoutMs);
        *pcbWritten = written;
        return r == DEVIO_OK;
    }
    // A write of exactly these 16 bytes is a command, not job data: it is reported as written but
    // never queued. With PJL it triggers the density inquiry, whose answer ParseDensityReply
    // stores in the registry. The same text inside a longer write is printed as ordinary data.
    if (!(PortFlags(port) & PORT_CANCELLED) && cbBuf == 16 && pBuffer && std::memcmp(pBuffer, kDensityMarker, 16) == 0) {
        MonitorLocked lock;
        if (port->dwLanguageBits & LANG_BIT_PJL) {
            BYTE scratch[256];
            DWORD got = 0;
            QueryDensity(port, scratch, sizeof scratch, &got);
        }
        *pcbWritten = 16;
        return TRUE;
    }
    // The flag is read again because the job may have been cancelled since the test above.
    if (PortFlags(port) & PORT_CANCELLED) return CancelJobWrite(port, pcbWritten);
    return WriteJobData(port, pBuffer, cbBuf, pcbWritten);
}

// Pass-through ports get one plain device read. Others go through ReadBackChannel, which with PJL
// gathers a partial reply up to its form feed and may therefore take several seconds.
BOOL ReadPort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuffer, LPDWORD pcbRead) {
    MonitorPort* port = PortOf(hPort);
    DWORD dummy;
    if (!pcbRead) pcbRead = &dummy;
    *pcbRead = 0;
    if (!port || !port->hDevice || !(PortFlags(port) & PORT_DEVICE_OPEN)) return FALSE;
    if (port->dwPassThrough) return DevRead(port, pBuffer, cbBuffer, pcbRead) == DEVIO_OK;
    return ReadBackChannel(port, pBuffer, cbBuffer, pcbRead) == DEVIO_OK;
}

namespace {

// Polled by EndDocPort. The queue counts as drained when a cancelled or reset job is no longer
// sending, or when no entry is queued and no dialog is open.
bool QueueDrained(MonitorPort* port) {
    MonitorLocked lock;
    bool stopped = port->dwFlags & (PORT_CANCELLED | PORT_RESET_REQUESTED);
    bool sending = port->dwFlags & PORT_SENDING;
    if (stopped && !sending) return true;
    if (!port->pQueueHead && !(port->dwFlags & PORT_DIALOG_OPEN)) return true;
    // A job deleted in the spooler is turned into a cancelled one here. The send in progress is
    // cancelled too, so a later poll can find PORT_SENDING clear and finish.
    if (!(port->dwFlags & PORT_CANCELLED) && IsJobDeleting(port)) {
        port->dwFlags |= PORT_CANCELLED;
        if (port->dwFlags & PORT_SENDING) DevCancelSend(port);
    }
    return false;
}

// Needs an open hPrinter when bPrinterAccess is 2, so EndDocPort calls it before ClosePrinter.
void ClearPrinterStatus(MonitorPort* port) {
    if (!(port->dwFlags & PORT_STATUS_SET)) return;
    if (port->bPrinterAccess == 2) {
        DWORD status = 0;
        SetPrinterW(port->hPrinter, 0, reinterpret_cast<LPBYTE>(&status), PRINTER_CONTROL_SET_STATUS);
    }
#if defined(ZR_MONITOR_NT)
    else {
        HWND queue = FindQueueWindow(port->pszPrinterName);
        if (queue) {
            SendMessageW(queue, 0x8001, 5, 0);
            // The queue window is closed only if the port opened it; one the user opened stays.
            if (port->bQueueWindowOpened) PostMessageW(queue, WM_CLOSE, 0, 0);
        }
    }
#endif
    port->dwFlags &= ~PORT_STATUS_SET;
}

}  // namespace

BOOL EndDocPort(HANDLE hPort) {
    MonitorPort* port = PortOf(hPort);
    if (!port) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Must be set before the empty write below, which WriteJobData then takes as the order to
    // queue the partly filled entry.
    ChangePortFlags(port, PORT_FLUSHING, 0);
    if (!port->dwPassThrough) {
        // Channel jobs and jobs that were reset or cancelled have no remainder to send.
        if (port->dwChannelMode != CHANNEL_MODE_CHANNEL &&
            !(PortFlags(port) & (PORT_RESET_DONE | PORT_CANCELLED | PORT_RESET_REQUESTED))) {
            DWORD written;
            WritePort(port, nullptr, 0, &written);
        }
        while (!QueueDrained(port)) Sleep(kWorkerPollMs);
    }
    ChangePortFlags(port, PORT_ENDING, 0);
    if (!port->dwPassThrough && (PortFlags(port) & (PORT_CANCELLED | PORT_RESET_REQUESTED))) {
        DWORD returned;
        GetPrinterDataFromPort(port, 7, nullptr, nullptr, 0, nullptr, 0, &returned);
    }
    // The worker must be stopped before FreePool releases the queue entries and buffers it works
    // on.
    if (PortFlags(port) & PORT_WORKER_RUNNING) StopPortWorker(port);
    ChangePortFlags(port, 0, PORT_ENDING);
    {
        MonitorLocked lock;
        // Buffers are given back through the device layer, so this comes before DevClose.
        FreePool(port);
        if (port->hDevice) DevClose(port);
#if defined(ZR_MONITOR_NT)
        // The job can be deleted below only through a printer handle, so one is opened if the job
        // has none yet.
        if (port->dwChannelMode == CHANNEL_MODE_JOB && !port->hPrinter) OpenPortPrinter(port);
#endif
        if (port->hPrinter) {
            ClearPrinterStatus(port);
#if defined(ZR_MONITOR_NT)
            // The 9x spooler removes the job itself.
            SetJobW(port->hPrinter, port->dwJobId, 0, nullptr, JOB_CONTROL_DELETE);
#endif
            ClosePrinter(port->hPrinter);
            port->hPrinter = nullptr;
        }
        port->dwFlags &= ~PORT_DEVICE_OPEN;
        port->bPrinterAccess = 0;
        port->bQueueWindowOpened = FALSE;
        SetSharedJobFlag(port, 0);
    }
    DevFreeDeviceBlock(port);
    ReleaseJobResources(port);
    // Cleared last: from here on StartDocPort accepts the next job.
    ChangePortFlags(port, 0, PORT_DOC_STARTED | PORT_INQUIRY | PORT_RESET_DONE | PORT_FLUSHING);
    return TRUE;
}
