// Text, paths and paint of the software rasteriser.
#include <cmath>

#include "raster.h"

namespace zr::gdi {
namespace {

// Draws text, stroked and filled paths and full-surface paint straight into the pixels of a
// bitmap. The entry points that draw get the pixels, turn the brush into a BrushSource and the mix
// into a ROP3, and write through rectangles already cut by the clip. Paths are collected into
// figures first; fills and wide lines then become spans, while thin lines are walked pixel by
// pixel with a dash state. On a device surface whose pixels cannot be reached these calls report
// success and draw nothing.
struct ClipTest {
    std::vector<RECTL> rects;
    ClipTest(CLIPOBJ* pco, const Pixels& d) {
        RECTL whole{0, 0, d.cx, d.cy};
        rects = ClipPieces(pco, whole);
    }
    bool In(LONG x, LONG y) const {
        for (const RECTL& r : rects)
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
        return false;
    }
};

// Each span becomes a rectangle one pixel high, with x1 exclusive, and is cut by every clip
// rectangle in turn. The clip pieces must not overlap, or a mix that reads the destination, such
// as XOR, would be applied twice to the shared pixels.
void PaintSpans(const Pixels& d, const ClipTest& clip, const std::vector<Span>& spans, const BrushSource& b,
                BYTE rop) {
    for (const Span& s : spans) {
        std::vector<RECTL> rs;
        RECTL row{s.x0, s.y, s.x1, s.y + 1};
        for (const RECTL& c : clip.rects) {
            RECTL i;
            if (Intersect(c, row, i)) rs.push_back(i);
        }
        FillRects(d, rs, b, rop);
    }
}

// All figures of a path, flattened, with their closed marks.
bool Figures(PATHOBJ* ppo, std::vector<std::vector<POINTFIX>>& figs, std::vector<bool>& closed) {
    if (!PathFromObj(ppo)) return false;
    PATHOBJ_vEnumStart(ppo);
    PATHDATA pd;
    BOOL more;
    do {
        more = PATHOBJ_bEnum(ppo, &pd);
        // One figure may arrive in several records, so points are appended until the next
        // PD_BEGINSUBPATH. The empty test makes sure a figure exists even if the first record
        // lacks that flag.
        if ((pd.flags & PD_BEGINSUBPATH) || figs.empty()) {
            figs.emplace_back();
            closed.push_back(false);
        }
        figs.back().insert(figs.back().end(), pd.pptfx, pd.pptfx + pd.count);
        // The closing flag can come with a later record than the one that began the figure, so it
        // marks the current figure whenever it is seen.
        if (pd.flags & PD_CLOSEFIGURE) closed.back() = true;
    } while (more);
    return true;
}

// Dash state of a cosmetic line, dash first unless LA_STARTGAP. The style elements are style
// units of the device (denStyleStep each); every pixel advances the style by the step of the
// line's major axis. Without a device a style unit is one pixel.
struct Style {
    std::vector<LONGLONG> elems;
    size_t index = 0;
    // What remains of the current element, in the same scaled units as elems.
    LONGLONG left = 0;
    bool gap = false;
    bool alternate = false;
    ULONG count = 0;
    LONG xStep = 1, yStep = 1;
    Style(const LINEATTRS* la, const DeviceInfo* dev) {
        if (!la) return;
        LONG den = 1;
        if (dev) xStep = dev->xStyleStep, yStep = dev->yStyleStep, den = dev->denStyleStep;
        alternate = (la->fl & LA_ALTERNATE) != 0;
        if ((la->fl & LA_STYLED) && la->pstyle && la->cstyle) {
            for (ULONG i = 0; i < la->cstyle; ++i) {
                // Geometric styles hold floating-point lengths and cosmetic ones integers, in the
                // same union. A length of zero or less becomes 1, so that the loop in Next makes
                // progress on every turn.
                LONG v = (la->fl & LA_GEOMETRIC) ? LONG(std::lround(la->pstyle[i].e)) : la->pstyle[i].l;
                elems.push_back(LONGLONG(v > 0 ? v : 1) * den);
            }
            left = elems[0];
        }
        gap = (la->fl & LA_STARTGAP) != 0;
    }
    // The answer is fixed before the style advances. With elements 3 and 1 and a step of 1, left
    // runs 3, 2, 1 for three drawn pixels, reaches 0 and moves to the gap of 1, which skips the
    // fourth. Adding to left, instead of setting it, carries an overshoot into the next element.
    // The gap flag flips apart from the index, so a single element of 3 gives 3 on, 3 off.
    bool Next(bool xMajor) {  // true when this pixel is drawn
        if (alternate) return (count++ & 1) == 0;
        if (elems.empty()) return true;
        bool draw = !gap;
        left -= xMajor ? xStep : yStep;
        while (left <= 0) {
            index = (index + 1) % elems.size();
            left += elems[index];
            gap = !gap;
        }
        return draw;
    }
};

}  // namespace
}  // namespace zr::gdi

