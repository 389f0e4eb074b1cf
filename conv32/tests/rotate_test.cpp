// Quarter turns of 1-, 4- and 8/16/24-bit bitmaps.
#include <random>

#include "host.h"
#include "ops.h"

using namespace zrva32;
using conv32test::Bit;
using conv32test::Caller;

// The calls pass source rows, bytes per destination row, bytes per source row, source stride and
// direction. 0x81 sets pixels 0 and 7 of source row 0, so that row becomes a column: the last one,
// 9, with direction 0, and column 0 with direction 1. The byte is symmetric, so the order of the
// destination rows does not show here; the round trips below depend on it.
TEST(Rotate1, SpecExamples) {
    // H = 10 rows, B = 1: destination rows of 10 pixels (2 bytes).
    Caller src(10), dst(8 * 2);
    src.p()[0] = 0x81;
    LandBitmapToPortBitmap32bpp1(dst.addr(), src.addr(), 10, 2, 1, 1, 0);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 10; ++c) EXPECT_EQ(Bit(dst.p(2 * r), c), (c == 9 && (r == 0 || r == 7))) << r << "," << c;
    Caller dst2(8 * 2);
    LandBitmapToPortBitmap32bpp1(dst2.addr(), src.addr(), 10, 2, 1, 1, 1);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 10; ++c) EXPECT_EQ(Bit(dst2.p(2 * r), c), (c == 0 && (r == 0 || r == 7))) << r << "," << c;
    EXPECT_TRUE(dst.GuardsIntact() && dst2.GuardsIntact());
}

// H is a multiple of 8, so neither orientation has padding bits and whole buffers can be compared.
// The way back swaps the roles: 24 rows of 2 bytes become 16 rows of 3 bytes, turned in the
// opposite direction.
TEST(Rotate1, RoundTripIsIdentityAndOnlyOrs) {
    std::mt19937 rng(1);
    const DWORD B = 3, H = 16;  // 24 x 16 source
    Caller src(H * B), turned(8 * B * (H / 8)), back(H * B);
    src.Randomise(rng);
    LandBitmapToPortBitmap32bpp1(turned.addr(), src.addr(), H, H / 8, B, B, 0);
    LandBitmapToPortBitmap32bpp1(back.addr(), turned.addr(), 8 * B, B, H / 8, H / 8, 1);
    EXPECT_EQ(back.Bytes(), src.Bytes());
    // Set pixels of the destination stay set.
    Caller full(8 * B * (H / 8));
    // The routine ORs pixels in, so a turn yields a plain copy only over zeroed memory. Over 0xFF
    // nothing can change, whatever the source holds.
    std::memset(full.p(), 0xFF, full.size());
    LandBitmapToPortBitmap32bpp1(full.addr(), src.addr(), H, H / 8, B, B, 0);
    for (BYTE v : full.Bytes()) ASSERT_EQ(v, 0xFF);
    EXPECT_TRUE(turned.GuardsIntact() && back.GuardsIntact());
}

namespace {
// An even index is the high nibble, the left pixel of its byte: index 2 reads row[1] >> 4 and
// index 3 reads row[1] & 0x0F.
BYTE Nibble(const BYTE* row, int i) {
    return (i & 1) ? (row[i >> 1] & 0x0F) : (row[i >> 1] >> 4);
}
}  // namespace

TEST(Rotate4, RoundTripBothDirectionsAndOddStart) {
    std::mt19937 rng(2);
    // Seven pixels from nibble 1 on end within the fourth byte, so a source stride of 5 leaves a
    // spare byte in each row. Five pixels per turned row need 3 bytes.
    const DWORD W = 7, H = 5, srcStride = 5, turnedStride = 3;
    for (DWORD first : {0u, 1u}) {
        for (DWORD flags : {0u, 1u}) {
            Caller src(H * srcStride), turned(W * turnedStride), back(H * 4);
            src.Randomise(rng);
            LandBitmapToPortBitmap32bpp4(turned.addr(), src.addr(), first, 0, W, H, turnedStride, srcStride, flags);
            for (DWORD y = 0; y < H; ++y)
                for (DWORD j = 0; j < W; ++j) {
                    const BYTE want = Nibble(src.p(y * srcStride), static_cast<int>(j + first));
                    // Flag 0 sends source pixel (0, 0) to row 0, column 4; flag 1 sends it to row
                    // 6, column 0.
                    const DWORD r = flags ? W - 1 - j : j, c = flags ? y : H - 1 - y;
                    ASSERT_EQ(Nibble(turned.p(r * turnedStride), static_cast<int>(c)), want);
                }
            // H = 5 is odd: the low nibble of each row's third byte is left alone.
            for (DWORD r = 0; r < W; ++r) EXPECT_EQ(turned.p(r * turnedStride)[2] & 0x0F, 0);
            LandBitmapToPortBitmap32bpp4(back.addr(), turned.addr(), 0, 0, H, W, 4, turnedStride, flags ^ 1);
            for (DWORD y = 0; y < H; ++y)
                for (DWORD j = 0; j < W; ++j)
                    ASSERT_EQ(Nibble(back.p(y * 4), static_cast<int>(j)),
                              Nibble(src.p(y * srcStride), static_cast<int>(j + first)));
            EXPECT_TRUE(turned.GuardsIntact() && back.GuardsIntact());
        }
    }
}

TEST(Rotate8_16_24, RoundTripEachDepthWithGap) {
    std::mt19937 rng(3);
    const DWORD W = 6, H = 4, gap = 3;
    for (DWORD n : {1u, 2u, 3u, 5u}) {
        // Depth codes 3 and 5 both stand for three-byte pixels.
        const size_t px = n == 1 ? 1 : (n == 2 ? 2 : 3);
        const size_t srcStride = W * px + 2;
        // The gap follows each destination row, so rows lie H * px + gap apart: 11 bytes for
        // two-byte pixels. The turn back must be given this distance as its source stride.
        Caller src(H * srcStride), turned(W * (H * px + gap)), back(H * (W * px + gap));
        src.Randomise(rng);
        std::memset(turned.p(), 0x5A, turned.size());
        LandBitmapToPortBitmap32bpp8_16_24(turned.addr(), src.addr(), W, H, static_cast<DWORD>(srcStride), n, gap, 0);
        for (DWORD r = 0; r < W; ++r)  // the gap bytes are skipped, not written
            for (DWORD g = 0; g < gap; ++g) ASSERT_EQ(turned.p(r * (H * px + gap) + H * px)[g], 0x5A);
        LandBitmapToPortBitmap32bpp8_16_24(back.addr(), turned.addr(), H, W, static_cast<DWORD>(H * px + gap), n, gap,
                                           1);
        for (DWORD y = 0; y < H; ++y)
            ASSERT_EQ(std::memcmp(back.p(y * (W * px + gap)), src.p(y * srcStride), W * px), 0) << n;
        EXPECT_TRUE(turned.GuardsIntact() && back.GuardsIntact());
    }
}
