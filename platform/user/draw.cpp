// Drawing on window and memory DCs: fills with raster operations, pens with styles, shapes,
// regions and the built-in font.
#include <algorithm>
#include <cmath>

#include "gdiuser.h"
#include "zrwin.h"

namespace zr::user {

using zr::gdi::Region;

namespace {

// Draws into the surface of a UserDc, which the exported calls look up from the HDC with FindDc.
// Pen lines, glyphs and the insides of shapes go pixel by pixel through PutRop2, which tests the
// clip and mixes with the DC's ROP2 mode. Rectangle fills, frames and text backgrounds go through
// FillArea, which clips the whole region first and then applies a ternary raster operation. Both
// paths share dc.st: pen, brush, clip, colours, modes and current position. Rectangles, spans and
// bands leave out their right and bottom edges.
bool RegionHas(const Region& r, int x, int y) {
    for (const Region::Band& b : r.bands) {
        if (y < b.top || y >= b.bottom) continue;
        for (auto [x0, x1] : b.xs) {
            if (x >= x0 && x < x1) return true;
        }
        return false;
    }
    return false;
}

// The operation number less one is a truth table: bit i gives the result where the pen bit is i >>
// 1 and the surface bit is i & 1. R2_COPYPEN is 13, so the code is 12 (binary 1100); the terms for
// i = 2 and 3 add up to p whatever d holds.
COLORREF Rop2(int rop2, COLORREF p, COLORREF d) {
    DWORD code = DWORD(rop2 - 1) & 15;
    DWORD r = 0;
    for (DWORD i = 0; i < 4; ++i) {
        if (!(code >> i & 1)) continue;
        r |= ((i & 2) ? p : ~p) & ((i & 1) ? d : ~d);
    }
    // The complements above also set the top byte, which a COLORREF must keep zero.
    return r & 0xFFFFFF;
}

// Null when no pen is selected or the object has another type, as the cast needs a real PenObj.
// PenWalk then draws with its defaults, solid black and one pixel wide, while Rectangle and
// Ellipse draw no outline.
zr::gdi::PenObj* PenOf(const UserDc& dc) {
    return dc.st.pen && dc.st.pen->type == zr::gdi::ObjType::Pen ? static_cast<zr::gdi::PenObj*>(dc.st.pen.get())
                                                                  : nullptr;
}

// Cosmetic pen styles: lengths of dash and gap, starting with a dash.
const std::vector<int>& StylePattern(int style) {
    // Static, because a reference is returned. Each list has an even length, so even indexes stay
    // dashes and odd ones gaps when the pattern repeats.
    static const std::vector<int> kSolid{}, kDash{18, 6}, kDot{3, 3}, kDashDot{9, 6, 3, 6}, kDashDotDot{9, 3, 3, 3, 3, 3};
    switch (style) {
        case PS_DASH: return kDash;
        case PS_DOT: return kDot;
        case PS_DASHDOT: return kDashDot;
        case PS_DASHDOTDOT: return kDashDotDot;
        // An empty pattern means no gaps.
        default: return kSolid;
    }
}

// Draws a pen along a line with a running style position; the end point is left out.
struct PenWalk {
    UserDc& dc;
    int style = PS_SOLID, width = 1;
    COLORREF color = 0;
    // Counts plotted steps across calls of Line, so dashes run on around the corners of a
    // polyline; a new PenWalk starts the pattern again.
    int position = 0;

