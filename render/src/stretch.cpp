// Stretches of the plane path: the engine decision, the cut into pieces no larger than the
// Division limit, the rotation buffer, and the clip walk that hands visible rectangles to the
// colour or mono member.
#include "stretch.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "cliprects.h"
#include "planerop.h"
#include "platform.h"
#include "rotate.h"
#include "zr/gditypes.h"

namespace {

// Turns a stretch request into page drawing. RasStretchBlt2 chooses between EngStretchBlt and the
// plane path, takes piece counts from StretchPieceCounts, and sends the pieces through
// DrawStretchPieces to OnePiece. On the plane path RasStretchBlt_CMS turns the source to match a
// rotated page, then walks the clip and calls RasPnStretchBlt once per visible rectangle or column
// run. The PDEV's rotBuf and rotSize are shared state: StretchPieceCounts sizes them, so it has to
// run before the first piece is drawn.
constexpr ULONG MODE_COLORONCOLOR = 3;

// Gives nullptr for a null surface, one that is not a device surface, or one whose PDEV fails
// validation, so callers need a single null check.
PDEV* DeviceOf(SURFOBJ* so) {
    if (!so || so->iType != STYPE_DEVICE) return nullptr;
    auto* p = reinterpret_cast<PDEV*>(so->dhpdev);
    return bValidatePDEV(p) ? p : nullptr;
}

// The table is indexed by the BMF_ value; format 0 and anything past BMF_32BPP give 0, which
// callers treat as a format that cannot be read.
int BitsOf(ULONG format) {
    static constexpr int kBits[] = {0, 1, 4, 8, 16, 24, 32};
    return format < 7 ? kBits[format] : 0;
}

ULONG FormatOfBits(int bits) {
    switch (bits) {
    case 1: return BMF_1BPP;
    case 4: return BMF_4BPP;
    case 8: return BMF_8BPP;
    case 16: return BMF_16BPP;
    case 24: return BMF_24BPP;
    case 32: return BMF_32BPP;
    default: return 0;
    }
}

// Cut k of n along one axis: on the shorter side (destination when equal), the other side
// mapped with rounding to the nearest, both kept inside their full extents.
struct AxisCut {
    // Ends are kept in the caller's order, so a mirrored side has d1 < d0 and a negative extent.
    LONG d0, d1, s0, s1;
    // Edge k is computed the same way whether it closes piece k-1 or opens piece k, so
    // neighbouring pieces share it without gap or overlap.
    void At(LONG k, LONG n, LONG* d, LONG* s) const {
        // 64-bit extents keep ed * k and the products in map from overflowing a LONG.
        const int64_t ed = int64_t(d1) - d0, es = int64_t(s1) - s0;
        auto map = [](int64_t edge, int64_t from0, int64_t fromExt, int64_t to0, int64_t toExt) {
            // An empty side would divide by zero; its edges map to the start of the other side.
            if (fromExt == 0) return to0;
            return to0 + ((edge - from0) * toExt + (fromExt + 1) / 2) / fromExt;
        };
        // Cutting 4 destination pixels and 10 source pixels in 4 gives, for k = 1, d = 1 and s =
        // (10 + 2) / 4 = 3. The clamp below is needed because the added half can overshoot: with 1
        // destination and 10 source pixels the last edge maps to (10 + 1) / 1 = 11 and is brought
        // back to 10.
        if (std::llabs(ed) <= std::llabs(es)) {
            *d = LONG(d0 + ed * k / n);
            *s = LONG(map(*d, d0, ed, s0, es));
        } else {
            *s = LONG(s0 + es * k / n);
            *d = LONG(map(*s, s0, es, d0, ed));
        }
        *d = std::clamp(*d, std::min(d0, d1), std::max(d0, d1));
        *s = std::clamp(*s, std::min(s0, s1), std::max(s0, s1));
    }
};

// The rotation buffer for the source of this stretch, grown up to the Division limit; the
// piece counts that make a piece's turned source fit in it.
PIECECOUNTS RotationBufferCounts(PDEV* p, SURFOBJ* src, const RECTL* srcRect, bool engine, bool temp) {
    PIECECOUNTS c{1, 1};
    LONG sw = std::abs(srcRect->right - srcRect->left), sh = std::abs(srcRect->bottom - srcRect->top);
    // On a quarter-turned page the source's height becomes the length of a turned row, so the row
    // step has to be measured along it.
    if (p->iTurned) std::swap(sw, sh);
    const int bits = (engine || temp) ? 24 : BitsOf(src->iBitmapFormat);
    const ULONG format = FormatOfBits(bits);
    const uint64_t need = uint64_t(FormatRowStep(format, sw)) * uint64_t(sh);
    // The buffer only grows; one that is already large enough is kept for later stretches. The
    // size is zeroed together with the free, so rotSize does not describe released memory if the
    // allocations below fail.
    if (p->rotSize < need) {
        RdFreeMemAndClear(p->rotBuf);
        p->rotSize = 0;
        // Starts at the need capped to Division and halves after each refused allocation, so a
        // smaller buffer and more pieces replace outright failure.
        ULONG request = ULONG(std::min<uint64_t>(need, Division));
        while (request && !(p->rotBuf = static_cast<BYTE*>(RdAllocMem(request)))) request /= 2;
        if (!p->rotBuf) return c;
        p->rotSize = request;
    }
    if (p->rotSize >= need) return c;
    // Each pass adds one cut across the longer side of the piece. If 1000 x 600 pixels take 3000
    // bytes a row and the buffer holds 1000000, 1800000 bytes do not fit; two columns of 1500-byte
    // rows need 900000 and the loop ends with {2, 1}.
    while (uint64_t(FormatRowStep(format, sw / c.columns)) * uint64_t(sh / c.rows) > p->rotSize) {
        if (sw / c.columns <= 1 && sh / c.rows <= 1) break;
        if (sw / c.columns > sh / c.rows) ++c.columns;
        else ++c.rows;
    }
    return c;
}

// A piece wholly outside the clip has nothing to draw; it is not a failure of the stretch.
bool MeetsClip(CLIPOBJ* pco, const RECTL& d) {
    // Only the clip's bounds are tested, so a piece lying in a hole of a complex clip still goes
    // to the draw call. The test matters because RasStretchBlt_CMS returns FALSE when a simple
    // clip leaves nothing visible, and that would fail the whole stretch.
    if (!pco || pco->iDComplexity == DC_TRIVIAL) return true;
    const RECTL& b = pco->rclBounds;
    const LONG l = std::min(d.left, d.right), r = std::max(d.left, d.right);
    const LONG t = std::min(d.top, d.bottom), u = std::max(d.top, d.bottom);
    return l < b.right && b.left < r && t < b.bottom && b.top < u;
}

BOOL OnePiece(bool engine, SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* engClip, XLATEOBJ* pxlo,
              COLORADJUSTMENT* pca, POINTL* htOrg, RECTL* dst, RECTL* srcRect, POINTL* maskOrg) {
    if (engine)
        return EngStretchBlt(trg, src, mask, engClip, pxlo, pca, htOrg, dst, srcRect, maskOrg, MODE_COLORONCOLOR);
    // 0xCCCC is a plain source copy in both halves of the ROP4, so no brush is needed.
    return RasStretchBlt_CMS(trg, src, mask, engClip, pxlo, pca, htOrg, dst, srcRect, maskOrg, MODE_COLORONCOLOR,
                             nullptr, 0xCCCC, 0);
}

// Half-open span of plane-row pixels collected so far in one surface column; it is empty while
// bottom is not below top.
struct ColumnRun {
    LONG top, bottom;
};

// On a quarter-turned page a surface column is a plane row: vertically adjacent clip
// rectangles are merged into one run per column, and each run is drawn as one piece.
template <class F>
BOOL DrawByColumns(CLIPOBJ* pco, const RECTL& dst, F draw) {
    RECTL cut{std::min(dst.left, dst.right), std::min(dst.top, dst.bottom), std::max(dst.left, dst.right),
              std::max(dst.top, dst.bottom)};
    // Nothing of the destination lies in the clip bounds: that counts as drawn, not as an error.
    if (!ClipRectChack(&cut, &pco->rclBounds)) return TRUE;
    const LONG width = cut.right - cut.left;
    auto* runs = static_cast<ColumnRun*>(RdAllocMem(ULONG(width) * sizeof(ColumnRun)));
    if (!runs) return FALSE;
    // Turns a finished run into a rectangle one pixel wide; a run that misses the destination
    // succeeds without a draw.
    auto flush = [&](LONG x, const ColumnRun& c) {
        RECTL v{x, c.top, x + 1, c.bottom};
        return ClipRectChack(&v, &dst) ? draw(v) : TRUE;
    };
    // The top-to-bottom order is required: a run can be extended only if the rectangles covering a
    // column arrive in increasing y.
    BOOL ok = ForEachClipRect(pco, CD_RIGHTDOWN, [&](const RECTL& r) {
        const LONG top = std::max(r.top, cut.top), bottom = std::min(r.bottom, cut.bottom);
        if (top >= bottom) return TRUE;
        BOOL drawn = TRUE;
        for (LONG x = std::max(r.left, cut.left); drawn && x < std::min(r.right, cut.right); ++x) {
            ColumnRun& c = runs[x - cut.left];
            // Rectangles covering rows 0-10 and 10-25 of a column become one run 0-25; one
            // starting at row 30 does not touch it, so the held run is drawn first and a new one
            // begins.
            if (c.bottom != top) {
                if (c.bottom > c.top) drawn = flush(x, c);
                c.top = top;
            }
            c.bottom = bottom;
        }
        return drawn;
    });
    // The last run of each column is still held when the walk ends and is drawn here, unless an
    // earlier draw failed.
    for (LONG i = 0; ok && i < width; ++i)
        if (runs[i].bottom > runs[i].top) ok = flush(cut.left + i, runs[i]);
    RdFreeMem(runs);
    return ok;
}

}  // namespace

