// InitializeMonitorEx, OpenPortEx and ClosePort: the port list and the port set-up.
#include <cstdio>
#include <cstring>

#include "monitor_entry.h"
#include "pjl_status.h"
#include "zr/files.h"
#include "zr/profile.h"
#include "zrclb.h"

// Keeps the list of open ports and handles opening and closing them on behalf of the spooler.
// InitializeMonitorExImpl creates the lock and fills in the function table, so it has to run
// before the other entry points. OpenPortEx then checks the port type, links a MonitorPort into
// g_PortList, opens the underlying port monitor and keeps a copy of its table, and ClosePort takes
// all this apart again. The name helpers turn spooler strings into the narrow strings that the
// port records use.
MonitorPort* g_PortList = nullptr;
HMODULE g_hMonitorModule = nullptr;

namespace {

constexpr DWORD kNameBytes = 256;
constexpr DWORD kLastWarningBytes = 1024;

// Compares without regard to case, so "LPT1:" and "lpt1:" are the same port. The list must not
// change during the walk; OpenPortEx calls this with the monitor lock held.
MonitorPort* FindPort(const char* name) {
    for (MonitorPort* p = g_PortList; p; p = p->pNext)
        if (lstrcmpiA(p->pszPortName, name) == 0) return p;
    return nullptr;
}

// Walks the links rather than the nodes, so removing the head needs no special case. A port that
// is not in the list leaves it unchanged, and the caller still has to free the record.
void Unlink(MonitorPort* port) {
    for (MonitorPort** link = &g_PortList; *link; link = &(*link)->pNext)
        if (*link == port) {
            *link = port->pNext;
            return;
        }
}

// The copy includes the terminator and belongs to the caller, who releases it with GlobalFree. It
// is null when memory runs out.
LPSTR Duplicate(const char* s) {
    size_t n = std::strlen(s) + 1;
    auto* d = static_cast<LPSTR>(GlobalAlloc(GMEM_FIXED, n));
    if (d) std::memcpy(d, s, n);
    return d;
}



}  // namespace

// The buffer needs room for at least one character, because it is emptied before anything is
// checked. A null name therefore yields an empty string.
void NameToAnsi(const MONNAME name, char* out, DWORD cch) {
    out[0] = 0;
    if (!name) return;
#if defined(ZR_MONITOR_9X)
    lstrcpynA(out, name, static_cast<int>(cch));
#else
    OemFromWide(name, out, cch);
#endif
}

void OemFromWide(const char16_t* in, char* out, DWORD cch) {
    out[0] = 0;
    if (!in || !cch) return;
    // WideCharToMultiByte returns 0 when the text does not fit, so a name too long for both code
    // pages ends up empty rather than cut short.
    int n = WideCharToMultiByte(CP_OEMCP, 0, in, -1, out, static_cast<int>(cch), nullptr, nullptr);
    if (n <= 0) n = WideCharToMultiByte(CP_ACP, 0, in, -1, out, static_cast<int>(cch), nullptr, nullptr);
    if (n <= 0) out[0] = 0;
    out[cch - 1] = 0;
}

void OemToWide(const char* in, char16_t* out, DWORD cch) {
    out[0] = 0;
    if (!in || !cch) return;
    int n = MultiByteToWideChar(CP_OEMCP, 0, in, -1, out, static_cast<int>(cch));
    if (n <= 0) n = MultiByteToWideChar(CP_ACP, 0, in, -1, out, static_cast<int>(cch));
    if (n <= 0) out[0] = 0;
    out[cch - 1] = 0;
}

// The table is the port's own copy, which OpenPortEx fills only after the port monitor has opened
// the port, so it must not be used before that.
const MONTABLE* PortMonitorOf(const MonitorPort* port) {
    return reinterpret_cast<const MONTABLE*>(port->PortMonitorTable);
}

