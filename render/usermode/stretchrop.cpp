// The stretch with a brush and a ROP4 that only the user-mode host offers. It follows the plain
// stretch of each path, with the brush and the ROP4 carried through and its own rule for which
// stretches the engine draws.
#include "stretchrop.h"

#include <algorithm>
#include <cstdlib>

#include "bandrop.h"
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
    PIECECOUNTS c = StretchPieceCounts(p, src, dst, srcRect, call.engine, IsTempSrcUseInStertchBlt(src, pxlo));
    // The engine keeps the pattern of this ROP aligned only when it sees the whole stretch.
    if (rop4 == 0xB8B8) c = PIECECOUNTS{1, 1};
    auto piece = [&call](RECTL* pd, RECTL* ps, POINTL* pm) { return call.Draw(pd, ps, pm); };
    return DrawStretchPieces(pco, dst, srcRect, maskOrg, c, piece);
}

BOOL RasStretchBltROP(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ*, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT* pca, POINTL* htOrg, RECTL* dst, RECTL* srcRect, POINTL* maskOrg, ULONG,
                      BRUSHOBJ* pbo, ROP4 rop4) {
    auto piece = [&](RECTL* d, RECTL* s, POINTL* m) {
        return EngStretchBltROP(trg, src, mask, pco, pxlo, pca, htOrg, d, s, m, MODE_COLORONCOLOR, pbo, rop4);
    };
    return DrawBandStretchPieces(dst, srcRect, maskOrg, piece);
}

extern "C" BOOL DrvStretchBltROP(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                 COLORADJUSTMENT* pca, POINTL* htOrg, RECTL* dst, RECTL* srcRect, POINTL* maskOrg,
                                 ULONG mode, BRUSHOBJ* pbo, ROP4 rop4) {
    if (PDEV* band = BandDeviceOf(trg))
        return WithBandClip(band, dst, pco, [&](CLIPOBJ* converted) {
            return RasStretchBltROP(trg, src, mask, converted, pco, pxlo, pca, htOrg, dst, srcRect, maskOrg, mode,
                                    pbo, rop4);
        });
    PDEV* p = PdevOf(trg);
    // Other bitmaps of the banding path and every bitmap the driver does not know are the
    // engine's to draw.
    if (!p || IsBandingPath(p))
        return EngStretchBltROP(trg, src, mask, pco, pxlo, pca, htOrg, dst, srcRect, maskOrg, mode, pbo, rop4);
    // Memory bitmaps of the plane path are not drawn.
    if (trg->iType != STYPE_DEVICE) return TRUE;
    return RasStretchBltROP2(trg, src, mask, pco, pco, pxlo, pca, htOrg, dst, srcRect, maskOrg, mode, pbo, rop4);
}