using namespace zr::gdi;

// Pixels are written as the glyphs come, so a failure part-way leaves the earlier glyphs and the
// opaque rectangle on the surface.
ZRAPI BOOL EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                      RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
    Log("EngTextOut glyphs=" + std::to_string(pstro ? pstro->cGlyphs : 0) + " " + ClipText(pco) +
        " opaque=" + RectText(prclOpaque) + " mix=" + Hex(mix) + " " + BrushText(pboFore));
    if (!pso || !pstro) return FALSE;
    Pixels d;
    if (!PixelsOf(pso, d)) return pso->iType == STYPE_DEVICE;
    ClipTest clip(pco, d);
    // The background goes down before the glyphs, as a plain pattern copy (0xF0) that the mix does
    // not affect.
    if (prclOpaque && pboOpaque) {
        BrushSource ob;
        if (!BrushSourceOf(pboOpaque, pptlOrg, ob)) return FALSE;
        FillRects(d, ClipPieces(pco, Ordered(*prclOpaque)), ob, 0xF0);
    }
    BrushSource fb;
    if (!BrushSourceOf(pboFore, pptlOrg, fb)) return FALSE;
    // The low byte of the mix is the foreground mix; zero there falls back to the copy pen.
    BYTE rop = Mix2Rop3(mix & 0xFF ? mix & 0xFF : R2_COPYPEN);
    // The copy pen of a solid colour writes the colour without reading what is there.
    const bool plainPen = fb.solid && rop == 0xF0;
    auto drawGlyph = [&](const GLYPHPOS& gp) -> bool {
        const GLYPHBITS* gb = gp.pgdf ? gp.pgdf->pgb : nullptr;
        // Positions may come without glyph bits; these are then fetched from the font by glyph
        // handle, one at a time. Without a font the glyph fails, and the whole call with it.
        if (!gb && pfo) {
            HGLYPH hg = gp.hg;
            GLYPHDATA* gd = nullptr;
            if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&gd)) != 1 || !gd) return false;
            gb = gd->gdf.pgb;
        }
        if (!gb) return false;
        // Glyph rows are padded to whole bytes, not to 32 bits as bitmap rows are: a glyph 9
        // pixels wide takes 2 bytes a row.
        LONG rowBytes = (gb->sizlBitmap.cx + 7) / 8;
        LONG ox = gp.ptl.x + gb->ptlOrigin.x, oy = gp.ptl.y + gb->ptlOrigin.y;
        // The glyph's cell cut by each clip rectangle (they lie on the surface and do not overlap),
        // so that only pixels that can be drawn are looked at.
        const RECTL cell{ox, oy, ox + gb->sizlBitmap.cx, oy + gb->sizlBitmap.cy};
        for (const RECTL& c : clip.rects) {
            RECTL part;
            if (!Intersect(c, cell, part)) continue;
            for (LONG py = part.top; py < part.bottom; ++py) {
                const BYTE* bits = gb->aj + (py - oy) * rowBytes;
                for (LONG px = part.left; px < part.right; ++px) {
                    const LONG x = px - ox;
                    // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by
                    // 5.
                    if (!((bits[x / 8] >> (7 - x % 8)) & 1)) continue;
                    d.Set(px, py, plainPen ? fb.color : Rop3(rop, fb.At(px, py), 0, d.Get(px, py)));
                }
            }
        }
        return true;
    };
    // When pgp is set, all positions are already in one array; otherwise they are enumerated in
    // batches from the start.
    if (pstro->pgp) {
        for (ULONG i = 0; i < pstro->cGlyphs; ++i)
            if (!drawGlyph(pstro->pgp[i])) return FALSE;
    } else {
        STROBJ_vEnumStart(pstro);
        BOOL more;
        do {
            ULONG c = 0;
            GLYPHPOS* gp = nullptr;
            more = STROBJ_bEnum(pstro, &c, &gp);
            // DDI_ERROR is nonzero and would pass for "more to come", so it is tested before the
            // batch is used.
            if (more == BOOL(DDI_ERROR)) return FALSE;
            for (ULONG i = 0; i < c; ++i)
                if (!drawGlyph(gp[i])) return FALSE;
        } while (more);
    }
    // The extra rectangles end with an all-zero one, and at most 16 are read. They take the text's
    // brush and mix.
    for (int i = 0; prclExtra && i < 16; ++i) {
        const RECTL& r = prclExtra[i];
        if (!r.left && !r.top && !r.right && !r.bottom) break;
        FillRects(d, ClipPieces(pco, Ordered(r)), fb, rop);
    }
    return TRUE;
}

