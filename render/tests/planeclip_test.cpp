// Fills under complex clips. The test owns a few clip objects with rectangle lists of its own
// and answers the engine's enumeration for them; every other clip object goes to the engine.
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "fills.h"
#include "jobstreamfixture.h"
#include "planerop.h"
#include "platform.h"

namespace {

// Holds one clip's rectangles and the position its enumeration has reached. The position lives
// with the clip and not with the caller, so two interleaved enumerations of one clip would disturb
// each other.
struct TestClip {
    std::vector<RECTL> rects;
    size_t pos = 0;
};
// Keyed by the address of the test's own CLIPOBJ, which is a local variable in the tests below.
// TearDown empties the map so that a later object at the same address is not taken for a test
// clip.
std::map<const CLIPOBJ*, TestClip> gClips;

template <class F>
F Next(const char* name) {
    // RTLD_NEXT looks past the definitions here, so the two functions below can pass a call on
    // under their own name without calling themselves. F has to match the real signature, since
    // dlsym returns an untyped pointer.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL all, ULONG type, ULONG dir, ULONG limit) {
    auto it = gClips.find(pco);
    if (it == gClips.end()) return Next<ULONG (*)(CLIPOBJ*, BOOL, ULONG, ULONG, ULONG)>("CLIPOBJ_cEnumStart")(pco, all, type, dir, limit);
    TestClip& c = it->second;
    c.pos = 0;
    // The sort reorders the stored list itself, by top and then by left; with another direction
    // the list keeps its order. The tops 2, 10, 5, 20 of the fill test become 2, 5, 10, 20.
    if (dir == CD_RIGHTDOWN)
        std::stable_sort(c.rects.begin(), c.rects.end(), [](const RECTL& a, const RECTL& b) {
            return a.top != b.top ? a.top < b.top : a.left < b.left;
        });
    // A count above the limit is reported as 0xFFFFFFFF: four rectangles give 4 with a limit of 4,
    // but 0xFFFFFFFF with a limit of 3.
    return c.rects.size() > limit ? 0xFFFFFFFF : ULONG(c.rects.size());
}

extern "C" BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul) {
    auto it = gClips.find(pco);
    if (it == gClips.end()) return Next<BOOL (*)(CLIPOBJ*, ULONG, ULONG*)>("CLIPOBJ_bEnum")(pco, cj, pul);
    TestClip& c = it->second;
    auto* er = reinterpret_cast<ENUMRECTS*>(pul);
    // The subtraction is unsigned, so cj has to cover at least the header in front of arcl.
    const size_t room = (cj - offsetof(ENUMRECTS, arcl)) / sizeof(RECTL);
    er->c = 0;
    // Two rectangles at most per answer, so that the driver has to ask again.
    while (er->c < std::min<size_t>(room, 2) && c.pos < c.rects.size()) er->arcl[er->c++] = c.rects[c.pos++];
    // TRUE means that rectangles are left. The last answer carries rectangles together with FALSE,
    // so a caller must use them before it stops: four rectangles come as two with TRUE, then two
    // with FALSE.
    return c.pos < c.rects.size();
}

