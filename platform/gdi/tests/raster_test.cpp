// The software rasteriser against per-pixel references: every ROP3 on every bitmap format,
// computed from the ROP byte itself, and ROP4 with a mask.
#include <gtest/gtest.h>

#include <random>

#include "engobj.h"

namespace {

using zr::gdi::Brush;

// Compares the engine's blits with results worked out pixel by pixel in plain code. Bitmap owns a
// locked surface and gives Get and Set access in the six formats tested here, Reference evaluates
// a ROP3 from its truth table, and PatternBrush supplies pattern pixels. The main test fills
// source, destination and pattern with random values, blits, and recomputes each pixel from the
// saved inputs. The later tests cover masks, colour translation, clips, extreme rectangles, device
// surfaces, row order and the engine's allocation counters.
struct Bitmap {
    HSURF h;
    SURFOBJ* so;
    Bitmap(LONG cx, LONG cy, ULONG format) {
        h = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{cx, cy}, 0, format, BMF_TOPDOWN, nullptr));
        so = EngLockSurface(h);
    }
    ~Bitmap() {
        EngUnlockSurface(so);
        EngDeleteSurface(h);
    }
    ULONG bpp() const { return zr::gdi::BitsPerPixel(so->iBitmapFormat); }
    ULONG Get(LONG x, LONG y) const {
        const BYTE* row = static_cast<const BYTE*>(so->pvScan0) + y * so->lDelta;
        ULONG b = bpp();
        // Below 8bpp the leftmost pixel sits in the highest bits. At 4bpp, x = 1 is in byte 0 with
        // shift 8 - 4 - 4 = 0, the low nibble; at 1bpp, x = 0 has shift 7.
        if (b < 8) return (row[x * b / 8] >> (8 - b - (x * b) % 8)) & ((1u << b) - 1);
        ULONG v = 0;
        // Wider pixels are stored low byte first, so the bytes 11 22 33 (hex) read as 0x332211.
        for (ULONG i = 0; i < b / 8; ++i) v |= ULONG(row[x * b / 8 + i]) << (8 * i);
        return v;
    }
    void Set(LONG x, LONG y, ULONG v) {
        BYTE* row = static_cast<BYTE*>(so->pvScan0) + y * so->lDelta;
        ULONG b = bpp();
        if (b < 8) {
            int shift = 8 - b - (x * b) % 8;
            BYTE m = BYTE(((1u << b) - 1) << shift);
            // Only this pixel's bits change; its neighbours in the same byte are kept.
            row[x * b / 8] = BYTE((row[x * b / 8] & ~m) | ((v << shift) & m));
            return;
        }
        for (ULONG i = 0; i < b / 8; ++i) row[x * b / 8 + i] = BYTE(v >> (8 * i));
    }
};

// The reference: each result bit is the ROP bit indexed by (P, S, D) at that bit.
ULONG Reference(BYTE rop, ULONG p, ULONG s, ULONG d, ULONG bits) {
    ULONG r = 0;
    for (ULONG b = 0; b < bits; ++b) {
        // P is bit 2 of the index, S bit 1 and D bit 0. With P = 1 and S = D = 0 the index is 4,
        // and bit 4 of 0xF0 is set, so that ROP copies the pattern.
        ULONG idx = ((p >> b) & 1) << 2 | ((s >> b) & 1) << 1 | ((d >> b) & 1);
        r |= ULONG((rop >> idx) & 1) << b;
    }
    return r;
}

struct PatternBrush {
    Brush b;
    PatternBrush(LONG cx, LONG cy, const std::vector<ULONG>& values) {
        b.cx = cx;
        b.cy = cy;
        // The values are row by row, cx to a row, and already in the destination's pixel format,
        // so no translation applies to them.
        b.patternDst = values;
    }
};

// 32 bits need their own case because shifting a 32-bit value by 32 is undefined.
ULONG Mask(ULONG bpp) { return bpp == 32 ? 0xFFFFFFFF : (1u << bpp) - 1; }

