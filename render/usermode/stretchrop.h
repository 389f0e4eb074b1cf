// The stretch with a brush and a ROP4 of the user-mode build.
#pragma once

#include "pdev.h"
#include "renderer.h"

// The plane-path stretch: the engine for what the colour module cannot draw, else the colour
// module's stretch with the brush and the ROP4.
BOOL RasStretchBltROP2(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, CLIPOBJ* engClip, XLATEOBJ* pxlo,
                       COLORADJUSTMENT* pca, POINTL* htOrg, RECTL* dst, RECTL* srcRect, POINTL* maskOrg, ULONG mode,
                       BRUSHOBJ* pbo, ROP4 rop4);

// The banding-path stretch: the engine's stretch with the brush and the ROP4, in pieces no
// larger than the Division limit.
BOOL RasStretchBltROP(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* converted, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT* pca, POINTL* htOrg, RECTL* dst, RECTL* srcRect, POINTL* maskOrg, ULONG mode,
                      BRUSHOBJ* pbo, ROP4 rop4);

extern "C" BOOL DrvStretchBltROP(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                 COLORADJUSTMENT* pca, POINTL* htOrg, RECTL* dst, RECTL* srcRect, POINTL* maskOrg,
                                 ULONG mode, BRUSHOBJ* pbo, ROP4 rop4);
