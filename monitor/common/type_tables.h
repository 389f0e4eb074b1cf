// Port-type and model-type lookups over a built-in table and a per-driver registry extension.
#pragma once

#include <string>
#include <vector>

#include "zrwin.h"

namespace zrclb {

struct PortTypeRow {
    const char* prefix;
    DWORD type;
};

struct PrinterModelRow {
    DWORD type1;
    DWORD type2;
    const char* name;
};

extern const PortTypeRow kPortTypeTable[9];
extern const PrinterModelRow kPrinterModelTable[62];

// One extension row read from the registry ("AddPort" / "AddPrinter" of the printer's driver).
struct ExtensionRow {
    std::string name;
    DWORD type1 = 0;
    DWORD type2 = 0;
};

// The extension rows under Software\Qeldata\<driver>\<section>, in the registry's order; subkeys
// without the values asked for are skipped. Empty when the printer's driver name is unknown.
std::vector<ExtensionRow> ReadExtension(const char* printer, const char16_t* section, bool needType2);

// Serialises the lookups of every process that loads the library.
class LookupLock {
public:
    LookupLock();
    ~LookupLock();
    LookupLock(const LookupLock&) = delete;
    LookupLock& operator=(const LookupLock&) = delete;

private:
    HANDLE mutex_;
};

}  // namespace zrclb
