// Palettes and colour translation: tables, bit fields, RGB orders and palette queries.
#include <gtest/gtest.h>

#include "engobj.h"

namespace {

using zr::gdi::Palette;
using zr::gdi::Xlate;

// Entries are written as 0x00RRGGBB, whatever word order the palette on the other side of a
// translation uses.
Palette Indexed(std::vector<ULONG> colors) {
    Palette p;
    p.mode = PAL_INDEXED;
    p.colors = std::move(colors);
    return p;
}

// Masks are stored in the order red, green, blue, which is also the order in which the palette
// queries return them.
Palette Fields(ULONG r, ULONG g, ULONG b) {
    Palette p;
    p.mode = PAL_BITFIELDS;
    p.masks[0] = r, p.masks[1] = g, p.masks[2] = b;
    return p;
}

// For modes that need neither a colour table nor explicit masks.
Palette Mode(ULONG mode) {
    Palette p;
    p.mode = mode;
    return p;
}

// The same source entry is translated into both word orders. Entry 1, pure red, becomes 0x0000FF
// for PAL_BGR and stays 0xFF0000 for PAL_RGB, so a swap of red and blue would show here.
TEST(GdiXlate, IndexedSourceTranslatesThroughItsTable) {
    Xlate x;
    zr::gdi::XlateInit(x, Indexed({0x000000, 0xFF0000, 0x00FF00, 0x0000FF}), Mode(PAL_BGR));
    EXPECT_TRUE(x.xo.flXlate & XO_TABLE);
    EXPECT_FALSE(x.xo.flXlate & XO_TRIVIAL);
    ASSERT_EQ(x.xo.cEntries, 4u);
    // Into a BGR palette (COLORREF words) red lands in the low byte.
    EXPECT_EQ(XLATEOBJ_iXlate(&x.xo, 1), 0x0000FFu);
    EXPECT_EQ(XLATEOBJ_iXlate(&x.xo, 3), 0xFF0000u);
    Xlate y;
    zr::gdi::XlateInit(y, Indexed({0x000000, 0xFF0000}), Mode(PAL_RGB));
    EXPECT_EQ(XLATEOBJ_iXlate(&y.xo, 1), 0xFF0000u);
}

// A field's largest value must reach 0xFF, which a plain left shift would miss. In the 5-5-5 case
// 0x4210 holds 16 in each field; 16 of 31 scales to 132 of 255, hence 0x84 and not 0x80. The last
// case has 8-bit fields already and must pass unchanged.
TEST(GdiXlate, BitFieldsWidenToFullScale) {
    struct Case {
        Palette src;
        ULONG in, out;
    };
    const Case cases[] = {
        {Fields(0xF800, 0x07E0, 0x001F), 0xF800, 0xFF0000}, {Fields(0xF800, 0x07E0, 0x001F), 0x07E0, 0x00FF00},
        {Fields(0xF800, 0x07E0, 0x001F), 0x001F, 0x0000FF}, {Fields(0x7C00, 0x03E0, 0x001F), 0x7FFF, 0xFFFFFF},
        {Fields(0x7C00, 0x03E0, 0x001F), 0x4210, 0x848484}, {Fields(0xFF0000, 0xFF00, 0xFF), 0x123456, 0x123456},
    };
    for (const Case& c : cases) {
        Xlate x;
        zr::gdi::XlateInit(x, c.src, Mode(PAL_RGB));
        EXPECT_EQ(XLATEOBJ_iXlate(&x.xo, c.in), c.out) << std::hex << c.in;
    }
}

// None of the inputs is in the table, so a match by equality alone would fail. 0xC02010 is off by
// 63, 32 and 16 from the red entry, far closer than it is to black or white.
TEST(GdiXlate, TrueColourToIndexedTakesTheNearestEntry) {
    Xlate x;
    zr::gdi::XlateInit(x, Mode(PAL_RGB), Indexed({0x000000, 0xFFFFFF, 0xFF0000}));
    EXPECT_EQ(XLATEOBJ_iXlate(&x.xo, 0x101010), 0u);
    EXPECT_EQ(XLATEOBJ_iXlate(&x.xo, 0xE0E0E0), 1u);
    EXPECT_EQ(XLATEOBJ_iXlate(&x.xo, 0xC02010), 2u);
}

// Identity holds in three ways: equal modes, a null translation object, and two indexed palettes
// with equal entries. The last pair is built from separate tables, so the comparison has to be by
// content.
TEST(GdiXlate, SamePalettesAndMissingObjectsAreIdentity) {
    Xlate x;
    zr::gdi::XlateInit(x, Mode(PAL_BGR), Mode(PAL_BGR));
    EXPECT_TRUE(x.xo.flXlate & XO_TRIVIAL);
    EXPECT_EQ(XLATEOBJ_iXlate(&x.xo, 0x123456), 0x123456u);
    EXPECT_EQ(XLATEOBJ_iXlate(nullptr, 0xABCDEF), 0xABCDEFu);
    Xlate gray;
    zr::gdi::XlateInit(gray, Indexed({0, 0x555555, 0xAAAAAA, 0xFFFFFF}), Indexed({0, 0x555555, 0xAAAAAA, 0xFFFFFF}));
    EXPECT_TRUE(gray.xo.flXlate & XO_TRIVIAL);
}

// A count of 0 with no buffer asks for the number of entries. A count below the table size copies
// just that many, so pal[2] keeps its 0. The masks query answers 0 for the source because an
// indexed palette has no bit fields.
TEST(GdiXlate, GetPaletteCopiesEntriesAndMasks) {
    Xlate x;
    zr::gdi::XlateInit(x, Indexed({0x010203, 0x040506, 0x070809}), Fields(0xF800, 0x07E0, 0x001F));
    EXPECT_EQ(XLATEOBJ_cGetPalette(&x.xo, XO_SRCPALETTE, 0, nullptr), 3u);
    ULONG pal[3] = {};
    EXPECT_EQ(XLATEOBJ_cGetPalette(&x.xo, XO_SRCPALETTE, 2, pal), 2u);
    EXPECT_EQ(pal[0], 0x010203u);
    EXPECT_EQ(pal[1], 0x040506u);
    EXPECT_EQ(pal[2], 0u);
    ULONG masks[3] = {};
    EXPECT_EQ(XLATEOBJ_cGetPalette(&x.xo, XO_DESTBITFIELDS, 3, masks), 3u);
    EXPECT_EQ(masks[0], 0xF800u);
    EXPECT_EQ(masks[2], 0x001Fu);
    EXPECT_EQ(XLATEOBJ_cGetPalette(&x.xo, XO_SRCBITFIELDS, 3, masks), 0u);
}

// Word order of the two true-colour modes: PAL_BGR words are COLORREFs (red in the low byte),
// PAL_RGB words 0x00RRGGBB, which is also how the bytes blue, green, red of a 24- or 32-bit
// pixel read. The masks answered for each mode say the same.
TEST(GdiPalette, TrueColourModesAndTheirMasks) {
    struct Case {
        ULONG mode;
        ULONG red, green, blue;  // the word of each primary, which is also its mask
    };
    const Case cases[] = {
        {PAL_BGR, 0x0000FF, 0x00FF00, 0xFF0000},
        {PAL_RGB, 0xFF0000, 0x00FF00, 0x0000FF},
    };
    // Each mode is checked in both directions and then through the mask query, so the converters
    // and the reported masks cannot drift apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Palette p = Mode(c.mode);
        EXPECT_EQ(zr::gdi::PaletteFromRgb(p, 0xFF0000), c.red);
        EXPECT_EQ(zr::gdi::PaletteFromRgb(p, 0x00FF00), c.green);
        EXPECT_EQ(zr::gdi::PaletteFromRgb(p, 0x0000FF), c.blue);
        EXPECT_EQ(zr::gdi::PaletteToRgb(p, c.red), 0xFF0000u);
        EXPECT_EQ(zr::gdi::PaletteToRgb(p, c.blue), 0x0000FFu);
        Xlate x;
        // Translating a palette to itself still has to answer the mask queries for both sides.
        zr::gdi::XlateInit(x, p, p);
        ULONG masks[3] = {};
        ASSERT_EQ(XLATEOBJ_cGetPalette(&x.xo, XO_SRCBITFIELDS, 3, masks), 3u);
        EXPECT_EQ(masks[0], c.red);
        EXPECT_EQ(masks[1], c.green);
        EXPECT_EQ(masks[2], c.blue);
        ASSERT_EQ(XLATEOBJ_cGetPalette(&x.xo, XO_DESTBITFIELDS, 3, masks), 3u);
        EXPECT_EQ(masks[0], c.red);
        EXPECT_EQ(masks[2], c.blue);
    }
    // A true-colour engine bitmap's own palette describes its pixel bytes.
    for (ULONG format : {ULONG(BMF_24BPP), ULONG(BMF_32BPP)}) {
        Palette d = zr::gdi::DefaultPalette(format);
        EXPECT_EQ(d.mode, ULONG(PAL_RGB));
        const BYTE bgr[4] = {0x56, 0x34, 0x12, 0};  // blue, green, red
        // Joining the bytes lowest first gives 0x123456, the word a little-endian read of the
        // pixel yields; reading it as PAL_RGB must leave it unchanged.
        EXPECT_EQ(zr::gdi::PaletteToRgb(d, ULONG(bgr[0]) | ULONG(bgr[1]) << 8 | ULONG(bgr[2]) << 16), 0x123456u);
    }
}

// An indexed palette needs at least one entry, while a true-colour mode is accepted without any.
// Deleting the same handle a second time must report failure.
TEST(GdiPalette, CreateRejectsBadModesAndEmptyTables) {
    EXPECT_EQ(EngCreatePalette(0x40, 0, nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 0, nullptr, 0, 0, 0), nullptr);
    HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    ASSERT_NE(bgr, nullptr);
    EXPECT_TRUE(EngDeletePalette(bgr));
    EXPECT_FALSE(EngDeletePalette(bgr));
}

}  // namespace
