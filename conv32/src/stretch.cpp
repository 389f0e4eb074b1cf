// Software StretchDIBits into a 24- or 32-bit DIB: nearest-centre sampling in 32.32 fixed point,
// clipped, mirrored or flipped as the rectangles say, combined with a solid, hatch or pattern
// brush.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "dib.h"
#include "field.h"
#include "ops.h"
#include "rop.h"
#include "zr/memory.h"

namespace zrva32 {
namespace {

// How a raster operation uses its operands. VCWStretchDIBits32 picks one value per call, and it
// decides whether source rows are decoded and which case Blend takes. None leaves the pixels as
// they are, though the call still returns 1.
enum class Mix : BYTE { None, Copy, Source, SourcePattern, Fill, PatternOnly };

constexpr std::array<RopWay<Mix>, 28> kMixes{{
    {kSrcCopy, Mix::Copy},
    {kNotSrcErase, Mix::Source}, {kNotSrcCopy, Mix::Source}, {kSrcErase, Mix::Source},
    {kSrcInvert, Mix::Source}, {kSrcAnd, Mix::Source}, {kMergePaint, Mix::Source}, {kSrcPaint, Mix::Source},
    {kPSDPSxax, Mix::SourcePattern}, {kMergeCopy, Mix::SourcePattern}, {kDSPDxax, Mix::SourcePattern},
    {kPatPaint, Mix::SourcePattern},
    {kBlackness, Mix::Fill}, {kPatCopy, Mix::Fill}, {kWhiteness, Mix::Fill},
    {0x000500A9, Mix::PatternOnly}, {0x000A0329, Mix::PatternOnly}, {0x000F0001, Mix::PatternOnly},
    {0x00500325, Mix::PatternOnly}, {kDstInvert, Mix::PatternOnly}, {kPatInvert, Mix::PatternOnly},
    {0x005F00E9, Mix::PatternOnly}, {kDandP, Mix::PatternOnly}, {0x00A50065, Mix::PatternOnly},
    {kNop, Mix::PatternOnly}, {0x00AF0229, Mix::PatternOnly}, {0x00F50225, Mix::PatternOnly},
    {0x00FA0089, Mix::PatternOnly},
}};

Mix MixOf(DWORD rop3) { return WayOf(kMixes, rop3, Mix::None); }

// Kinds found in the word at offset 2 of the brush record. A record of another kind is treated as
// solid, with its colour at offset 4.
constexpr WORD kBrushHatch = 2, kBrushPattern = 3;

// The brush as the stretch sees it: a colour per destination (column, row), and the single colour
// that the pattern-only mixes use.
struct StretchBrush {
    // Null stands for no brush: the colour is then 0, except for WHITENESS.
    const BYTE* record = nullptr;
    // Two-colour table for 1-bit patterns: set bits take the value at offset 4, clear bits the one
    // at offset 8.
    const BYTE* colors = nullptr;
    DWORD rop3 = 0;

