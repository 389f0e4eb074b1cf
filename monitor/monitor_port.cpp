// The port record and the monitor-wide globals.
#include <cstring>
#include <mutex>

#include "monitor_port.h"

namespace {
// The default hooks let callers use g_MonitorHooks without testing for null: no job is ever being
// deleted and a status has no effect.
BOOL NeverDeleting(MonitorPort*) { return FALSE; }
void NoReaction(MonitorPort*, DWORD) {}
}  // namespace

MonitorHooks g_MonitorHooks = {NeverDeleting, NoReaction};
CRITICAL_SECTION g_MonitorLock;
// One buffer serves all ports, so a reply must be evaluated before the next read overwrites it.
BYTE g_ReceiveBuffer[MONITOR_RECEIVE_BUFFER_SIZE];

// Once per process: the spooler may initialise the monitor again while ports are open.
void InitializeMonitorLock() {
    static std::once_flag once;
    std::call_once(once, [] { InitializeCriticalSection(&g_MonitorLock); });
}

MonitorPort* AllocMonitorPort(const char* portName) {
    size_t len = std::strlen(portName);
    // The structure's own szPortName space holds the terminator: "LPT1:" adds 5 bytes and 6 are
    // copied.
    size_t bytes = sizeof(MonitorPort) + len;
    auto* port = static_cast<MonitorPort*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, bytes));
    if (!port) return nullptr;
    port->dwSignature = MONITOR_PORT_SIGNATURE;
    port->cbSize = static_cast<DWORD>(bytes);
    std::memcpy(port->szPortName, portName, len + 1);
    // Points into the record itself, so it must not be freed separately.
    port->pszPortName = port->szPortName;
    port->dwLastErrorShown = LAST_ERROR_NONE;
    return port;
}

void FreeMonitorPort(MonitorPort* port) {
    if (port) GlobalFree(port);
}

void ChangePortFlags(MonitorPort* port, DWORD set, DWORD clear) {
    MonitorLocked lock;
    // Clearing comes first, so a bit named in both masks ends up set.
    port->dwFlags = (port->dwFlags & ~clear) | set;
}

DWORD PortFlags(MonitorPort* port) {
    MonitorLocked lock;
    return port->dwFlags;
}
