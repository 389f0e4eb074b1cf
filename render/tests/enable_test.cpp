// Driver enable, PDEV and surface life cycles, injected allocation failures, and what the
// deliverable exports.
#include <cstdio>
#include <string>

#include "renderfixture.h"
#include "zr/gdi.h"

extern "C" {
BOOL DrvEnableDriver(ULONG, ULONG, DRVENABLEDATA*);
HSURF DrvEnableSurface(DHPDEV);
VOID DrvDisableSurface(DHPDEV);
VOID DrvCompletePDEV(DHPDEV, HDEV);
BOOL DrvResetPDEV(DHPDEV, DHPDEV);
VOID DrvDisablePDEV(DHPDEV);
}

namespace zr::test {
namespace {

class RenderEnableTest : public RenderTest {};

// The handle the engine passes around is the PDEV's own address, so a test can inspect the same
// object it hands to an entry point.
DHPDEV H(PDEV* p) { return reinterpret_cast<DHPDEV>(p); }

TEST_F(RenderEnableTest, DriverTableNeedsEngineVersionAndRoom) {
    struct Case {
        ULONG version, size;
        BOOL ok;
    };
    // Both limits are tried one step below and exactly at the value: version 0x1FFFF against
    // 0x20000, size 11 against 12. A newer engine version is accepted too, but the driver still
    // reports 0x20000.
    for (Case c : {Case{0x1FFFF, 12, FALSE}, Case{0x20000, 11, FALSE}, Case{0x20000, 12, TRUE},
                   Case{0x30100, sizeof(DRVENABLEDATA), TRUE}}) {
        DRVENABLEDATA d{};
        EXPECT_EQ(DrvEnableDriver(c.version, c.size, &d), c.ok) << std::hex << c.version << " " << c.size;
        if (!c.ok) continue;
        EXPECT_EQ(d.iDriverVersion, 0x20000u);
        // Must stop the test on failure, because the loop below indexes 24 entries of the table.
        ASSERT_EQ(d.c, 24u);
        // Function indices in the order of the driver's table, which is not sorted. An entry
        // added, removed or moved in the table needs the same change here.
        const ULONG order[] = {0, 7, 1, 2, 3, 4, 13, 33, 35, 32, 34, 57, 58, 18, 20, 12, 19, 14, 15, 16, 23, 24, 25, 17};
        for (ULONG i = 0; i < 24; ++i) {
            EXPECT_EQ(d.pdrvfn[i].iFunc, order[i]) << i;
            EXPECT_NE(d.pdrvfn[i].pfn, nullptr) << i;
        }
    }
}

TEST_F(RenderEnableTest, EnableKeepsBothSignaturesAndDisableFreesAll) {
    Devmode();  // the model is loaded before counting
    int before = ZrGdiLiveEngAllocs();
    PDEV* p = Enable();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->dwSignature, PDEV_SIGNATURE);
    EXPECT_EQ(p->dwSignature2, PDEV_SIGNATURE);
    // The tag is looked up by the PDEV's address, so the PDEV has to be the start of its own
    // tagged allocation.
    EXPECT_EQ(ZrGdiAllocTag(p), PDEV_POOL_TAG);
    EXPECT_EQ(p->hPrinter, printer_);
    EXPECT_NE(p->monoMatrix, nullptr);
    EXPECT_NE(p->hPalette, nullptr);
    // The engine learns of the palette through the device info, so both places must hold the same
    // handle.
    EXPECT_EQ(dev_.hpalDefault, p->hPalette);
    EXPECT_EQ(p->brushCacheColor, -1);
    Disable(p);
    EXPECT_EQ(ZrGdiLiveEngAllocs(), before);
}

TEST_F(RenderEnableTest, BrokenSignatureIsRefusedByEveryEntry) {
    PDEV* p = Enable();
    ASSERT_NE(p, nullptr);
    // Each signature is broken while the other is intact, so a check of just one of them would
    // fail in one of the two passes.
    for (DWORD PDEV::*sig : {&PDEV::dwSignature, &PDEV::dwSignature2}) {
        p->*sig = 0x12345678;
        EXPECT_FALSE(bValidatePDEV(p));
        EXPECT_EQ(DrvEnableSurface(H(p)), nullptr);
        DrvCompletePDEV(H(p), reinterpret_cast<HDEV>(p));
        EXPECT_EQ(p->hEngine, nullptr);
        EXPECT_FALSE(DrvResetPDEV(H(p), H(p)));
        int live = ZrGdiLiveEngAllocs();
        DrvDisablePDEV(H(p));  // no effect
        EXPECT_EQ(ZrGdiLiveEngAllocs(), live);
        // The signature has to be put back, otherwise the final Disable would be refused as well
        // and the PDEV would leak.
        p->*sig = PDEV_SIGNATURE;
    }
    EXPECT_FALSE(bValidatePDEV(nullptr));
    Disable(p);
}

// Every allocation of the enable fails in turn: each gives null and leaks nothing.
TEST_F(RenderEnableTest, EveryAllocationFailureInEnableIsCleanedUp) {
    ZXDEVMODE dm = Devmode();
    int before = ZrGdiLiveEngAllocs();
    int failures = 0;
    // With n the n-th allocation fails. The loop ends at the first n for which enable succeeds,
    // that is, when it has made fewer than n allocations; the limit of 100 only stops a loop that
    // would not end.
    for (int n = 1; n < 100; ++n) {
        ZrGdiFailAlloc(n);
        PDEV* p = Enable(&dm);
        // Disarmed before anything else runs, as a count that enable did not use up would strike a
        // later allocation.
        ZrGdiFailAlloc(0);
        if (p) {
            Disable(p);
            break;
        }
        ++failures;
        EXPECT_EQ(ZrGdiLiveEngAllocs(), before) << "allocation " << n;
    }
    // Guards against a loop that ends too soon: if enable carried on after a failed allocation, it
    // would return a PDEV and the later ones would not be tried.
    EXPECT_GE(failures, 3);  // the PDEV, the mono matrix, the palette
    EXPECT_EQ(ZrGdiLiveEngAllocs(), before);
}

struct PathCase {
    const char* name;
    bool banding;
    bool color;
    int columns, rows;
};

class RenderSurfaceTest : public RenderTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(RenderSurfaceTest, EveryAllocationFailureInEnableSurfaceIsCleanedUp) {
    const PathCase c = GetParam();
    ZXDEVMODE dm = Devmode([&](ZXDEVMODE& d) {
        // This flag alone selects the path: set, the surface is a band bitmap; clear, the page is
        // drawn into planes.
        if (c.banding)
            d.dmPrivate.FlagWord |= FW_Rop_MultiColor;
        else
            d.dmPrivate.FlagWord &= ~FW_Rop_MultiColor;
        d.dm.dmColor = c.color ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
        d.dmPrivate.ColorMode = c.color ? 1 : 0;
        d.dmPrivate.GridColumns = c.columns;
        d.dmPrivate.GridRows = c.rows;
        d.dmPrivate.PagesPerSheet = c.columns * c.rows;
        d.dmPrivate.MultiPageIndex = c.columns * c.rows == 4 ? 2 : 0;
    });
    PDEV* p = Enable(&dm);
    ASSERT_NE(p, nullptr);
    int before = ZrGdiLiveEngAllocs();
    int failures = 0;
    // The first round fails allocations, the second the creation of surfaces. Both use the same
    // PDEV, so a failed or disabled surface must leave it fit to be enabled again.
    for (int kind = 0; kind < 2; ++kind) {
        for (int n = 1; n < 50; ++n) {
            if (kind == 0)
                ZrGdiFailAlloc(n);
            else
                ZrGdiFailSurface(n);
            HSURF h = DrvEnableSurface(H(p));
            ZrGdiFailAlloc(0);
            ZrGdiFailSurface(0);
            if (h) {
                EXPECT_EQ(p->hSurface, h);
                if (c.banding) {
                    EXPECT_TRUE(p->flags & PF_BANDING_SURFACE);
                    ASSERT_NE(p->psoBand, nullptr);
                    EXPECT_EQ(p->psoBand->iBitmapFormat, ULONG(BMF_24BPP));
                    // A 24 bpp row takes 3 bytes a pixel, so a width divisible by 4 gives rows of
                    // a multiple of 12 bytes, which need no padding to the 4-byte boundary.
                    EXPECT_EQ(p->band.bandCx % 4, 0);
                    // The band bitmap starts white.
                    EXPECT_EQ(static_cast<BYTE*>(p->psoBand->pvScan0)[0], 0xFF);
                }
                // A banded page of its own has no planes; a banded N-up sheet does have them. For
                // PathCase BandColor this is false, for BandNup it is true.
                bool planes = !c.banding || (c.columns * c.rows > 1);
                EXPECT_EQ(p->planes[PLANE_K] != nullptr, planes);
                EXPECT_EQ(p->planes[PLANE_C] != nullptr, planes && c.color);
                DrvDisableSurface(H(p));
                // The pointers must be null and not just freed, because the next round enables a
                // surface on this PDEV again.
                for (BYTE* pl : p->planes) EXPECT_EQ(pl, nullptr);
                EXPECT_EQ(p->band.bits, nullptr);
                EXPECT_EQ(p->hSurface, nullptr);
                break;
            }
            ++failures;
            EXPECT_EQ(ZrGdiLiveEngAllocs(), before) << kind << " " << n;
        }
    }
    // A band allocation that fails is retried with smaller bands, so on the banding path only
    // the planes and the bitmap can make the enable fail.
    EXPECT_TRUE(IsNup(p) == (c.columns * c.rows > 1));
    // For a lone banded page the first round succeeds at n = 1 through the retry and adds nothing,
    // so the one failure comes from the surface round. The other paths also fail on a plane.
    EXPECT_GE(failures, (c.banding && !IsNup(p)) ? 1 : 2);
    EXPECT_EQ(ZrGdiLiveEngAllocs(), before);
    Disable(p);
}

// The name field becomes part of the test's name, where GoogleTest accepts letters, digits and
// underscores, so it must hold no spaces or signs.
INSTANTIATE_TEST_SUITE_P(Paths, RenderSurfaceTest,
                         ::testing::Values(PathCase{"PlaneColor", false, true, 1, 1},
                                           PathCase{"PlaneMono", false, false, 1, 1},
                                           PathCase{"BandColor", true, true, 1, 1},
                                           PathCase{"BandNup", true, true, 2, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// The band bitmap is retried with more, smaller bands while memory is short.
TEST_F(RenderEnableTest, BandBitmapShrinksUntilItFits) {
    PDEV* p = Enable([](ZXDEVMODE& d) { d.dmPrivate.FlagWord |= FW_Rop_MultiColor; });
    ASSERT_NE(p, nullptr);
    ASSERT_NE(DrvEnableSurface(H(p)), nullptr);
    LONG firstCount = p->band.count, firstCy = p->band.bandCy;
    DrvDisableSurface(H(p));
    // The same PDEV is enabled a second time, so the sizes can differ only because of the failed
    // allocation. One failure costs one step: one more band, each lower than before, with the
    // height still a multiple of 8.
    ZrGdiFailAlloc(1);  // the first band allocation fails
    ASSERT_NE(DrvEnableSurface(H(p)), nullptr);
    EXPECT_EQ(p->band.count, firstCount + 1);
    EXPECT_LT(p->band.bandCy, firstCy);
    EXPECT_EQ(p->band.bandCy % 8, 0);
    DrvDisableSurface(H(p));
    Disable(p);
}

// The driver as the engine drives it: DC, document, pages, a reset in the middle of a job and
// of an N-up sheet; nothing of the engine's memory is left afterwards.
TEST_F(RenderEnableTest, DeviceContextCyclesLeaveNoEngineMemory) {
    int before = ZrGdiLiveEngAllocs();
    // The second pass prints four pages to a sheet. Its reset comes after a single page, so it
    // falls in the middle of a sheet.
    for (int pass = 0; pass < 2; ++pass) {
        ZXDEVMODE dm = Devmode([&](ZXDEVMODE& d) {
            if (pass == 1) {
                d.dmPrivate.GridColumns = 2;
                d.dmPrivate.GridRows = 2;
                d.dmPrivate.PagesPerSheet = 4;
                d.dmPrivate.MultiPageIndex = 2;
            }
        });
        HDC dc = CreateDCW(nullptr, kPrinter, nullptr, &dm.dm);
        if (!dc)
            for (ULONG i = 0; i < ZrGdiLogCount(); ++i) printf("LOG %s\n", ZrGdiLogEntry(i));
        ASSERT_NE(dc, nullptr) << pass;
        EXPECT_GT(GetDeviceCaps(dc, HORZRES), 0);
        DOCINFOW di{sizeof(DOCINFOW), u"Doc", nullptr, nullptr, 0};
        ASSERT_GT(StartDocW(dc, &di), 0);
        ASSERT_GT(StartPage(dc), 0);
        EXPECT_GT(EndPage(dc), 0);
        dm.dm.dmOrientation = DMORIENT_LANDSCAPE;
        // GDI takes a DEVMODE member into account only when its bit is set in dmFields.
        dm.dm.dmFields |= DM_ORIENTATION;
        EXPECT_NE(ResetDCW(dc, &dm.dm), nullptr);  // between pages of the running job
        ASSERT_GT(StartPage(dc), 0);
        EXPECT_GT(EndPage(dc), 0);
        EXPECT_GT(EndDoc(dc), 0);
        EXPECT_TRUE(DeleteDC(dc));
        EXPECT_EQ(ZrGdiLiveEngAllocs(), before) << pass;
    }
}

// A reset hands the running job to the new PDEV; the old one keeps nothing it would free twice.
TEST_F(RenderEnableTest, ResetDuringNupSheetMovesTheSheet) {
    auto nup = [](ZXDEVMODE& d) {
        d.dmPrivate.GridColumns = 2;
        d.dmPrivate.GridRows = 2;
        d.dmPrivate.PagesPerSheet = 4;
        d.dmPrivate.MultiPageIndex = 2;
    };
    int before = ZrGdiLiveEngAllocs();
    PDEV* o = Enable(nup);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(DrvEnableSurface(H(o)), nullptr);
    // These values stand for a job under way, set by hand because no document is started here.
    // They differ from the zero of a fresh PDEV, so the checks after the reset show that they were
    // carried over.
    o->flags |= PF_DOC_STARTED;
    o->nupPages = 1;
    o->iPageCount = 3;
    o->jobId = 7;
    BYTE* k = o->planes[PLANE_K];
    // A mark in the old plane, which shows later whether the same memory arrived with its
    // contents.
    k[0] = 0x5A;
    PDEV* n = Enable(nup);
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(DrvResetPDEV(H(o), H(n)));
    EXPECT_EQ(n->planes[PLANE_K], k);
    // The old PDEV has to give up its pointer: it is disabled below while the new one still uses
    // the planes, and freeing them there would pull the sheet away.
    EXPECT_EQ(o->planes[PLANE_K], nullptr);
    EXPECT_TRUE(n->flags & PF_PLANES_TAKEN_OVER);
    EXPECT_TRUE(n->flags & PF_RESET_CONTINUES);
    EXPECT_TRUE(n->flags & PF_DOC_STARTED);
    EXPECT_EQ(n->iPageCount, 3);
    EXPECT_EQ(n->jobId, 7u);
    EXPECT_EQ(n->nupPages, 1);
    // The old PDEV goes first, surface and all, before the new surface is enabled; the planes must
    // outlive it.
    DrvDisableSurface(H(o));
    Disable(o);
    // The new PDEV's surface keeps the planes it took over.
    ASSERT_NE(DrvEnableSurface(H(n)), nullptr);
    EXPECT_EQ(n->planes[PLANE_K], k);
    // The enable must neither allocate fresh planes nor clear the ones taken over, or the pages
    // already on the sheet would be lost.
    EXPECT_EQ(k[0], 0x5A);
    DrvDisableSurface(H(n));
    Disable(n);
    EXPECT_EQ(ZrGdiLiveEngAllocs(), before);
}

TEST_F(RenderEnableTest, DeliverableExportsOnlyTheDriverEntry) {
    // Lists the symbols that the shared object defines in its dynamic table, leaving out those it
    // merely imports.
    std::string cmd = "nm -D --defined-only " + BinDir() + "/ZRVA_KM.so";
    FILE* f = popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string all;
    char line[512];
    std::vector<std::string> names;
    while (fgets(line, sizeof line, f)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        // The name is what follows the last space of the line. Without a space, rfind gives npos,
        // and adding 1 wraps to 0, so the whole line is taken.
        auto sp = s.rfind(' ');
        names.push_back(s.substr(sp + 1));
    }
    pclose(f);
    // Compares the full list, so an extra export fails, and so does an empty list, for example
    // when nm could not be run: popen succeeds as soon as the shell starts.
    EXPECT_EQ(names, std::vector<std::string>{"DrvEnableDriver"});
}

}  // namespace
}  // namespace zr::test
