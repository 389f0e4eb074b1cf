// Scanline lists and styled polylines on the colour band.
#include <random>
#include <set>

#include "host.h"
#include "ops.h"

using namespace zrva32;
using conv32test::Band;
using conv32test::Bit;
using conv32test::Caller;
using conv32test::Pattern;

namespace {

// Bits 16 to 23 hold the truth table that Rop3Bits indexes with pattern, source and destination:
// 0xF0 gives the pattern itself and 0x5A gives pattern XOR destination.
constexpr DWORD kPatCopy = 0x00F00021, kPatInvert = 0x005A0049;

// An 8 x 8-pixel pattern tile set with C and K ink everywhere (tile bytes 0xFF).
struct Ink {
    // Each tile is 1 byte wide and 8 rows high. Planes 1 and 2 keep the zeros that Caller starts
    // with, so only planes 0 and 3 carry ink.
    Pattern p{1, 8};
    Ink() { p.Solid(0, 0xFF), p.Solid(3, 0xFF); }
};

// Fills the tile fields at offsets given by the caller, because the scanline and polyline records
// keep them in different places. Both address lists point to the same tiles, so the expected
// pixels do not depend on which list is used.
void PutTiles(Caller& b, const Pattern& p, size_t fg, size_t bg, size_t rowSize, size_t widths, size_t heights) {
    for (int i = 0; i < 4; ++i) {
        b.Put32(fg + 4 * i, p.Tile(i));
        b.Put32(bg + 4 * i, p.Tile(i));
        b.Put32(widths + 4 * i, 8);
        b.Put32(heights + 4 * i, 8);
    }
    b.Put32(rowSize, 8);
}

// The (column, row) of every inked pixel of one band plane.
std::set<std::pair<int, int>> InkedPixels(const Band& band, int plane) {
    std::set<std::pair<int, int>> s;
    for (int r = 0; r < band.rows; ++r)
        for (int c = 0; c < 8 * band.stride; ++c)
            if (band.Pixel(plane, c, r)) s.insert({c, r});
    return s;
}

// The 136-byte record for scanline fills, with a band of rows by 8 * stride pixels whose origin is
// (left, top). Right and bottom are stored as exclusive edges. Fields not set here stay 0, which
// leaves clipping (72) and turning (84) off until a test sets them.
struct Scan {
    Band band;
    Ink ink;
    Caller block{136};
    Scan(int rows, int stride, SHORT left = 0, SHORT top = 0) : band(rows, stride) {
        for (int i = 0; i < 4; ++i) block.Put32(4 * i, band.Plane(i));
        PutTiles(block, ink.p, 16, 32, 88, 92, 108);
        block.Put32(48, DWORD(stride));
        block.Put16(56, WORD(left)), block.Put16(58, WORD(top));
        block.Put16(60, WORD(left + 8 * stride)), block.Put16(62, WORD(top + rows));
        block.Put32(76, 600), block.Put32(80, 600);
    }
    // Entries are packed 16-bit values: the number of x values, top, bottom, the x values, then
    // the number again. Bottom and each right x are exclusive. The count argument is the number of
    // entries, not of values.
    void Run(const std::vector<SHORT>& entries, DWORD count, DWORD rop = kPatCopy) {
        Caller e(entries.size() * 2);
        for (size_t i = 0; i < entries.size(); ++i) e.Put16(2 * i, WORD(entries[i]));
        block.Put32(124, count);
        CDTtoCDB32_PolyScanLine(block.addr(), e.addr(), rop, 0, 0);
    }
    std::set<std::pair<int, int>> Inked(int plane = 3) const { return InkedPixels(band, plane); }
};

std::set<std::pair<int, int>> Rect(int x, int y, int w, int h) {
    std::set<std::pair<int, int>> s;
    for (int r = y; r < y + h; ++r)
        for (int c = x; c < x + w; ++c) s.insert({c, r});
    return s;
}

}  // namespace

TEST(PolyScanLine, AdjacentIdenticalEntriesAreFilledOnce) {
    // Under PATINVERT a second fill of the same pixels would undo the first.
    Scan s(16, 4);
    // The first entry covers row 10 and the second row 11, both with x 5 to 8, so the result is 4
    // wide and 2 high.
    s.Run({2, 10, 11, 5, 9, 2, 2, 11, 12, 5, 9, 2}, 2, kPatInvert);
    EXPECT_EQ(s.Inked(0), Rect(5, 10, 4, 2));
}