    explicit PenWalk(UserDc& d) : dc(d) {
        // A pen width of 0 becomes one pixel.
        if (zr::gdi::PenObj* p = PenOf(d)) style = p->style & PS_STYLE_MASK, width = std::max(1, p->width), color = p->color;
    }
    bool Dash() {
        const std::vector<int>& pat = StylePattern(style);
        // Pens wider than one pixel are drawn without gaps, whatever their style.
        if (pat.empty() || width > 1) return true;
        int total = 0;
        for (int v : pat) total += v;
        // For PS_DASH the total is 24. Position 44 gives 20, which lies past the dash of 18, so 2
        // is left inside the gap of 6 and the result is false.
        int at = position % total;
        for (size_t i = 0; i < pat.size(); ++i) {
            if (at < pat[i]) return i % 2 == 0;
            at -= pat[i];
        }
        return true;
    }
    void Plot(int x, int y) {
        bool on = Dash();
        // Advances for gaps and clipped pixels too, so clipping never shifts the pattern.
        ++position;
        if (!on) {
            // In OPAQUE mode gaps take the background colour, through the same ROP2; in other
            // modes the surface shows through.
            if (dc.st.bkMode == OPAQUE) PutRop2(dc, x, y, dc.st.bk);
            return;
        }
        // The pen is a square around the point. Width 3 covers offsets -1 to 1; an even width such
        // as 2 covers -1 and 0, leaning to the top left.
        int h = width / 2;
        for (int dy = -h; dy < width - h; ++dy)
            for (int dx = -h; dx < width - h; ++dx) PutRop2(dc, x + dx, y + dy, color);
    }
    // Bresenham's algorithm in integers, with dy kept negative so one error term serves all
    // directions. From (0,0) to (3,1) it plots (0,0), (1,0) and (2,1). Leaving out the end lets
    // joined lines share a point without mixing it twice, which would cancel an XOR; a line of
    // zero length draws nothing.
    void Line(int x0, int y0, int x1, int y1) {
        if (style == PS_NULL) return;
        int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
        while (x0 != x1 || y0 != y1) {
            Plot(x0, y0);
            int e2 = 2 * err;
            if (e2 >= dy) err += dy, x0 += sx;
            if (e2 <= dx) err += dx, y0 += sy;
        }
    }
};

// Spans of a polygon's interior at the pixel centres.
Region PolygonRegion(const POINT* pts, int n, int mode) {
    std::vector<std::pair<LONG, std::pair<LONG, LONG>>> rows;
    // Fewer than three points enclose nothing, so the region is empty.
    if (!pts || n < 3) return Region{};
    LONG top = pts[0].y, bottom = pts[0].y;
    for (int i = 0; i < n; ++i) top = std::min(top, pts[i].y), bottom = std::max(bottom, pts[i].y);
    for (LONG y = top; y < bottom; ++y) {
        // Vertices have integer coordinates, so a scan line at half a pixel never passes through
        // one. Each crossing is counted once, and the division below never meets a horizontal
        // edge.
        double cy = y + 0.5;
        std::vector<std::pair<double, int>> xs;
        for (int i = 0; i < n; ++i) {
            POINT a = pts[i], b = pts[(i + 1) % n];
            // Both ends on the same side of the scan line: no crossing.
            if ((a.y <= cy) == (b.y <= cy)) continue;
            double x = a.x + (cy - a.y) * double(b.x - a.x) / double(b.y - a.y);
            // The sign records whether the edge runs down or up, which the winding count needs.
            xs.emplace_back(x, b.y > a.y ? 1 : -1);
        }
        std::sort(xs.begin(), xs.end());
        int wind = 0;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            wind += xs[i].second;
            // WINDING keeps a span while the running sum is not zero; any other mode alternates,
            // with the inside beginning at every even crossing.
            bool inside = mode == WINDING ? wind != 0 : (i % 2 == 0);
            if (!inside) continue;
            // A pixel belongs to the span when its centre is at or right of the first crossing and
            // left of the second. Crossings at 2.5 and 6.0 give x0 = 2 and x1 = 6, so pixels 2 to
            // 5. Polygons sharing an edge therefore neither overlap nor leave a gap.
            LONG x0 = LONG(std::ceil(xs[i].first - 0.5)), x1 = LONG(std::ceil(xs[i + 1].first - 0.5));
            if (x1 > x0) rows.push_back({y, {x0, x1}});
        }
    }
    return Region::FromRows(std::move(rows));
}

// The defaults serve when no font is selected, and when text is measured without a DC.
struct FontMetrics {
    int height = 13, width = 6, ascent = 10;
    double angle = 0;  // radians, counter-clockwise
};

FontMetrics Metrics(const UserDc& dc) {
    FontMetrics m;
    if (dc.st.font && dc.st.font->type == zr::gdi::ObjType::Font) {
        const LOGFONTW& lf = static_cast<zr::gdi::FontObj*>(dc.st.font.get())->lf;
        // The sign of lfHeight is dropped, so both forms set the cell height; 0 keeps the default
        // of 13.
        int h = std::abs(lf.lfHeight);
        if (h > 0) m.height = h;
        // Without a given width the 6 by 13 proportion of the default cell is kept, rounded:
        // height 26 gives (156 + 6) / 13 = 12.
        m.width = lf.lfWidth > 0 ? lf.lfWidth : std::max(1, (m.height * 6 + 6) / 13);
        m.ascent = m.height * 10 / 13;
        // lfEscapement counts tenths of a degree, so 900 becomes a quarter turn.
        m.angle = lf.lfEscapement / 10.0 * 3.14159265358979 / 180.0;
    }
    return m;
}

// One glyph of the built-in font: a frame of the cell's inner box with a mark chosen by the
// character code, so that texts of the same length still differ.
void Glyph(UserDc& dc, int x, int y, const FontMetrics& m, WCHAR c) {
    // A space draws nothing itself; any background comes from Text.
    if (c == u' ') return;
    // The margins keep neighbouring glyphs apart. In the default cell of 6 by 13 the frame spans
    // columns 1 to 4 and rows 3 to 10, both ends included.
    int left = x + m.width / 6, right = x + m.width - 1 - m.width / 6;
    int top = y + m.height / 4, bottom = y + m.ascent;
    for (int gy = top; gy <= bottom; ++gy) {
        for (int gx = left; gx <= right; ++gx) {
            bool edge = gx == left || gx == right || gy == top || gy == bottom;
            bool mark = ((gx - left) + (gy - top) * 3) % 7 == int(c % 7);
            if (edge || mark) PutRop2(dc, gx, gy, dc.st.text);
        }
    }
}

// Measures first, since alignment and background need the total advance, then fills backgrounds
// and draws glyphs over them. Advances come from dx when it is given, else from the fixed cell
// width.
void Text(UserDc& dc, int x, int y, UINT options, const RECT* rect, LPCWSTR s, int n, const INT* dx) {
    FontMetrics m = Metrics(dc);
    std::vector<int> adv;
    int total = 0;
    for (int i = 0; i < n; ++i) adv.push_back(dx ? dx[i] : m.width), total += adv.back();
    UINT align = dc.st.align;
    if (align & 1) x = dc.st.cur.x, y = dc.st.cur.y;  // TA_UPDATECP
    // TA_CENTER (6) contains the bit of TA_RIGHT (2), so the masked value is compared whole
    // instead of testing single bits; the vertical flags below work likewise.
    int hor = int(align & 6);
    if (hor == 2) x -= total;       // TA_RIGHT
    else if (hor == 6) x -= total / 2;  // TA_CENTER
    if ((align & 24) == 8) y -= m.height;        // TA_BOTTOM
    else if ((align & 24) == 24) y -= m.ascent;  // TA_BASELINE
    // Copied before ETO_CLIPPED narrows the DC's clip, and put back after the last glyph so that
    // the narrowing lasts for this call only.
    std::optional<Region> saved = dc.st.clip;
    if (rect && (options & ETO_CLIPPED)) ZrUserIntersectClipRect(reinterpret_cast<HDC>(&dc), rect->left, rect->top, rect->right, rect->bottom);
    if (rect && (options & ETO_OPAQUE)) FillArea(dc, Region::FromRect(*rect), Fill{false, dc.st.bk, {}, {}}, PATCOPY);
    // The background box is upright, so it is painted only for text without rotation.
    if (dc.st.bkMode == OPAQUE && m.angle == 0)
        FillArea(dc, Region::FromRect(RECTL{x, y, x + total, y + m.height}), Fill{false, dc.st.bk, {}, {}}, PATCOPY);
    // The pen position stays fractional and is rounded per glyph, so rounding errors don't build
    // up along rotated text. Surface y grows downwards, hence the minus on the sine: at 90 degrees
    // and width 6 each glyph sits 6 pixels higher. The glyphs themselves stay upright.
    double cx = x, cy = y;
    for (int i = 0; i < n; ++i) {
        Glyph(dc, int(std::lround(cx)), int(std::lround(cy)), m, s[i]);
        cx += adv[size_t(i)] * std::cos(m.angle);
        cy -= adv[size_t(i)] * std::sin(m.angle);
    }
    dc.st.clip = saved;
    if (align & 1) dc.st.cur.x = x + total;
}

}  // namespace

