// Turned copies of source rectangles and pattern surfaces.
#include <cstring>
#include <memory>

#include "jobstreamfixture.h"
#include "platform.h"
#include "rotate.h"

namespace zr::test {
namespace {

// Indexed by the GDI format number, so 1 gives 1 bit and 5 gives 24. Formats above 6 lie outside
// the table and must not be passed.
int BppOf(ULONG format) { return std::array<int, 7>{0, 1, 4, 8, 16, 24, 32}[format]; }

// In the packed formats the leftmost pixel sits in the highest bits: at 1 bpp, x = 10 is bit 5 of
// byte 1. Wider pixels are copied into a zeroed value, so the bytes a 24-bpp pixel lacks compare
// as equal.
ULONG Pixel(const BYTE* row, LONG x, int bpp) {
    if (bpp == 1) return (row[x / 8] >> (7 - x % 8)) & 1;
    if (bpp == 4) return (x & 1) ? row[x / 2] & 0xF : row[x / 2] >> 4;
    ULONG v = 0;
    std::memcpy(&v, row + x * bpp / 8, size_t(bpp / 8));
    return v;
}

class RotateTest : public JobStreamTest {
protected:
    // Types 1 and 3 are the quarter turns and 2 is the half turn. Type 1 needs both settings, type
    // 2 only the RenderOptions bits, type 3 only iTurned, and 0 neither; the assertion confirms
    // that the renderer reads the pair the same way.
    void Turn(int type) {
        p_->iTurned = type == 1 || type == 3;
        Priv(p_).RenderOptions = (type == 1 || type == 2) ? 3 : 0;
        ASSERT_EQ(RotationType(p_), type);
    }
    // A source of distinct pixel values (as far as the format holds them).
    SURFOBJ Source(ULONG format, LONG cx, LONG cy, std::vector<BYTE>& bits) {
        const LONG step = FormatRowStep(format, cx);
        bits.assign(size_t(step * cy), 0);
        const int bpp = BppOf(format);
        for (LONG y = 0; y < cy; ++y)
            for (LONG x = 0; x < cx; ++x) {
                // An odd multiplier keeps the low bits of different pixel indices different, so
                // all 77 pixels of an 11 x 7 source are distinct from 8 bpp up. The lowest bit
                // would merely alternate, which is why the 1 and 4 bpp cases take bits from higher
                // up.
                ULONG v = ULONG(y * cx + x) * 2654435761u;
                BYTE* row = bits.data() + y * step;
                if (bpp == 1) row[x / 8] |= BYTE(((v >> 7) & 1) << (7 - x % 8));
                else if (bpp == 4) row[x / 2] |= BYTE((x & 1) ? (v >> 9) & 0xF : ((v >> 9) & 0xF) << 4);
                else std::memcpy(row + x * bpp / 8, &v, size_t(bpp / 8));
            }
        SURFOBJ so{};
        so.sizlBitmap = SIZEL{cx, cy};
        so.lDelta = step;
        // The surface borrows the caller's vector: it must outlive the surface, and filling it
        // again for another source invalidates this one.
        so.pvBits = so.pvScan0 = bits.data();
        so.iBitmapFormat = format;
        return so;
    }
};

TEST_F(RotateTest, EveryFormatAndTurnFollowsThePixelMap) {
    // 7 x 4 pixels, away from every edge of the source, so swapped sides or a forgotten offset
    // change the result.
    const RECTL r{2, 1, 9, 5};
    for (int type : {1, 2, 3}) {
        Turn(type);
        for (ULONG format = 1; format <= 6; ++format) {
            SCOPED_TRACE(testing::Message() << "type " << type << " format " << format);
            std::vector<BYTE> bits;
            SURFOBJ so = Source(format, 11, 7, bits);
            LONG step = 0;
            BYTE* copy = RotateSrcBitmap(p_, &so, &r, &step);
            ASSERT_NE(copy, nullptr);
            const bool quarter = type != 2;
            const LONG rows = quarter ? 7 : 4, len = quarter ? 4 : 7;
            EXPECT_EQ(step, FormatRowStep(format, len));
            const int bpp = BppOf(format);
            for (LONG j = 0; j < rows; ++j)
                for (LONG i = 0; i < len; ++i) {
                    // The source pixel expected at column i of copy row j. For the first pixel of
                    // the copy, type 1 reads (2, 4), type 2 reads (8, 4) and type 3 reads (8, 1):
                    // the first row is the left column upwards, the bottom row backwards, or the
                    // right column downwards.
                    LONG sx = type == 1 ? r.left + j : type == 2 ? r.right - 1 - i : r.right - 1 - j;
                    LONG sy = type == 1 ? r.bottom - 1 - i : type == 2 ? r.bottom - 1 - j : r.top + i;
                    ASSERT_EQ(Pixel(copy + j * step, i, bpp), Pixel(bits.data() + sy * so.lDelta, sx, bpp))
                        << i << "," << j;
                }
            FreeRotatedCopy(p_, copy);
        }
    }
}

TEST_F(RotateTest, SizesAndRefusals) {
    std::vector<BYTE> bits;
    Turn(2);
    SURFOBJ s8 = Source(3, 3, 2, bits);
    RECTL all{0, 0, 3, 2};
    LONG step = 0;
    BYTE* copy = RotateSrcBitmap(p_, &s8, &all, &step);
    ASSERT_NE(copy, nullptr);
    // Three bytes of pixels, padded to a multiple of four.
    EXPECT_EQ(step, 4);
    EXPECT_EQ(copy[0], bits[s8.lDelta + 2]);  // the last source pixel first
    FreeRotatedCopy(p_, copy);

    Turn(3);
    SURFOBJ s24 = Source(5, 4, 5, bits);
    RECTL tall{0, 0, 4, 5};
    copy = RotateSrcBitmap(p_, &s24, &tall, &step);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(step, 16);  // rows of 5 pixels, 15 bytes
    FreeRotatedCopy(p_, copy);

    // A rectangle reaching outside the source is refused rather than read.
    RECTL outside{1, 1, 5, 6};
    // Same size as the accepted rectangle but shifted by one pixel, so only its position can cause
    // the refusal.
    EXPECT_EQ(RotateSrcBitmap(p_, &s24, &outside, &step), nullptr);
    SURFOBJ bad = s24;
    bad.iBitmapFormat = 7;
    EXPECT_EQ(RotateSrcBitmap(p_, &bad, &tall, &step), nullptr);

    Turn(0);
    // Without a turn there is no copy either, so a null result does not by itself mean an error.
    EXPECT_EQ(RotateSrcBitmap(p_, &s24, &tall, &step), nullptr);

    // The scratch buffer is used when it is large enough and never freed by the turns.
    Turn(1);
    // The turned copy needs 4 rows of 16 bytes, 64 in all, and so fits.
    std::vector<BYTE> scratch(256, 0xEE);
    p_->rotBuf = scratch.data();
    p_->rotSize = DWORD(scratch.size());
    copy = RotateSrcBitmap(p_, &s24, &tall, &step);
    EXPECT_EQ(copy, scratch.data());
    FreeRotatedCopy(p_, copy);
    // The buffer is local to this test, while p_ is still in use when the fixture is torn down.
    p_->rotBuf = nullptr;
    p_->rotSize = 0;
}

TEST_F(RotateTest, TiledPatternSurface) {
    std::vector<BYTE> bits;
    SURFOBJ pat = Source(1, 5, 3, bits);
    SIZEL counts{3, 2};
    SURFOBJ* tiled = CreatePatternBitmapSurface(&pat, &counts);
    ASSERT_NE(tiled, nullptr);
    EXPECT_EQ(tiled->sizlBitmap.cx, 15);
    EXPECT_EQ(tiled->sizlBitmap.cy, 6);
    EXPECT_EQ(tiled->lDelta, 4);
    EXPECT_EQ(tiled->cjBits, 24u);
    // The tiles meet at columns 5 and 10, inside a byte, so the repeats have to be shifted into
    // place and cannot be copied bytewise.
    for (LONG y = 0; y < 6; ++y)
        for (LONG x = 0; x < 15; ++x)
            ASSERT_EQ(Pixel(static_cast<BYTE*>(tiled->pvScan0) + y * 4, x, 1), Pixel(bits.data() + (y % 3) * 4, x % 5, 1));
    FreePatternBitmapSurface(tiled);
}

// One brush setup and the size expected for its 8 x 8 pattern: dpi and option set the page
// geometry, value and hbr the brush.
struct ScaleCase {
    SHORT dpi, option;
    DWORD value;
    SHORT hbr;
    LONG cx, cy;
};

TEST_F(RotateTest, PatternBrushScale) {
    std::vector<BYTE> bits;
    SURFOBJ pat = Source(1, 8, 8, bits);
    // In these cases value 77 is doubled at 600 dpi and doubled again with hbr 2, while HS_CROSS
    // keeps its size. Option 1 doubles the height on top of that, so 77 becomes 16 x 32.
    const ScaleCase cases[] = {{600, 0, HS_CROSS, 0, 8, 8},  {600, 1, HS_CROSS, 0, 8, 16},  {600, 0, 77, 0, 16, 16},
                               {600, 0, 77, 2, 32, 32},       {300, 0, 77, 0, 8, 8},          {600, 1, 77, 0, 16, 32}};
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << "/" << c.option << " value " << c.value);
        Geometry(c.dpi, c.option, 64, 256);
        Priv(p_).HbrMode = c.hbr;
        REALIZEDBRUSH rb{};
        rb.pattern = &pat;
        rb.value = c.value;
        rb.patternCx = 8;
        rb.patternCy = 8;
        rb.patternFormat = 1;
        rb.patternDelta = pat.lDelta;
        SURFOBJ* so = CreateRotatedPatternBrushSrcSurface(p_, &rb, nullptr);
        ASSERT_NE(so, nullptr);
        EXPECT_EQ(so->sizlBitmap.cx, c.cx);
        EXPECT_EQ(so->sizlBitmap.cy, c.cy);
        // Whole enlargement factors: at 16 x 32 they are 2 and 4, so surface pixel (5, 9) must
        // equal pattern pixel (2, 2).
        const LONG sx = c.cx / 8, sy = c.cy / 8;
        for (LONG y = 0; y < c.cy; ++y)
            for (LONG x = 0; x < c.cx; ++x)
                ASSERT_EQ(Pixel(static_cast<BYTE*>(so->pvScan0) + y * so->lDelta, x, 1),
                          Pixel(bits.data() + (y / sy) * pat.lDelta, x / sx, 1));
        EXPECT_EQ(CreateRotatedPatternBrushMaskSurface(p_, &rb, nullptr), nullptr);  // no mask
        FreeRotatedPatternBrushSrcSurface(p_, &rb, so);
    }
}

