// What the user-mode build does differently from the kernel-mode one: the driver file and model
// from the spooler's driver record, the modules named by the user-mode printer data and loaded
// as libraries, the Windows 2000 capability records, memory that is not the engine's, and a
// job printed by the host through ZRVA_UM itself.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "platform.h"
#include "printjob.h"
#include "testpictures.h"
#include "umfixture.h"
#include "zr/gdi.h"
#include "zr/gditest.h"
#include "zr/spooler.h"
#include "zrjob/jobparse.h"

extern "C" HSURF DrvEnableSurface(DHPDEV);
extern "C" VOID DrvDisableSurface(DHPDEV);
extern "C" DHPDEV DrvEnablePDEV(DEVMODEW*, LPWSTR, ULONG, HSURF*, ULONG, ULONG*, ULONG, DEVINFO*, HDEV, LPWSTR,
                                HANDLE);

namespace zr::test {
namespace {

HDEV AnyDevice() { return reinterpret_cast<HDEV>(uintptr_t(0x1000)); }

std::u16string ModuleFile(HANDLE module) {
    WCHAR name[260] = {};
    DWORD n = GetModuleFileNameW(static_cast<HMODULE>(module), name, 260);
    return std::u16string(name, n);
}

bool EndsWith(const std::u16string& s, const std::u16string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

using UserModeBuildTest = UserModeTest;

TEST_F(UserModeBuildTest, DriverPathAndModelComeFromTheSpoolersDriverRecord) {
    WCHAR path[260], model[32];
    ASSERT_TRUE(RdGetDriverPathAndModel(nullptr, u"ignored", umPrinter_, path, 260, model, 32));
    EXPECT_EQ(std::u16string(path), umDriver_);
    EXPECT_EQ(std::u16string(model), u"Z3820");

    // A driver name longer than the model field keeps its first 31 characters.
    const std::u16string longName = u"Z3820 with a driver name of fourty chars";
    ZR_PRINTER_SETUP s{};
    s.pPrinterName = u"Long";
    s.pDriverName = longName.c_str();
    s.cVersion = 3;
    s.pDriverPath = umDriver_.c_str();
    s.pPortName = u"LPT1:";
    ASSERT_TRUE(ZrSpoolerAddPrinter(&s));
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Long"), &h, nullptr));
    ASSERT_TRUE(RdGetDriverPathAndModel(nullptr, u"ignored", h, path, 260, model, 32));
    EXPECT_EQ(std::u16string(model), longName.substr(0, 31));
    ClosePrinter(h);

    // A handle the spooler does not know gives no driver record.
    EXPECT_FALSE(RdGetDriverPathAndModel(nullptr, u"Z3820", reinterpret_cast<HANDLE>(uintptr_t(0x4321)), path, 260,
                                         model, 32));
}

TEST_F(UserModeBuildTest, EnableUsesTheDriverRecordAndTheUserModeModules) {
    ZXDEVMODE dm = Devmode();
    EXPECT_EQ(dm.dm.dmDriverVersion, 0x0400);  // the same DEVMODE in every build
    const int engineBlocks = ZrGdiLiveEngAllocs();
    std::memset(gDriverPath, 0, sizeof gDriverPath);
    // The device-name argument is not the model in this build: the driver record names it.
    auto* p = reinterpret_cast<PDEV*>(DrvEnablePDEV(&dm.dm, nullptr, 0, nullptr, sizeof gdi_,
                                                    reinterpret_cast<ULONG*>(&gdi_), sizeof dev_, &dev_,
                                                    AnyDevice(), const_cast<LPWSTR>(u"No such model"), umPrinter_));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::u16string(gDriverPath), umDriver_);
    EXPECT_EQ(gdi_.ulVersion, 0x500u);
    EXPECT_EQ(std::u16string(p->colorModule), u"ZRVACMSU.DLL");
    EXPECT_EQ(std::u16string(p->compressModule), u"ZRVASQMU.DLL");
    // Loaded as a library from the driver's folder, its entries found by their names.
    ASSERT_TRUE(LoadQelColor2(p));
    const std::u16string colour = ModuleFile(p->hColor);
    EXPECT_TRUE(EndsWith(colour, u"\\ZRVACMSU.DLL")) << std::string(colour.begin(), colour.end());
    EXPECT_NE(p->pfnTranslateStretchRGBBitmapToBinary, nullptr);
    FreeQelColor2(p);
    // Nothing of the PDEV is engine memory.
    EXPECT_EQ(ZrGdiLiveEngAllocs(), engineBlocks);
    Disable(p);
    EXPECT_EQ(ZrGdiLiveEngAllocs(), engineBlocks);
}

TEST_F(UserModeBuildTest, PrinterWithoutReadableDriverRecordEnablesNothing) {
    ZXDEVMODE dm = Devmode();
    EXPECT_EQ(DrvEnablePDEV(&dm.dm, nullptr, 0, nullptr, sizeof gdi_, reinterpret_cast<ULONG*>(&gdi_), sizeof dev_,
                            &dev_, AnyDevice(), const_cast<LPWSTR>(u"Z3820"),
                            reinterpret_cast<HANDLE>(uintptr_t(0x4321))),
              nullptr);
}

TEST_F(UserModeBuildTest, HostPrintsAJobThroughTheUserModeDriver) {
    ZXDEVMODE dm = Devmode([](ZXDEVMODE& d) { d.dmPrivate.FlagWord &= ~DWORD(FW_Rop_MultiColor); });
    ZrGdiLogClear();
    HDC dc = CreateDCW(nullptr, kUmPrinter, nullptr, &dm.dm);
    ASSERT_NE(dc, nullptr);
    DOCINFOW di{sizeof(DOCINFOW), u"Doc", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &di), 0);
    ASSERT_GT(StartPage(dc), 0);
    SendTransforms(dc);
    SendDensity(dc);
    // A red picture added to the page with SRCPAINT: the stretch with a raster operation.
    RedDib8 red;
    EXPECT_GT(StretchDIBits(dc, 100, 100, 80, 80, 0, 0, 8, 8, red.Pixels(), red.Info(), 0, 0x00EE0086), 0);
    // The same picture with "brush where the source is black" and a black brush.
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    EXPECT_GT(StretchDIBits(dc, 300, 300, 80, 80, 0, 0, 8, 8, red.Pixels(), red.Info(), 0, 0x00B8074A), 0);
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    EXPECT_TRUE(DeleteDC(dc));

