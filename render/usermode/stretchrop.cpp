// The stretch with a brush and a ROP4 that only the user-mode host offers. It follows the plain
// stretch of each path, with the brush and the ROP4 carried through and its own rule for which
// stretches the engine draws.
#include "stretchrop.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "planerop.h"
#include "stretch.h"

namespace {

constexpr ULONG MODE_COLORONCOLOR = 3;

PDEV* PdevOf(SURFOBJ* so) {
    auto* p = so ? reinterpret_cast<PDEV*>(so->dhpdev) : nullptr;
    return bValidatePDEV(p) ? p : nullptr;
}

PDEV* DeviceOf(SURFOBJ* so) { return so && so->iType == STYPE_DEVICE ? PdevOf(so) : nullptr; }

// ROP4s whose result depends on the destination in a way the colour module's stretch cannot
// build: the engine draws them.
bool EngineRop(ROP4 rop4) { return rop4 == 0xB8B8 || rop4 == 0xBBBB || rop4 == 0xEEEE; }

bool UseEngine(PDEV* p, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, const RECTL* dst, ROP4 rop4) {
    const bool mirrored = dst && dst->right < dst->left;
    if (!p || (p->flags & PF_AND_BLIT) || !src) return true;
    if (pco && pco->iDComplexity == DC_COMPLEX && IsTempSrcUseInStertchBlt(src, pxlo)) return true;
    if (EngineRop(rop4)) return true;
    return !p->pfnTranslateStretchRGBBitmapToBinary || mask || mirrored;
}

// Position k of n along one axis: the shorter side is cut evenly (the destination when equal),
// the other mapped onto it with rounding, both kept inside their extents.
struct Axis {
    LONG d0, d1, s0, s1;
    void At(LONG k, LONG n, LONG* d, LONG* s) const {
        const int64_t ed = int64_t(d1) - d0, es = int64_t(s1) - s0;
        auto map = [](int64_t at, int64_t from0, int64_t fromExt, int64_t to0, int64_t toExt) {
            return fromExt == 0 ? to0 : to0 + ((at - from0) * toExt + (fromExt + 1) / 2) / fromExt;
        };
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

// A piece wholly outside the clip draws nothing; that is not a failure.
bool MeetsClip(CLIPOBJ* pco, const RECTL& d) {
    if (!pco || pco->iDComplexity == DC_TRIVIAL) return true;
    const RECTL& b = pco->rclBounds;
    const LONG l = std::min(d.left, d.right), r = std::max(d.left, d.right);
    const LONG t = std::min(d.top, d.bottom), u = std::max(d.top, d.bottom);
    return l < b.right && b.left < r && t < b.bottom && b.top < u;
}

struct StretchCall {
    SURFOBJ* trg;
    SURFOBJ* src;
    SURFOBJ* mask;
    CLIPOBJ* engClip;
    XLATEOBJ* pxlo;
    COLORADJUSTMENT* pca;
    POINTL* htOrg;
    BRUSHOBJ* pbo;
    ROP4 rop4;
    bool engine;

    BOOL Draw(RECTL* dst, RECTL* srcRect, POINTL* maskOrg) const {
        if (engine)
            return EngStretchBltROP(trg, src, mask, engClip, pxlo, pca, htOrg, dst, srcRect, maskOrg,
                                    MODE_COLORONCOLOR, pbo, rop4);
        const DWORD flags = CheckInvertRGB(src, pxlo) ? DWORD(0) : DWORD(OPF_NOT_INVERTED_RGB);
        return RasStretchBlt_CMS(trg, src, mask, engClip, pxlo, pca, htOrg, dst, srcRect, maskOrg,
                                 MODE_COLORONCOLOR, pbo, rop4, flags);
    }
};

// Cuts the stretch into columns x rows pieces, the mask origin moving with each piece's
// source. A failing piece ends its row; the caller learns that the picture is incomplete.
BOOL DrawPieces(const StretchCall& call, CLIPOBJ* pco, RECTL* dst, RECTL* srcRect, POINTL* maskOrg,
                PIECECOUNTS c) {
    if (c.columns <= 1 && c.rows <= 1) return call.Draw(dst, srcRect, maskOrg);
    const Axis ax{dst->left, dst->right, srcRect->left, srcRect->right};
    const Axis ay{dst->top, dst->bottom, srcRect->top, srcRect->bottom};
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
            POINTL pm{mo.x + sl - srcRect->left, mo.y + st - srcRect->top};
            if (pd.left == pd.right || pd.top == pd.bottom || !MeetsClip(pco, pd)) continue;
            if (!call.Draw(&pd, &ps, maskOrg ? &pm : nullptr)) {
                all = FALSE;
                break;
            }
        }
    }
    return all;
}

}  // namespace

BOOL RasStretchBltROP2(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, CLIPOBJ* engClip, XLATEOBJ* pxlo,
                       COLORADJUSTMENT* pca, POINTL* htOrg, RECTL* dst, RECTL* srcRect, POINTL* maskOrg, ULONG,
                       BRUSHOBJ* pbo, ROP4 rop4) {
    PDEV* p = DeviceOf(trg);
    const StretchCall call{trg, src, mask, engClip, pxlo, pca, htOrg, pbo, rop4,
                           UseEngine(p, src, mask, pco, pxlo, dst, rop4)};
    if (!p || !dst || !srcRect) {
        StretchCall engine = call;
        engine.engine = true;
        return engine.Draw(dst, srcRect, maskOrg);
    }
    LONG w = std::abs(dst->right - dst->left), h = std::abs(dst->bottom - dst->top);
    if (p->iTurned) std::swap(w, h);
    PIECECOUNTS c = call.engine ? DivisionCounts(w, h, Division) : PIECECOUNTS{1, 1};
    // The engine keeps the pattern of this ROP aligned only when it sees the whole stretch.
    if (rop4 == 0xB8B8) c = PIECECOUNTS{1, 1};
    return DrawPieces(call, pco, dst, srcRect, maskOrg, c);
}

extern "C" BOOL DrvStretchBltROP(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                 COLORADJUSTMENT* pca, POINTL* htOrg, RECTL* dst, RECTL* srcRect, POINTL* maskOrg,
                                 ULONG mode, BRUSHOBJ* pbo, ROP4 rop4) {
    PDEV* p = PdevOf(trg);
    // The band bitmap and every bitmap the driver does not know are the engine's to draw.
    if (!p || IsBandingPath(p))
        return EngStretchBltROP(trg, src, mask, pco, pxlo, pca, htOrg, dst, srcRect, maskOrg, mode, pbo, rop4);
    // Memory bitmaps of the plane path are not drawn.
    if (trg->iType != STYPE_DEVICE) return TRUE;
    return RasStretchBltROP2(trg, src, mask, pco, pco, pxlo, pca, htOrg, dst, srcRect, maskOrg, mode, pbo, rop4);
}
