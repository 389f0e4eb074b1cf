// Drawing calls of the printer DC, turned into the DDI calls a driver without curve, fill and
// wide-line capabilities receives.
#include <cmath>

#include "gdiint.h"
#include "zr/usergdi.h"
#include "raster.h"

namespace zr::gdi {
namespace {

// Dash and gap lengths in turn, dash first: {3, 1, 1, 1} draws 3 units, skips 1, draws 1, skips 1.
// LineAttrs repeats the entry counts by hand, so a change of length here needs the matching n
// changed there.
constexpr LONG kStyleDash[] = {3, 1};
constexpr LONG kStyleDot[] = {1, 1};
constexpr LONG kStyleDashDot[] = {3, 1, 1, 1};
constexpr LONG kStyleDashDotDot[] = {3, 1, 1, 1, 1, 1};

// Puts one ROP3 into both the foreground and the background byte, which makes the result
// independent of a mask: 0xF0 becomes 0xF0F0.
ROP4 FillRop4(int rop2) {
    BYTE r = Mix2Rop3(ULONG(rop2));
    return ROP4(r) | ROP4(r) << 8;
}
// The low byte is the foreground mix and the next one the background mix. With both equal, a
// hatch's gaps are mixed like its lines; R2_COPYPEN (13) gives 0x0D0D.
MIX MixOf(int rop2) { return MIX(rop2) | MIX(rop2) << 8; }

std::string Pieces(const ClipHolder& c) { return ClipText(c.clip ? &c.clip->co : nullptr); }

// Shifts the origin by the band offset so that a pattern runs on across bands. With origin y 0 and
// a band at offset 512 the result is -512, which continues the pattern of the band above.
POINTL BrushOrigin(const DrawState& st, const Target& t) {
    return POINTL{st.brushOrg.x - t.off.x, st.brushOrg.y - t.off.y};
}

// Fills an area (page coordinates) with a brush: DrvPaint over a clip of the area when the
// surface hooks paint, else a pattern blit over that clip.
bool FillArea(Dc& dc, const Target& t, const DrawState& st, const BrushObj* brush, const Region& area) {
    Region a = area.Offset(-t.off.x, -t.off.y);
    // An empty area, an area clipped away entirely and a null brush all count as success: there is
    // nothing to draw, and a band that misses the figure must not make the call fail.
    if (a.Empty()) return true;
    RECTL bounds = a.Bounds();
    ClipHolder clip;
    if (!MakeClip(st, t, bounds, clip, &a)) return true;
    Brush scratch;
    // scratch is lent to BrushFor for a solid colour and has to stay alive until the driver or
    // engine call below has returned, since bo may refer to it.
    BRUSHOBJ* bo = BrushFor(dc, brush, t, scratch);
    if (!bo) return true;
    POINTL org = BrushOrigin(st, t);
    // Both tests are needed: the surface must hook the call and the driver's table must hold the
    // function. If either is missing, control falls through to the blit and finally to the engine.
    if (Hooked(dc, t, HOOK_PAINT)) {
        if (auto f = dc.Drv<PFN_DrvPaint>(INDEX_DrvPaint)) {
            Log("DrvPaint " + Pieces(clip) + " mix=" + Hex(MixOf(st.rop2)) + " " + BrushText(bo));
            return f(t.pso, &clip.clip->co, bo, &org, MixOf(st.rop2));
        }
    }
    // The target rectangle only has to enclose the area. The shape itself comes from the clip
    // object, which was built from the region a.
    RECTL trg = clip.clip->co.rclBounds;
    if (Hooked(dc, t, HOOK_BITBLT)) {
        if (auto f = dc.Drv<PFN_DrvBitBlt>(INDEX_DrvBitBlt)) {
            Log("DrvBitBlt trg=" + RectText(&trg) + " " + Pieces(clip) + " rop4=" + Hex(FillRop4(st.rop2)) +
                " src=0 mask=0 " + BrushText(bo));
            return f(t.pso, nullptr, nullptr, &clip.clip->co, nullptr, &trg, nullptr, nullptr, bo, &org,
                     FillRop4(st.rop2));
        }
    }
    return EngPaint(t.pso, &clip.clip->co, bo, &org, MixOf(st.rop2));
}

// A pattern blit of one rectangle (page coordinates).
bool BlitRect(Dc& dc, const Target& t, const DrawState& st, const BrushObj* brush, RECTL r, ROP4 rop4) {
    r = Ordered(r);
    // From here on r is in surface coordinates, while callers pass page coordinates. Ordering
    // comes first so that the emptiness test below does not drop a rectangle given with swapped
    // edges.
    r = RECTL{r.left - t.off.x, r.top - t.off.y, r.right - t.off.x, r.bottom - t.off.y};
    if (r.left >= r.right || r.top >= r.bottom) return true;
    ClipHolder clip;
    if (!MakeClip(st, t, r, clip)) return true;
    Brush scratch;
    BRUSHOBJ* bo = BrushFor(dc, brush, t, scratch);
    // Without a brush the blit is skipped only if its ROP reads the pattern. Codes such as
    // BLACKNESS (0x00) or DSTINVERT (0x55) need no brush and still go out, with bo null.
    if (!bo && RopUsesPattern(BYTE(rop4))) return true;
    POINTL org = BrushOrigin(st, t);
    if (Hooked(dc, t, HOOK_BITBLT)) {
        if (auto f = dc.Drv<PFN_DrvBitBlt>(INDEX_DrvBitBlt)) {
            Log("DrvBitBlt trg=" + RectText(&r) + " " + Pieces(clip) + " rop4=" + Hex(rop4) + " src=0 mask=0 " +
                BrushText(bo));
            return f(t.pso, nullptr, nullptr, &clip.clip->co, nullptr, &r, nullptr, nullptr, bo, &org, rop4);
        }
    }
    return EngBitBlt(t.pso, nullptr, nullptr, &clip.clip->co, nullptr, &r, nullptr, nullptr, bo, &org, rop4);
}

using Figures = std::vector<std::vector<POINTFIX>>;

// Rounds to the nearest sixteenth of a pixel, the 28.4 format of the DDI: 2.5 becomes 40.
POINTFIX Fix(double x, double y) { return POINTFIX{FIX(std::lround(x * 16)), FIX(std::lround(y * 16))}; }

// The filled area of a polygon set inside the target's rows: pixels whose centres lie inside. A
// band is drawn by replaying the page's calls; scanning only its own rows keeps each replay to
// the band's share of a figure.
Region AreaOf(const Figures& figs, bool winding, const Target& t) {
    std::vector<std::pair<LONG, std::pair<LONG, LONG>>> rows;
    // The row limits are page rows, hence the added offset: a band at offset 1000 whose bounds run
    // from 0 to 200 scans from 1000 to 1200. The spans stay in page coordinates, as FillArea does
    // the shift to the surface.
    for (const Span& s : ScanFigures(figs, winding, t.off.y + t.bounds.top, t.off.y + t.bounds.bottom))
        rows.push_back({s.y, {s.x0, s.x1}});
    return Region::FromRows(std::move(rows));
}

// The area a wide pen covers along a polyline, inside the target's rows: a band per segment and
// a disc at each point.
Region WideArea(const std::vector<POINTL>& pts, int width, bool closed, const Target& t) {
    Figures figs;
    double r = width / 2.0;
    std::vector<POINTL> p = pts;
    // Repeating the first point gives the loop below the closing segment. A single point has no
    // such segment and is left as it is.
    if (closed && p.size() > 1) p.push_back(p.front());
    for (size_t i = 0; i < p.size(); ++i) {
        std::vector<POINTFIX> disc;
        // The disc is a 16-sided polygon, one corner every 22.5 degrees. The added 0.5 puts its
        // middle on the centre of the pixel rather than on its corner.
        for (int k = 0; k < 16; ++k) {
            double a = k * M_PI / 8;
            disc.push_back(Fix(p[i].x + 0.5 + r * std::cos(a), p[i].y + 0.5 + r * std::sin(a)));
        }
        figs.push_back(disc);
        if (i + 1 == p.size()) break;
        double dx = p[i + 1].x - p[i].x, dy = p[i + 1].y - p[i].y, len = std::hypot(dx, dy);
        // Two equal neighbouring points have no direction, and the division below would be by
        // zero. The disc is already stored, so a line of zero length still leaves a dot.
        if (len == 0) continue;
        // The normal of the segment, scaled to half the pen width. For width 4 from (0,0) to
        // (10,0) it is (0,2), and the band runs from y -1.5 to 2.5 around the centre line at 0.5.
        double nx = -dy / len * r, ny = dx / len * r;
        double ax = p[i].x + 0.5, ay = p[i].y + 0.5, bx = p[i + 1].x + 0.5, by = p[i + 1].y + 0.5;
        figs.push_back({Fix(ax + nx, ay + ny), Fix(bx + nx, by + ny), Fix(bx - nx, by - ny), Fix(ax - nx, ay - ny)});
    }
    return AreaOf(figs, true, t);
}

// Line attributes for a cosmetic pen, one pixel wide. la.pstyle points into the style vector of
// the same object, so the object must outlive the stroke call and is not meant to be copied.
struct LineAttrs {
    LINEATTRS la{};
    std::vector<FLOAT_LONG> style;
    explicit LineAttrs(int penStyle) {
        la.iJoin = JOIN_ROUND;
        la.iEndCap = ENDCAP_ROUND;
        la.elWidth.l = 1;
        const LONG* s = nullptr;
        size_t n = 0;
        switch (penStyle) {
            case PS_DASH: s = kStyleDash, n = 2; break;
            case PS_DOT: s = kStyleDot, n = 2; break;
            case PS_DASHDOT: s = kStyleDashDot, n = 4; break;
            case PS_DASHDOTDOT: s = kStyleDashDotDot, n = 6; break;
            // The alternate pattern is a flag of its own and takes no style array. n stays 0, as
            // it does for a solid pen, so LA_STYLED is not set.
            case PS_ALTERNATE: la.fl |= LA_ALTERNATE; break;
        }
        for (size_t i = 0; i < n; ++i) {
            FLOAT_LONG v;
            v.l = s[i];
            style.push_back(v);
        }
        if (n) {
            la.fl |= LA_STYLED;
            la.cstyle = ULONG(n);
            // The address is taken after the last push_back, because a growing vector moves its
            // storage.
            la.pstyle = style.data();
        }
    }
};

// Strokes figures (page pixel coordinates; beziers marked per point) with the pen: a cosmetic
// pen through DrvStrokePath, a wide one as the filled area of its outline.
bool StrokeFigures(Dc& dc, const Target& t, const DrawState& st, const std::vector<std::vector<POINTL>>& figs,
                   const std::vector<std::vector<BYTE>>& bez, const std::vector<bool>& closed) {
    const PenObj* pen = st.pen.get();
    if (!pen || pen->style == PS_NULL || figs.empty()) return true;
    // Widths 0 and 1 both take the cosmetic path further down. A wide pen's dash style is not
    // consulted: its outline is filled solid.
    if (pen->width > 1) {
        Region area;
        for (size_t i = 0; i < figs.size(); ++i) {
            Path::Figure f;
            // Whole pixels become 28.4 values for FlattenFigure and are turned back afterwards,
            // because WideArea handles straight segments only.
            for (const POINTL& p : figs[i]) f.pts.push_back(POINTFIX{p.x * 16, p.y * 16});
            f.bezier = bez[i];
            std::vector<POINTL> flat;
            for (const POINTFIX& p : FlattenFigure(f)) flat.push_back(POINTL{FixToPixel(p.x), FixToPixel(p.y)});
            // The figures are merged into one region before painting, so pixels shared by two
            // figures are painted once. With a mix such as R2_XORPEN a second pass would undo the
            // first.
            area = Region::Combine(area, WideArea(flat, pen->width, closed[i], t), RGN_OR);
        }
        BrushObj solid;
        solid.color = pen->color;
        return FillArea(dc, t, st, &solid, area);
    }
    // The path is owned by hand and released at the end of the function. An early return added
    // between here and DeletePath would leak it.
    Path* path = NewPath();
    // Starts inside out so that the first point replaces all four edges.
    RECTL bounds{0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF, -0x7FFFFFFF};
    for (size_t i = 0; i < figs.size(); ++i) {
        Path::Figure f;
        for (const POINTL& p : figs[i]) {
            LONG x = p.x - t.off.x, y = p.y - t.off.y;
            f.pts.push_back(POINTFIX{x * 16, y * 16});
            // Right and bottom are exclusive, hence the 1 added. A line from (10,5) to (20,5)
            // gives {10, 5, 21, 6}; without it the height would be zero and the line would count
            // as empty.
            bounds = RECTL{std::min(bounds.left, x), std::min(bounds.top, y), std::max(bounds.right, x + 1),
                           std::max(bounds.bottom, y + 1)};
        }
        f.bezier = bez[i];
        f.closed = closed[i];
        if (!bez[i].empty()) path->po.fl |= PO_BEZIERS;
        path->figs.push_back(std::move(f));
    }
    PathFlatten(*path);
    ClipHolder clip;
    bool ok = true;
    // If nothing is visible in this band, ok keeps its value true and only the path is released.
    if (MakeClip(st, t, bounds, clip)) {
        Brush scratch;
        // The pen's colour travels as a solid brush, which is how the DDI takes the colour of a
        // stroke.
        scratch.bo.iSolidColor = DeviceColor(dc, pen->color);
        LineAttrs la(pen->style);
        XFORMOBJ xo{};
        POINTL org = BrushOrigin(st, t);
        auto f = dc.Drv<PFN_DrvStrokePath>(INDEX_DrvStrokePath);
        if (f && Hooked(dc, t, HOOK_STROKEPATH)) {
            Log("DrvStrokePath " + Pieces(clip) + " mix=" + Hex(MixOf(st.rop2)) + " " + BrushText(&scratch.bo) +
                " figures=" + std::to_string(figs.size()) + " styled=" + ((la.la.fl & LA_STYLED) ? "1" : "0"));
            ok = f(t.pso, &path->po, &clip.clip->co, &xo, &scratch.bo, &org, &la.la, MixOf(st.rop2));
        } else {
            ok = EngStrokePath(t.pso, &path->po, &clip.clip->co, &xo, &scratch.bo, &org, &la.la, MixOf(st.rop2));
        }
    }
    DeletePath(path);
    return ok;
}

bool StrokePolyline(Dc& dc, const Target& t, const DrawState& st, const std::vector<POINTL>& pts, bool closed) {
    // One figure with an empty flag list, which means straight lines only. The three lists are
    // read with the same index in StrokeFigures and must have equal lengths.
    return StrokeFigures(dc, t, st, {pts}, {{}}, {closed});
}

Figures FixFigures(const std::vector<std::vector<POINTL>>& polys) {
    Figures figs;
    for (auto& poly : polys) {
        figs.emplace_back();
        // No half pixel is added, so vertices lie on pixel corners. A square from (0,0) to (10,10)
        // contains the centres 0.5 to 9.5 and fills pixels 0 to 9; the outline drawn afterwards
        // reaches pixel 10.
        for (const POINTL& p : poly) figs.back().push_back(POINTFIX{p.x * 16, p.y * 16});
    }
    return figs;
}

// Ellipse outline as points on the ellipse through the box's edge pixels.
std::vector<POINTL> EllipsePoints(RECTL r) {
    r = Ordered(r);
    // The box excludes its right and bottom edges, hence the 1 taken off. A box from 0 to 101 has
    // centre 50 and radius 50, so its points run from pixel 0 to pixel 100.
    double cx = (r.left + r.right - 1) / 2.0, cy = (r.top + r.bottom - 1) / 2.0;
    double rx = (r.right - r.left - 1) / 2.0, ry = (r.bottom - r.top - 1) / 2.0;
    // The number of points grows with the mean radius, from at least 8 for tiny ellipses to at
    // most 256: radii of 50 and 50 give 50 points.
    int n = int(std::clamp((rx + ry) / 2, 8.0, 256.0));
    std::vector<POINTL> pts;
    for (int k = 0; k < n; ++k) {
        double a = 2 * M_PI * k / n;
        pts.push_back(POINTL{LONG(std::lround(cx + rx * std::cos(a))), LONG(std::lround(cy + ry * std::sin(a)))});
    }
    return pts;
}

// Bitmap and palette of one DIB call, held through a shared_ptr by the command that draws them.
// They live as long as the last copy of that command, so a recorded call can be played once per
// band after the application has reused its own memory.
struct DibSource {
    HSURF hsurf = nullptr;
    SURFOBJ* pso = nullptr;
    Palette pal;
    LONG rows = 0;
    bool bottomUp = false;
    ~DibSource() {
        if (hsurf) EngDeleteSurface(hsurf);
    }
};

// Copies the DIB into an engine bitmap and issues a command that takes the first call the driver
// offers. At equal size these are DrvCopyBits for a plain copy, then DrvBitBlt; otherwise
// DrvStretchBlt for a plain copy, DrvStretchBltROP, and last a stretch into a temporary bitmap
// followed by a blit. Returns the source height, or 0 on failure.
int DrawDib(HDC hdc, RECTL dst, RECTL src, const VOID* bits, const BITMAPINFO* bmi, UINT usage, DWORD rop) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc || usage != DIB_RGB_COLORS) return 0;
    Dib dib;
    if (!DibFrom(bmi, bits, dib)) return 0;
    auto source = std::make_shared<DibSource>();
    source->hsurf = BitmapFromDib(dib, source->pal);
    source->pso = EngLockSurface(source->hsurf);
    if (!source->pso) return 0;
    source->rows = source->pso->sizlBitmap.cy;
    // DIB source rectangles of bottom-up images are measured from the bottom row.
    if (dib.Header().biHeight > 0) {
        // With 100 rows, a source starting at 0 and 20 high becomes rows 80 to 100. A negative
        // height keeps its sign, so a mirrored source stays mirrored.
        LONG h = src.bottom - src.top;
        src.top = source->rows - (src.top + h);
        src.bottom = src.top + h;
    }
    // The ROP3 index sits in bits 16 to 23 of the raster operation: SRCCOPY (0x00CC0020) gives
    // 0xCC and the rop4 0xCCCC.
    BYTE rop3 = BYTE(rop >> 16);
    ROP4 rop4 = ROP4(rop3) | ROP4(rop3) << 8;
    // A snapshot for the command. Pens, brushes or modes selected after this call must not alter a
    // drawing that is played later.
    DrawState st = dc->st;
    LONG linesDone = src.bottom > src.top ? src.bottom - src.top : src.top - src.bottom;
    BOOL ok = Issue(*dc, [st, source, dst, src, rop3, rop4](Dc& dc, const Target& t) -> bool {
        RECTL d{dst.left - t.off.x, dst.top - t.off.y, dst.right - t.off.x, dst.bottom - t.off.y};
        RECTL s = src;
        // d may have swapped edges, which ask for a mirrored image, so it goes to the stretch
        // calls unchanged. od is the same area with its edges in order, as clipping needs it.
        RECTL od = Ordered(d);
        ClipHolder clip;
        if (!MakeClip(st, t, od, clip)) return true;
        Xlate xl;
        XlateInit(xl, source->pal, dc.devPal);
        Brush scratch;
        BRUSHOBJ* bo = RopUsesPattern(rop3) ? BrushFor(dc, st.brush.get(), t, scratch) : nullptr;
        POINTL org = BrushOrigin(st, t);
        CLIPOBJ* pco = &clip.clip->co;
        // Equal extents are not enough: if source and destination are both reversed, the
        // differences match too. The last two tests send that case to the stretch path, since a
        // plain blit needs an ordered target rectangle.
        bool same = d.right - d.left == s.right - s.left && d.bottom - d.top == s.bottom - s.top &&
                    d.right > d.left && d.bottom > d.top;
        if (same) {
            POINTL so{s.left, s.top};
            // DrvCopyBits takes neither ROP nor brush, so only a plain source copy may use it.
            if (rop3 == 0xCC && Hooked(dc, t, HOOK_COPYBITS)) {
                if (auto f = dc.Drv<PFN_DrvCopyBits>(INDEX_DrvCopyBits)) {
                    Log("DrvCopyBits trg=" + RectText(&d) + " " + Pieces(clip) + " src=" +
                        std::to_string(BitsPerPixel(source->pso->iBitmapFormat)));
                    return f(t.pso, source->pso, pco, &xl.xo, &d, &so);
                }
            }
            if (Hooked(dc, t, HOOK_BITBLT)) {
                if (auto f = dc.Drv<PFN_DrvBitBlt>(INDEX_DrvBitBlt)) {
                    Log("DrvBitBlt trg=" + RectText(&d) + " " + Pieces(clip) + " rop4=" + Hex(rop4) + " src=" +
                        std::to_string(BitsPerPixel(source->pso->iBitmapFormat)) + " mask=0 " + BrushText(bo));
                    return f(t.pso, source->pso, nullptr, pco, &xl.xo, &d, &so, nullptr, bo, &org, rop4);
                }
            }
            return EngBitBlt(t.pso, source->pso, nullptr, pco, &xl.xo, &d, &so, nullptr, bo, &org, rop4);
        }
        COLORADJUSTMENT ca{};
        ca.caSize = sizeof ca;
        POINTL ht{0, 0};
        // DrvStretchBlt has no ROP argument either. Other codes go on to DrvStretchBltROP, and so
        // does a plain copy when this hook is missing.
        if (rop3 == 0xCC && Hooked(dc, t, HOOK_STRETCHBLT)) {
            if (auto f = dc.Drv<PFN_DrvStretchBlt>(INDEX_DrvStretchBlt)) {
                Log("DrvStretchBlt trg=" + RectText(&d) + " srcrect=" + RectText(&s) + " " + Pieces(clip) +
                    " mode=" + std::to_string(st.stretchMode));
                return f(t.pso, source->pso, nullptr, pco, &xl.xo, &ca, &ht, &d, &s, nullptr, ULONG(st.stretchMode));
            }
        }
        if (Hooked(dc, t, HOOK_STRETCHBLTROP)) {
            if (auto f = dc.Drv<PFN_DrvStretchBltROP>(INDEX_DrvStretchBltROP)) {
                Log("DrvStretchBltROP trg=" + RectText(&d) + " srcrect=" + RectText(&s) + " " + Pieces(clip) +
                    " rop4=" + Hex(rop4) + " " + BrushText(bo));
                return f(t.pso, source->pso, nullptr, pco, &xl.xo, &ca, &ht, &d, &s, nullptr, COLORONCOLOR, bo, rop4);
            }
        }
        // No stretch with this ROP in the driver: stretch into a bitmap of the destination's
        // size, then blit that with the ROP.
        SIZEL size{od.right - od.left, od.bottom - od.top};
        // The temporary bitmap keeps the source's pixel format, so the stretch below passes no
        // colour translation. Colours are translated once, by xl in the final blit.
        HSURF tmp = NewBitmap(size, source->pso->iBitmapFormat, BMF_TOPDOWN);
        SURFOBJ* tso = EngLockSurface(tmp);
        if (!tso) return false;
        // Carries a mirroring over into the temporary bitmap. For d from 110 to 10, od.left is 10
        // and td runs from 100 to 0, so the stretch does the flip and the blit afterwards uses the
        // ordered od.
        RECTL td{d.left - od.left, d.top - od.top, d.right - od.left, d.bottom - od.top};
        EngStretchBlt(tso, source->pso, nullptr, nullptr, nullptr, &ca, &ht, &td, &s, nullptr, COLORONCOLOR);
        POINTL zero{0, 0};
        bool ok;
        auto f = dc.Drv<PFN_DrvBitBlt>(INDEX_DrvBitBlt);
        if (f && Hooked(dc, t, HOOK_BITBLT)) {
            Log("DrvBitBlt trg=" + RectText(&od) + " " + Pieces(clip) + " rop4=" + Hex(rop4) + " src=" +
                std::to_string(BitsPerPixel(tso->iBitmapFormat)) + " mask=0 " + BrushText(bo));
            ok = f(t.pso, tso, nullptr, pco, &xl.xo, &od, &zero, nullptr, bo, &org, rop4);
        } else {
            ok = EngBitBlt(t.pso, tso, nullptr, pco, &xl.xo, &od, &zero, nullptr, bo, &org, rop4);
        }
        // The surface is unlocked before it is deleted, and both happen only after the blit has
        // read from it.
        EngUnlockSurface(tso);
        EngDeleteSurface(tmp);
        return ok;
    });
    return ok ? int(linesDone) : 0;
}

}  // namespace
}  // namespace zr::gdi

