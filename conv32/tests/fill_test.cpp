// Pattern fills, mono bitmaps, text and dithered colour tiles on the colour band.
#include <random>

#include "cmsbind.h"
#include "host.h"
#include "ops.h"
#include "zrmod/cmstest.h"

using namespace zrva32;
using conv32test::Band;
using conv32test::Bit;
using conv32test::Caller;
using conv32test::Pattern;

namespace {

// kDandPInk shares its high word with kDandP, so code telling them apart has to compare the whole
// value.
constexpr DWORD kPatCopy = 0x00F00021, kPatInvert = 0x005A0049, kDstInvert = 0x00550009, kDandP = 0x00A000C9,
                kDandPInk = 0x00A0FFFF, kSrcCopy = 0x00CC0020, kSrcAnd = 0x008800C6, kSrcPaint = 0x00EE0086,
                kMergePaint = 0x00BB0226, kMergeCopy = 0x00C000CA, kNop = 0x00AA0029;

// Fill block of a rectangle, with tiles of both patterns.
Caller FillBlock(const Band& band, const Pattern& fg, const Pattern& bg, int x, int y, int w, int h,
                 bool transparent = false, DWORD shift = 0) {
    // The block opens with three tables of four addresses: band planes at 0, foreground tiles at
    // 16, background tiles at 32. The scalar fields follow from 48.
    Caller b(96);
    for (int i = 0; i < 4; ++i) {
        b.Put32(4 * i, band.Plane(i));
        b.Put32(16 + 4 * i, fg.Tile(i));
        b.Put32(32 + 4 * i, bg.Tile(i));
    }
    // The span is given both in pixels and in bytes. For x = 3 and w = 10 the first byte is 0 with
    // start bit 3, the end bit is 13 & 7 = 5 and the last byte is 12 >> 3 = 1. An end bit of 0
    // means that the span stops on a byte boundary.
    b.Put32(48, DWORD(x)), b.Put32(52, DWORD(y)), b.Put32(56, DWORD(x >> 3)), b.Put32(60, DWORD(x & 7));
    b.Put32(64, DWORD((x + w) & 7)), b.Put32(68, DWORD((x + w - 1) >> 3)), b.Put32(72, DWORD(w));
    b.Put32(76, DWORD(h)), b.Put32(80, DWORD(band.stride)), b.Put32(84, transparent ? 1 : 0), b.Put32(92, shift);
    return b;
}

// Every pixel of the band outside the rectangle is as it was.
void ExpectOutsideKept(const Band& band, const std::vector<BYTE>& before, int x, int y, int w, int h) {
    // Compares all four planes bit by bit with the snapshot, which must have been taken after the
    // band was filled. A failed ASSERT leaves this helper but not the test that called it.
    for (int i = 0; i < 4; ++i)
        for (int r = 0; r < band.rows; ++r)
            for (int c = 0; c < 8 * band.stride; ++c) {
                if (c >= x && c < x + w && r >= y && r < y + h) continue;
                ASSERT_EQ(band.Pixel(i, c, r),
                          Bit(before.data() + size_t(i * band.rows * band.stride + r * band.stride), c))
                    << "plane " << i << " at " << c << "," << r;
            }
    ASSERT_TRUE(band.mem.GuardsIntact());
}

// Besides the pattern codes the list has kNop, the ink-only code and a source code, so the tests
// that draw from it cover those paths as well.
const DWORD kFillRops[] = {kNop,       kDstInvert, 0x00000042, kPatCopy,   0x00FF0062, kDandP,
                           kPatInvert, 0x000500A9, 0x000A0329, 0x000F0001, 0x00500325, 0x005F00E9,
                           kDandPInk,  0x00A50065, 0x00AF0229, 0x00F50225, 0x00FA0089, kSrcCopy};

}  // namespace

