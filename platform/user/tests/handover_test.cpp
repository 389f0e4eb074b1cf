// A memory DC driven only through the standard GDI names: the printer GDI's functions must hand
// this side's DCs and objects over, so that what is drawn lands on the bitmap and reads back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zr/usergdi.h"
#include "zrwin.h"

namespace {

// Draws into 32-bit memory DCs through the plain GDI calls and checks what GetPixel reads back.
// Each test selects its own bitmap into a fresh DC, paints it white, draws with selected pens,
// brushes or a font, then puts the old objects back before the bitmap and DC are deleted. The
// first test compares whole pictures as rows of letters, the second counts text and background
// pixels. The bitmap has to be selected before drawing, since a new memory DC has a single pixel
// to draw on.
constexpr COLORREF kWhite = RGB(255, 255, 255);

std::vector<std::string> Picture(HDC dc, int w, int h) {
    std::vector<std::string> rows;
    for (int y = 0; y < h; ++y) {
        std::string row;
        for (int x = 0; x < w; ++x) {
            COLORREF c = GetPixel(dc, x, y);
            // A colour outside the three expected ones becomes '?', so a blended or misplaced
            // pixel shows up in the row comparison.
            row += c == kWhite ? '.' : c == RGB(255, 0, 0) ? 'r' : c == RGB(0, 0, 255) ? 'b' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(UserHandOverTest, PenBrushRectangleFillRectAndTextThroughTheStandardNames) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    HBITMAP bm = CreateBitmap(10, 6, 1, 32, nullptr);
    HGDIOBJ oldBitmap = SelectObject(dc, bm);
    EXPECT_NE(oldBitmap, nullptr) << "a memory DC starts with its own 1x1 bitmap";
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);

    HBRUSH white = CreateSolidBrush(kWhite);
    RECT all{0, 0, 10, 6};
    EXPECT_NE(FillRect(dc, &all, white), 0);

    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ oldPen = SelectObject(dc, red);
    HGDIOBJ oldBrush = SelectObject(dc, blue);
    EXPECT_NE(oldPen, nullptr);
    EXPECT_NE(oldBrush, nullptr);
    // The right and bottom edges are excluded: the red outline runs over columns 1 to 5 and rows 1
    // to 4, leaving blue in columns 2 to 4 of rows 2 and 3.
    EXPECT_TRUE(Rectangle(dc, 1, 1, 6, 5));
    RECT inner{7, 1, 9, 3};
    EXPECT_NE(FillRect(dc, &inner, blue), 0);
    EXPECT_EQ(Picture(dc, 10, 6), (std::vector<std::string>{"..........", ".rrrrr.bb.", ".rbbbr.bb.", ".rbbbr....",
                                                            ".rrrrr....", ".........."}));
    // The old objects come back as they were selected.
    EXPECT_EQ(SelectObject(dc, oldPen), red);
    EXPECT_EQ(SelectObject(dc, oldBrush), blue);

    // Clipping set through the standard names bounds a later fill.
    EXPECT_NE(IntersectClipRect(dc, 0, 0, 2, 6), ERROR);
    EXPECT_NE(FillRect(dc, &all, white), 0);
    EXPECT_EQ(Picture(dc, 10, 6)[2], "..bbbr.bb.");
    EXPECT_NE(SelectClipRgn(dc, nullptr), ERROR);

    EXPECT_TRUE(DeleteObject(red));
    EXPECT_TRUE(DeleteObject(blue));
    EXPECT_TRUE(DeleteObject(white));
    // The bitmap leaves the DC before it is deleted, because GDI does not delete a bitmap that is
    // still selected.
    EXPECT_EQ(SelectObject(dc, oldBitmap), bm);
    EXPECT_TRUE(DeleteObject(bm)) << "a bitmap is this side's object";
    EXPECT_TRUE(DeleteDC(dc));
}

TEST(UserHandOverTest, TextAttributesAndTextOutThroughTheStandardNames) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateBitmap(40, 20, 1, 32, nullptr);
    HGDIOBJ oldBitmap = SelectObject(dc, bm);
    HBRUSH white = CreateSolidBrush(kWhite);
    RECT all{0, 0, 40, 20};
    FillRect(dc, &all, white);
    LOGFONTW lf{};
    // A negative height asks for a character height of 13 pixels rather than a cell height.
    lf.lfHeight = -13;
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ oldFont = SelectObject(dc, font);

    SetTextColor(dc, RGB(255, 0, 0));
    // SetTextColor returns the previous colour, so the first call plants the value this one
    // checks.
    EXPECT_EQ(SetTextColor(dc, RGB(255, 0, 0)), RGB(255, 0, 0)) << "the DC keeps the colour set";
    SetBkColor(dc, RGB(0, 0, 255));
    EXPECT_TRUE(TextOutW(dc, 2, 3, u"ab", 2));
    int text = 0, back = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            COLORREF c = GetPixel(dc, x, y);
            text += c == RGB(255, 0, 0);
            back += c == RGB(0, 0, 255);
            if (c != kWhite) {
                // Two characters, each 6 wide and 13 high, drawn from (2, 3) may touch columns 2
                // to 13 and rows 3 to 15.
                EXPECT_TRUE(x >= 2 && x < 14 && y >= 3 && y < 16) << x << "," << y;
            }
        }
    EXPECT_GT(text, 10);
    // Just the two exact colours are counted, so a blended edge pixel would bring the sum below
    // 156.
    EXPECT_EQ(text + back, 12 * 13) << "opaque text fills its box";

    // Transparent mode, set through SetBkMode, leaves the background alone.
    FillRect(dc, &all, white);
    // The returned OPAQUE also confirms the mode that the first TextOutW relied on without setting
    // it.
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    EXPECT_TRUE(TextOutW(dc, 2, 3, u"ab", 2));
    back = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) back += GetPixel(dc, x, y) == RGB(0, 0, 255);
    EXPECT_EQ(back, 0);

    SelectObject(dc, oldFont);
    DeleteObject(font);
    DeleteObject(white);
    SelectObject(dc, oldBitmap);
    DeleteObject(bm);
    DeleteDC(dc);
}

}  // namespace
