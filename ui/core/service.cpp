// The density-sensor loader service: registered for shared printers, removed with the last
// driver that uses it.
#include <vector>

#include "langbind.h"
#include "printerevents.h"
#include "zr/services.h"

namespace {

// Keeps one Windows service available to the drivers that need it. TMVRegistService finds or
// creates the service, records the driver as a registry value and starts the service if it is not
// running. TMVUnregistService removes that value and deletes key and service only when
// TMVCheckPrinters finds no shared printer using a recorded driver and no value is left. Both
// sides get their names from L_Names, so they must be given the same driver name.
constexpr INT kNameChars = 64;
constexpr INT kKeyChars = 512;

struct SERVICENAMES {
    WCHAR service[kNameChars];
    WCHAR display[kNameChars];
    // Path below HKEY_LOCAL_MACHINE; the value names under it are the driver names.
    WCHAR key[kKeyChars];
};

// If these names changed for a driver, TMVUnregistService would no longer find the service created
// under the old ones.
void L_Names(LPCWSTR driver, SERVICENAMES* n) {
    ZXDriverFileText(25, driver, u"TMVLoader", n->service, kNameChars);
    ZXDriverFileText(26, driver, u"TMV Loader", n->display, kNameChars);
    ZXDriverFileText(27, driver, u"Software\\Qeldata\\QEL TMV Loader", n->key, kKeyChars);
}

// The program runs as LocalSystem: its path is our own folder and a plain file name, quoted so
// that a folder name with blanks cannot start another program.
bool L_Program(LPCWSTR driver, LPWSTR out, INT size) {
    WCHAR dir[ZX_PATH], exe[kNameChars], path[ZX_PATH];
    ZXDriverFileName(24, driver, u"ZRVALTMV.EXE", exe, kNameChars);
    if (!ZXModuleDirectory(dir, ZX_PATH) || !ZXFileInDirectory(dir, exe, path, ZX_PATH)) return false;
    INT n = lstrlenW(path);
    // Two quotes and the terminator: a 60-character path has its quotes at 0 and 61 and the
    // terminator at 62, so it needs 63.
    if (n + 3 > size) return false;
    out[0] = u'"';
    MyStrncpy(out + 1, path, size - 1);
    out[n + 1] = u'"';
    out[n + 2] = 0;
    return true;
}

}  // namespace

INT TMVRegistService(const PRINTER_INFO_2W* p, INT regist) {
    // Any other request does nothing and counts as done.
    if (regist != 1) return 1;
    if (!p || !p->pDriverName) return 0;
    SERVICENAMES n;
    L_Names(p->pDriverName, &n);
    SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!scm) return 0;
    SC_HANDLE svc = OpenServiceW(scm, n.service, SERVICE_ALL_ACCESS);
    if (!svc) {
        WCHAR program[ZX_PATH + 2];
        if (L_Program(p->pDriverName, program, ZX_PATH + 2)) {
            // Without an account name the service runs as LocalSystem. The dependency list ends
            // with two zeros, the written one and the literal's own, and makes the spooler start
            // first.
            svc = CreateServiceW(scm, n.service, n.display, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                 SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, program, nullptr, nullptr, u"SPOOLER\0",
                                 nullptr, nullptr);
        }
        if (!svc) {
            CloseServiceHandle(scm);
            return 0;
        }
    }
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, n.key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
        DWORD one = 1;
        // The driver name is the value name, so registering a driver again overwrites its entry
        // instead of adding one.
        RegSetValueExW(key, p->pDriverName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
        RegCloseKey(key);
    }
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(svc, &status) || status.dwCurrentState != SERVICE_RUNNING) {
        // Automatic start is restored first because a disabled service cannot be started; the null
        // arguments leave those settings, the program path among them, as they are.
        ChangeServiceConfigW(svc, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, n.display);
        StartServiceW(svc, 0, nullptr);
    }
    CloseServiceHandle(svc);
    CloseServiceHandle(scm);
    return 1;
}

INT TMVCheckPrinters(HKEY key) {
    DWORD needed = 0, count = 0;
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    EnumPrintersW(flags, nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<BYTE> buf(needed ? needed : 1);
    if (!needed || !EnumPrintersW(flags, nullptr, 2, buf.data(), needed, &needed, &count)) count = 0;
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
    for (DWORD i = 0;; ++i) {
        WCHAR name[kNameChars];
        // Reset on each round, since the call replaces it with the length of the name it read.
        DWORD chars = kNameChars;
        if (RegEnumValueW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        for (DWORD k = 0; k < count; ++k) {
            const PRINTER_INFO_2W& p = printers[k];
            if (p.pDriverName && lstrcmpiW(p.pDriverName, name) == 0 && (p.Attributes & PRINTER_ATTRIBUTE_SHARED))
                return 1;
        }
    }
    return 0;
}

INT TMVUnregistService(LPCWSTR driver) {
    if (!driver) return 0;
    SERVICENAMES n;
    L_Names(driver, &n);
    SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!scm) return 0;
    SC_HANDLE svc = OpenServiceW(scm, n.service, SERVICE_ALL_ACCESS);
    if (!svc) {
        CloseServiceHandle(scm);
        return 0;
    }
    INT result = 1;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, n.key, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        // Must precede the check below, or this driver's own entry would keep the service alive.
        RegDeleteValueW(key, driver);
        const bool needed = TMVCheckPrinters(key) == 1;
        WCHAR name[kNameChars];
        DWORD chars = kNameChars;
        // Another driver's entry keeps the service even when none of its printers is shared at the
        // moment.
        const bool left = RegEnumValueW(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        RegCloseKey(key);
        if (!needed && !left) {
            if (RegDeleteKeyW(HKEY_LOCAL_MACHINE, n.key) != ERROR_SUCCESS) result = 0;
            // This only marks the service; it disappears once it has stopped and its handles are
            // closed.
            if (!DeleteService(svc)) result = 0;
        }
    }
    CloseServiceHandle(svc);
    CloseServiceHandle(scm);
    return result;
}