// Checks nothing about the painted pixels, just that random rectangles, operations, hatches and
// phases leave the rest of the band alone. The fixed seed gives the generator the same sequence on
// each run.
TEST(CDTtoCDB32, PixelsOutsideTheRectangleStayUntouched) {
    std::mt19937 rng(21);
    Pattern fg(3, 5), bg(3, 5);
    fg.tiles.Randomise(rng), bg.tiles.Randomise(rng);
    Caller hatch(8);
    hatch.Randomise(rng);
    for (int n = 0; n < 300; ++n) {
        Band band(12, 5);
        band.mem.Randomise(rng);
        const auto before = band.mem.Bytes();
        const int x = int(rng() % 39), y = int(rng() % 12);
        // The band is 40 pixels by 12 rows. The limits depend on x and y, so the rectangle stays
        // inside it and is at least 1 x 1.
        const int w = 1 + int(rng() % (40 - x)), h = 1 + int(rng() % (12 - y));
        const bool hatched = rng() & 1, transparent = rng() & 1;
        const Caller blk = FillBlock(band, fg, bg, x, y, w, h, transparent, rng() % 2);
        // The values stay inside the 3-byte by 5-row tile: 0 to 2 for byte steps, and multiples of
        // 3 up to 12 for row starts.
        fg.cdt.Put32(0, rng() % 3), fg.cdt.Put32(32, 3 * (rng() % 5)), fg.cdt.Put32(68, rng() % 3);
        CDTtoCDB32(blk.addr(), kFillRops[rng() % std::size(kFillRops)], fg.cdt.addr(), rng() % 16,
                   hatched ? hatch.addr() : 0);
        ExpectOutsideKept(band, before, x, y, w, h);
    }
}

TEST(CDTtoCDB32, TileStepsWithPhaseAndWidth) {
    Pattern fg(3, 1), bg(3, 1);
    // Each tile byte names its plane in the high digit and its column in the low one, so a wrong
    // plane or a wrong step can be told from the result.
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) fg.TileRow(i, 0)[k] = BYTE(0x10 * i + k);
    for (int i = 0; i < 4; ++i) fg.cdt.Put32(4 * i, 2);  // x phase 2
    Band band(1, 5);
    const Caller blk = FillBlock(band, fg, bg, 0, 0, 40, 1);
    CDTtoCDB32(blk.addr(), kPatCopy, fg.cdt.addr(), 0, 0);
    // From phase 2 the 3-byte tile gives columns 2, 0, 1, 2, 0 over the five band bytes, wrapping
    // after its last column.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(band.mem.Bytes(size_t(i * 5), 5),
                  (std::vector<BYTE>{BYTE(0x10 * i + 2), BYTE(0x10 * i), BYTE(0x10 * i + 1), BYTE(0x10 * i + 2),
                                     BYTE(0x10 * i)}));
}

TEST(CDTtoCDB32, SpanOnWholeBytesKeepsEdgePixels) {
    Pattern fg(1, 1), bg(1, 1);  // all-zero pattern: PATCOPY clears the span
    Band band(1, 2);
    std::memset(band.mem.p(), 0xFF, band.mem.size());
    const Caller blk = FillBlock(band, fg, bg, 3, 0, 10, 1);
    CDTtoCDB32(blk.addr(), kPatCopy, fg.cdt.addr(), 0, 0);
    for (int i = 0; i < 4; ++i) {
        // The span covers pixels 3 to 12. Byte 0 keeps its first three pixels, 0xE0, and byte 1
        // loses its first five and keeps 0x07.
        EXPECT_EQ(band.Row(i, 0)[0], 0xE0);
        EXPECT_EQ(band.Row(i, 0)[1], 0x07);
    }
}

TEST(CDTtoCDB32, HatchRowsFollowTheScaleCode) {
    Caller hatch(8);
    // A clear hatch bit marks a line, so the row of zeros is the one that gets painted.
    for (int r = 0; r < 8; ++r) hatch.p()[r] = BYTE(r == 0 ? 0x00 : 0xFF);  // only row 0 is hatch line
    for (DWORD scale : {2u, 1u}) {
        Pattern fg(1, 1, scale), bg(1, 1);
        fg.Solid(3, 0xFF);
        Band band(8, 1);
        // Transparent, so rows off the line stay at the band's initial zero.
        const Caller blk = FillBlock(band, fg, bg, 0, 0, 8, 8, true);
        CDTtoCDB32(blk.addr(), kPatCopy, fg.cdt.addr(), 0, hatch.addr());
        // One hatch row covers four band rows at scale 2 and two at scale 1.
        const int lines = scale == 2 ? 4 : 2;
        for (int r = 0; r < 8; ++r) EXPECT_EQ(band.Row(3, r)[0], r < lines ? 0xFF : 0x00) << scale << " row " << r;
    }
}

