// Source blits and stretches of the plane path: sources of every format reach the page planes
// through the colour module, straight or through working planes combined under the ROP.
#pragma once

#include "pdev.h"
#include "renderer.h"

BOOL RasStretchBlt_CMS(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                       COLORADJUSTMENT* pca, POINTL* htOrg, RECTL* dst, RECTL* srcRect, POINTL* maskOrg, ULONG mode,
                       BRUSHOBJ* pbo, ROP4 rop4, DWORD flags);
BOOL RasPnStretchBlt_Color(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, XLATEOBJ* pxlo, RECTL* dst, RECTL* srcRect,
                           RECTL* visible, POINTL* maskOrg, BRUSHOBJ* pbo, ULONG code, DWORD flags);
BOOL RasPnStretchBlt_Mono(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, XLATEOBJ* pxlo, RECTL* dst, RECTL* srcRect,
                          RECTL* visible, POINTL* maskOrg, BRUSHOBJ* pbo, ULONG code, DWORD flags);

BOOL IsTempSrcUseInStertchBlt(SURFOBJ* src, XLATEOBJ* pxlo);
BOOL ClipRectChack(RECTL* rect, const RECTL* bound);
BOOL CheckBlackToSourceSurface(SURFOBJ* src, XLATEOBJ* pxlo);

// Piece counts of a stretch cut to the Division limit (columns, rows).
struct PIECECOUNTS {
    LONG columns;
    LONG rows;
};
PIECECOUNTS DivisionCounts(LONG w, LONG h, DWORD limit);
