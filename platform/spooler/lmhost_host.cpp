// The host that loads a language monitor as the spooler does: InitializeMonitorEx with a table to
// inspect, a recording port monitor beneath it, and the port functions driven with wide (NT) or
// ANSI (9x) names; job data are written from a thread of the host's own.
#include <cstring>
#include <optional>
#include <thread>

#include "lmhost_state.h"
#include "zr/error.h"
#include "zr/modules.h"

using namespace zr::lmhost;

// Runs a monitor's entry point, keeps the function table it fills in and calls the monitor through
// that table. ZrLmHostOpenPort hands it the Pm functions as the port beneath, which log their
// calls in the shared State, and files the resulting handle under the port's name. ChannelStart,
// ChannelWrite, ChannelEnd and PortPrinterData find the handle again by that name, so their
// callers need no host pointer. The win9x flag, fixed when the host is made, selects the table and
// the string width. Closing a port or unloading the host removes its attachments before the
// monitor goes away.
struct ZrLmHost {
    HMODULE module = nullptr;
    bool win9x = false;
    BOOL initResult = FALSE;
    MONITOR nt{};
    MONITOR9X w9x{};
};

namespace {

// Only the address matters. Table slots start out holding it, so a slot the monitor never touched
// can be told from one it set to null.
int gMarkerTarget;
void* Marker() { return &gMarkerTarget; }

// Takes the lock itself, which is why PmOpen reads its flag in an inner block and releases the
// lock before logging.
void Log(const char* function, std::u16string name, DWORD value) {
    std::lock_guard g(St().lock);
    St().portCalls.push_back({function, std::move(name), value});
}

// A port handle of the recording port monitor: any distinct non-null value.
HANDLE NewPortHandle() {
    // The first handle is 0x101. The atomic increment keeps two threads from getting the same
    // value.
    static LONG next = 0x100;
    return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(__atomic_add_fetch(&next, 1, __ATOMIC_SEQ_CST)));
}

BOOL PmOpen(std::u16string name, PHANDLE h) {
    bool fail;
    {
        std::lock_guard g(St().lock);
        fail = St().failPortOpen;
    }
    // Both outcomes are logged, with value 0 for a refused open and 1 for a successful one.
    Log("OpenPort", name, fail ? 0 : 1);
    if (fail) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *h = NewPortHandle();
    return TRUE;
}

BOOL PmOpenW(LPWSTR name, PHANDLE h) { return PmOpen(name ? name : u"", h); }
BOOL PmOpenA(LPSTR name, PHANDLE h) { return PmOpen(Wide(name), h); }
// Only the job id reaches the log; a channel job shows up there as 0.
BOOL PmStartW(HANDLE, LPWSTR, DWORD job, DWORD, LPBYTE) {
    Log("StartDocPort", u"", job);
    return TRUE;
}
BOOL PmStartA(HANDLE, LPSTR, DWORD job, DWORD, LPBYTE) {
    Log("StartDocPort", u"", job);
    return TRUE;
}
// Reports everything as written, so a monitor above never has to resend a remainder.
BOOL PmWrite(HANDLE, LPBYTE, DWORD cb, LPDWORD written) {
    Log("WritePort", u"", cb);
    if (written) *written = cb;
    return TRUE;
}
// Succeeds with zero bytes, as a port with nothing to say.
BOOL PmRead(HANDLE, LPBYTE, DWORD, LPDWORD read) {
    Log("ReadPort", u"", 0);
    if (read) *read = 0;
    return TRUE;
}
BOOL PmEnd(HANDLE) {
    Log("EndDocPort", u"", 0);
    return TRUE;
}
BOOL PmClose(HANDLE) {
    Log("ClosePort", u"", 0);
    return TRUE;
}
// Always refuses, with a returned size of 0, so any answer to a data query has to come from the
// monitor itself.
BOOL PmDataW(HANDLE, DWORD control, LPWSTR, LPWSTR, DWORD, LPWSTR, DWORD, LPDWORD returned) {
    Log("GetPrinterDataFromPort", u"", control);
    if (returned) *returned = 0;
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}
BOOL PmDataA(HANDLE, DWORD control, LPSTR, LPSTR, DWORD, LPSTR, DWORD, LPDWORD returned) {
    Log("GetPrinterDataFromPort", u"", control);
    if (returned) *returned = 0;
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

// Filled by position, so the order must follow the structure: the data query is the thirteenth
// entry here but the twelfth in the 9x table. Null entries are functions this port does not offer.
MONITOR gPortMonitorNt = {nullptr, PmOpenW, nullptr, PmStartW, PmWrite, PmRead, PmEnd, PmClose, nullptr,
                          nullptr, nullptr, nullptr, PmDataW, nullptr, nullptr, nullptr, nullptr};
MONITOR9X gPortMonitor9x = {nullptr, PmOpenA, nullptr, PmStartA, PmWrite, PmRead, PmEnd,
                            PmClose, nullptr, nullptr, nullptr, PmDataA, nullptr};

std::string Ansi(LPCWSTR s) {
    std::string a;
    // Characters below 0x100 keep their value as one byte and others become a question mark:
    // U+00E9 gives 0xE9, U+20AC gives '?'.
    for (; s && *s; ++s) a += static_cast<char>(*s < 0x100 ? *s : '?');
    return a;
}

// Treats the table as a plain array of pointers, so entries must not exceed the number of slots in
// the structure passed.
void FillMarkers(void* table, DWORD entries) {
    auto** slots = static_cast<void**>(table);
    for (DWORD i = 0; i < entries; ++i) slots[i] = Marker();
}

}  // namespace

