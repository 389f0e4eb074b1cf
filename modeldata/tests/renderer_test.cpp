// What the renderer builds of the library do differently: the table grows into new blocks,
// unknown papers are user papers, the order is not chosen by locale, and the kernel-mode build
// finds its data beside the driver path it was given.
#include <vector>

#include "modelfixture.h"
#include "zr/model/flavour.h"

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

}  // namespace
}  // namespace zr::test
