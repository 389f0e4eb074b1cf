// MergeEnvironment and the DEVMODE conversions of the printer interface build.
#include <cstring>
#include <vector>

#include "../src/devmoderange.h"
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

// Every private field out of range comes out valid: the checks have nothing left to change,
// strings end within their fields and a second merge is a fixed point.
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
}

// Whatever the private bytes, the result needs no further check, its strings end within their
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
        ZXPRIVATEDM checked = p;
        zr::model::ZXCheckPrivateRules(&checked, false);
        EXPECT_EQ(std::memcmp(&checked, &p, sizeof p), 0) << fill;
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

TEST_F(ModelMergeTest, RegisteredUserPaperTakesItsTableSize) {
    // The user paper table as the library start-up builds it: one envelope-like entry.
    hUDPInfo = GlobalAlloc(GHND, sizeof(UDPTBLHEADER) + sizeof(UDPENTRY));
    auto* t = static_cast<BYTE*>(GlobalLock(hUDPInfo));
    UDPTBLHEADER head{300, 1};
    UDPENTRY e{};
    e.ID = 300;
    e.Width = 1500;
    e.Length = 2000;
    e.Envelope = 1;
    std::memcpy(t, &head, sizeof head);
    std::memcpy(t + sizeof head, &e, sizeof e);
    GlobalUnlock(hUDPInfo);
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
