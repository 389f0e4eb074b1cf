// 24-bit rows combined with 24-, 8- and 1-bit memory bitmaps and a solid brush.
#include <random>

#include "host.h"
#include "ops.h"

using namespace zrva32;
using conv32test::Caller;
using conv32test::Rop3Bits;

namespace {

// The truth tables in bits 16 to 23 are 0xCC for source, 0x66 for source XOR destination and 0xC0
// for source AND pattern, where the brush is the pattern.
constexpr DWORD kSrcCopy = 0x00CC0020, kSrcInvert = 0x00660046, kMergeCopy = 0x00C000CA;

// The 116-byte record of one operation. Fields a test does not set stay 0, which means unsegmented
// rows. Dest and Source take the flat address of the first row and the distance to the next one.
struct Block {
    Caller b{116};
    Block(DWORD width, DWORD height, DWORD rop, DWORD bits) {
        b.Put32(16, width), b.Put32(20, height), b.Put32(28, rop), b.Put32(32, bits);
    }
    void Dest(DWORD firstRow, DWORD stride) { b.Put32(60, firstRow), b.Put32(36, stride); }
    void Source(DWORD firstRow, DWORD stride) { b.Put32(100, firstRow), b.Put32(76, stride); }
    void Brush(BYTE b0, BYTE b1, BYTE b2) { b.Put32(104, b0), b.Put32(108, b1), b.Put32(112, b2); }
};

}  // namespace

TEST(MB24andSB, TwentyFourBitCopyAndRop) {
    std::mt19937 rng(8);
    Caller src(3 * 12), dst(3 * 16);
    src.Randomise(rng);
    dst.Randomise(rng);
    const auto before = dst.Bytes();
    Block blk(3, 3, kMergeCopy, 24);
    blk.Source(src.addr(), 12);
    blk.Dest(dst.addr(), 16);
    blk.Brush(0x0F, 0xF0, 0x3C);
    MB24andSBtoMB32(blk.b.addr());
    const BYTE brush[3] = {0x0F, 0xF0, 0x3C};
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 16; ++i) {
            // Three pixels fill 9 of the 16 bytes in a row; the other 7 must keep their old
            // values. The brush repeats for each pixel, so byte i uses brush[i % 3].
            const BYTE want = i < 9 ? static_cast<BYTE>(src.p(12 * y)[i] & brush[i % 3]) : before[16 * y + i];
            ASSERT_EQ(dst.p(16 * y)[i], want);
        }
    Block copy(3, 3, kSrcCopy, 24);
    copy.Source(src.addr(), 12);
    copy.Dest(dst.addr(), 16);
    MB24andSBtoMB32(copy.b.addr());
    for (int y = 0; y < 3; ++y) EXPECT_EQ(std::memcmp(dst.p(16 * y), src.p(12 * y), 9), 0);
    EXPECT_TRUE(dst.GuardsIntact());
}

TEST(MB24andSB, EightBitGrey) {
    Caller src(8), dst(4);
    src.Fill({0, 0, 255, 255, 255, 255});  // blue 0, green 0, red 255; then white
    Block blk(2, 1, kSrcCopy, 8);
    blk.Source(src.addr(), 8);
    blk.Dest(dst.addr(), 4);
    MB24andSBtoMB32(blk.b.addr());
    // Red 255 weighs about 0.299 in the grey value: 255 * 0.299 is 76.2, stored as 76. White stays
    // 255, and the byte after the two pixels is untouched.
    EXPECT_EQ(dst.p()[0], 76);
    EXPECT_EQ(dst.p()[1], 255);
    EXPECT_EQ(dst.p()[2], 0);
    // The destination already holds the grey values of this source, so inverting with the same
    // source gives 0 only if both runs convert alike.
    Block inv(2, 1, kSrcInvert, 8);
    inv.Source(src.addr(), 8);
    inv.Dest(dst.addr(), 4);
    MB24andSBtoMB32(inv.b.addr());
    EXPECT_EQ(dst.p()[0], 0);
    EXPECT_EQ(dst.p()[1], 0);
}

TEST(MB24andSB, OneBitKeyColourKeepsEdgePixels) {
    // Key colour 0x00BBGGRR compares with byte 0 << 16 | byte 1 << 8 | byte 2.
    const DWORD key = 0x00123456;
    const BYTE keyPixel[3] = {0x12, 0x34, 0x56};
    Caller src(3 * 10), dst(2);
    // Source pixels 0, 3, 6 and 9 carry the key colour and become 1 bits; the others become 0.
    for (int i = 0; i < 10; ++i)
        if (i % 3 == 0) std::memcpy(src.p(3 * i), keyPixel, 3);
    dst.p()[0] = 0xFF, dst.p()[1] = 0xFF;
    Block blk(10, 1, kSrcCopy, 1);
    // Ten pixels starting at bit 3 take 5 bits of the first byte and 5 of the second, so 3 old
    // bits remain at either end.
    blk.b.Put32(0, 3), blk.b.Put32(24, key), blk.b.Put32(64, 1), blk.b.Put32(68, 3), blk.b.Put32(72, 5);
    blk.Source(src.addr(), 30);
    blk.Dest(dst.addr(), 2);
    MB24andSBtoMB32(blk.b.addr());
    // Pixels 3..12: key at pixels 3, 6, 9, 12; pixels 0-2 and 13-15 keep their 1 bits.
    EXPECT_EQ(dst.p()[0], 0xF2);  // 111 1 0 0 1 0
    EXPECT_EQ(dst.p()[1], 0x4F);  // 0 1 0 0 1 111
}

TEST(MB24andSB, SegmentedRowsJumpAtSegmentEnds) {
    // Destination: 3 rows per segment, first row number 1; segments are 0x10000 apart.
    Caller seg(0x10000 * 2 + 64), src(3 * 4);
    src.Fill({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    Block blk(1, 4, kSrcCopy, 24);
    blk.Source(src.addr(), 3);
    // Rows 1 and 2 lie at 0x10 and 0x13. Row 3 is a multiple of 3, so it starts at base + 0x10000
    // with offset 0, and row 4 follows 3 bytes later.
    blk.Dest(seg.addr(0x10), 3);
    blk.b.Put32(4, 1);             // destination row number of the first row
    blk.b.Put32(40, seg.addr());   // segment base
    blk.b.Put32(44, 1);            // segmented
    blk.b.Put32(52, 3);            // rows per segment
    blk.b.Put32(56, 0);            // segment offset
    MB24andSBtoMB32(blk.b.addr());
    // The source rows begin with 1, 4, 7 and 10, so each value tells which row arrived where.
    EXPECT_EQ(seg.p(0x10)[0], 1);
    EXPECT_EQ(seg.p(0x13)[0], 4);
    EXPECT_EQ(seg.p(0x16)[0], 0);        // not reached: row 3 starts the next segment
    EXPECT_EQ(seg.p(0x10000)[0], 7);
    EXPECT_EQ(seg.p(0x10003)[0], 10);
    EXPECT_TRUE(seg.GuardsIntact());
}
