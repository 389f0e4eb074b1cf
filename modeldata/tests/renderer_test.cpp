// What the renderer builds of the library do differently: the table grows into new blocks,
// unknown papers are user papers, the order is not chosen by locale, and the kernel-mode build
// finds its data beside the driver path it was given.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "mergefixture.h"
#include "zr/model/cache.h"
#include "zr/model/flavour.h"
#include "zr/model/merge.h"
#include "zr/model/renderer.h"

namespace zr::test {
namespace {

class ZR_RENDERER_SUITE : public ModelTest {};

TEST_F(ZR_RENDERER_SUITE, GrowingTheTableKeepsRecordsHandedOutBefore) {
    UDDetailTBL* first = AddUDDetailTBL();
    ASSERT_NE(first, nullptr);
    std::u16string name = u"Z3820";
    std::copy(name.begin(), name.end(), first->UIDef.ModelName);
    first->Info.wPPM = 31;
    PInfo* held = GetPrinterInfo(u"Z3820");
    ASSERT_EQ(held, &first->Info);
    ASSERT_NE(AddUDDetailTBL(), nullptr);
    ASSERT_NE(AddUDDetailTBL(), nullptr);
    EXPECT_EQ(lpUDTbl->Count, 3);
    EXPECT_EQ(held->wPPM, 31);                          // the old block is still there
    EXPECT_NE(GetPrinterInfo(u"Z3820"), held);          // the table itself moved on
    EXPECT_EQ(GetPrinterInfo(u"Z3820")->wPPM, 31);
}

// The kernel-mode renderer hands its engine pool over; every block of the table comes from it
// and goes back to it.
int g_poolBlocks = 0;
PVOID PoolAlloc(SIZE_T bytes) {
    ++g_poolBlocks;
    return std::calloc(1, bytes);
}
VOID PoolFree(PVOID p) {
    --g_poolBlocks;
    std::free(p);
}

TEST_F(ZR_RENDERER_SUITE, TableMemoryFromTheRenderersPool) {
    ZXSetTableMemory(PoolAlloc, PoolFree);
    ASSERT_NE(AddUDDetailTBL(), nullptr);
    ASSERT_NE(AddUDDetailTBL(), nullptr);
    EXPECT_EQ(g_poolBlocks, zr::model::kKernelMode ? 2 : 0);
    EXPECT_EQ(ZXTableRecordCount(), 2);
    FreeUDDetailTBL();
    EXPECT_EQ(g_poolBlocks, 0);
    ZXSetTableMemory(nullptr, nullptr);
}

TEST_F(ZR_RENDERER_SUITE, FailedGrowthKeepsTheTable) {
    ASSERT_NE(AddUDDetailTBL(), nullptr);
    UDTBLHEADER* before = lpUDTbl;
    ZrFailAllocation(1);
    EXPECT_EQ(AddUDDetailTBL(), nullptr);
    ZrFailAllocation(0);
    EXPECT_EQ(lpUDTbl, before);
    EXPECT_EQ(lpUDTbl->Count, 1);
}

TEST_F(ZR_RENDERER_SUITE, UnknownPapersAreUserPapersAndTheOrderStays) {
    ZrSetUserLCID(1031);
    ASSERT_NE(BuildModel(u"Z3820"), nullptr);  // the reader itself chooses by locale
    PInfo* p = GetPrinterInfo(u"Z3820");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(SearchPaper(p, 0), -1);
    EXPECT_EQ(SearchPaper(p, 9999), -2);
    EXPECT_EQ(SearchPaper(p, 276), -2);
    EXPECT_EQ(SearchPaper(p, 9), 0);
    ZrSetUserLCID(1033);
    EXPECT_EQ(GetPrinterInfo(u"Z3820")->Paper.Order[0], 0u);  // still the A4 order
    ZXDEVMODE dm;
    EXPECT_EQ(AllDefaultZXDEVMODE(&dm, p, u"P", u"Z3820"), 1);
    EXPECT_EQ(dm.dm.dmDriverVersion, 0x0400);
    EXPECT_EQ(dm.dm.dmPaperSize, 9);
}

TEST_F(ZR_RENDERER_SUITE, DataIndexBesideTheDriver) {
    WCHAR out[ZX_PATH];
    EXPECT_EQ(GetModelIniFileName(u"Z3820", out, TRUE), 10);
    EXPECT_EQ(std::u16string(out), DriverFile(u"ZR3820.INI"));
    if constexpr (zr::model::kKernelMode) {
        // The four characters after the last backslash, whatever they are.
        WriteText(u"C:\\X\\AB.D.DAT", "[Common]\r\nInitDataFile2=AB.INI\r\n");
        ZXSetDriverPath(u"C:\\X\\AB.DLL");
        EXPECT_EQ(GetCommonIniFileName(out, TRUE), 6);
        EXPECT_EQ(std::u16string(out), u"C:\\X\\AB.INI");
        ZXSetDriverPath(u"");
        EXPECT_EQ(GetCommonIniFileName(out, FALSE), 0);
    }
}

using UiLoad = int (*)(HMODULE, LPCWSTR, void*, void*);

class ZR_RENDERER_CACHE_SUITE : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        InstallResource("ZRVACOM.res");
        LinkModule("ZRVA_UIW.so", DriverDir());
        ui_ = LoadLibraryW(DriverFile(u"ZRVA_UIW.DLL").c_str());
        ASSERT_NE(ui_, nullptr);
        load_ = reinterpret_cast<UiLoad>(reinterpret_cast<void*>(GetProcAddress(ui_, "ZrModelUiLoad")));
        ASSERT_NE(load_, nullptr);
    }
    void TearDown() override {
        if (ui_) FreeLibrary(ui_);
        ModelTest::TearDown();
    }
    // The printer interface loads the model (writing the caches); then the INI files go.
    void PrinterInterfaceLoads() {
        ASSERT_EQ(load_(module_, u"Z3820", &uiInfo_, &uiDm_), 1);
        for (const char16_t* ini : {u"ZRVACOM.INI", u"ZRVADST.INI", u"ZR3820.INI", u"ZR3820C.INI"})
            ASSERT_TRUE(DeleteFileW(DriverFile(ini).c_str()));
    }
    static std::u16string ModelCache() { return SystemDir() + u"\\ZR3820.cah"; }