TEST(PolyScanLine, SpansFromEntries) {
    Scan s(16, 4, 100, 50);
    // Count 3: one span, the third x is ignored; then a two-span entry.
    s.Run({3, 52, 54, 104, 110, 120, 3, 4, 60, 62, 100, 102, 106, 107, 4}, 2);
    auto want = Rect(4, 2, 6, 2);
    for (auto p : Rect(0, 10, 2, 2)) want.insert(p);
    for (auto p : Rect(6, 10, 1, 2)) want.insert(p);
    EXPECT_EQ(s.Inked(), want);
    EXPECT_TRUE(s.band.mem.GuardsIntact());
}

TEST(PolyScanLine, ClipTurnAndDoubling) {
    {
        Scan s(16, 4);
        // The clip rectangle is left 3, top 0, right 6, bottom 16. It cuts the span 0 to 9 down to
        // columns 3 to 5.
        s.block.Put16(64, 3), s.block.Put16(66, 0), s.block.Put16(68, 6), s.block.Put16(70, 16);
        s.block.Put32(72, 1);
        s.Run({2, 1, 3, 0, 10, 2}, 1);
        EXPECT_EQ(s.Inked(), Rect(3, 1, 3, 2));
    }
    {
        // A band 100 high and 8 wide, drawn turned into planes of 100 pixels by 8 rows.
        Scan s(8, 13);
        s.block.Put16(60, 8), s.block.Put16(62, 100);
        s.block.Put32(84, 1);
        // When turned, x becomes the row and y counts back from the last column: y 0 lands in
        // column 99 - 0 = 99, and x 0 to 3 become rows 0 to 3. The stride of 13 bytes has room for
        // 104 pixels, of which 100 are used.
        s.Run({2, 0, 1, 0, 4, 2}, 1);
        EXPECT_EQ(s.Inked(), Rect(99, 0, 1, 4));
    }
    {
        Scan s(16, 2);
        // With 1200 here against 600 at offset 76, each row is drawn twice: rows 3 and 4 become
        // rows 6 to 9, while x stays as it is.
        s.block.Put32(80, 1200);
        s.Run({2, 3, 5, 1, 4, 2}, 1);
        EXPECT_EQ(s.Inked(), Rect(1, 6, 3, 4));
    }
}

TEST(PolyScanLine, RandomSpansStayInsideTheirRectangles) {
    std::mt19937 rng(41);
    for (int n = 0; n < 200; ++n) {
        Scan s(16, 5);
        s.ink.p.tiles.Randomise(rng);
        s.band.mem.Randomise(rng);
        const auto before = s.band.mem.Bytes();
        // x0 is at most 38 and x1 lies between x0 + 1 and 40, so a span is never empty and never
        // leaves the 40 pixels. The rows are drawn the same way within 16.
        const SHORT x0 = SHORT(rng() % 39), x1 = SHORT(x0 + 1 + rng() % (40 - x0));
        const SHORT top = SHORT(rng() % 15), bottom = SHORT(top + 1 + rng() % (16 - top));
        // None of these operators reads a source; they combine only pattern and destination.
        const DWORD rops[] = {kPatCopy, kPatInvert, 0x00A000C9, 0x00550009, 0x00FA0089, 0x00AA0029};
        s.Run({2, top, bottom, x0, x1, 2}, 1, rops[rng() % 6]);
        for (int i = 0; i < 4; ++i)
            for (int r = 0; r < 16; ++r)
                for (int c = 0; c < 40; ++c)
                    if (!(c >= x0 && c < x1 && r >= top && r < bottom)) {
                        // A plane takes 16 * 5 = 80 bytes. Only pixels outside the rectangle are
                        // compared; what the operator does inside is not checked here.
                        ASSERT_EQ(s.band.Pixel(i, c, r), Bit(before.data() + size_t(i * 80 + r * 5), c));
                    }
        ASSERT_TRUE(s.band.mem.GuardsIntact());
    }
}

namespace {

// The 200-byte record for polylines, whose fields lie at other offsets than in Scan. The width is
// in pixels and is rounded up to whole bytes for the stride.
struct Line {
    Band band;
    Ink ink;
    Caller block{200};
    Line(int rows, int width) : band(rows, (width + 7) >> 3) {
        for (int i = 0; i < 4; ++i) block.Put32(4 * i, band.Plane(i));
        PutTiles(block, ink.p, 16, 32, 84, 88, 104);
        block.Put16(52, 0), block.Put16(54, 0), block.Put16(56, WORD(width)), block.Put16(58, WORD(rows));
        block.Put32(72, 600), block.Put32(76, 600);
        block.Put32(140, DWORD(rows)), block.Put32(144, DWORD(width));
    }
    // Lengths alternate between drawn and skipped pixels. Without this call the count stays 0 and
    // the line is solid.
    void Dashes(const std::vector<WORD>& d) {
        block.Put16(152, WORD(d.size()));
        for (size_t i = 0; i < d.size(); ++i) block.Put16(154 + 2 * i, d[i]);
    }
    void Run(const std::vector<SHORT>& xy, DWORD rop = kPatCopy) {
        Caller pts(xy.size() * 2);
        for (size_t i = 0; i < xy.size(); ++i) pts.Put16(2 * i, WORD(xy[i]));
        // Stores the number of points, which is half the number of coordinates.
        block.Put32(120, DWORD(xy.size() / 2));
        CDTtoCDB32_PolyLine(block.addr(), rop, pts.addr(), 0);
    }
    std::set<std::pair<int, int>> Inked(int plane = 3) const { return InkedPixels(band, plane); }
};

}  // namespace

