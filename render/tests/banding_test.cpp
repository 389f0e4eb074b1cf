// The banding path's band loop on a bare PDEV: the band origins handed to the engine for each
// band direction, the band lines converted into stripes in page order (turned when the page is),
// the last band taking only the lines left, and stripes and page end as the plane headers
// declare them.
#include <gtest/gtest.h>

#include <functional>

#include "drawfixture.h"
#include "zr/jbigdecode.h"
#include "pagectl.h"
#include "platform.h"
#include "pjl.h"
#include "zr/eng.h"
#include "zr/gditest.h"
#include "zr/spooler.h"
#include "zrjob/jobparse.h"

namespace zr::test {
namespace {

struct BandCase {
    const char* name;
    bool turned;
    WORD renderOptions;  // bit 0 bands up, bit 1 turned bands left to right; both: half turn
    SHORT resOption;     // 1: 600x1200
    bool jbig;
    std::vector<POINTL> origins;  // every origin the engine gets, the (-1, -1) last
    // The logical page pixel (x, y) a plane pixel (X, Y) shows.
    std::function<POINTL(LONG X, LONG Y)> logical;
    bool mono = false;  // colour mode 8: the K plane alone, from the gray conversion
    LONG band = 112;    // lines (columns) of the band bitmap
    LONG drawn = 300;   // page lines the bands hold; the rest stays blank
};

// The logical page is 64 x 300 (300 x 64 when turned).
constexpr LONG kAcross = 64, kAlong = 300;

void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

const BandCase kCases[] = {
    {"DownThePage", false, 0, 0, false, {{0, 0}, {0, 112}, {0, 224}, {-1, -1}},
     [](LONG X, LONG Y) { return POINTL{X, Y}; }},
    {"DownThePageJbig", false, 0, 0, true, {{0, 0}, {0, 112}, {0, 224}, {-1, -1}},
     [](LONG X, LONG Y) { return POINTL{X, Y}; }},
    {"DoubledLines600x1200", false, 0, 1, false, {{0, 0}, {0, 112}, {0, 224}, {-1, -1}},
     [](LONG X, LONG Y) { return POINTL{X, Y / 2}; }},
    // The half-turned page starts at its bottom band, which the engine draws twice.
    {"HalfTurnClimbs", false, 3, 0, false, {{0, 188}, {0, 188}, {0, 76}, {0, 0}, {-1, -1}},
     [](LONG X, LONG Y) { return POINTL{kAcross - 1 - X, kAlong - 1 - Y}; }},
    {"TurnedRightToLeft", true, 0, 0, false, {{188, 0}, {188, 0}, {76, 0}, {0, 0}, {-1, -1}},
     [](LONG X, LONG Y) { return POINTL{kAlong - 1 - Y, X}; }},
    {"TurnedHalfLeftToRight", true, 3, 0, false, {{0, 0}, {112, 0}, {224, 0}, {-1, -1}},
     [](LONG X, LONG Y) { return POINTL{Y, kAcross - 1 - X}; }},
    {"MonoJbig", false, 0, 0, true, {{0, 0}, {0, 112}, {0, 224}, {-1, -1}},
     [](LONG X, LONG Y) { return POINTL{X, Y}; }, true},
    // 296 lines a band: the page's last 4 lines lie past the only band's bitmap and stay blank.
    {"PageLongerThanItsBands", false, 0, 0, false, {{0, 0}, {-1, -1}}, [](LONG X, LONG Y) { return POINTL{X, Y}; },
     false, 296, 296},
};

// What the engine draws: black squares of 10 pixels on white, so that every turn shows.
bool Black(LONG x, LONG y) { return ((x / 10) + (y / 10)) % 2 == 0 || y == 0; }

class RenderBandingTest : public DrawTest, public ::testing::WithParamInterface<BandCase> {
protected:
    void SetUpBands(const BandCase& c) {
        Page(600, c.resOption, kAcross, kAlong);
        p_->dm.dmPrivate.FlagWord |= FW_Rop_MultiColor;
        p_->dm.dmPrivate.RenderOptions = c.renderOptions;
        p_->dm.dm.dmDuplex = 1;
        if (c.mono) p_->dm.dmPrivate.ColorMode = 8;
        p_->iTurned = c.turned;
        BANDGEOMETRY& b = p_->band;
        b.cellCx = c.turned ? kAlong : kAcross;
        b.cellCy = c.turned ? kAcross : kAlong;
        b.bandCx = c.turned ? c.band : kAcross;
        b.bandCy = c.turned ? kAcross : c.band;
        b.count = (kAlong + c.band - 1) / c.band;
        p_->pageSize = SIZEL{b.cellCx, b.cellCy};
        SIZEL size{b.bandCx, b.bandCy};
        bitmap_ = reinterpret_cast<HSURF>(EngCreateBitmap(size, size.cx * 3, BMF_24BPP, BMF_TOPDOWN, nullptr));
        ASSERT_NE(bitmap_, nullptr);
        p_->psoBand = EngLockSurface(bitmap_);
        p_->psoBand->dhpdev = reinterpret_cast<DHPDEV>(p_);
        for (int i = c.mono ? PLANE_K : PLANE_C; i < PLANE_COUNT; ++i) {
            STRIPEBUFFER& s = p_->stripes[i];
            s.base = s.pos = static_cast<BYTE*>(RdAllocMem(ULONG((STRIPE_LINES + 1) * p_->bytesPerLine)));
            ASSERT_NE(s.base, nullptr);
        }
        BindColourModule();
        if (c.jbig) BindJbig();
        p_->flags |= PF_DOC_STARTED | PF_DOC_HEADER_PENDING;
    }
    void TearDown() override {
        if (p_) {
            for (STRIPEBUFFER& s : p_->stripes) RdFreeMemAndClear(s.base);
            if (p_->psoBand) EngUnlockSurface(p_->psoBand);
            p_->psoBand = nullptr;
        }
        if (bitmap_) EngDeleteSurface(bitmap_);
        bitmap_ = nullptr;
        DrawTest::TearDown();
    }

