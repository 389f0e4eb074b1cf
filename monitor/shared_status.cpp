// The shared status memory of a port: creation, release and the writers.
#include <cstdio>
#include <cstring>

#include "monitor_port.h"

namespace {

// Windows XP (NT 5.1) and later keep named objects of services apart from the users' sessions:
// the block must be global to be seen.
bool NeedsGlobalPrefix() {
#if defined(ZR_MONITOR_NT)
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    if (!GetVersionExW(&v) || v.dwPlatformId != VER_PLATFORM_WIN32_NT) return false;
    // Version 5.0 gets no prefix, while 5.1, 5.2 and 6.0 do.
    return v.dwMajorVersion > 5 || (v.dwMajorVersion == 5 && v.dwMinorVersion >= 1);
#else
    return false;
#endif
}

// Cuts text that does not fit and always leaves room for the terminator. at moves along with the
// text, so calls can be chained. The cast through BYTE keeps characters above 127 from being
// sign-extended.
void Append(LPWSTR name, DWORD cch, DWORD& at, const char* text) {
    for (; *text && at + 1 < cch; ++text) name[at++] = static_cast<WCHAR>(static_cast<BYTE>(*text));
    name[at] = 0;
}

}  // namespace

// Any process that wants the same block must build the same name. "LPT1:" loses its colon and ends
// in "_LPT1", while "\\srv\q" ends in "___srv_q".
void SharedStatusName(const char* portName, LPWSTR name, DWORD cchName) {
    DWORD at = 0;
    name[0] = 0;
    if (NeedsGlobalPrefix()) Append(name, cchName, at, "Global\\");
    Append(name, cchName, at, SHARED_STATUS_STEM "_");
    // Marks where the port's part begins, so the replacement below leaves the backslash of
    // "Global\" alone.
    DWORD portStart = at;
    Append(name, cchName, at, portName);
    if (at > portStart && name[at - 1] == u':') name[--at] = 0;
    // A backslash would name another namespace of the object manager, not this port's block.
    for (DWORD i = portStart; i < at; ++i)
        if (name[i] == u'\\') name[i] = u'_';
}

// On success the port owns the mapping, the view and the security block until CloseSharedStatus.
// On failure all three fields stay as they were and the writers do nothing while pShared is null.
void OpenSharedStatus(MonitorPort* port) {
    LPSECURITY_ATTRIBUTES sa = BuildSharedSecurity();
#if defined(ZR_MONITOR_NT)
    if (!sa) return;  // without its descriptor the port works without shared memory
#endif
    WCHAR name[400];
    SharedStatusName(port->pszPortName, name, 400);
    HANDLE h = CreateFileMappingW(INVALID_HANDLE_VALUE, sa, PAGE_READWRITE, 0, SHARED_STATUS_SIZE, name);
    // The last error has to be read at once, before another call replaces it. It tells a new block
    // from one that already existed under this name.
    bool created = h && GetLastError() != ERROR_ALREADY_EXISTS;
    if (!h) {
        FreeSharedSecurity(sa);
        sa = nullptr;
        // An existing block may refuse the access that creation asks for and still allow writing.
        // The attributes play no part in opening, so they are freed first.
        h = OpenFileMappingW(FILE_MAP_WRITE, FALSE, name);
    }
    if (!h) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return;
    }
    auto* view = static_cast<SharedPortStatus*>(MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, SHARED_STATUS_SIZE));
    if (!view) {
        CloseHandle(h);
        FreeSharedSecurity(sa);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return;
    }
    // Only a new block is cleared; one that another process still holds keeps its status, document
    // name and code list.
    if (created) {
        view->Reserved0[0] = 0;
        view->dwStatusCode = 0;
        view->dwStatusValue = 0;
        view->szDocumentName[0] = 0;
        std::memset(view->szDeviceId, 0, sizeof view->szDeviceId);
        std::memset(view->szStatusCodes, 0, sizeof view->szStatusCodes);
    }
    // The job flag is reset even in an existing block, so a value left from an earlier use does
    // not carry over.
    view->dwJobFlag = 0;
    port->hSharedMapping = h;
    port->pShared = view;
    port->pSharedSecurity = sa;
}

