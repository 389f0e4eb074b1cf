// Pixel access, clip pieces, brush operands and scan conversion of the software rasteriser.
#include "raster.h"

#include <algorithm>

namespace zr::gdi {

// Reads and writes bitmap pixels and turns clips, brushes and outlines into areas to paint.
// PixelsOf gives a view of a surface, BrushSourceOf the brush operand and ClipPieces the
// rectangles to touch; FillRects combines these under a ROP3. ScanFigures turns outlines into row
// spans instead, limited in y but not in x. Pixels and BrushSource borrow their memory, so surface
// and brush must outlive them. Get and Set do no range check, so coordinates must be clipped
// first, as FillRects does.
ULONG Pixels::Get(LONG x, LONG y) const {
    const BYTE* row = scan0 + ptrdiff_t(y) * delta;
    switch (bpp) {
        case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
        case 4: return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
        case 8: return row[x];
        case 16: return ULONG(row[2 * x]) | ULONG(row[2 * x + 1]) << 8;
        case 24: return ULONG(row[3 * x]) | ULONG(row[3 * x + 1]) << 8 | ULONG(row[3 * x + 2]) << 16;
        case 32:
            return ULONG(row[4 * x]) | ULONG(row[4 * x + 1]) << 8 | ULONG(row[4 * x + 2]) << 16 |
                   ULONG(row[4 * x + 3]) << 24;
    }
    return 0;
}

void Pixels::Set(LONG x, LONG y, ULONG v) const {
    // Widening y first keeps the byte offset from overflowing 32 bits in a 64-bit build; a
    // negative delta steps back through memory for bottom-up bitmaps.
    BYTE* row = scan0 + ptrdiff_t(y) * delta;
    switch (bpp) {
        case 1: {
            BYTE bit = BYTE(0x80 >> (x & 7));
            row[x >> 3] = (v & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
            break;
        }
        case 4:
            row[x >> 1] = (x & 1) ? BYTE((row[x >> 1] & 0xF0) | (v & 0x0F)) : BYTE((row[x >> 1] & 0x0F) | (v & 0x0F) << 4);
            break;
        case 8: row[x] = BYTE(v); break;
        case 16:
            row[2 * x] = BYTE(v);
            row[2 * x + 1] = BYTE(v >> 8);
            break;
        case 24:
            row[3 * x] = BYTE(v);
            row[3 * x + 1] = BYTE(v >> 8);
            row[3 * x + 2] = BYTE(v >> 16);
            break;
        case 32:
            for (int i = 0; i < 4; ++i) row[4 * x + i] = BYTE(v >> (8 * i));
            break;
    }
}

bool PixelsOf(const SURFOBJ* pso, Pixels& px) {
    if (!pso || !pso->pvScan0) return false;
    px.bpp = BitsPerPixel(pso->iBitmapFormat);
    if (!px.bpp) return false;
    px.scan0 = static_cast<BYTE*>(pso->pvScan0);
    px.delta = pso->lDelta;
    px.cx = pso->sizlBitmap.cx;
    px.cy = pso->sizlBitmap.cy;
    return true;
}

BYTE Mix2Rop3(ULONG r2) {
    // R2_XORPEN, 7, gives 6 (0110 in binary), set where pen and destination differ; the loop
    // spreads that to ROP3 bits 1, 3, 4 and 6, which is 0x5A. The source bit of i is ignored, so
    // the result never depends on a source.
    ULONG t = (r2 - 1) & 0x0F;  // truth table over (pen, destination): bit (P << 1 | D)
    BYTE rop = 0;
    for (int i = 0; i < 8; ++i) {
        int p = (i >> 2) & 1, d = i & 1;
        if (t & (1u << (p << 1 | d))) rop |= BYTE(1u << i);
    }
    return rop;
}

bool BrushSourceOf(BRUSHOBJ* pbo, POINTL* org, BrushSource& out) {
    out = BrushSource{};
    if (!pbo) return true;
    if (pbo->iSolidColor != 0xFFFFFFFF) {
        out.color = pbo->iSolidColor;
        return true;
    }
    Brush* b = BrushFromObj(pbo);
    // Zero sizes must fail here because BrushSource::At takes remainders by cx and cy.
    if (!b || b->patternDst.empty() || b->cx <= 0 || b->cy <= 0) return false;
    out.solid = false;
    out.pattern = &b->patternDst;
    out.cx = b->cx;
    out.cy = b->cy;
    if (org) out.org = *org;
    return true;
}

RECTL Ordered(const RECTL& r) {
    return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                 std::max(r.top, r.bottom)};
}

// Right and bottom are exclusive, so rectangles that merely touch give false. out is written even
// then and may be inverted, so it is usable only after true.
bool Intersect(const RECTL& a, const RECTL& b, RECTL& out) {
    out = RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
    return out.left < out.right && out.top < out.bottom;
}

std::vector<RECTL> ClipPieces(CLIPOBJ* pco, const RECTL& r) {
    std::vector<RECTL> out;
    for (const RECTL& c : ClipRects(pco, r)) {
        RECTL i;
        if (Intersect(c, r, i)) out.push_back(i);
    }
    return out;
}

void FillRects(const Pixels& dst, const std::vector<RECTL>& rects, const BrushSource& brush, BYTE rop) {
    if (rop == 0xAA) return;  // the destination stays
    RECTL whole{0, 0, dst.cx, dst.cy};
    // A solid copy writes the colour without reading the destination; band erases are this.
    bool plain = brush.solid && (rop == 0xF0 || rop == 0x00 || rop == 0xFF);
    ULONG plainColor = rop == 0xF0 ? brush.color : rop == 0x00 ? 0 : 0xFFFFFFFF;
    for (const RECTL& r0 : rects) {
        RECTL r;
        // Set has no range check, so this keeps writes inside the bitmap. Overlapping rectangles
        // are applied twice: with 0x5A and a solid brush, pixels covered by two return to their
        // old value.
        if (!Intersect(r0, whole, r)) continue;
        for (LONG y = r.top; y < r.bottom; ++y) {
            if (plain && dst.bpp == 24) {
                BYTE* p = dst.scan0 + ptrdiff_t(y) * dst.delta + 3 * r.left;
                for (LONG x = r.left; x < r.right; ++x, p += 3) {
                    p[0] = BYTE(plainColor);
                    p[1] = BYTE(plainColor >> 8);
                    p[2] = BYTE(plainColor >> 16);
                }
                continue;
            }
            for (LONG x = r.left; x < r.right; ++x)
                dst.Set(x, y, plain ? plainColor : Rop3(rop, brush.At(x, y), 0, dst.Get(x, y)));
        }
    }
}

std::vector<Span> ScanFigures(const std::vector<std::vector<POINTFIX>>& figs, bool winding, LONG yMin, LONG yMax) {
    struct Edge {
        LONGLONG x0, y0, x1, y1;
        int dir;
    };
    std::vector<Edge> edges;
    LONGLONG ymin = 0, ymax = 0;
    bool any = false;
    for (const auto& f : figs) {
        for (size_t i = 0; i < f.size(); ++i) {
            POINTFIX a = f[i], b = f[(i + 1) % f.size()];
            // Horizontal edges cross no row centre and would make den zero below.
            if (a.y == b.y) continue;
            int dir = a.y < b.y ? 1 : -1;
            if (a.y > b.y) std::swap(a, b);
            edges.push_back({a.x, a.y, b.x, b.y, dir});
            ymin = any ? std::min<LONGLONG>(ymin, a.y) : a.y;
            ymax = any ? std::max<LONGLONG>(ymax, b.y) : b.y;
            any = true;
        }
    }
    std::vector<Span> spans;
    if (!any) return spans;
    // Rows whose centre (16 y + 8) lies in [ymin, ymax).
    LONGLONG yFirst = std::max<LONGLONG>((ymin - 8 + 15) >> 4, yMin);
    // The shift finds the first row whose centre is not above the given y: ymax 24 gives row 1,
    // whose centre 24 is already outside, so the last row is 0.
    LONGLONG yLast = std::min<LONGLONG>(((ymax - 8 + 15) >> 4) - 1, LONGLONG(yMax) - 1);
    std::vector<std::pair<LONGLONG, int>> xs;
    for (LONGLONG y = yFirst; y <= yLast; ++y) {
        LONGLONG cy = y * 16 + 8;
        xs.clear();
        for (const Edge& e : edges) {
            // The lower end is excluded, so a row centre exactly on a vertex where one edge ends
            // and the next continues downward counts one crossing, not two.
            if (cy < e.y0 || cy >= e.y1) continue;
            LONGLONG num = (e.x1 - e.x0) * (cy - e.y0);
            LONGLONG den = e.y1 - e.y0;
            LONGLONG q = num / den;
            // Division truncates towards zero: -7 / 2 gives -3, while the floor is -4.
            if ((num % den != 0) && ((num < 0) != (den < 0))) --q;  // floor
            xs.push_back({e.x0 + q, e.dir});
        }
        std::sort(xs.begin(), xs.end());
        int wind = 0;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            // For two nested squares drawn in the same direction the crossings are 1, 1, -1, -1:
            // winding counts 1, 2, 1 and fills the middle, while alternate toggles 1, 0, 1 and
            // leaves a hole.
            wind = winding ? wind + xs[i].second : (wind ^ 1);
            if (wind == 0) continue;
            // Pixels whose centre 16 x + 8 lies in [xs[i], xs[i + 1]).
            LONGLONG x0 = (xs[i].first - 8 + 15) >> 4, x1 = (xs[i + 1].first - 8 + 15) >> 4;
            // Crossings at 0 and 32 give pixels 0 and 1. Neighbouring spans round their shared
            // crossing alike, so they can abut but not overlap.
            if (x0 < x1) spans.push_back({LONG(y), LONG(x0), LONG(x1)});
        }
    }
    return spans;
}

}  // namespace zr::gdi
