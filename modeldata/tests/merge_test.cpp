// MergeEnvironment and the DEVMODE conversions of the printer interface build.
#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "mergefixture.h"
#include "zr/model/merge.h"
#include "zr/model/userpaper.h"

namespace zr::test {
namespace {

// Offsets at which two records differ, for failure messages.
std::string Differences(const ZXDEVMODE& a, const ZXDEVMODE& b) {
    std::string out;
    const BYTE* x = reinterpret_cast<const BYTE*>(&a);
    const BYTE* y = reinterpret_cast<const BYTE*>(&b);
    for (size_t i = 0; i < sizeof a; ++i) {
        if (x[i] != y[i]) out += std::to_string(i) + " ";
    }
    return out;
}

class ModelMergeTest : public ModelMergeFixture {};

// The merge derives two fields the defaults leave at their own values: the scale's preset
// index (-1 "none" in the defaults) and the copy of the page border style. Nothing else
// changes, and the merged defaults are a fixed point.
TEST_F(ModelMergeTest, DefaultsMergedIntoThemselvesChangeNothing) {
    ZXDEVMODE out = Merged(defaults_);
    ASSERT_EQ(defaults_.dmPrivate.ScaleIndex, -1);
    EXPECT_EQ(out.dmPrivate.ScaleIndex, 0);
    EXPECT_EQ(out.dmPrivate.PageBorderCopy, SHORT(defaults_.dmPrivate.PageBorder));
    ZXDEVMODE expected = defaults_;
    expected.dmPrivate.ScaleIndex = out.dmPrivate.ScaleIndex;
    expected.dmPrivate.PageBorderCopy = out.dmPrivate.PageBorderCopy;
    EXPECT_EQ(Differences(out, expected), "");
    ZXDEVMODE again = out;
    EXPECT_EQ(MergeEnvironment(&again, &out.dm), 1);
    EXPECT_EQ(Differences(again, out), "");
    ZXDEVMODE none = out;
    EXPECT_EQ(MergeEnvironment(&none, nullptr), 1);
    EXPECT_EQ(Differences(none, out), "");
}

// The valid values of the private fields that every holder may rely on, and what the merge puts
// in place of any other value, for the Z3820 (free sizes 762..2159 x 1270..3556, no MKK type
// bit, font substitution on, portrait direction not reversed, default quality 600 dpi; in a US
// locale its paper order is the inch order, whose default paper is Letter).
struct FieldRange {
    const char* what;
    size_t offset;  // private offset
    int width;      // bytes
    bool isSigned;
    std::function<bool(long long)> valid;
    long long invalid, replaced;    // a value outside and what the merge leaves for it
    std::optional<long long> kept;  // a valid value the merge leaves as it is
    long long derivedBits = 0;      // bits that later steps derive from others
};

std::function<bool(long long)> Range(long long lo, long long hi) {
    return [=](long long v) { return v >= lo && v <= hi; };
}
std::function<bool(long long)> OneOf(std::vector<long long> values) {
    return [=](long long v) { return std::find(values.begin(), values.end(), v) != values.end(); };
}
std::function<bool(long long)> BitsWithin(long long mask) {
    return [=](long long v) { return (v & ~mask) == 0; };
}

// The model's paper order: the ids of the 19 rows of its paper table.
const std::vector<long long> kPaperOrder{9, 1, 5, 7, 11, 70, 13, 14, 43, 20, 27, 28, 37, 73, 74, 91, 256, 263, 264};

const std::vector<FieldRange>& PrivateRanges() {
    static const std::vector<FieldRange> rows{
        {"layout", 0, 4, true, Range(0, 2), 3, 0, 2},
        {"page order", 16, 4, false, BitsWithin(0x000F000F), 0x00100000, 0x00020001, 0x00080008},
        {"page border", 20, 4, true, Range(0, 5), 7, 1, 5},
        {"pages-per-sheet index", 24, 4, true, Range(0, 6), 7, 0, 6},
        {"booklet signature", 32, 4, true, OneOf({-1, 1, 2, 3, 4}), 0, -1, 4},
        {"layout flags", 36, 4, false, BitsWithin(0x80000037), 0x08, 0, 0x80000037},
        {"fit-to paper", 48, 4, true, OneOf(kPaperOrder), 8, 1, 20},
        {"fit-to flags", 52, 4, false, BitsWithin(0x13), 0x04, 0, 0x12},
        {"last free width", 56, 2, true, Range(762, 2159), 20000, 2100, 2159},
        {"last free length", 58, 2, true, Range(1270, 3556), -5, 2970, 3556},
        {"poster columns", 72, 4, true, Range(0, 4), 5, 2, 4},
        {"poster rows", 76, 4, true, Range(0, 4), 5, 2, 0},
        {"poster flags", 80, 4, false, BitsWithin(0x8000000F), 0x10, 0x8000000F, 0x8000000C, 0x2},
        {"registration colour", 84, 4, false, BitsWithin(0xFFFFFF), 0x12345678, 0x345678, 0xFFFFFF},
        {"overlap width", 88, 4, true, Range(0, 200), 201, 0, 200},
        {"poster size", 92, 4, true, Range(0, 3), 4, 0, 3},
        {"flag 180", 180, 4, true, Range(0, 1), 2, 0, 1},
        {"dizaling word", 200, 2, false,
         [](long long v) {
             const long long high = v >> 8;
             return (v & 0xFF) <= 3 && (high <= 5 || high >= 0xFD);
         },
         0x0704, 0xFD01, 0xFE03},
        {"image level", 202, 2, true, Range(0, 255), 256, 128, 255},
        {"rendering options", 204, 2, false, BitsWithin(7), 0xFF, 7, 5},
        {"option level", 206, 2, true, Range(0, 4), 5, 1, 4},
        {"always 0 at 208", 208, 2, true, OneOf({0}), 5, 0, std::nullopt},
        {"colour flags", 210, 2, false, BitsWithin(3), 0xF, 3, 2},
        {"second image level", 212, 2, true, Range(0, 255), -1, 128, 0},
        {"option 214", 214, 2, true, Range(0, 2), 3, 2, 0},
        {"free width", 216, 2, true, Range(762, 2159), 2160, 2100, 762},
        {"free length", 218, 2, true, Range(1270, 3556), 1269, 2970, 1270},
        {"hbr mode", 226, 2, true, Range(0, 4), 5, 0, 4},
        {"always 1 at 228", 228, 2, true, OneOf({1}), 0, 1, std::nullopt},
        {"flag 232, 0 at 600 dpi", 232, 2, true, OneOf({0}), 2, 0, std::nullopt},
        {"option 234", 234, 2, true, Range(0, 2), 3, 1, 2},
        {"print density", 236, 2, true, [](long long v) { return v >= -5 && v <= 5 && v != 0; }, 0, -3, 5},
        {"media nibbles", 238, 2, false,
         [](long long v) {
             for (int shift = 0; shift < 16; shift += 4) {
                 if (((v >> shift) & 0xF) > 13) return false;
             }
             return true;
         },
         0x2E, 0x20, 0xD1},
        {"flag 240", 240, 2, true, Range(0, 1), 2, 0, 1},
        {"word 242", 242, 2, false, [](long long v) { return (v & 0xFF) <= 3 && (v >> 8) <= 1; }, 0x0204, 0x0001,
         0x0103},
        {"always 0 at 248", 248, 2, true, OneOf({0}), 1, 0, std::nullopt},
        {"toner save", 250, 2, true, Range(0, 2), 3, 0, 2},
        {"watermark flags", 252, 2, false, BitsWithin(0x0103), 0x0004, 0, 0x0103},
        {"option 578", 578, 2, true, Range(0, 3), 4, 0, 3},
        {"option 580", 580, 2, true, Range(0, 17), 18, 0, 17},
        {"option 582", 582, 2, true, Range(0, 17), 18, 0, 17},
        {"landscape direction", 588, 2, true, Range(0, 1), 2, 1, 0},
        {"print mode", 594, 2, true, Range(0, 1), 2, 1, 0},
        {"font substitution", 596, 2, true, Range(0, 1), 2, 1, 0},
        {"band width in use", 676, 2, true, Range(0, 300), 400, 0, 300},
        {"band width n-up", 678, 2, true, Range(0, 300), 301, 0, 300},
        {"band width booklet", 680, 2, true, Range(0, 300), -1, 0, 300},
        {"colour mode", 682, 2, true, Range(0, 1), 2, 1, 0},
        {"black finish", 684, 2, true, Range(0, 1), 7, 1, 0},
        {"flag 686", 686, 2, true, Range(0, 1), 2, 0, 1},
        {"flag 688", 688, 2, true, Range(0, 1), 2, 1, 0},
        {"halftone", 690, 2, true, Range(0, 2), 3, 0, 2},
        {"colour matching", 692, 2, true, Range(0, 1), 2, 0, 1},
        {"colour adjustment", 694, 2, true, Range(0, 3), 4, 0, 3},
        {"colour adjustment option", 696, 2, true, Range(0, 4), 5, 0, 4},
        {"user colour kind", 698, 2, true, Range(0, 1), 2, 0, 1},
        {"user colour number", 700, 2, true, Range(0, 100), 101, 0, 100},
        {"colour adjustment value", 702, 2, true, Range(-100, 100), -101, 0, -100},
        {"second colour adjustment value", 704, 2, true, Range(-100, 100), 101, 0, 100},
        {"flag 706", 706, 2, true, Range(0, 1), 2, 0, 1},
        {"flag 708", 708, 2, true, Range(0, 1), 2, 0, 1},
        {"job type", 710, 2, true, Range(0, 2), 3, 0, 2},
        {"output bin", 712, 2, true, OneOf({0, 1, 17, 18}), 2, 0, std::nullopt},
        {"installed options", 714, 2, false, BitsWithin(0x2B), 0xFFFF, 0x2B, 0x0A},
        {"installed trays", 718, 2, false, BitsWithin(0x107), 0xFFFF, 0x107, 0x105},
        {"colour source", 720, 2, true, Range(0, 3), 4, 3, 0},
        {"job PIN", 724, 4, false, Range(0, 9999), 0xFFFFFFFF, 0, 9999},
        {"job options", 808, 4, false, BitsWithin(7), 0xFF, 7, 5},
        {"overlay mode", 832, 2, true, Range(0, 2), 3, 0, 2},
        {"flag 834", 834, 2, true, Range(0, 1), 2, 1, 0},
        {"colour process mode", 838, 2, true, Range(0, 3), 4, 0, 3},
        {"image thin-out", 840, 2, true, Range(33, 100), 32, 100, 33},
        {"portrait direction", 842, 2, true, Range(0, 1), 2, 0, 1},
        {"flag word, low half", 844, 2, false, BitsWithin(0x88FB), 0x0004, 0x8018, 0x88FB},
        {"flag word, high half", 846, 2, false, BitsWithin(0x0137), 0x0008, 0, 0x0137},
        {"count 848", 848, 2, true, Range(0, 999), 1000, 2, 999},
        {"overprint", 850, 2, false, BitsWithin(3), 4, 0, 3},
        {"staple and punch", 852, 4, false, BitsWithin(0x03330001), 0x4, 0, std::nullopt},
    };
    return rows;
}

long long FieldAt(const ZXDEVMODE& dm, const FieldRange& f) {
    const BYTE* b = reinterpret_cast<const BYTE*>(&dm.dmPrivate) + f.offset;
    if (f.width == 2) return f.isSigned ? (long long)At<int16_t>(b, 0) : (long long)At<uint16_t>(b, 0);
    return f.isSigned ? (long long)At<int32_t>(b, 0) : (long long)At<uint32_t>(b, 0);
}

void SetField(ZXDEVMODE& dm, const FieldRange& f, long long v) {
    BYTE* b = reinterpret_cast<BYTE*>(&dm.dmPrivate) + f.offset;
    if (f.width == 2) {
        const uint16_t w = uint16_t(v);
        std::memcpy(b, &w, 2);
    } else {
        const uint32_t w = uint32_t(v);
        std::memcpy(b, &w, 4);
    }
}

// Each field out of its range comes out as its replacement; a valid value stays.
TEST_F(ModelMergeTest, EveryPrivateFieldOutOfRangeTakesItsReplacement) {
    for (const FieldRange& f : PrivateRanges()) {
        ASSERT_TRUE(f.valid(f.replaced)) << f.what;
        ASSERT_FALSE(f.valid(f.invalid)) << f.what;
        ZXDEVMODE in = defaults_;
        SetField(in, f, f.invalid);
        EXPECT_EQ(FieldAt(Merged(in), f) & ~f.derivedBits, f.replaced & ~f.derivedBits) << f.what;
        if (!f.kept) continue;
        ASSERT_TRUE(f.valid(*f.kept)) << f.what;
        in = defaults_;
        SetField(in, f, *f.kept);
        EXPECT_EQ(FieldAt(Merged(in), f) & ~f.derivedBits, *f.kept & ~f.derivedBits) << f.what;
    }
}

// A private part filled with one out-of-range value: every checked field comes out valid.
TEST_F(ModelMergeTest, EveryPrivateFieldOutOfRangeComesOutValid) {
    ZXDEVMODE in = defaults_;
    std::memset(&in.dmPrivate, 0x7F, sizeof in.dmPrivate);
    std::memcpy(in.dmPrivate.ModelName, u"z3820", 12);  // same model, other case
    in.dmPrivate.PageBorder = 7;
    in.dmPrivate.BandWidth = 400;
    ZXDEVMODE out = Merged(in);
    const ZXPRIVATEDM& p = out.dmPrivate;
    EXPECT_EQ(p.PageBorder, 1);
    EXPECT_EQ(p.BandWidth, 0);
    EXPECT_EQ(p.FreeWidth, 2100);
    EXPECT_EQ(p.FreeLength, 2970);
    EXPECT_EQ(p.PrDensity, -3);
    EXPECT_EQ(p.HbrMode, 0);
    EXPECT_EQ(p.Layout, 0);
    EXPECT_EQ(p.CCMLength1, 0);  // 0x7F7F is beyond its 256-byte block
    EXPECT_EQ(p.CCMLength2, 0);
    EXPECT_EQ(p.PagesPerSheet, 1);
    for (const FieldRange& f : PrivateRanges()) EXPECT_TRUE(f.valid(FieldAt(out, f))) << f.what;
}

// Whatever the private bytes, every checked field comes out valid, the strings end within their
// fields, and merging it again changes nothing but the output bin: with a finisher installed
// and neither bin 0 nor 17 allowed for the paper and media, the bin rule swaps between them.
TEST_F(ModelMergeTest, AnyPrivatePartComesOutValidAndStable) {
    for (int fill : {0x00, 0x7F, 0x80, 0xFF, 0x55}) {
        ZXDEVMODE in = defaults_;
        std::memset(&in.dmPrivate, fill, sizeof in.dmPrivate);
        std::memcpy(in.dmPrivate.ModelName, u"z3820", 12);
        in.dm.dmFields = 0xFFFFFFFF;
        std::memset(&in.dm.dmOrientation, fill, 90 - 76);
        ZXDEVMODE out = Merged(in);
        const ZXPRIVATEDM& p = out.dmPrivate;
        EXPECT_EQ(p.WmId[19], 0) << fill;
        EXPECT_EQ(p.WmText[63], 0) << fill;
        EXPECT_EQ(p.WmFace[31], 0) << fill;
        EXPECT_EQ(p.JobName[19], 0) << fill;
        EXPECT_EQ(p.DrvSettingName[31], 0) << fill;
        EXPECT_TRUE(p.CCMLength1 >= 0 && p.CCMLength1 <= 256) << fill;
        EXPECT_TRUE(p.MultiPageIndex >= 0 && p.MultiPageIndex <= 6) << fill;
        EXPECT_TRUE(out.dm.dmCopies >= 1 && out.dm.dmCopies <= 999) << fill;
        EXPECT_TRUE(out.dm.dmPrintQuality >= -4 && out.dm.dmPrintQuality <= -1) << fill;
        for (const FieldRange& f : PrivateRanges()) EXPECT_TRUE(f.valid(FieldAt(out, f))) << fill << " " << f.what;
        ZXDEVMODE again = out;
        EXPECT_EQ(MergeEnvironment(&again, &out.dm), 1);
        again.dmPrivate.OutputBin = out.dmPrivate.OutputBin;
        EXPECT_EQ(Differences(again, out), "") << fill;
    }
}

TEST_F(ModelMergeTest, AnotherModelContributesOnlyItsPublicFields) {
    ZXDEVMODE in = defaults_;
    std::memcpy(in.dmPrivate.ModelName, u"Z9999", 12);
    in.dmPrivate.PageBorder = 3;
    in.dm.dmFields = DM_PAPERSIZE | DM_COPIES;
    in.dm.dmPaperSize = 9;
    in.dm.dmCopies = 5000;
    std::memcpy(in.dm.dmFormName, u"A4", 6);
    ZXDEVMODE out = Merged(in);
    EXPECT_EQ(out.dmPrivate.PageBorder, defaults_.dmPrivate.PageBorder);
    EXPECT_EQ(out.dm.dmPaperSize, 9);
    EXPECT_EQ(out.dm.dmCopies, 999);
    EXPECT_EQ(std::u16string(out.dm.dmFormName), u"A4");
    EXPECT_EQ(out.dm.dmPaperWidth, SHORT(Paperinfo[info_->Paper.Order[SearchPaper(info_, 9)]].Width * 254 / 300));
}

TEST_F(ModelMergeTest, PaperScaleAndSource) {
    ZXDEVMODE in = defaults_;
    in.dm.dmFields = DM_PAPERSIZE | DM_SCALE | DM_DEFAULTSOURCE;
    in.dm.dmPaperSize = 9999;
    in.dm.dmScale = 141;
    in.dm.dmDefaultSource = 12345;
    ZXDEVMODE out = Merged(in);
    EXPECT_EQ(out.dm.dmPaperSize, GetDefaultPaperID(info_));
    EXPECT_EQ(out.dmPrivate.ScaleIndex, 1);
    EXPECT_EQ(out.dm.dmScale, 141);
    EXPECT_TRUE(out.dm.dmFields & DM_SCALE);
    EXPECT_EQ(out.dm.dmDefaultSource, GetDefaultSource(info_));
    in.dm.dmScale = 120;
    EXPECT_EQ(Merged(in).dmPrivate.ScaleIndex, 6);
    in.dm.dmScale = 9;
    EXPECT_EQ(Merged(in).dm.dmScale, 25);
}

// The user paper table as the library start-up builds it.
struct UserPaper {
    SHORT id, width, length, envelope;
};
void RegisterUserPapers(const std::vector<UserPaper>& papers) {
    hUDPInfo = GlobalAlloc(GHND, sizeof(UDPTBLHEADER) + papers.size() * sizeof(UDPENTRY));
    auto* t = static_cast<BYTE*>(GlobalLock(hUDPInfo));
    UDPTBLHEADER head{WORD(papers.back().id), WORD(papers.size())};
    std::memcpy(t, &head, sizeof head);
    for (size_t i = 0; i < papers.size(); ++i) {
        UDPENTRY e{};
        e.ID = papers[i].id;
        e.Width = papers[i].width;
        e.Length = papers[i].length;
        e.Envelope = papers[i].envelope;
        std::memcpy(t + sizeof head + i * sizeof e, &e, sizeof e);
    }
    GlobalUnlock(hUDPInfo);
}

TEST_F(ModelMergeTest, RegisteredUserPaperTakesItsTableSize) {
    RegisterUserPapers({{300, 1500, 2000, 1}});
    ZXDEVMODE in = defaults_;
    in.dm.dmFields = DM_PAPERSIZE;
    in.dm.dmPaperSize = 300;
    in.dm.dmPaperWidth = 9999;  // the table's size counts, not the application's
    ZXDEVMODE out = Merged(in);
    EXPECT_EQ(out.dm.dmPaperSize, 300);
    EXPECT_EQ(out.dm.dmPaperWidth, 1500);
    EXPECT_EQ(out.dm.dmPaperLength, 2000);
    EXPECT_EQ(out.dmPrivate.FreeWidth, 1500);
    EXPECT_EQ(out.dmPrivate.FreeLength, 2000);
    EXPECT_EQ(out.dmPrivate.UserDefPaper, SearchPaper(info_, 264) >= 0 ? 1 : 0);
    in.dm.dmPaperSize = 301;  // not registered
    EXPECT_EQ(Merged(in).dm.dmPaperSize, GetDefaultPaperID(info_));
}

// A registered user paper too wide for the model (its free sizes end at 2159) answers neither
// its size nor its envelope flag. As the document's paper it gives way to the default paper,
// Letter, with its table size (2550 x 3300 at 300 dpi, truncated to 0.1 mm); as the fit-to
// paper it is checked as a custom size, and the user-defined paper flag is cleared.
TEST_F(ModelMergeTest, AUserPaperOutsideTheFreeSizeLimitsIsNotTaken) {
    RegisterUserPapers({{300, 3000, 3000, 1}, {301, 1500, 2000, 1}});
    ZXDEVMODE in = defaults_;
    in.dm.dmFields = DM_PAPERSIZE;
    in.dm.dmPaperSize = 300;
    ZXDEVMODE out = Merged(in);
    EXPECT_EQ(out.dm.dmPaperSize, 1);
    EXPECT_EQ(out.dm.dmPaperWidth, 2159);
    EXPECT_EQ(out.dm.dmPaperLength, 2794);

    in = defaults_;
    in.dmPrivate.FitToFlags = 1;
    in.dmPrivate.UserDefPaper = 1;
    in.dmPrivate.FitToPaper = 300;
    out = Merged(in);
    EXPECT_EQ(out.dmPrivate.FitToPaper, 300);
    EXPECT_EQ(out.dmPrivate.UserDefPaper, 0);
    in.dmPrivate.FitToPaper = 301;  // fits, an envelope: checked as long paper
    EXPECT_EQ(Merged(in).dmPrivate.UserDefPaper, 1);
}

// Envelope #10 goes through the multipurpose tray or tray A only: source 1 becomes the
// multipurpose tray. When the document's media type cannot go through that tray either, both
// media types give way to media 0.
TEST_F(ModelMergeTest, ASourceTheMediaCannotUseResetsBothMediaTypes) {
    const std::u16string custom = DriverFile(u"ZR3820C.INI");
    // Media 1 through tray 1 and tray A only.
    WritePrivateProfileStringW(u"AllMediatype", u"2", u"TRAY.1____A____ + STK.UD + FIN.__ + EJS23L23PS",
                               custom.c_str());
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, custom.c_str());
    ASSERT_NE(BuildModel(u"Z3820"), nullptr);
    ZXDEVMODE in = defaults_;
    in.dm.dmFields = DM_PAPERSIZE | DM_DEFAULTSOURCE;
    in.dm.dmPaperSize = 20;
    in.dm.dmDefaultSource = 1;
    in.dmPrivate.MediaTypes = 0x31;
    ZXDEVMODE out = Merged(in);
    EXPECT_EQ(out.dm.dmDefaultSource, 0x101);
    EXPECT_EQ(out.dmPrivate.MediaTypes, 0);
    in.dmPrivate.MediaTypes = 0x32;  // media 2 goes through the multipurpose tray
    out = Merged(in);
    EXPECT_EQ(out.dm.dmDefaultSource, 0x101);
    EXPECT_EQ(out.dmPrivate.MediaTypes, 0x32);
}

TEST_F(ModelMergeTest, BookletTakesADuplexPaper) {
    ZXDEVMODE in = defaults_;
    in.dmPrivate.Layout = 1;
    in.dmPrivate.FitToFlags = 0;
    in.dm.dmFields = DM_PAPERSIZE;
    // A paper of the order that cannot be duplexed, if the model has one.
    INT noDuplex = 0;
    for (INT i = 0; i < info_->Paper.Count && !noDuplex; ++i) {
        if (!(GetInternlPaperfSource(info_, i) & 0x100)) noDuplex = GetInternlPaperID(info_, i);
    }
    if (!noDuplex) GTEST_SKIP() << "every paper of the sample model can be duplexed";
    in.dm.dmPaperSize = SHORT(noDuplex);
    in.dmPrivate.FitToPaper = noDuplex;
    ZXDEVMODE out = Merged(in);
    EXPECT_TRUE(out.dmPrivate.FitToFlags & 1);
    EXPECT_NE(out.dmPrivate.FitToPaper, noDuplex);
    EXPECT_TRUE(GetInternlPaperfSource(info_, SearchPaper(info_, out.dmPrivate.FitToPaper)) & 0x100);
}

TEST_F(ModelMergeTest, PublicPartBeyondTheRecordsSizeIsNotRead) {
    // A 3.x DEVMODE of 188 bytes with nothing behind it in the caller's memory that counts.
    std::vector<BYTE> small(188 + 16, 0xEE);
    DEVMODEW* dm = reinterpret_cast<DEVMODEW*>(small.data());
    std::memcpy(small.data(), &defaults_, 188);
    dm->dmSize = 188;
    dm->dmDriverExtra = 16;
    dm->dmFields = DM_PAPERSIZE | DM_COPIES;
    dm->dmCopies = 3;
    ZXDEVMODE cur = defaults_;
    EXPECT_EQ(MergeEnvironment(&cur, dm), 1);
    EXPECT_EQ(cur.dm.dmCopies, 3);
    EXPECT_EQ(cur.dm.dmPelsWidth, 0u);        // beyond 188: zero, not the caller's bytes
    ZXDEVMODE expected = defaults_;
    expected.dmPrivate.PageBorderCopy = SHORT(expected.dmPrivate.PageBorder);
    EXPECT_EQ(std::memcmp(&cur.dmPrivate, &expected.dmPrivate, sizeof cur.dmPrivate), 0);
}

TEST(ModelConvertTest, VersionsByRecordSize) {
    DEVMODEW dm{};
    EXPECT_EQ(CheckDevmodeVersion(nullptr), 0);
    for (auto [size, version] : {std::pair{188, 0x0320}, {212, 0x0400}, {220, 0x0401}, {100, 0x0123}}) {
        dm.dmSize = WORD(size);
        dm.dmSpecVersion = 0x0123;
        EXPECT_EQ(CheckDevmodeVersion(&dm), version) << size;
    }
}

TEST_F(ModelMergeTest, ConvertsBetweenSizes) {
    std::vector<BYTE> out(2000, 0xAB);
    auto* o = reinterpret_cast<DEVMODEW*>(out.data());
    LONG size = 2000;
    // Mode 2: a 3.51 record of 188 + 1496 bytes keeping the bytes it has room for.
    EXPECT_EQ(CommonDrvConvertDevmode(u"P", &defaults_.dm, o, &size, CDM_CONVERT351, nullptr), 1);
    EXPECT_EQ(size, 1684);
    EXPECT_EQ(o->dmSpecVersion, 0x0320);
    EXPECT_EQ(o->dmSize, 188);
    EXPECT_EQ(o->dmDriverVersion, 0x0350);
    EXPECT_EQ(o->dmDriverExtra, 1496);
    EXPECT_EQ(std::memcmp(out.data(), &defaults_, 64), 0);
    EXPECT_EQ(std::memcmp(out.data() + 72, reinterpret_cast<BYTE*>(&defaults_) + 72, 188 - 72), 0);
    EXPECT_EQ(std::memcmp(out.data() + 188, &defaults_.dmPrivate, 1496), 0);
    EXPECT_EQ(out[1684], 0xAB);

    // Mode 1 back into a full record.
    ZXDEVMODE back = defaults_;
    std::memset(&back.dmPrivate, 0, sizeof back.dmPrivate);
    size = 1716;
    EXPECT_EQ(CommonDrvConvertDevmode(u"P", o, &back.dm, &size, CDM_CONVERT, nullptr), 1);
    EXPECT_EQ(size, 1716);
    EXPECT_EQ(back.dm.dmSpecVersion, 0x0401);
    EXPECT_EQ(std::memcmp(&back.dmPrivate, &defaults_.dmPrivate, 1496), 0);
    size = 1715;
    SetLastError(0);
    EXPECT_EQ(CommonDrvConvertDevmode(u"P", o, &back.dm, &size, CDM_CONVERT, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

    // Mode 4 asks for room for a whole record.
    struct Case {
        LONG size;
        bool withOutput;
        INT result;
        DWORD error;
    };
    for (Case c : {Case{1000, true, 0, ERROR_INSUFFICIENT_BUFFER}, Case{1716, false, 0, ERROR_INSUFFICIENT_BUFFER},
                   Case{1716, true, 2, 0}}) {
        size = c.size;
        SetLastError(0);
        EXPECT_EQ(CommonDrvConvertDevmode(u"P", nullptr, c.withOutput ? o : nullptr, &size, CDM_DRIVER_DEFAULT, nullptr),
                  c.result);
        EXPECT_EQ(size, 1716);
        EXPECT_EQ(GetLastError(), c.error);
    }
    size = 10;
    EXPECT_EQ(CommonDrvConvertDevmode(u"P", &defaults_.dm, o, &size, CDM_CONVERT351, nullptr), 0);
    EXPECT_EQ(size, 1684);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(CommonDrvConvertDevmode(u"P", &defaults_.dm, o, nullptr, CDM_CONVERT, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(CommonDrvConvertDevmode(u"P", &defaults_.dm, o, &size, 3, nullptr), 2);
    EXPECT_EQ(ConvertDevmode(nullptr, o), -1);
}

// A record whose size does not even cover the fields that size it is refused: its private part
// would otherwise be written over those fields, and the next reader would trust the bytes.
TEST_F(ModelMergeTest, RecordsShorterThanTheirSizeFieldsAreNotConverted) {
    std::vector<BYTE> tiny(108, 0xAB);
    auto* t = reinterpret_cast<DEVMODEW*>(tiny.data());
    t->dmSpecVersion = 0x0401;
    t->dmSize = 61;
    t->dmDriverExtra = 47;
    ZXDEVMODE full = defaults_;
    const ZXDEVMODE before = full;
    EXPECT_EQ(ConvertDevmode(t, &full.dm), -1);
    EXPECT_EQ(ConvertDevmode(&full.dm, t), -1);
    EXPECT_EQ(std::memcmp(&full, &before, sizeof full), 0);
    EXPECT_EQ(t->dmSize, 61);
    EXPECT_EQ(t->dmDriverExtra, 47);
}

TEST_F(ModelMergeTest, ConvertDevmodeOutTakesTheSmallerSizes) {
    std::vector<BYTE> ref(188 + 100, 0), out(2000, 0);
    auto* r = reinterpret_cast<DEVMODEW*>(ref.data());
    r->dmSize = 188;
    r->dmSpecVersion = 0x0320;
    r->dmDriverExtra = 100;
    r->dmDriverVersion = 0x0350;
    auto* o = reinterpret_cast<DEVMODEW*>(out.data());
    EXPECT_EQ(ConvertDevmodeOut(&defaults_, r, o), 1);
    EXPECT_EQ(o->dmSize, 188);
    EXPECT_EQ(o->dmDriverExtra, 100);
    EXPECT_EQ(o->dmSpecVersion, 0x0320);
    EXPECT_EQ(o->dmDriverVersion, 0x0350);
    EXPECT_EQ(std::memcmp(out.data() + 188, &defaults_.dmPrivate, 100), 0);
    EXPECT_EQ(out[288], 0);
    EXPECT_EQ(ConvertDevmodeOut(&defaults_, nullptr, o), 1);
    EXPECT_EQ(std::memcmp(out.data(), &defaults_, 1716), 0);
}

}  // namespace
}  // namespace zr::test
