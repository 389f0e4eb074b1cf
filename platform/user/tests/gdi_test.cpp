// Pixels of the screen half of GDI: every ROP3 against its truth table, the monochrome rules,
// pen styles, shapes, regions, DIB sources, clipping, and a window written as a PNG that an
// independent decoder reads back.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <vector>

#include "zr/pngread.h"
#include "zr/usergdi.h"
#include "zrwin.h"

namespace {

// A memory DC with its own bitmap; freed at the end of the test.
struct MemDc {
    HDC dc;
    HBITMAP bm;
    // The bitmap the DC held before bm went in. The destructor puts it back so that bm is no
    // longer selected when it is deleted.
    HGDIOBJ old;
    // bits is the colour depth: 1 gives a monochrome surface, 32 a true-colour one. The whole
    // surface is filled at once, so a test starts from known pixels. The default fill is white,
    // which Picture shows as '.'.
    MemDc(int w, int h, int bits, COLORREF fill = 0xFFFFFF) {
        dc = CreateCompatibleDC(nullptr);
        bm = CreateBitmap(w, h, 1, UINT(bits), nullptr);
        old = ZrUserSelectObject(dc, bm);
        HBRUSH b = CreateSolidBrush(fill);
        RECT r{0, 0, w, h};
        ZrUserFillRect(dc, &r, b);
        // The brush was passed to the fill and never selected into the DC, so it can go at once.
        DeleteObject(b);
    }
    // The order matters: GDI does not delete a bitmap properly while a DC still has it selected,
    // so the old one is selected first, then the bitmap and the DC are freed.
    ~MemDc() {
        ZrUserSelectObject(dc, old);
        ZrUserDeleteObject(bm);
        ZrUserDeleteDC(dc);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
};

TEST(UserGdiTest, EveryRop3MatchesItsTruthTable) {
    // Per bit: pattern 0xF0, source 0xCC, destination 0xAA; the result byte is then the code.
    MemDc src(1, 1, 32, RGB(0xCC, 0xCC, 0xCC));
    HBRUSH brush = CreateSolidBrush(RGB(0xF0, 0xF0, 0xF0));
    // Bit i of the three inputs spells i in binary: bit 6 has pattern 1, source 1, destination 0.
    // The eight bits thus cover the eight input combinations, and bit i of the result must be bit
    // i of the code. With code 0xCC the result is 0xCC, a plain source copy.
    for (DWORD code = 0; code < 256; ++code) {
        MemDc dst(1, 1, 32, RGB(0xAA, 0xAA, 0xAA));
        ZrUserSelectObject(dst.dc, brush);
        // The truth table index of a ROP3 sits in bits 16 to 23, hence the shift. The low word
        // stays zero, so the blit has to work from the index alone.
        ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, code << 16));
        ASSERT_EQ(dst.At(0, 0), RGB(code, code, code)) << "rop " << code;
        // Swapping in a stock brush releases the shared one before dst goes away, so it is
        // selected nowhere when it is deleted after the loop.
        ZrUserSelectObject(dst.dc, GetStockObject(WHITE_BRUSH));
    }
    DeleteObject(brush);
    // Operations without a source work without a source DC; PatBlt refuses those that need one.
    MemDc d(2, 1, 32, RGB(0xAA, 0xAA, 0xAA));
    // Inverting 0xAA gives 0x55. The second pixel is checked to show that the full width was
    // covered.
    EXPECT_TRUE(ZrUserPatBlt(d.dc, 0, 0, 2, 1, DSTINVERT));
    EXPECT_EQ(d.At(1, 0), RGB(0x55, 0x55, 0x55));
    EXPECT_FALSE(ZrUserPatBlt(d.dc, 0, 0, 2, 1, SRCCOPY));
    EXPECT_TRUE(BitBlt(d.dc, 0, 0, 1, 1, nullptr, 0, 0, BLACKNESS));
    EXPECT_EQ(d.At(0, 0), RGB(0, 0, 0));
}

