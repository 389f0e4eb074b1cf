// Nearest-neighbour stretches: which source pixel each destination pixel takes, mirrored
// rectangles included.
#include <gtest/gtest.h>

#include "engobj.h"

namespace {

struct Bitmap {
    HSURF h;
    SURFOBJ* so;
    Bitmap(LONG cx, LONG cy) {
        h = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{cx, cy}, 0, BMF_8BPP, BMF_TOPDOWN, nullptr));
        so = EngLockSurface(h);
    }
    ~Bitmap() {
        EngUnlockSurface(so);
        EngDeleteSurface(h);
    }
    BYTE& At(LONG x, LONG y) { return static_cast<BYTE*>(so->pvScan0)[y * so->lDelta + x]; }
};

struct Case {
    LONG srcLeft, srcRight;   // source columns (value = column index + 1)
    LONG dstLeft, dstRight;   // destination rectangle, reversed for a mirror
    std::vector<int> expect;  // source column per ordered destination column
};

TEST(GdiStretch, ColumnsMapByPixelCentres) {
    const Case cases[] = {
        {0, 2, 0, 4, {0, 0, 1, 1}},            // doubling
        {0, 4, 0, 2, {1, 3}},                   // halving takes the pixels under the centres
        {0, 3, 0, 2, {0, 2}},
        {0, 3, 0, 7, {0, 0, 1, 1, 1, 2, 2}},
        {0, 2, 4, 0, {1, 1, 0, 0}},             // destination mirrored
        {2, 0, 0, 4, {1, 1, 0, 0}},             // source mirrored
        {2, 0, 4, 0, {0, 0, 1, 1}},             // both mirrored: upright
        {1, 4, 0, 3, {1, 2, 3}},                // a plain copy of a sub-rectangle
        {0, 5, 5, 2, {4, 2, 0}},
    };
    for (const Case& c : cases) {
        Bitmap src(8, 1), dst(10, 1);
        for (LONG x = 0; x < 8; ++x) src.At(x, 0) = BYTE(x + 1);
        RECTL d{c.dstLeft, 0, c.dstRight, 1}, s{c.srcLeft, 0, c.srcRight, 1};
        ASSERT_TRUE(EngStretchBlt(dst.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr,
                                  COLORONCOLOR));
        LONG left = std::min(c.dstLeft, c.dstRight);
        for (size_t i = 0; i < c.expect.size(); ++i)
            EXPECT_EQ(dst.At(left + LONG(i), 0), c.expect[i] + 1)
                << "case src " << c.srcLeft << ".." << c.srcRight << " dst " << c.dstLeft << ".." << c.dstRight
                << " column " << i;
        EXPECT_EQ(dst.At(left + LONG(c.expect.size()), 0), 0) << "nothing past the rectangle";
    }
}

TEST(GdiStretch, RowsMirrorUpsideDownAndClipKeepsTheMapping) {
    Bitmap src(2, 3), dst(4, 6);
    for (LONG y = 0; y < 3; ++y)
        for (LONG x = 0; x < 2; ++x) src.At(x, y) = BYTE(10 * (y + 1) + x);
    RECTL d{0, 6, 4, 0}, s{0, 0, 2, 3};  // flipped vertically, doubled both ways
    CLIPOBJ* pco = EngCreateClip();
    pco->iDComplexity = DC_RECT;
    pco->rclBounds = RECTL{1, 1, 4, 6};
    ASSERT_TRUE(EngStretchBlt(dst.so, src.so, nullptr, pco, nullptr, nullptr, nullptr, &d, &s, nullptr, COLORONCOLOR));
    for (LONG y = 0; y < 6; ++y)
        for (LONG x = 0; x < 4; ++x) {
            int want = (x >= 1 && y >= 1) ? 10 * (3 - y / 2) + x / 2 : 0;
            EXPECT_EQ(dst.At(x, y), want) << x << "," << y;
        }
    EngDeleteClip(pco);
}

TEST(GdiStretch, RopStretchAppliesBrushAndRop4) {
    Bitmap src(2, 1), dst(4, 1);
    src.At(0, 0) = 0xF0;
    src.At(1, 0) = 0x0F;
    for (LONG x = 0; x < 4; ++x) dst.At(x, 0) = 0x3C;
    zr::gdi::Brush solid;
    solid.bo.iSolidColor = 0xFF;
    RECTL d{0, 0, 4, 1}, s{0, 0, 2, 1};
    // 0x6666 = SRCINVERT (D xor S); the brush is handed but unused by this ROP.
    ASSERT_TRUE(EngStretchBltROP(dst.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr,
                                 COLORONCOLOR, &solid.bo, 0x6666));
    EXPECT_EQ(dst.At(0, 0), 0x3C ^ 0xF0);
    EXPECT_EQ(dst.At(1, 0), 0x3C ^ 0xF0);
    EXPECT_EQ(dst.At(2, 0), 0x3C ^ 0x0F);
    EXPECT_EQ(dst.At(3, 0), 0x3C ^ 0x0F);
}

}  // namespace