// Adds cuts to the longer side until the piece area is within the limit. For 3000 x 2000 and a
// limit of 2000000, two columns leave 1500 x 2000 = 3000000, then two rows leave 1500000, giving
// {2, 2}. The sides must not be negative, since they are cast to unsigned; StretchPieceCounts
// passes absolute values.
PIECECOUNTS DivisionCounts(LONG w, LONG h, DWORD limit) {
    PIECECOUNTS c{1, 1};
    if (uint64_t(w) * uint64_t(h) <= limit) return c;
    while (uint64_t(w / c.columns) * uint64_t(h) / uint64_t(c.rows) > limit) {
        // Stops at pieces of a single pixel, which cannot usefully be cut further even if the
        // limit is still exceeded.
        if (w / c.columns <= 1 && h / c.rows <= 1) break;
        if (w / c.columns > h / c.rows) ++c.columns;
        else ++c.rows;
    }
    return c;
}

BOOL DrawStretchPieces(CLIPOBJ* pco, RECTL* dst, RECTL* srcRect, POINTL* maskOrg, PIECECOUNTS c, PIECEDRAW draw,
                       void* ctx) {
    if (c.columns <= 1 && c.rows <= 1) return draw(ctx, dst, srcRect, maskOrg);
    // The axes are cut independently, so all pieces of a row share their vertical edges' positions
    // and all pieces of a column their horizontal ones.
    const AxisCut ax{dst->left, dst->right, srcRect->left, srcRect->right};
    const AxisCut ay{dst->top, dst->bottom, srcRect->top, srcRect->bottom};
    const POINTL mo = maskOrg ? *maskOrg : POINTL{0, 0};
    BOOL all = TRUE;
    for (LONG row = 0; row < c.rows; ++row) {
        LONG dt, db, st, sb;
        ay.At(row, c.rows, &dt, &st);
        ay.At(row + 1, c.rows, &db, &sb);
        for (LONG col = 0; col < c.columns; ++col) {
            LONG dl, dr, sl, sr;
            ax.At(col, c.columns, &dl, &sl);
            ax.At(col + 1, c.columns, &dr, &sr);
            RECTL pd{dl, dt, dr, db}, ps{sl, st, sr, sb};
            // The mask is addressed in source pixels, so its origin moves by the piece's source
            // offset: a piece starting 100 pixels into the source turns an origin of 5 into 105.
            POINTL pm{mo.x + sl - srcRect->left, mo.y + st - srcRect->top};
            // More cuts than pixels give empty pieces: 2 destination pixels cut in 3 have the
            // edges 0, 0, 1, 2, so the first piece has no width.
            if (pd.left == pd.right || pd.top == pd.bottom || !MeetsClip(pco, pd)) continue;
            if (!draw(ctx, &pd, &ps, maskOrg ? &pm : nullptr)) {
                all = FALSE;
                break;
            }
        }
    }
    return all;
}