TEST(CDTtoCDB32, KeyBlackAndItsInkOnlyCode) {
    Pattern fg(1, 1), bg(1, 1);
    fg.Solid(0, 0x33), fg.Solid(3, 0xF0);
    for (DWORD rop : {kDandP, kDandPInk}) {
        Band band(1, 1);
        band.Row(0, 0)[0] = 0xFF;
        const Caller blk = FillBlock(band, fg, bg, 0, 0, 8, 1);
        CDTtoCDB32(blk.addr(), rop, fg.cdt.addr(), 0, 0);
        if (rop == kDandP) {
            // C is cleared where K prints, 0xFF & ~0xF0 = 0x0F, and the tile's own C ink of 0x33
            // is not added.
            EXPECT_EQ(band.Row(0, 0)[0], 0x0F);
            EXPECT_EQ(band.Row(3, 0)[0], 0xF0);
        } else {
            // The band byte is full already, so the added 0x33 cannot be seen; what this shows is
            // that C was not cleared under K.
            EXPECT_EQ(band.Row(0, 0)[0], 0xFF | 0x33);
            EXPECT_EQ(band.Row(3, 0)[0], 0xF0);
        }
    }
}

TEST(CDTtoCDB32, PatInvertTurnsKTheOtherWay) {
    Pattern fg(1, 1), bg(1, 1);
    fg.Solid(3, 0xF0);
    Band band(1, 1);
    const Caller blk = FillBlock(band, fg, bg, 0, 0, 8, 1);
    CDTtoCDB32(blk.addr(), kPatInvert, fg.cdt.addr(), 0, 0);
    // K comes out as the inverse of the XOR, ~(0x00 ^ 0xF0) = 0x0F, while C, with no ink in band
    // or tile, stays 0 as in a plain XOR.
    EXPECT_EQ(band.Row(3, 0)[0], 0x0F);
    EXPECT_EQ(band.Row(0, 0)[0], 0x00);
}

// Runs the whole list of codes but one and looks at the pixels between hatch lines, which must
// keep their random start value whatever the operation. Pixels on the lines are skipped.
TEST(CDTtoCDB32, TransparentHatchKeepsPixelsOffTheLines) {
    std::mt19937 rng(22);
    Caller hatch(8);
    hatch.Randomise(rng);
    Pattern fg(2, 2), bg(2, 2);
    fg.tiles.Randomise(rng);
    for (DWORD rop : kFillRops) {
        if (rop == kDstInvert) continue;  // the hatch does not apply to it
        Band band(16, 4);
        band.mem.Randomise(rng);
        const auto before = band.mem.Bytes();
        const Caller blk = FillBlock(band, fg, bg, 0, 0, 32, 16, true);
        CDTtoCDB32(blk.addr(), rop, fg.cdt.addr(), 0, hatch.addr());
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 32; ++c) {
                // The 8 x 8 hatch is drawn at double size and repeats after 16 pixels: row 5,
                // column 7 reads hatch row 2, bit 3.
                const bool line = !Bit(hatch.p(size_t((r & 15) / 2)), (c / 2) & 7);
                if (line) continue;
                for (int i = 0; i < 4; ++i)
                    ASSERT_EQ(band.Pixel(i, c, r), Bit(before.data() + size_t(i * 64 + r * 4), c)) << std::hex << rop;
            }
    }
}