BOOL InitializeMonitorExImpl(MONNAME, MONTABLE* m) {
    // The lock comes first because the entry points published below take it.
    InitializeMonitorLock();
    m->pfnOpenPortEx = OpenPortEx;
    m->pfnStartDocPort = StartDocPort;
    m->pfnWritePort = WritePort;
    m->pfnReadPort = ReadPort;
    m->pfnEndDocPort = EndDocPort;
    m->pfnClosePort = ClosePort;
    m->pfnGetPrinterDataFromPort = GetPrinterDataFromPort;
    m->pfnEnumPorts = nullptr;
    // pfnOpenPort stays null because ports are opened through OpenPortEx, which receives the table
    // of the port monitor to build on.
    m->pfnOpenPort = nullptr;
    m->pfnAddPort = nullptr;
    m->pfnConfigurePort = nullptr;
    m->pfnDeletePort = nullptr;
    m->pfnSetPortTimeOuts = nullptr;
    g_MonitorHooks.IsJobDeleting = IsJobDeleting;
    // ProcessStatusData calls StatusReaction through this hook, so it has to be set before any
    // status data is handled.
    g_MonitorHooks.StatusReaction = StatusReaction;
    return TRUE;
}

#if defined(ZR_MONITOR_NT)
// Takes the device-access settings of the printer's driver from its .dac file into printer data.
void SetUpPortFromDac(const char* printer) {
    HANDLE h = nullptr;
    if (!OpenPrinterA(const_cast<LPSTR>(printer), &h, nullptr)) return;
    DWORD needed = 0;
    // This call only asks for the size. If needed stays 0, nothing is allocated and the settings
    // are left untouched.
    GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &needed);
    auto* info = needed ? static_cast<DRIVER_INFO_2W*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, needed)) : nullptr;
    if (info && GetPrinterDriverW(h, nullptr, 2, reinterpret_cast<LPBYTE>(info), needed, &needed) && info->pDriverPath &&
        info->pName) {
        WCHAR dir[MAX_PATH];
        lstrcpynW(dir, info->pDriverPath, MAX_PATH);
        // Cuts the path at its last backslash, so "C:\drv\x.dll" becomes "C:\drv", the folder
        // where the .dac file and the resource DLL are looked for.
        for (int i = lstrlenW(dir) - 1; i >= 0; --i)
            if (dir[i] == u'\\') {
                dir[i] = 0;
                break;
            }
        WCHAR dac[MAX_PATH * 2];
        dac[0] = 0;
        AppendText(dac, MAX_PATH * 2, dir);
        AppendText(dac, MAX_PATH * 2, u"\\");
        AppendText(dac, MAX_PATH * 2, info->pName);
        AppendText(dac, MAX_PATH * 2, u".dac");
        WCHAR value[MAX_PATH];
        GetPrivateProfileStringW(u"DevaccReg", u"ZrelResourceDLL", u"", value, MAX_PATH, dac);
        // Folder, backslash and file name may take 259 characters at most, which with the
        // terminator makes MAX_PATH.
        if (value[0] && lstrlenW(dir) + 1 + lstrlenW(value) <= 259) {
            WCHAR full[MAX_PATH * 2];
            wsprintfW(full, u"%s\\%s", dir, value);
            // Registry text is UTF-16: readers of REG_SZ (GetPrinterDataW) take it as such.
            SetPrinterDataToRegistory(printer, "ZrelResourceDLL", REG_SZ, reinterpret_cast<const BYTE*>(full),
                                      static_cast<DWORD>((lstrlenW(full) + 1) * sizeof(WCHAR)));
        }
        // A missing file or key gives 3. The value is stored in either case, and its presence is
        // what OpenPortEx checks before running this set-up.
        DWORD mode = GetPrivateProfileIntW(u"DevaccReg", u"TransferMode", 3, dac);
        SetPrinterDataToRegistory(printer, "TransferMode", REG_DWORD, reinterpret_cast<const BYTE*>(&mode), 4);
    }
    if (info) GlobalFree(info);
    ClosePrinter(h);
}
#endif

