// Raster operations of the banding path: the engine draws, the driver frames its calls.
#include "bandrop.h"

#include <algorithm>
#include <cstdint>

#include "cliprects.h"
#include "platform.h"
#include "renderer.h"

namespace {

constexpr ROP4 ROP4_AND_BLIT = 0xA8A8;
constexpr ULONG MODE_COLORONCOLOR = 3;

PDEV* PdevOf(SURFOBJ* so) {
    auto* p = so ? reinterpret_cast<PDEV*>(so->dhpdev) : nullptr;
    return bValidatePDEV(p) ? p : nullptr;
}

bool Empty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }

bool NonTrivial(const CLIPOBJ* pco) { return pco && pco->iDComplexity != DC_TRIVIAL; }

// A place on the sheet: the cell offset plus the coordinate at the N-up scale.
LONG OnSheet(LONG offset, LONG v, LONG scale) { return LONG(offset + int64_t(v) * scale / 1000); }
// A distance on the sheet back in cell coordinates.
LONG InCell(int64_t distance, LONG scale) { return LONG(distance * 1000 / scale); }

// Keeps the clip bounds inside the sheet; FALSE when nothing of them lies on it.
bool NarrowToSheet(const PDEV* p, RECTL& b) {
    const LONG s = p->nupScale;
    const POINTL o = p->cellOffset;
    const LONG left = OnSheet(o.x, b.left, s), top = OnSheet(o.y, b.top, s);
    const LONG right = OnSheet(o.x, b.right, s), bottom = OnSheet(o.y, b.bottom, s);
    if (left > p->sheetWidth || top > p->sheetLength || right <= 0 || bottom <= 0) return false;
    // A scale of zero maps everything onto one point: there is nothing to narrow by.
    if (s <= 0) return true;
    if (left < 0) b.left += InCell(-int64_t(left), s);
    if (top < 0) b.top += InCell(-int64_t(top), s);
    if (right > p->sheetWidth) b.right += InCell(int64_t(p->sheetWidth) - right, s);
    if (bottom > p->sheetLength) b.bottom += InCell(int64_t(p->sheetLength) - bottom, s);
    return true;
}

LONG Modulo(LONG v, LONG n) {
    const LONG r = v % n;
    return r < 0 ? r + n : r;
}

// The brush origin of one piece. The driver's own dither tiles are laid from the band's place on
// the page, so a realisation without a pattern surface starts its tile at the piece; a pattern
// surface is anchored to the page and moves against the band.
POINTL PieceBrushOrigin(const PDEV* p, BRUSHOBJ* pbo, const POINTL& org, const RECTL& piece) {
    const auto* rb = static_cast<const REALIZEDBRUSH*>(pbo->pvRbrush);
    if (!rb->pattern) {
        if (p->monoCx <= 0 || p->monoCy <= 0) return org;
        return POINTL{Modulo(piece.left + p->band.originX, p->monoCx), Modulo(p->band.originY + piece.top, p->monoCy)};
    }
    if (p->band.progress != 0) return POINTL{org.x - p->band.originX, org.y - p->band.originY};
    return org;
}

// Calls f for each part of r the clip lets through.
template <class F>
void ForEachVisible(CLIPOBJ* pco, const RECTL& r, F f) {
    if (!NonTrivial(pco)) return f(r);
    const RECTL bounded = RectCut(r, pco->rclBounds);
    if (Empty(bounded)) return;
    if (pco->iDComplexity != DC_COMPLEX) return f(bounded);
    ForEachClipRect(pco, CD_ANY, [&](const RECTL& rect) {
        const RECTL part = RectCut(rect, bounded);
        if (!Empty(part)) f(part);
        return TRUE;
    });
}

// After the engine copied a 1-bpp source into a 24-bpp bitmap its pixels hold the source's
// index: a set bit becomes black, a clear one white, so that a set bit prints.
void BlackAndWhite(SURFOBJ* trg, const RECTL& r) {
    for (LONG y = r.top; y < r.bottom; ++y) {
        BYTE* row = static_cast<BYTE*>(trg->pvScan0) + int64_t(y) * trg->lDelta;
        for (LONG x = r.left; x < r.right; ++x) {
            const BYTE v = (row[3 * x] & 1) ? 0x00 : 0xFF;
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
        }
    }
}

// Only the pixels the copy wrote change: the rectangle inside the clip, the target bitmap and
// the part the source covers.
void RewriteCopied(SURFOBJ* trg, SURFOBJ* src, CLIPOBJ* pco, const RECTL& prcl, const POINTL* srcOrg) {
    const POINTL o = srcOrg ? *srcOrg : POINTL{0, 0};
    RECTL r = RectCut(prcl, RECTL{0, 0, trg->sizlBitmap.cx, std::abs(trg->sizlBitmap.cy)});
    const LONG dx = prcl.left - o.x, dy = prcl.top - o.y;
    r = RectCut(r, RECTL{dx, dy, dx + src->sizlBitmap.cx, dy + std::abs(src->sizlBitmap.cy)});
    if (Empty(r)) return;
    ForEachVisible(pco, r, [trg](const RECTL& part) { BlackAndWhite(trg, part); });
}

POINTL Moved(const POINTL* org, LONG dx, LONG dy) { return POINTL{org->x + dx, org->y + dy}; }

}  // namespace