TEST(UserGdiTest, MonochromeRules) {
    // Colour to mono: the source's background colour becomes white, every other colour black.
    MemDc colour(3, 1, 32, RGB(255, 0, 0));
    SetPixel(colour.dc, 1, 0, RGB(0, 0, 255));
    SetPixel(colour.dc, 2, 0, RGB(255, 255, 255));
    // Red is the background colour of the source DC, so of the pixels red, blue and white just the
    // first may turn into a 1 bit.
    ZrUserSetBkColor(colour.dc, RGB(255, 0, 0));
    // The target starts black, so the white pixel expected at 0 must come from the blit.
    MemDc mono(3, 1, 1, 0);
    BitBlt(mono.dc, 0, 0, 3, 1, colour.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(mono.At(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(mono.At(1, 0), RGB(0, 0, 0));
    EXPECT_EQ(mono.At(2, 0), RGB(0, 0, 0)) << "white is not the background colour here";

    // Mono to colour: 0 bits take the destination's text colour, 1 bits its background colour.
    MemDc target(3, 1, 32, RGB(9, 9, 9));
    // The colours are set on the destination DC this time. The mono row is 1, 0, 0, so pixel 0
    // becomes green and pixel 1 blue.
    ZrUserSetTextColor(target.dc, RGB(0, 0, 255));
    ZrUserSetBkColor(target.dc, RGB(0, 255, 0));
    BitBlt(target.dc, 0, 0, 3, 1, mono.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(target.At(0, 0), RGB(0, 255, 0));
    EXPECT_EQ(target.At(1, 0), RGB(0, 0, 255));

    // Colours drawn on a mono bitmap become the nearer of black and white.
    struct Case {
        COLORREF fill, want;
    };
    // Greys 128 and 127 lie just either side of the middle and pin down the threshold. Pure red
    // counts as dark, yellow as light.
    for (const Case& c : {Case{RGB(128, 128, 128), 0xFFFFFF}, Case{RGB(127, 127, 127), 0}, Case{RGB(255, 0, 0), 0},
                          Case{RGB(255, 255, 0), 0xFFFFFF}}) {
        MemDc m(1, 1, 1, 0);
        HBRUSH b = CreateSolidBrush(c.fill);
        RECT r{0, 0, 1, 1};
        ZrUserFillRect(m.dc, &r, b);
        DeleteObject(b);
        EXPECT_EQ(m.At(0, 0), c.want) << std::hex << c.fill;
    }
    // Eight mono pixels fit in one byte, yet bmWidthBytes must be 2, because the rows of such a
    // bitmap are padded to 16-bit words.
    HBITMAP bm = CreateBitmap(8, 2, 1, 1, nullptr);
    BITMAP info{};
    EXPECT_EQ(GetObjectW(bm, sizeof info, &info), int(sizeof info));
    EXPECT_EQ(info.bmBitsPixel, 1);
    EXPECT_EQ(info.bmWidthBytes, 2);
    ZrUserDeleteObject(bm);
}

TEST(UserGdiTest, PenStylesDashAndGapWithBackgroundModes) {
    struct Case {
        int style;
        int bkMode;
        const char* row;  // 'x' pen, 'o' background, '.' untouched; the end point is not drawn
    };
    // The rows fix the run lengths in pixels. A dot is 3 on, 3 off; a dash 18 on, 6 off; dash-dot
    // 9 on, 6 off, 3 on, 6 off; dash-dot-dot 9 on, then gaps and dots of 3 each. The last two
    // repeat after 24 pixels, so the final 6 of the 30 show the pattern starting again.
    const Case cases[] = {
        {PS_SOLID, TRANSPARENT, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx."},
        {PS_DOT, TRANSPARENT, "xxx...xxx...xxx...xxx...xxx...."},
        {PS_DOT, OPAQUE, "xxxoooxxxoooxxxoooxxxoooxxxooo."},
        {PS_DASH, TRANSPARENT, "xxxxxxxxxxxxxxxxxx......xxxxxx."},
        {PS_DASHDOT, TRANSPARENT, "xxxxxxxxx......xxx......xxxxxx."},
        {PS_DASHDOTDOT, TRANSPARENT, "xxxxxxxxx...xxx...xxx...xxxxxx."},
        {PS_NULL, OPAQUE, "..............................."},
    };
    for (const Case& c : cases) {
        MemDc m(31, 1, 32, RGB(255, 255, 255));
        HPEN pen = CreatePen(c.style, 1, RGB(0, 0, 0));
        ZrUserSelectObject(m.dc, pen);
        ZrUserSetBkMode(m.dc, c.bkMode);
        // Green differs from both the black pen and the white surface, so a gap filled in OPAQUE
        // mode can be told from one left alone.
        ZrUserSetBkColor(m.dc, RGB(0, 255, 0));
        ZrUserMoveToEx(m.dc, 0, 0, nullptr);
        // The line covers x 0 to 29. The surface is 31 wide so that the excluded end point at x 30
        // can be checked too.
        ZrUserLineTo(m.dc, 30, 0);
        std::string row;
        for (int x = 0; x < 31; ++x) {
            COLORREF p = m.At(x, 0);
            row += p == 0 ? 'x' : p == RGB(0, 255, 0) ? 'o' : '.';
        }
        EXPECT_EQ(row, c.row) << "style " << c.style;
        // A stock pen takes the place of the test's pen, which must not be selected when it is
        // deleted.
        ZrUserSelectObject(m.dc, GetStockObject(BLACK_PEN));
        DeleteObject(pen);
    }
    // ROP2 applies to pens: XOR twice gives the surface back.
    MemDc m(5, 1, 32, RGB(10, 20, 30));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 255));
    ZrUserSelectObject(m.dc, pen);
    ZrUserSetROP2(m.dc, R2_XORPEN);
    for (int i = 0; i < 2; ++i) {
        // LineTo leaves the current position at its end point, so it has to be set back for each
        // pass. Otherwise the second line would start and end at x 5 and restore nothing.
        ZrUserMoveToEx(m.dc, 0, 0, nullptr);
        ZrUserLineTo(m.dc, 5, 0);
        // The magenta pen flips red and blue and leaves green alone: 10, 20, 30 becomes 245, 20,
        // 225 after the first pass and returns to 10, 20, 30 after the second.
        EXPECT_EQ(m.At(2, 0), i == 0 ? RGB(10 ^ 255, 20, 30 ^ 255) : RGB(10, 20, 30));
    }
    ZrUserSelectObject(m.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

// Turns the surface into one string per row, top row first: '#' is black, '+' the grey of the test
// brushes, '.' whatever else. Unpainted white and an unexpected colour therefore look the same
// here.
std::vector<std::string> Picture(const MemDc& m, int w, int h) {
    std::vector<std::string> rows;
    for (int y = 0; y < h; ++y) {
        std::string r;
        for (int x = 0; x < w; ++x) {
            COLORREF p = m.At(x, y);
            r += p == 0 ? '#' : p == RGB(128, 128, 128) ? '+' : '.';
        }
        rows.push_back(r);
    }
    return rows;
}

TEST(UserGdiTest, RectangleEllipseAndFocusRect) {
    MemDc m(8, 6, 32);
    HBRUSH gray = CreateSolidBrush(RGB(128, 128, 128));
    ZrUserSelectObject(m.dc, gray);
    // Right and bottom are exclusive, so the shape covers columns 1 to 6 and rows 1 to 4. No pen
    // was selected, so the black outline comes from the DC's default pen, and the selected brush
    // fills the inside.
    ZrUserRectangle(m.dc, 1, 1, 7, 5);
    EXPECT_EQ(Picture(m, 8, 6), (std::vector<std::string>{"........", ".######.", ".#++++#.", ".#++++#.",
                                                          ".######.", "........"}));
    MemDc e(9, 9, 32);
    ZrUserSelectObject(e.dc, gray);
    ZrUserEllipse(e.dc, 0, 0, 9, 9);
    std::vector<std::string> pic = Picture(e, 9, 9);
    // The exact curve is left open; what must hold is symmetry. Each row equals its own reverse,
    // and row y equals row 8 - y, with row 4 as the middle.
    for (int y = 0; y < 9; ++y) {
        std::string mirrored(pic[size_t(y)].rbegin(), pic[size_t(y)].rend());
        EXPECT_EQ(pic[size_t(y)], mirrored) << "row " << y;
        EXPECT_EQ(pic[size_t(y)], pic[size_t(8 - y)]);
    }
    EXPECT_EQ(pic[4], "#+++++++#");
    EXPECT_EQ(pic[0][0], '.');
    ZrUserSelectObject(m.dc, GetStockObject(WHITE_BRUSH));
    ZrUserSelectObject(e.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(gray);

    MemDc f(4, 4, 32, RGB(255, 255, 255));
    RECT r{0, 0, 4, 4};
    // The focus rectangle is a dotted XOR frame: pixel 0 of the top edge flips to black while
    // pixel 1 stays white. Because it is XOR, the same call again removes it.
    DrawFocusRect(f.dc, &r);
    EXPECT_EQ(f.At(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(f.At(1, 0), RGB(255, 255, 255));
    DrawFocusRect(f.dc, &r);
    EXPECT_EQ(f.At(0, 0), RGB(255, 255, 255)) << "drawn twice it is gone";
}

TEST(UserGdiTest, PolygonRegionPaintFrameAndClip) {
    const POINT tri[] = {{0, 0}, {8, 0}, {0, 8}};
    HRGN rgn = CreatePolygonRgn(tri, 3, ALTERNATE);
    ASSERT_NE(rgn, nullptr);
    struct Case {
        int x, y;
        BOOL in;
    };
    // The cases fit a test at pixel centres against the slanted edge x + y = 8. Pixel (6,0) has
    // its centre at 6.5 + 0.5 = 7 and is in; (7,0) reaches exactly 8, lies on the edge and is out.
    for (const Case& c : {Case{0, 0, TRUE}, Case{6, 0, TRUE}, Case{7, 0, FALSE}, Case{3, 3, TRUE},
                          Case{4, 4, FALSE}, Case{0, 6, TRUE}, Case{0, 7, FALSE}, Case{-1, 2, FALSE}}) {
        EXPECT_EQ(PtInRegion(rgn, c.x, c.y), c.in) << c.x << "," << c.y;
    }
    MemDc m(9, 9, 32);
    HBRUSH gray = CreateSolidBrush(RGB(128, 128, 128));
    ZrUserSelectObject(m.dc, gray);
    EXPECT_TRUE(PaintRgn(m.dc, rgn));
    // Painting and hit testing must agree on each pixel, including row and column 8, which lie
    // outside the triangle.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(m.At(x, y) == RGB(128, 128, 128), bool(PtInRegion(rgn, x, y))) << x << "," << y;

    HRGN box = CreateRectRgn(1, 1, 5, 4);
    MemDc fr(6, 5, 32);
    // The region spans columns 1 to 4 and rows 1 to 3. The one-pixel frame lies inside its edge,
    // which leaves the two pixels in the middle row unpainted.
    EXPECT_TRUE(FrameRgn(fr.dc, box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 1, 1));
    EXPECT_EQ(Picture(fr, 6, 5), (std::vector<std::string>{"......", ".####.", ".#..#.", ".####.", "......"}));

    // Clipping: a clip region and a clip rectangle cut fills; SaveDC and RestoreDC bring it back.
    MemDc c(6, 1, 32);
    HRGN left = CreateRectRgn(0, 0, 3, 1);
    ZrUserSelectClipRgn(c.dc, left);
    int saved = SaveDC(c.dc);
    // This narrows the clip already there rather than replacing it: columns 0 to 2 cut with 1 to 5
    // leave 1 and 2, which gives ".++...".
    ZrUserIntersectClipRect(c.dc, 1, 0, 6, 1);
    RECT all{0, 0, 6, 1};
    ZrUserFillRect(c.dc, &all, gray);
    EXPECT_EQ(Picture(c, 6, 1)[0], ".++...");
    EXPECT_TRUE(RestoreDC(c.dc, saved));
    // The same full-width fill now reaches columns 0 to 2 again, which shows that the restored
    // clip is the region selected before SaveDC.
    ZrUserFillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(Picture(c, 6, 1)[0], "###...");
    EXPECT_FALSE(RestoreDC(c.dc, 1)) << "nothing saved any more";
    ZrUserSelectObject(m.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(gray);
    DeleteObject(rgn);
    DeleteObject(box);
    DeleteObject(left);
}

TEST(UserGdiTest, DibSourcesOfEveryDepth) {
    // A 2x2 picture: top row red, blue; bottom row green, white; stored bottom-up.
    const COLORREF want[2][2] = {{RGB(255, 0, 0), RGB(0, 0, 255)}, {RGB(0, 255, 0), RGB(255, 255, 255)}};
    // BITMAPINFO declares room for a single colour. This layout puts a longer table straight after
    // the header, so a pointer to it can be cast to BITMAPINFO.
    struct Dib {
        BITMAPINFOHEADER h;
        RGBQUAD colors[16];
    };
    for (int bpp : {1, 4, 8, 24}) {
        Dib d{};
        // The colour table holds only the entries used (a full 8-bit one would be 256).
        DWORD used = bpp == 1 ? 2 : bpp == 24 ? 0 : 4;
        // The positive height of 2 is what marks the rows as stored bottom-up.
        d.h = BITMAPINFOHEADER{40, 2, 2, 1, WORD(bpp), BI_RGB, 0, 0, 0, used, 0};
        // RGBQUAD is ordered blue, green, red, reserved, so indexes 0 to 3 are red, blue, green
        // and white.
        const RGBQUAD palette[4] = {{0, 0, 255, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {255, 255, 255, 0}};
        // At 24 bits a row needs 2 * 3 = 6 bytes and is padded to 8. At the lower depths it needs
        // one or two bytes, padded to 4.
        const int stride = bpp == 24 ? 8 : 4;  // rows are whole 32-bit words
        std::vector<BYTE> bits(size_t(stride) * 2, 0);
        // Stores one pixel; row counts in storage order, so row 1 is the top of the picture. Below
        // 8 bits the leftmost pixel takes the highest bits: at 4 bits x 0 is the upper half of the
        // byte. The OR relies on the buffer starting at zero. At 24 bits the index is ignored and
        // the colour is written as blue, green, red.
        auto put = [&](int row, int x, int index, COLORREF c) {
            BYTE* r = bits.data() + row * stride;
            if (bpp == 1) r[0] |= BYTE(index << (7 - x));
            if (bpp == 4) r[0] |= BYTE(index << (x ? 0 : 4));
            if (bpp == 8) r[x] = BYTE(index);
            if (bpp == 24) r[x * 3] = GetBValue(c), r[x * 3 + 1] = GetGValue(c), r[x * 3 + 2] = GetRValue(c);
        };
        if (bpp == 1) {
            // Two colours only: black and white in a checker.
            d.colors[0] = RGBQUAD{0, 0, 0, 0};
            d.colors[1] = RGBQUAD{255, 255, 255, 0};
            // White goes to the top left and bottom right; the other two pixels keep index 0,
            // which is black.
            put(1, 0, 1, 0), put(0, 1, 1, 0);
        } else {
            for (int i = 0; i < 4; ++i) d.colors[i] = palette[i];
            put(1, 0, 0, want[0][0]), put(1, 1, 1, want[0][1]), put(0, 0, 2, want[1][0]), put(0, 1, 3, want[1][1]);
        }
        MemDc m(4, 4, 32, RGB(1, 2, 3));
        // Each source pixel becomes a 2x2 block on the 4x4 target. The return value counts source
        // rows, so it is 2 and not 4.
        EXPECT_EQ(ZrUserStretchDIBits(m.dc, 0, 0, 4, 4, 0, 0, 2, 2, bits.data(), reinterpret_cast<BITMAPINFO*>(&d),
                                      DIB_RGB_COLORS, SRCCOPY),
                  2);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                // Halving x and y gives the source pixel. In the checker equal halves mean white:
                // (1,1) maps to (0,0), white, and (2,1) to (1,0), black.
                COLORREF expect = bpp == 1 ? (((x / 2) ^ (y / 2)) ? RGB(0, 0, 0) : RGB(255, 255, 255))
                                           : want[y / 2][x / 2];
                EXPECT_EQ(m.At(x, y), expect) << bpp << " bpp at " << x << "," << y;
            }
        }
        HBITMAP bm = CreateBitmap(2, 2, 1, 32, nullptr);
        // SetDIBits needs a bitmap that is not selected into a DC, so bm is selected into one, for
        // reading back, only after this call.
        EXPECT_EQ(SetDIBits(m.dc, bm, 0, 2, bits.data(), reinterpret_cast<BITMAPINFO*>(&d), DIB_RGB_COLORS), 2);
        HDC mem = CreateCompatibleDC(nullptr);
        HGDIOBJ old = ZrUserSelectObject(mem, bm);
        EXPECT_EQ(GetPixel(mem, 0, 0), bpp == 1 ? RGB(255, 255, 255) : want[0][0]);
        EXPECT_EQ(GetPixel(mem, 1, 1), bpp == 1 ? RGB(255, 255, 255) : want[1][1]);
        ZrUserSelectObject(mem, old);
        ZrUserDeleteDC(mem);
        ZrUserDeleteObject(bm);
    }
}

TEST(UserGdiTest, BuiltInFontTextAndPatternBrush) {
    MemDc m(40, 20, 32);
    LOGFONTW lf{};
    lf.lfHeight = -13;
    HFONT font = CreateFontIndirectW(&lf);
    ZrUserSelectObject(m.dc, font);
    SIZE sz{};
    // The built-in font advances 6 pixels per character, so "abc" is 18 wide, and it is 13 high as
    // lfHeight asked.
    EXPECT_TRUE(GetTextExtentPoint32W(m.dc, u"abc", 3, &sz));
    EXPECT_EQ(sz.cx, 18);
    EXPECT_EQ(sz.cy, 13);
    TEXTMETRICW tm{};
    EXPECT_TRUE(GetTextMetricsW(m.dc, &tm));
    EXPECT_EQ(tm.tmAscent, 10);
    // Opaque text fills its box with the background colour; the glyphs take the text colour.
    ZrUserSetBkColor(m.dc, RGB(0, 0, 255));
    ZrUserSetTextColor(m.dc, RGB(255, 0, 0));
    EXPECT_TRUE(ZrUserTextOutW(m.dc, 2, 3, u"ab", 2));
    int text = 0, back = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            COLORREF c = m.At(x, y);
            // Two characters of 6 by 13 pixels drawn at (2,3) cover x 2 to 13 and y 3 to 15.
            bool inBox = x >= 2 && x < 14 && y >= 3 && y < 16;
            if (c == RGB(255, 0, 0)) ++text;
            if (c == RGB(0, 0, 255)) ++back;
            if (c != RGB(255, 255, 255)) {
                EXPECT_TRUE(inBox) << x << "," << y;
            }
        }
    EXPECT_GT(text, 10);
    // Together the two colours must account for the whole 12 by 13 box, so no pixel in it was left
    // white or given a blended colour.
    EXPECT_EQ(text + back, 12 * 13);
    // Right alignment ends the text at x; transparent mode leaves the background alone.
    MemDc r(40, 20, 32);
    ZrUserSelectObject(r.dc, font);
    ZrUserSetBkMode(r.dc, TRANSPARENT);
    ZrUserSetTextAlign(r.dc, 2 /* TA_RIGHT */);
    ZrUserTextOutW(r.dc, 30, 0, u"xy", 2);
    // Both limits start beyond the opposite side, so the first coloured pixel replaces them. "xy"
    // is 12 wide and ends at x 30, so its pixels must fall in 18 to 29.
    int minX = 40, maxX = -1;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            if (r.At(x, y) != RGB(255, 255, 255)) minX = std::min(minX, x), maxX = std::max(maxX, x);
    EXPECT_GE(minX, 18);
    EXPECT_LT(maxX, 30);
    // Both DCs hold the font, so both must let go of it before it is deleted.
    ZrUserSelectObject(m.dc, GetStockObject(SYSTEM_FONT));
    ZrUserSelectObject(r.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);

    // A pattern brush tiles its bitmap from the surface origin.
    const BYTE bits[] = {0xFF, 0, 0, 0, 0, 0, 0, 0,   // row 0: white, black (32-bit BGRA)
                         0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
    // Each pixel is blue, green, red and an unused byte, so the tile has blue and black on top,
    // black and white below.
    HBITMAP tile = CreateBitmap(2, 2, 1, 32, bits);
    HBRUSH pattern = CreatePatternBrush(tile);
    ASSERT_NE(pattern, nullptr);
    MemDc p(4, 2, 32, 0);
    RECT all{0, 0, 4, 2};
    ZrUserFillRect(p.dc, &all, pattern);
    EXPECT_EQ(p.At(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(p.At(1, 0), RGB(0, 0, 0));
    // The tile is two pixels wide, so x 2 repeats column 0. Likewise (3,1) falls on the tile's
    // (1,1), which is white.
    EXPECT_EQ(p.At(2, 0), RGB(0, 0, 255));
    EXPECT_EQ(p.At(3, 1), RGB(255, 255, 255));
    ZrUserDeleteObject(pattern);
    ZrUserDeleteObject(tile);
}

// Serves both the parent and the child: a fill in the window colour, then a red box over x 2 to 9
// and y 2 to 5 in the window's own coordinates. BeginPaint and EndPaint must be paired, since they
// mark the area as painted.
LRESULT PictureProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg != WM_PAINT) return DefWindowProcW(h, msg, wp, lp);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    ZrUserFillRect(dc, &ps.rcPaint, GetSysColorBrush(COLOR_WINDOW));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT r{2, 2, 10, 6};
    ZrUserFillRect(dc, &r, red);
    DeleteObject(red);
    EndPaint(h, &ps);
    return 0;
}

// Adapts the test decoder to libpng's size type. The pixels come back as three bytes each, red
// first, in rows without padding, which is how the caller indexes them.
std::vector<BYTE> ReadPng(const std::string& path, png_uint_32* w, png_uint_32* h) {
    unsigned width = 0, height = 0;
    std::vector<BYTE> px = zr::test::ReadPngRgb(path, &width, &height);
    *w = width, *h = height;
    return px;
}

TEST(UserGdiTest, WindowWithChildrenWrittenAsPng) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PictureProc;
    wc.lpszClassName = u"ZrPictureTest";
    RegisterClassW(&wc);
    // No message loop runs in this test, so the painting has to happen within the window calls
    // made here.
    HWND top = CreateWindowExW(0, u"ZrPictureTest", u"", WS_POPUP | WS_VISIBLE, 0, 0, 20, 12, nullptr, nullptr,
                               nullptr, nullptr);
    HWND child = CreateWindowExW(0, u"ZrPictureTest", u"", WS_CHILD | WS_VISIBLE, 12, 4, 6, 6, top, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    std::string path = ::testing::TempDir() + "zr_window.png";
    ASSERT_TRUE(ZrWriteWindowPng(top, path));
    png_uint_32 w = 0, h = 0;
    std::vector<BYTE> px = ReadPng(path, &w, &h);
    ASSERT_EQ(w, 20u);
    ASSERT_EQ(h, 12u);
    auto at = [&](int x, int y) {
        const BYTE* p = &px[(size_t(y) * w + size_t(x)) * 3];
        return RGB(p[0], p[1], p[2]);
    };
    EXPECT_EQ(at(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(at(3, 3), RGB(255, 0, 0));
    // The child's (3,3) lands at (15,7) in the parent. The parent's own box ends at x 9 and y 5,
    // so red at this point can only be the child's.
    EXPECT_EQ(at(12 + 3, 4 + 3), RGB(255, 0, 0)) << "the child's own painting, in its place";
    EXPECT_EQ(at(12, 4), RGB(255, 255, 255));
    EXPECT_EQ(ZrWindowPixel(child, 3, 3), RGB(255, 0, 0));

    // A class background erases the window before its own painting.
    WNDCLASSW plain{};
    plain.lpfnWndProc = DefWindowProcW;
    // A class background may be a system colour index plus one, cast to a brush handle. The added
    // one keeps index 0 apart from a null brush.
    plain.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_HIGHLIGHT + 1));
    plain.lpszClassName = u"ZrPlainTest";
    RegisterClassW(&plain);
    HWND bare = CreateWindowExW(0, u"ZrPlainTest", u"", WS_CHILD | WS_VISIBLE, 0, 0, 4, 4, top, nullptr, nullptr,
                                nullptr);
    ASSERT_TRUE(ZrWriteWindowPng(top, path));
    // DefWindowProcW draws no content of its own, so the highlight colour can come only from
    // erasing with the class background.
    EXPECT_EQ(ZrWindowPixel(bare, 1, 1), GetSysColor(COLOR_HIGHLIGHT));
    // The window goes first, because a class cannot be unregistered while a window of it exists.
    DestroyWindow(bare);
    UnregisterClassW(u"ZrPlainTest", nullptr);
    // Destroying the parent destroys its children as well, so child needs no call of its own and
    // its handle must be invalid afterwards.
    DestroyWindow(top);
    EXPECT_FALSE(IsWindow(child));
    std::remove(path.c_str());
    UnregisterClassW(u"ZrPictureTest", nullptr);
}

}  // namespace
