// The software StretchDIBits: geometry, sampling, source formats, brushes and raster operations.
#include <random>

#include "host.h"
#include "ops.h"
#include "zr/memory.h"

using namespace zrva32;
using conv32test::Caller;

namespace {

constexpr DWORD kSrcCopy = 0x00CC0020, kPatCopy = 0x00F00021, kWhiteness = 0x00FF0062, kSrcInvert = 0x00660046,
                kMergeCopy = 0x00C000CA, kPatInvert = 0x005A0049;

// Fields sit at the BITMAPINFOHEADER offsets. A negative height means top-down rows, and a colour
// table or masks start at offset 40, right behind the header.
void Header(const Caller& c, LONG width, LONG height, WORD bits, DWORD compression = 0) {
    c.Put32(0, 40);
    c.Put32(4, static_cast<DWORD>(width));
    c.Put32(8, static_cast<DWORD>(height));
    c.Put16(12, 1);
    c.Put16(14, bits);
    c.Put32(16, compression);
}

// DIB rows are padded to 4 bytes: 13 pixels of 24 bits take 39 bytes, stored as 40.
size_t RowSize(WORD bits, LONG w) { return (size_t(bits) * size_t(w) / 8 + 3) / 4 * 4; }

// A 24-bit source whose pixel (x, y) of the image (row 0 at the top) holds red x, green y.
struct Source {
    // Because the colour names its own coordinates, a test can read from a destination pixel which
    // source pixel was sampled. Red and green are single bytes, so sizes must stay at or below
    // 256; the tests go up to 64.
    LONG w, h;  // h > 0: bottom-up storage
    Caller info, bits;
    Source(LONG width, LONG height)
        : w(width), h(height), info(64), bits(RowSize(24, width) * size_t(std::abs(height))) {
        Header(info, w, h, 24);
        const LONG rows = std::abs(h);
        for (LONG y = 0; y < rows; ++y) {
            // Bottom-up storage puts image row 0 last: with h = 4 it is stored row 3. Green still
            // holds the image row, so expectations do not depend on the storage order.
            const LONG stored = h > 0 ? rows - 1 - y : y;
            for (LONG x = 0; x < w; ++x) {
                BYTE* p = bits.p(size_t(stored) * RowSize(24, w) + 3 * size_t(x));
                p[0] = 0x77, p[1] = static_cast<BYTE>(y), p[2] = static_cast<BYTE>(x);
            }
        }
    }
};

// A 32-bit top-down destination.
struct Dest {
    // Height is kept positive here and negated for the header, so row y starts at y * 4 * w;
    // 32-bit rows need no padding.
    LONG w, h;
    Caller header, bits;
    Dest(LONG width, LONG height) : w(width), h(height), header(40), bits(size_t(4 * width * height)) {
        Header(header, w, -h, 32);
    }
    BYTE* Pixel(LONG x, LONG y) const { return bits.p(size_t(y) * 4 * w + 4 * size_t(x)); }
};

// A negative extent runs backwards from its origin, so a mirrored axis starts at the far edge: sx
// = 8 with sw = -8 covers pixels 7 down to 0. A clip of 0 means no clip rectangle.
struct Call {
    LONG dx = 0, dy = 0, dw = 0, dh = 0, sx = 0, sy = 0, sw = 0, sh = 0;
    DWORD rop = kSrcCopy, brush = 0, colors = 0, clip = 0;
};

DWORD Stretch(const Dest& d, const Source& s, const Call& c) {
    return VCWStretchDIBits32(d.header.addr(), d.bits.addr(), 0, DWORD(c.dx), DWORD(c.dy), DWORD(c.dw), DWORD(c.dh),
                              DWORD(c.sx), DWORD(c.sy), DWORD(c.sw), DWORD(c.sh), s.bits.addr(), s.info.addr(), 0,
                              c.rop, c.brush, c.colors, c.clip);
}

// The sample of destination index i for s source and d destination pixels, in 32.32 fixed point.
LONG Sample(LONG s, LONG d, LONG i) {
    // Sampling begins half a step in, at the centre of the first destination pixel. Start and step
    // are truncated separately, and this decides ties: for s = 2, d = 3, i = 1 the exact position
    // is 1, but the sum is 2^32 - 1 and the sample is 0. Computing the position in one division
    // would give different expectations.
    const unsigned __int128 start = (static_cast<unsigned __int128>(s) << 32) / (2 * static_cast<uint64_t>(d));
    const unsigned __int128 step = (static_cast<unsigned __int128>(s) << 32) / static_cast<uint64_t>(d);
    return static_cast<LONG>((start + step * static_cast<uint64_t>(i)) >> 32);
}

// The order is left, top, right, bottom, with right and bottom exclusive. A Call stores just the
// address, so the returned Caller has to outlive the stretch.
Caller Clip(SHORT l, SHORT t, SHORT r, SHORT b) {
    Caller c(8);
    c.Put16(0, WORD(l)), c.Put16(2, WORD(t)), c.Put16(4, WORD(r)), c.Put16(6, WORD(b));
    return c;
}

}  // namespace

