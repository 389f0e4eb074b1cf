// Module loading: Windows module names mapped to X.so (dlopen) and X.res beside it, load counts,
// entry points and export ordinals registered by the modules themselves.
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "resfile.h"
#include "zr/error.h"
#include "zr/files.h"
#include "zr/modules.h"
#include "zr/strings.h"
#include "kernel32mod.h"

#ifndef ERROR_DLL_INIT_FAILED
#define ERROR_DLL_INIT_FAILED 1114L
#endif

namespace {

struct Module {
    std::u16string windowsPath;  // as the caller named it, completed to a full path
    std::u16string baseName;     // file name part of windowsPath, e.g. "ZRVACMSU.DLL"
    std::string key;             // real path without extension: the identity of the module
    std::string soFile;
    void* dl = nullptr;
    uintptr_t base = 0;
    bool dataFile = false;
    bool host = false;
    bool builtin = false;  // KERNEL32.DLL: the platform's own functions, loaded in every process
    bool linked = false;  // mapped with another module or the program, not by LoadLibrary
    int count = 0;
    uintptr_t handle = 0;  // never reused, so that a stale handle is recognised
    ZrResFile res;
};

// What a module registered about itself while it was mapped, by its base address.
struct Hooks {
    std::string file;  // the shared object, as the dynamic loader names it
    ZR_DLLENTRY entry = nullptr;
    std::map<WORD, FARPROC> ordinals;
};

std::mutex g_hooksLock;  // never held while dlopen runs: registrations arrive from inside it
std::map<uintptr_t, Hooks> g_hooks;

std::recursive_mutex g_lock;  // held across a load, so entry points may load further modules
std::vector<std::unique_ptr<Module>> g_modules;
std::vector<ZrModuleLoadRecord> g_log;
std::unique_ptr<Module> g_host;
std::unique_ptr<Module> g_kernel32;
uintptr_t g_lastHandle = 0x10000000;

// Entry points registered while this thread's LoadLibrary maps a module (its own and those of
// the libraries it links), and those registered outside any load that still wait for attach.
thread_local bool t_mapping = false;
thread_local std::vector<uintptr_t> t_registered;
std::vector<uintptr_t> g_pendingLinked;  // under g_hooksLock

uintptr_t NewHandle() { return g_lastHandle += 0x10000; }

char16_t Fold(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

bool SameName(const std::u16string& a, const std::u16string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return Fold(x) == Fold(y); });
}

std::string Utf8(const std::u16string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }  // ASCII paths

bool SameFileName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'a' && x <= 'z' ? x - 32 : x) == (y >= 'a' && y <= 'z' ? y - 32 : y);
           });
}

uintptr_t BaseOf(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info)) return 0;
    return reinterpret_cast<uintptr_t>(info.dli_fbase);
}

uintptr_t BaseOfHandle(void* dl) {
    link_map* map = nullptr;
    if (dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || !map) return 0;
    return BaseOf(map->l_ld);
}

