// The printer's "Printer Driver" value in the registry: it names the driver whose key holds the
// USB settings of the printer's port.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "zrwin.h"

namespace zr::usbtest {

// Call it under ASSERT_NO_FATAL_FAILURE.
inline void SetPrinterDriver(const char16_t* printer, const std::u16string& driver) {
    HKEY k = nullptr;
    std::u16string key = std::u16string(u"System\\CurrentControlSet\\Control\\Print\\Printers\\") + printer;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(k, u"Printer Driver", 0, REG_SZ, reinterpret_cast<const BYTE*>(driver.c_str()),
                   static_cast<DWORD>((driver.size() + 1) * 2));
    RegCloseKey(k);
}

}  // namespace zr::usbtest
