// Text on the plane path: glyph masks placed from their positions and increments, painted
// with the Part's ROP4s, black overprint, several clip rectangles and extra rectangles.
#include <set>

#include "../../platform/gdi/engobj.h"
#include "drawfixture.h"
#include "platform.h"
#include "textout.h"

namespace zr::test {
namespace {

using Pixel = std::pair<LONG, LONG>;

// A glyph of w x h pixels whose bit (x, y) is set when pattern(x, y) holds.
struct Glyph {
    std::vector<BYTE> bytes;
    GLYPHDEF def{};
    Glyph(LONG w, LONG h, POINTL origin, bool (*pattern)(LONG, LONG)) {
        // Rows are padded to whole bytes: a glyph 7 wide takes 1 byte a row, 9 wide takes 2, 21
        // wide takes 3.
        const LONG step = (w + 7) / 8;
        // One block holds the header up to aj, the rows, and 8 zero bytes more, so a read slightly
        // past the last row stays inside the vector.
        bytes.assign(offsetof(GLYPHBITS, aj) + size_t(step * h) + 8, 0);
        auto* gb = reinterpret_cast<GLYPHBITS*>(bytes.data());
        gb->ptlOrigin = origin;
        gb->sizlBitmap = SIZEL{w, h};
        for (LONG y = 0; y < h; ++y)
            for (LONG x = 0; x < w; ++x)
                if (pattern(x, y)) gb->aj[y * step + x / 8] |= BYTE(0x80 >> (x % 8));
        // The definition points into this object's own buffer, so a copied Glyph would still refer
        // to the original's bits; pass glyphs by reference and keep them alive while a string uses
        // them.
        def.pgb = gb;
    }
    GLYPHBITS* bits() { return reinterpret_cast<GLYPHBITS*>(bytes.data()); }
};

bool Full(LONG, LONG) { return true; }
bool Checker(LONG x, LONG y) { return (x + y) % 2 == 0; }
// The limits 6 and 8 are the last column and row of a 7 x 9 glyph, the only size this outline
// fits.
bool Frame(LONG x, LONG y) { return x == 0 || y == 0 || x == 6 || y == 8; }

class TextTest : public DrawTest {
protected:
    // A string of n copies of the glyph; positions given, or all at the first with an increment.
    STROBJ String(Glyph& g, std::vector<POINTL> pos, ULONG inc, FLONG accel, RECTL bk) {
        // The returned STROBJ points into gp_, which is refilled here, so a further call to String
        // makes an earlier string unusable.
        gp_.clear();
        for (POINTL q : pos) gp_.push_back(GLYPHPOS{1, &g.def, q});
        STROBJ s{};
        s.cGlyphs = ULONG(gp_.size());
        s.flAccel = accel;
        s.ulCharInc = inc;
        s.rclBkGround = bk;
        s.pgp = gp_.data();
        return s;
    }
    // The pixels the glyph puts on the page at pen p.
    static void Expect(std::set<Pixel>& out, Glyph& g, POINTL pen, const RECTL* clip = nullptr) {
        GLYPHBITS* gb = g.bits();
        const LONG step = (gb->sizlBitmap.cx + 7) / 8;
        for (LONG y = 0; y < gb->sizlBitmap.cy; ++y)
            for (LONG x = 0; x < gb->sizlBitmap.cx; ++x) {
                // The leftmost pixel is the high bit: x = 9 is byte 1, shifted right by 6.
                if (!((gb->aj[y * step + x / 8] >> (7 - x % 8)) & 1)) continue;
                // The origin is the offset from the pen to the bitmap's top left corner: with
                // origin (0, -8) and pen y = 20, a 9-row glyph covers rows 12 to 20.
                const LONG px = pen.x + gb->ptlOrigin.x + x, py = pen.y + gb->ptlOrigin.y + y;
                // Right and bottom edges are exclusive, as in GDI rectangles.
                if (clip && !(px >= clip->left && px < clip->right && py >= clip->top && py < clip->bottom)) continue;
                out.insert({px, py});
            }
    }
    // As a set, the inked pixels compare with the expected ones regardless of the order in which
    // they were found.
    std::set<Pixel> InkSet(int plane) const {
        auto v = Inked(plane);
        return std::set<Pixel>(v.begin(), v.end());
    }
    // Draws on the fixture's page with its current brush bo_, without an opaque rectangle; the mix
    // 0x0D0D is R2_COPYPEN for both foreground and background.
    BOOL Draw(STROBJ& s, CLIPOBJ* clip = nullptr, RECTL* extra = nullptr) {
        return DrvTextOutImpl(&so_, &s, nullptr, clip, extra, nullptr, &bo_, nullptr, nullptr, 0x0D0D);
    }
    std::vector<GLYPHPOS> gp_;
};

TEST_F(TextTest, GlyphPlacementAndMaskAlignment) {
    Glyph g(7, 9, POINTL{0, -8}, Frame);
    struct Case {
        const char* name;
        POINTL first;
        ULONG inc;
        FLONG accel;
        LONG step;  // expected pen step in x
    };
    // The starts 45, 33 and 63 lie off a byte boundary, while 32 lies on one. With step 0 the
    // three glyphs fall on the same pixels, which the set of expected pixels merges into one
    // glyph.
    const Case cases[] = {
        {"increment", {45, 20}, 10, SO_HORIZONTAL, 10},
        {"increment reversed", {100, 20}, 10, SO_HORIZONTAL | SO_REVERSED, -10},
        {"bitmap width", {33, 20}, 0, SO_HORIZONTAL | SO_CHAR_INC_EQUAL_BM_BASE, 7},
        {"increment without direction", {63, 20}, 10, 0, 0},
        {"aligned", {32, 30}, 8, SO_HORIZONTAL, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        // Positions after the first are ignored when an increment places the glyphs.
        std::vector<POINTL> pos = {c.first, {0, 0}, {1, 1}};
        // The box runs from the leftmost pen to the rightmost one plus the glyph width of 7.
        // Reversed from 100 by -10, the pens are 100, 90 and 80, which gives 80 to 107.
        LONG lo = std::min(c.first.x, c.first.x + 2 * c.step), hi = std::max(c.first.x, c.first.x + 2 * c.step) + 7;
        STROBJ s = String(g, pos, c.inc, c.accel, RECTL{lo, c.first.y - 8, hi, c.first.y + 1});
        ASSERT_TRUE(Draw(s));
        std::set<Pixel> expect;
        for (int i = 0; i < 3; ++i) Expect(expect, g, POINTL{c.first.x + i * c.step, c.first.y});
        EXPECT_EQ(InkSet(PLANE_K), expect);
    }
    // Every glyph at its own position.
    Clear();
    // With a zero increment and no width flag the positions themselves count; the third glyph lies
    // left of the first, so the pens need not ascend.
    STROBJ s = String(g, {{45, 20}, {70, 30}, {3, 40}}, 0, SO_HORIZONTAL, RECTL{3, 12, 80, 41});
    ASSERT_TRUE(Draw(s));
    std::set<Pixel> expect;
    for (POINTL q : {POINTL{45, 20}, POINTL{70, 30}, POINTL{3, 40}}) Expect(expect, g, q);
    EXPECT_EQ(InkSet(PLANE_K), expect);
}

TEST_F(TextTest, CopyTextBmp4AtEveryBitOffset) {
    Glyph g(21, 3, POINTL{0, 0}, Checker);
    std::vector<BYTE> bits(8 * 3);
    SURFOBJ mask{};
    mask.pvScan0 = bits.data();
    mask.lDelta = 8;
    mask.sizlBitmap = SIZEL{64, 3};
    // Starts 0 to 23 meet each of the eight bit offsets in three different bytes; the rightmost
    // glyph ends at 44, well inside the 64-pixel mask.
    for (LONG left = 0; left < 24; ++left)
        for (LONG cut = 0; cut < 5; ++cut) {
            std::fill(bits.begin(), bits.end(), 0);
            const RECTL glyph{left, 0, left + 21, 3};
            // The cut is taken from both sides: left 5 and cut 2 put the glyph at 5 to 26 and the
            // clip at 7 to 24, so the copy must start inside the glyph's row.
            const RECTL clip{left + cut, 0, left + 21 - cut, 3};
            CopyTextBmp4(g.bits()->aj, &clip, &mask, &glyph);
            for (LONG y = 0; y < 3; ++y)
                for (LONG x = 0; x < 64; ++x) {
                    // Pixels outside the clip must stay clear, so the whole mask row is checked,
                    // not just the glyph's span.
                    const bool expect = x >= clip.left && x < clip.right && Checker(x - left, y);
                    ASSERT_EQ(((bits[y * 8 + x / 8] >> (7 - x % 8)) & 1) != 0, expect)
                        << "left " << left << " cut " << cut << " x " << x << " y " << y;
                }
        }
}

TEST_F(TextTest, BlackOverprintKeepsTheCyanBelow) {
    Glyph g(8, 8, POINTL{0, 0}, Full);
    for (LONG y = 0; y < 20; ++y)
        for (LONG x = 0; x < 60; ++x) SetInk(PLANE_C, x, y);
    HandBrush black;
    Solid(black, 0x8, 0);
    bo_ = BRUSHOBJ{0, &black.rb, 0};
    struct Case {
        WORD overprint;
        bool cyanKept;
    } cases[] = {{1, true}, {0, false}};
    for (auto c : cases) {
        Priv(p_).OverPrint = c.overprint;
        STROBJ s = String(g, {{8, 4}}, 0, SO_HORIZONTAL, RECTL{8, 4, 16, 12});
        ASSERT_TRUE(Draw(s));
        EXPECT_TRUE(Ink(PLANE_K, 10, 6));
        EXPECT_EQ(Ink(PLANE_C, 10, 6), c.cyanKept) << c.overprint;
        EXPECT_TRUE(Ink(PLANE_C, 30, 6));  // the page outside the glyph stays
        // The cyan is laid again because a draw without overprint removes it under the glyph.
        for (LONG y = 0; y < 20; ++y)
            for (LONG x = 0; x < 60; ++x) SetInk(PLANE_C, x, y);
    }
    // Non-black text replaces whatever the setting.
    Priv(p_).OverPrint = 1;
    HandBrush blue;
    // The colour is in COLORREF order, with blue in the high byte, unlike the RGB values in the
    // test pictures.
    Solid(blue, 0x3, 0xFF0000);
    bo_ = BRUSHOBJ{0xFF0000, &blue.rb, 0};
    Clear();
    // The yellow line crosses the glyph's box at row 6 and runs on beyond it, so one row shows
    // both the replaced and the untouched part.
    for (LONG x = 0; x < 60; ++x) SetInk(PLANE_Y, x, 6);
    STROBJ s = String(g, {{8, 4}}, 0, SO_HORIZONTAL, RECTL{8, 4, 16, 12});
    ASSERT_TRUE(Draw(s));
    EXPECT_TRUE(Ink(PLANE_C, 10, 6) && Ink(PLANE_M, 10, 6) && !Ink(PLANE_Y, 10, 6));
    EXPECT_TRUE(Ink(PLANE_Y, 30, 6));
}

TEST_F(TextTest, ClipRectanglesAndBounds) {
    Glyph g(9, 9, POINTL{0, 0}, Checker);
    // The increment of 12 places the pens at 10, 22, 34, 46 and 58; the empty positions only
    // supply the glyph count.
    STROBJ s = String(g, {{10, 10}, {}, {}, {}, {}}, 12, SO_HORIZONTAL, RECTL{10, 10, 70, 19});
    // Outside the clip: FALSE, nothing drawn.
    CLIPOBJ* far = EngCreateClip();
    far->iDComplexity = DC_RECT;
    far->rclBounds = RECTL{90, 30, 120, 40};
    EXPECT_FALSE(Draw(s, far));
    EXPECT_EQ(InkCount(PLANE_K), 0u);
    EngDeleteClip(far);
    // Two rectangles: the glyph pixels of each.
    CLIPOBJ* two = EngCreateClip();
    auto* c = gdi::ClipFromObj(two);
    // The edges cut through glyphs: the first loses columns 16 to 18, the second keeps only column
    // 30, the third loses its top two rows, and the fourth keeps only columns 46 and 47, also
    // without those rows.
    c->rects = {RECTL{0, 0, 16, 64}, RECTL{30, 12, 48, 64}};
    two->iDComplexity = DC_COMPLEX;
    two->rclBounds = RECTL{0, 0, 48, 64};
    ASSERT_TRUE(Draw(s, two));
    std::set<Pixel> expect;
    for (int i = 0; i < 5; ++i)
        for (const RECTL& r : c->rects) Expect(expect, g, POINTL{10 + 12 * i, 10}, &r);
    EXPECT_EQ(InkSet(PLANE_K), expect);
    EngDeleteClip(two);
}

TEST_F(TextTest, ExtraRectanglesAreFilledBesideTheGlyphs) {
    Glyph g(8, 8, POINTL{0, -7}, Checker);
    STROBJ s = String(g, {{20, 17}, {}, {}}, 8, SO_HORIZONTAL, RECTL{20, 10, 44, 20});
    // The list ends with an empty rectangle. The filled one starts at row 18, just below the
    // glyphs, which cover rows 10 to 17.
    RECTL extra[] = {{20, 18, 44, 20}, {0, 0, 0, 0}};
    ASSERT_TRUE(Draw(s, nullptr, extra));
    std::set<Pixel> expect;
    for (int i = 0; i < 3; ++i) Expect(expect, g, POINTL{20 + 8 * i, 17});
    for (LONG y = 18; y < 20; ++y)
        for (LONG x = 20; x < 44; ++x) expect.insert({x, y});
    const std::set<Pixel> got = InkSet(PLANE_K);
    // Comparing in both directions names each stray or missing pixel.
    for (Pixel q : got)
        if (!expect.count(q)) ADD_FAILURE() << "extra " << q.first << "," << q.second;
    for (Pixel q : expect)
        if (!got.count(q)) ADD_FAILURE() << "missing " << q.first << "," << q.second;
}

TEST_F(TextTest, MemoryBitmapsAndFailures) {
    Glyph g(8, 8, POINTL{0, 0}, Full);
    STROBJ s = String(g, {{8, 4}}, 0, SO_HORIZONTAL, RECTL{8, 4, 16, 12});
    std::vector<BYTE> bits(64 * 64 / 8, 0x5A);
    SURFOBJ bmp{};
    bmp.dhpdev = reinterpret_cast<DHPDEV>(p_);
    bmp.pvBits = bmp.pvScan0 = bits.data();
    bmp.lDelta = 8;
    bmp.sizlBitmap = SIZEL{64, 64};
    bmp.iBitmapFormat = BMF_1BPP;
    EXPECT_TRUE(DrvTextOutImpl(&bmp, &s, nullptr, nullptr, nullptr, nullptr, &bo_, nullptr, nullptr, 0x0D0D));
    // The call reports success yet leaves the memory bitmap's pattern as it was.
    EXPECT_TRUE(std::all_of(bits.begin(), bits.end(), [](BYTE b) { return b == 0x5A; }));
    // The mask memory, then its bitmap, cannot be had.
    ZrGdiFailAlloc(1);
    EXPECT_FALSE(Draw(s));
    ZrGdiFailSurface(1);
    EXPECT_FALSE(Draw(s));
    EXPECT_EQ(InkCount(PLANE_K), 0u);
    // Both settings go back to zero so that no requested failure carries over into later tests.
    ZrGdiFailAlloc(0);
    ZrGdiFailSurface(0);
}

// Glyphs taller or wider than the string's background box (an italic overhang does this) are
// cut to the box under every kind of clip: the mask is the box's size, and nothing is written
// outside it (the sanitizer build checks the mask's memory).
TEST_F(TextTest, GlyphsLargerThanTheirBoxAreCutToIt) {
    // From pen (12, 15) the tall glyph covers rows 10 to 39 and the wide one columns 6 to 45, so
    // they overrun the box at the bottom and on both sides respectively.
    Glyph tall(8, 30, POINTL{0, -5}, Full), wide(40, 4, POINTL{-6, 0}, Checker);
    const RECTL box{10, 10, 30, 20};
    for (Glyph* g : {&tall, &wide}) {
        for (ULONG complexity : {ULONG(DC_TRIVIAL), ULONG(DC_RECT), ULONG(DC_COMPLEX)}) {
            SCOPED_TRACE(testing::Message() << (g == &tall ? "tall" : "wide") << " clip " << complexity);
            Clear();
            CLIPOBJ* clip = EngCreateClip();
            // The two rectangles meet at x = 20, inside the box, and together cover the bounds, so
            // the expected pixels are the same for each clip kind.
            gdi::ClipFromObj(clip)->rects = {RECTL{0, 0, 20, 64}, RECTL{20, 0, 128, 64}};
            clip->iDComplexity = BYTE(complexity);
            clip->rclBounds = RECTL{0, 0, 128, 64};
            STROBJ s = String(*g, {{12, 15}}, 0, SO_HORIZONTAL, box);
            EXPECT_TRUE(Draw(s, clip));
            EngDeleteClip(clip);
            std::set<Pixel> expect;
            Expect(expect, *g, POINTL{12, 15}, &box);
            // An empty expectation would let a draw that paints nothing pass.
            ASSERT_FALSE(expect.empty());
            EXPECT_EQ(InkSet(PLANE_K), expect);
        }
    }
}

}  // namespace
}  // namespace zr::test