// The folder that holds libzrplatform.so, where the build puts every module.
std::string BinDir() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void*>(&LoadLibraryW), &info) || !info.dli_fname) return ".";
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::u16string WindowsDirOf(UINT (*get)(LPWSTR, UINT)) {
    WCHAR buf[MAX_PATH] = {};
    const UINT n = get(buf, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::u16string(buf, n) : std::u16string();
}

// The parts of a module name: the folder (Windows path, may be empty), the file name with its
// extension (".DLL" added when there is none) and the stem.
struct ModuleName {
    std::u16string dir, file, stem;
};

ModuleName SplitName(const std::u16string& name) {
    ModuleName n;
    const size_t cut = name.find_last_of(u"\\/:");
    if (cut != std::u16string::npos) {
        n.dir = name.substr(0, cut + 1);
        n.file = name.substr(cut + 1);
    } else {
        n.file = name;
    }
    const size_t dot = n.file.rfind(u'.');
    if (dot == std::u16string::npos) {
        n.stem = n.file;
        n.file += u".DLL";
    } else {
        n.stem = n.file.substr(0, dot);
        if (dot + 1 == n.file.size()) n.file.pop_back();  // "X." means no extension at all
    }
    return n;
}

struct Found {
    std::string soFile, resFile;
    std::u16string windowsPath;
};

// X.so and X.res in one real folder, matched case-insensitively.
bool FindIn(const std::string& realDir, const std::u16string& stem, Found& f) {
    DIR* d = opendir(realDir.c_str());
    if (!d) return false;
    const std::string so = Utf8(stem) + ".so", res = Utf8(stem) + ".res";
    while (dirent* e = readdir(d)) {
        if (f.soFile.empty() && SameFileName(e->d_name, so)) f.soFile = realDir + "/" + e->d_name;
        if (f.resFile.empty() && SameFileName(e->d_name, res)) f.resFile = realDir + "/" + e->d_name;
    }
    closedir(d);
    return !f.soFile.empty() || !f.resFile.empty();
}

bool FindInWindowsDir(const std::u16string& windowsDir, const std::u16string& stem, Found& f) {
    std::string real;
    return !windowsDir.empty() && ZrResolvePath(windowsDir.c_str(), real) && FindIn(real, stem, f);
}

bool Locate(const std::u16string& name, Found& f) {
    const ModuleName n = SplitName(name);
    if (n.stem.empty()) return false;
    if (!n.dir.empty()) {
        f.windowsPath = n.dir + n.file;
        std::u16string dir = n.dir;
        if (dir.size() > 1 && (dir.back() == u'\\' || dir.back() == u'/') && dir[dir.size() - 2] != u':') dir.pop_back();
        if (FindInWindowsDir(dir, n.stem, f)) return true;
        // The path a module from the build folder reports (see below) loads it again.
        return SameName(dir, WindowsDirOf(GetSystemDirectoryW)) && FindIn(BinDir(), n.stem, f);
    }
    const std::u16string system = WindowsDirOf(GetSystemDirectoryW);
    for (const std::u16string& dir : {system, WindowsDirOf(GetWindowsDirectoryW)}) {
        if (FindInWindowsDir(dir, n.stem, f)) {
            f.windowsPath = dir + u"\\" + n.file;
            return true;
        }
    }
    // The build folder stands for the part of the system directory that is not installed.
    f.windowsPath = system + u"\\" + n.file;
    return FindIn(BinDir(), n.stem, f);
}

// The identity of a module: its file with links resolved, since the dynamic loader maps one
// file once however it is reached (the driver folder may link to the build's modules).
std::string KeyOf(const Found& f) {
    const std::string& file = f.soFile.empty() ? f.resFile : f.soFile;
    char real[PATH_MAX];
    if (realpath(file.c_str(), real)) return real;
    return file;
}

Module* Live(HMODULE h) {
    const auto value = reinterpret_cast<uintptr_t>(h);
    if (!value) return nullptr;
    if (g_host && value == g_host->handle) return g_host.get();
    if (g_kernel32 && value == g_kernel32->handle) return g_kernel32.get();
    for (auto& m : g_modules)
        if (value == m->handle) return m.get();
    return nullptr;
}

HMODULE HandleOf(const Module* m) { return reinterpret_cast<HMODULE>(m->handle); }

Module& Host() {
    if (!g_host) {
        g_host = std::make_unique<Module>();
        g_host->host = true;
        g_host->handle = NewHandle();
        char exe[PATH_MAX] = {};
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string path = n > 0 ? std::string(exe, size_t(n)) : std::string("program");
        std::u16string base = Wide(path.substr(path.rfind('/') + 1));
        for (char16_t& c : base) c = Fold(c);
        g_host->baseName = base + u".EXE";
        g_host->windowsPath = WindowsDirOf(GetSystemDirectoryW) + u"\\" + g_host->baseName;
        std::string why;
        if (access((path + ".res").c_str(), R_OK) == 0 && !ZrReadResFile(path + ".res", g_host->res, why))
            g_host->res = ZrResFile{};
    }
    return *g_host;
}

Module& Kernel32() {
    if (!g_kernel32) {
        g_kernel32 = std::make_unique<Module>();
        g_kernel32->builtin = true;
        g_kernel32->handle = NewHandle();
        g_kernel32->baseName = u"KERNEL32.DLL";
        g_kernel32->windowsPath = WindowsDirOf(GetSystemDirectoryW) + u"\\KERNEL32.DLL";
    }
    return *g_kernel32;
}

// KERNEL32 by its bare name or in the system directory; a copy elsewhere is an ordinary module.
bool IsKernel32(const std::u16string& name) {
    const ModuleName n = SplitName(name);
    if (!SameName(n.file, u"KERNEL32.DLL")) return false;
    if (n.dir.empty()) return true;
    std::u16string dir = n.dir;
    if (dir.size() > 1 && (dir.back() == u'\\' || dir.back() == u'/')) dir.pop_back();
    return SameName(dir, WindowsDirOf(GetSystemDirectoryW));
}

ZR_DLLENTRY EntryOf(uintptr_t base) {
    std::lock_guard<std::mutex> hold(g_hooksLock);
    auto it = g_hooks.find(base);
    return it == g_hooks.end() ? nullptr : it->second.entry;
}

// Unmaps a module; forgets its registrations only when the object really left the process.
void Unmap(Module& m) {
    if (!m.dl) return;
    dlclose(m.dl);
    m.dl = nullptr;
    if (void* again = dlopen(m.soFile.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
        dlclose(again);
        return;
    }
    std::lock_guard<std::mutex> hold(g_hooksLock);
    g_hooks.erase(m.base);
}

void Remove(Module* m) {
    auto it = std::find_if(g_modules.begin(), g_modules.end(), [&](auto& p) { return p.get() == m; });
    if (it == g_modules.end()) return;
    std::unique_ptr<Module> owned = std::move(*it);
    g_modules.erase(it);
    Unmap(*owned);
}

Module* Existing(const std::string& key, bool dataFile) {
    for (auto& m : g_modules)
        if (m->key == key && !m->dataFile) return m.get();
    if (dataFile)
        for (auto& m : g_modules)
            if (m->key == key && m->dataFile) return m.get();
    return nullptr;
}

// A module the dynamic loader mapped without LoadLibrary (linked by the program or by a module):
// it gets a record, stays for the life of the process and is attached once, as Windows attaches
// the libraries a program imports.
void AttachLinked(uintptr_t base) {
    std::string file;
    ZR_DLLENTRY entry = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_hooksLock);
        auto it = g_hooks.find(base);
        if (it == g_hooks.end()) return;
        file = it->second.file;
        entry = it->second.entry;
    }
    for (auto& m : g_modules)
        if (m->base == base && m->dl) return;
    auto m = std::make_unique<Module>();
    char real[PATH_MAX];
    m->key = realpath(file.c_str(), real) ? std::string(real) : file;
    std::string stem = file.substr(file.rfind('/') + 1);
    stem = stem.substr(0, stem.rfind('.'));
    m->baseName = Wide(stem) + u".DLL";
    m->windowsPath = WindowsDirOf(GetSystemDirectoryW) + u"\\" + m->baseName;
    m->soFile = file;
    m->dl = dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD);  // held: the module stays
    m->base = base;
    m->linked = true;
    m->count = 1;
    m->handle = NewHandle();
    const std::string res = file.substr(0, file.rfind('.')) + ".res";
    std::string why;
    if (access(res.c_str(), R_OK) == 0 && !ZrReadResFile(res, m->res, why)) m->res = ZrResFile{};
    Module* raw = m.get();
    g_modules.push_back(std::move(m));
    if (entry) entry(HandleOf(raw), DLL_PROCESS_ATTACH, nullptr);
}