TEST(GdiRaster, EveryRop3OnEveryFormatMatchesTheReference) {
    const ULONG formats[] = {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP};
    // A width of 13 ends rows partway through a byte at 1bpp (13 bits) and 4bpp (52 bits), which
    // exercises the partial last byte.
    const LONG W = 13, H = 3;
    // The fixed seed gives the same pixels on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (ULONG format : formats) {
        Bitmap src(W, H, format), dst(W, H, format);
        ULONG bpp = src.bpp();
        std::vector<ULONG> d0(W * H), pattern(4 * 2);
        for (LONG y = 0; y < H; ++y)
            for (LONG x = 0; x < W; ++x) {
                src.Set(x, y, rng() & Mask(bpp));
                d0[y * W + x] = rng() & Mask(bpp);
            }
        for (ULONG& p : pattern) p = rng() & Mask(bpp);
        PatternBrush brush(4, 2, pattern);
        for (int rop = 0; rop < 256; ++rop) {
            // Each ROP starts from the saved pixels, because the previous blit has changed the
            // destination.
            for (LONG y = 0; y < H; ++y)
                for (LONG x = 0; x < W; ++x) dst.Set(x, y, d0[y * W + x]);
            // Starting at column 1 with the source at 0 shifts the copy by one pixel, so sub-byte
            // formats cannot copy whole bytes. Column 0 must stay as it was.
            RECTL r{1, 0, W, H};
            POINTL so{0, 0}, org{1, 1};
            ASSERT_TRUE(EngBitBlt(dst.so, src.so, nullptr, nullptr, nullptr, &r, &so, nullptr, &brush.b.bo, &org,
                                  ROP4(rop) | ROP4(rop) << 8));
            for (LONG y = 0; y < H; ++y)
                for (LONG x = 0; x < W; ++x) {
                    ULONG want = d0[y * W + x];
                    if (x >= 1) {
                        // The brush origin (1,1) shifts the pattern by one each way. Adding 2
                        // keeps the row index from going negative: y = 0 gives (0 - 1 + 2) % 2 =
                        // 1.
                        ULONG p = pattern[((y - 1 + 2) % 2) * 4 + (x - 1) % 4];
                        want = Reference(BYTE(rop), p, src.Get(x - 1, y), want, bpp);
                    }
                    ASSERT_EQ(dst.Get(x, y), want) << "format " << format << " rop " << std::hex << rop << " at "
                                                   << std::dec << x << "," << y;
                }
        }
    }
}

TEST(GdiRaster, Rop4ChoosesForegroundWhereTheMaskIsSet) {
    Bitmap dst(16, 2, BMF_8BPP), mask(16, 2, BMF_1BPP);
    for (LONG x = 0; x < 16; ++x) {
        dst.Set(x, 0, 0x0F);
        dst.Set(x, 1, 0x0F);
        // Row 0 of the mask alternates pixel by pixel and row 1 in pairs, 0 0 1 1.
        mask.Set(x, 0, x & 1);
        mask.Set(x, 1, (x >> 1) & 1);
    }
    Brush solid;
    solid.bo.iSolidColor = 0x33;
    RECTL r{0, 0, 16, 2};
    POINTL mo{0, 0};
    // Foreground PATCOPY, background DSTINVERT.
    ASSERT_TRUE(EngBitBlt(dst.so, nullptr, mask.so, nullptr, nullptr, &r, nullptr, &mo, &solid.bo, nullptr, 0x55F0));
    // The low ROP byte, F0, applies where the mask is 1 and writes 0x33. The high byte, 55,
    // applies where it is 0 and turns 0x0F into 0xF0.
    for (LONG y = 0; y < 2; ++y)
        for (LONG x = 0; x < 16; ++x) EXPECT_EQ(dst.Get(x, y), mask.Get(x, y) ? 0x33u : 0xF0u) << x << "," << y;
}

TEST(GdiRaster, SourceGoesThroughTheTranslation) {
    Bitmap src(8, 1, BMF_1BPP), dst(8, 1, BMF_24BPP);
    for (LONG x = 0; x < 8; ++x) src.Set(x, 0, x % 3 == 0);
    zr::gdi::Xlate xl;
    zr::gdi::Palette mono;
    mono.mode = PAL_INDEXED;
    mono.colors = {0x000000, 0xFF8000};
    // Source index 1 is looked up in the mono palette and becomes 0xFF8000, so columns 0, 3 and 6
    // get that colour and the others black.
    zr::gdi::XlateInit(xl, mono, zr::gdi::DefaultPalette(BMF_24BPP));
    RECTL r{0, 0, 8, 1};
    POINTL so{0, 0};
    ASSERT_TRUE(EngCopyBits(dst.so, src.so, nullptr, &xl.xo, &r, &so));
    for (LONG x = 0; x < 8; ++x) EXPECT_EQ(dst.Get(x, 0), x % 3 == 0 ? 0xFF8000u : 0u) << x;
}

TEST(GdiRaster, ComplexClipLeavesTheRestAlone) {
    Bitmap dst(10, 10, BMF_8BPP);
    CLIPOBJ* pco = EngCreateClip();
    auto* c = zr::gdi::ClipFromObj(pco);
    c->rects = {RECTL{0, 0, 3, 3}, RECTL{5, 5, 10, 7}};
    pco->iDComplexity = DC_COMPLEX;
    // The bounds must enclose all the rectangles in the list; here they are their exact union.
    pco->rclBounds = RECTL{0, 0, 10, 7};
    Brush solid;
    solid.bo.iSolidColor = 9;
    RECTL r{1, 1, 8, 8};
    ASSERT_TRUE(EngBitBlt(dst.so, nullptr, nullptr, pco, nullptr, &r, nullptr, nullptr, &solid.bo, nullptr, 0xF0F0));
    int painted = 0;
    for (LONG y = 0; y < 10; ++y)
        for (LONG x = 0; x < 10; ++x) {
            bool in = (x >= 1 && x < 3 && y >= 1 && y < 3) || (x >= 5 && x < 8 && y >= 5 && y < 7);
            EXPECT_EQ(dst.Get(x, y), in ? 9u : 0u) << x << "," << y;
            painted += in;
        }
    // The blit rectangle cuts the first clip rectangle to 2x2 and the second to 3x2.
    EXPECT_EQ(painted, 4 + 6);
    EngDeleteClip(pco);
}

