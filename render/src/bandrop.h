// Raster operations of the banding path. The engine draws every pixel of the 24-bit band bitmap;
// around its calls the driver keeps the clip inside the current N-up cell, cuts large blits and
// stretches into pieces the engine can take, lets brush origins follow the band and turns
// 1-bpp copies into pure black and white.
#pragma once

#include <cstdlib>

#include "pdev.h"
#include "stretch.h"

// The banding PDEV whose band bitmap this surface is (also when the engine hands it over as the
// device surface); null for any other surface.
PDEV* BandDeviceOf(SURFOBJ* so);
// The banding PDEV a surface belongs to, whatever the surface; null when it belongs to none.
PDEV* BandingPdevOf(SURFOBJ* so);

// Converting (converted null): the clip to draw with, or null when the call must not draw at all
// (its place lies off the sheet, or no clip object could be made). Releasing (converted given):
// a clip of the driver's own is deleted, the caller's clip gets its saved bounds back; null.
CLIPOBJ* ConvertClipObj(PDEV* p, const RECTL* prcl, CLIPOBJ* pco, CLIPOBJ* converted, RECTL* saved);

// Frames one drawing call on the band with the converted clip: a rejected clip draws nothing
// and fails the call; otherwise the drawing's result.
template <class F>
BOOL WithBandClip(PDEV* p, const RECTL* prcl, CLIPOBJ* pco, F draw) {
    RECTL saved{};
    CLIPOBJ* converted = ConvertClipObj(p, prcl, pco, nullptr, &saved);
    if (!converted) return FALSE;
    const BOOL ok = draw(converted);
    ConvertClipObj(p, prcl, pco, converted, &saved);
    return ok;
}

BOOL RasBitBlt(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* converted, CLIPOBJ* pco, XLATEOBJ* pxlo,
               RECTL* prcl, POINTL* srcOrg, POINTL* maskOrg, BRUSHOBJ* pbo, POINTL* brushOrg, ROP4 rop4);
BOOL RasCopyBits(SURFOBJ* trg, SURFOBJ* src, CLIPOBJ* converted, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prcl,
                 POINTL* srcOrg);
BOOL RasStretchBlt(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* converted, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* htOrg, RECTL* dst, RECTL* srcRect, POINTL* maskOrg, ULONG mode);

// The pieces of an engine stretch on the band: no piece larger than the Division limit, each
// drawn by draw(piece destination, piece source, piece mask origin). A failing piece ends its
// row; the result is FALSE when any piece failed.
template <class F>
BOOL DrawBandStretchPieces(RECTL* dst, RECTL* srcRect, POINTL* maskOrg, F& draw) {
    if (!dst || !srcRect) return draw(dst, srcRect, maskOrg);
    const PIECECOUNTS c =
        DivisionCounts(std::abs(dst->right - dst->left), std::abs(dst->bottom - dst->top), Division);
    return DrawStretchPieces(nullptr, dst, srcRect, maskOrg, c, draw);
}
