// GetPrinterDataFromPort (memory sizes, the density value, the printer reset) and the monitor's
// access to its printer and job.
#include <cstring>

#include "device_access.h"
#include "monitor_entry.h"
#include "pjl_status.h"
#include "zrclb.h"

namespace {

// Answers the spooler's data requests for a port and gives the monitor its printer handle and job
// state. GetPrinterDataFromPort picks the route: a query is answered by asking the device, a reset
// is carried out here, and other control codes go on to the port monitor. Failures set
// ERROR_INVALID_PARAMETER through Fail. IsJobDeleting opens the printer through OpenPortPrinter
// when it is first needed and keeps the handle in the port, where ClosePort closes it.
constexpr DWORD kControlQuery = 0;
constexpr DWORD kControlReset = 7;

BOOL Fail() {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

// A value of -1 means that the query got no answer, so neither the buffer nor the registry is
// changed. A good value goes to the caller as four bytes and is also stored as printer data under
// the same name.
BOOL AnswerMemory(MonitorPort* port, const char* name, LONG value, MONNAME out, DWORD cbOut, LPDWORD returned) {
    if (!out || cbOut < 4 || value == -1) return Fail();
    DWORD v = static_cast<DWORD>(value);
    std::memcpy(out, &v, 4);
    if (returned) *returned = 4;
    SetPrinterDataToRegistory(port->pszPrinterName, name, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
    return TRUE;
}

BOOL Query(MonitorPort* port, MONNAME valueName, MONNAME out, DWORD cbOut, LPDWORD returned) {
    MonitorLocked lock;
    // A query needs a two-way port whose job has not been cancelled.
    if (!(port->dwFlags & PORT_BIDI) || (port->dwFlags & PORT_CANCELLED)) return Fail();
    char name[256];
    NameToAnsi(valueName, name, sizeof name);
    // The three known names are answered only for a PJL printer. Without PJL, or with another
    // name, the request fails and is not passed to the port monitor.
    bool pjl = port->dwLanguageBits & LANG_BIT_PJL;
    if (lstrcmpiA(name, "QelXferAdjustTMV") == 0 && pjl) {
        DWORD got = 0;
        if (QueryDensity(port, reinterpret_cast<BYTE*>(out), cbOut, &got)) {
            if (returned) *returned = got;
            return TRUE;
        }
        return Fail();
    }
    if (lstrcmpiA(name, "Installed Memory") == 0 && pjl)
        return AnswerMemory(port, "Installed Memory", QueryInstalledMemory(port), out, cbOut, returned);
    if (lstrcmpiA(name, "Available Memory") == 0 && pjl)
        return AnswerMemory(port, "Available Memory", QueryAvailableMemory(port), out, cbOut, returned);
    return Fail();
}

// Works in two steps: with neither flag set, the first call records the request and returns FALSE,
// and a later call that finds the request still pending goes on to the device. A cancelled port
// skips the first step.
BOOL Reset(MonitorPort* port) {
    {
        MonitorLocked lock;
        // The first request only marks the reset: EndDocPort carries it out once the job is gone.
        if (!(port->dwFlags & (PORT_CANCELLED | PORT_RESET_REQUESTED))) {
            port->dwFlags |= PORT_RESET_REQUESTED;
            return Fail();
        }
        port->dwFlags &= ~PORT_RESET_REQUESTED;
        port->dwFlags |= PORT_RESET_DONE;
    }
    // The flags were changed under the lock, but the inner block has ended, so the device reset
    // runs without this function holding it.
    if (!port->hDevice) return Fail();
    const char* n = port->pszPortName;
    // Setting bit 0x20 turns an ASCII capital into its small letter ('U' 0x55 becomes 'u' 0x75),
    // so "USB001" and "usb001" both match. A short name stops the test at its terminator.
    bool usb = (n[0] | 0x20) == 'u' && (n[1] | 0x20) == 's' && (n[2] | 0x20) == 'b';
    // The two calls report success differently: DevUsbReset returns DEVIO_OK, DevReset any nonzero
    // value.
    bool ok = usb ? DevUsbReset(port) == DEVIO_OK : DevReset(port) != 0;
    return ok ? TRUE : Fail();
}

}  // namespace

BOOL GetPrinterDataFromPort(HANDLE hPort, DWORD ControlID, MONNAME pValueName, MONNAME lpInBuffer, DWORD cbInBuffer,
                            MONNAME lpOutBuffer, DWORD cbOutBuffer, LPDWORD lpcbReturned) {
    auto* port = static_cast<MonitorPort*>(hPort);
    if (!port) return Fail();
    const MONTABLE* pm = PortMonitorOf(port);
#if defined(ZR_MONITOR_9X)
    // This test must precede the hDevice check, because a pass-through port is served by the port
    // monitor alone.
    if (port->dwPassThrough) {
        if (!pm->pfnGetPrinterDataFromPort) return Fail();
        return pm->pfnGetPrinterDataFromPort(port->hPortMonitorPort, ControlID, pValueName, lpInBuffer, cbInBuffer,
                                             lpOutBuffer, cbOutBuffer, lpcbReturned);
    }
#endif
    if (!port->hDevice) return Fail();
    if (ControlID == kControlQuery) return Query(port, pValueName, lpOutBuffer, cbOutBuffer, lpcbReturned);
    if (ControlID == kControlReset) return Reset(port);
    if (!pm->pfnGetPrinterDataFromPort || !port->hPortMonitorPort) return Fail();
    return pm->pfnGetPrinterDataFromPort(port->hPortMonitorPort, ControlID, pValueName, lpInBuffer, cbInBuffer,
                                         lpOutBuffer, cbOutBuffer, lpcbReturned);
}

// bPrinterAccess records the result: 2 for the first attempt, 1 when only default access was
// granted, 0 when the printer could not be opened.
BOOL OpenPortPrinter(MonitorPort* port) {
    if (!port->pszPrinterName) return FALSE;
#if defined(ZR_MONITOR_9X)
    if (OpenPrinterA(port->pszPrinterName, &port->hPrinter, nullptr)) {
        port->bPrinterAccess = 2;
        return TRUE;
    }
#else
    // Full access is tried first; an account without those rights falls back to the default access
    // below.
    PRINTER_DEFAULTSA all{nullptr, nullptr, GENERIC_ALL};
    if (OpenPrinterA(port->pszPrinterName, &port->hPrinter, &all)) {
        port->bPrinterAccess = 2;
        return TRUE;
    }
    if (OpenPrinterA(port->pszPrinterName, &port->hPrinter, nullptr)) {
        port->bPrinterAccess = 1;
        return TRUE;
    }
#endif
    port->hPrinter = nullptr;
    port->bPrinterAccess = 0;
    return FALSE;
}

// Every failure on the way, such as no printer handle, no size or no memory, counts as "not being
// deleted", so the job carries on.
BOOL IsJobDeleting(MonitorPort* port) {
    MonitorLocked lock;
    if (!port->hPrinter) {
#if defined(ZR_MONITOR_9X)
        bool open = port->dwDocLevel == 2 && port->dwChannelMode == CHANNEL_MODE_JOB;
#else
        // The printer is opened only while the channel is in job mode; a handle already in the
        // port is used in any mode.
        bool open = port->dwChannelMode == CHANNEL_MODE_JOB;
#endif
        if (open) OpenPortPrinter(port);
    }
    if (!port->hPrinter) return FALSE;
    DWORD needed = 0;
    // The first call fetches only the size. The job may vanish before the second call, whose
    // result is therefore checked before Status is read.
    GetJobW(port->hPrinter, port->dwJobId, 1, nullptr, 0, &needed);
    if (!needed) return FALSE;
    auto* info = static_cast<JOB_INFO_1W*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, needed));
    if (!info) return FALSE;
    BOOL deleting = GetJobW(port->hPrinter, port->dwJobId, 1, reinterpret_cast<LPBYTE>(info), needed, &needed) &&
                    (info->Status & JOB_STATUS_DELETING);
    GlobalFree(info);
    return deleting;
}
