// Registry keys of printers and of the maker's software data.
#pragma once

#include <string>

#include "zrwin.h"

namespace zrclb {

// "System\CurrentControlSet\Control\Print\Printers\<printer>"
std::u16string PrinterKey(const char* printer);
// The driver name of the printer, or "Common" without a printer; false with the error in `error`.
bool DriverNameFor(const char* printer, std::string& driver, DWORD& error);
// "Software\Qeldata\<driver>"
std::u16string SoftwareKey(const std::string& driver);

}  // namespace zrclb