TEST(VCWStretch, HorizontalSamplingAllSizesWithMirroring) {
    for (LONG sw = 1; sw <= 64; ++sw) {
        Source src(sw, 1);
        for (LONG dw = 1; dw <= 64; ++dw) {
            for (bool mirror : {false, true}) {
                Dest dst(dw, 1);
                Call c;
                c.dw = dw, c.dh = 1, c.sh = 1;
                c.sx = mirror ? sw : 0;
                c.sw = mirror ? -sw : sw;
                ASSERT_EQ(Stretch(dst, src, c), 1u);
                for (LONG x = 0; x < dw; ++x) {
                    const LONG k = Sample(sw, dw, x);
                    // Mirroring counts the same sample index from the right edge, so sample 0
                    // reads source column sw - 1.
                    ASSERT_EQ(dst.Pixel(x, 0)[2], mirror ? sw - 1 - k : k) << sw << "->" << dw << " at " << x;
                }
            }
        }
    }
}

// Green carries the source row. Flipping the destination and reversing the source are tried
// separately and together, for both storage orders, with a clip that covers the whole destination
// and so removes nothing.
TEST(VCWStretch, VerticalSamplingAllSizesWithFlippingBothStorages) {
    for (LONG sh = 1; sh <= 64; ++sh) {
        for (LONG storage : {1, -1}) {
            Source src(1, storage * sh);
            for (LONG dh = 1; dh <= 64; ++dh) {
                for (bool flip : {false, true}) {
                    for (bool upSource : {false, true}) {
                        Dest dst(1, dh);
                        Call c;
                        c.dw = 1, c.sw = 1;
                        c.dy = flip ? dh : 0;
                        c.dh = flip ? -dh : dh;
                        c.sy = upSource ? sh : 0;
                        c.sh = upSource ? -sh : sh;
                        const Caller clip = Clip(0, 0, 1, SHORT(dh));
                        c.clip = clip.addr();
                        ASSERT_EQ(Stretch(dst, src, c), 1u);
                        for (LONG r = 0; r < dh; ++r) {
                            const LONG k = Sample(sh, dh, r);
                            // The index r follows the walk, not the screen, so two reversals need
                            // not cancel. For sh = 2, dh = 3 the samples are 0, 0, 1; walked
                            // normally the rows show 0, 0, 1, but with both reversed they show 0,
                            // 1, 1 from the top.
                            const LONG srow = upSource ? sh - 1 - k : k;
                            const LONG drow = flip ? dh - 1 - r : r;
                            ASSERT_EQ(dst.Pixel(0, drow)[1], srow) << sh << "->" << dh << " r " << r;
                        }
                    }
                }
            }
        }
    }
}

// Two to four pixels samples positions 0.25, 0.75, 1.25 and 1.75, which truncate to 0, 0, 1, 1.
// Four to two samples 1.0 and 3.0. Pixels are picked, not averaged.
TEST(VCWStretch, SpecSamples) {
    Source two(2, 1), four(4, 1);
    Dest d4(4, 1), d2(2, 1);
    Call c;
    c.dw = 4, c.dh = 1, c.sw = 2, c.sh = 1;
    ASSERT_EQ(Stretch(d4, two, c), 1u);
    EXPECT_EQ((std::vector<int>{d4.Pixel(0, 0)[2], d4.Pixel(1, 0)[2], d4.Pixel(2, 0)[2], d4.Pixel(3, 0)[2]}),
              (std::vector<int>{0, 0, 1, 1}));
    c.dw = 2, c.sw = 4;
    ASSERT_EQ(Stretch(d2, four, c), 1u);
    EXPECT_EQ(d2.Pixel(0, 0)[2], 1);
    EXPECT_EQ(d2.Pixel(1, 0)[2], 3);
}