PDEV* BandingPdevOf(SURFOBJ* so) {
    PDEV* p = PdevOf(so);
    return p && IsBandingPath(p) ? p : nullptr;
}

PDEV* BandDeviceOf(SURFOBJ* so) {
    PDEV* p = BandingPdevOf(so);
    if (!p) return nullptr;
    if (so->iType == STYPE_DEVICE) return p;
    return p->hSurface && so->hsurf == p->hSurface ? p : nullptr;
}

CLIPOBJ* ConvertClipObj(PDEV* p, const RECTL* prcl, CLIPOBJ* pco, CLIPOBJ* converted, RECTL* saved) {
    if (converted) {
        if (converted != pco) RdDeleteClip(converted);
        else pco->rclBounds = *saved;
        return nullptr;
    }
    CLIPOBJ* clip = pco;
    if (NonTrivial(pco)) {
        *saved = pco->rclBounds;
    } else {
        if (!prcl || !(clip = RdCreateClip())) return nullptr;
        clip->iDComplexity = DC_RECT;
        clip->rclBounds = RECTL{std::min(prcl->left, prcl->right), prcl->top, std::max(prcl->left, prcl->right),
                                prcl->bottom};
    }
    RECTL bounds = clip->rclBounds;
    if (!NarrowToSheet(p, bounds)) {
        if (clip != pco) RdDeleteClip(clip);
        return nullptr;
    }
    clip->rclBounds = bounds;
    return clip;
}

BOOL RasBitBlt(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* converted, CLIPOBJ* pco, XLATEOBJ* pxlo,
               RECTL* prcl, POINTL* srcOrg, POINTL* maskOrg, BRUSHOBJ* pbo, POINTL* brushOrg, ROP4 rop4) {
    PDEV* p = BandDeviceOf(trg);
    if (!p) {
        PDEV* q = PdevOf(trg);
        if (!q) q = PdevOf(src);
        if (q && (q->flags & PF_AND_BLIT) && IsColorMode(q)) rop4 = ROP4_AND_BLIT;
        return EngBitBlt(trg, src, mask, pco, pxlo, prcl, srcOrg, maskOrg, pbo, brushOrg, rop4);
    }
    if (!prcl) return EngBitBlt(trg, src, mask, pco, pxlo, prcl, srcOrg, maskOrg, pbo, brushOrg, rop4);
    const RECTL area = NonTrivial(converted) ? RectCut(*prcl, converted->rclBounds) : *prcl;
    if (Empty(area)) return TRUE;
    const LONG w = area.right - area.left, h = area.bottom - area.top;
    const PIECECOUNTS c = DivisionCounts(w, h, Division);
    const bool moveBrush = pbo && pbo->pvRbrush && brushOrg;
    for (LONG row = 0; row < c.rows; ++row) {
        const LONG top = LONG(area.top + int64_t(h) * row / c.rows);
        const LONG bottom = LONG(area.top + int64_t(h) * (row + 1) / c.rows);
        for (LONG col = 0; col < c.columns; ++col) {
            RECTL piece{LONG(area.left + int64_t(w) * col / c.columns), top,
                        LONG(area.left + int64_t(w) * (col + 1) / c.columns), bottom};
            const LONG dx = piece.left - prcl->left, dy = piece.top - prcl->top;
            POINTL so = srcOrg ? Moved(srcOrg, dx, dy) : POINTL{}, mo = maskOrg ? Moved(maskOrg, dx, dy) : POINTL{};
            POINTL bo = moveBrush ? PieceBrushOrigin(p, pbo, *brushOrg, piece) : POINTL{};
            if (!EngBitBlt(trg, src, mask, pco, pxlo, &piece, srcOrg ? &so : nullptr, maskOrg ? &mo : nullptr, pbo,
                           moveBrush ? &bo : brushOrg, rop4))
                return FALSE;
        }
    }
    return TRUE;
}

BOOL RasCopyBits(SURFOBJ* trg, SURFOBJ* src, CLIPOBJ*, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prcl, POINTL* srcOrg) {
    PDEV* p = BandDeviceOf(trg);
    if (!p) {
        PDEV* q = PdevOf(trg);
        if (q && IsColorMode(q)) return EngCopyBits(trg, src, pco, pxlo, prcl, srcOrg);
    } else if (p->psoBand) {
        trg = p->psoBand;
    }
    if (PDEV* s = BandDeviceOf(src); s && s->psoBand) src = s->psoBand;
    const BOOL ok = EngCopyBits(trg, src, pco, pxlo, prcl, srcOrg);
    const bool trivial = !pxlo || (pxlo->flXlate & XO_TRIVIAL);
    if (ok && prcl && trg && trg->pvScan0 && trg->iBitmapFormat == BMF_24BPP && src &&
        src->iBitmapFormat == BMF_1BPP && trivial)
        RewriteCopied(trg, src, pco, *prcl, srcOrg);
    return ok;
}

BOOL RasStretchBlt(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ*, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* htOrg, RECTL* dst, RECTL* srcRect, POINTL* maskOrg, ULONG) {
    auto piece = [&](RECTL* d, RECTL* s, POINTL* m) {
        return EngStretchBlt(trg, src, mask, pco, pxlo, pca, htOrg, d, s, m, MODE_COLORONCOLOR);
    };
    return DrawBandStretchPieces(dst, srcRect, maskOrg, piece);
}