// The lock is held throughout, so looking for a duplicate and appending the new port form one step
// and two callers cannot both add the same name.
BOOL OpenPortEx(MONNAME pPortName, MONNAME pPrinterName, PHANDLE pHandle, MONTABLE* pMonitor) {
    MonitorLocked lock;
    char port[kNameBytes], printer[kNameBytes];
    NameToAnsi(pPortName, port, kNameBytes);
    NameToAnsi(pPrinterName, printer, kNameBytes);
    DWORD type = 0;
    DeviceTypeCheck(printer, port, &type);
    DWORD passThrough = 0;
    if (type != PORT_TYPE_PARALLEL && type != PORT_TYPE_USB) {
#if defined(ZR_MONITOR_9X)
        // On Windows 9x a port of another type is still opened, but GetPrinterDataFromPort then
        // hands its requests straight to the port monitor. The other builds refuse such a port.
        passThrough = 1;
#else
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
#endif
    }
#if defined(ZR_MONITOR_NT)
    DWORD mode = 0, modeSize = sizeof mode;
    // The value read here is not used; only whether it exists matters.
    if (!GetPrinterDataFromRegistory(printer, "TransferMode", reinterpret_cast<LPBYTE>(&mode), &modeSize))
        SetUpPortFromDac(printer);
#endif
    if (!pHandle || !pMonitor || FindPort(port)) {
        SetLastError(pHandle && pMonitor ? ERROR_BUSY : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    MonitorPort* p = AllocMonitorPort(port);
    if (!p) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    p->pszPrinterName = Duplicate(printer);
    LoadPoolSettings(p);
    DWORD form = 0, size = sizeof form;
    // The form is 1 only for a stored four-byte value of exactly 1; a missing value, another size
    // or another number gives 0.
    p->dwStatusForm = GetPrinterDataFromRegistory(printer, "StatusCommandOpt", reinterpret_cast<LPBYTE>(&form), &size) &&
                              size == 4 && form == 1
                          ? 1
                          : 0;
    p->dwPassThrough = passThrough;
    MonitorPort** tail = &g_PortList;
    while (*tail) tail = &(*tail)->pNext;
    *tail = p;
    if (!pMonitor->pfnOpenPort || !pMonitor->pfnOpenPort(pPortName, &p->hPortMonitorPort)) {
        // The error is saved before the clean-up, whose calls could overwrite it. The port must
        // leave the list before it is freed, or the list would point at released memory.
        DWORD err = GetLastError();
        Unlink(p);
        GlobalFree(p->pszPrinterName);
        FreeMonitorPort(p);
        SetLastError(err ? err : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::memcpy(p->PortMonitorTable, pMonitor, sizeof(MONTABLE));
    p->dwPortType = type;
    // Shared memory is optional: a failure here is not reported and the port opens without it.
    OpenSharedStatus(p);
    p->pszLastWarning = static_cast<LPSTR>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, kLastWarningBytes));
    *pHandle = p;
    return TRUE;
}

BOOL ClosePort(HANDLE hPort) {
    auto* port = static_cast<MonitorPort*>(hPort);
    if (!port) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The worker is stopped and the port monitor's handle closed before this function takes the
    // lock, so neither call waits while holding it here.
    if (PortFlags(port) & PORT_WORKER_RUNNING) StopPortWorker(port);
    if (PortMonitorOf(port)->pfnClosePort) PortMonitorOf(port)->pfnClosePort(port->hPortMonitorPort);
    MonitorLocked lock;
    if (port->pszLastWarning) GlobalFree(port->pszLastWarning);
    port->pszLastWarning = nullptr;
    CloseSharedStatus(port);
    // Unlinking comes before the record is freed, so no later walk of the list can reach it.
    Unlink(port);
    if (port->hPrinter) ClosePrinter(port->hPrinter);
    if (port->pszPrinterName) GlobalFree(port->pszPrinterName);
    FreePool(port);
    if (port->hWakeEvent) CloseHandle(port->hWakeEvent);
    if (port->hIdleEvent) CloseHandle(port->hIdleEvent);
    FreeMonitorPort(port);
    return TRUE;
}
