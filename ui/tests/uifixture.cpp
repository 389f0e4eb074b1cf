/*
 * Sets up the machine that the interface tests run on: state reset, sample data and modules placed
 * in the driver directory, then a printer registered whose paths point there. Load stores the
 * library in module_, and entry lookups go through that handle, so it has to run before them.
 * Handles from Open gather in opened_, and TearDown closes them before it releases the library and
 * resets the spooler.
 */
#include "uifixture.h"

#include "zr/services.h"

namespace zr::test {

void UiTest::SetUp() {
    RootTest::SetUp();
    ZrResetMachine();
    ZrSpoolerReset();
    ZrScmReset();
    CopyFolder(SampleDataDir(), DriverDir());
    for (const char* m : {"ZRVA_UI.so", "ZRVA_UI.res", "ZRVASENU.res", "ZRVARENU.res", "ZRVACOM.res", "ZR3820FN.res",
                          "ZRVAPP2.dll"})
        LinkModule(m, DriverDir());
    AddPrinter(u"Z3820");
}

void UiTest::TearDown() {
    for (HANDLE h : opened_) ClosePrinter(h);
    opened_.clear();
    // The library pins itself: it stays for the process, as in the spooler.
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
    ZrSpoolerReset();
    ZrScmReset();
    RootTest::TearDown();
}

void UiTest::AddPrinter(const std::u16string& name, DWORD attributes, const std::u16string& driver,
                        const DEVMODEW* devmode) {
    // These strings must live until the spooler call below, because the setup structure holds bare
    // pointers into them.
    std::u16string config = DriverFile(u"ZRVA_UI.DLL"), data = DriverFile(u"ZR3820FN.DLL"),
                   km = DriverFile(u"ZRVA_KM.DLL");
    ZR_PRINTER_SETUP s{};
    s.pPrinterName = name.c_str();
    s.pDriverName = driver.c_str();
    s.cVersion = 3;
    s.pDriverPath = km.c_str();
    s.pConfigFile = config.c_str();
    s.pDataFile = data.c_str();
    s.pPortName = u"LPT1:";
    s.Attributes = attributes;
    s.pDevMode = devmode;
    if (attributes & PRINTER_ATTRIBUTE_SHARED) s.pShareName = name.c_str();
    ASSERT_TRUE(ZrSpoolerAddPrinter(&s));
}

void UiTest::Load() {
    // The ASSERT leaves Load alone on failure, not the calling test, which then goes on with a
    // null module_.
    module_ = LoadLibraryW(DriverFile(u"ZRVA_UI.DLL").c_str());
    ASSERT_NE(module_, nullptr);
}

HANDLE UiTest::Open(const std::u16string& printer) {
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ALL_ACCESS};
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer.c_str()), &h, &d));
    // The fixture owns the handle from here on, so callers must not close it themselves.
    if (h) opened_.push_back(h);
    return h;
}

std::vector<std::u16string> UiTest::PrinterDataNames(const std::u16string& printer) const {
    std::vector<std::u16string> names;
    HKEY key = nullptr;
    // A key that can't be opened gives an empty list, the same as a key without values.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, PrinterDataKey(printer).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    for (DWORD i = 0;; ++i) {
        WCHAR name[128];
        // Set again for each value, since RegEnumValueW overwrites it with the length of the name
        // it returns.
        DWORD chars = 128;
        if (RegEnumValueW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name);
    }
    RegCloseKey(key);
    return names;
}

}  // namespace zr::test