TEST(VCWStretch, GeometryRejectionsReturnZeroWithoutLeaking) {
    Source src(8, 8);
    struct Case {
        const char* what;
        Call call;
        SHORT clip[4];  // all zero: no clip rectangle
    };
    const Call ok{0, 0, 8, 8, 0, 0, 8, 8};
    // Each change is applied to a copy of the accepted call, so ok itself stays valid for the
    // stretches at the end.
    auto with = [&](auto change) {
        Call c = ok;
        change(c);
        return c;
    };
    // Cases that need a clip carry one, so that the named condition is what gets tested. For
    // example, a destination height of 4 against a clip bottom of 5 asks for a row the stretch
    // does not cover, and a source left of 1 with width 8 ends at 9 in an 8-pixel image.
    const Case cases[] = {
        {"source width 0", with([](Call& c) { c.sw = 0; }), {}},
        {"source height 0", with([](Call& c) { c.sh = 0; }), {}},
        {"source left < 0", with([](Call& c) { c.sx = -1; }), {}},
        {"source top < 0", with([](Call& c) { c.sy = -1; }), {}},
        {"source past width", with([](Call& c) { c.sx = 1; }), {}},
        {"source past height", with([](Call& c) { c.sy = 1; }), {}},
        {"destination mirrored in x", with([](Call& c) { c.dx = 8, c.dw = -8; }), {0, 0, 8, 8}},
        {"destination width 0", with([](Call& c) { c.dw = 0; }), {}},
        {"destination height 0", with([](Call& c) { c.dh = 0; }), {}},
        {"no clip, not at 0,0", with([](Call& c) { c.dx = 1, c.dw = 7; }), {}},
        {"clip empty", ok, {2, 2, 2, 5}},
        {"clip left of destination", with([](Call& c) { c.dx = 2, c.dw = 6; }), {1, 0, 8, 8}},
        {"clip below destination", with([](Call& c) { c.dh = 4; }), {0, 0, 8, 5}},
        {"clip past bitmap", with([](Call& c) { c.dw = 9; }), {0, 0, 9, 8}},
        {"clip negative", with([](Call& c) { c.dx = -2, c.dw = 10; }), {-1, 0, 8, 8}},
    };
    Dest dst(8, 8);
    // The count of live blocks is the baseline: every return, with 0 or 1, has to bring it back to
    // this value.
    const int live = ZrLiveGlobalBlocks();
    for (const Case& k : cases) {
        Call c = k.call;
        Caller clip(8);
        if (k.clip[0] || k.clip[1] || k.clip[2] || k.clip[3]) {
            for (int i = 0; i < 4; ++i) clip.Put16(2 * i, WORD(k.clip[i]));
            c.clip = clip.addr();
        }
        EXPECT_EQ(Stretch(dst, src, c), 0u) << k.what;
        EXPECT_EQ(ZrLiveGlobalBlocks(), live) << k.what;
    }
    // This must come before the successful stretch below, since all the rejected calls share one
    // zero-filled destination.
    for (BYTE v : dst.bits.Bytes()) ASSERT_EQ(v, 0);
    // A bit count the reader does not know.
    Header(src.info, 8, 8, 2);
    EXPECT_EQ(Stretch(dst, src, ok), 0u);
    // The 24-bit header has to be restored first, or the next 0 would come from the bit count
    // instead of the failed allocation.
    Header(src.info, 8, 8, 24);
    // No row buffer: nothing drawn, 0 returned.
    ZrFailAllocation(1);
    EXPECT_EQ(Stretch(dst, src, ok), 0u);
    ZrFailAllocation(0);
    EXPECT_EQ(ZrLiveGlobalBlocks(), live);
    EXPECT_EQ(Stretch(dst, src, ok), 1u);
    EXPECT_EQ(ZrLiveGlobalBlocks(), live);
}