// The second modulo wraps negative coordinates, since % keeps the sign in C++: x = -1 with width 8
// gives 7. An empty pattern falls back to the solid colour.
COLORREF Fill::At(int x, int y) const {
    if (pattern && pattern->width > 0 && pattern->height > 0) {
        int px = ((x % pattern->width) + pattern->width) % pattern->width;
        int py = ((y % pattern->height) + pattern->height) % pattern->height;
        return pattern->Get(px, py);
    }
    return solid;
}

// Looks among this side's objects first, then among the GDI brushes. Unknown handles, objects that
// aren't brushes and BS_NULL give a Fill with none set, which callers must test before painting.
Fill BrushFill(HGDIOBJ brush) {
    if (UserObj* o = FindObj(brush)) {
        if (o->kind != UserObj::BrushKind) return Fill{};
        return Fill{false, o->color, o->bitmap, {}};
    }
    auto* b = zr::gdi::Obj<zr::gdi::BrushObj>(brush, zr::gdi::ObjType::Brush);
    if (!b || b->style == BS_NULL) return Fill{};
    Fill f{false, b->color, {}, {}};
    if (b->style == BS_DIBPATTERN && b->dib) {
        const BITMAPINFOHEADER& h = b->dib->Header();
        // A DIB stored from the top down has a negative height.
        int w = h.biWidth, hh = std::abs(h.biHeight);
        f.pattern = NewSurface(w, hh, false, 0);
        for (int yy = 0; yy < hh; ++yy)
            for (int xx = 0; xx < w; ++xx) f.pattern->At(xx, yy) = DibPixel(*b->dib, xx, yy);
    } else if (b->style == BS_HATCHED) {
        f.pattern = NewSurface(8, 8, false, 0xFFFFFF);
        for (int yy = 0; yy < 8; ++yy) {
            for (int xx = 0; xx < 8; ++xx) {
                // In the order of the HS_ constants, from HS_HORIZONTAL (0) to HS_DIAGCROSS (5),
                // so the hatch value is the index. A value outside that range leaves the tile
                // white.
                bool on[] = {yy == 4, xx == 4, xx == yy, xx == 7 - yy, xx == 4 || yy == 4, xx == yy || xx == 7 - yy};
                if (b->hatch >= 0 && b->hatch < 6 && on[b->hatch]) f.pattern->At(xx, yy) = b->color;
            }
        }
    }
    return f;
}