// True when the row stride differs from the natural one for the format and width, whatever its
// sign. The members then read the source through a 24-bit copy, and RotationBufferCounts sizes for
// 24 bits.
BOOL IsTempSrcUseInStertchBlt(SURFOBJ* src, XLATEOBJ*) {
    if (!src) return FALSE;
    const LONG step = std::abs(src->lDelta);
    const LONG natural = FormatRowStep(src->iBitmapFormat, src->sizlBitmap.cx);
    if (!natural) return step != 0;
    return step != natural;
}

// Intersects r with bound in place and tells whether anything is left. r comes back ordered and
// cut even when the result is FALSE; touching edges count as empty. For example 10..0 against
// 5..20 becomes 5..10.
BOOL ClipRectChack(RECTL* r, const RECTL* bound) {
    if (r->left > r->right) std::swap(r->left, r->right);
    if (r->top > r->bottom) std::swap(r->top, r->bottom);
    const LONG bl = std::min(bound->left, bound->right), br = std::max(bound->left, bound->right);
    const LONG bt = std::min(bound->top, bound->bottom), bb = std::max(bound->top, bound->bottom);
    r->left = std::max(r->left, bl);
    r->top = std::max(r->top, bt);
    r->right = std::min(r->right, br);
    r->bottom = std::min(r->bottom, bb);
    return r->left < r->right && r->top < r->bottom;
}