ZRAPI BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                         POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
    (void)pxo;
    Log("EngStrokePath " + ClipText(pco) + " mix=" + Hex(mix) + " " + BrushText(pbo) +
        " styled=" + ((plineattrs && (plineattrs->fl & LA_STYLED)) ? "1" : "0"));
    if (!pso || !ppo) return FALSE;
    Pixels d;
    if (!PixelsOf(pso, d)) return pso->iType == STYPE_DEVICE;
    std::vector<std::vector<POINTFIX>> figs;
    std::vector<bool> closed;
    BrushSource b;
    if (!Figures(ppo, figs, closed) || !BrushSourceOf(pbo, pptlBrushOrg, b)) return FALSE;
    BYTE rop = Mix2Rop3(mix & 0xFF ? mix & 0xFF : R2_COPYPEN);
    ClipTest clip(pco, d);
    double width = 1;
    if (plineattrs && (plineattrs->fl & LA_GEOMETRIC)) width = plineattrs->elWidth.e;
    for (size_t f = 0; f < figs.size(); ++f) {
        std::vector<POINTFIX> pts = figs[f];
        // Repeating the first point makes the closing edge an ordinary segment for both the wide
        // and the thin case.
        if (closed[f] && pts.size() > 1) pts.push_back(pts.front());
        if (width > 1.5) {
            // A wide line is the union of one quadrilateral per segment.
            std::vector<std::vector<POINTFIX>> quads;
            for (size_t i = 0; i + 1 < pts.size(); ++i) {
                double dx = pts[i + 1].x - pts[i].x, dy = pts[i + 1].y - pts[i].y, len = std::hypot(dx, dy);
                // A segment without length has no direction, and going on would divide by zero.
                if (len == 0) continue;
                // Coordinates are in sixteenths of a pixel, so half the width is width * 8. A
                // horizontal segment of width 4 gets nx = 0 and ny = 32, which is 2 pixels to
                // either side.
                double nx = -dy / len * width * 8, ny = dx / len * width * 8;
                auto pt = [](double x, double y) { return POINTFIX{FIX(std::lround(x)), FIX(std::lround(y))}; };
                quads.push_back({pt(pts[i].x + nx, pts[i].y + ny), pt(pts[i + 1].x + nx, pts[i + 1].y + ny),
                                 pt(pts[i + 1].x - nx, pts[i + 1].y - ny), pt(pts[i].x - nx, pts[i].y - ny)});
            }
            // Winding mode keeps the overlaps at the joints filled, where alternate mode would
            // punch holes. The corners are built in the same order around each segment, so the
            // quadrilaterals turn the same way whatever the line's direction and their windings
            // add up instead of cancelling.
            PaintSpans(d, clip, ScanFigures(quads, true, 0, d.cy), b, rop);
            continue;
        }
        // The dash state is made once per figure: the pattern runs on across its segments and
        // starts afresh with the next figure.
        Style style(plineattrs, DeviceFromHandle(pso->hdev));
        bool first = true;
        // A figure of a single point gets one pass with its start and end equal; an empty one gets
        // none.
        for (size_t i = 0; i + 1 < pts.size() || (pts.size() == 1 && i == 0); ++i) {
            POINTFIX a = pts[i], e = pts.size() == 1 ? pts[0] : pts[i + 1];
            const bool xMajor = std::abs(e.x - a.x) >= std::abs(e.y - a.y);
            LinePixels(FixToPixel(a.x), FixToPixel(a.y), FixToPixel(e.x), FixToPixel(e.y), [&](LONG x, LONG y) {
                // Returning ahead of style.Next also keeps the joint from using up dash length
                // twice.
                if (!first && x == FixToPixel(a.x) && y == FixToPixel(a.y)) return;  // shared joint drawn once
                first = false;
                // The style advances before the clip is tested, so clipped pixels count too and
                // the dashes stay in place whatever the clip.
                if (!style.Next(xMajor)) return;
                if (d.Inside(x, y) && clip.In(x, y)) d.Set(x, y, Rop3(rop, b.At(x, y), 0, d.Get(x, y)));
            });
            first = false;
            if (pts.size() == 1) break;
        }
    }
    return TRUE;
}