// A brush of this side takes precedence over the GDI one; with neither, nothing is filled.
Fill SelectedFill(const UserDc& dc) {
    if (dc.st.userBrush) return Fill{false, dc.st.userBrush->color, dc.st.userBrush->bitmap, {}};
    return dc.st.brush ? BrushFill(dc.st.brush.get()) : Fill{};
}

// Also the bounds check for Surface::At, which does none itself, so test this before touching a
// single pixel.
bool Visible(const UserDc& dc, int x, int y) {
    return dc.surface && dc.surface->Inside(x, y) && (!dc.st.clip || RegionHas(*dc.st.clip, x, y));
}

void PutRop2(UserDc& dc, int x, int y, COLORREF pen) {
    if (!Visible(dc, x, y)) return;
    COLORREF& d = dc.surface->At(x, y);
    // Folded before mixing, so that the operation combines pure black and white.
    if (dc.surface->mono) pen = ToMono(pen);
    d = Rop2(dc.st.rop2, pen, d);
    if (dc.surface->mono) d = ToMono(d);
}

// Like Rop2 with three inputs: bits 16 to 23 hold the table, indexed by pattern, source and
// surface bit. PATCOPY carries 0xF0, whose set bits 4 to 7 are those with the pattern bit on, so
// the result is p.
COLORREF Rop3(DWORD rop, COLORREF p, COLORREF s, COLORREF d) {
    DWORD code = (rop >> 16) & 0xFF;
    DWORD r = 0;
    for (DWORD i = 0; i < 8; ++i) {
        if (!(code >> i & 1)) continue;
        r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return r & 0xFFFFFF;
}

void FillArea(UserDc& dc, const Region& area, const Fill& fill, DWORD rop3) {
    if (!dc.surface) return;
    // Cutting the area to surface and clip beforehand lets the loops write without a test per
    // pixel. There is no source bitmap here, so Rop3 gets 0 for it.
    Region clipped = Region::Combine(area, Region::FromRect(RECTL{0, 0, dc.surface->width, dc.surface->height}), RGN_AND);
    if (dc.st.clip) clipped = Region::Combine(clipped, *dc.st.clip, RGN_AND);
    for (const RECTL& r : clipped.Rects()) {
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                COLORREF p = fill.At(x, y);
                if (dc.surface->mono) p = ToMono(p);
                COLORREF& d = dc.surface->At(x, y);
                d = Rop3(rop3, p, 0, d);
                if (dc.surface->mono) d = ToMono(d);
            }
        }
    }
}