    // The engine's part: the band at its origin drawn from the logical page.
    void DrawBand(POINTL org) {
        SURFOBJ* so = p_->psoBand;
        for (LONG y = 0; y < so->sizlBitmap.cy; ++y)
            for (LONG x = 0; x < so->sizlBitmap.cx; ++x) {
                const LONG lx = org.x + x, ly = org.y + y;
                const bool page = lx < p_->band.cellCx && ly < p_->band.cellCy;
                BYTE* px = static_cast<BYTE*>(so->pvScan0) + y * so->lDelta + 3 * x;
                px[0] = px[1] = px[2] = page && Black(lx, ly) ? 0 : 0xFF;
            }
    }

    // Runs one page through the band loop; the origins the engine got.
    std::vector<POINTL> RunPage() {
        std::vector<POINTL> origins;
        POINTL org{};
        EXPECT_TRUE(RasStartBanding(p_->psoBand, p_, &org));
        for (int band = 0; band < 20; ++band) {
            origins.push_back(org);
            if (org.x == -1 && org.y == -1) break;
            DrawBand(org);
            EXPECT_TRUE(RasNextBand(p_->psoBand, p_, &org)) << "band " << band;
        }
        return origins;
    }

    zrjob::Job ParseJob() {
        EXPECT_TRUE(bRasDocEnd(p_));
        std::vector<BYTE> bytes = JobBytes();
        zrjob::Job job;
        zrjob::Fault fault;
        EXPECT_TRUE(zrjob::ParseJob(bytes.data(), bytes.size(), job, fault)) << fault.offset << ": " << fault.what;
        return job;
    }