TEST(VCWStretch, SourceFormats) {
    struct Case {
        WORD bits;
        DWORD compression;
        std::vector<BYTE> pixel;  // the first stored bytes
        std::vector<DWORD> extra;  // colour table or masks
        BYTE r, g, b;
    };
    // One pixel is enough, as the first stored bits select it: 0x20 at 4 bits is index 2. Table
    // entries read as 0x00RRGGBB. Five-bit channels are shifted up without filling the low bits,
    // so 31 becomes 248, not 255. In the last row a 16-bit green mask over 0x0200 keeps the top
    // byte, 0x02.
    const Case cases[] = {
        {1, 0, {0x80}, {0x00000000, 0x00102030}, 0x10, 0x20, 0x30},
        {4, 0, {0x20}, {0, 0, 0x00405060}, 0x40, 0x50, 0x60},
        {8, 0, {3}, {0, 0, 0, 0x00A0B0C0}, 0xA0, 0xB0, 0xC0},
        {16, 0, {0xFF, 0x7F}, {}, 248, 248, 248},
        {16, 3, {0x1F, 0xF8}, {0xF800, 0x07E0, 0x001F}, 0xF8, 0x00, 0xF8},
        {24, 0, {0x10, 0x20, 0x30}, {}, 0x30, 0x20, 0x10},
        {32, 0, {0x01, 0x02, 0x03, 0x04}, {}, 0x03, 0x02, 0x01},
        {32, 3, {0x00, 0x00, 0xF0, 0x0F}, {0x0FF00000, 0x000F0000, 0x00000001}, 0xFF, 0x00, 0x00},
        // Masks wider than 8 bits keep their top 8 bits; an empty mask gives 0.
        {32, 3, {0xFF, 0x03, 0xF0, 0x3F}, {0x3FF00000, 0x00000000, 0x000003FF}, 0xFF, 0x00, 0xFF},
        {16, 3, {0x00, 0x02}, {0x0000, 0xFFFF, 0x0000}, 0x00, 0x02, 0x00},
    };
    for (const Case& k : cases) {
        Caller info(40 + 4 * 16), bits(8);
        Header(info, 1, 1, k.bits, k.compression);
        // Masks and colour table share the place behind the header. The count at offset 32 is set
        // just for palette depths, where the tables are shorter than the depth allows.
        for (size_t i = 0; i < k.extra.size(); ++i) info.Put32(40 + 4 * i, k.extra[i]);
        if (k.bits <= 8) info.Put32(32, static_cast<DWORD>(k.extra.size()));  // colours used
        bits.Fill(k.pixel);
        Dest dst(1, 1);
        ASSERT_EQ(VCWStretchDIBits32(dst.header.addr(), dst.bits.addr(), 0, 0, 0, 1, 1, 0, 0, 1, 1, bits.addr(),
                                     info.addr(), 0, kSrcCopy, 0, 0, 0),
                  1u);
        const BYTE* p = dst.Pixel(0, 0);
        EXPECT_EQ(p[2], k.r) << k.bits;
        EXPECT_EQ(p[1], k.g) << k.bits;
        EXPECT_EQ(p[0], k.b) << k.bits;
    }
}