// A brush fill mixed with ROP2, for the inside of shapes.
void FillShape(UserDc& dc, const Region& area) {
    // Unlike FillArea this honours the DC's ROP2 mode, and PutRop2 does the clipping.
    Fill f = SelectedFill(dc);
    if (f.none) return;
    for (const RECTL& r : area.Rects())
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) PutRop2(dc, x, y, f.At(x, y));
}

}  // namespace zr::user

using namespace zr::user;
using zr::gdi::Region;

ZRAPI BOOL ZrUserMoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
    UserDc* dc = FindDc(hdc);
    if (!dc) return FALSE;
    // The old position must be handed out before it is overwritten.
    if (lppt) *lppt = dc->st.cur;
    dc->st.cur = POINT{x, y};
    return TRUE;
}

ZRAPI BOOL ZrUserLineTo(HDC hdc, int x, int y) {
    UserDc* dc = FindDc(hdc);
    if (!dc) return FALSE;
    PenWalk(*dc).Line(dc->st.cur.x, dc->st.cur.y, x, y);
    // The position moves even when a PS_NULL pen drew nothing.
    dc->st.cur = POINT{x, y};
    return TRUE;
}

ZRAPI BOOL ZrUserPolyline(HDC hdc, const POINT* apt, int cpt) {
    UserDc* dc = FindDc(hdc);
    if (!dc || !apt || cpt < 2) return FALSE;
    // One pen for all segments keeps the dashes continuous. The last point stays undrawn, and the
    // current position is neither used nor changed.
    PenWalk pen(*dc);
    for (int i = 0; i + 1 < cpt; ++i) pen.Line(apt[i].x, apt[i].y, apt[i + 1].x, apt[i + 1].y);
    return TRUE;
}

ZRAPI BOOL ZrUserPolygon(HDC hdc, const POINT* apt, int cpt) {
    UserDc* dc = FindDc(hdc);
    if (!dc || !apt || cpt < 2) return FALSE;
    // The inside goes first so that the outline lies on top. Two points are accepted: the fill is
    // then empty and only the outline is drawn.
    FillShape(*dc, PolygonRegion(apt, cpt, ALTERNATE));
    PenWalk pen(*dc);
    // The modulo leads the last point back to the first.
    for (int i = 0; i < cpt; ++i) pen.Line(apt[i].x, apt[i].y, apt[(i + 1) % cpt].x, apt[(i + 1) % cpt].y);
    return TRUE;
}

