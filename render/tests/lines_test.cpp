// Lines of the plane path against a reference rasteriser built here from the line rules: the
// minor coordinate the exact position rounded to the nearest pixel, units of 1/25 inch lasting
// unit + 1 pixels in a dash and unit pixels in a gap, the second plane row of 600x1200 lines.
#include <set>

#include "../../platform/gdi/engobj.h"
#include "drawfixture.h"
#include "lines.h"
#include "platform.h"

namespace zr::test {
namespace {

using Pixel = std::pair<LONG, LONG>;

struct PathObj {
    gdi::Path* p = gdi::NewPath();
    ~PathObj() { gdi::DeletePath(p); }
    void Figure(std::vector<POINTL> pts, bool closed = false) {
        gdi::Path::Figure f;
        for (POINTL q : pts) f.pts.push_back(POINTFIX{q.x * 16, q.y * 16});
        f.bezier.assign(pts.size(), 0);
        f.closed = closed;
        p->figs.push_back(std::move(f));
    }
    PATHOBJ* obj() { return &p->po; }
};

struct ClipObj {
    CLIPOBJ* co = EngCreateClip();
    explicit ClipObj(std::vector<RECTL> rects) {
        auto* c = gdi::ClipFromObj(co);
        c->rects = rects;
        RECTL b = rects[0];
        for (const RECTL& r : rects)
            b = RECTL{std::min(b.left, r.left), std::min(b.top, r.top), std::max(b.right, r.right),
                      std::max(b.bottom, r.bottom)};
        co->rclBounds = b;
        co->iDComplexity = rects.size() == 1 ? DC_RECT : DC_COMPLEX;
    }
    ~ClipObj() { EngDeleteClip(co); }
};

// An exact position num / den (den > 0) rounded to the nearest pixel, halves away from zero:
// compared in doubled units, no tenths.
struct Fraction {
    int64_t num, den;
};
LONG RoundHalfAway(Fraction f) {
    const int64_t mag = f.num < 0 ? -f.num : f.num;
    const int64_t q = mag / f.den, twiceRest = 2 * (mag % f.den);
    const int64_t r = twiceRest >= f.den ? q + 1 : q;
    return LONG(f.num < 0 ? -r : r);
}

// Reference: pixels of one segment in plane coordinates, each with its walk index counted from
// the segment's first point; the minor coordinate is the exact position on the line through
// both end points, rounded.
struct RefPixel {
    LONG x, y, walk;
};
std::vector<RefPixel> RefSegment(POINTL a, POINTL b, bool dbl, bool* xMajorOut) {
    bool xMajor = false;
    if (a.x != b.x) {
        const LONG m = (b.y - a.y) / (b.x - a.x);
        xMajor = m == 0 || (dbl && m >= -1 && m <= 1);
    }
    const bool swapped = xMajor ? a.x > b.x : a.y > b.y;
    if (swapped) std::swap(a, b);
    const LONG n = xMajor ? b.x - a.x : b.y - a.y;
    std::vector<RefPixel> out;
    for (LONG k = 0; k <= n; ++k) {
        const LONG from = xMajor ? a.y : a.x, to = xMajor ? b.y : b.x;
        const LONG minor = n ? RoundHalfAway(Fraction{int64_t(from) * n + int64_t(to - from) * k, n}) : from;
        const LONG walk = swapped ? n - k : k;
        out.push_back(xMajor ? RefPixel{a.x + k, minor, walk} : RefPixel{minor, a.y + k, walk});
    }
    *xMajorOut = xMajor;
    return out;
}

// Dash sequence from the style array: each unit lasts unit + 1 pixels in a dash and unit
// pixels in a gap.
std::vector<bool> RefDashes(const std::vector<LONG>& style, LONG unit, bool startGap, size_t length) {
    std::vector<bool> seq;
    for (size_t e = 0; seq.size() < length; ++e) {
        const bool gap = ((e % style.size()) % 2 == 1) != startGap;
        for (LONG u = 0; u < style[e % style.size()]; ++u)
            for (LONG i = 0; i < (gap ? unit : unit + 1); ++i) seq.push_back(!gap);
    }
    return seq;
}

LONG RefUnit(POINTL a, POINTL b, bool xMajor, bool dbl, LONG dpi) {
    const long long dx = b.x - a.x, dy = dbl ? (b.y - a.y) / 2 : b.y - a.y;
    long long l = std::max(std::llabs(dx), std::llabs(dy));
    while (l * l < dx * dx + dy * dy) ++l;
    const long long major = xMajor ? std::llabs(b.x - a.x) : std::llabs(b.y - a.y);
    return LONG(major * dpi / (l * 25));
}

class LineTest : public DrawTest {
protected:
    BOOL Stroke(std::vector<POINTL> pts, LINEATTRS* la = nullptr, MIX mix = 0x0D0D, CLIPOBJ* clip = nullptr,
                bool closed = false) {
        PathObj path;
        path.Figure(std::move(pts), closed);
        LINEATTRS plain{};
        return DrvStrokePathImpl(&so_, path.obj(), clip, nullptr, &bo_, nullptr, la ? la : &plain, mix);
    }
    std::set<Pixel> InkSet(int plane) const {
        auto v = Inked(plane);
        return std::set<Pixel>(v.begin(), v.end());
    }
};

TEST(LineRules, PathPointsRoundHalvesUp) {
    const std::pair<LONG, LONG> rows[] = {{24, 2}, {23, 1}, {8, 1}, {7, 0}, {0, 0}, {-8, 0}, {-9, -1}, {-24, -1}};
    for (auto [fix, px] : rows) EXPECT_EQ(FixToPixel(fix), px) << fix;
}

TEST_F(LineTest, EveryDirectionClassAndStyleMatchesTheReference) {
    const std::vector<std::pair<POINTL, POINTL>> segments = {
        {{3, 5}, {60, 5}},   {{60, 7}, {3, 7}},    {{7, 2}, {7, 50}},   {{9, 50}, {9, 2}},   {{2, 3}, {90, 20}},
        {{90, 3}, {2, 20}},  {{5, 2}, {20, 55}},   {{40, 2}, {10, 55}}, {{0, 0}, {30, 30}},  {{2, 40}, {80, 10}},
        {{100, 60}, {4, 1}}, {{20, 30}, {21, 31}},
        // Falling slopes whose end points lie half a pixel or less off the truncated offset.
        {{0, 10}, {100, 9}}, {{10, 2}, {5, 60}}};
    const std::vector<LONG> style = {3, 1, 1, 2};
    FLOAT_LONG styleData[4];
    for (int i = 0; i < 4; ++i) styleData[i].l = style[i];
    for (int dbl = 0; dbl < 2; ++dbl)
        for (int styled = 0; styled < 3; ++styled)
            for (auto [a, b] : segments) {
                SCOPED_TRACE(testing::Message() << "600x1200 " << dbl << " style " << styled << " (" << a.x << ","
                                                << a.y << ")-(" << b.x << "," << b.y << ")");
                Page(600, SHORT(dbl), 128, 64);
                LINEATTRS la{};
                if (styled) {
                    la.fl = LA_STYLED | (styled == 2 ? LA_STARTGAP : 0);
                    la.cstyle = 4;
                    la.pstyle = styleData;
                }
                ASSERT_TRUE(Stroke({a, b}, &la));
                const POINTL pa{a.x, dbl ? a.y * 2 : a.y}, pb{b.x, dbl ? b.y * 2 : b.y};
                bool xMajor = false;
                std::vector<RefPixel> ref = RefSegment(pa, pb, dbl, &xMajor);
                std::vector<bool> on(ref.size(), true);
                if (styled) {
                    POINTL oa = pa, ob = pb;
                    if (xMajor ? oa.x > ob.x : oa.y > ob.y) std::swap(oa, ob);
                    const LONG unit = std::max(RefUnit(oa, ob, xMajor, dbl, 600), LONG(1));
                    std::vector<bool> seq = RefDashes(style, unit, styled == 2, ref.size());
                    for (size_t i = 0; i < ref.size(); ++i) on[i] = seq[size_t(ref[i].walk)];
                }
                std::set<Pixel> expect;
                const bool horizontal = pa.y == pb.y;
                for (size_t i = 0; i < ref.size(); ++i) {
                    if (!on[i]) continue;
                    expect.insert({ref[i].x, ref[i].y});
                    if (dbl && xMajor) {
                        const LONG y = horizontal && ref[i].y == 0 ? 1 : ref[i].y - 1;
                        if (y >= 0) expect.insert({ref[i].x, y});
                    }
                }
                EXPECT_EQ(InkSet(PLANE_K), expect);
                EXPECT_EQ(InkSet(PLANE_C), expect);
            }
}

TEST_F(LineTest, DashedLineAt600DpiHasUnitsOf25Pixels) {
    FLOAT_LONG st[2];
    st[0].l = 1;
    st[1].l = 1;
    for (bool startGap : {false, true}) {
        Clear();
        LINEATTRS la{};
        la.fl = LA_STYLED | (startGap ? LA_STARTGAP : 0);
        la.cstyle = 2;
        la.pstyle = st;
        ASSERT_TRUE(Stroke({{0, 3}, {120, 3}}, &la));
        for (LONG x = 0; x <= 120; ++x) {
            // dash 25 pixels, gap 24 pixels
            const LONG phase = startGap ? (x < 24 ? 1000 : x - 24) : x;
            const bool dash = startGap && x < 24 ? false : (phase % 49) < 25;
            EXPECT_EQ(Ink(PLANE_K, x, 3), dash) << "x " << x << " start gap " << startGap;
        }
    }
}

TEST_F(LineTest, Rows600x1200AndThickening) {
    struct Case {
        LONG surfaceRow;
        bool thicken;
        std::set<LONG> rows;
    };
    const Case cases[] = {{5, false, {10, 9}}, {0, false, {0, 1}}, {5, true, {10, 9, 8, 7}}, {0, true, {0, 1, 2, 3}}};
    for (const Case& c : cases) {
        Page(600, 1, 128, 64);
        if (c.thicken) Priv(p_).FlagWord |= FW_AdjLine;
        ASSERT_TRUE(Stroke({{4, c.surfaceRow}, {40, c.surfaceRow}}));
        std::set<LONG> rows;
        for (auto [x, y] : Inked(PLANE_K)) rows.insert(y);
        EXPECT_EQ(rows, c.rows) << c.surfaceRow << " " << c.thicken;
        EXPECT_EQ(InkCount(PLANE_K), 37 * c.rows.size());
    }
    // Without 600x1200 the thickening adds one copy beside the line.
    Page(600, 0, 128, 64);
    Priv(p_).FlagWord |= FW_AdjLine;
    ASSERT_TRUE(Stroke({{4, 6}, {40, 6}}));
    ASSERT_TRUE(Stroke({{0, 10}, {0, 30}}));
    ASSERT_TRUE(Stroke({{50, 10}, {52, 40}}));
    EXPECT_TRUE(Ink(PLANE_K, 20, 5) && Ink(PLANE_K, 20, 6) && !Ink(PLANE_K, 20, 7));
    EXPECT_TRUE(Ink(PLANE_K, 0, 20) && Ink(PLANE_K, 1, 20));
    EXPECT_TRUE(Ink(PLANE_K, 49, 10) && Ink(PLANE_K, 50, 10) && !Ink(PLANE_K, 51, 10));
}

TEST_F(LineTest, DiagonalIsXMajorOnlyIn600x1200) {
    for (int dbl = 0; dbl < 2; ++dbl) {
        Page(600, SHORT(dbl), 128, 64);
        POINTL a{0, 0}, b{10, 10};
        LINESTYLE st{};
        LINEATTRS la{};
        RECTL clip{0, 0, 127, 127};
        ASSERT_TRUE(QelMyLineTo(p_, &so_, &bo_, &clip, &a, &b, &la, &st, LINE_REPLACE));
        std::set<Pixel> expect;
        for (LONG k = 0; k <= 10; ++k) {
            expect.insert({k, k});
            if (dbl && k > 0) expect.insert({k, k - 1});
        }
        EXPECT_EQ(InkSet(PLANE_K), expect) << dbl;
    }
}

TEST_F(LineTest, MixesChooseThePen) {
    HandBrush red;
    Solid(red, 0x6, 0x0000FF);  // M and Y
    bo_ = BRUSHOBJ{0x0000FF, &red.rb, 0};
    // R2_BLACK: the solid colour 0 from the cache, all four inks here.
    SeedSolidCache(0, 0xF);
    ASSERT_TRUE(Stroke({{2, 2}, {30, 2}}, nullptr, 0x0101));
    EXPECT_EQ(InkCount(PLANE_C), 29u);
    EXPECT_EQ(InkCount(PLANE_K), 29u);
    EXPECT_EQ(bo_.iSolidColor, 0x0000FFu);
    EXPECT_EQ(bo_.pvRbrush, &red.rb);
    // R2_WHITE clears every plane under the line.
    SeedSolidCache(0xFFFFFF, 0);
    ASSERT_TRUE(Stroke({{10, 2}, {20, 2}}, nullptr, 0x1010));
    EXPECT_EQ(InkCount(PLANE_C), 18u);
    EXPECT_FALSE(Ink(PLANE_K, 15, 2));
    // R2_NOP draws nothing.
    ASSERT_TRUE(Stroke({{2, 8}, {30, 8}}, nullptr, 0x0B0B));
    EXPECT_EQ(InkCount(PLANE_M), 18u);
    // R2_MASKPEN adds the pen's ink; the default mix replaces what lies under the line.
    Clear();
    for (LONG x = 0; x < 40; ++x) SetInk(PLANE_C, x, 4), SetInk(PLANE_C, x, 6);
    ASSERT_TRUE(Stroke({{0, 4}, {39, 4}}, nullptr, 0x0909));
    ASSERT_TRUE(Stroke({{0, 6}, {39, 6}}, nullptr, 0x0D0D));
    EXPECT_TRUE(Ink(PLANE_C, 5, 4) && Ink(PLANE_M, 5, 4) && Ink(PLANE_Y, 5, 4));
    EXPECT_TRUE(!Ink(PLANE_C, 5, 6) && Ink(PLANE_M, 5, 6));
    EXPECT_EQ(p_->planeUse & 0x0C, 0x0Cu);
}

TEST_F(LineTest, ClippingKeepsTheInsidePart) {
    // Moved to the left edge, this segment's end lies above the clip: the part below the top
    // edge is still drawn.
    ClipObj clip({RECTL{20, 20, 60, 60}});
    ASSERT_TRUE(Stroke({{12, 0}, {32, 40}}, nullptr, 0x0D0D, clip.co));
    auto ink = Inked(PLANE_K);
    ASSERT_FALSE(ink.empty());
    for (auto [x, y] : ink) EXPECT_TRUE(x >= 20 && x < 60 && y >= 20 && y < 60) << x << "," << y;
    EXPECT_TRUE(Ink(PLANE_K, 32, 40));
    EXPECT_TRUE(Ink(PLANE_K, 22, 20));
    // A segment beyond one edge only is skipped.
    Clear();
    ASSERT_TRUE(Stroke({{0, 10}, {100, 12}}, nullptr, 0x0D0D, clip.co));
    EXPECT_EQ(InkCount(PLANE_K), 0u);
}

TEST(LineRules, ClippingLongSegmentsNeeds64Bits) {
    RECTL r{0, 0, 40000, 40000};
    POINTL a{-100000, -50000}, b{100000, 50000};
    ASSERT_TRUE(QelMyLineTo_Check(&r, &a, &b));
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(b.x, 40000);
    EXPECT_EQ(b.y, 20000);
    POINTL c{-100000, 0}, d{100000, 100000};  // y = 50000 + x / 2 passes below the rectangle
    EXPECT_FALSE(QelMyLineTo_Check(&r, &c, &d));
}

TEST_F(LineTest, ComplexClipDrawsInEachRectangle) {
    ClipObj clip({RECTL{10, 0, 20, 30}, RECTL{40, 0, 50, 30}});
    ASSERT_TRUE(Stroke({{0, 5}, {100, 5}}, nullptr, 0x0D0D, clip.co));
    std::set<Pixel> expect;
    for (LONG x = 10; x < 20; ++x) expect.insert({x, 5});
    for (LONG x = 40; x < 50; ++x) expect.insert({x, 5});
    EXPECT_EQ(InkSet(PLANE_K), expect);
}

TEST_F(LineTest, ClosedFigureAndFills) {
    ASSERT_TRUE(Stroke({{10, 10}, {50, 10}, {30, 40}}, nullptr, 0x0D0D, nullptr, true));
    EXPECT_TRUE(Ink(PLANE_K, 10, 10) && Ink(PLANE_K, 20, 25));  // the closing side (30,40)-(10,10)
    const auto before = Inked(PLANE_K);
    PathObj path;
    path.Figure({{0, 0}, {100, 0}, {100, 50}}, true);
    EXPECT_FALSE(DrvFillPathImpl(&so_, path.obj(), nullptr, &bo_, nullptr, 0x0D0D, FP_ALTERNATEMODE));
    LINEATTRS la{};
    EXPECT_FALSE(DrvStrokeAndFillPathImpl(&so_, path.obj(), nullptr, nullptr, &bo_, &la, &bo_, nullptr, 0x0D0D,
                                          FP_ALTERNATEMODE));
    EXPECT_EQ(Inked(PLANE_K), before);
}

TEST_F(LineTest, TurnedAndHalfTurnedPages) {
    // The page drawn turned: a surface point (x, y) lands on the plane as the translation of
    // rectangles places the pixel (x, y).
    const struct {
        INT turned;
        WORD halfBits;
    } rows[] = {{1, 0}, {0, 3}, {1, 3}};
    for (auto r : rows) {
        Page(600, 0, 64, 128);
        p_->iTurned = r.turned;
        if (r.turned) p_->pageSize = SIZEL{128, 64};
        Priv(p_).RenderOptions = r.halfBits;
        so_.sizlBitmap = r.turned ? SIZEL{128, 64} : SIZEL{64, 128};
        ASSERT_TRUE(Stroke({{3, 7}, {3, 7 + 20}}));
        std::set<Pixel> expect;
        for (LONG y = 7; y <= 27; ++y) {
            POINTL q{3, y};
            TranslateCoordinatesForPOINTL(p_, &q);
            expect.insert({q.x, q.y});
        }
        EXPECT_EQ(InkSet(PLANE_K), expect) << r.turned << " " << r.halfBits;
    }
}

}  // namespace
}  // namespace zr::test
