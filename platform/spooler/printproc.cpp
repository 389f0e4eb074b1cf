// The print processors the local spooler knows, per environment, with a log of the calls that
// ask about them or add one.
#include <mutex>
#include <vector>

#include "spooler_internal.h"
#include "zr/error.h"
#include "zr/files.h"
#include "zr/files.h"
#include "zr/strings.h"

namespace {

using WStr = std::u16string;

// Holds the installed print processors in gInstalled and a log of calls in gCalls, both guarded by
// gLock. Each entry point resolves the environment through Find and reaches the list through
// Processors, which seeds it on first use. The Win32 calls pass their outcome through Log, which
// keeps the caller's last error intact. The other spooler parts ask here whether a processor
// exists, and they may do so while holding the spooler's lock, so code here must not call into the
// spooler while holding gLock.
struct Installed {
    WStr environment;  // canonical name
    WStr name;
    WStr file;
};

// Fixes the canonical spelling that installed processors are stored under, whatever case the
// caller used.
struct Environment {
    const char16_t* name;
    const char16_t* folder;  // below spool\prtprocs
};
constexpr Environment kEnvironments[] = {
    {u"Windows NT x86", u"w32x86"},
    {u"Windows 4.0", u"win40"},
};
constexpr char16_t kDefaultEnvironment[] = u"Windows NT x86";

std::mutex gLock;
std::vector<Installed> gInstalled;
std::vector<ZrPrintProcessorCall> gCalls;
// A reset only clears this flag; the old list stays until Processors next runs and assigns over
// it.
bool gSeeded = false;

// The processors every machine has. Called with the lock held.
std::vector<Installed>& Processors() {
    if (!gSeeded) {
        gInstalled = {{kDefaultEnvironment, u"WinPrint", u"WINPRINT.DLL"}};
        gSeeded = true;
    }
    return gInstalled;
}

// Null means the default environment. The result points into a constant table, so it needs no lock
// and does not expire.
const Environment* Find(LPCWSTR environment) {
    const WStr asked = environment ? WStr(environment) : WStr(kDefaultEnvironment);
    for (const auto& e : kEnvironments)
        if (zr::NamesEqual(asked, e.name)) return &e;
    return nullptr;
}

WStr Str(LPCWSTR s) { return s ? WStr(s) : WStr(); }

// The caller holds gLock. The last error is saved first because growing the log may allocate and
// disturb it.
BOOL Log(const char* call, LPCWSTR environment, LPCWSTR path, LPCWSTR name, BOOL result) {
    DWORD error = GetLastError();
    gCalls.push_back({call, Str(environment), Str(path), Str(name), result});
    SetLastError(error);
    return result;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Only the local machine's spooler answers.
bool LocalServer(LPCWSTR server) { return !server || !server[0]; }

WStr Directory(const Environment& e) {
    return WStr(u"C:\\WINDOWS\\SYSTEM32\\spool\\prtprocs\\") + e.folder;
}

// The name is appended to the processor directory, so it must not lead elsewhere: "lab.dll"
// passes, "sub\lab.dll", "c:lab.dll" and ".." do not.
bool PlainFileName(LPCWSTR name) {
    if (!name || !name[0]) return false;
    for (LPCWSTR c = name; *c; ++c)
        if (*c == u'\\' || *c == u'/' || *c == u':') return false;
    const WStr n(name);
    return n != u"." && n != u"..";
}

}  // namespace

namespace zr::spooler {

std::u16string Environment(LPCWSTR environment) {
    // The leading :: is needed because this function hides the struct of the same name.
    const ::Environment* e = Find(environment);
    return e ? WStr(e->name) : WStr();
}

bool PrintProcessorInstalled(const std::u16string& environment, const std::u16string& name) {
    std::lock_guard<std::mutex> hold(gLock);
    for (const auto& p : Processors())
        if (zr::NamesEqual(p.environment, environment) && zr::NamesEqual(p.name, name)) return true;
    return false;
}

void ResetPrintProcessors() {
    std::lock_guard<std::mutex> hold(gLock);
    gSeeded = false;
    gCalls.clear();
}

}  // namespace zr::spooler

ZRAPI BOOL EnumPrintProcessorsW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pPrintProcessorInfo,
                                DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
    std::lock_guard<std::mutex> hold(gLock);
    auto log = [&](BOOL r) { return Log("EnumPrintProcessorsW", pEnvironment, nullptr, nullptr, r); };
    // Cleared before the checks, so that failures which can report a count report zero.
    if (pcReturned) *pcReturned = 0;
    if (!pcbNeeded || !pcReturned) return log(Fail(ERROR_INVALID_PARAMETER));
    if (!LocalServer(pName)) return log(Fail(ERROR_INVALID_NAME));
    if (Level != 1) return log(Fail(ERROR_INVALID_LEVEL));
    const ::Environment* e = Find(pEnvironment);
    if (!e) return log(Fail(ERROR_INVALID_ENVIRONMENT));
    // These pointers lead into gInstalled and hold only because gLock is kept to the end of the
    // call.
    std::vector<const Installed*> found;
    for (const auto& p : Processors())
        if (zr::NamesEqual(p.environment, e->name)) found.push_back(&p);
    size_t need = found.size() * sizeof(PRINTPROCESSOR_INFO_1W);
    // Each name needs its terminator: "WinPrint" adds (8 + 1) * 2 = 18 bytes to its record.
    for (const Installed* p : found) need += (p->name.size() + 1) * sizeof(WCHAR);
    *pcbNeeded = DWORD(need);
    // With no processors need is 0, and the call succeeds even without a buffer.
    if (need > cbBuf || (need && !pPrintProcessorInfo)) return log(Fail(ERROR_INSUFFICIENT_BUFFER));
    auto* records = reinterpret_cast<PRINTPROCESSOR_INFO_1W*>(pPrintProcessorInfo);
    auto* text = reinterpret_cast<LPWSTR>(pPrintProcessorInfo + found.size() * sizeof(PRINTPROCESSOR_INFO_1W));
    for (size_t i = 0; i < found.size(); ++i) {
        records[i].pName = text;
        text = std::copy(found[i]->name.begin(), found[i]->name.end(), text);
        *text++ = 0;
    }
    *pcReturned = DWORD(found.size());
    return log(TRUE);
}