namespace {

// Fields not set here, among them the glyph origin, the horizontal shift and the replace and merge
// flags, are left at zero. With both flags zero, TEXTtoCDB32 overwrites.
Caller TextBlock(const Band& band, const Pattern& p, int x, int y, int w, int h, DWORD columnSize, DWORD vShift) {
    Caller b(84);
    for (int i = 0; i < 4; ++i) b.Put32(4 * i, band.Plane(i)), b.Put32(16 + 4 * i, p.Tile(i));
    b.Put32(32, DWORD(band.stride)), b.Put32(36, columnSize), b.Put32(48, DWORD(x)), b.Put32(52, DWORD(y));
    // The 7 at offset 64 is the column mask: the glyph moves to its next column after 8 pixels.
    b.Put32(56, DWORD(w)), b.Put32(60, DWORD(h)), b.Put32(64, 7), b.Put32(72, vShift);
    return b;
}

}  // namespace

TEST(TEXTtoCDB32, GlyphThroughPatternAndVerticalShift) {
    // A 16 x 3 glyph: two columns of three scanlines.
    Caller glyph(6);
    // The first three bytes are the left column from top to bottom, the last three the right one,
    // so the top scanline reads 0x81 0x01.
    glyph.Fill({0x81, 0xFF, 0x00, 0x01, 0x80, 0xF0});
    Pattern p(1, 1);
    p.Solid(1, 0xFF), p.Solid(3, 0xAA);
    for (DWORD shift : {0u, 1u}) {
        Band band(8, 3);
        std::mt19937 rng(23);
        band.mem.Randomise(rng);
        const auto before = band.mem.Bytes();
        // A shift of 1 draws each scanline twice, so three scanlines fill six rows.
        const int rows = shift ? 6 : 3;
        const Caller blk = TextBlock(band, p, 5, 1, 16, rows, 3, shift);
        TEXTtoCDB32(glyph.addr(), blk.addr(), p.cdt.addr());
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < 16; ++c) {
                const int scan = r >> shift;
                const bool g = Bit(glyph.p(size_t((c >> 3) * 3 + scan)), c & 7);
                for (int i = 0; i < 4; ++i) {
                    const bool old = Bit(before.data() + size_t(i * 24 + (1 + r) * 3), 5 + c);
                    // Plane 1 is solid. In K, 0xAA inks the even band columns, counted from the
                    // band's edge and not the glyph's. Planes 0 and 2 have no ink, so glyph pixels
                    // must be cleared there, which tells overwriting from merging.
                    const bool ink = i == 1 || (i == 3 && ((5 + c) % 2 == 0));
                    ASSERT_EQ(band.Pixel(i, 5 + c, 1 + r), g ? ink : old) << shift << " " << r << "," << c;
                }
            }
        ExpectOutsideKept(band, before, 5, 1, 16, rows);
    }
}

namespace {

// A band, a mono source and the parameter block that ties them together. Both colour tables start
// with the same tiles; a test that needs two different colours replaces the ones at 16 and 32.
// Place has to be called before the block is used.
struct MonoSetup {
    Band band{6, 4};
    Pattern colours{1, 1}, brush{1, 1};
    Caller source{6 * 4}, block{172}, hatch{8};
    MonoSetup() {
        for (int i = 0; i < 4; ++i) {
            block.Put32(4 * i, band.Plane(i));
            block.Put32(16 + 4 * i, colours.Tile(i));
            block.Put32(32 + 4 * i, colours.Tile(i));
            block.Put32(48 + 4 * i, brush.Tile(i));
            block.Put32(64 + 4 * i, brush.Tile(i));
        }
        block.Put32(80, source.addr());
        block.Put32(112, 4), block.Put32(116, 4);
    }
    // Rectangle x, w on rows y, h; planes point at its first byte.
    void Place(int x, int y, int w, int h, DWORD rop) {
        // The plane addresses are worked out from the band each time, so calling Place again does
        // not add to an earlier offset.
        for (int i = 0; i < 4; ++i) block.Put32(4 * i, band.Plane(i) + DWORD(y * 4 + (x >> 3)));
        block.Put32(88, DWORD(x)), block.Put32(92, DWORD(y)), block.Put32(104, DWORD(w)), block.Put32(108, DWORD(h));
        block.Put32(120, rop), block.Put32(132, DWORD(x & 7)), block.Put32(136, DWORD((x + w) & 7));
        block.Put32(140, DWORD((x + w - 1) >> 3)), block.Put32(144, DWORD(x >> 3));
    }
};

}  // namespace