using namespace zr::gdi;

ZRAPI BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
    // A DC owned by the user side is handed over before the handle is looked up as a printer DC.
    if (ZrUserOwnsDc(hdc)) return ZrUserMoveToEx(hdc, x, y, lppt);
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return FALSE;
    if (lppt) *lppt = dc->cur;
    // The position lives in the Dc and not in DrawState: LineTo turns it into fixed end points at
    // call time, so a replay never reads it.
    dc->cur = POINTL{x, y};
    return TRUE;
}

ZRAPI BOOL LineTo(HDC hdc, int x, int y) {
    if (ZrUserOwnsDc(hdc)) return ZrUserLineTo(hdc, x, y);
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return FALSE;
    POINTL a = dc->cur, b{x, y};
    // Moved at call time, even if the drawing is only recorded, so that the next LineTo starts
    // here. From (0,0), calls to (10,0) and (10,10) record two joined segments.
    dc->cur = b;
    DrawState st = dc->st;
    // The segment goes to the driver as drawn: which end pixels it covers is the driver's rule.
    std::vector<POINTL> pts = {a, b};
    return Issue(*dc, [st, pts](Dc& dc, const Target& t) { return StrokePolyline(dc, t, st, pts, false); });
}

ZRAPI BOOL Polyline(HDC hdc, const POINT* apt, int cpt) {
    if (ZrUserOwnsDc(hdc)) return ZrUserPolyline(hdc, apt, cpt);
    Dc* dc = DcFromHandle(hdc);
    // The test for fewer than two points also catches negative counts, before they are used for
    // the iterator range below.
    if (!dc || !apt || cpt < 2) return FALSE;
    DrawState st = dc->st;
    // The points are copied because the command may run after the caller's array is gone.
    std::vector<POINTL> pts(apt, apt + cpt);
    return Issue(*dc, [st, pts](Dc& dc, const Target& t) { return StrokePolyline(dc, t, st, pts, false); });
}