void AttachPendingLinked() {
    std::vector<uintptr_t> pending;
    {
        std::lock_guard<std::mutex> hold(g_hooksLock);
        pending.swap(g_pendingLinked);
    }
    for (uintptr_t base : pending) AttachLinked(base);
}

// Maps a new module; the entry point runs after it is in the table so that it can use its handle.
Module* Map(const Found& f, bool dataFile, DWORD& error) {
    auto m = std::make_unique<Module>();
    m->windowsPath = f.windowsPath;
    m->baseName = SplitName(f.windowsPath).file;
    m->key = KeyOf(f);
    m->dataFile = dataFile;
    m->count = 1;
    m->handle = NewHandle();
    std::string why;
    if (!f.resFile.empty() && !ZrReadResFile(f.resFile, m->res, why)) {
        error = ERROR_BAD_FORMAT;
        return nullptr;
    }
    if (!dataFile && !f.soFile.empty()) {
        m->soFile = f.soFile;
        t_registered.clear();
        t_mapping = true;
        m->dl = dlopen(f.soFile.c_str(), RTLD_NOW | RTLD_LOCAL);
        t_mapping = false;
        if (!m->dl) {
            error = ERROR_MOD_NOT_FOUND;
            return nullptr;
        }
        m->base = BaseOfHandle(m->dl);
    }
    // The libraries it links that came in with it are attached first.
    const std::vector<uintptr_t> registered = std::move(t_registered);
    t_registered.clear();
    for (uintptr_t base : registered)
        if (base != m->base) AttachLinked(base);
    Module* raw = m.get();
    g_modules.push_back(std::move(m));
    if (ZR_DLLENTRY entry = raw->dl ? EntryOf(raw->base) : nullptr) {
        if (!entry(HandleOf(raw), DLL_PROCESS_ATTACH, nullptr)) {
            entry(HandleOf(raw), DLL_PROCESS_DETACH, nullptr);
            Remove(raw);
            error = ERROR_DLL_INIT_FAILED;
            return nullptr;
        }
    }
    return raw;
}

