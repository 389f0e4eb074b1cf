// Printer data and the maker's software data in the registry. Every function leaves the
// registry's result as the thread's last error.
#include <cstring>

#include "regdata.h"

#include <array>

#include "text.h"
#include "zrclb.h"

namespace zrclb {

// The name is appended without a check, so the functions below that take a printer name run
// KeyablePrinter before they build this key.
std::u16string PrinterKey(const char* printer) {
    return u"System\\CurrentControlSet\\Control\\Print\\Printers\\" + Wide(printer);
}

std::u16string SoftwareKey(const std::string& driver) { return u"Software\\Qeldata\\" + Wide(driver.c_str()); }

// Without a printer the registry is not read and `error` keeps its old value. With one, `driver`
// changes only on success.
bool DriverNameFor(const char* printer, std::string& driver, DWORD& error) {
    if (!printer) {
        driver = "Common";
        return true;
    }
    LPSTR name = nullptr;
    error = GetOriginalDriverName(printer, &name);
    if (error != ERROR_SUCCESS) return false;
    // The string takes its own copy first, because the global block is freed on the next line.
    driver = name;
    GlobalFree(name);
    return true;
}

}  // namespace zrclb

using namespace zrclb;

namespace {

// The type's name, given to new keys as their class.
const char16_t* TypeName(DWORD type) {
    static constexpr std::array<const char16_t*, 9> kNames{
        u"REG_NONE",  u"REG_SZ",   u"REG_EXPAND_SZ", u"REG_BINARY",        u"REG_DWORD",
        u"REG_DWORD_BIG_ENDIAN", u"REG_LINK", u"REG_MULTI_SZ", u"REG_RESOURCE_LIST",
    };
    // The type number is the index, so the names must stay in the order of the REG_ values: 4
    // gives REG_DWORD, 8 gives REG_RESOURCE_LIST, and 0 or anything from 9 up gives REG_NONE.
    return type >= 1 && type < kNames.size() ? kNames[type] : kNames[0];
}

// Registry calls return their error code and do not set the last error, so reads and writes both
// end here to hand the code to the caller.
BOOL Finish(LONG rc) {
    SetLastError(static_cast<DWORD>(rc));
    return rc == ERROR_SUCCESS;
}

// A missing key is an error and is not created. `size` holds the buffer's bytes on entry and the
// value's bytes on return: a null `data` asks for the size alone, and a short buffer fails with
// ERROR_MORE_DATA.
BOOL ReadValue(const std::u16string& key, const char* value, LPBYTE data, LPDWORD size) {
    HKEY h = nullptr;
    LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &h);
    if (rc == ERROR_SUCCESS) {
        std::u16string name = Wide(value);
        // A null name selects the key's unnamed default value, so null itself has to reach the
        // registry call.
        rc = RegQueryValueExW(h, value ? name.c_str() : nullptr, nullptr, nullptr, data, size);
        RegCloseKey(h);
    }
    return Finish(rc);
}

BOOL WriteValue(const std::u16string& key, const char* value, DWORD type, const BYTE* data, DWORD size) {
    HKEY h = nullptr;
    std::u16string cls = TypeName(type);
    // Opens the key or creates it together with missing parents, so a first write needs no setup.
    // The class counts only for a new key.
    LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, cls.data(), REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &h, nullptr);
    if (rc == ERROR_SUCCESS) {
        std::u16string name = Wide(value);
        rc = RegSetValueExW(h, value ? name.c_str() : nullptr, 0, type, data, size);
        RegCloseKey(h);
    }
    return Finish(rc);
}

// The software-data key for the given parts; false with the last error when the driver name
// cannot be read.
bool SoftwareDataKey(const char* printer, const char* subKey, const char* version, std::u16string& key) {
    std::string driver;
    DWORD error = 0;
    if (!DriverNameFor(printer, driver, error)) {
        SetLastError(error);
        return false;
    }
    // For the driver "Common", sub-key "A" without a version gives Software\Qeldata\Common\A\0.0,
    // version "1.2" alone gives Software\Qeldata\Common\1.2, and neither leaves the driver's own
    // key.
    key = SoftwareKey(driver);
    if (subKey)
        key += u"\\" + Wide(subKey) + u"\\" + (version ? Wide(version) : u"0.0");
    else if (version)
        key += u"\\" + Wide(version);
    return true;
}