ZRAPI BOOL PolyBezier(HDC hdc, const POINT* apt, DWORD cpt) {
    Dc* dc = DcFromHandle(hdc);
    // One start point plus three per curve: 4, 7, 10 and so on. The test for less than 4 comes
    // first, so that cpt - 1 cannot wrap around at zero.
    if (!dc || !apt || cpt < 4 || (cpt - 1) % 3) return FALSE;
    DrawState st = dc->st;
    std::vector<POINTL> pts(apt, apt + cpt);
    std::vector<BYTE> bez(cpt, 0);
    // Marks the two control points of a curve and leaves its end points at 0. With 7 points, 1, 2,
    // 4 and 5 are marked; the count check above keeps i + 1 in range.
    for (DWORD i = 1; i < cpt; i += 3) bez[i] = bez[i + 1] = 1;
    return Issue(*dc, [st, pts, bez](Dc& dc, const Target& t) {
        return StrokeFigures(dc, t, st, {pts}, {bez}, {false});
    });
}

ZRAPI BOOL PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc || !apt || !asz || csz <= 0) return FALSE;
    std::vector<std::vector<POINTL>> polys;
    const POINT* p = apt;
    for (int i = 0; i < csz; ++i) {
        // Checked while the points are being collected, so one bad count rejects the whole call
        // before anything is issued.
        if (asz[i] < 2) return FALSE;
        polys.emplace_back(p, p + asz[i]);
        p += asz[i];
    }
    DrawState st = dc->st;
    return Issue(*dc, [st, polys](Dc& dc, const Target& t) {
        // The fill goes first so that the outline lies on top of it. The figures go in as one set,
        // which lets the fill mode decide about overlaps and holes between them.
        bool ok = FillArea(dc, t, st, st.brush.get(), AreaOf(FixFigures(polys), st.fillMode == WINDING, t));
        std::vector<std::vector<BYTE>> bez(polys.size());
        std::vector<bool> closed(polys.size(), true);
        // The stroke stands on the left of the && so that it runs even when the fill has failed.
        return StrokeFigures(dc, t, st, polys, bez, closed) && ok;
    });
}