namespace zr::test {
namespace {

struct TestBrush {
    REALIZEDBRUSH rb;
    BYTE tiles[4][8];
};

class ClipFillTest : public JobStreamTest {
protected:
    void SetUp() override {
        JobStreamTest::SetUp();
        Geometry(300, 0, 64, 64);
        Pub(p_).dmOrientation = 1;
        p_->pageSize = SIZEL{64, 64};
        for (int d : {DITHER_COLOR, DITHER_MONO})
            for (DitherPlane& pl : p_->dither[d].plane) pl.width = pl.height = 8;
        p_->repeatColor = p_->repeatMono = kTimes;
        ASSERT_TRUE(AllocPagePlanes(p_));
        brush_.rb.value = BRUSH_SOLID | 0x10;
        for (int i = 0; i < 4; ++i) {
            // rb is the first member, so an offset within TestBrush is also the offset from the
            // start of the realized brush. With all tile bits set, a pattern copy inks the clipped
            // area completely.
            brush_.rb.tileOffset[i] = ULONG(offsetof(TestBrush, tiles) + 8 * i);
            brush_.rb.level[i] = 1;
            std::memset(brush_.tiles[i], 0xFF, 8);
        }
        bo_ = BRUSHOBJ{0x10, &brush_.rb, 0};
        so_.dhpdev = reinterpret_cast<DHPDEV>(p_);
        so_.iType = STYPE_DEVICE;
        so_.sizlBitmap = SIZEL{64, 64};
    }
    void TearDown() override {
        gClips.clear();
        FreePagePlanes(p_);
        JobStreamTest::TearDown();
    }
    // The leftmost pixel is the highest bit of its byte: x = 10 is read from byte 1 with a shift
    // of 5.
    bool Ink(int plane, LONG x, LONG y) const {
        return (p_->planes[plane][y * p_->bytesPerLine + x / 8] >> (7 - x % 8)) & 1;
    }
    static constexpr DWORD kTimes[4] = {1, 1, 1, 1};
    TestBrush brush_{};
    BRUSHOBJ bo_{};
    SURFOBJ so_{};
};

TEST_F(ClipFillTest, ComplexClipFillsTheUnionInsideTheTarget) {
    for (int turned : {0, 1}) {
        SCOPED_TRACE(turned ? "quarter-turned page" : "upright page");
        for (BYTE* pl : p_->planes) std::memset(pl, 0, size_t(p_->pageLines) * p_->bytesPerLine);
        p_->iTurned = turned;
        CLIPOBJ clip{};
        clip.iDComplexity = DC_COMPLEX;
        clip.rclBounds = RECTL{2, 2, 40, 30};
        // Stacked rectangles share columns: on the turned page they merge into runs.
        gClips[&clip].rects = {RECTL{2, 2, 20, 10}, RECTL{2, 10, 20, 18}, RECTL{25, 5, 40, 30}, RECTL{5, 20, 12, 30}};
        RECTL target{4, 4, 36, 28};
        ASSERT_TRUE(DrvBitBltImpl(&so_, nullptr, nullptr, &clip, nullptr, &target, nullptr, nullptr, &bo_, nullptr,
                                  0xF0F0));
        // Where each logical pixel of the clipped target lands in the planes.
        std::vector<bool> want(64 * 64);
        for (const RECTL& r : gClips[&clip].rects)
            for (LONG y = std::max(r.top, target.top); y < std::min(r.bottom, target.bottom); ++y)
                for (LONG x = std::max(r.left, target.left); x < std::min(r.right, target.right); ++x) {
                    // Each logical pixel is translated as a rectangle of its own, so the expected
                    // picture does not depend on how the driver merges rectangles into runs.
                    RECTL px{x, y, x + 1, y + 1};
                    TranslateCoordinatesForRECTL(p_, &px);
                    for (LONG py = px.top; py < px.bottom; ++py)
                        for (LONG qx = px.left; qx < px.right; ++qx) want[size_t(py * 64 + qx)] = true;
                }
        for (int i = 0; i < 4; ++i)
            for (LONG y = 0; y < 64; ++y)
                for (LONG x = 0; x < 64; ++x)
                    ASSERT_EQ(Ink(i, x, y), want[size_t(y * 64 + x)]) << "plane " << i << " pixel " << x << "," << y;
    }
}

TEST_F(ClipFillTest, ComplexClipSourceOperationsAreRefused) {
    CLIPOBJ clip{};
    clip.iDComplexity = DC_COMPLEX;
    clip.rclBounds = RECTL{0, 0, 10, 10};
    gClips[&clip].rects = {RECTL{0, 0, 10, 10}};
    RECTL target{0, 0, 10, 10};
    // 0xFFFF without a brush: the probe fails before any rectangle is enumerated.
    EXPECT_FALSE(DrvBitBltImpl(&so_, nullptr, nullptr, &clip, nullptr, &target, nullptr, nullptr, nullptr, nullptr,
                               0xFFFF));
    // Samples the diagonal of the refused area in each plane, not all of its pixels.
    for (int i = 0; i < 4; ++i)
        for (LONG y = 0; y < 10; ++y) EXPECT_FALSE(Ink(i, y, y));
}

}  // namespace
}  // namespace zr::test