    // The record's own colour, which BLACKNESS, PATCOPY and WHITENESS fill with.
    DWORD Colour() const {
        if (rop3 == kWhiteness) return 0xFFFFFF;
        if (rop3 == kBlackness || !record) return 0;
        return Get32(record, 4);
    }
    // One colour for the whole call. A 1-bit pattern gives its clear-bit colour, a pattern of
    // another depth counts as white, and hatch and solid brushes give the colour at offset 4.
    DWORD Single() const {
        if (rop3 == kWhiteness) return 0xFFFFFF;
        if (rop3 == kBlackness || !record) return 0;
        const WORD kind = GetWord(record, 2);
        if (kind == kBrushPattern) {
            if (GetWord(record, 8) == 1) return colors ? Get32(colors, 8) : 0;
            return 0xFFFFFF;
        }
        return Get32(record, 4);
    }
    // Here c and r count from the destination rectangle's own start, not from the band, so the 8 x
    // 8 pattern moves with the rectangle. The leftmost pixel is the top bit: column 10 tests 0x80
    // >> 2, that is 0x20.
    DWORD At(LONG c, LONG r) const {
        if (rop3 == kWhiteness) return 0xFFFFFF;
        if (rop3 == kBlackness || !record) return 0;
        const WORD kind = GetWord(record, 2);
        const BYTE* pattern = record + 80;
        const bool set = (pattern[r & 7] & (0x80 >> (c & 7))) != 0;
        if (kind == kBrushHatch) return set ? Get32(record, 12) : Get32(record, 4);
        if (kind == kBrushPattern) {
            if (GetWord(record, 8) == 1) return colors ? Get32(colors, set ? 4 : 8) : 0;
            // Colour patterns take 3 bytes a pixel and 24 a row: column 10 of row 9 is pixel 2 of
            // row 1, 24 + 6 = 30 bytes into the pattern.
            const BYTE* px = pattern + 24 * (r & 7) + 3 * (c & 7);
            return DWORD{px[0]} | DWORD{px[1]} << 8 | DWORD{px[2]} << 16;
        }
        return Get32(record, 4);
    }
};

// Edges are 64-bit so that a 32-bit origin plus a 32-bit extent cannot wrap before the range
// checks. A second edge smaller than the first records a mirrored or flipped direction.
struct Rect64 {
    int64_t left, top, right, bottom;
};

// The stretch's spans and steps once the geometry has been accepted.
struct Geometry {
    Rect64 src, dst, clip;
    // Absolute extents, each at least 1 once Accept has returned true.
    int64_t sw, sh, dw, dh;
};

// Fills g and checks it. On false g may be partly filled and must not be used; on true the
// sampling and drawing loops rely on these checks and do no range tests of their own.
bool Accept(const BYTE* dstHeader, DWORD dx, DWORD dy, DWORD dw, DWORD dh, DWORD sx, DWORD sy, DWORD sw, DWORD sh,
            const BYTE* srcInfo, const BYTE* clipRect, Geometry& g) {
    const DibHeader s = DibHeader::Read(srcInfo);
    const DibHeader d = DibHeader::Read(dstHeader);
    const int64_t dstWidth = d.width, dstHeight = -int64_t{d.height};
    // Extents are signed: an x of 10 with a width of -10 gives left 10 and right 0, which reads
    // columns 9 down to 0.
    g.src = {LONG(sx), LONG(sy), int64_t{LONG(sx)} + LONG(sw), int64_t{LONG(sy)} + LONG(sh)};
    g.dst = {LONG(dx), LONG(dy), int64_t{LONG(dx)} + LONG(dw), int64_t{LONG(dy)} + LONG(dh)};
    if (clipRect)
        g.clip = {GetShort(clipRect, 0), GetShort(clipRect, 2), GetShort(clipRect, 4), GetShort(clipRect, 6)};
    else
        g.clip = {0, 0, LONG(dw), LONG(dh)};
    const Rect64& sr = g.src;
    const Rect64& dr = g.dst;
    const Rect64& cr = g.clip;
    if (s.width < 1 || s.height == 0) return false;
    if (dstWidth <= 0 || dstHeight == 0) return false;
    if (sr.left == sr.right || sr.top == sr.bottom) return false;
    if (std::min(sr.left, sr.right) < 0 || std::min(sr.top, sr.bottom) < 0) return false;
    // The height's sign gives the row order of the bitmap, so the limit is its absolute value.
    if (std::max(sr.top, sr.bottom) > std::abs(int64_t{s.height}) || std::max(sr.left, sr.right) > s.width)
        return false;
    // The destination may run backwards vertically but not horizontally; a left-right mirror has
    // to come from the source extent. Zero extents are refused because Sampler divides by them.
    if (dr.left >= dr.right || dr.top == dr.bottom) return false;
    if (cr.left >= cr.right || cr.top >= cr.bottom) return false;
    // Keeping the clip inside the destination keeps the indexes given to Sampler between 0 and the
    // extent less 1.
    if (cr.left < dr.left || cr.top < std::min(dr.top, dr.bottom) || cr.right > dr.right ||
        cr.bottom > std::max(dr.top, dr.bottom))
        return false;
    // This check keeps the writes inside the destination bitmap.
    if (cr.left < 0 || cr.top < 0 || cr.right > dstWidth || cr.bottom > std::abs(dstHeight)) return false;
    switch (s.bitCount) {
        case 1: case 4: case 8: case 16: case 24: case 32: break;
        default: return false;
    }
    // Only 24- and 32-bit destinations have a defined result; others are not drawn into.
    if (d.bitCount != 24 && d.bitCount != 32) return false;
    g.sw = std::abs(sr.right - sr.left);
    g.sh = std::abs(sr.bottom - sr.top);
    g.dw = dr.right - dr.left;
    g.dh = std::abs(dr.bottom - dr.top);
    return true;
}

// Sample positions: destination index i takes source index (start + i * step) >> 32.
struct Sampler {
    // Starting half a step in samples at pixel centres. Shrinking 4 to 2 gives start 1.0 and step
    // 2.0, so samples 1 and 3; enlarging 2 to 4 gives 0.25 and 0.5, so samples 0, 0, 1, 1. Both
    // divisions round down, so the last index stays below the source extent.
    uint64_t start, step;
    Sampler(int64_t s, int64_t d)
        : start((uint64_t(s) << 32) / (2 * uint64_t(d))), step((uint64_t(s) << 32) / uint64_t(d)) {}
    int64_t At(int64_t i) const { return static_cast<int64_t>((start + uint64_t(i) * step) >> 32); }
};

// Owns one decoded source row for the length of the call. The memory starts as zeros, so mixes
// that read no source, or calls without source bits, see zero pixels.
struct RowBuffer {
    HGLOBAL handle = nullptr;
    BYTE* data = nullptr;
    explicit RowBuffer(size_t bytes) {
        handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
        if (handle) data = static_cast<BYTE*>(GlobalLock(handle));
    }
    ~RowBuffer() {
        if (data) GlobalUnlock(handle);
        if (handle) GlobalFree(handle);
    }
};

BYTE Channel(DWORD color, int byte) { return static_cast<BYTE>(color >> (8 * byte)); }

// Combines one pixel, channel by channel. Three bytes are touched, so the fourth byte of a 32-bit
// pixel keeps its value.
void Blend(BYTE* d, const BYTE* rgb, Mix mix, RopOperator f, DWORD p) {
    // Destination bytes are blue, green, red; buffer and colour values are red first.
    for (int ch = 0; ch < 3; ++ch) {
        BYTE& v = d[2 - ch];
        switch (mix) {
            case Mix::Copy: v = rgb[ch]; break;
            case Mix::Source: v = f(v, rgb[ch], 0); break;
            case Mix::SourcePattern: v = f(v, rgb[ch], Channel(p, ch)); break;
            case Mix::Fill: v = Channel(p, ch); break;
            case Mix::PatternOnly: v = f(v, 0, Channel(p, ch)); break;
            case Mix::None: break;
        }
    }
}

}  // namespace

DWORD VCWStretchDIBits32(DWORD dstHeader, DWORD dstBits, DWORD, DWORD dx, DWORD dy, DWORD dw, DWORD dh, DWORD sx,
                         DWORD sy, DWORD sw, DWORD sh, DWORD srcBits, DWORD srcInfo, DWORD, DWORD rop3, DWORD brush,
                         DWORD brushColors, DWORD clip) {
    if (!srcInfo || !dstHeader || !dstBits) return 0;
    Geometry g;
    if (!Accept(Flat(dstHeader), dx, dy, dw, dh, sx, sy, sw, sh, Flat(srcInfo), Flat(clip), g)) return 0;
    RowBuffer buffer(static_cast<size_t>(g.sw) * 4);
    if (!buffer.data) return 0;

    const DibHeader dh0 = DibHeader::Read(Flat(dstHeader));
    // Rows are padded to 4 bytes: 5 pixels of 24 bits take 15 bytes, rounded up to 16.
    const size_t dstRow = (size_t(dh0.bitCount) * size_t(dh0.width) / 8 + 3) / 4 * 4;
    const size_t dstPixel = dh0.bitCount / 8;
    BYTE* dst = Flat(dstBits);
    const DibReader reader(Flat(srcInfo), Flat(srcBits));
    const Mix mix = MixOf(rop3);
    const RopOperator f = RgbRopTable(rop3);
    const StretchBrush brushes{Flat(brush), Flat(brushColors), rop3};
    // SourcePattern asks for a colour at each pixel; the other mixes that use a brush take this
    // one value.
    const DWORD single = mix == Mix::Fill ? brushes.Colour() : brushes.Single();
    const bool readsSource = srcBits && (mix == Mix::Copy || mix == Mix::Source || mix == Mix::SourcePattern);

    const Sampler xs(g.sw, g.dw), ys(g.sh, g.dh);
    const bool mirrorX = g.src.right < g.src.left;
    const bool flipY = g.dst.bottom < g.dst.top;
    const int64_t srcLeft = std::min(g.src.left, g.src.right);
    const int64_t srcTop = std::min(g.src.top, g.src.bottom);
    const int64_t srcBottomLast = std::max(g.src.top, g.src.bottom) - 1;
    const bool rowsUp = g.src.bottom < g.src.top;
    const int64_t firstSample = xs.At(g.clip.left - g.dst.left);
    // Columns the clip hides are not decoded. With 4 source columns over 8 and a clip of 2 to 6,
    // the samples used are 1 and 2, and 1 to 3 are loaded; the cap keeps the extra one inside the
    // buffer.
    const int64_t lastSample = std::min(xs.At(g.clip.right - 1 - g.dst.left) + 1, g.sw - 1);
    const int64_t dstRowTop = std::max(g.dst.top, g.dst.bottom);

    // Sample row now in the buffer; -1 matches no row, so the first one is loaded.
    int64_t loaded = -1;
    for (int64_t k = 0; k < g.clip.bottom - g.clip.top; ++k) {
        // A flipped destination is walked from its last row, so r rises with k either way and rows
        // sharing a sample come one after another. With top 10 and bottom 0, k = 0 draws row 9 as
        // r = 0.
        const int64_t py = flipY ? g.clip.bottom - 1 - k : g.clip.top + k;
        const int64_t r = flipY ? dstRowTop - 1 - py : py - g.dst.top;
        const int64_t sample = ys.At(r);
        if (readsSource && sample != loaded) {
            const BYTE* row = reader.Row(static_cast<LONG>(rowsUp ? srcBottomLast - sample : srcTop + sample));
            for (int64_t i = firstSample; i <= lastSample; ++i) {
                // Mirroring is settled here: the buffer is in drawing order, so the pixel loop
                // below needs no direction.
                const int64_t x = srcLeft + (mirrorX ? g.sw - 1 - i : i);
                reader.Pixel(row, static_cast<LONG>(x), buffer.data + 4 * i);
            }
            loaded = sample;
        }
        BYTE* drow = dst + static_cast<size_t>(py) * dstRow;
        for (int64_t px = g.clip.left; px < g.clip.right; ++px) {
            const int64_t c = px - g.dst.left;
            const BYTE* rgb = buffer.data + 4 * xs.At(c);
            const DWORD p = mix == Mix::SourcePattern ? brushes.At(LONG(c), LONG(r)) : single;
            Blend(drow + static_cast<size_t>(px) * dstPixel, rgb, mix, f, p);
        }
    }
    return 1;
}

}  // namespace zrva32