TEST_F(RotateTest, MaskTurnsGiveEachPlacementPixelItsBit) {
    std::vector<BYTE> bits;
    SURFOBJ mask = Source(1, 20, 12, bits);
    const RECTL placement{13, 4, 23, 15};  // in plane coordinates, 10 x 11
    for (int type : {1, 3}) {
        Turn(type);
        // Goes in as the mask's starting pixel and comes back as the starting pixel within the
        // copy.
        POINTL origin{3, 2};
        LONG step = 0;
        BYTE* copy = RotateMaskBitmap(p_, &mask, &step, &origin, &placement);
        ASSERT_NE(copy, nullptr);
        // The copy keeps the plane's bit position within a byte, so plane column 13 is bit 5 of
        // the first byte; its rows begin at the top of the placement.
        EXPECT_EQ(origin.x, 13 % 8);
        EXPECT_EQ(origin.y, 0);
        // Each plane pixel reads, through the copy, the mask pixel the turned page puts there.
        for (LONG y = placement.top; y < placement.bottom; ++y)
            for (LONG x = placement.left; x < placement.right; ++x) {
                // The mask is addressed in unturned coordinates, so plane rows select its columns.
                // Plane pixel (13, 4) reads mask pixel (13, 2) for type 3 and (3, 11) for type 1.
                LONG mx = type == 3 ? 3 + (placement.bottom - 1 - y) : 3 + (y - placement.top);
                LONG my = type == 3 ? 2 + (x - placement.left) : 2 + (placement.right - 1 - x);
                ULONG want = (mx < 20 && my < 12) ? Pixel(bits.data() + my * mask.lDelta, mx, 1) : 0;
                ASSERT_EQ(Pixel(copy + (y - placement.top) * step, origin.x + x - placement.left, 1), want);
            }
        RdFreeMem(copy);
    }
}

}  // namespace
}  // namespace zr::test
