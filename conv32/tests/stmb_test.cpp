// Stretched source bitmaps into the band through the colour module: what the module is handed,
// the dither phases, the palette adjustment and the merge under each raster operation.
#include <random>
#include <string>

#include "cmsbind.h"
#include "host.h"
#include "ops.h"
#include "palette.h"
#include "zrmod/cmstest.h"

using namespace zrva32;
using conv32test::Band;
using conv32test::Bit;
using conv32test::Caller;
using conv32test::Pattern;

namespace {

constexpr DWORD kSrcCopy = 0x00CC0020, kPatCopy = 0x00F00021, kSrcAnd = 0x008800C6, kSrcPaint = 0x00EE0086,
                kSrcInvert = 0x00660046, kMergePaint = 0x00BB0226, kMergeCopy = 0x00C000CA, kNotSrcCopy = 0x00330008;

// A band, its temporary planes, tiles and a 24-bit source for one StMB block.
struct StMB {
    Band band{24, 4};
    Band temp{48, 6};
    Pattern fg{1, 1}, bg{1, 1};
    Caller block{164}, source{64 * 16 * 3}, dither{116}, matrix{1};
    StMB() {
        for (int i = 0; i < 4; ++i) {
            block.Put32(4 * i, band.Plane(i));
            block.Put32(16 + 4 * i, fg.Tile(i));
            block.Put32(32 + 4 * i, bg.Tile(i));
            block.Put32(48 + 4 * i, temp.Plane(i));
            const size_t p = 4 + 28 * size_t(i);
            dither.Put32(p, 3), dither.Put32(p + 4, 5), dither.Put32(p + 16, 3), dither.Put32(p + 24, matrix.addr());
        }
        block.Put32(96, 4);
        block.Put32(100, 1);  // top-down rows
        block.Put32(108, 24);
        block.Put32(112, 600), block.Put32(116, 600);
        block.Put32(136, 16), block.Put32(140, 16);
    }
    void Destination(LONG x, LONG y, LONG w, LONG h) {
        block.Put32(64, DWORD(x)), block.Put32(68, DWORD(y)), block.Put32(72, DWORD(w)), block.Put32(76, DWORD(h));
        block.Put32(80, 0), block.Put32(84, 0), block.Put32(88, 16), block.Put32(92, 16);
    }
    void Visible(LONG x, LONG y, LONG w, LONG h) {
        block.Put32(148, DWORD(x)), block.Put32(152, DWORD(y)), block.Put32(156, DWORD(w)), block.Put32(160, DWORD(h));
    }
    void Run(bool four, DWORD rop, DWORD table = 0, DWORD hatch = 0, DWORD adjust = 0, DWORD adjusted = 0) {
        block.Put32(128, rop);
        if (four)
            StMBtoCDB32(block.addr(), table, source.addr(), hatch, fg.cdt.addr(), adjust, adjusted, 0, dither.addr());
        else
            StMBtoMDB32(block.addr(), table, source.addr(), hatch, fg.cdt.addr(), adjust, adjusted, 0, dither.addr());
    }
};

class StMBMerge : public conv32test::ColourModuleTest {
protected:
    static DWORD Phase(const Caller& dither, int plane, int which) {
        return dither.Get32(4 + 28 * size_t(plane) + 8 + 4 * size_t(which));
    }
};

}  // namespace