TEST(PolyLine, DashesCarryOverAndTheEdgeIsOutside) {
    Line l(8, 16);
    l.Dashes({2, 1});
    // Two pixels on and one off give x 0 and 1 drawn, 2 skipped, and 3 drawn again as the pattern
    // restarts. The end point belongs to the line.
    l.Run({0, 5, 3, 5});
    EXPECT_EQ(l.Inked(), (std::set<std::pair<int, int>>{{0, 5}, {1, 5}, {3, 5}}));
    Line edge(8, 16);
    // The band ends at x 16, so 16 and 17 are dropped and do not wrap into the next row.
    edge.Run({14, 1, 17, 1});
    EXPECT_EQ(edge.Inked(), (std::set<std::pair<int, int>>{{14, 1}, {15, 1}}));
}

TEST(PolyLine, SharedPointsAreDrawnTwice) {
    Line l(8, 16);
    l.Run({1, 1, 4, 1, 4, 5}, kPatInvert);
    // C ink is inverted by each dot: the shared point (4, 1), drawn twice, ends without ink.
    std::set<std::pair<int, int>> once;
    for (int x = 1; x <= 3; ++x) once.insert({x, 1});
    for (int y = 2; y <= 5; ++y) once.insert({4, y});
    EXPECT_EQ(l.Inked(0), once);
}

TEST(PolyLine, SlopedSegments) {
    Line l(16, 16);
    // y is x * 2 / 6 rounded to the nearest row: x 1 gives 0.33 and row 0, x 2 gives 0.67 and row
    // 1, x 5 gives 1.67 and row 2.
    l.Run({0, 0, 6, 2});  // x-major
    EXPECT_EQ(l.Inked(), (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}}));
    Line m(16, 16);
    m.Run({0, 0, 2, 5});  // y-major
    EXPECT_EQ(m.Inked(), (std::set<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}));
    Line d(16, 16);
    d.Run({5, 1, 2, 4});  // diagonal, backwards
    EXPECT_EQ(d.Inked(), (std::set<std::pair<int, int>>{{5, 1}, {4, 2}, {3, 3}, {2, 4}}));
}

TEST(PolyLine, WidePenAndClip) {
    Line l(8, 16);
    // The value 1 widens each dot to 2 x 2 pixels, growing right and down from the point.
    l.block.Put32(124, 1);
    l.Run({3, 2, 3, 2});
    EXPECT_EQ(l.Inked(), Rect(3, 2, 2, 2));
    Line c(8, 16);
    c.block.Put32(68, 1);
    c.block.Put16(60, 2), c.block.Put16(62, 0), c.block.Put16(64, 5), c.block.Put16(66, 8);
    c.Run({0, 3, 9, 3});
    EXPECT_EQ(c.Inked(), Rect(2, 3, 3, 1));
}

TEST(PolyScanLine, ZeroTileSizesAndNegativeOriginsAreDefined) {
    Scan s(8, 2);
    // A remainder by a zero tile size is undefined in C++, so the code under test has to treat
    // this case separately. The negative pattern origin passed below is part of the same check.
    for (int i = 0; i < 4; ++i) s.block.Put32(92 + 4 * i, 0), s.block.Put32(108 + 4 * i, 0);
    Caller e(12);
    const SHORT entry[6] = {2, 1, 3, 2, 9, 2};
    for (int i = 0; i < 6; ++i) e.Put16(2 * size_t(i), WORD(entry[i]));
    s.block.Put32(124, 1);
    // Every plane takes the first byte of its tile.
    CDTtoCDB32_PolyScanLine(s.block.addr(), e.addr(), kPatCopy, DWORD(-13), 0);
    EXPECT_EQ(s.Inked(), Rect(2, 1, 7, 2));
    EXPECT_TRUE(s.band.mem.GuardsIntact());
}