ZRAPI BOOL Polygon(HDC hdc, const POINT* apt, int cpt) {
    if (ZrUserOwnsDc(hdc)) return ZrUserPolygon(hdc, apt, cpt);
    INT n = cpt;
    // PolyPolygon reads the count and copies the points before it returns, so the address of a
    // local is enough. It also rejects counts below 2.
    return PolyPolygon(hdc, apt, &n, 1);
}

ZRAPI BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    if (ZrUserOwnsDc(hdc)) return ZrUserRectangle(hdc, left, top, right, bottom);
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return FALSE;
    RECTL r = Ordered(RECTL{left, top, right, bottom});
    DrawState st = dc->st;
    return Issue(*dc, [st, r](Dc& dc, const Target& t) {
        bool ok = BlitRect(dc, t, st, st.brush.get(), r, FillRop4(st.rop2));
        // An empty rectangle has no outline; its edges at right - 1 and bottom - 1 would lie
        // before left and top.
        if (r.right - r.left < 1 || r.bottom - r.top < 1) return ok;
        // The outline runs through the last pixels inside the rectangle: for 0,0,10,10 its far
        // corner is (9,9).
        std::vector<POINTL> outline = {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1},
                                       {r.left, r.bottom - 1}};
        return StrokePolyline(dc, t, st, outline, true) && ok;
    });
}

