// Dither records, gamma mapping, phases, the mono matrix, the engine's dither callback and
// solid brushes with their cache.
#include <memory>
#include <vector>

#include "renderfixture.h"

namespace zr::test {
namespace {

// Builds a PDEV that has not gone through enable: every byte zero, then both signatures and the
// fields the tests depend on. The cache colour is set to -1 because zero is itself a colour,
// black; an enabled PDEV starts with the same -1.
std::unique_ptr<PDEV> Blank(SHORT dpi = 600, SHORT resOption = 0) {
    auto p = std::make_unique<PDEV>();
    std::memset(static_cast<void*>(p.get()), 0, sizeof(PDEV));
    p->dwSignature = p->dwSignature2 = PDEV_SIGNATURE;
    p->sDPI = dpi;
    p->sResOption = resOption;
    p->brushCacheColor = -1;
    return p;
}

// Copies width * height bytes in one run, so it is right only for a matrix whose rowSize equals
// its width.
std::vector<BYTE> Rows(const DitherPlane& pl) { return std::vector<BYTE>(pl.matrix, pl.matrix + pl.width * pl.height); }

TEST(RenderDither, TurnsOfAThreeByTwoMatrix) {
    BYTE m[6] = {1, 2, 3, 4, 5, 6};  // rows 1 2 3 / 4 5 6
    // Only the fourth plane, K, is filled: 3 wide, 2 high, phases 0, rows of 3 bytes.
    DitherRecord desc{1, {{}, {}, {}, {3, 2, 0, 0, 3, 0, m}}};
    struct Case {
        INT turn;
        LONG x;
        DWORD w, h;
        std::vector<BYTE> want;
    };
    // With turn 1, output row r is source column (x - r) mod 3 read downwards: for x = 0 the rows
    // are columns 0, 2, 1, and for x = 1 they are columns 1, 0, 2. Turn 2 reverses the whole
    // matrix. Turn 3 takes the columns from last to first, each read upwards, so it begins 6, 3.
    const Case cases[] = {
        {0, 0, 3, 2, {1, 2, 3, 4, 5, 6}}, {1, 0, 2, 3, {1, 4, 3, 6, 2, 5}}, {1, 1, 2, 3, {2, 5, 1, 4, 3, 6}},
        {2, 0, 3, 2, {6, 5, 4, 3, 2, 1}}, {3, 0, 2, 3, {6, 3, 5, 2, 4, 1}},
    };
    for (const Case& c : cases) {
        DitherRecord out{};
        ASSERT_TRUE(MakeColorDither(&out, &desc, nullptr, c.turn, c.x, 0));
        const DitherPlane& k = out.plane[PLANE_K];
        EXPECT_EQ(k.width, c.w) << c.turn;
        EXPECT_EQ(k.height, c.h) << c.turn;
        EXPECT_EQ(k.rowSize, c.w);
        EXPECT_EQ(Rows(k), c.want) << "turn " << c.turn << " x " << c.x;
        EXPECT_EQ(out.plane[PLANE_C].matrix, nullptr);  // unused planes stay empty
        DeleteColorDither(&out);
        EXPECT_EQ(out.plane[PLANE_K].matrix, nullptr);
    }
}

TEST(RenderDither, QuarterTurnOfTallTilesUsesTheirOwnRowCount) {
    DitherRecord out{};
    ASSERT_TRUE(MakeColorDither(&out, &DITHER_BEST1200, nullptr, 1, 0, 0));
    // The source is indexed by its rowSize and the result by its width, as the result is packed.
    // The outer modulo keeps row 0 on column 0, where s.width - 0 would lie past the end of the
    // row. Every seventh row is sampled, each across its full width.
    for (int i = 0; i < 4; ++i) {
        const DitherPlane& s = DITHER_BEST1200.plane[i];
        const DitherPlane& o = out.plane[i];
        ASSERT_EQ(o.width, s.height);
        ASSERT_EQ(o.height, s.width);
        // Row r of the turned tile is column -r of the source, read down all its rows.
        for (DWORD r = 0; r < o.height; r += 7)
            for (DWORD c = 0; c < o.width; ++c)
                ASSERT_EQ(o.matrix[r * o.width + c], s.matrix[c * s.rowSize + (s.width - r) % s.width])
                    << i << " " << r << " " << c;
    }
    DeleteColorDither(&out);
}

TEST(RenderDither, GammaMapping) {
    BYTE identity[256], zeros[256] = {}, step[256] = {};
    for (int i = 0; i < 256; ++i) identity[i] = BYTE(i);
    // This curve stays at 0 until its last entry, so a threshold above 0 is first reached at level
    // 255.
    step[255] = 255;
    struct Case {
        const BYTE* curve;
        DWORD mode;
        BYTE in, out;
    };
    // The expected bytes fit one rule. Let v be the first level whose curve value reaches the
    // threshold, or 256 if none does. Mode 1 gives v - 1, not below 0, and mode 0 gives 256 - v,
    // not above 255. Identity with 200 in mode 1 gives 199; step with 5 gives v = 255 and so 254;
    // zeros with 5 gives v = 256, which is 255 in mode 1 and 0 in mode 0.
    const Case cases[] = {
        {identity, 1, 0, 0}, {identity, 1, 1, 0}, {identity, 1, 200, 199}, {identity, 0, 0, 255},
        {identity, 0, 10, 246}, {step, 1, 5, 254},  {zeros, 1, 5, 255},     {zeros, 0, 5, 0},
    };
    for (const Case& c : cases) {
        BYTE t = c.in;
        // The plane is a single cell whose matrix is t itself, so the adjustment made in place can
        // be read straight back from t.
        DitherPlane pl{1, 1, 0, 0, 1, 0, &t};
        GammaAdjust(&pl, c.curve, c.mode);
        EXPECT_EQ(t, c.out) << int(c.in) << " mode " << c.mode;
    }
    // Without a curve, mode 0 is 256 - t kept in a byte: 7 becomes 249, but 0 becomes 256 and
    // wraps to 0. GammaAdjust with the identity curve gives 255 there, so the two are not
    // interchangeable at 0.
    for (auto [mode, in, out] : {std::tuple{1u, 0, 0}, {1u, 7, 6}, {0u, 0, 0}, {0u, 7, 249}}) {
        BYTE t = BYTE(in);
        DitherPlane pl{1, 1, 0, 0, 1, 0, &t};
        NoGammaAdjust(&pl, mode);
        EXPECT_EQ(t, out) << in << " mode " << mode;
    }
}

TEST(RenderDither, PhasesStayInsideTheMatrix) {
    struct Case {
        LONG x, y;
        DWORD px, py;
    };
    // The phase is the offset modulo 16, brought into 0 to 15 also for negative offsets: 35 gives
    // 3, -17 gives 15 and -40 gives 8.
    for (Case c : {Case{-1, -1, 15, 15}, Case{0, 0, 0, 0}, Case{17, 35, 1, 3}, Case{-16, -32, 0, 0},
                   Case{-17, -40, 15, 8}}) {
        // The old phases of 9 must be replaced, not added to. The matrix pointers are null
        // although planes 0 and 3 have a size, so setting an offset must not read the matrix.
        // Planes 1 and 2 have width 0, which could not serve as a modulus.
        DitherRecord r{1, {{16, 16, 9, 9, 16, 0, nullptr}, {}, {}, {16, 16, 0, 0, 16, 0, nullptr}}};
        SetColorDitherOffset(&r, c.x, c.y);
        EXPECT_EQ(r.plane[0].xPhase, c.px) << c.x;
        EXPECT_EQ(r.plane[0].yPhase, c.py) << c.y;
        EXPECT_EQ(r.plane[3].xPhase, c.px);
        EXPECT_EQ(r.plane[1].xPhase, 0u);  // an unused plane keeps its phase
    }
}

TEST(RenderDither, RecordsAndRepeatsPerResolution) {
    struct Case {
        SHORT res;
        int turned;
        std::array<DWORD, 4> colorW, colorH, tileBytes;
        DWORD monoW;
    };
    // A tile repeats its matrix until a row ends on a whole byte. Width 52 needs 2 repeats, 104
    // pixels or 13 bytes; width 34 needs 4, 136 pixels or 17 bytes; widths 16 and 40 need one. The
    // last two cases differ only in the turn, which must leave the plain colour record, its
    // repeats and the mono width alone.
    const Case cases[] = {
        {0, 0, {52, 52, 16, 40}, {52, 52, 16, 40}, {13, 13, 2, 5}, 16},
        {1, 0, {34, 34, 16, 16}, {68, 68, 20, 24}, {17, 17, 2, 2}, 32},
        {1, 1, {34, 34, 16, 16}, {68, 68, 20, 24}, {17, 17, 2, 2}, 32},
    };
    for (const Case& c : cases) {
        auto p = Blank(600, c.res);
        p->iTurned = c.turned;
        p->pageWidthPx = 4760;
        p->pageLines = 6912;
        ASSERT_TRUE(BuildDitherRecords(p.get(), DITHER_NO_CURVE));
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(p->dither[DITHER_COLOR].plane[i].width, c.colorW[i]) << i;
            EXPECT_EQ(p->dither[DITHER_COLOR].plane[i].height, c.colorH[i]) << i;
            EXPECT_EQ(p->repeatColor[i] * c.colorW[i] / 8, c.tileBytes[i]) << i;
            // The turned record swaps width and height only when the page is turned; otherwise it
            // has the sizes of the plain one.
            const DitherPlane& t = p->dither[DITHER_COLOR_TURNED].plane[i];
            EXPECT_EQ(t.width, c.turned ? c.colorH[i] : c.colorW[i]) << i;
        }
        EXPECT_EQ(p->dither[DITHER_MONO].plane[PLANE_K].width, c.monoW);
        EXPECT_EQ(p->dither[DITHER_MONO].plane[PLANE_C].matrix, nullptr);
        // This PDEV does not pass through the driver's disable, so the test has to release the
        // records itself.
        for (DitherRecord& r : p->dither) DeleteColorDither(&r);
    }
}

TEST(RenderDither, AdjustedMonoMatrixFollowsTheThresholds) {
    BYTE curve[256];
    for (int i = 0; i < 256; ++i) curve[i] = BYTE(i);
    BYTE src[16];
    // As 7 and 16 share no factor, the 16 cells get 16 different thresholds from 8 to 248 in steps
    // of 16: cell 1 is 120, cell 2 is 232, cell 3 is 88.
    for (int i = 0; i < 16; ++i) src[i] = BYTE((i * 7) % 16 * 16 + 8);
    BYTE out[16];
    ASSERT_TRUE(AdjustDitherTable(128, 128, curve, SIZEL{4, 4}, src, SIZEL{4, 4}, out, FALSE, 0));
    for (int i = 0; i < 16; ++i) {
        EXPECT_GE(out[i], 1);
        // The adjustment may merge two neighbouring thresholds into one value but must not reverse
        // their order, hence LE and not LT.
        for (int j = 0; j < 16; ++j)
            if (src[i] < src[j]) {
                EXPECT_LE(out[i], out[j]) << i << " " << j;
            }
    }
    // A quarter turn puts source cell (i, j) at (h - 1 - i) + j W.
    BYTE turned[16];
    // The top source row becomes the right-hand column, read downwards: out[0] is found at
    // turned[3] and out[1] at turned[7].
    ASSERT_TRUE(AdjustDitherTable(128, 128, curve, SIZEL{4, 4}, src, SIZEL{4, 4}, turned, FALSE, 1));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(turned[(3 - i) + j * 4], out[i * 4 + j]);
    // Refused: levels of 256 or negative, a missing pointer, an output smaller than the source.
    EXPECT_FALSE(AdjustDitherTable(256, 128, curve, SIZEL{4, 4}, src, SIZEL{4, 4}, out, FALSE, 0));
    EXPECT_FALSE(AdjustDitherTable(-1, 128, curve, SIZEL{4, 4}, src, SIZEL{4, 4}, out, FALSE, 0));
    EXPECT_FALSE(AdjustDitherTable(128, 128, nullptr, SIZEL{4, 4}, src, SIZEL{4, 4}, out, FALSE, 0));
    EXPECT_FALSE(AdjustDitherTable(128, 128, curve, SIZEL{4, 4}, src, SIZEL{3, 4}, out, FALSE, 0));
    // Turned, the 4 x 2 source needs room for 2 x 4, and an output of 4 x 2 is too low for that
    // even though the cell count is the same.
    EXPECT_FALSE(AdjustDitherTable(128, 128, curve, SIZEL{4, 2}, src, SIZEL{4, 2}, out, FALSE, 1));
}

TEST(RenderDither, MonoMatrixOfTheFineModeIsDoubledAcross) {
    auto p = Blank(1200, 1);
    p->pDitherTable = reinterpret_cast<const BYTE*>(RdGetDitherTable(u"Z3820", 600, 0, 0));
    p->dm.dmPrivate.ImageLevel1 = 128;
    p->dm.dmPrivate.ImageLevel2 = 128;
    ASSERT_TRUE(InitDitherPat(p.get()));
    EXPECT_EQ(p->monoCx, 32);
    EXPECT_EQ(p->monoCy, 16);
    // Each threshold of a row appears twice side by side, which is how the width gets to 32 while
    // the height stays 16.
    for (int c = 0; c < 32; c += 2) EXPECT_EQ(p->monoMatrix[c], p->monoMatrix[c + 1]) << c;
    // After a turn the doubled side is the height, so the sizes change places.
    p->iTurned = 1;
    ASSERT_TRUE(InitDitherPat(p.get()));
    EXPECT_EQ(p->monoCx, 16);
    EXPECT_EQ(p->monoCy, 32);
    // The colour flag resets the adjustment levels.
    p->dm.dmPrivate.ColorFlags = 2;
    ASSERT_TRUE(InitDitherPat(p.get()));
    EXPECT_EQ(p->dm.dmPrivate.ImageLevel1, 0);
    EXPECT_EQ(p->dm.dmPrivate.ImageLevel2, 255);
    // The next allocation fails. The pointer must then be null and not still name the matrix of
    // the previous call, which also leaves nothing for this test to release.
    ZrGdiFailAlloc(1);
    EXPECT_FALSE(InitDitherPat(p.get()));
    ZrGdiFailAlloc(0);
    EXPECT_EQ(p->monoMatrix, nullptr);
}

extern "C" ULONG DrvDitherColor(DHPDEV, ULONG, ULONG, ULONG*);

TEST(RenderDither, EngineDitherOfMonoColours) {
    auto p = Blank();
    BYTE m[4] = {10, 200, 100, 50};
    // The PDEV only borrows this stack array, so the pointer is taken out again at the end.
    p->monoMatrix = m;
    p->monoCx = p->monoCy = 2;
    p->dm.dm.dmColor = DMCOLOR_MONOCHROME;
    p->dm.dmPrivate.PrintMode = 1;
    ULONG bits[4];
    struct Case {
        ULONG rgb;
        BYTE row0, row1;
    };
    // A dot is set where the threshold is greater than the gray, leftmost pixel in the top bit.
    // For gray 100, row 0 holds 10 and 200 and gives 01, so 0x40; row 1 holds 100 and 50 and gives
    // nothing, as an equal threshold does not count. Black sets both pixels, 0xC0, and white none.
    for (Case c : {Case{0xFFFFFF, 0x00, 0x00}, Case{0x000000, 0xC0, 0xC0}, Case{0x646464, 0x40, 0x00}}) {
        std::memset(bits, 0xEE, sizeof bits);
        ASSERT_EQ(DrvDitherColor(reinterpret_cast<DHPDEV>(p.get()), DM_MONOCHROME, c.rgb, bits), 1u);
        auto* b = reinterpret_cast<BYTE*>(bits);
        EXPECT_EQ(b[0], c.row0) << std::hex << c.rgb;
        EXPECT_EQ(b[4], c.row1) << std::hex << c.rgb;  // rows of 4 bytes
    }
    // Each refusal breaks one condition while the other holds: first the print mode, then the
    // monochrome device mode.
    p->dm.dmPrivate.PrintMode = 0;
    EXPECT_EQ(DrvDitherColor(reinterpret_cast<DHPDEV>(p.get()), DM_MONOCHROME, 0, bits), 0u);
    p->dm.dmPrivate.PrintMode = 1;
    p->dm.dm.dmColor = DMCOLOR_COLOR;
    EXPECT_EQ(DrvDitherColor(reinterpret_cast<DHPDEV>(p.get()), DM_MONOCHROME, 0, bits), 0u);
    p->monoMatrix = nullptr;
}

// The colour module's answer for the brushes below: cyan 0x80 for red, nothing for white.
BOOL FakeTranslateColors(HCOLORTRANSFORM, const WORD* in, DWORD, DWORD, WORD* out, DWORD) {
    bool red = in[0] == 0xFFFF && in[1] == 0 && in[2] == 0;
    // The brush is expected to have level 0x80, so only the low byte of the word counts; the 0x12
    // above it would show up if the high byte were used.
    out[0] = red ? 0x1280 : 0;
    out[1] = out[2] = out[3] = 0;
    return TRUE;
}

TEST(RenderBrush, SolidBrushesComeFromTheCache) {
    auto p = Blank();
    p->dm.dmPrivate.ColorMode = 1;
    p->pfnTranslateColors = FakeTranslateColors;
    ASSERT_TRUE(BuildDitherRecords(p.get(), DITHER_NO_CURVE));
    // Counted after the dither records are built, so that the differences below come from brushes
    // alone.
    int live = ZrGdiLiveEngAllocs();
    REALIZEDBRUSH* red = RealizeSolidBrush(p.get(), 0x0000FF);
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(RealizeSolidBrush(p.get(), 0x0000FF), red);  // the cached one
    EXPECT_EQ(ZrGdiLiveEngAllocs(), live + 1);
    EXPECT_EQ(red->value, 0x800000FFu);
    EXPECT_EQ(red->level[PLANE_C], 0x80);
    EXPECT_EQ(red->planeUse, DWORD(CMS_INK_C));
    // Tile row 0 of C: the 52 thresholds twice, a bit where the threshold is below the level.
    const DitherPlane& c = p->dither[DITHER_COLOR].plane[PLANE_C];
    const BYTE* tile = reinterpret_cast<BYTE*>(red) + red->tileOffset[PLANE_C];
    for (int x = 0; x < 104; ++x) {
        // Pixels run from the top bit down: x = 9 is bit 6 of byte 1.
        int bit = (tile[x / 8] >> (7 - x % 8)) & 1;
        EXPECT_EQ(bit, c.matrix[x % 52] < 0x80 ? 1 : 0) << x;
    }
    EXPECT_EQ(red->tileOffset[PLANE_M] - red->tileOffset[PLANE_C], 52u * 13u);
    // The new colour takes the place of the red brush in the cache, so red must not be used after
    // this call.
    REALIZEDBRUSH* white = RealizeSolidBrush(p.get(), 0xFFFFFF);
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->planeUse, 0u);  // every level 0: no plane
    EXPECT_EQ(ZrGdiLiveEngAllocs(), live + 1);  // the cache holds one realisation
    REALIZEDBRUSH* black = RealizeSolidBrush(p.get(), BRUSH_FOUR_BLACK);
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(black->value, BRUSH_SOLID);
    EXPECT_EQ(black->planeUse, DWORD(CMS_INK_K));
    // The Y level is 255 although planeUse names only K, so the planes in use cannot be worked out
    // from the levels.
    EXPECT_EQ(black->level[PLANE_Y], 255);
    FreeBrushCache(p.get());
    EXPECT_EQ(ZrGdiLiveEngAllocs(), live);
    for (DitherRecord& r : p->dither) DeleteColorDither(&r);
}

TEST(RenderBrush, MonoSolidBrushTakesTheInverseGray) {
    auto p = Blank();
    p->dm.dmPrivate.ColorMode = 8;
    p->dm.dmPrivate.ImageLevel1 = p->dm.dmPrivate.ImageLevel2 = 128;
    ASSERT_TRUE(BuildDitherRecords(p.get(), DITHER_NO_CURVE));
    REALIZEDBRUSH* b = RealizeSolidBrush(p.get(), 0x646464);  // gray 100
    ASSERT_NE(b, nullptr);
    // The ink level is 255 less the gray, 255 - 100 = 155. No colour function is bound in this
    // test, so the mono path has to manage without one.
    EXPECT_EQ(b->level[PLANE_K], 155);
    EXPECT_EQ(b->planeUse, DWORD(CMS_INK_K));
    EXPECT_EQ(b->tileOffset[PLANE_K], b->tileOffset[PLANE_C]);  // only K has a tile
    FreeBrushCache(p.get());
    for (DitherRecord& r : p->dither) DeleteColorDither(&r);
}

}  // namespace
}  // namespace zr::test
