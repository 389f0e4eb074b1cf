// DeviceTypeCheck and PrinterTypeCheck: the built-in rows first, then the registry's extension
// rows of the printer's driver, first match wins.
#include <cctype>
#include <cstring>

#include "regdata.h"
#include "text.h"
#include "type_tables.h"
#include "zrclb.h"

namespace zrclb {

// Turns a port name or a model name into a type number. Both checks clear the last error, reject
// null arguments, preset the answer and then search under a LookupLock. They call ReadExtension
// only when no built-in row matched, so known names cost no registry access. TRUE means just that
// the arguments were usable: a model found nowhere still returns TRUE, with 0.
LookupLock::LookupLock() : mutex_(CreateMutexW(nullptr, FALSE, u"Mutex_Object_ZRCOMLIB")) {
    // Ownership is taken by this wait, not at creation, because a request for initial ownership is
    // ignored when the named mutex already exists. If creation failed, the lookup runs without the
    // lock.
    if (mutex_) WaitForSingleObject(mutex_, INFINITE);
}

LookupLock::~LookupLock() {
    if (!mutex_) return;
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
}

std::vector<ExtensionRow> ReadExtension(const char* printer, const char16_t* section, bool needType2) {
    std::vector<ExtensionRow> rows;
    std::string driver;
    DWORD error = 0;
    if (!printer || !DriverNameFor(printer, driver, error)) return rows;
    HKEY key = nullptr;
    std::u16string path = SoftwareKey(driver) + u"\\" + section;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return rows;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        // RegEnumKeyExW overwrites cch with the name's length, so the full size is set again for
        // each subkey.
        DWORD cch = 256;
        if (RegEnumKeyExW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY sub = nullptr;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) break;
        ExtensionRow row;
        DWORD size = sizeof(DWORD);
        bool ok = RegQueryValueExW(sub, u"Type1", nullptr, nullptr, reinterpret_cast<LPBYTE>(&row.type1), &size) ==
                  ERROR_SUCCESS;
        size = sizeof(DWORD);
        if (ok && needType2)
            ok = RegQueryValueExW(sub, u"Type2", nullptr, nullptr, reinterpret_cast<LPBYTE>(&row.type2), &size) ==
                 ERROR_SUCCESS;
        RegCloseKey(sub);
        // Skips only after RegCloseKey, so a row without its values does not leak the subkey's
        // handle.
        if (!ok) continue;
        row.name = Ansi(name);
        rows.push_back(std::move(row));
    }
    RegCloseKey(key);
    return rows;
}

}  // namespace zrclb

using namespace zrclb;

namespace {

// The port name without its trailing ':' and digits ("USB001:" -> "USB").
std::string PortStem(const char* port) {
    std::string s(port);
    while (!s.empty()) {
        unsigned char c = static_cast<unsigned char>(s.back());
        if (c != ':' && !std::isdigit(c)) break;
        s.pop_back();
    }
    return s;
}

bool SameName(const char* a, const char* b) { return lstrcmpiA(a, b) == 0; }

int CountOf(const char* s, char c) {
    int n = 0;
    for (; *s; ++s) n += *s == c;
    return n;
}

}  // namespace

ZRCLBAPI BOOL DeviceTypeCheck(LPCSTR pszPrinter, LPCSTR pszPort, LPDWORD pdwType) {
    SetLastError(ERROR_SUCCESS);
    if (!pszPort || !pdwType) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pdwType = PORT_TYPE_UNKNOWN;
    std::string stem = PortStem(pszPort);
    // A name of only digits and colons, such as "001:", has no stem and is answered as unknown.
    if (stem.empty()) return TRUE;
    LookupLock lock;
    DWORD type = PORT_TYPE_UNKNOWN;
    bool found = false;
    for (const PortTypeRow& row : kPortTypeTable) {
        if (SameName(row.prefix, stem.c_str())) {
            type = row.type;
            found = true;
            break;
        }
    }
    if (!found) {
        // A stem never ends in a digit or colon, so a subkey named "NET1" cannot match, while
        // "NET" covers both NET1: and NET2:.
        for (const ExtensionRow& row : ReadExtension(pszPrinter, u"AddPort", false)) {
            if (SameName(row.name.c_str(), stem.c_str())) {
                type = row.type1;
                found = true;
                break;
            }
        }
    }
    if (!found && CountOf(pszPort, '.') == 3) type = PORT_TYPE_NETWORK;
    *pdwType = type;
    return TRUE;
}

ZRCLBAPI BOOL PrinterTypeCheck(LPCSTR pszPrinter, LPCSTR pszModel, LPDWORD pdwType) {
    SetLastError(ERROR_SUCCESS);
    if (!pszModel || !pdwType) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pdwType = 0;
    LookupLock lock;
    // Type1 fills the high word and Type2 the low one: 4 and 2 give 0x00040002. Only the low 16
    // bits of each survive.
    auto result = [](DWORD t1, DWORD t2) { return t1 << 16 | (t2 & 0xFFFF); };
    for (const PrinterModelRow& row : kPrinterModelTable) {
        if (SameName(row.name, pszModel)) {
            *pdwType = result(row.type1, row.type2);
            return TRUE;
        }
    }
    for (const ExtensionRow& row : ReadExtension(pszPrinter, u"AddPrinter", true)) {
        if (SameName(row.name.c_str(), pszModel)) {
            *pdwType = result(row.type1, row.type2);
            return TRUE;
        }
    }
    return TRUE;
}

ZRCLBAPI DWORD RegOpenPort(LPVOID, LPVOID) { return 0; }

ZRCLBAPI DWORD UnregOpenPort(LPVOID, LPVOID) { return 0; }
