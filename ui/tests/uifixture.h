// Fixture of the printer interface tests: a fresh root with the sample data set, the printer
// interface and the English language stand-ins in the driver directory, printer "Z3820" of the
// model, and the library loaded from there as the spooler loads it.
#pragma once

#include <string>
#include <vector>

#include "zr/model/devmode.h"
#include "zr/printui.h"
#include "zr/propsheet.h"
#include "zr/spooler.h"
#include "zr/testing.h"

namespace zr::test {

class UiTest : public RootTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static std::u16string DriverFile(const std::u16string& name) { return DriverDir() + u"\\" + name; }
    // Adds (or replaces) a printer of the model.
    void AddPrinter(const std::u16string& name, DWORD attributes = 0, const std::u16string& driver = u"Z3820",
                    const DEVMODEW* devmode = nullptr);
    void Load();
    template <class F>
    F Entry(const char* name) {
        return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
    }
    HANDLE Open(const std::u16string& printer);
    // The printer data value names in the order the registry keeps them.
    std::vector<std::u16string> PrinterDataNames(const std::u16string& printer) const;
    static std::u16string PrinterDataKey(const std::u16string& printer) {
        return u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + printer + u"\\PrinterDriverData";
    }

    HMODULE module_ = nullptr;
    std::vector<HANDLE> opened_;
};

// The entries as the spooler calls them.
using DeviceCapsFn = DWORD (*)(HANDLE, PWSTR, WORD, PVOID, PDEVMODEW);
using JobAttributesFn = BOOL (*)(HANDLE, PDEVMODEW, DWORD, LPBYTE);
using PrinterEventFn = BOOL (*)(LPWSTR, INT, DWORD, LPARAM);
using DriverEventFn = BOOL (*)(DWORD, DWORD, LPBYTE, LPARAM);
using UpgradeFn = BOOL (*)(DWORD, LPBYTE);
using DocPropsFn = LONG (*)(PPROPSHEETUI_INFO, LPARAM);
using ConvertFn = BOOL (*)(LPWSTR, PDEVMODEW, PDEVMODEW, PLONG, DWORD);
using QueryPrintFn = BOOL (*)(PDEVQUERYPRINT_INFO);

}  // namespace zr::test