ZRAPI BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    if (ZrUserOwnsDc(hdc)) return ZrUserEllipse(hdc, left, top, right, bottom);
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return FALSE;
    std::vector<POINTL> pts = EllipsePoints(RECTL{left, top, right, bottom});
    DrawState st = dc->st;
    return Issue(*dc, [st, pts](Dc& dc, const Target& t) {
        Figures figs(1);
        // The outline points are pixel positions, so half a pixel (8 sixteenths) moves them to the
        // pixel centres: 50 becomes 808, which is 50.5.
        for (const POINTL& p : pts) figs[0].push_back(POINTFIX{p.x * 16 + 8, p.y * 16 + 8});
        bool ok = FillArea(dc, t, st, st.brush.get(), AreaOf(figs, false, t));
        return StrokePolyline(dc, t, st, pts, true) && ok;
    });
}

ZRAPI int FillRect(HDC hdc, const RECT* lprc, HBRUSH hbr) {
    if (ZrUserOwnsDc(hdc)) return ZrUserFillRect(hdc, lprc, hbr);
    Dc* dc = DcFromHandle(hdc);
    // The command shares ownership of the brush, so a recorded fill keeps it even if the
    // application deletes its handle. A handle of another object type gives null here and the call
    // returns 0.
    auto brush = std::dynamic_pointer_cast<BrushObj>(SharedObj(hbr));
    if (!dc || !lprc || !brush) return 0;
    DrawState st = dc->st;
    RECTL r = *lprc;
    // 0xF0F0 copies the pattern whatever drawing mode the DC has; the brush is the one passed in,
    // not the selected one.
    return Issue(*dc, [st, r, brush](Dc& dc, const Target& t) { return BlitRect(dc, t, st, brush.get(), r, 0xF0F0); });
}

