// Fixture of the user-mode build's tests: the renderer fixture's root, data set and model
// caches, plus a printer driven by ZRVA_UM with the user-mode module names in its printer data.
// The model data library of the statically linked build finds its data beside the user-mode
// driver file, as it does inside the deliverable.
#pragma once

#include "renderfixture.h"
#include "zr/model/datafile.h"
#include "zr/modules.h"

namespace zr::test {

// The two builds and the two rendering paths a page is printed through.
struct PathCase {
    const char* name;
    bool userMode;
    bool banding;
};
const PathCase kPaths[] = {{"KmPlane", false, false}, {"KmBanding", false, true}, {"UmPlane", true, false},
                           {"UmBanding", true, true}};

// The DEVMODE flag that sends the page down the banding path (set) or the plane path (clear).
inline void UsePath(ZXDEVMODE& d, const PathCase& c) {
    if (c.banding)
        d.dmPrivate.FlagWord |= FW_Rop_MultiColor;
    else
        d.dmPrivate.FlagWord &= ~DWORD(FW_Rop_MultiColor);
}

class UserModeTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        for (const char* m : {"ZRVA_UM.so", "ZRVACMSU.so", "ZRVASQMU.so"}) LinkModule(m, DriverDir());
        umDriver_ = DriverFile(u"ZRVA_UM.DLL");
        ZR_PRINTER_SETUP s{};
        s.pPrinterName = kUmPrinter;
        s.pDriverName = u"Z3820";
        s.cVersion = 3;
        s.pDriverPath = umDriver_.c_str();
        s.pPortName = u"LPT1:";
        ASSERT_TRUE(ZrSpoolerAddPrinter(&s));
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kUmPrinter), &umPrinter_, nullptr));
        SetUmString(u"ColorModule3", u"ZRVACMSU.DLL");
        SetUmString(u"CompressModule3", u"ZRVASQMU.DLL");
        umModule_ = LoadLibraryW(umDriver_.c_str());
        ASSERT_NE(umModule_, nullptr);
        ZXSetModelModule(umModule_);
    }
    void TearDown() override {
        if (umPrinter_) ClosePrinter(umPrinter_);
        umPrinter_ = nullptr;
        RenderTest::TearDown();
        ZXSetModelModule(nullptr);
        if (umModule_) FreeLibrary(umModule_);
        umModule_ = nullptr;
    }
    void SetUmString(const std::u16string& name, const std::u16string& value) {
        ASSERT_EQ(SetPrinterDataW(umPrinter_, const_cast<LPWSTR>(name.c_str()), REG_SZ,
                                  reinterpret_cast<LPBYTE>(const_cast<char16_t*>(value.c_str())),
                                  DWORD((value.size() + 1) * 2)),
                  0u);
    }
    // A PDEV of the user-mode printer, enabled without the engine device.
    PDEV* EnableUm(const ZXDEVMODE* dm) {
        gdi_ = GDIINFO{};
        dev_ = DEVINFO{};
        return RasEnablePDEV(dm ? &dm->dm : nullptr, u"Z3820", sizeof gdi_, reinterpret_cast<ULONG*>(&gdi_),
                             sizeof dev_, &dev_, umPrinter_);
    }

    static constexpr const char16_t* kUmPrinter = u"Z3820 UM";
    std::u16string umDriver_;
    HANDLE umPrinter_ = nullptr;
    HMODULE umModule_ = nullptr;
};

}  // namespace zr::test