TEST_F(StMBMerge, ModuleGetsTheRectanglesOfTheDestination) {
    // Destination y -5, height 20: destination rectangle top -5, bottom 15; the visible
    // rectangle's top is the visible y itself.
    StMB s;
    s.Destination(11, -5, 20, 20);
    s.Visible(12, 0, 9, 10);
    s.Run(true, kSrcCopy);
    const std::string log = Log();
    EXPECT_NE(log.find("src=(0,0,16,16) dst=(3,-5,23,15) clip=(4,0,13,10) planes=4 23x20 row=3"), std::string::npos)
        << log;
    // Phases: visible x mod width, (y origin + visible y) mod height.
    EXPECT_EQ(Phase(s.dither, 0, 0), 12u % 3);
    EXPECT_EQ(Phase(s.dither, 0, 1), 0u);
    clearLog_();
    // Unequal resolutions double destination y and height and visible y and height.
    StMB d;
    d.block.Put32(116, 1200);
    d.block.Put32(124, 3);  // y origin
    d.Destination(8, 2, 8, 5);
    d.Visible(9, 3, 4, 2);
    d.Run(false, kSrcCopy);
    const std::string mono = Log();
    EXPECT_NE(mono.find("src=(0,0,16,16) dst=(0,0,8,10) clip=(1,2,5,6) planes=1 8x10 row=1"), std::string::npos)
        << mono;
    EXPECT_EQ(Phase(d.dither, 3, 0), 9u % 3);
    EXPECT_EQ(Phase(d.dither, 3, 1), (3u + 6u) % 5);
    EXPECT_EQ(Phase(d.dither, 0, 0), 0u);  // only the converted plane's phases are written
}

TEST_F(StMBMerge, RopOnlyConversionWritesThePlanesDirectly) {
    StMB s;
    s.Destination(5, 4, 10, 6);
    s.block.Put32(120, 2);  // x origin
    s.block.Put32(124, 1);  // y origin
    s.block.Put32(128, kSrcCopy);
    EXPECT_EQ(Rop_StMBtoCDB32(s.block.addr(), s.source.addr(), s.dither.addr(), 2), 0u);
    const std::string log = Log();
    EXPECT_NE(log.find("src=(0,0,16,16) dst=(0,0,10,6) clip=(0,0,10,6) planes=4 10x6 row=2"), std::string::npos) << log;
    EXPECT_EQ(Phase(s.dither, 2, 0), DWORD(5 - 2) % 3);
    EXPECT_EQ(Phase(s.dither, 2, 1), DWORD(1 + 4) % 5);
}

TEST_F(StMBMerge, NegativeVisibleOriginGivesANonNegativePhase) {
    StMB s;
    s.Destination(0, 0, 8, 8);
    s.block.Put32(124, DWORD(-7));  // y origin above the band
    s.Visible(0, 0, 8, 8);
    s.Run(true, kSrcCopy);
    EXPECT_EQ(Phase(s.dither, 1, 1), 3u);  // -7 mod 5
}

TEST_F(StMBMerge, UnknownBitDepthDrawsNothing) {
    StMB s;
    s.Destination(0, 0, 8, 8);
    s.Visible(0, 0, 8, 8);
    s.block.Put32(108, 16);
    s.Run(true, kSrcCopy);
    EXPECT_EQ(Log(), "");
}

TEST_F(StMBMerge, MergeKeepsEverythingOutsideTheVisibleRectangle) {
    std::mt19937 rng(31);
    const DWORD rops[] = {kSrcCopy,   kPatCopy,    kSrcAnd,    kSrcPaint,  kSrcInvert, kMergePaint,
                          kMergeCopy, kNotSrcCopy, 0x00B8074A, 0x00FB0A09, 0x001100A6, 0x00440328};
    for (int n = 0; n < 150; ++n) {
        StMB s;
        s.band.mem.Randomise(rng);
        s.source.Randomise(rng);
        s.fg.tiles.Randomise(rng), s.bg.tiles.Randomise(rng);
        const auto before = s.band.mem.Bytes();
        const LONG x = LONG(rng() % 20), y = LONG(rng() % 20) - 4, w = 1 + LONG(rng() % (32 - x)),
                   h = 1 + LONG(rng() % 8);
        s.Destination(x, y, w, h);
        const LONG vx = x + LONG(rng() % w), vw = 1 + LONG(rng() % (x + w - vx));
        const LONG vy = std::max<LONG>(y, 0) + LONG(rng() % 3), vh = 1 + LONG(rng() % 4);
        s.Visible(vx, vy, vw, std::min<LONG>(vh, 24 - vy));
        Caller hatch(8);
        hatch.Randomise(rng);
        s.block.Put32(132, rng() & 1);
        const bool four = rng() & 1;
        s.Run(four, rops[rng() % std::size(rops)], 0, (rng() & 1) ? hatch.addr() : 0);
        for (int i = 0; i < 4; ++i)
            for (int r = 0; r < 24; ++r)
                for (int c = 0; c < 32; ++c) {
                    const bool inside =
                        c >= vx && c < vx + vw && r >= vy && r < vy + std::min<LONG>(vh, 24 - vy) && (four || i == 3);
                    if (inside) continue;
                    ASSERT_EQ(s.band.Pixel(i, c, r), Bit(before.data() + size_t(i * 96 + r * 4), c));
                }
        ASSERT_TRUE(s.band.mem.GuardsIntact() && s.temp.mem.GuardsIntact());
    }
}