TEST(MB1toCDB32, RepeatedRowsAndTwoColours) {
    MonoSetup m;
    // Foreground (source 0) C ink, background (source 1) K ink: separate tiles per plane.
    Pattern fore(1, 1), back(1, 1);
    fore.Solid(0, 0xFF), back.Solid(3, 0xFF);
    for (int i = 0; i < 4; ++i) m.block.Put32(16 + 4 * i, fore.Tile(i)), m.block.Put32(32 + 4 * i, back.Tile(i));
    // The third row is all ones so that stepping one source row per band row would show in band
    // row 3 of the output.
    m.source.Fill({0xF0, 0, 0, 0, 0x0F, 0, 0, 0, 0xFF, 0, 0, 0});
    m.Place(2, 1, 8, 4, kSrcCopy);
    m.block.Put32(168, 1);  // every source row serves two band rows
    MB1toCDB32(m.block.addr(), fore.cdt.addr(), 0);
    // Two source rows, each used twice, make up the four band rows.
    const BYTE rows[4] = {0xF0, 0xF0, 0x0F, 0x0F};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c) {
            // Source ones must carry K and no C, source zeros C and no K, so a swap of the two
            // colours fails in both planes.
            const bool one = Bit(&rows[r], c);
            EXPECT_EQ(m.band.Pixel(0, 2 + c, 1 + r), !one) << r << "," << c;
            EXPECT_EQ(m.band.Pixel(3, 2 + c, 1 + r), one) << r << "," << c;
        }
}

TEST(MB1toCDB32, PixelsOutsideTheRectangleStayUntouched) {
    std::mt19937 rng(24);
    const DWORD rops[] = {kSrcCopy,   kSrcAnd,    kSrcPaint,  kMergePaint, kMergeCopy,
                          0x00B8074A, 0x00E20746, 0x00FB0A09, 0x00660046,  kNop};
    for (int n = 0; n < 300; ++n) {
        MonoSetup m;
        m.band.mem.Randomise(rng);
        m.colours.tiles.Randomise(rng);
        m.brush.tiles.Randomise(rng);
        m.source.Randomise(rng);
        m.hatch.Randomise(rng);
        const auto before = m.band.mem.Bytes();
        // The division applies after the remainder: for y = 0 the height is 1 to 3, for y = 2 it
        // is 1 or 2, so the rectangle ends inside the six rows.
        const int x = int(rng() % 31), y = int(rng() % 3), w = 1 + int(rng() % std::min(24, 32 - x)),
                  h = 1 + int(rng() % (6 - y) / 2);
        m.Place(x, y, w, h, rops[rng() % std::size(rops)]);
        m.block.Put32(96, rng() % 8);
        m.block.Put32(84, (rng() & 1) ? m.hatch.addr() : 0);
        // These switches are set at random and without regard to each other, as the test looks at
        // the outside pixels and not at what the combinations paint.
        m.block.Put32(124, rng() & 1), m.block.Put32(128, rng() & 1), m.block.Put32(152, rng() & 1);
        m.block.Put32(156, rng() & 1), m.block.Put32(164, rng() & 1), m.block.Put32(168, rng() & 1);
        MB1toCDB32(m.block.addr(), m.colours.cdt.addr(), m.brush.cdt.addr());
        ExpectOutsideKept(m.band, before, x, y, w, h);
    }
}

class RgbTiles : public conv32test::ColourModuleTest {};

TEST_F(RgbTiles, WhiteClearsTheTilesWithoutAskingTheModule) {
    Caller tiles(4 * 4 * 2), dither(116);
    // Starts from full ink, so the zeros checked below must have been written by the call.
    std::memset(tiles.p(), 0xFF, tiles.size());
    EXPECT_EQ(TranslateRGBtoBitmap(0, 0xFFFFFF, 16, 4, 0, tiles.addr(), dither.addr()), 1u);
    for (BYTE v : tiles.Bytes()) ASSERT_EQ(v, 0);
    // An empty log shows that white was handled without a call into the colour module.
    EXPECT_EQ(Log(), "");
    EXPECT_TRUE(tiles.GuardsIntact());
}