    HSURF bitmap_ = nullptr;
};

TEST_P(RenderBandingTest, BandsConvertThePageInOrder) {
    const BandCase& c = GetParam();
    SetUpBands(c);
    const std::vector<POINTL> origins = RunPage();
    ASSERT_EQ(origins.size(), c.origins.size());
    for (size_t i = 0; i < origins.size(); ++i) {
        EXPECT_EQ(origins[i].x, c.origins[i].x) << "band " << i;
        EXPECT_EQ(origins[i].y, c.origins[i].y) << "band " << i;
    }
    zrjob::Job job = ParseJob();
    ASSERT_EQ(job.pages.size(), 1u);
    const zrjob::Page& page = job.pages[0];
    ASSERT_EQ(page.planes.size(), c.mono ? 1u : 4u);
    EXPECT_EQ(page.jbig, c.jbig);
    const zrjob::Plane& k = page.planes.back();
    EXPECT_EQ(k.index, PLANE_K);
    if (!c.jbig) {
        // Every stripe the plane header declares is sent, the last padded with zero lines.
        EXPECT_EQ(k.blocks.size(), size_t(k.height / 256));
    } else {
        PbmImage img;
        ASSERT_TRUE(DecodeWithJbgtopbm(k.data, RootDir(), img));
        EXPECT_EQ(img.height, kAlong);  // the image is as high as the page, not rounded
    }
    zrjob::Bitmap plane;
    zrjob::Fault fault;
    ASSERT_TRUE(zrjob::DecodePlane(k, plane, fault)) << fault.what;
    const LONG lines = c.resOption ? 2 * kAlong : kAlong;
    const LONG drawn = c.resOption ? 2 * c.drawn : c.drawn;
    ASSERT_GE(LONG(plane.height), lines);
    int wrong = 0;
    for (LONG Y = 0; Y < LONG(plane.height); ++Y)
        for (LONG X = 0; X < LONG(plane.width); ++X) {
            const bool ink = (plane.bits[size_t(Y) * plane.rowBytes + size_t(X) / 8] >> (7 - X % 8)) & 1;
            bool expect = false;
            if (Y < drawn && X < kAcross) {
                const POINTL l = c.logical(X, Y);
                expect = Black(l.x, l.y);
            }
            if (ink != expect && ++wrong < 5) ADD_FAILURE() << "plane pixel " << X << "," << Y;
        }
    EXPECT_EQ(wrong, 0);
    // Black is K alone.
    for (int i = 0; i + 1 < int(page.planes.size()); ++i) {
        zrjob::Bitmap other;
        ASSERT_TRUE(zrjob::DecodePlane(page.planes[size_t(i)], other, fault));
        EXPECT_TRUE(std::all_of(other.bits.begin(), other.bits.end(), [](uint8_t v) { return v == 0; })) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Directions, RenderBandingTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A send-page call after the last band has nothing left to send: the page keeps one end block.
TEST_F(RenderBandingTest, SendPageAfterTheLastBandAddsNothing) {
    SetUpBands(kCases[0]);
    RunPage();
    const DWORD before = JobSize();
    EXPECT_TRUE(RasSendPage(p_->psoBand, p_));
    EXPECT_EQ(JobSize(), before);
    zrjob::Job job = ParseJob();
    EXPECT_EQ(job.pages.size(), 1u);
}

// Without transform A the bands convert nothing, yet the page is closed with all its stripes.
TEST_F(RenderBandingTest, PageWithoutTransformIsBlankButComplete) {
    SetUpBands(kCases[0]);
    p_->pfnFreeColorTransform(p_->xformA);
    p_->xformA = nullptr;
    RunPage();
    zrjob::Job job = ParseJob();
    ASSERT_EQ(job.pages.size(), 1u);
    const zrjob::Plane& k = job.pages[0].planes[3];
    EXPECT_EQ(k.blocks.size(), size_t(k.height / 256));
    EXPECT_TRUE(std::all_of(k.data.begin(), k.data.end(), [](uint8_t v) { return v == 0; }));
}

// A band whose stripes the spooler refuses fails DrvNextBand, and so does every later page
// start; an abort seen between bands cancels the page.
TEST_F(RenderBandingTest, FailedWriteOrAbortFailsTheBand) {
    SetUpBands(kCases[0]);
    POINTL org{};
    ASSERT_TRUE(RasStartBanding(p_->psoBand, p_, &org));
    DrawBand(org);
    ZrSpoolerFailWrite(1);
    // The first band fills no stripe; the spooler sees bytes at the latest when the page ends.
    BOOL ok = TRUE;
    for (int band = 0; band < 5 && ok && org.y != -1; ++band) ok = RasNextBand(p_->psoBand, p_, &org);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(p_->flags & PF_WRITE_ERROR);
    EXPECT_FALSE(RasStartPage(p_));

    TearDown();
    SetUp();
    SetUpBands(kCases[0]);
    ASSERT_TRUE(RasStartBanding(p_->psoBand, p_, &org));
    DrawBand(org);
    ASSERT_TRUE(RasNextBand(p_->psoBand, p_, &org));
    ZrGdiSetAbort(nullptr, TRUE);
    DrawBand(org);
    EXPECT_FALSE(RasNextBand(p_->psoBand, p_, &org));
    ZrGdiSetAbort(nullptr, FALSE);
    zrjob::Job job = ParseJob();
    ASSERT_EQ(job.pages.size(), 1u);
    EXPECT_TRUE(job.pages[0].cancelled);
}

}  // namespace
}  // namespace zr::test
