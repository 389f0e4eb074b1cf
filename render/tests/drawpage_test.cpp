// A page drawn through the application side onto the plane path and read back from the job by
// the job inspector's decoder: lines, text and a picture land where they were drawn.
#include <algorithm>
#include <cstring>
#include <set>

#include "printjob.h"
#include "renderfixture.h"
#include "testpictures.h"
#include "zr/gdi.h"
#include "zr/spooler.h"
#include "zrjob/jobparse.h"

namespace zr::test {
namespace {

class DrawPageTest : public RenderTest {
protected:
    // The job's planes of page 1, decoded; K is the last plane.
    std::vector<zrjob::Bitmap> PrintPage(const std::function<void(HDC)>& draw) {
        ZXDEVMODE dm = Devmode([&](ZXDEVMODE& d) { d.dmPrivate.FlagWord &= ~DWORD(FW_Rop_MultiColor); });
        return PrintThroughDc(kPrinter, dm, 1, [&](HDC dc, int) { draw(dc); }).planes;
    }
    static bool Ink(const zrjob::Bitmap& b, LONG x, LONG y) { return PlaneInk(b, x, y); }
};

TEST_F(DrawPageTest, LinesTextAndPictureAppearWhereDrawn) {
    std::vector<zrjob::Bitmap> planes = PrintPage([](HDC dc) {
        HPEN pen = CreatePen(PS_SOLID, 0, 0x000000);
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, 200, 300, nullptr);
        LineTo(dc, 1200, 300);
        SelectObject(dc, old);
        DeleteObject(pen);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, 0x000000);
        TextOutW(dc, 400, 600, u"HH", 2);
        // An 8 x 8 red picture stretched to 80 x 80 at (1000, 1000).
        RedDib8 red;
        StretchDIBits(dc, 1000, 1000, 80, 80, 0, 0, 8, 8, red.Pixels(), red.Info(), 0, 0x00CC0020);
        // Mirrored: the driver leaves it to the engine, which draws it through DrvCopyBits.
        StretchDIBits(dc, 1280, 1000, -80, 80, 0, 0, 8, 8, red.Pixels(), red.Info(), 0, 0x00CC0020);
    });
    ASSERT_FALSE(planes.empty());
    const zrjob::Bitmap& k = planes.back();
    EXPECT_TRUE(Ink(k, 200, 300) && Ink(k, 700, 300) && Ink(k, 1200, 300));
    EXPECT_FALSE(Ink(k, 700, 302));
    int text = 0;
    for (LONG y = 560; y < 620; ++y)
        for (LONG x = 390; x < 460; ++x) text += Ink(k, x, y);
    EXPECT_GT(text, 10);
    ASSERT_EQ(planes.size(), 4u);
    const zrjob::Bitmap &c = planes[0], &m = planes[1];
    EXPECT_TRUE(Ink(m, 1040, 1040) && !Ink(c, 1040, 1040) && !Ink(k, 1040, 1040));
    EXPECT_FALSE(Ink(m, 1085, 1040));
    EXPECT_TRUE(Ink(m, 1240, 1040) && !Ink(c, 1240, 1040) && !Ink(k, 1240, 1040));
    EXPECT_FALSE(Ink(m, 1290, 1040));
}

// Four-colour black loses its colour ink except on runs of one or two dots. A dot that ends a
// word with more words after it is tested against the word four further on; the last word of
// the plane has nothing after it, so its dot loses the colour too.
TEST_F(DrawPageTest, FourColourBlackAtTheEndOfThePlane) {
    LONG width = 0, lines = 0, last = 0, before = 0;
    // In memory order each word reads 0xF0000001: the last dot of its first byte and the first
    // four of its fourth.
    auto word = [](HDC dc, LONG x, LONG y) {
        PatBlt(dc, x + 7, y, 1, 1, PATCOPY);
        PatBlt(dc, x + 24, y, 4, 1, PATCOPY);
    };
    std::vector<zrjob::Bitmap> planes = PrintPage([&](HDC dc) {
        width = GetDeviceCaps(dc, HORZRES);
        lines = GetDeviceCaps(dc, VERTRES);
        // Rows of whole bytes; the plane's last word is the last four bytes of its last row.
        const LONG rowBytes = (width + 7) / 8;
        last = (rowBytes - 4) * 8;
        before = last - 6 * 32;  // six words before it
        HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_BRUSH));
        word(dc, last, lines - 1);
        word(dc, before, lines - 1);
        SelectObject(dc, old);
        // Some colour, so that the page has its colour planes.
        HBRUSH red = CreateSolidBrush(0x0000FF);
        const RECT r{100, 100, 120, 120};
        FillRect(dc, &r, red);
        DeleteObject(red);
    });
    ASSERT_EQ(planes.size(), 4u);
    const zrjob::Bitmap &c = planes[0], &k = planes[3];
    // The words are whole words of the plane only when it holds whole words.
    ASSERT_EQ(LONG(k.height), lines);
    ASSERT_EQ(LONG(k.rowBytes), (width + 7) / 8);
    ASSERT_EQ(k.height * k.rowBytes % 4, 0u);
    ASSERT_LT(last + 27, width);
    const LONG y = lines - 1;
    for (LONG at : {last, before}) {
        SCOPED_TRACE(at);
        for (LONG x : {7, 24, 25, 26, 27}) EXPECT_TRUE(Ink(k, at + x, y)) << x;
        for (LONG x : {24, 25, 26, 27}) EXPECT_FALSE(Ink(c, at + x, y)) << x;
    }
    EXPECT_TRUE(Ink(c, before + 7, y));  // more words follow: the lone dot keeps its colour
    EXPECT_FALSE(Ink(c, last + 7, y));   // the last word: C = 0
}