// Modules a test took off the machine, by file name with extension (".DLL" when none), folded.
std::vector<std::u16string> g_hidden;  // guarded by g_lock

std::u16string HiddenKey(std::u16string_view name) {
    const size_t slash = name.find_last_of(u"\\/:");
    std::u16string file(slash == std::u16string_view::npos ? name : name.substr(slash + 1));
    if (file.find(u'.') == std::u16string::npos) file += u".DLL";
    for (auto& c : file) c = zr::FoldNameChar(c);
    return file;
}

bool Hidden(LPCWSTR name) {
    if (g_hidden.empty()) return false;
    const std::u16string key = HiddenKey(name);
    return std::find(g_hidden.begin(), g_hidden.end(), key) != g_hidden.end();
}

HMODULE Load(LPCWSTR name, DWORD flags) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    AttachPendingLinked();
    ZrModuleLoadRecord rec{name ? std::u16string(name) : std::u16string(), {}, {}, 0};
    const bool dataFile = (flags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE |
                                    LOAD_LIBRARY_AS_IMAGE_RESOURCE)) != 0;
    Found f;
    Module* m = nullptr;
    if (!name || !*name) {
        rec.error = ERROR_INVALID_PARAMETER;
    } else if (Hidden(name)) {
        rec.error = ERROR_MOD_NOT_FOUND;
    } else if (!dataFile && IsKernel32(name)) {
        m = &Kernel32();
    } else if (!Locate(name, f)) {
        rec.error = ERROR_MOD_NOT_FOUND;
    } else {
        rec.soFile = f.soFile;
        rec.resFile = f.resFile;
        if ((m = Existing(KeyOf(f), dataFile)) != nullptr) {
            ++m->count;
        } else if (!dataFile && f.soFile.empty() && f.resFile.empty()) {
            rec.error = ERROR_MOD_NOT_FOUND;
        } else {
            m = Map(f, dataFile, rec.error);
        }
    }
    g_log.push_back(rec);
    if (!m) {
        SetLastError(rec.error);
        return nullptr;
    }
    return HandleOf(m);
}

}  // namespace

ZRAPI HMODULE LoadLibraryW(LPCWSTR lpLibFileName) { return Load(lpLibFileName, 0); }

ZRAPI HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
    if (!lpLibFileName) return Load(nullptr, 0);
    WCHAR wide[MAX_PATH] = {};
    if (MultiByteToWideChar(CP_ACP, 0, lpLibFileName, -1, wide, MAX_PATH) <= 0) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    return Load(wide, 0);
}

ZRAPI HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
    if (hFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Load(lpLibFileName, dwFlags);
}

ZRAPI FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    Module* m = Live(hModule);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (m->builtin) {
        // A system has terminal services when their library is installed in its folders.
        Found ts;
        if (FARPROC proc = zr::kernel32::Find(lpProcName, Locate(u"WTSAPI32.DLL", ts))) return proc;
    } else if (m->dl && lpProcName) {
        if (IS_INTRESOURCE(lpProcName)) {
            const WORD ordinal = WORD(reinterpret_cast<ULONG_PTR>(lpProcName));
            std::lock_guard<std::mutex> hooks(g_hooksLock);
            auto it = g_hooks.find(m->base);
            if (it != g_hooks.end()) {
                auto o = it->second.ordinals.find(ordinal);
                if (o != it->second.ordinals.end()) return o->second;
            }
        } else if (void* sym = dlsym(m->dl, lpProcName)) {
            // dlsym also searches the libraries the module links; Windows does not.
            if (BaseOf(sym) == m->base) return reinterpret_cast<FARPROC>(sym);
        }
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

ZRAPI BOOL FreeLibrary(HMODULE hLibModule) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    Module* m = Live(hLibModule);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (m->host || m->linked || m->builtin) return TRUE;  // they stay for the life of the process
    if (--m->count > 0) return TRUE;
    if (m->dl)
        if (ZR_DLLENTRY entry = EntryOf(m->base)) entry(hLibModule, DLL_PROCESS_DETACH, nullptr);
    Remove(m);
    return TRUE;
}

