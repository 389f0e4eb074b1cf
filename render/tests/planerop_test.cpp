// Raster operations on the page planes against a per-pixel oracle taken from the ROP3 byte
// itself: in ink, result = NOT rop3(NOT D, NOT S, NOT P).
#include <cstring>
#include <random>

#include "fills.h"
#include "jobstreamfixture.h"
#include "planerop.h"
#include "platform.h"
#include "zr/gditest.h"

namespace zr::test {
namespace {

// The inverted operands form the bit index into the ROP3 byte, with weights 4, 2 and 1, and the
// bit found is inverted again. For 0xF0 with pattern ink the index is 0 to 3, where the bits are
// 0, so the result is ink; without pattern ink it is 4 to 7, and the result is none.
bool Oracle(ULONG rop3, bool p, bool s, bool d) {
    const int index = (!p ? 4 : 0) | (!s ? 2 : 0) | (!d ? 1 : 0);
    return !((rop3 >> index) & 1);
}

bool UsesPattern(ULONG code) { return code & 0x80; }
// A code with neither 0x80 nor 0x08 set takes the source. So 0x84 uses the pattern, 0x0C uses no
// operand and 0x04 uses the source.
bool UsesNoOperand(ULONG code) { return (code & 0x88) == 0x08; }

TEST(OurRop, EveryCodeIsTheInkDualOfItsRop3) {
    int supported = 0;
    for (ULONG rop3 = 0; rop3 < 256; ++rop3) {
        const ULONG code = ulOurRop[rop3];
        // A zero entry marks an unsupported operation and is skipped, so the count after the loop
        // is what notices an entry that was lost or added.
        if (!code) continue;
        ++supported;
        for (int v = 0; v < 8; ++v) {
            const bool p = v & 4, s = v & 2, d = v & 1;
            // The code gets only the operand it names, while the oracle gets both. A code that
            // leaves out an operand its ROP3 depends on therefore disagrees for at least one of
            // the eight combinations.
            const bool operand = UsesPattern(code) ? p : s;
            const BYTE got = OurRopByte(code, operand ? 0xFF : 0x00, d ? 0xFF : 0x00);
            // The operation works on bits, and each input byte is all zeros or all ones, so a
            // mixed result would mean that bit positions are treated differently.
            ASSERT_TRUE(got == 0 || got == 0xFF);
            EXPECT_EQ(got != 0, Oracle(rop3, p, s, d)) << std::hex << "rop3 0x" << rop3 << " p" << p << " s" << s << " d" << d;
        }
    }
    EXPECT_EQ(supported, 28);
}

// The halves change places on the way: the low byte of the ROP4, the foreground, gives the high
// byte of the code. 0xAAF0 becomes 0x840A, with 0x84 for 0xF0 and 0x0A for 0xAA. If one half has
// no code the whole result is 0, as for 0x12F0 and 0xF012.
TEST(OurRop, CombinedCodesAndMixes) {
    const struct {
        ROP4 rop4;
        ULONG code;
    } rows[] = {{0xCCCC, 0x0404}, {0x0000, 0x0808}, {0x5555, 0x0D0D}, {0xFFFF, 0x0C0C}, {0xF0F0, 0x8484},
                {0xA0A0, 0xA0A0}, {0xAAF0, 0x840A}, {0xAAA0, 0xA00A}, {0x8888, 0x2020}, {0xEEEE, 0x1616},
                {0xBBBB, 0x5454}, {0x6666, 0x3636}, {0x1234, 0},      {0x12F0, 0},      {0xF012, 0}};
    for (auto r : rows) EXPECT_EQ(CombinedCode(r.rop4), r.code) << std::hex << r.rop4;
    for (MIX mix = 1; mix <= 16; ++mix) {
        ROP4 rop4 = MixToRop4(mix | (mix << 8));
        EXPECT_NE(CombinedCode(rop4), 0u) << mix;
    }
    EXPECT_EQ(MixToRop4(13), 0xFFF0u);  // the background half of a bare R2_COPYPEN is R2_WHITE's index 0
    EXPECT_EQ(MixToRop4(0x0D0D), 0xF0F0u);
    EXPECT_EQ(MixToRop4(0x1010), 0xFFFFu);
}

// An origin moves by as much as the cut moves the left or top edge. Left goes from 10 to 15, so
// the source x goes from 1 to 6 and the mask x from 3 to 8; the clip's top lies above the
// target's, so y stays. A miss returns FALSE and leaves an empty rectangle.
TEST(OurRop, PnIntersectRectMovesOrigins) {
    RECTL t{10, 20, 50, 60}, r;
    POINTL so{1, 2}, mo{3, 4};
    RECTL c{15, 10, 40, 70};
    EXPECT_TRUE(PnIntersectRect(&r, &t, &c, &so, &mo));
    EXPECT_EQ((std::array<LONG, 4>{r.left, r.top, r.right, r.bottom}), (std::array<LONG, 4>{15, 20, 40, 60}));
    EXPECT_EQ(so.x, 6);
    EXPECT_EQ(so.y, 2);
    EXPECT_EQ(mo.x, 8);
    RECTL miss{60, 70, 80, 90};
    EXPECT_FALSE(PnIntersectRect(&r, &t, &miss, nullptr, nullptr));
    EXPECT_EQ(r.left, r.right);
    EXPECT_EQ(r.top, r.bottom);
}

struct TestBrush {
    REALIZEDBRUSH rb;
    BYTE tiles[4][8];
};

// Draws into planes whose content before the call is kept in start_, and works out each expected
// pixel from that copy. A test that draws more than once has to call Reset in between, or the
// second result is compared with a start that no longer holds.
class PlaneTest : public JobStreamTest {
protected:
    static constexpr LONG W = 64, H = 32;
    static constexpr size_t kGuard = 16;
    void SetUp() override {
        JobStreamTest::SetUp();
        // Has to come before the final Reset and the drawing, because it allocates the planes and
        // fills start_, which Reset copies from.
        Planes(300, 0);
        for (int i = 0; i < 4; ++i) {
            for (int d : {DITHER_COLOR, DITHER_MONO}) {
                p_->dither[d].plane[i].width = 8;
                p_->dither[d].plane[i].height = 8;
            }
        }
        p_->repeatColor = p_->repeatMono = kTimes;
        // The fixed seed makes failures repeatable. Tiles and mask come from one sequence, so
        // drawing another number of tile bytes also changes the mask.
        std::mt19937 rng(7);
        for (int i = 0; i < 4; ++i)
            for (int r = 0; r < 8; ++r) brush_.tiles[i][r] = BYTE(rng());
        for (size_t k = 0; k < mask_.size(); ++k) mask_[k] = BYTE(rng());
        // A solid colour that is neither white nor black, because those two are drawn in ways of
        // their own, as WhiteAndFourColourBlack checks.
        brush_.rb.value = BRUSH_SOLID | 0x123456;
        for (int i = 0; i < 4; ++i) {
            brush_.rb.tileOffset[i] = ULONG(offsetof(TestBrush, tiles) + 8 * i);
            brush_.rb.level[i] = 100;
        }
        brush_.rb.planeUse = PLANEUSE_C | PLANEUSE_M | PLANEUSE_K;
        bo_ = BRUSHOBJ{0x123456, &brush_.rb, 0};
        so_.dhpdev = reinterpret_cast<DHPDEV>(p_);
        so_.iType = STYPE_DEVICE;
        so_.sizlBitmap = SIZEL{W, H};
        maskSo_.sizlBitmap = SIZEL{W, H};
        maskSo_.lDelta = W / 8;
        maskSo_.pvScan0 = maskSo_.pvBits = mask_.data();
        maskSo_.iBitmapFormat = BMF_1BPP;
        Reset();
    }
    void TearDown() override {
        for (BYTE*& pl : p_->planes) RdFreeMemAndClear(pl);
        JobStreamTest::TearDown();
    }
    // Depends on the current geometry, so it is valid only after Geometry has run; the guard bytes
    // are not counted.
    size_t PlaneBytes() const { return size_t(p_->pageLines) * p_->bytesPerLine; }
    // Planes of the geometry with a random start content and guard bytes behind them.
    void Planes(SHORT dpi, SHORT option) {
        // The 600x1200 test calls this a second time, so the planes of the former geometry are
        // released before new ones are allocated.
        for (BYTE*& pl : p_->planes) RdFreeMemAndClear(pl);
        Geometry(dpi, option, W, H);
        p_->pageSize = SIZEL{W, H};
        std::mt19937 rng(11);
        for (int i = 0; i < 4; ++i) {
            p_->planes[i] = static_cast<BYTE*>(RdAllocMem(ULONG(PlaneBytes() + kGuard)));
            start_[i].clear();
            for (size_t k = 0; k < PlaneBytes(); ++k) start_[i].push_back(BYTE(rng()));
        }
        Reset();
    }
    void Reset() {
        for (int i = 0; i < 4; ++i) {
            std::memcpy(p_->planes[i], start_[i].data(), PlaneBytes());
            // Puts the guard back as well, so an overrun in one drawing does not show up as a
            // failure of the next.
            std::memset(p_->planes[i] + PlaneBytes(), 0xA5, kGuard);
        }
    }
    static bool BitOf(const BYTE* row, LONG x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
    // The 8 by 8 tile is anchored at the origin of the plane and not at the corner of the target:
    // pixel (11, 9) reads tile row 1 with a shift of 4, wherever the fill begins.
    bool Pattern(int plane, LONG x, LONG y) const { return (brush_.tiles[plane][y % 8] >> (7 - (x % 8))) & 1; }
    // Has no range check, so the mask origin plus the extent of the target must stay within W by
    // H.
    bool MaskBit(LONG x, LONG y) const { return BitOf(mask_.data() + y * (W / 8), x); }
    // Every pixel of every plane: the oracle inside the drawn area, the start outside it.
    void ExpectPlanes(const RECTL& area, std::function<ULONG(LONG, LONG)> rop3At, int firstPlane = 0) {
        for (int i = 0; i < 4; ++i) {
            for (LONG y = 0; y < p_->pageLines; ++y)
                for (LONG x = 0; x < p_->pageWidthPx; ++x) {
                    const bool d = BitOf(start_[i].data() + y * p_->bytesPerLine, x);
                    // Planes below firstPlane count as outside everywhere, which is how the mono
                    // tests require the colour planes to stay untouched.
                    const bool inside = i >= firstPlane && x >= area.left && x < area.right && y >= area.top &&
                                        y < area.bottom;
                    // The source operand is fixed to no ink. Tests with a source or a mask let
                    // rop3At choose an operation for each pixel instead, one that does not read
                    // the source.
                    const bool expect = inside ? Oracle(rop3At(x, y), Pattern(i, x, y), false, d) : d;
                    if (BitOf(p_->planes[i] + y * p_->bytesPerLine, x) != expect) {
                        ADD_FAILURE() << "plane " << i << " pixel " << x << "," << y;
                        // Stops at the first wrong pixel, since one wrong edge would otherwise
                        // report a failure for a whole row or area.
                        return;
                    }
                }
            for (size_t k = 0; k < kGuard; ++k) ASSERT_EQ(p_->planes[i][PlaneBytes() + k], 0xA5);
        }
    }
    bool Unchanged() {
        for (int i = 0; i < 4; ++i)
            if (std::memcmp(p_->planes[i], start_[i].data(), PlaneBytes())) return false;
        return true;
    }
    static constexpr DWORD kTimes[4] = {1, 1, 1, 1};
    std::array<std::vector<BYTE>, 4> start_;
    std::array<BYTE, W / 8 * H> mask_{};
    TestBrush brush_{};
    BRUSHOBJ bo_{};
    SURFOBJ so_{};
    SURFOBJ maskSo_{};
};

// For rectangles that do not meet, the result is inverted and not empty: the target with the "rect
// outside" clip gives left 50 and right 41. No pixel passes the inside test of ExpectPlanes then,
// so the planes are expected unchanged.
RECTL Cut(const RECTL& a, const RECTL& b) {
    return RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

TEST_F(PlaneTest, PatternAndNoOperandRopsUnderEachClip) {
    const RECTL target{3, 2, 41, 19};
    struct ClipCase {
        const char* name;
        BYTE complexity;
        RECTL bounds;
        bool none;
    };
    // The trivial clip has bounds of a single pixel on purpose: they must be ignored and the whole
    // target filled. The complex clip is expected to cover its bounds completely.
    const ClipCase clips[] = {{"no clip", DC_TRIVIAL, {}, true},
                              {"trivial", DC_TRIVIAL, {0, 0, 1, 1}, false},
                              {"rect", DC_RECT, {8, 5, 32, 40}, false},
                              {"rect outside", DC_RECT, {50, 25, 60, 30}, false},
                              {"complex", DC_COMPLEX, {16, 0, 24, 10}, false}};
    for (ULONG rop3 = 0; rop3 < 256; ++rop3) {
        const ULONG code = ulOurRop[rop3];
        // Operations that read the source are left out, because the calls below pass no source
        // surface.
        if (!code || !(UsesPattern(code) || UsesNoOperand(code))) continue;
        for (const ClipCase& c : clips) {
            SCOPED_TRACE(testing::Message() << std::hex << "rop3 0x" << rop3 << " " << c.name);
            Reset();
            CLIPOBJ clip{};
            clip.iDComplexity = c.complexity;
            clip.rclBounds = c.bounds;
            RECTL r = target;
            ASSERT_TRUE(DrvBitBltImpl(&so_, nullptr, nullptr, c.none ? nullptr : &clip, nullptr, &r, nullptr, nullptr,
                                      &bo_, nullptr, ROP4(rop3 | rop3 << 8)));
            // The rectangle goes in through a pointer that is not const; the driver must not store
            // its clipped version there.
            EXPECT_EQ(r.left, target.left);
            RECTL area = c.complexity == DC_TRIVIAL ? target : Cut(target, c.bounds);
            ExpectPlanes(area, [&](LONG, LONG) { return rop3; });
        }
    }
}

TEST_F(PlaneTest, Rop4ThroughAMask) {
    const RECTL target{5, 1, 60, 30};
    std::vector<ULONG> fills;
    for (ULONG rop3 = 0; rop3 < 256; ++rop3)
        if (ulOurRop[rop3] && (UsesPattern(ulOurRop[rop3]) || UsesNoOperand(ulOurRop[rop3]))) fills.push_back(rop3);
    // Takes each ordered pair of the fill operations, including pairs with equal halves, where the
    // mask makes no difference to the result.
    for (ULONG fg : fills)
        for (ULONG bg : fills) {
            SCOPED_TRACE(testing::Message() << std::hex << "fg 0x" << fg << " bg 0x" << bg);
            Reset();
            RECTL r = target;
            // The origin belongs to the top left corner of the target: pixel (5, 1) reads mask bit
            // (2, 1), and pixel (20, 4) reads mask bit (17, 4).
            POINTL mo{2, 1};
            ASSERT_TRUE(DrvBitBltImpl(&so_, nullptr, &maskSo_, nullptr, nullptr, &r, nullptr, &mo, &bo_, nullptr,
                                      ROP4(fg | bg << 8)));
            ExpectPlanes(target, [&](LONG x, LONG y) {
                return MaskBit(mo.x + x - target.left, mo.y + y - target.top) ? fg : bg;
            });
        }
}

TEST_F(PlaneTest, MaskedTextInMonoAnd600x1200) {
    // One byte wide in mono: the glyph bits through the mask, not a solid box.
    Priv(p_).ColorMode = 8;
    RECTL r{8, 0, 16, 8}, c = r;
    POINTL mo{0, 0};
    ASSERT_TRUE(DrvBitBltImpl(&so_, nullptr, &maskSo_, nullptr, nullptr, &c, nullptr, &mo, &bo_, nullptr, 0xAAF0));
    ExpectPlanes(r, [&](LONG x, LONG y) { return MaskBit(x - r.left, y) ? 0xF0u : 0xAAu; }, PLANE_K);

    // Every mask row serves two plane rows in the 600x1200 mode.
    Priv(p_).ColorMode = 1;
    Planes(600, 1);
    RECTL logical{0, 3, 24, 9};
    POINTL o{4, 1};
    ASSERT_TRUE(DrvBitBltImpl(&so_, nullptr, &maskSo_, nullptr, nullptr, &logical, nullptr, &o, &bo_, nullptr, 0xAAF0));
    // Only the rows double: logical rows 3 to 9 become plane rows 6 to 18, while the columns stay.
    // Plane rows 6 and 7 both read mask row 1, and row 17 reads mask row 6.
    const RECTL plane{0, 6, 24, 18};
    ExpectPlanes(plane, [&](LONG x, LONG y) { return MaskBit(o.x + x, o.y + (y - plane.top) / 2) ? 0xF0u : 0xAAu; });
}

TEST_F(PlaneTest, UnsupportedRopsLeaveThePlanes) {
    RECTL r{0, 0, 16, 16};
    // 0x1234 has no code in either half and 0x12F0 has none in its background half. 0xFFFF and
    // 0xF0F0 are supported but come without a brush; 0xFFFF is refused then even though its code
    // names no operand.
    const struct {
        ROP4 rop4;
        bool brush;
    } rows[] = {{0x1234, true}, {0x12F0, true}, {0xFFFF, false}, {0xF0F0, false}, {0xAAF0, true}};
    for (auto row : rows) {
        RECTL c = r;
        // 0xAAF0 differs in its halves and needs a mask to choose between them.
        EXPECT_FALSE(DrvBitBltImpl(&so_, nullptr, nullptr, nullptr, nullptr, &c, nullptr, nullptr,
                                   row.brush ? &bo_ : nullptr, nullptr, row.rop4))
            << std::hex << row.rop4;
        EXPECT_TRUE(Unchanged());
    }
    // These two need neither brush nor source, so a missing brush must not stop them.
    for (ROP4 rop4 : {ROP4(0x0000), ROP4(0x5555)}) {
        Reset();
        RECTL c = r;
        EXPECT_TRUE(DrvBitBltImpl(&so_, nullptr, nullptr, nullptr, nullptr, &c, nullptr, nullptr, nullptr, nullptr, rop4));
        ExpectPlanes(r, [&](LONG, LONG) { return ULONG(rop4 & 0xFF); });
    }
}

TEST_F(PlaneTest, RectanglesOutsideThePlanesAreCut) {
    // The cases run past the right and bottom edges, start at negative coordinates, reach down to
    // row 256, and have no width at all. The empty one must still succeed, and draw nothing.
    for (RECTL r : {RECTL{56, 250, 1000, 1000}, RECTL{-20, -5, 9, 3}, RECTL{8, 0, 16, 256}, RECTL{10, 10, 10, 20}}) {
        Reset();
        RECTL c = r;
        ASSERT_TRUE(DrvBitBltImpl(&so_, nullptr, nullptr, nullptr, nullptr, &c, nullptr, nullptr, &bo_, nullptr, 0x5A5A));
        // The lower limit is pageLines, the number of lines the planes hold, and not H. The second
        // rectangle is cut to 0, 0, 9, 3.
        ExpectPlanes(Cut(r, RECTL{0, 0, W, p_->pageLines}), [](LONG, LONG) { return 0x5Au; });
    }
}

TEST_F(PlaneTest, WhiteAndFourColourBlack) {
    TestBrush white = brush_;
    white.rb.value = BRUSH_SOLID | 0xFFFFFF;
    BRUSHOBJ wb{0xFFFFFF, &white.rb, 0};
    RECTL r{4, 4, 20, 12}, c = r;
    ASSERT_TRUE(DrvBitBltImpl(&so_, nullptr, nullptr, nullptr, nullptr, &c, nullptr, nullptr, &wb, nullptr, 0xF0F0));
    for (int i = 0; i < 4; ++i) std::memset(white.tiles[i], 0xFF, 8);  // the clear ignores the tiles
    brush_ = white;
    // The oracle reads its pattern from brush_, so zeroed tiles describe white: 0xF0 without
    // pattern ink clears the area.
    for (int i = 0; i < 4; ++i) std::memset(brush_.tiles[i], 0, 8);
    ExpectPlanes(r, [](LONG, LONG) { return 0xF0u; });

    // Solid black by PATCOPY: all four planes, and the page is marked.
    Reset();
    // Has no realized brush, so the driver must find the black tiles itself. The cache colour is
    // set to -1 first so that the check below proves this call set it.
    BRUSHOBJ black{0, nullptr, 0};
    p_->brushCacheColor = -1;
    c = r;
    ASSERT_TRUE(DrvBitBltImpl(&so_, nullptr, nullptr, nullptr, nullptr, &c, nullptr, nullptr, &black, nullptr, 0xF0F0));
    EXPECT_EQ(p_->fourColorBlack, 1);
    EXPECT_EQ(p_->brushCacheColor, FOUR_BLACK_CACHED);
    BYTE* cached = p_->brushCache;
    c = r;
    ASSERT_TRUE(DrvBitBltImpl(&so_, nullptr, nullptr, nullptr, nullptr, &c, nullptr, nullptr, &black, nullptr, 0xF0F0));
    // The second fill must find the cached black brush and keep its buffer instead of replacing
    // it.
    EXPECT_EQ(p_->brushCache, cached);
    for (int i = 0; i < 4; ++i) std::memset(brush_.tiles[i], 0xFF, 8);
    ExpectPlanes(r, [](LONG, LONG) { return 0xF0u; });
}

TEST_F(PlaneTest, MonoDrawsTheKPlaneOnly) {
    Priv(p_).ColorMode = 8;
    RECTL r{1, 1, 30, 9}, c = r;
    ASSERT_TRUE(DrvBitBltImpl(&so_, nullptr, nullptr, nullptr, nullptr, &c, nullptr, nullptr, &bo_, nullptr, 0x5F5F));
    ExpectPlanes(r, [](LONG, LONG) { return 0x5Fu; }, PLANE_K);
}

TEST_F(PlaneTest, PaintAndAndBlit) {
    ASSERT_TRUE(DrvPaintImpl(&so_, nullptr, &bo_, nullptr, 0x0707));  // R2_XORPEN everywhere
    ExpectPlanes(RECTL{0, 0, W, H}, [](LONG, LONG) { return 0x5Au; });
    Reset();
    p_->flags |= PF_AND_BLIT;
    CLIPOBJ clip{};
    clip.iDComplexity = DC_RECT;
    clip.rclBounds = RECTL{2, 3, 12, 7};
    ASSERT_TRUE(DrvPaintImpl(&so_, &clip, &bo_, nullptr, 0x0707));
    // With PF_AND_BLIT the same mix is drawn as 0xA0 and no longer as 0x5A. In ink terms the
    // result is pattern OR destination, so nothing already printed in the rectangle is lost.
    ExpectPlanes(clip.rclBounds, [](LONG, LONG) { return 0xA0u; });
}

// Reading the page back gives white, only in the rectangle read (cut to the clip and the bitmap).
TEST_F(PlaneTest, ReadingThePageBackGivesWhite) {
    // The third row reaches past the bitmap on three sides, so only rows 2 and 3 may be written.
    // The 1 and 4 bpp rows begin or end inside a byte, where the neighbouring pixels must stay
    // zero.
    const struct {
        ULONG format;
        int bpp;
        RECTL rect;
        bool clip;
    } rows[] = {
        {BMF_24BPP, 24, {0, 0, 64, 4}, false}, {BMF_24BPP, 24, {8, 1, 40, 3}, false},
        {BMF_24BPP, 24, {-5, 2, 100, 9}, false}, {BMF_24BPP, 24, {0, 0, 64, 4}, true},
        {BMF_1BPP, 1, {3, 1, 13, 3}, false},      {BMF_4BPP, 4, {1, 0, 6, 4}, false},
    };
    const RECTL clipBounds{4, 1, 20, 2};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.bpp << " bpp " << row.rect.left << "," << row.rect.top);
        // Scan lines are rounded up to whole 32-bit units: 64 pixels take 192 bytes at 24 bpp, 32
        // at 4 bpp and 8 at 1 bpp.
        const LONG step = ((64 * row.bpp + 31) / 32) * 4;
        std::vector<BYTE> bits(size_t(step * 4), 0x00);
        SURFOBJ bmp{};
        bmp.pvBits = bmp.pvScan0 = bits.data();
        bmp.cjBits = ULONG(bits.size());
        bmp.sizlBitmap = SIZEL{64, 4};
        bmp.lDelta = step;
        bmp.iBitmapFormat = row.format;
        CLIPOBJ clip{};
        clip.iDComplexity = DC_RECT;
        clip.rclBounds = clipBounds;
        RECTL r = row.rect;
        POINTL o{0, 0};
        ASSERT_TRUE(DrvCopyBitsImpl(&bmp, &so_, row.clip ? &clip : nullptr, nullptr, &r, &o));
        // Taking the clip bounds alone is enough because the one row with a clip reads a rectangle
        // that contains them.
        const RECTL in = row.clip ? clipBounds : row.rect;
        for (LONG y = 0; y < 4; ++y)
            for (LONG bit = 0; bit < 64 * row.bpp; ++bit) {
                const LONG x = bit / row.bpp;
                const bool set = (bits[size_t(y * step + bit / 8)] >> (7 - bit % 8)) & 1;
                ASSERT_EQ(set, x >= in.left && x < in.right && y >= in.top && y < in.bottom) << x << "," << y;
            }
    }
    EXPECT_TRUE(Unchanged());
}

TEST_F(PlaneTest, SourceWhiteChoosesPattern) {
    std::vector<BYTE> src8(64 * 4);
    SURFOBJ s8{};
    s8.pvBits = s8.pvScan0 = src8.data();
    s8.sizlBitmap = SIZEL{64, 4};
    s8.lDelta = 64;
    s8.iBitmapFormat = BMF_8BPP;
    RECTL r{0, 0, 64, 4};
    POINTL o{0, 0};
    // The operation keeps the destination or takes the pattern depending on the source. An 8 bpp
    // source is refused for it, and the page must be untouched.
    EXPECT_FALSE(DrvBitBltImpl(&so_, &s8, nullptr, nullptr, nullptr, &r, &o, nullptr, &bo_, nullptr, 0xE2E2));
    EXPECT_TRUE(Unchanged());
    // A 1-bpp source: its set bits take the pattern, the rest stays.
    ASSERT_TRUE(DrvBitBltImpl(&so_, &maskSo_, nullptr, nullptr, nullptr, &r, &o, nullptr, &bo_, nullptr, 0xE2E2));
    ExpectPlanes(RECTL{0, 0, 64, 4}, [&](LONG x, LONG y) { return MaskBit(x, y) ? 0xF0u : 0xAAu; });
}

TEST_F(PlaneTest, SourceChoosesPatternWhereItsColourIsZero) {
    std::vector<BYTE> src(64 * 3 * 4, 0xFF);
    // Every third pixel along a row is black and the rest are white: (1, 2) takes the pattern, and
    // (1, 1) keeps the destination.
    for (LONG y = 0; y < 4; ++y)
        for (LONG x = 0; x < 64; ++x)
            if ((x + y) % 3 == 0) std::memset(&src[(y * 64 + x) * 3], 0, 3);
    SURFOBJ s{};
    s.pvBits = s.pvScan0 = src.data();
    s.sizlBitmap = SIZEL{64, 4};
    s.lDelta = 64 * 3;
    s.iBitmapFormat = BMF_24BPP;
    RECTL r{0, 0, 64, 4};
    POINTL o{0, 0};
    ASSERT_TRUE(DrvBitBltImpl(&so_, &s, nullptr, nullptr, nullptr, &r, &o, nullptr, &bo_, nullptr, 0xB8B8));
    ExpectPlanes(r, [&](LONG x, LONG y) { return (x + y) % 3 == 0 ? 0xF0u : 0xAAu; });
    // The mask bitmap made from the source cannot be had: the call fails and the page stays.
    Reset();
    ZrGdiFailSurface(1);
    // EXPECT and not ASSERT: a failed ASSERT would leave the test before the simulated failure is
    // switched off again.
    EXPECT_FALSE(DrvBitBltImpl(&so_, &s, nullptr, nullptr, nullptr, &r, &o, nullptr, &bo_, nullptr, 0xB8B8));
    ZrGdiFailSurface(0);
    EXPECT_TRUE(Unchanged());
}

TEST_F(PlaneTest, MaskedFillFailsWithoutItsTurnedMask) {
    // A landscape page: the mask is turned into the planes' orientation before the fill.
    p_->iTurned = 1;
    // The logical page is 32 by 64 while the planes keep their 64 by 32 layout, so width and
    // height are exchanged here and in the surface.
    p_->pageSize = SIZEL{H, W};
    so_.sizlBitmap = p_->pageSize;
    RECTL r{0, 0, 8, 8};
    POINTL mo{0, 0};
    ZrGdiFailAlloc(1);
    EXPECT_FALSE(DrvBitBltImpl(&so_, nullptr, &maskSo_, nullptr, nullptr, &r, nullptr, &mo, &bo_, nullptr, 0xAAF0));
    ZrGdiFailAlloc(0);
    EXPECT_TRUE(Unchanged());
    r = RECTL{0, 0, 8, 8};
    EXPECT_TRUE(DrvBitBltImpl(&so_, nullptr, &maskSo_, nullptr, nullptr, &r, nullptr, &mo, &bo_, nullptr, 0xAAF0));
    // Shows only that something was drawn; where the turned pixels land is not checked here.
    EXPECT_FALSE(Unchanged());
}

}  // namespace
}  // namespace zr::test
