// String and font objects and glyph text: batches, restarts, glyph bits and the opaque box.
#include <gtest/gtest.h>

#include "engobj.h"

namespace {

using zr::gdi::Font;
using zr::gdi::Str;

// Twenty characters exceed one batch, so the enumeration hands back 16 and then 4, with the second
// call returning FALSE. The second pass proves that STROBJ_vEnumStart rewinds: without it, the
// repeated counts and positions would not match.
TEST(GdiStrEnum, LongStringsComeInRestartableBatches) {
    Font font;
    zr::gdi::FontInit(font, 8);
    Str s;
    std::u16string text(20, u'A');
    zr::gdi::StrInit(s, font, text.data(), ULONG(text.size()), POINTL{10, 20}, nullptr);
    // A null array tells the caller that the glyph positions must be fetched through STROBJ_bEnum.
    EXPECT_EQ(s.so.pgp, nullptr);
    EXPECT_EQ(s.so.ulCharInc, ULONG(zr::gdi::kCellWidth));
    for (int pass = 0; pass < 2; ++pass) {
        STROBJ_vEnumStart(&s.so);
        std::vector<ULONG> counts;
        std::vector<LONG> xs;
        BOOL more;
        do {
            ULONG c = 0;
            GLYPHPOS* gp = nullptr;
            more = STROBJ_bEnum(&s.so, &c, &gp);
            counts.push_back(c);
            for (ULONG i = 0; i < c; ++i) xs.push_back(gp[i].ptl.x);
        } while (more);
        EXPECT_EQ(counts, (std::vector<ULONG>{16, 4}));
        ASSERT_EQ(xs.size(), 20u);
        EXPECT_EQ(xs[0], 10);
        EXPECT_EQ(xs[19], 10 + 19 * zr::gdi::kCellWidth);
    }
}

// With an explicit advance array the character increment is 0 and positions come from the running
// sum of dx. The second glyph stands at 0 + 7 = 7; the 9 after it moves neither glyph.
TEST(GdiStrEnum, ShortStringsCarryTheirArrayAndOwnAdvances) {
    Font font;
    zr::gdi::FontInit(font, 8);
    Str s;
    const LONG dx[] = {7, 9};
    zr::gdi::StrInit(s, font, u"AB", 2, POINTL{0, 10}, dx);
    ASSERT_NE(s.so.pgp, nullptr);
    EXPECT_EQ(s.so.ulCharInc, 0u);
    EXPECT_EQ(s.so.pgp[1].ptl.x, 7);
}

TEST(GdiFontGlyphs, GlyphBitsOfTheBuiltInFont) {
    Font font;
    zr::gdi::FontInit(font, 16);  // scale 2
    HGLYPH hg = 'I';
    GLYPHDATA* gd = nullptr;
    ASSERT_EQ(FONTOBJ_cGetGlyphs(&font.fo, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&gd)), 1u);
    const GLYPHBITS* gb = gd->gdf.pgb;
    EXPECT_EQ(gb->sizlBitmap.cx, 12);
    EXPECT_EQ(gb->sizlBitmap.cy, 16);
    // The bitmap starts 14 rows above the base line, which leaves 2 of its 16 rows for the part
    // below it.
    EXPECT_EQ(gb->ptlOrigin.y, -14);
    // 'I' has its stem in glyph column 2, cell columns 6 and 7 at scale 2, rows 0..13.
    LONG rowBytes = 2;
    for (LONG y = 0; y < 16; ++y) {
        // Bits run from the high end of each byte, so column 6 is bit 7 - 6 = 1.
        bool stem = (gb->aj[y * rowBytes] >> 1) & 1;  // cell column 6
        EXPECT_EQ(stem, y < 14) << y;
    }
    EXPECT_EQ(FONTOBJ_cGetGlyphs(&font.fo, FO_PATHOBJ, 1, &hg, reinterpret_cast<PVOID*>(&gd)), 0u);
}

// At scale 1 with the base line at y = 10, the box spans rows 3 to 10 (bottom 11 is exclusive) and
// the ink covers rows 3 to 9.
TEST(GdiEngText, GlyphsOverTheOpaqueBox) {
    HSURF h = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{40, 20}, 0, BMF_8BPP, BMF_TOPDOWN, nullptr));
    SURFOBJ* so = EngLockSurface(h);
    Font font;
    zr::gdi::FontInit(font, 8);
    Str s;
    zr::gdi::StrInit(s, font, u"I", 1, POINTL{5, 10}, nullptr);
    zr::gdi::Brush fore, back;
    fore.bo.iSolidColor = 1;
    back.bo.iSolidColor = 2;
    RECTL opaque = s.so.rclBkGround;
    ASSERT_TRUE(EngTextOut(so, &s.so, &font.fo, nullptr, nullptr, &opaque, &fore.bo, &back.bo, nullptr,
                           R2_COPYPEN | R2_COPYPEN << 8));
    // The bitmap is top-down with one byte per pixel; the stride was left to the engine, so rows
    // are stepped by lDelta.
    auto at = [&](LONG x, LONG y) { return static_cast<BYTE*>(so->pvScan0)[y * so->lDelta + x]; };
    EXPECT_EQ(opaque.left, 5);
    EXPECT_EQ(opaque.top, 3);
    EXPECT_EQ(opaque.bottom, 11);
    for (LONG y = 3; y < 10; ++y) EXPECT_EQ(at(5 + 3, y), 1) << y;  // the stem
    EXPECT_EQ(at(5, 5), 2);                                           // box, no ink
    EXPECT_EQ(at(5 + 3, 10), 2);                                      // below the base line
    EXPECT_EQ(at(4, 5), 0);                                           // outside the box
    EngUnlockSurface(so);
    EngDeleteSurface(h);
}

}  // namespace