// Works on a port that never got its shared memory, and clearing the fields makes a second call
// harmless.
void CloseSharedStatus(MonitorPort* port) {
    if (port->pShared) UnmapViewOfFile(port->pShared);
    if (port->hSharedMapping) CloseHandle(port->hSharedMapping);
    FreeSharedSecurity(port->pSharedSecurity);
    port->pShared = nullptr;
    port->hSharedMapping = nullptr;
    port->pSharedSecurity = nullptr;
}

void SetSharedJobFlag(MonitorPort* port, DWORD flag) {
    if (port->pShared) port->pShared->dwJobFlag = flag;
}

// The two fields are written one after the other without a lock here, so a reader in another
// process can see the new code with the old value.
void SetSharedStatus(MonitorPort* port, DWORD code, DWORD value) {
    if (!port->pShared) return;
    port->pShared->dwStatusCode = code;
    port->pShared->dwStatusValue = value;
}

void SetSharedDocumentName(MonitorPort* port, const char* name) {
    if (!port->pShared) return;
    char* field = port->pShared->szDocumentName;
    // Clearing the whole field removes the rest of a longer old name and supplies the terminator,
    // as at most SHARED_DOCNAME_SIZE - 1 characters are copied. A null name leaves it empty.
    std::memset(field, 0, SHARED_DOCNAME_SIZE);
    if (name) std::strncpy(field, name, SHARED_DOCNAME_SIZE - 1);
}

void SetSharedDeviceId(MonitorPort* port, const char* id, DWORD length) {
    if (!port->pShared) return;
    char* field = port->pShared->szDeviceId;
    std::memset(field, 0, SHARED_TEXT_SIZE);
    // The id is copied by length and needs no terminator of its own; the last byte of the field
    // stays zero.
    std::memcpy(field, id, length < SHARED_TEXT_SIZE - 1 ? length : SHARED_TEXT_SIZE - 1);
}

// Writes the codes as decimal lines, so 30114 and 30993 become "30114\r\n30993\r\n". The text is
// built locally and copied whole, which also wipes the old list; a count of 0 empties it.
void SetSharedCodeList(MonitorPort* port, const DWORD* codes, DWORD count) {
    if (!port->pShared) return;
    char text[SHARED_TEXT_SIZE] = {};
    size_t used = 0;
    for (DWORD i = 0; i < count; ++i) {
        char item[16];
        int n = std::snprintf(item, sizeof item, "%lu\r\n", static_cast<unsigned long>(codes[i]));
        // The extra 1 keeps room for the terminator. A code that does not fit ends the list, so
        // none is stored in part.
        if (n <= 0 || used + static_cast<size_t>(n) + 1 > SHARED_TEXT_SIZE) break;
        std::memcpy(text + used, item, static_cast<size_t>(n));
        used += static_cast<size_t>(n);
    }
    std::memcpy(port->pShared->szStatusCodes, text, SHARED_TEXT_SIZE);
}

// Reads back what SetSharedCodeList writes and returns how many codes were stored, at most
// maxCodes.
DWORD GetSharedCodeList(const MonitorPort* port, DWORD* codes, DWORD maxCodes) {
    if (!port->pShared) return 0;
    const char* text = port->pShared->szStatusCodes;
    DWORD count = 0;
    DWORD value = 0;
    bool inCode = false;
    // Another process may have left the field without its terminator: never look past it.
    for (size_t i = 0; i < SHARED_TEXT_SIZE && text[i] && count < maxCodes; ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            value = value * 10 + static_cast<DWORD>(c - '0');
            inCode = true;
        } else {
            // A code is stored at the first non-digit after it. In "30114\r\n" the \r stores 30114
            // and clears inCode, so the \n adds nothing.
            if (inCode) codes[count++] = value;
            value = 0;
            inCode = false;
        }
    }
    return count;  // a code cut off by the end of the field is not counted
}

// Either flag is enough, but only the exact value 1 counts as busy. Without shared memory the port
// is never busy.
BOOL IsSharedBusy(const MonitorPort* port) {
    return port->pShared && (port->pShared->dwBusyFlag == 1 || port->pShared->dwBusyFlag2 == 1);
}
