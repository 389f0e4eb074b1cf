// Registry set-up for the common library's tests: a printer with its driver name, and keys below
// the driver's software key.
#pragma once

#include <string>

#include "zr/testing.h"
#include "zrwin.h"

namespace zrclb_test {

inline void SetValue(const std::u16string& key, const std::u16string& name, DWORD type, const void* data,
                     DWORD size) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(h, name.c_str(), 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(h);
}

inline void SetString(const std::u16string& key, const std::u16string& name, const std::u16string& value) {
    SetValue(key, name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * 2));
}

inline void SetDword(const std::u16string& key, const std::u16string& name, DWORD value) {
    SetValue(key, name, REG_DWORD, &value, 4);
}

inline const std::u16string kPrinters = u"System\\CurrentControlSet\\Control\\Print\\Printers\\";

// A printer whose "Printer Driver" value names the driver.
inline void AddPrinter(const std::u16string& printer, const std::u16string& driver) {
    SetString(kPrinters + printer, u"Printer Driver", driver);
}

}  // namespace zrclb_test