TEST(VCWStretch, BrushesAndRops) {
    Source src(4, 4);
    // The brush keeps its style at offset 2, colours at 4 and 12, and pattern rows at 80. These
    // fields persist between runs, so each step below changes only what it needs; every run draws
    // on a fresh destination.
    Caller brush(80 + 24 * 8), colors(12);
    auto run = [&](DWORD rop, BYTE fill = 0) {
        Dest dst(4, 4);
        std::memset(dst.bits.p(), fill, dst.bits.size());
        Call c{0, 0, 4, 4, 0, 0, 4, 4, rop, brush.addr(), colors.addr(), 0};
        EXPECT_EQ(Stretch(dst, src, c), 1u);
        return dst.bits.Bytes();
    };
    // Solid red: WHITENESS still fills white.
    brush.Put16(2, 0), brush.Put32(4, 0x000000FF);
    auto white = run(kWhiteness);
    for (size_t i = 0; i < white.size(); ++i) EXPECT_EQ(white[i], (i % 4 == 3) ? 0 : 0xFF);
    // PATCOPY with a hatch: only the clear-bit colour.
    brush.Put16(2, 2), brush.Put32(4, 0x00112233), brush.Put32(12, 0x00445566);
    for (int r = 0; r < 8; ++r) brush.p(80)[r] = 0xAA;
    auto hatch = run(kPatCopy);
    // Brush colours have red in the low byte while pixels store blue first, so 0x00112233 appears
    // as bytes 11 22 33. Pixels on set pattern bits get it as well.
    for (size_t i = 0; i < hatch.size(); i += 4) EXPECT_EQ(hatch[i] | hatch[i + 1] << 8 | hatch[i + 2] << 16, 0x332211);
    // MERGECOPY with the hatch: S AND P, with the set-bit colour on set pattern bits.
    auto merge = run(kMergeCopy);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const BYTE* p = merge.data() + 16 * y + 4 * x;
            // 0xAA sets the bits of even columns. At x = 1, y = 3 the colour is 0x00112233, giving
            // red 1 & 0x33 = 1, green 3 & 0x22 = 2 and blue 0x77 & 0x11 = 0x11.
            const DWORD colour = (x % 2 == 0) ? 0x00445566 : 0x00112233;
            EXPECT_EQ(p[2], x & (colour & 0xFF));
            EXPECT_EQ(p[1], y & ((colour >> 8) & 0xFF));
            EXPECT_EQ(p[0], 0x77 & (colour >> 16));
        }
    // Two-colour pattern, PATINVERT uses the clear-bit colour of the colour record.
    brush.Put16(2, 3), brush.Put16(8, 1);
    // The green entry at offset 8 is the one used: 0x0F XOR 0xFF gives 0xF0 in green, while red
    // stays 0x0F XOR 0.
    colors.Put32(4, 0x000000FF), colors.Put32(8, 0x0000FF00);
    auto inv = run(kPatInvert, 0x0F);
    for (size_t i = 0; i < inv.size(); i += 4) {
        EXPECT_EQ(inv[i + 2], 0x0F);
        EXPECT_EQ(inv[i + 1], 0xF0);
        EXPECT_EQ(inv[i + 3], 0x0F);  // the fourth byte is not written
    }
    // SRCINVERT ignores the brush: D XOR S.
    auto x = run(kSrcInvert, 0xFF);
    // Offset 4 * 5 is pixel (1, 1) of a four-pixel row; its source red is 1, and 0xFF XOR 1 is
    // 0xFE.
    EXPECT_EQ(x[4 * 5 + 2], static_cast<BYTE>(~1));
}

TEST(VCWStretch, PixelsOutsideTheClipStayUntouched) {
    std::mt19937 rng(7);
    const DWORD rops[] = {kSrcCopy, kPatCopy, kSrcInvert, kMergeCopy, kPatInvert, 0x00AA0029, 0x00550009};
    Source src(13, 9);
    Caller brush(80 + 24 * 8);
    brush.Put32(4, 0x00808080);
    for (int n = 0; n < 200; ++n) {
        Dest dst(20, 15);
        dst.bits.Randomise(rng);
        const auto before = dst.bits.Bytes();
        const SHORT l = SHORT(rng() % 19), t = SHORT(rng() % 14);
        // Right is between l + 1 and 20, bottom between t + 1 and 15, so the clip is never empty
        // and stays inside the bitmap; each call must therefore return 1.
        const SHORT r = SHORT(l + 1 + rng() % (20 - l)), b = SHORT(t + 1 + rng() % (15 - t));
        const Caller clip = Clip(l, t, r, b);
        Call c{0, 0, 20, 15, 0, 0, 13, 9, rops[rng() % 7], brush.addr(), 0, clip.addr()};
        // Flipping and mirroring change which source pixel lands where, but the clip stays in
        // plain bitmap coordinates, so the inside test below needs no adjustment.
        if (rng() & 1) c.dy = 15, c.dh = -15;
        if (rng() & 1) c.sx = 13, c.sw = -13;
        ASSERT_EQ(Stretch(dst, src, c), 1u);
        for (LONG y = 0; y < 15; ++y)
            for (LONG x = 0; x < 20; ++x) {
                const bool inside = x >= l && x < r && y >= t && y < b;
                const size_t o = size_t(y) * 80 + 4 * size_t(x);
                // Colours inside the clip are not compared, as they depend on the operation. The
                // fourth byte is compared there too, since no operation may write it.
                for (int k = 0; k < 4; ++k)
                    if (!inside || k == 3) {
                        ASSERT_EQ(dst.bits.p()[o + k], before[o + k]);
                    }
            }
        ASSERT_TRUE(dst.bits.GuardsIntact());
    }
}