namespace {

BOOL OpenPortEx(ZrLmHost* host, LPCWSTR port, LPCWSTR printer, PHANDLE handle) {
    if (host->win9x) {
        // The monitor gets writable copies that die when the call returns; it has to copy any name
        // it wants to keep. The port monitor table, by contrast, is static and stays valid.
        std::string p = Ansi(port), n = Ansi(printer);
        return host->w9x.pfnOpenPortEx(p.data(), n.data(), handle, &gPortMonitor9x);
    }
    std::u16string p = port, n = printer;
    return host->nt.pfnOpenPortEx(p.data(), n.data(), handle, &gPortMonitorNt);
}

std::optional<AttachedPort> Attached(const std::u16string& port) {
    std::lock_guard g(St().lock);
    auto it = St().attached.find(Upper(port));
    if (it == St().attached.end()) return std::nullopt;
    // Returns a copy, so the lock is free again before the monitor is called. The monitor may call
    // down into the Pm functions, which take that lock to log.
    return it->second;
}

void Detach(ZrLmHost* host, HANDLE handle) {
    std::lock_guard g(St().lock);
    std::erase_if(St().attached, [&](const auto& a) {
        // A null handle matches every port of this host. The host is compared as well, because two
        // monitors may give out equal handle values.
        return a.second.host == host && (handle == nullptr || a.second.handle == handle);
    });
}

}  // namespace

ZRAPI void ZrLmHostFailPortOpen(BOOL fail) {
    std::lock_guard g(St().lock);
    St().failPortOpen = fail != FALSE;
}

std::vector<ZrPortMonitorCall> ZrLmHostPortMonitorCalls() {
    std::lock_guard g(St().lock);
    return St().portCalls;
}

ZRAPI void* ZrLmHostMarker(void) { return Marker(); }