    HMODULE ui_ = nullptr;
    UiLoad load_ = nullptr;
    PInfo uiInfo_{};
    ZXDEVMODE uiDm_{};
};

TEST_F(ZR_RENDERER_CACHE_SUITE, LoadsTheModelFromThePrinterInterfacesCachesAlone) {
    PrinterInterfaceLoads();
    EXPECT_EQ(GetBinaryFileData(u"Z3820", nullptr), 0);
    PInfo* info = GetPrinterInfo(u"Z3820");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::memcmp(info, &uiInfo_, sizeof uiInfo_), 0);
    ZXDEVMODE dm;
    ASSERT_EQ(AllDefaultZXDEVMODE(&dm, info, u"Office colour printer", u"Z3820"), 1);
    EXPECT_EQ(std::memcmp(&dm, &uiDm_, sizeof dm), 0);
    EXPECT_EQ(Paperinfo[0].PaperID, 9);
}

// A renderer never rebuilds: a cache it cannot trust leaves the model unloaded.
TEST_F(ZR_RENDERER_CACHE_SUITE, IgnoresACacheItCannotTrust) {
    PrinterInterfaceLoads();
    Bytes good = ReadBytes(ModelCache()).value();
    for (int bad = 0; bad < 3; ++bad) {
        Bytes b = good;
        if (bad == 0) b.pop_back();
        if (bad == 1) b[0] ^= 1;
        if (bad == 2) b[1732] = u'Y';
        WriteBytes(ModelCache(), b);
        FreeUDDetailTBL();
        GetBinaryFileData(u"Z3820", nullptr);
        EXPECT_EQ(GetPrinterInfo(u"Z3820"), nullptr) << bad;
        EXPECT_EQ(ReadBytes(ModelCache()).value(), b) << bad;
        EXPECT_LE(lpUDTbl->Count, 1) << bad;  // no record piles up for a model never loaded
    }
}

class ZR_RENDERER_MERGE_SUITE : public ModelMergeFixture {};