ZRAPI BOOL GetPrintProcessorDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level,
                                       LPBYTE pPrintProcessorInfo, DWORD cbBuf, LPDWORD pcbNeeded) {
    std::lock_guard<std::mutex> hold(gLock);
    auto log = [&](BOOL r) { return Log("GetPrintProcessorDirectoryW", pEnvironment, nullptr, nullptr, r); };
    if (!pcbNeeded) return log(Fail(ERROR_INVALID_PARAMETER));
    if (!LocalServer(pName)) return log(Fail(ERROR_INVALID_NAME));
    if (Level != 1) return log(Fail(ERROR_INVALID_LEVEL));
    const ::Environment* e = Find(pEnvironment);
    if (!e) return log(Fail(ERROR_INVALID_ENVIRONMENT));
    const WStr dir = Directory(*e);
    *pcbNeeded = DWORD((dir.size() + 1) * sizeof(WCHAR));
    if (cbBuf < *pcbNeeded || !pPrintProcessorInfo) return log(Fail(ERROR_INSUFFICIENT_BUFFER));
    // The folder exists on every installed machine.
    CreateDirectoryW(u"C:\\WINDOWS\\SYSTEM32\\spool", nullptr);
    // CreateDirectoryW makes one level at a time, so parents come first. The results are ignored,
    // since existing folders also make it fail.
    CreateDirectoryW(u"C:\\WINDOWS\\SYSTEM32\\spool\\prtprocs", nullptr);
    CreateDirectoryW(dir.c_str(), nullptr);
    auto* out = reinterpret_cast<LPWSTR>(pPrintProcessorInfo);
    *std::copy(dir.begin(), dir.end(), out) = 0;
    return log(TRUE);
}

ZRAPI BOOL AddPrintProcessorW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pPathName, LPWSTR pPrintProcessorName) {
    WStr environment, file, processor;
    BOOL result = FALSE;
    DWORD error = ERROR_SUCCESS;
    // Arguments and the file on disk are checked before gLock is taken; the error is only noted
    // here, so that each outcome is logged in one place below.
    const ::Environment* e = Find(pEnvironment);
    if (!LocalServer(pName)) {
        error = ERROR_INVALID_NAME;
    } else if (!e) {
        error = ERROR_INVALID_ENVIRONMENT;
    } else if (!PlainFileName(pPathName) || !pPrintProcessorName || !pPrintProcessorName[0]) {
        error = ERROR_INVALID_PARAMETER;
    } else if (GetFileAttributesW((Directory(*e) + u"\\" + pPathName).c_str()) == INVALID_FILE_ATTRIBUTES) {
        error = ERROR_FILE_NOT_FOUND;
    }
    // Duplicate check and insertion share one hold of the lock, so two callers cannot both add the
    // same processor.
    std::lock_guard<std::mutex> hold(gLock);
    if (error == ERROR_SUCCESS) {
        for (const auto& p : Processors())
            if (zr::NamesEqual(p.environment, e->name) && zr::NamesEqual(p.name, pPrintProcessorName))
                error = ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED;
    }
    if (error == ERROR_SUCCESS) {
        Processors().push_back({e->name, pPrintProcessorName, pPathName});
        result = TRUE;
    } else {
        SetLastError(error);
    }
    Log("AddPrintProcessorW", pEnvironment, pPathName, pPrintProcessorName, result);
    // The empty name reaches notifications on every printer. NotifyChange takes just its own lock,
    // so gLock may still be held.
    if (result) zr::spooler::NotifyChange(WStr(), PRINTER_CHANGE_ADD_PRINT_PROCESSOR);
    return result;
}

// Adds an entry without looking for the file, logging the call or notifying anyone; a duplicate
// returns FALSE without setting an error.
ZRAPI BOOL ZrSpoolerInstallPrintProcessor(LPCWSTR pEnvironment, LPCWSTR pName, LPCWSTR pFileName) {
    const ::Environment* e = Find(pEnvironment);
    if (!e || !pName || !pName[0]) return FALSE;
    std::lock_guard<std::mutex> hold(gLock);
    for (const auto& p : Processors())
        if (zr::NamesEqual(p.environment, e->name) && zr::NamesEqual(p.name, pName)) return FALSE;
    Processors().push_back({e->name, pName, Str(pFileName)});
    return TRUE;
}

std::vector<ZrPrintProcessorCall> ZrSpoolerPrintProcessorCalls() {
    std::lock_guard<std::mutex> hold(gLock);
    // Returns a copy made under the lock, so later calls do not alter what the caller reads.
    return gCalls;
}