// Lines end where they were drawn to, also when they fall: each end point is inked.
TEST_F(DrawPageTest, LinesEndOnTheirEndPoints) {
    const std::pair<POINT, POINT> lines[] = {
        {{1000, 1010}, {1100, 1009}}, {{1002, 1240}, {1080, 1210}}, {{1010, 1402}, {1005, 1460}}};
    std::vector<zrjob::Bitmap> planes = PrintPage([&](HDC dc) {
        HPEN pen = CreatePen(PS_SOLID, 0, 0x000000);
        HGDIOBJ old = SelectObject(dc, pen);
        for (auto [a, b] : lines) {
            const POINT pts[2] = {a, b};
            Polyline(dc, pts, 2);
        }
        SelectObject(dc, old);
        DeleteObject(pen);
    });
    ASSERT_FALSE(planes.empty());
    const zrjob::Bitmap& k = planes.back();
    for (auto [a, b] : lines) {
        EXPECT_TRUE(Ink(k, a.x, a.y)) << a.x << "," << a.y;
        EXPECT_TRUE(Ink(k, b.x, b.y)) << b.x << "," << b.y;
    }
    // (0,10)-(100,9) ends on row 9: its last column has no ink on row 10 (a thickened line's
    // copy lies above it).
    EXPECT_FALSE(Ink(k, 1100, 1010));
    EXPECT_FALSE(Ink(k, 1006, 1460));  // (10,2)-(5,60) ends at x = 5
}

// An application pattern on a landscape page takes its phase from the brush origin and the
// logical page's size: an 8 x 8 pattern at 600 dpi is drawn twice as large (16 x 16 plane
// pixels) and, turned with the page, starts yp = 16 - (page width + y0) mod 16 plane rows and
// xp = x0 plane columns into its tile, with x0 = (8 - origin y mod 8) x 2 and y0 = (8 - origin
// x mod 8) x 2 (each 0 when the origin is a whole number of pattern cells).
TEST_F(DrawPageTest, PatternPhaseOnALandscapePage) {
    // One black pattern pixel, at (0, 0); the rest white.
    RedDib8 dib;
    std::fill(dib.Pixels(), dib.Pixels() + 8 * 8 * 3, BYTE(0xFF));
    std::fill(dib.Pixels(), dib.Pixels() + 3, BYTE(0));
    for (POINT org : {POINT{0, 0}, POINT{3, 5}}) {
        SCOPED_TRACE(testing::Message() << "origin " << org.x << "," << org.y);
        LONG pageWidth = 0;
        ZXDEVMODE dm = Devmode([](ZXDEVMODE& d) {
            d.dmPrivate.FlagWord &= ~DWORD(FW_Rop_MultiColor);
            d.dm.dmOrientation = DMORIENT_LANDSCAPE;
        });
        std::vector<zrjob::Bitmap> planes = PrintThroughDc(kPrinter, dm, 1, [&](HDC dc, int) {
            pageWidth = GetDeviceCaps(dc, HORZRES);
            HBRUSH pat = CreateDIBPatternBrushPt(dib.packed.data(), DIB_RGB_COLORS);
            SetBrushOrgEx(dc, org.x, org.y, nullptr);
            const RECT r{160, 160, 480, 480};
            FillRect(dc, &r, pat);
            DeleteObject(pat);
        }).planes;
        ASSERT_FALSE(planes.empty());
        const zrjob::Bitmap& k = planes.back();
        const LONG x0 = org.y % 8 ? (8 - org.y % 8) * 2 : 0, y0 = org.x % 8 ? (8 - org.x % 8) * 2 : 0;
        const LONG xp = x0 % 16, yp = (pageWidth + y0) % 16 ? 16 - (pageWidth + y0) % 16 : 0;
        std::set<std::pair<LONG, LONG>> seen;
        LONG inked = 0;
        for (LONG y = 0; y < LONG(k.height); ++y)
            for (LONG x = 0; x < LONG(k.width); ++x)
                if (Ink(k, x, y)) {
                    seen.insert({(x + xp) % 16, (y + yp) % 16});
                    ++inked;
                }
        ASSERT_GT(inked, 0);
        // Turned with the page (a quarter counter-clockwise), pattern pixel (0, 0) is the 2 x 2
        // block at tile columns 0-1, rows 14-15.
        const std::set<std::pair<LONG, LONG>> block = {{0, 14}, {0, 15}, {1, 14}, {1, 15}};
        EXPECT_EQ(seen, block);
    }
}

// A black application pattern 6 pixels wide (12 plane pixels at 600 dpi, not a whole number of
// bytes) fills its whole rectangle: no column of any tile is lost.
TEST_F(DrawPageTest, NarrowPatternFillsEveryColumn) {
    RedDib8 dib;  // made 6 x 6 below: rows of 18 pixel bytes padded to 20
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.packed.data());
    h->biWidth = 6;
    h->biHeight = -6;
    std::fill(dib.Pixels(), dib.Pixels() + 6 * 20, BYTE(0));
    const RECT r{204, 101, 216, 117};  // one tile wide, starting half a byte in
    std::vector<zrjob::Bitmap> planes = PrintPage([&](HDC dc) {
        HBRUSH pat = CreateDIBPatternBrushPt(dib.packed.data(), DIB_RGB_COLORS);
        FillRect(dc, &r, pat);
        DeleteObject(pat);
    });
    ASSERT_FALSE(planes.empty());
    const zrjob::Bitmap& k = planes.back();
    for (LONG y = r.top - 2; y < r.bottom + 2; ++y)
        for (LONG x = r.left - 2; x < r.right + 2; ++x) {
            const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            ASSERT_EQ(Ink(k, x, y), inside) << x << "," << y;
        }
}

}  // namespace
}  // namespace zr::test