// The renderers have no user paper table: the application's size is taken when the model can
// print it, else the model's default paper is kept.
TEST_F(ZR_RENDERER_MERGE_SUITE, UserPaperTakesTheApplicationsSizeWhenPrintable) {
    struct Case {
        SHORT w, l;
        bool taken;
    };
    for (Case c : {Case{1500, 2000, true}, Case{2000, 1500, true}, Case{0, 2000, false}, Case{-5, 2000, false},
                   Case{1500, 9000, false}, Case{100, 200, false}}) {
        ZXDEVMODE in = defaults_;
        in.dm.dmFields = DM_PAPERSIZE;
        in.dm.dmPaperSize = 300;
        in.dm.dmPaperWidth = c.w;
        in.dm.dmPaperLength = c.l;
        ZXDEVMODE out = Merged(in);
        if (c.taken) {
            EXPECT_EQ(out.dm.dmPaperSize, 300);
            EXPECT_EQ(out.dm.dmPaperWidth, std::min(c.w, c.l));  // turned: no wide user papers
            EXPECT_EQ(out.dm.dmPaperLength, std::max(c.w, c.l));
        } else {
            EXPECT_EQ(out.dm.dmPaperSize, GetDefaultPaperID(info_)) << c.w << "x" << c.l;
            EXPECT_EQ(out.dm.dmPaperWidth, defaults_.dm.dmPaperWidth);
        }
        EXPECT_EQ(out.dmPrivate.FreeWidth, defaults_.dmPrivate.FreeWidth);
    }
}

TEST_F(ZR_RENDERER_MERGE_SUITE, LongPagesFallBackTo600Dpi) {
    ASSERT_EQ(GetInternalDPI(info_, -1), 1200);
    ASSERT_EQ(SearchQuality(info_, 600), -3);
    EXPECT_EQ(SearchQuality(info_, 1000), -1);
    ZXDEVMODE in = defaults_;
    in.dm.dmFields = DM_PAPERSIZE | DM_PRINTQUALITY;
    in.dm.dmPrintQuality = -1;
    in.dm.dmPaperSize = 256;
    in.dm.dmPaperWidth = 2100;
    in.dm.dmPaperLength = 2970;
    EXPECT_EQ(Merged(in).dm.dmPrintQuality, -1);
    in.dm.dmPaperLength = 3500;
    ZXDEVMODE out = Merged(in);
    EXPECT_EQ(out.dm.dmPaperLength, 3500);
    EXPECT_EQ(out.dm.dmPrintQuality, -3);
    EXPECT_EQ(out.dmPrivate.Flag232, 0);
}

TEST_F(ZR_RENDERER_MERGE_SUITE, AccessorsOfTheModel) {
    const FREESIZEPAIR* lim = GetUnPOPPaperInfo(info_);
    ASSERT_NE(lim, nullptr);
    EXPECT_EQ(lim->Portrait.v[1], 2970);
    ZXFORMDATA form;
    ZXFORMEXTRA extra;
    EXPECT_TRUE(GetFormData(u"Z3820", info_, 9, &form, &extra));
    EXPECT_EQ(form.PaperID, 9);
    EXPECT_EQ(form.Width, SHORT(Paperinfo[info_->Paper.Order[SearchPaper(info_, 9)]].Width));
    EXPECT_EQ(extra.Width, INT(form.Width) * 2540 / 300);
    EXPECT_TRUE(GetFormData(u"Z3820", info_, 264, &form, &extra));
    EXPECT_EQ(form.PaperID, 264);
    EXPECT_EQ(form.TypeBits, 7);
    EXPECT_EQ(form.Port[0], form.Width - 2 * form.Port[2]);
    EXPECT_EQ(std::memcmp(form.Port, form.Land, sizeof form.Port), 0);
    ZXMARGINDIFF d = GetDiffPaperMargin(u"Z3820", 1, 9);
    EXPECT_EQ(d.dx, 0);
    EXPECT_EQ(d.dy, 0);
    auto* mono = static_cast<const WORD*>(GetDitherTable(u"Z3820", 600, 1, 0));
    EXPECT_EQ(mono[0], 32);
    EXPECT_EQ(static_cast<const WORD*>(GetDitherTable(u"Z3820", 600, 0, 0))[0], 16);
    EXPECT_EQ(static_cast<const WORD*>(GetDitherTable(u"Z3820", 1200, 1, 0))[0], 16);
    // Thresholds: every level once per 16 x 16 cell, spread over 0..255.
    std::vector<int> seen(256, 0);
    for (BYTE t : gray600dpi.Threshold) ++seen[t];
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 256);
}

}  // namespace
}  // namespace zr::test