TEST_F(RgbTiles, InkWhereTheLevelExceedsTheThreshold) {
    // Every plane: a 4 x 2 matrix of thresholds 0..7 x 32, phases (1, 1).
    Caller dither(116), matrix(8);
    // Thresholds run 0, 32, 64 and so on to 224, four to a matrix row.
    for (int k = 0; k < 8; ++k) matrix.p()[k] = BYTE(32 * k);
    dither.Put32(0, 1);
    for (int i = 0; i < 4; ++i) {
        // After the first 4 bytes come four plane records of 28 bytes each: 4 + 4 * 28 = 116, the
        // size of the block.
        const size_t p = 4 + 28 * size_t(i);
        dither.Put32(p, 4), dither.Put32(p + 4, 2), dither.Put32(p + 8, 1), dither.Put32(p + 12, 1);
        dither.Put32(p + 16, 4), dither.Put32(p + 24, matrix.addr());
    }
    const int w = 12, h = 3;  // 12 pixels: only the whole byte of each tile row exists
    // 12 / 8 gives one byte per row, so four planes of three rows take 12 bytes; the last four
    // pixels of a row have no place, and writing them would spoil a neighbour or the guards.
    Caller tiles(size_t(4 * h * (w / 8)));
    EXPECT_EQ(TranslateRGBtoBitmap(0, 0x00336699, w, h, 0, tiles.addr(), dither.addr()), 1u);
    unsigned c = 0, m = 0, y = 0, k = 0;
    const std::string log = Log();
    // The ink levels are taken from the module's log, so the test follows whatever the module
    // returned and needs no colour formula of its own.
    ASSERT_EQ(std::sscanf(log.c_str() + log.find("cmyk=("), "cmyk=(%u,%u,%u,%u)", &c, &m, &y, &k), 4) << log;
    // The low byte is red: 0x00336699 splits into 0x99 = 153, 0x66 = 102 and 0x33 = 51.
    EXPECT_NE(log.find("rgb=(153,102,51)"), std::string::npos) << log;
    const unsigned levels[4] = {c & 0xFF, m & 0xFF, y & 0xFF, k & 0xFF};
    for (int i = 0; i < 4; ++i)
        for (int r = 0; r < h; ++r)
            for (int j = 0; j < 8; ++j) {
                // The phases shift the matrix by one each way. Pixel (0, 0) uses row 1, column 1,
                // which is entry 5 and threshold 160.
                const int threshold = 32 * (((1 + r) % 2) * 4 + (1 + j) % 4);
                // The comparison is strict: a level of 160 leaves a pixel with threshold 160
                // empty.
                const bool ink = levels[i] != 0 && int(levels[i]) > threshold;
                ASSERT_EQ(Bit(tiles.p(size_t(i * h + r)), j), ink) << i << " " << r << "," << j;
            }
    EXPECT_TRUE(tiles.GuardsIntact());
}

TEST(MB1toCDB32, BlackSourcePixelsBecomePureK) {
    MonoSetup m;
    Pattern fore(1, 1), back(1, 1);
    fore.Solid(3, 0xFF);  // source 0 pixels: K ink
    for (int i = 0; i < 4; ++i) m.block.Put32(16 + 4 * i, fore.Tile(i)), m.block.Put32(32 + 4 * i, back.Tile(i));
    // In 0x0F the first four pixels are source zeros, which get K ink, and the last four are ones,
    // which leave the band as it is.
    m.source.p()[0] = 0x0F;
    m.Place(0, 0, 8, 1, kSrcAnd);
    std::memset(m.band.Row(0, 0), 0xFF, 1);
    std::memset(m.band.Row(2, 0), 0x3C, 1);
    MB1toCDB32(m.block.addr(), fore.cdt.addr(), 0);
    EXPECT_EQ(m.band.Row(3, 0)[0], 0xF0);
    EXPECT_EQ(m.band.Row(0, 0)[0], 0x0F);
    // The Y ink under the black pixels goes, and the rest stays: 0x3C & 0x0F = 0x0C.
    EXPECT_EQ(m.band.Row(2, 0)[0], 0x0C);
}