// TRUE when every pixel, after translation, is pure black or pure white; the first other colour
// ends the scan. A black-and-white picture is read to its last pixel, so the cost grows with the
// surface.
BOOL CheckBlackToSourceSurface(SURFOBJ* src, XLATEOBJ* pxlo) {
    if (!src || !src->pvScan0) return FALSE;
    const int bits = BitsOf(src->iBitmapFormat);
    if (!bits) return FALSE;
    const LONG h = std::abs(src->sizlBitmap.cy), w = src->sizlBitmap.cx;
    for (LONG y = 0; y < h; ++y) {
        // pvScan0 is the top row and lDelta carries its sign, so the same step works for bottom-up
        // bits.
        const BYTE* row = static_cast<const BYTE*>(src->pvScan0) + int64_t(y) * src->lDelta;
        for (LONG x = 0; x < w; ++x) {
            ULONG v;
            switch (bits) {
            case 1: v = (row[x >> 3] >> (7 - (x & 7))) & 1; break;
            case 4: v = (x & 1) ? row[x / 2] & 0xF : row[x / 2] >> 4; break;
            case 8: v = row[x]; break;
            case 16: v = ULONG(row[2 * x]) | ULONG(row[2 * x + 1]) << 8; break;
            case 24: v = ULONG(row[3 * x]) | ULONG(row[3 * x + 1]) << 8 | ULONG(row[3 * x + 2]) << 16; break;
            default: v = ULONG(row[4 * x]) | ULONG(row[4 * x + 1]) << 8 | ULONG(row[4 * x + 2]) << 16 |
                         ULONG(row[4 * x + 3]) << 24;
            }
            if (pxlo) v = XLATEOBJ_iXlate(pxlo, v);
            // The top byte is not part of the colour and must not spoil the comparison.
            v &= 0xFFFFFF;
            if (v != 0 && v != 0xFFFFFF) return FALSE;
        }
    }
    return TRUE;
}

