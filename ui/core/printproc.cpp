// The driver's own print processor: installed from the driver's folder and assigned on Windows
// NT 4.0; assigned on Windows 2000 and later when it is installed.
#include <vector>

#include "langbind.h"
#include "printerevents.h"
#include "zr/model/lookups.h"
#include "zr/lmhost.h"
#include "zr/security.h"

namespace {

// Gives a local printer the driver's own print processor. SetupCustomPrintProcessor does the whole
// job: it builds the paths, copies and registers the DLL or queues a newer one for the restart,
// then assigns the name. SetupCustomPrintProcessor_V3 only assigns, and only a processor that is
// already registered. Both finish in L_Assign, which needs a level 2 record read from the same
// printer it writes to.
constexpr INT kProcessorNameChars = 40;
constexpr INT kCodeNT4 = 41;
constexpr INT kCodeV3 = 42;

// Null and empty server names both mean this machine; the processor folder and list used here are
// local ones too.
bool L_Local(const PRINTER_INFO_2W* p) { return !p->pServerName || !p->pServerName[0]; }

bool L_Installed(LPCWSTR name) {
    DWORD needed = 0, count = 0;
    // The first call only asks for the size. If the list grows before the second call, that call
    // fails and the answer is "not installed".
    EnumPrintProcessorsW(nullptr, nullptr, 1, nullptr, 0, &needed, &count);
    if (!needed) return false;
    std::vector<BYTE> buf(needed);
    if (!EnumPrintProcessorsW(nullptr, nullptr, 1, buf.data(), needed, &needed, &count)) return false;
    const auto* info = reinterpret_cast<const PRINTPROCESSOR_INFO_1W*>(buf.data());
    for (DWORD i = 0; i < count; ++i)
        if (info[i].pName && lstrcmpW(info[i].pName, name) == 0) return true;
    return false;
}

bool L_LastWrite(LPCWSTR path, FILETIME* t) {
    // Sharing write access lets the open succeed even while another process has the file open for
    // writing.
    HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    const BOOL ok = GetFileTime(f, nullptr, nullptr, t);
    CloseHandle(f);
    return ok;
}

// name + extension behind a directory and a backslash, bounded by the path buffer.
bool L_Path(LPCWSTR directory, LPCWSTR name, LPCWSTR extension, bool backslash, LPWSTR out) {
    WCHAR file[kProcessorNameChars + 8];
    // The buffer holds 40 + 8 = 48 characters, so name and extension may total 47; a 39-character
    // name with .dll makes 43.
    if (lstrlenW(name) + lstrlenW(extension) >= INT(std::size(file))) return false;
    MyStrncpy(file, name, INT(std::size(file)));
    MyStrncpy(file + lstrlenW(file), extension, INT(std::size(file)) - lstrlenW(file));
    WCHAR dir[ZX_PATH];
    MyStrncpy(dir, directory, ZX_PATH);
    INT n = lstrlenW(dir);
    if (backslash && n + 1 < ZX_PATH) dir[n] = u'\\', dir[n + 1] = 0;
    return ZXFileInDirectory(dir, file, out, ZX_PATH);
}

void L_Assign(HANDLE h, PRINTER_INFO_2W* p, LPWSTR name) {
    // Level 2 is written as a whole, so the record just read goes back with this one pointer
    // changed. The name stays the caller's and must live until the call returns.
    p->pPrintProcessor = name;
    SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(p), 0);
}

}  // namespace

void SetupCustomPrintProcessor(HANDLE h) {
    auto* p = reinterpret_cast<PRINTER_INFO_2W*>(MyGetPrinterInfo(h, 2));
    if (!p) return;
    if (L_Local(p)) {
        WCHAR name[kProcessorNameChars];
        ZXDriverFileName(kCodeNT4, p->pDriverName, u"ZRVAPP2", name, kProcessorNameChars);
        WCHAR procDir[ZX_PATH] = {}, ownDir[ZX_PATH], target[ZX_PATH], source[ZX_PATH], temp[ZX_PATH];
        DWORD needed = 0;
        const bool paths = GetPrintProcessorDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(procDir),
                                                       sizeof procDir, &needed) &&
                           ZXModuleDirectory(ownDir, ZX_PATH) && L_Path(procDir, name, u".dll", true, target) &&
                           L_Path(ownDir, name, u".dll", false, source) && L_Path(procDir, name, u".tmp", true, temp);
        if (paths) {
            if (!L_Installed(name)) {
                WCHAR file[kProcessorNameChars + 8];
                MyStrncpy(file, name, kProcessorNameChars);
                MyStrncpy(file + lstrlenW(file), u".dll", 8);
                // The spooler looks for the DLL in its processor folder, so the copy must come
                // first and the file name is passed without a path.
                if (CopyFileW(source, target, FALSE)) AddPrintProcessorW(nullptr, nullptr, file, name);
            } else {
                FILETIME s{}, t{};
                // A newer file replaces the one in use at the next restart.
                if (L_LastWrite(source, &s) && L_LastWrite(target, &t) && CompareFileTime(&s, &t) > 0 &&
                    CopyFileW(source, temp, FALSE)) {
                    // The waiting copy lies in the target's own folder, since a delayed move
                    // cannot cross volumes.
                    MoveFileExW(temp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT);
                }
            }
            L_Assign(h, p, name);
        }
    }
    LocalFree(p);
}

void SetupCustomPrintProcessor_V3(const PRINTER_INFO_2W* p) {
    if (!p || ZXMajorVersion() == 4 || !L_Local(p)) return;
    WCHAR name[kProcessorNameChars];
    ZXDriverFileText(kCodeV3, p->pDriverName, u"ZRVAPP3", name, kProcessorNameChars);
    // Already assigned: the printer is not written again.
    if (p->pPrintProcessor && lstrcmpW(p->pPrintProcessor, name) == 0) return;
    if (!L_Installed(name)) return;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    if (!OpenPrinterW(p->pPrinterName, &h, &defaults)) return;
    if (auto* own = reinterpret_cast<PRINTER_INFO_2W*>(MyGetPrinterInfo(h, 2))) {
        L_Assign(h, own, name);
        LocalFree(own);
    }
    ClosePrinter(h);
}