// A printer name becomes one key name: a backslash in it would address another key.
bool KeyablePrinter(LPCSTR printer) { return printer && !std::strchr(printer, '\\'); }

}  // namespace

ZRCLBAPI DWORD GetOriginalDriverName(LPCSTR pszPrinter, LPSTR* ppszDriver) {
    SetLastError(ERROR_SUCCESS);
    if (!pszPrinter || !ppszDriver) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR_INVALID_PARAMETER;
    }
    if (!KeyablePrinter(pszPrinter)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return ERROR_INVALID_PRINTER_NAME;
    }
    HKEY h = nullptr;
    LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, PrinterKey(pszPrinter).c_str(), 0, KEY_ALL_ACCESS, &h);
    std::u16string value;
    if (rc == ERROR_SUCCESS) {
        DWORD type = 0, size = 0;
        // The first query, without a buffer, only learns the size in bytes; the second one fetches
        // the text.
        rc = RegQueryValueExW(h, u"Printer Driver", nullptr, &type, nullptr, &size);
        if (rc == ERROR_SUCCESS) {
            // Sizes are in bytes and characters take two, so 10 bytes need 5 characters. The extra
            // zero ends the text even when the stored value has no terminator.
            value.assign(size / 2 + 1, u'\0');
            rc = RegQueryValueExW(h, u"Printer Driver", nullptr, &type, reinterpret_cast<LPBYTE>(value.data()), &size);
            // Cuts to what the second query reported; the stored terminators are then stripped, so
            // that an empty name can be recognised below.
            value.resize(size / 2);
            while (!value.empty() && value.back() == u'\0') value.pop_back();
        }
        RegCloseKey(h);
    }
    // A driver value that is present but blank counts as a bad printer name, so success always
    // means a non-empty name was read.
    if (rc == ERROR_SUCCESS && value.empty()) rc = ERROR_INVALID_PRINTER_NAME;
    if (rc != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(rc));
        return static_cast<DWORD>(rc);
    }
    *ppszDriver = GlobalCopy(Ansi(value.c_str()));
    // The caller's pointer is written only at this last step: earlier failures leave it untouched,
    // and a failed copy leaves it null.
    if (!*ppszDriver) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    return ERROR_SUCCESS;
}

ZRCLBAPI BOOL GetPrinterDataFromRegistory(LPCSTR pszPrinter, LPCSTR pszValue, LPBYTE pData, LPDWORD pcbData) {
    SetLastError(ERROR_SUCCESS);
    if (!KeyablePrinter(pszPrinter)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    return ReadValue(PrinterKey(pszPrinter) + u"\\PrinterDriverData", pszValue, pData, pcbData);
}

ZRCLBAPI BOOL SetPrinterDataToRegistory(LPCSTR pszPrinter, LPCSTR pszValue, DWORD dwType, const BYTE* pData,
                                        DWORD cbData) {
    SetLastError(ERROR_SUCCESS);
    if (!KeyablePrinter(pszPrinter)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    return WriteValue(PrinterKey(pszPrinter) + u"\\PrinterDriverData", pszValue, dwType, pData, cbData);
}

ZRCLBAPI BOOL GetSoftwareDataFromRegistory(LPCSTR pszPrinter, LPCSTR pszSubKey, LPCSTR pszVersion, LPCSTR pszValue,
                                           LPBYTE pData, LPDWORD pcbData) {
    SetLastError(ERROR_SUCCESS);
    std::u16string key;
    // The last error is already set when this fails. A null printer is valid here, unlike in the
    // printer-data functions, and selects the "Common" key.
    if (!SoftwareDataKey(pszPrinter, pszSubKey, pszVersion, key)) return FALSE;
    return ReadValue(key, pszValue, pData, pcbData);
}

ZRCLBAPI BOOL SetSoftwareDataToRegistory(LPCSTR pszPrinter, LPCSTR pszSubKey, LPCSTR pszVersion, LPCSTR pszValue,
                                         DWORD dwType, const BYTE* pData, DWORD cbData) {
    SetLastError(ERROR_SUCCESS);
    std::u16string key;
    if (!SoftwareDataKey(pszPrinter, pszSubKey, pszVersion, key)) return FALSE;
    return WriteValue(key, pszValue, dwType, pData, cbData);
}
