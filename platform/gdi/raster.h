// Pixel access and raster operations of the software rasteriser.
#pragma once

#include <vector>

#include "engobj.h"

namespace zr::gdi {

// One bitmap's pixels: rows at scan0 + y * delta; 1-bit pixels from the most significant bit,
// 4-bit pixels high nibble first, 16/32-bit pixels as little-endian words, 24-bit pixels as
// three bytes b0 | b1 << 8 | b2 << 16.
struct Pixels {
    BYTE* scan0 = nullptr;
    LONG delta = 0;
    ULONG bpp = 0;
    LONG cx = 0;
    LONG cy = 0;

    bool Inside(LONG x, LONG y) const { return x >= 0 && y >= 0 && x < cx && y < cy; }
    ULONG Get(LONG x, LONG y) const;
    void Set(LONG x, LONG y, ULONG v) const;
};
bool PixelsOf(const SURFOBJ* pso, Pixels& px);

// A ROP3 applied to whole pixel values, bit by bit: bit (P << 2 | S << 1 | D) of the code is
// the result for those operand bits.
inline ULONG Rop3(BYTE rop, ULONG p, ULONG s, ULONG d) {
    ULONG r = 0;
    for (int i = 0; i < 8; ++i) {
        if (!(rop & (1u << i))) continue;
        r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return r;
}
inline bool RopUsesSource(BYTE rop) { return ((rop >> 2) ^ rop) & 0x33; }
inline bool RopUsesPattern(BYTE rop) { return ((rop >> 4) ^ rop) & 0x0F; }
// Binary raster operation (R2_*, 1..16) as the ROP3 that does the same with the pen as pattern.
BYTE Mix2Rop3(ULONG r2);

// Brush operand as the rasteriser reads it.
struct BrushSource {
    bool solid = true;
    ULONG color = 0;
    const std::vector<ULONG>* pattern = nullptr;
    LONG cx = 0, cy = 0;
    POINTL org{0, 0};
    ULONG At(LONG x, LONG y) const {
        if (solid) return color;
        LONG px = (x - org.x) % cx, py = (y - org.y) % cy;
        if (px < 0) px += cx;
        if (py < 0) py += cy;
        return (*pattern)[size_t(py) * cx + px];
    }
};
// False for a non-solid brush the engine does not know.
bool BrushSourceOf(BRUSHOBJ* pbo, POINTL* org, BrushSource& out);

// Rectangles of pco intersected with r (r itself for a trivial or missing clip).
std::vector<RECTL> ClipPieces(CLIPOBJ* pco, const RECTL& r);
RECTL Ordered(const RECTL& r);
bool Intersect(const RECTL& a, const RECTL& b, RECTL& out);

// Applies the foreground ROP3 with the brush to every pixel of the rectangles (no source).
void FillRects(const Pixels& dst, const std::vector<RECTL>& rects, const BrushSource& brush, BYTE rop);

// Scan conversion: pixel rows whose centres lie inside the figures (points in 28.4).
struct Span {
    LONG y, x0, x1;  // x1 exclusive
};
// Only rows in [yMin, yMax) are scanned.
std::vector<Span> ScanFigures(const std::vector<std::vector<POINTFIX>>& figs, bool winding, LONG yMin = -0x100000,
                              LONG yMax = 0x100000);
// Cosmetic line pixels from a to b in pixel coordinates, both ends included.
template <typename F>
void LinePixels(LONG x0, LONG y0, LONG x1, LONG y1, F&& plot) {
    // Bresenham walks every pixel, so coordinates far outside any surface are kept in range.
    auto limit = [](LONG v) { return v < -0x1000000 ? -0x1000000 : v > 0x1000000 ? 0x1000000 : v; };
    x0 = limit(x0), y0 = limit(y0), x1 = limit(x1), y1 = limit(y1);
    LONG dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y0 - y1 : y1 - y0;
    LONG sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
    for (;;) {
        plot(x0, y0);
        if (x0 == x1 && y0 == y1) break;
        LONG e2 = 2 * err;
        if (e2 >= dy) { err += dy; x0 += sx; }
        if (e2 <= dx) { err += dx; y0 += sy; }
    }
}
inline LONG FixToPixel(FIX v) { return ((v >> 3) + 1) >> 1; }

}  // namespace zr::gdi
