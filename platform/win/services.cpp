// The service control manager: a table of services with their configuration and state, and
// handles to the manager and to single services.
#include "zr/services.h"

#include <map>
#include <memory>
#include <mutex>

#include "zr/error.h"
#include "zr/files.h"
#include "zr/handles.h"

namespace {

using WStr = std::u16string;

// openHandles counts the service handles opened on this entry since it was added; manager handles
// are not included. Release needs it to know when a service marked for deletion can go.
struct Service {
    ZrServiceInfo info;
    DWORD openHandles = 0;
};

// A manager handle has no service; a service handle names its service by key.
struct ScObject {
    bool manager = false;
    DWORD access = 0;
    WStr key;             // folded name of the service
    DWORD generation = 0; // services forgotten by ZrScmReset leave their handles stale
};

// Guards the table, the refusals and both counters. It is not recursive, and the helpers below
// other than CloseScObject expect the caller to hold it already.
std::mutex gLock;
std::map<WStr, Service> gServices;  // by folded name
std::map<DWORD, DWORD> gRefusals;   // ZR_SCM_* -> error
// Raised by ZrScmReset. A service handle carries the value current at its opening, and a mismatch
// makes it stale.
DWORD gGeneration = 1;
// Counts manager and service handles together. A reset leaves it alone, because the handles
// themselves stay open until they are closed.
DWORD gOpen = 0;

// Gives the table key, so names that differ only in what FoldNameChar evens out reach the same
// service. The spelling the caller used is kept in info.name.
WStr Fold(const WStr& s) {
    WStr f = s;
    for (auto& c : f) c = zr::FoldNameChar(c);
    return f;
}

WStr Str(LPCWSTR s) { return s ? WStr(s) : WStr(); }

// Splits a list of null-terminated strings that ends with an empty one. For "A\0B\0\0" the pointer
// moves by 2 to B, then by 2 to the final null, and the result is A, B. A null pointer or an empty
// first string gives an empty list.
std::vector<WStr> List(LPCWSTR multi) {
    std::vector<WStr> items;
    while (multi && *multi) {
        WStr item(multi);
        multi += item.size() + 1;
        items.push_back(std::move(item));
    }
    return items;
}

// Closes what a handle holds; a service marked for deletion goes with its last handle.
void Release(ScObject* o) {
    --gOpen;
    // After a reset, a new service may exist under the same key. The generation test keeps an old
    // handle from lowering that service's count or erasing it.
    if (!o->manager && o->generation == gGeneration) {
        auto it = gServices.find(o->key);
        // The count has to drop whether or not the service is marked, so the decrement comes
        // before the test of markedForDelete.
        if (it != gServices.end() && --it->second.openHandles == 0 && it->second.info.markedForDelete)
            gServices.erase(it);
    }
    delete o;
}

// Callback given to the handle table for this kind. It takes gLock itself, so it must not run
// while the calling thread already holds it; CloseServiceHandle uses Release directly for that
// reason.
BOOL CloseScObject(void* object) {
    std::lock_guard<std::mutex> hold(gLock);
    Release(static_cast<ScObject*>(object));
    return TRUE;
}

DWORD Kind() {
    // Registered once, on first use; later calls return the same number.
    static DWORD kind = ZrRegisterHandleKind("service", CloseScObject);
    return kind;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The scripted refusal of a call kind, 0 when it may go on.
DWORD Refused(DWORD call) {
    auto it = gRefusals.find(call);
    return it == gRefusals.end() ? 0 : it->second;
}

// Takes ownership of o: on failure it is deleted here and the caller must not touch it again.
// gOpen rises only on success, which matches the decrement in Release.
SC_HANDLE NewHandle(ScObject* o) {
    SC_HANDLE h = ZrNewHandle(Kind(), o);
    if (!h) {
        delete o;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    ++gOpen;
    return h;
}

ScObject* Object(SC_HANDLE h, bool manager) {
    auto* o = h ? static_cast<ScObject*>(ZrHandleObject(h, Kind())) : nullptr;
    // Manager and service handles share one handle kind, so this flag is what stops one from being
    // used where the other is expected.
    if (!o || o->manager != manager) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return o;
}

// The service of a service handle, with the access it needs; null with the last error set.
Service* ServiceOf(SC_HANDLE h, DWORD needed) {
    ScObject* o = Object(h, false);
    if (!o) return nullptr;
    auto it = gServices.find(o->key);
    // A handle is stale when a reset happened after it was opened, even if a service of the same
    // name has been added since.
    if (o->generation != gGeneration || it == gServices.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // All the needed bits must have been asked for at opening. With access 0x14, a need of 0x10
    // passes, while a need of 0x12 fails because 0x02 is missing.
    if ((o->access & needed) != needed) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // Points into the map, so it holds good while gLock is held and the entry is not erased.
    return &it->second;
}

// exceptKey must be a folded name. It lets a service keep or restate its own display name without
// clashing with itself.
bool DisplayNameTaken(const WStr& display, const WStr& exceptKey) {
    for (const auto& [key, s] : gServices)
        if (key != exceptKey && zr::NamesEqual(s.info.displayName, display)) return true;
    return false;
}

SC_HANDLE OpenHandleTo(const WStr& key, DWORD access) {
    auto* o = new ScObject{false, access, key, gGeneration};
    SC_HANDLE h = NewHandle(o);
    // Callers make sure the key is in the table first; otherwise operator[] would add an empty
    // service here. The count rises only once the handle exists, so a failed open leaves nothing
    // to undo.
    if (h) ++gServices[key].openHandles;
    return h;
}

}  // namespace

ZRAPI SC_HANDLE OpenSCManagerW(LPCWSTR lpMachineName, LPCWSTR lpDatabaseName, DWORD dwDesiredAccess) {
    std::lock_guard<std::mutex> hold(gLock);
    // Null and the empty string both mean the local machine; any other name is refused, since
    // there is no remote manager here.
    if (lpMachineName && *lpMachineName) {
        SetLastError(ERROR_BAD_NETPATH);
        return nullptr;
    }
    if (lpDatabaseName && !zr::NamesEqual(lpDatabaseName, SERVICES_ACTIVE_DATABASEW)) {
        SetLastError(ERROR_DATABASE_DOES_NOT_EXIST);
        return nullptr;
    }
    if (DWORD e = Refused(ZR_SCM_OPEN_MANAGER)) {
        SetLastError(e);
        return nullptr;
    }
    // The access asked for is stored as given and tested later, when CreateServiceW needs the
    // right to create.
    return NewHandle(new ScObject{true, dwDesiredAccess, {}, gGeneration});
}

ZRAPI SC_HANDLE OpenServiceW(SC_HANDLE hSCManager, LPCWSTR lpServiceName, DWORD dwDesiredAccess) {
    std::lock_guard<std::mutex> hold(gLock);
    if (!Object(hSCManager, true)) return nullptr;
    if (!lpServiceName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (DWORD e = Refused(ZR_SCM_OPEN_SERVICE)) {
        SetLastError(e);
        return nullptr;
    }
    const WStr key = Fold(lpServiceName);
    if (!gServices.count(key)) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    return OpenHandleTo(key, dwDesiredAccess);
}

ZRAPI SC_HANDLE CreateServiceW(SC_HANDLE hSCManager, LPCWSTR lpServiceName, LPCWSTR lpDisplayName,
                               DWORD dwDesiredAccess, DWORD dwServiceType, DWORD dwStartType, DWORD dwErrorControl,
                               LPCWSTR lpBinaryPathName, LPCWSTR lpLoadOrderGroup, LPDWORD lpdwTagId,
                               LPCWSTR lpDependencies, LPCWSTR lpServiceStartName, LPCWSTR lpPassword) {
    std::lock_guard<std::mutex> hold(gLock);
    ScObject* m = Object(hSCManager, true);
    if (!m) return nullptr;
    // This right comes from the manager handle. The dwDesiredAccess of this call concerns the new
    // service handle instead.
    if ((m->access & SC_MANAGER_CREATE_SERVICE) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // Start types run from 0 to SERVICE_DISABLED and error controls from 0 to
    // SERVICE_ERROR_CRITICAL. Tags are not supported, so a non-null lpdwTagId is an error rather
    // than being ignored.
    if (!lpServiceName || !*lpServiceName || !lpBinaryPathName || !*lpBinaryPathName ||
        dwStartType > SERVICE_DISABLED || dwErrorControl > SERVICE_ERROR_CRITICAL || lpdwTagId) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (DWORD e = Refused(ZR_SCM_CREATE_SERVICE)) {
        SetLastError(e);
        return nullptr;
    }
    const WStr key = Fold(lpServiceName);
    auto it = gServices.find(key);
    if (it != gServices.end()) {
        // A deleted service keeps its name until its last handle closes, and the two errors let
        // the caller tell that wait from a real clash.
        SetLastError(it->second.info.markedForDelete ? ERROR_SERVICE_MARKED_FOR_DELETE : ERROR_SERVICE_EXISTS);
        return nullptr;
    }
    const WStr display = lpDisplayName && *lpDisplayName ? WStr(lpDisplayName) : WStr(lpServiceName);
    if (DisplayNameTaken(display, key)) {
        SetLastError(ERROR_DUPLICATE_SERVICE_NAME);
        return nullptr;
    }
    // Adds the entry. The checks that can refuse the call come before this line, so a refused
    // creation leaves no half-filled service in the table.
    ZrServiceInfo& info = gServices[key].info;
    info.name = lpServiceName;
    info.displayName = display;
    info.serviceType = dwServiceType;
    info.startType = dwStartType;
    info.errorControl = dwErrorControl;
    info.binaryPathName = lpBinaryPathName;
    info.loadOrderGroup = Str(lpLoadOrderGroup);
    info.dependencies = List(lpDependencies);
    info.startName = lpServiceStartName ? WStr(lpServiceStartName) : WStr(u"LocalSystem");
    // Records just whether a password was given; its text is not stored.
    info.hasPassword = lpPassword && *lpPassword;
    return OpenHandleTo(key, dwDesiredAccess);
}

ZRAPI BOOL StartServiceW(SC_HANDLE hService, DWORD dwNumServiceArgs, LPCWSTR* lpServiceArgVectors) {
    (void)dwNumServiceArgs;
    (void)lpServiceArgVectors;
    std::lock_guard<std::mutex> hold(gLock);
    Service* s = ServiceOf(hService, SERVICE_START);
    if (!s) return FALSE;
    if (DWORD e = Refused(ZR_SCM_START_SERVICE)) return Fail(e);
    if (s->info.markedForDelete) return Fail(ERROR_SERVICE_MARKED_FOR_DELETE);
    if (s->info.startType == SERVICE_DISABLED) return Fail(ERROR_SERVICE_DISABLED);
    if (s->info.currentState == SERVICE_RUNNING) return Fail(ERROR_SERVICE_ALREADY_RUNNING);
    // The state goes straight to running, with no pending state in between, so a query right after
    // this call already reports SERVICE_RUNNING.
    s->info.currentState = SERVICE_RUNNING;
    ++s->info.starts;
    return TRUE;
}

ZRAPI BOOL DeleteService(SC_HANDLE hService) {
    std::lock_guard<std::mutex> hold(gLock);
    Service* s = ServiceOf(hService, DELETE);
    if (!s) return FALSE;
    if (DWORD e = Refused(ZR_SCM_DELETE_SERVICE)) return Fail(e);
    if (s->info.markedForDelete) return Fail(ERROR_SERVICE_MARKED_FOR_DELETE);
    // The caller's own handle still counts, so the entry stays for now. With two handles open,
    // closing the first leaves a count of 1 and closing the second erases the service in Release.
    s->info.markedForDelete = true;
    return TRUE;
}

ZRAPI BOOL QueryServiceStatus(SC_HANDLE hService, LPSERVICE_STATUS lpServiceStatus) {
    std::lock_guard<std::mutex> hold(gLock);
    Service* s = ServiceOf(hService, SERVICE_QUERY_STATUS);
    if (!s) return FALSE;
    if (!lpServiceStatus) return Fail(ERROR_INVALID_PARAMETER);
    if (DWORD e = Refused(ZR_SCM_QUERY_STATUS)) return Fail(e);
    // Zeroed first, so the exit codes, checkpoint and wait hint, which are not tracked here, are
    // reported as 0.
    SERVICE_STATUS st{};
    st.dwServiceType = s->info.serviceType;
    st.dwCurrentState = s->info.currentState;
    st.dwControlsAccepted = s->info.currentState == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    *lpServiceStatus = st;
    return TRUE;
}

ZRAPI BOOL ChangeServiceConfigW(SC_HANDLE hService, DWORD dwServiceType, DWORD dwStartType, DWORD dwErrorControl,
                                LPCWSTR lpBinaryPathName, LPCWSTR lpLoadOrderGroup, LPDWORD lpdwTagId,
                                LPCWSTR lpDependencies, LPCWSTR lpServiceStartName, LPCWSTR lpPassword,
                                LPCWSTR lpDisplayName) {
    std::lock_guard<std::mutex> hold(gLock);
    Service* s = ServiceOf(hService, SERVICE_CHANGE_CONFIG);
    if (!s) return FALSE;
    // SERVICE_NO_CHANGE is the largest DWORD and would fail the range test, so it is let through
    // first.
    if ((dwStartType != SERVICE_NO_CHANGE && dwStartType > SERVICE_DISABLED) ||
        (dwErrorControl != SERVICE_NO_CHANGE && dwErrorControl > SERVICE_ERROR_CRITICAL) || lpdwTagId)
        return Fail(ERROR_INVALID_PARAMETER);
    if (DWORD e = Refused(ZR_SCM_CHANGE_CONFIG)) return Fail(e);
    if (s->info.markedForDelete) return Fail(ERROR_SERVICE_MARKED_FOR_DELETE);
    if (lpDisplayName && *lpDisplayName && DisplayNameTaken(lpDisplayName, Fold(s->info.name)))
        return Fail(ERROR_DUPLICATE_SERVICE_NAME);
    // The checks are done by now, so a failed call has changed nothing. A null string keeps the
    // old value; an empty one clears the load order group, the dependencies or the password mark,
    // but leaves the display name as it was.
    ZrServiceInfo& info = s->info;
    if (dwServiceType != SERVICE_NO_CHANGE) info.serviceType = dwServiceType;
    if (dwStartType != SERVICE_NO_CHANGE) info.startType = dwStartType;
    if (dwErrorControl != SERVICE_NO_CHANGE) info.errorControl = dwErrorControl;
    if (lpBinaryPathName) info.binaryPathName = lpBinaryPathName;
    if (lpLoadOrderGroup) info.loadOrderGroup = lpLoadOrderGroup;
    if (lpDependencies) info.dependencies = List(lpDependencies);
    if (lpServiceStartName) info.startName = lpServiceStartName;
    if (lpPassword) info.hasPassword = *lpPassword != 0;
    if (lpDisplayName && *lpDisplayName) info.displayName = lpDisplayName;
    ++info.configChanges;
    return TRUE;
}

ZRAPI BOOL CloseServiceHandle(SC_HANDLE hSCObject) {
    std::lock_guard<std::mutex> hold(gLock);
    // Detaching takes the object out of the handle table, which leaves this call to release it
    // under the lock it already holds.
    auto* o = hSCObject ? static_cast<ScObject*>(ZrDetachHandle(hSCObject, Kind())) : nullptr;
    if (!o) return Fail(ERROR_INVALID_HANDLE);
    Release(o);
    return TRUE;
}

bool ZrScmGetService(const std::u16string& name, ZrServiceInfo& info) {
    std::lock_guard<std::mutex> hold(gLock);
    auto it = gServices.find(Fold(name));
    if (it == gServices.end()) return false;
    // Hands out a copy, so later changes to the service do not show in it. When the name is
    // unknown, info is left as it was.
    info = it->second.info;
    return true;
}

std::vector<ZrServiceInfo> ZrScmServices() {
    std::lock_guard<std::mutex> hold(gLock);
    std::vector<ZrServiceInfo> all;
    // The map is walked in key order, so the result is sorted by folded name.
    for (const auto& [key, s] : gServices) all.push_back(s.info);
    return all;
}

bool ZrScmAddService(const ZrServiceInfo& info) {
    std::lock_guard<std::mutex> hold(gLock);
    const WStr key = Fold(info.name);
    if (info.name.empty() || gServices.count(key)) return false;
    // Takes the description as it is, without the range and display name checks of CreateServiceW.
    // The service starts with no open handles.
    gServices[key].info = info;
    return true;
}

ZRAPI void ZrScmRefuse(DWORD call, DWORD error) {
    std::lock_guard<std::mutex> hold(gLock);
    // An error stays in force for later calls of that kind until it is replaced, removed with
    // error 0, or dropped by ZrScmReset.
    if (error)
        gRefusals[call] = error;
    else
        gRefusals.erase(call);
}

ZRAPI void ZrScmReset(void) {
    std::lock_guard<std::mutex> hold(gLock);
    gServices.clear();
    gRefusals.clear();
    // Makes the service handles still open stale, so they fail with ERROR_INVALID_HANDLE. They
    // must still be closed, and ZrScmOpenHandles counts them until then.
    ++gGeneration;
}

ZRAPI DWORD ZrScmOpenHandles(void) {
    std::lock_guard<std::mutex> hold(gLock);
    return gOpen;
}
