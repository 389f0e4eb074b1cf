/*
 * Gives each test a clean machine with one installed printer, then removes it again. SetUp resets
 * the machine and spooler, fills the driver directory, adds and opens the printer and leaves its
 * handle in printer_; the settings helpers and Enable all work through that handle, so they belong
 * between SetUp and TearDown. Devmode produces the settings that Enable turns into a PDEV, and
 * Disable gives the PDEV back.
 */
#include "renderfixture.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "zr/model/datafile.h"

extern "C" VOID DrvDisablePDEV(DHPDEV);

namespace zr::test {

void RenderTest::SetUp() {
    RootTest::SetUp();
    ZrResetMachine();
    ZrSpoolerReset();
    CopyFolder(SampleDataDir(), DriverDir());
    for (const char* m : {"ZRVA_KM.so", "ZRVACMSK.so", "ZRVASQMK.so"}) LinkModule(m, DriverDir());
    WriteModelCaches();
    std::u16string driver = DriverFile(u"ZRVA_KM.DLL");
    ZR_PRINTER_SETUP s{};
    s.pPrinterName = kPrinter;
    s.pDriverName = u"Z3820";
    s.cVersion = 2;
    s.pDriverPath = driver.c_str();
    s.pPortName = u"LPT1:";
    ASSERT_TRUE(ZrSpoolerAddPrinter(&s));
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer_, nullptr));
    SetPrinterString(u"ColorModule2", u"ZRVACMSK.DLL");
    SetPrinterString(u"CompressModule2", u"ZRVASQMK.DLL");
    // std::copy below brings over the characters without a terminator, so the zero fill is what
    // ends the string and clears the tail of a longer earlier path.
    std::memset(gDriverPath, 0, sizeof gDriverPath);
    std::copy(driver.begin(), driver.end(), gDriverPath);
    ZrGdiFailAlloc(0);
}

void RenderTest::WriteModelCaches() {
    std::ifstream in(BinDir() + "/ZRVACOM.res", std::ios::binary);
    ASSERT_TRUE(in) << "resource compiler output missing";
    Bytes res((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WriteBytes(DriverFile(u"ZRVACOM.res"), res);
    LinkModule("ZRVA_UIC.so", DriverDir());
    HMODULE ui = LoadLibraryW(DriverFile(u"ZRVA_UIC.DLL").c_str());
    ASSERT_NE(ui, nullptr);
    auto write = reinterpret_cast<int (*)(HMODULE, LPCWSTR)>(
        reinterpret_cast<void (*)()>(GetProcAddress(ui, "ZrRenderTestWriteCaches")));
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(write(ui, u"Z3820"), 1);
    FreeLibrary(ui);
}

void RenderTest::TearDown() {
    // Switched off first, so a test that stopped while allocations were set to fail does not
    // disturb the cleanup.
    ZrGdiFailAlloc(0);
    if (printer_) ClosePrinter(printer_);
    FreeUDDetailTBL();
    ZrSpoolerReset();
    RootTest::TearDown();
}

void RenderTest::SetPrinterString(const std::u16string& name, const std::u16string& value) {
    // The size is in bytes and includes the terminator: the 12 characters of ZRVACMSK.DLL give 26.
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(name.c_str()), REG_SZ,
                              reinterpret_cast<LPBYTE>(const_cast<char16_t*>(value.c_str())),
                              DWORD((value.size() + 1) * 2)),
              0u);
}

void RenderTest::SetPrinterDword(const std::u16string& name, DWORD value) {
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(name.c_str()), REG_DWORD,
                              reinterpret_cast<LPBYTE>(&value), sizeof value),
              0u);
}

ZXDEVMODE RenderTest::Devmode(const std::function<void(ZXDEVMODE&)>& change) {
    ZXDEVMODE dm{};
    EXPECT_TRUE(RdLoadModel(u"Z3820"));
    EXPECT_EQ(SetDefaultZXDEVMODE(&dm, kPrinter, printer_), 1);
    // The change runs last, so its values win over the defaults.
    if (change) change(dm);
    return dm;
}

PDEV* RenderTest::Enable(const ZXDEVMODE* dm) {
    gdi_ = GDIINFO{};
    dev_ = DEVINFO{};
    return RasEnablePDEV(dm ? &dm->dm : nullptr, u"Z3820", sizeof gdi_, reinterpret_cast<ULONG*>(&gdi_),
                         sizeof dev_, &dev_, printer_);
}

// Clearing the caller's pointer makes a second call do nothing.
void RenderTest::Disable(PDEV*& p) {
    if (p) DrvDisablePDEV(reinterpret_cast<DHPDEV>(p));
    p = nullptr;
}

}  // namespace zr::test