TEST_F(StMBMerge, SrcCopyKeepsTheEdgePixelsAndUnlistedRopsDrawNothing) {
    for (DWORD rop : {kSrcCopy, kPatCopy}) {
        StMB s;
        std::memset(s.band.mem.p(), 0xFF, s.band.mem.size());
        std::memset(s.temp.mem.p(), 0x00, s.temp.mem.size());
        s.Destination(0, 0, 16, 1);
        s.Visible(3, 0, 10, 1);  // pixels 3 to 12
        s.block.Put32(60, 0);    // no temporary planes: the module writes nothing
        // The merge reads the caller's temporary planes, which stay zero here.
        for (int i = 0; i < 4; ++i) s.block.Put32(48 + 4 * i, s.temp.Plane(i));
        s.block.Put32(128, rop);
        readLog_(nullptr, 0);
        StMBtoMDB32(s.block.addr(), 0, s.source.addr(), 0, s.fg.cdt.addr(), 0, 0, 0, s.dither.addr());
        // The module dithered a 24-bit source into the temporary K plane; copy it out to compare.
        std::vector<BYTE> tk(s.temp.Row(3, 0), s.temp.Row(3, 0) + 2);
        for (int c = 0; c < 16; ++c) {
            const bool inside = rop == kSrcCopy && c >= 3 && c < 13;
            EXPECT_EQ(s.band.Pixel(3, c, 0), inside ? Bit(tk.data(), c) : true) << c;
        }
    }
}

TEST(PaletteAdjust, AdjustmentCases) {
    struct Case {
        SHORT adjust[7];
        BYTE in[3];  // red, green, blue
        BYTE out[3];
    };
    const Case cases[] = {
        {{100, 0, 100, 0, 100, 0, 0}, {200, 100, 50}, {200, 100, 50}},
        {{200, 0, 100, 0, 100, 0, 0}, {200, 100, 50}, {255, 100, 50}},
        {{100, 0, 100, 0, 100, 0, -100}, {200, 100, 50}, {200, 200, 200}},
        {{100, -5000, 100, 2550, 100, 0, 0}, {40, 10, 7}, {0, 35, 7}},
        {{100, 0, 100, 0, 100, 0, 50}, {128, 128, 128}, {128, 128, 128}},  // grey keeps
        {{100, 0, 100, 0, 100, 0, 20}, {200, 100, 50}, {200, 74, 10}},     // S 75 -> 95, hue 20
    };
    for (const Case& k : cases) {
        BYTE adjust[14], in[4] = {k.in[2], k.in[1], k.in[0], 9}, out[4] = {};
        std::memcpy(adjust, k.adjust, sizeof adjust);
        AdjustPalette(in, 1, adjust, out);
        EXPECT_EQ(out[2], k.out[0]);
        EXPECT_EQ(out[1], k.out[1]);
        EXPECT_EQ(out[0], k.out[2]);
    }
}