BOOL RasPnStretchBlt(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, XLATEOBJ* pxlo, RECTL* dst, RECTL* srcRect,
                     RECTL* visible, POINTL* maskOrg, BRUSHOBJ* pbo, ULONG code, DWORD flags) {
    auto* p = trg ? reinterpret_cast<PDEV*>(trg->dhpdev) : nullptr;
    // IsColorMode is asked only of a validated PDEV; anything else goes to the mono member, which
    // validates again before reading it.
    if (bValidatePDEV(p) && IsColorMode(p))
        return RasPnStretchBlt_Color(trg, src, mask, pxlo, dst, srcRect, visible, maskOrg, pbo, code, flags);
    return RasPnStretchBlt_Mono(trg, src, mask, pxlo, dst, srcRect, visible, maskOrg, pbo, code, flags);
}

PIECECOUNTS StretchPieceCounts(PDEV* p, SURFOBJ* src, const RECTL* dst, const RECTL* srcRect, bool engine, bool temp) {
    LONG w = std::abs(dst->right - dst->left), h = std::abs(dst->bottom - dst->top);
    // Brings the destination into plane orientation, matching the swap made for the source in
    // RotationBufferCounts.
    if (p->iTurned) std::swap(w, h);
    PIECECOUNTS c = engine ? DivisionCounts(w, h, Division) : PIECECOUNTS{1, 1};
    // A plane-path source that is neither copied nor turned needs no buffer and therefore no cut.
    if (src && (engine || temp || RotationType(p) != 0)) {
        const PIECECOUNTS r = RotationBufferCounts(p, src, srcRect, engine, temp);
        // The larger count on each axis satisfies both limits, because further cuts only make
        // pieces smaller.
        c.columns = std::max(c.columns, r.columns);
        c.rows = std::max(c.rows, r.rows);
    }
    return c;
}

BOOL RasStretchBlt2(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, CLIPOBJ* engClip, XLATEOBJ* pxlo,
                    COLORADJUSTMENT* pca, POINTL* htOrg, RECTL* dst, RECTL* srcRect, POINTL* maskOrg, ULONG) {
    PDEV* p = DeviceOf(trg);
    const bool temp = IsTempSrcUseInStertchBlt(src, pxlo);
    // The order of the tests matters: p and dst are checked for null before they are read. A mask
    // selects the engine, so plane-path pieces from here carry none; a destination mirrored left
    // to right does too, while one mirrored top to bottom may stay.
    const bool engine = !p || (p->flags & PF_AND_BLIT) || !src || (pco && pco->iDComplexity == DC_COMPLEX && temp) ||
                        !p->pfnTranslateStretchRGBBitmapToBinary || mask || !dst || dst->right < dst->left;
    // Without a PDEV or either rectangle no piece counts can be worked out, so the call goes on
    // uncut.
    if (!p || !dst || !srcRect)
        return EngStretchBlt(trg, src, mask, engClip, pxlo, pca, htOrg, dst, srcRect, maskOrg, MODE_COLORONCOLOR);

    const PIECECOUNTS c = StretchPieceCounts(p, src, dst, srcRect, engine, temp);
    auto piece = [&](RECTL* pd, RECTL* ps, POINTL* pm) {
        return OnePiece(engine, trg, src, mask, engClip, pxlo, pca, htOrg, pd, ps, pm);
    };
    // pco only decides which pieces are passed over; the drawing itself is clipped by engClip.
    return DrawStretchPieces(pco, dst, srcRect, maskOrg, c, piece);
}