ZRAPI BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                       FLONG flOptions) {
    Log("EngFillPath " + ClipText(pco) + " mix=" + Hex(mix) + " " + BrushText(pbo) +
        " mode=" + std::to_string(flOptions));
    if (!pso || !ppo) return FALSE;
    Pixels d;
    if (!PixelsOf(pso, d)) return pso->iType == STYPE_DEVICE;
    std::vector<std::vector<POINTFIX>> figs;
    std::vector<bool> closed;
    BrushSource b;
    if (!Figures(ppo, figs, closed) || !BrushSourceOf(pbo, pptlBrushOrg, b)) return FALSE;
    ClipTest clip(pco, d);
    // Without FP_WINDINGMODE the figures are filled in alternate mode. Scanning is limited to the
    // rows of the surface, 0 up to but not including d.cy.
    PaintSpans(d, clip, ScanFigures(figs, (flOptions & FP_WINDINGMODE) != 0, 0, d.cy), b,
               Mix2Rop3(mix & 0xFF ? mix & 0xFF : R2_COPYPEN));
    return TRUE;
}

ZRAPI BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions) {
    Log("EngStrokeAndFillPath " + ClipText(pco) + " mix=" + Hex(mixFill));
    // The fill comes first so that the outline lies on top of it, and a failed fill skips the
    // stroke. mixFill applies to the interior alone; the outline is drawn with the copy pen in
    // both mix bytes.
    return EngFillPath(pso, ppo, pco, pboFill, pptlBrushOrg, mixFill, flOptions) &&
           EngStrokePath(pso, ppo, pco, pxo, pboStroke, pptlBrushOrg, plineattrs, R2_COPYPEN | R2_COPYPEN << 8);
}

ZRAPI BOOL EngPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
    Log("EngPaint " + ClipText(pco) + " mix=" + Hex(mix) + " " + BrushText(pbo));
    if (!pso) return FALSE;
    Pixels d;
    if (!PixelsOf(pso, d)) return pso->iType == STYPE_DEVICE;
    BrushSource b;
    if (!BrushSourceOf(pbo, pptlBrushOrg, b)) return FALSE;
    RECTL whole{0, 0, d.cx, d.cy};
    // The area is the whole surface cut by the clip, so a null or trivial clip paints everything.
    FillRects(d, ClipPieces(pco, whole), b, Mix2Rop3(mix & 0xFF ? mix & 0xFF : R2_COPYPEN));
    return TRUE;
}