TEST_F(StMBMerge, FourPlaneMergesCombineInkAcrossPlanes) {
    std::mt19937 rng(32);
    struct Case {
        DWORD rop;
        // New band pixel from band d and temporary s pixels (C, M, Y, K), for plane i.
        bool (*merge)(int i, const bool* d, const bool* s);
    };
    const Case cases[] = {
        {kSrcCopy, [](int i, const bool*, const bool* s) { return s[i]; }},
        {kSrcInvert, [](int i, const bool* d, const bool* s) { return i == 3 ? d[i] == s[i] : d[i] != s[i]; }},
        {kSrcAnd, [](int i, const bool* d, const bool* s) { return d[i] || s[i]; }},
        {kMergePaint,
         [](int i, const bool* d, const bool* s) {
             const bool colour = s[0] || s[1] || s[2], w = !(colour || s[3]);
             return d[i] && (i == 3 ? (s[3] && colour) || w : s[i] || w);
         }},
        {kSrcPaint,
         [](int i, const bool* d, const bool* s) {
             // Composite black on both sides, then ink where both have it.
             auto composite = [](const bool* v, int p) {
                 const bool kOnly = v[3] && !v[0] && !v[1] && !v[2];
                 return p == 3 ? v[3] && !kOnly : v[p] || kOnly;
             };
             return composite(d, i) && composite(s, i);
         }},
    };
    for (const Case& k : cases) {
        StMB s;
        s.band.mem.Randomise(rng);
        // A source of random colours, so that the module leaves mixed ink in the temporary planes.
        s.source.Randomise(rng);
        const auto before = s.band.mem.Bytes();
        s.Destination(0, 0, 32, 8);
        s.Visible(0, 0, 32, 8);
        s.Run(true, k.rop);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 32; ++c) {
                bool d[4], t[4];
                for (int i = 0; i < 4; ++i) {
                    d[i] = Bit(before.data() + size_t(i * 96 + r * 4), c);
                    t[i] = Bit(s.temp.Row(i, 0) + 4 * r, c);  // rows of the descriptor's row size
                }
                for (int i = 0; i < 4; ++i)
                    ASSERT_EQ(s.band.Pixel(i, c, r), k.merge(i, d, t)) << std::hex << k.rop << " " << i;
            }
    }
}

TEST_F(StMBMerge, PaletteAdjustmentOnlyWithAColourTable) {
    Caller adjust(14), adjusted(1024);
    const SHORT unchanged[7] = {100, 0, 100, 0, 100, 0, 0};
    std::memcpy(adjust.p(), unchanged, sizeof unchanged);
    auto run = [&](bool four, DWORD bits) {
        StMB s;
        s.Destination(0, 0, 8, 8);
        s.Visible(0, 0, 8, 8);
        s.block.Put32(108, bits);
        std::memset(adjusted.p(), 0xEE, adjusted.size());
        s.Run(four, kSrcCopy, 0, 0, adjust.addr(), adjusted.addr());
    };
    // 8 bits without a table: the mono band adjusts its grey ramp, the colour band has no table.
    run(false, 8);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(adjusted.Bytes(4 * size_t(i), 3), (std::vector<BYTE>{BYTE(i), BYTE(i), BYTE(i)})) << i;
    run(true, 8);
    EXPECT_EQ(adjusted.p()[0], 0xEE);
    // A 24-bit source has no colour table to adjust, even with one given.
    StMB s;
    s.Destination(0, 0, 8, 8);
    s.Visible(0, 0, 8, 8);
    Caller table(16);
    std::memset(adjusted.p(), 0xEE, adjusted.size());
    s.Run(true, kSrcCopy, table.addr(), 0, adjust.addr(), adjusted.addr());
    EXPECT_EQ(adjusted.p()[0], 0xEE);
    EXPECT_TRUE(adjusted.GuardsIntact());
}