    std::string log;
    for (ULONG i = 0; i < ZrGdiLogCount(); ++i) log += std::string(ZrGdiLogEntry(i)) + "\n";
    EXPECT_NE(log.find("DrvQueryDriverInfo"), std::string::npos) << log;
    EXPECT_NE(log.find("DrvEnableDriver version=0x30000"), std::string::npos) << log;
    const size_t rop = log.find("DrvStretchBltROP trg=100,100,180,180");
    ASSERT_NE(rop, std::string::npos) << log;
    EXPECT_NE(log.find("EngStretchBltROP", rop), std::string::npos) << log;

    DWORD n = 0;
    const BYTE* data = ZrSpoolerJobData(ZrSpoolerLastJobId(), &n);
    zrjob::Job job;
    zrjob::Fault fault;
    ASSERT_TRUE(data && zrjob::ParseJob(data, n, job, fault)) << fault.offset << ": " << fault.what;
    ASSERT_EQ(job.pages.size(), 1u);
    // The engine drew both stretches on the driver's device surface through its DrvCopyBits:
    // read back white, combined, handed back. Red ORed onto white paper stays white; red where
    // the source decides over a black brush is red, magenta and yellow.
    EXPECT_NE(log.find("EngDrawOnDevice area=100,100,180,180", rop), std::string::npos) << log;
    EXPECT_NE(log.find("EngDrawOnDevice area=300,300,380,380", rop), std::string::npos) << log;
    ASSERT_EQ(job.pages[0].planes.size(), 4u);
    std::array<bool, 4> ored{}, chosen{};
    for (size_t i = 0; i < 4; ++i) {
        zrjob::Bitmap b;
        ASSERT_TRUE(zrjob::DecodePlane(job.pages[0].planes[i], b, fault)) << fault.what;
        ored[i] = PlaneInk(b, 140, 140);
        chosen[i] = PlaneInk(b, 340, 340);
    }
    EXPECT_EQ(ored, (std::array<bool, 4>{false, false, false, false}));
    EXPECT_EQ(chosen, (std::array<bool, 4>{false, true, true, false}));
}

// The deliverable takes no clip object from the engine: the N-up clip of the banding path is a
// record of its own.
TEST_F(UserModeBuildTest, DeliverableImportsNoEngineClipObjects) {
    const std::string command = "nm -D --undefined-only '" + BinDir() + "/ZRVA_UM.so'";
    FILE* nm = popen(command.c_str(), "r");
    ASSERT_NE(nm, nullptr);
    std::string imports;
    char line[256];
    while (fgets(line, sizeof line, nm)) imports += line;
    ASSERT_EQ(pclose(nm), 0);
    ASSERT_NE(imports.find("EngStretchBltROP"), std::string::npos) << imports;  // the listing is whole
    EXPECT_EQ(imports.find("EngCreateClip"), std::string::npos);
    EXPECT_EQ(imports.find("EngDeleteClip"), std::string::npos);
}

// The planes of a 600x1200 Letter colour page hold its doubled lines once: each as many bytes as
// the plane headers of the printed page declare (lines x width / 8).
TEST_F(UserModeBuildTest, PagePlanesOf600x1200HoldTheDeclaredLinesOnce) {
    ZXDEVMODE dm{};
    PDEV* p = nullptr;
    for (SHORT quality = -4; quality <= -1 && !p; ++quality) {
        dm = Devmode([&](ZXDEVMODE& d) {
            d.dmPrivate.FlagWord &= ~DWORD(FW_Rop_MultiColor);
            d.dm.dmPaperSize = 1;
            d.dm.dmPrintQuality = quality;
            d.dmPrivate.ColorMode = 1;
        });
        p = EnableUm(&dm);
        ASSERT_NE(p, nullptr);
        if (p->sDPI != 600 || !(p->sResOption & 1)) Disable(p);
    }
    ASSERT_NE(p, nullptr) << "no print quality gives the 600x1200 mode";
    ASSERT_NE(DrvEnableSurface(reinterpret_cast<DHPDEV>(p)), nullptr);

    const PrintedJob printed = PrintThroughDc(kUmPrinter, dm, 1, [](HDC dc, int) {
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        const RECT r{100, 100, 400, 400};
        EXPECT_TRUE(FillRect(dc, &r, red));
        DeleteObject(red);
    });
    ASSERT_EQ(printed.job.pages.size(), 1u);
    const zrjob::Page& page = printed.job.pages[0];
    ASSERT_EQ(page.planes.size(), 4u);
    EXPECT_EQ(page.resolution, 0x21);
    const SIZE_T declared = SIZE_T(page.planes[0].height) * page.planes[0].width / 8;
    for (BYTE* plane : p->planes) {
        ASSERT_NE(plane, nullptr);
        EXPECT_EQ(GlobalSize(plane), declared);
    }
    DrvDisableSurface(reinterpret_cast<DHPDEV>(p));
    Disable(p);
}

}  // namespace
}  // namespace zr::test