TEST(GdiRaster, HugeRectanglesCostOnlyTheirVisiblePart) {
    Bitmap dst(4, 4, BMF_8BPP), src(2, 2, BMF_8BPP);
    src.Set(1, 1, 5);
    // The width is 0x80000000, one more than a signed 32-bit LONG can hold, and visiting all of
    // the pixels would take 2^62 steps. The engine has to clip first and compute sizes in a wider
    // type.
    RECTL huge{-0x40000000, -0x40000000, 0x40000000, 0x40000000}, s{0, 0, 2, 2};
    Brush solid;
    solid.bo.iSolidColor = 3;
    ASSERT_TRUE(EngBitBlt(dst.so, nullptr, nullptr, nullptr, nullptr, &huge, nullptr, nullptr, &solid.bo, nullptr, 0xF0F0));
    EXPECT_EQ(dst.Get(3, 3), 3u);
    ASSERT_TRUE(EngStretchBlt(dst.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &huge, &s, nullptr, COLORONCOLOR));
    // The surface sits just past the middle of the destination: source pixel (1, 1) covers it.
    EXPECT_EQ(dst.Get(0, 0), 5u);
    EXPECT_EQ(dst.Get(3, 3), 5u);
}

TEST(GdiRaster, DeviceSurfacesAreNeverDrawnAndNeverCallBack) {
    HSURF dev = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(1), SIZEL{100, 100}, BMF_24BPP);
    SURFOBJ* so = EngLockSurface(dev);
    ASSERT_NE(so, nullptr);
    EXPECT_EQ(so->iType, STYPE_DEVICE);
    RECTL r{0, 0, 10, 10};
    Brush solid;
    solid.bo.iSolidColor = 0;
    // Clearing here leaves just the two calls below in the log, so the count and entry 0 are
    // exact.
    ZrGdiLogClear();
    EXPECT_TRUE(EngBitBlt(so, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, &solid.bo, nullptr, 0xF0F0));
    // Drawing on a device surface reports success and leaves a log entry; there are no bits to
    // check.
    EXPECT_TRUE(EngEraseSurface(so, &r, 0xFFFFFF));
    ASSERT_EQ(ZrGdiLogCount(), 2u);
    EXPECT_STREQ(ZrGdiLogEntry(0), "EngBitBlt surf=device trg=0,0,10,10 clip=none rop4=0xF0F0 src=0 mask=0 brush=solid:0x0");
    EngUnlockSurface(so);
    EngDeleteSurface(dev);
}

TEST(GdiRaster, BottomUpBitmapsRunFromTheLastRow) {
    // Without BMF_TOPDOWN the rows run upwards in memory: pvScan0 points at the last 4-byte row,
    // offset 8, and lDelta is negative. Code that steps by lDelta from pvScan0 works for both
    // orders.
    HBITMAP h = EngCreateBitmap(SIZEL{4, 3}, 0, BMF_8BPP, 0, nullptr);
    SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(h));
    ASSERT_NE(so, nullptr);
    EXPECT_LT(so->lDelta, 0);
    EXPECT_EQ(static_cast<BYTE*>(so->pvScan0), static_cast<BYTE*>(so->pvBits) + 2 * 4);
    RECTL top{0, 0, 4, 1};
    EXPECT_TRUE(EngEraseSurface(so, &top, 7));
    EXPECT_EQ(static_cast<BYTE*>(so->pvBits)[8], 7);  // row 0 is the last in memory
    EXPECT_EQ(static_cast<BYTE*>(so->pvBits)[0], 0);
    EngUnlockSurface(so);
    EngDeleteSurface(reinterpret_cast<HSURF>(h));
}

TEST(GdiEngineMemory, ZeroFillTagAndInjectedFailure) {
    // Counts are compared with this starting value, since other allocations may be live already.
    int live = ZrGdiLiveEngAllocs();
    auto* p = static_cast<BYTE*>(EngAllocMem(FL_ZERO_MEMORY, 64, 0x70636C44));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0);
    EXPECT_EQ(ZrGdiAllocTag(p), 0x70636C44u);
    EXPECT_EQ(ZrGdiLiveEngAllocs(), live + 1);
    EngFreeMem(p);
    EXPECT_EQ(ZrGdiLiveEngAllocs(), live);
    // The second allocation from here fails, once: the first and third succeed, and the count runs
    // across both the user and the kernel allocator.
    ZrGdiFailAlloc(2);
    void* first = EngAllocUserMem(8, 1);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(EngAllocUserMem(8, 1), nullptr);
    void* third = EngAllocMem(0, 8, 1);
    EXPECT_NE(third, nullptr);
    EngFreeUserMem(first);
    EngFreeMem(third);
    // The next surface creation fails and returns null, so there is nothing to delete.
    ZrGdiFailSurface(1);
    EXPECT_EQ(EngCreateBitmap(SIZEL{1, 1}, 0, BMF_8BPP, 0, nullptr), nullptr);
}

}  // namespace