ZRAPI BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    if (ZrUserOwnsDc(hdc)) return ZrUserPatBlt(hdc, x, y, w, h, rop);
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return FALSE;
    BYTE rop3 = BYTE(rop >> 16);
    // There is no source bitmap in this call, so a ROP that reads one is refused.
    if (RopUsesSource(rop3)) return FALSE;
    DrawState st = dc->st;
    RECTL r{x, y, x + w, y + h};
    ROP4 rop4 = ROP4(rop3) | ROP4(rop3) << 8;
    return Issue(*dc, [st, r, rop4](Dc& dc, const Target& t) { return BlitRect(dc, t, st, st.brush.get(), r, rop4); });
}

ZRAPI BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) {
    if (ZrUserOwnsDc(hdc)) return ZrUserTextOutW(hdc, x, y, lpString, c);
    // A negative count is refused here because the cast to UINT would turn it into a huge length.
    return c < 0 ? FALSE : ExtTextOutW(hdc, x, y, 0, nullptr, lpString, UINT(c), nullptr);
}

ZRAPI BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                       const INT* lpDx) {
    if (ZrUserOwnsDc(hdc)) return ZrUserExtTextOutW(hdc, x, y, options, lprect, lpString, c, lpDx);
    Dc* dc = DcFromHandle(hdc);
    // A null string is accepted with a count of zero, which lets a caller paint just the opaque
    // rectangle.
    if (!dc || (c && !lpString) || c > 8192) return FALSE;
    DrawState st = dc->st;
    std::u16string text(lpString ? lpString : u"", lpString ? lpString + c : nullptr);
    std::vector<LONG> dx;
    if (lpDx) dx.assign(lpDx, lpDx + c);
    std::optional<RECTL> rect;
    if (lprect) rect = Ordered(*lprect);
    return Issue(*dc, [st, x, y, options, rect, text, dx](Dc& dc, const Target& t) -> bool {
        Font* font = FontFor(dc, st.font.get());
        // TA_BASELINE (24) includes the bit of TA_BOTTOM (8), so the whole value is compared. In
        // the other case y is taken as the top of the text and the scaled ascent leads down to the
        // baseline.
        LONG baseline = (st.textAlign & TA_BASELINE) == TA_BASELINE ? y : y + kAscent * font->scale;
        Str s;
        StrInit(s, *font, reinterpret_cast<const WCHAR*>(text.data()), ULONG(text.size()),
                POINTL{x - t.off.x, baseline - t.off.y}, dx.empty() ? nullptr : dx.data());
        std::optional<RECTL> opaque;
        // A rectangle passed with ETO_OPAQUE takes precedence over the text's own background box,
        // which is used only in OPAQUE mode and for a non-empty text.
        if (rect && (options & ETO_OPAQUE))
            opaque = RECTL{rect->left - t.off.x, rect->top - t.off.y, rect->right - t.off.x, rect->bottom - t.off.y};
        else if (st.bkMode == OPAQUE && !text.empty())
            opaque = s.so.rclBkGround;
        RECTL bounds = s.so.rclBkGround;
        // The opaque rectangle can be larger than the text. The bounds must cover both, or the
        // clip would cut the background down to the text box.
        if (opaque)
            bounds = RECTL{std::min(bounds.left, opaque->left), std::min(bounds.top, opaque->top),
                           std::max(bounds.right, opaque->right), std::max(bounds.bottom, opaque->bottom)};
        // cst serves the clip only. The narrowed region is a new object, because st.clip is shared
        // with the DC and with other recorded commands.
        DrawState cst = st;
        if (rect && (options & ETO_CLIPPED)) {
            Region r = Region::FromRect(*rect);
            cst.clip = std::make_shared<Region>(st.clip ? Region::Combine(*st.clip, r, RGN_AND) : r);
        }
        ClipHolder clip;
        if (!MakeClip(cst, t, bounds, clip)) return true;
        Brush fore, back;
        fore.bo.iSolidColor = DeviceColor(dc, st.textColor);
        back.bo.iSolidColor = DeviceColor(dc, st.bkColor);
        POINTL org = BrushOrigin(st, t);
        RECTL* prclOpaque = opaque ? &*opaque : nullptr;
        // With an opaque rectangle both bytes are R2_COPYPEN (0x0D0D). Without one the background
        // byte is R2_NOP (0x0B0D), which leaves the pixels around the glyphs alone.
        MIX mix = R2_COPYPEN | MIX(opaque ? R2_COPYPEN : R2_NOP) << 8;
        if (Hooked(dc, t, HOOK_TEXTOUT)) {
            if (auto f = dc.Drv<PFN_DrvTextOut>(INDEX_DrvTextOut)) {
                Log("DrvTextOut glyphs=" + std::to_string(s.so.cGlyphs) + " " + Pieces(clip) +
                    " opaque=" + RectText(prclOpaque) + " mix=" + Hex(mix) + " " + BrushText(&fore.bo));
                return f(t.pso, &s.so, &font->fo, &clip.clip->co, nullptr, prclOpaque, &fore.bo, &back.bo, &org, mix);
            }
        }
        return EngTextOut(t.pso, &s.so, &font->fo, &clip.clip->co, nullptr, prclOpaque, &fore.bo, &back.bo, &org, mix);
    });
}