ZRAPI BOOL ZrUserRectangle(HDC hdc, int left, int top, int right, int bottom) {
    UserDc* dc = FindDc(hdc);
    if (!dc) return FALSE;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    zr::gdi::PenObj* p = PenOf(*dc);
    bool pen = p && (p->style & PS_STYLE_MASK) != PS_NULL;
    if (!pen) {
        // Without a pen the area is one pixel smaller on the right and bottom: 0,0,10,10 fills 0
        // to 8 each way.
        FillShape(*dc, Region::FromRect(RECTL{left, top, right - 1, bottom - 1}));
        return TRUE;
    }
    // Inset by one, so a thin frame and the fill never mix into the same pixel.
    FillShape(*dc, Region::FromRect(RECTL{left + 1, top + 1, right - 1, bottom - 1}));
    PenWalk walk(*dc);
    // Each side omits its end, where the next begins, so a one-pixel pen touches each corner of an
    // ordinary rectangle once.
    walk.Line(left, top, right - 1, top);
    walk.Line(right - 1, top, right - 1, bottom - 1);
    walk.Line(right - 1, bottom - 1, left, bottom - 1);
    walk.Line(left, bottom - 1, left, top);
    return TRUE;
}

ZRAPI BOOL ZrUserEllipse(HDC hdc, int left, int top, int right, int bottom) {
    UserDc* dc = FindDc(hdc);
    if (!dc) return FALSE;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // The centre is measured between pixel positions: for 0 to 10 it is 4.5 with a radius of 5, so
    // pixel 0 lies inside (0.9) and pixel -1 outside (1.1).
    double cx = (left + right - 1) / 2.0, cy = (top + bottom - 1) / 2.0;
    double a = (right - left) / 2.0, b = (bottom - top) / 2.0;
    if (a <= 0 || b <= 0) return TRUE;
    auto inside = [&](int x, int y) {
        double u = (x - cx) / a, v = (y - cy) / b;
        return u * u + v * v <= 1.0;
    };
    zr::gdi::PenObj* p = PenOf(*dc);
    bool pen = p && (p->style & PS_STYLE_MASK) != PS_NULL;
    Fill f = SelectedFill(*dc);
    COLORREF penColor = p ? p->color : 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (!inside(x, y)) continue;
            // A pixel with a direct neighbour outside forms the outline. It gets either pen or
            // brush, never both, so ROP2 is applied once.
            bool edge = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            if (edge && pen) PutRop2(*dc, x, y, penColor);
            else if (!f.none) PutRop2(*dc, x, y, f.At(x, y));
        }
    }
    return TRUE;
}

ZRAPI int ZrUserFillRect(HDC hdc, const RECT* lprc, HBRUSH hbr) {
    UserDc* dc = FindDc(hdc);
    if (!dc || !lprc) return 0;
    Fill f = BrushFill(hbr);
    if (f.none) return 0;
    // PATCOPY replaces the surface whatever ROP2 mode is set.
    FillArea(*dc, Region::FromRect(*lprc), f, PATCOPY);
    return 1;
}

ZRAPI int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    UserDc* dc = FindDc(hDC);
    if (!dc || !lprc || lprc->right <= lprc->left || lprc->bottom <= lprc->top) return 0;
    Fill f = BrushFill(hbr);
    if (f.none) return 0;
    const RECT& r = *lprc;
    Region outer = Region::FromRect(r);
    // For 0,0,10,10 the inner part is 1,1,9,9, which leaves a frame one pixel wide.
    Region inner = Region::FromRect(RECTL{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1});
    FillArea(*dc, Region::Combine(outer, inner, RGN_DIFF), f, PATCOPY);
    return 1;
}

ZRAPI BOOL DrawFocusRect(HDC hDC, const RECT* lprc) {
    UserDc* dc = FindDc(hDC);
    if (!dc || !lprc) return FALSE;
    // A dotted frame inverted into the surface: drawing it twice removes it.
    const RECT& r = *lprc;
    auto dot = [&](int x, int y) {
        // Testing x + y keeps the dots alternating around the corners.
        if (((x + y) & 1) == 0 && Visible(*dc, x, y)) {
            COLORREF& d = dc->surface->At(x, y);
            d = (~d) & 0xFFFFFF;
        }
    };
    for (int x = r.left; x < r.right; ++x) dot(x, r.top), dot(x, r.bottom - 1);
    // The rows above already inverted the corners; doing so again would restore them.
    for (int y = r.top + 1; y < r.bottom - 1; ++y) dot(r.left, y), dot(r.right - 1, y);
    return TRUE;
}

