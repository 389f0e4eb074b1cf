// Paper rows, duplex papers, resolution options and envelopes of the sample model.
#include <tuple>

#include "modelfixture.h"
#include "zr/model/userpaper.h"

namespace zr::test {
namespace {

// Builds the sample model once per test and queries its paper, resolution and envelope lookups
// through the model's info record. Most paper calls take a position in the model's paper order, so
// the tests first turn a paper id into a position with SearchPaper. Some tests change the loaded
// tables in place to reach special cases.
class ModelLookupTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        ASSERT_NE(BuildModel(u"Z3820"), nullptr);
        info_ = GetPrinterInfo(u"Z3820");
        ASSERT_NE(info_, nullptr);
    }
    PInfo* info_ = nullptr;
};

TEST_F(ModelLookupTest, PaperNamesFillTheirSizesAsText) {
    WCHAR out[64];
    INT custom = SearchPaper(info_, 256);
    ASSERT_GE(custom, 0);
    // The sizes are in tenths of a millimetre: 2100 is printed as 210.0.
    EXPECT_EQ(GetInternlPaperNameAndID(info_, custom, out, sizeof out, 2100, 2970), 256);
    EXPECT_EQ(std::u16string(out), u"Custom Size 210.0 x 297.0mm");
    // Six bytes hold exactly A4 and its terminator.
    EXPECT_EQ(GetInternlPaperNameAndID(info_, SearchPaper(info_, 9), out, 6, 0, 0), 9);
    EXPECT_EQ(std::u16string(out), u"A4");
    EXPECT_EQ(GetInternlPaperNameAndID(info_, SearchPaper(info_, 9), out, 4, 0, 0), 9);
    EXPECT_EQ(std::u16string(out), u"A");  // size in bytes: one character and the terminator
    // A name from the data files is never a format: other '%' items stay text.
    const INT row = INT(info_->Paper.Order[custom]);
    std::u16string hostile = u"%s%n%x %d %d %d %p";
    std::copy(hostile.begin(), hostile.end(), Paperinfo[row].Name);
    Paperinfo[row].Name[hostile.size()] = 0;
    // Two items are replaced: %s by the width 10 as 1.0 and the first %d by the length 20 as 2.0.
    // Everything after that stays as text.
    EXPECT_EQ(GetInternlPaperNameAndID(info_, custom, out, sizeof out, 10, 20), 256);
    EXPECT_EQ(std::u16string(out), u"1.0%n%x 2.0 %d %d %pmm");
    // A name filling its whole field (as a cache may hold it) is cut, not overrun.
    std::fill(std::begin(Paperinfo[row].Name), std::end(Paperinfo[row].Name), u'W');
    Paperinfo[row].TypeBits = 0;
    GetInternlPaperNameAndID(info_, custom, out, sizeof out, 0, 0);
    // The buffer has 64 characters, so 63 and the terminator fit.
    EXPECT_EQ(std::u16string(out).size(), 63u);
}

TEST_F(ModelLookupTest, SizesMarginsAndSources) {
    const INT a4 = SearchPaper(info_, 9);
    POINTS s{};
    EXPECT_EQ(GetInternlPaperSize(info_, a4, &s), 1);
    EXPECT_EQ(s.x, 2480);
    EXPECT_EQ(s.y, 3508);
    // A position outside the list, -1 here and 999 below, gives 0.
    EXPECT_EQ(GetInternlPaperSize(info_, -1, &s), 0);
    EXPECT_EQ(GetInternlPaperType(info_, 999), 0);
    const PAPERINFO* row = GetInternlPaperRow(info_, a4);
    // Orientation 2 reads the Land values and 1 the Port values of the row.
    GetInternlPaperPageSize(info_, a4, 2, &s);
    EXPECT_EQ(s.x, SHORT(row->Land[0]));
    GetInternlPaperMargine(info_, a4, 1, &s);
    EXPECT_EQ(s.y, SHORT(row->Port[3]));
    EXPECT_EQ(GetInternlPaperfSource(info_, a4), GetUDDetailTBL(u"Z3820")->PaperSourceType[info_->Paper.Order[a4]]);
    // Duplex papers: a paper that allows duplex stays, others become the default paper.
    for (INT i = 0; i < info_->Paper.Count; ++i) {
        INT id = GetInternlPaperID(info_, i);
        INT d = MargePaperToDuplex(info_, id);
        // Bit 0x100 marks a paper that can be duplexed.
        if (GetInternlPaperfSource(info_, i) & 0x100) {
            EXPECT_EQ(d, id);
        } else {
            EXPECT_EQ(d, GetDefaultPaperID(info_));
        }
    }
    // An id the model does not know is treated like the custom size 256.
    EXPECT_EQ(MargePaperToDuplex(info_, 5000), MargePaperToDuplex(info_, 256));
}

TEST_F(ModelLookupTest, ResolutionOptionsAndEnvelopes) {
    // QualityType 0,1,2,5: 300/16, 600/0, 600/1, 1200/0.
    EXPECT_EQ(GetInternalResOption(info_, -4, 0), 16);
    EXPECT_EQ(GetInternalResOption(info_, -2, 0), 1);
    EXPECT_EQ(GetInternalResOption(info_, -5, 0), -1);
    // Emptying the slot of type 2 removes the only match for -2.
    info_->QualityType[2] = -1;
    EXPECT_EQ(GetInternalResOption(info_, -2, 0), -1);
    info_->dwPrinterType |= PRTYPE_True1200;
    EXPECT_EQ(GetInternalResOption(info_, -3, 1), 32);
    EXPECT_EQ(GetInternalResOption(info_, -3, 0), 0);
    // Papers 73 and 271 count as envelopes even with flag 0, the custom size 256 only with flag 1,
    // and A4 not even then.
    for (auto [id, flag, want] : {std::tuple{73, 0, 1}, {271, 0, 1}, {256, 1, 1}, {256, 0, 0}, {9, 1, 0}, {300, 0, 0}})
        EXPECT_EQ(isEnvelope(info_, id, flag), want) << id;
}

TEST_F(ModelLookupTest, PosterDirectionWithoutAutomaticChoice) {
    ZXDEVMODE dm;
    ASSERT_EQ(AllDefaultZXDEVMODE(&dm, info_, u"P", u"Z3820"), 1);
    // Without bit 0x1 the direction is not worked out from the page: bit 0x2 decides between 1 and
    // 2.
    dm.dmPrivate.PosterFlags = 0x2;
    EXPECT_EQ(PosterPaperDirection(&dm, info_), 1);
    dm.dmPrivate.PosterFlags = 0;
    EXPECT_EQ(PosterPaperDirection(&dm, info_), 2);
    // Automatic, one portrait tile: keeping the page upright loses least.
    dm.dmPrivate.PosterFlags = 0x1;
    dm.dm.dmOrientation = 1;
    dm.dmPrivate.PosterColumns = 1;
    dm.dmPrivate.PosterRows = 1;
    dm.dmPrivate.OverlapWidth = 0;
    dm.dmPrivate.FitToFlags = 0;
    EXPECT_EQ(PosterPaperDirection(&dm, info_), 1);
}

}  // namespace
}  // namespace zr::test