ZRAPI int StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                        int SrcWidth, int SrcHeight, const VOID* lpBits, const BITMAPINFO* lpbmi, UINT iUsage,
                        DWORD rop) {
    if (ZrUserOwnsDc(hdc))
        return ZrUserStretchDIBits(hdc, xDest, yDest, DestWidth, DestHeight, xSrc, ySrc, SrcWidth, SrcHeight, lpBits,
                                   lpbmi, iUsage, rop);
    // Negative widths or heights give rectangles with swapped edges; DrawDib keeps them that way
    // and mirrors the image.
    return DrawDib(hdc, RECTL{xDest, yDest, xDest + DestWidth, yDest + DestHeight},
                   RECTL{xSrc, ySrc, xSrc + SrcWidth, ySrc + SrcHeight}, lpBits, lpbmi, iUsage, rop);
}

ZRAPI int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan,
                            UINT cLines, const VOID* lpvBits, const BITMAPINFO* lpbmi, UINT ColorUse) {
    if (ZrUserOwnsDc(hdc))
        return ZrUserSetDIBitsToDevice(hdc, xDest, yDest, w, h, xSrc, ySrc, StartScan, cLines, lpvBits, lpbmi, ColorUse);
    // Only a whole image in one call is accepted: it starts at scan 0 and cLines covers its full
    // height. biHeight is negative for top-down images, hence the abs.
    if (StartScan != 0 || !lpbmi || cLines < UINT(std::abs(lpbmi->bmiHeader.biHeight))) return 0;
    // Source and destination have the same size, so for positive extents DrawDib takes its
    // unstretched path.
    int done = DrawDib(hdc, RECTL{xDest, yDest, xDest + LONG(w), yDest + LONG(h)},
                       RECTL{xSrc, ySrc, xSrc + LONG(w), ySrc + LONG(h)}, lpvBits, lpbmi, ColorUse, SRCCOPY);
    // The result is the number of scan lines handed in, not the height drawn that DrawDib reports.
    return done ? int(cLines) : 0;
}