ZRAPI ZrLmHost* ZrLmHostLoad(LPCWSTR module, BOOL win9x) {
    HMODULE m = LoadLibraryW(module);
    if (!m) return nullptr;
    FARPROC init = GetProcAddress(m, "InitializeMonitorEx");
    if (!init) {
        // Freed before the error is set, so that FreeLibrary cannot overwrite the code the caller
        // reads.
        FreeLibrary(m);
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    ZrLmHost* host = ZrLmHostFromEntry(init, win9x);
    host->module = m;
    return host;
}

// Returns a host even when the entry point reports failure; ZrLmHostInitResult tells the two
// apart. The module stays null here unless ZrLmHostLoad fills it in, so unloading frees only a
// library loaded by this code.
ZRAPI ZrLmHost* ZrLmHostFromEntry(FARPROC init, BOOL win9x) {
    auto* host = new ZrLmHost;
    host->win9x = win9x != FALSE;
    if (host->win9x) {
        FillMarkers(&host->w9x, MONITOR_9X_ENTRIES);
        char root[] = "System\\CurrentControlSet\\Control\\Print\\Monitors\\Z3820";
        host->initResult = reinterpret_cast<PFN_INITIALIZEMONITOREX9X>(reinterpret_cast<void*>(init))(root, &host->w9x);
    } else {
        FillMarkers(&host->nt, MONITOR_NT_ENTRIES);
        // A local, writable copy of the registry path, valid only during the call.
        WCHAR root[] = u"System\\CurrentControlSet\\Control\\Print\\Monitors\\Z3820";
        host->initResult = reinterpret_cast<PFN_INITIALIZEMONITOREX>(reinterpret_cast<void*>(init))(root, &host->nt);
    }
    return host;
}

ZRAPI void ZrLmHostUnload(ZrLmHost* host) {
    if (!host) return;
    // Must come first: a later lookup by port name would otherwise reach a deleted host and a
    // table pointing into an unloaded module.
    Detach(host, nullptr);
    if (host->module) FreeLibrary(host->module);
    delete host;
}

ZRAPI BOOL ZrLmHostInitResult(const ZrLmHost* host) { return host ? host->initResult : FALSE; }

ZRAPI DWORD ZrLmHostEntryCount(const ZrLmHost* host) {
    return host && host->win9x ? MONITOR_9X_ENTRIES : MONITOR_NT_ENTRIES;
}

ZRAPI void* ZrLmHostEntry(const ZrLmHost* host, DWORD index) {
    // The null test has to stand before the count, which answers the NT number for a null host.
    if (!host || index >= ZrLmHostEntryCount(host)) return nullptr;
    const void* table = host->win9x ? static_cast<const void*>(&host->w9x) : static_cast<const void*>(&host->nt);
    void* entry;
    // Copies one pointer-sized slot: with 4-byte pointers, index 2 reads the bytes at offset 8.
    std::memcpy(&entry, static_cast<const BYTE*>(table) + index * sizeof(void*), sizeof entry);
    return entry;
}

namespace zr::lmhost {

bool PortAttached(const std::u16string& port) { return Attached(port).has_value(); }

bool ChannelStart(const std::u16string& port, const std::u16string& printer, const std::u16string& document) {
    auto a = Attached(port);
    // Job id 0 is passed both as the argument and inside the record, together with DI_CHANNEL,
    // which covers the 9x and NT ways of asking for a channel job.
    return a && ZrLmHostStartDoc(a->host, a->handle, printer.c_str(), 0, 2, document.c_str(), DI_CHANNEL, 0);
}

bool ChannelWrite(const std::u16string& port, const BYTE* data, DWORD length, DWORD* written) {
    auto a = Attached(port);
    // The length also serves as the chunk size, so the data is first offered in one piece. Without
    // an attached monitor the result is false and *written is left alone.
    return a && ZrLmHostWrite(a->host, a->handle, data, length, length, written);
}

bool ChannelEnd(const std::u16string& port) {
    auto a = Attached(port);
    return a && ZrLmHostEndDoc(a->host, a->handle);
}

bool PortPrinterData(const std::u16string& port, const std::u16string& valueName, BYTE* out, DWORD cbOut,
                     DWORD* returned) {
    auto a = Attached(port);
    return a && ZrLmHostGetPrinterData(a->host, a->handle, 0, valueName.c_str(), out, cbOut, returned);
}

}  // namespace zr::lmhost

ZRAPI BOOL ZrLmHostOpenPort(ZrLmHost* host, LPCWSTR port, LPCWSTR printer, PHANDLE handle) {
    // Attached only once the monitor has accepted the port. Opening the same name again, in any
    // ASCII case, replaces the earlier entry.
    if (!OpenPortEx(host, port, printer, handle)) return FALSE;
    std::lock_guard g(St().lock);
    St().attached[Upper(port ? port : u"")] = AttachedPort{host, *handle};
    return TRUE;
}

ZRAPI BOOL ZrLmHostStartDoc(ZrLmHost* host, HANDLE port, LPCWSTR printer, DWORD jobId, DWORD level,
                            LPCWSTR document, DWORD dwMode, DWORD jobIdInInfo) {
    if (host->win9x) {
        std::string n = Ansi(printer), d = Ansi(document);
        // The record has the level 2 layout whatever level is passed on; its strings live only
        // until the call returns.
        DOC_INFO_2A info{d.data(), nullptr, nullptr, dwMode, jobIdInInfo};
        return host->w9x.pfnStartDocPort(port, n.data(), jobId, level, reinterpret_cast<LPBYTE>(&info));
    }
    std::u16string n = printer, d = document ? document : u"";
    DOC_INFO_2W info{d.data(), nullptr, nullptr, dwMode, jobIdInInfo};
    return host->nt.pfnStartDocPort(port, n.data(), jobId, level, reinterpret_cast<LPBYTE>(&info));
}

ZRAPI BOOL ZrLmHostWrite(ZrLmHost* host, HANDLE port, const BYTE* data, DWORD length, DWORD chunk, LPDWORD written) {
    auto write = host->win9x ? host->w9x.pfnWritePort : host->nt.pfnWritePort;
    BOOL ok = TRUE;
    DWORD total = 0;
    // A chunk of 0 means all at once. With no data either it becomes 1, the loop never runs and
    // the call succeeds with 0 bytes.
    if (chunk == 0) chunk = length ? length : 1;
    // The spooler calls WritePort from its own thread, never the caller's.
    std::thread t([&] {
        std::vector<BYTE> piece;
        while (total < length) {
            // Continues from what was accepted, not from what was offered. For 10 bytes in chunks
            // of 4 the pieces are 4, 4 and 2; if the first call takes only 3, the next piece
            // starts at byte 3.
            DWORD n = length - total < chunk ? length - total : chunk;
            piece.assign(data + total, data + total + n);  // a buffer the monitor may not keep
            DWORD w = 0;
            // Success with nothing taken counts as failure, since the loop would otherwise never
            // end.
            if (!write(port, piece.data(), n, &w) || w == 0) {
                ok = FALSE;
                // Bytes accepted by a failing call still count in the total reported.
                total += w;
                return;
            }
            total += w;
        }
    });
    // Waiting here keeps the locals captured by reference alive and makes ok and total readable
    // without a lock.
    t.join();
    if (written) *written = total;
    return ok;
}

ZRAPI BOOL ZrLmHostRead(ZrLmHost* host, HANDLE port, LPBYTE buffer, DWORD length, LPDWORD read) {
    // Runs on the caller's own thread, unlike a write.
    return (host->win9x ? host->w9x.pfnReadPort : host->nt.pfnReadPort)(port, buffer, length, read);
}

ZRAPI BOOL ZrLmHostEndDoc(ZrLmHost* host, HANDLE port) {
    return (host->win9x ? host->w9x.pfnEndDocPort : host->nt.pfnEndDocPort)(port);
}

ZRAPI BOOL ZrLmHostClosePort(ZrLmHost* host, HANDLE port) {
    // Detached before the close, so no lookup by name can hand out a handle that is being closed.
    Detach(host, port);
    return (host->win9x ? host->w9x.pfnClosePort : host->nt.pfnClosePort)(port);
}

ZRAPI BOOL ZrLmHostGetPrinterData(ZrLmHost* host, HANDLE port, DWORD control, LPCWSTR valueName, LPBYTE out,
                                  DWORD cbOut, LPDWORD returned) {
    if (host->win9x) {
        std::string v = Ansi(valueName);
        // A null value name is passed on as null, not as the empty string the copy holds.
        return host->w9x.pfnGetPrinterDataFromPort(port, control, valueName ? v.data() : nullptr, nullptr, 0,
                                                   reinterpret_cast<LPSTR>(out), cbOut, returned);
    }
    std::u16string v = valueName ? valueName : u"";
    return host->nt.pfnGetPrinterDataFromPort(port, control, valueName ? v.data() : nullptr, nullptr, 0,
                                              reinterpret_cast<LPWSTR>(out), cbOut, returned);
}