ZRAPI HRGN CreatePolygonRgn(const POINT* pptl, int cPoint, int iMode) {
    if (!pptl || cPoint < 2) return nullptr;
    // An empty region supplies the handle, and its content is then replaced. The caller has to
    // delete it.
    HRGN h = CreateRectRgn(0, 0, 0, 0);
    auto* r = zr::gdi::Obj<zr::gdi::RgnObj>(h, zr::gdi::ObjType::Region);
    if (!r) return nullptr;
    r->rgn = PolygonRegion(pptl, cPoint, iMode);
    return h;
}

ZRAPI BOOL PtInRegion(HRGN hrgn, int x, int y) {
    auto* r = zr::gdi::Obj<zr::gdi::RgnObj>(hrgn, zr::gdi::ObjType::Region);
    if (!r) return FALSE;
    for (const RECTL& rc : r->rgn.Rects()) {
        if (x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom) return TRUE;
    }
    return FALSE;
}

ZRAPI BOOL PaintRgn(HDC hdc, HRGN hrgn) {
    UserDc* dc = FindDc(hdc);
    auto* r = zr::gdi::Obj<zr::gdi::RgnObj>(hrgn, zr::gdi::ObjType::Region);
    if (!dc || !r) return FALSE;
    // Uses the selected brush and ROP2, whereas FrameRgn takes its own brush and copies.
    FillShape(*dc, r->rgn);
    return TRUE;
}

ZRAPI BOOL FrameRgn(HDC hdc, HRGN hrgn, HBRUSH hbr, int w, int h) {
    UserDc* dc = FindDc(hdc);
    auto* r = zr::gdi::Obj<zr::gdi::RgnObj>(hrgn, zr::gdi::ObjType::Region);
    if (!dc || !r) return FALSE;
    Fill f = BrushFill(hbr);
    if (f.none) return FALSE;
    // The frame: the region less itself shrunk by w and h on every side.
    Region inner = r->rgn;
    // A point stays inner only if the region covers it under each shift up to w; trying every
    // step, not just the ends, catches gaps narrower than w. A span from 0 to 10 with w = 2
    // shrinks to 2 to 8.
    for (int dx = -w; dx <= w; ++dx) inner = Region::Combine(inner, r->rgn.Offset(dx, 0), RGN_AND);
    for (int dy = -h; dy <= h; ++dy) inner = Region::Combine(inner, r->rgn.Offset(0, dy), RGN_AND);
    FillArea(*dc, Region::Combine(r->rgn, inner, RGN_DIFF), f, PATCOPY);
    return TRUE;
}

ZRAPI BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl) {
    UserDc* dc = FindDc(hdc);
    if (!psizl || c < 0) return FALSE;
    // The cell width is fixed, so the count alone decides the size and the characters aren't read.
    FontMetrics m = dc ? Metrics(*dc) : FontMetrics{};
    (void)lpString;
    *psizl = SIZE{m.width * c, m.height};
    return TRUE;
}

ZRAPI BOOL ZrUserTextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) {
    UserDc* dc = FindDc(hdc);
    if (!dc || (!lpString && c > 0) || c < 0) return FALSE;
    Text(*dc, x, y, 0, nullptr, lpString, c, nullptr);
    return TRUE;
}

ZRAPI BOOL ZrUserExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                             const INT* lpDx) {
    UserDc* dc = FindDc(hdc);
    // A null string passes with a count of zero, so ETO_OPAQUE can fill the rectangle without any
    // text.
    if (!dc || (!lpString && c > 0)) return FALSE;
    Text(*dc, x, y, options, lprect, lpString, int(c), lpDx);
    return TRUE;
}