BOOL RasStretchBlt_CMS(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT*,
                       POINTL*, RECTL* dst, RECTL* srcRect, POINTL* maskOrg, ULONG, BRUSHOBJ* pbo, ROP4 rop4,
                       DWORD flags) {
    const ULONG code = CombinedCode(rop4);
    // With a null destination the member checks surfaces, format and operation code and returns
    // before drawing, so an unsupported request is refused before the source is turned.
    if (!RasPnStretchBlt(trg, src, mask, pxlo, nullptr, srcRect, nullptr, maskOrg, pbo, code, flags)) return FALSE;
    PDEV* p = DeviceOf(trg);
    if (!p || !dst || !src) return FALSE;
    if (!mask) maskOrg = nullptr;
    // An identity translation is dropped, which spares the per-pixel lookups further down.
    if (pxlo && (pxlo->flXlate & XO_TRIVIAL)) pxlo = nullptr;

    RECTL d = *dst;
    RECTL s = srcRect ? *srcRect : RECTL{0, 0, src->sizlBitmap.cx, std::abs(src->sizlBitmap.cy)};
    SURFOBJ turned{};
    BYTE* turnedBits = nullptr;
    if (RotationType(p) != 0) {
        // Only the surface header is copied; view shares its bits with src, so the flip below
        // leaves the caller's surface unchanged.
        SURFOBJ view = *src;
        RECTL rs = s;
        const LONG sh = std::abs(src->sizlBitmap.cy);
        if (p->iTurned && d.bottom < d.top) {
            // Read bottom-up: the first line becomes the last.
            view.pvScan0 = static_cast<BYTE*>(src->pvScan0) + int64_t(sh - 1) * src->lDelta;
            view.lDelta = -src->lDelta;
            // The rows are mirrored about the height: in a source of 100 lines, 10..30 becomes
            // 70..90.
            rs = RECTL{s.left, sh - s.bottom, s.right, sh - s.top};
            std::swap(d.top, d.bottom);
        }
        LONG step = 0;
        turnedBits = RotateSrcBitmap(p, &view, &rs, &step);
        // If no turned copy was made, src stays as it was and OPF_TURNED_SOURCE is not set; the
        // member then draws into working planes and turns those instead.
        if (turnedBits) {
            LONG tw = std::abs(rs.right - rs.left), th = std::abs(rs.bottom - rs.top);
            if (p->iTurned) std::swap(tw, th);
            turned = *src;
            turned.sizlBitmap = SIZEL{tw, th};
            turned.pvBits = turned.pvScan0 = turnedBits;
            turned.lDelta = step;
            turned.fjBitmap |= BMF_TOPDOWN;
            turned.cjBits = ULONG(std::abs(step) * th);
            src = &turned;
            // The copy holds just the source rectangle, so reading starts at its corner.
            s = RECTL{0, 0, tw, th};
            flags |= OPF_TURNED_SOURCE;
        }
    }

    // Each call gets fresh copies of the rectangles, so a member that changes them cannot affect
    // the next visible rectangle.
    auto draw = [&](RECTL v) {
        RECTL dd = d, ss = s;
        return RasPnStretchBlt(trg, src, mask, pxlo, &dd, &ss, &v, maskOrg, pbo, code, flags);
    };
    BOOL ok = FALSE;
    const BYTE complexity = pco ? pco->iDComplexity : DC_TRIVIAL;
    if (complexity == DC_TRIVIAL || complexity == DC_RECT) {
        RECTL v = complexity == DC_RECT ? pco->rclBounds : d;
        ok = ClipRectChack(&v, &d) ? draw(v) : FALSE;
    } else if (complexity == DC_COMPLEX && p->iTurned) {
        ok = DrawByColumns(pco, d, draw);
    } else if (complexity == DC_COMPLEX) {
        ok = ForEachClipRect(pco, CD_ANY, [&](RECTL v) {
            // A clip rectangle that misses the destination reports success so that it does not
            // fail the stretch.
            if (!ClipRectChack(&v, &pco->rclBounds) || !ClipRectChack(&v, &d)) return TRUE;
            return draw(v);
        });
    }
    // Has to come after the last draw, since src points at the turned copy until here; failed
    // draws pass through as well.
    if (turnedBits) FreeRotatedCopy(p, turnedBits);
    return ok;
}