ZRAPI HMODULE GetModuleHandleW(LPCWSTR lpModuleName) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    AttachPendingLinked();
    if (!lpModuleName) return HandleOf(&Host());
    const std::u16string asked = lpModuleName;
    const bool withPath = asked.find_first_of(u"\\/:") != std::u16string::npos;
    const std::u16string file = SplitName(asked).file;
    for (auto& m : g_modules) {
        if (m->dataFile) continue;
        if (withPath ? SameName(m->windowsPath, asked) : SameName(m->baseName, file)) return HandleOf(m.get());
    }
    if (SameName(Host().baseName, file)) return HandleOf(&Host());
    if (IsKernel32(asked)) return HandleOf(&Kernel32());
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

ZRAPI DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    Module* m = hModule ? Live(hModule) : &Host();
    if (!m) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!lpFilename || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const std::u16string& path = m->windowsPath;
    if (path.size() >= nSize) {
        std::copy(path.begin(), path.begin() + (nSize - 1), lpFilename);
        lpFilename[nSize - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    std::copy(path.begin(), path.end(), lpFilename);
    lpFilename[path.size()] = 0;
    return DWORD(path.size());
}

ZRAPI DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    WCHAR wide[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(hModule, wide, MAX_PATH);
    if (n == 0 || !lpFilename || nSize == 0) return 0;
    const int len = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(size_t(std::max(len, 1)), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow.data(), len, nullptr, nullptr);
    narrow.resize(std::strlen(narrow.c_str()));
    const DWORD copy = std::min<DWORD>(DWORD(narrow.size()), nSize - 1);
    std::copy(narrow.begin(), narrow.begin() + copy, lpFilename);
    lpFilename[copy] = 0;
    if (copy < narrow.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    return copy;
}

ZRAPI BOOL DisableThreadLibraryCalls(HMODULE hLibModule) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    Module* m = Live(hLibModule);
    if (!m || !m->dl) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;  // thread notifications are never sent
}

ZRAPI void ZrRegisterDllEntry(const void* anchor, ZR_DLLENTRY entry) {
    Dl_info info{};
    if (!dladdr(anchor, &info) || !info.dli_fname) return;
    const uintptr_t base = reinterpret_cast<uintptr_t>(info.dli_fbase);
    {
        std::lock_guard<std::mutex> hold(g_hooksLock);
        g_hooks[base].entry = entry;
        g_hooks[base].file = info.dli_fname;
        if (!t_mapping) g_pendingLinked.push_back(base);
    }
    if (t_mapping) {
        t_registered.push_back(base);
        return;
    }
    // Linked by the program (or mapped by someone else's dlopen): attach now when the table is
    // free, else at the next module call.
    std::unique_lock<std::recursive_mutex> hold(g_lock, std::try_to_lock);
    if (hold.owns_lock()) AttachPendingLinked();
}

ZRAPI void ZrRegisterExportOrdinal(const void* anchor, WORD ordinal, FARPROC proc) {
    const uintptr_t base = BaseOf(anchor);
    std::lock_guard<std::mutex> hold(g_hooksLock);
    g_hooks[base].ordinals[ordinal] = proc;
}

const ZrResFile* ZrModuleResources(HMODULE module) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    Module* m = module ? Live(module) : &Host();
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return &m->res;
}

std::vector<ZrModuleLoadRecord> ZrModuleLoadLog() {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    return g_log;
}

void ZrClearModuleLoadLog() {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    g_log.clear();
}

int ZrModuleLoadCount(HMODULE hModule) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    Module* m = Live(hModule);
    return m ? m->count : 0;
}

ZRAPI void ZrHideModule(LPCWSTR lpModuleName, BOOL hidden) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    if (!lpModuleName || !*lpModuleName) {
        if (!hidden) g_hidden.clear();
        return;
    }
    const std::u16string key = HiddenKey(lpModuleName);
    g_hidden.erase(std::remove(g_hidden.begin(), g_hidden.end(), key), g_hidden.end());
    if (hidden) g_hidden.push_back(key);
}
