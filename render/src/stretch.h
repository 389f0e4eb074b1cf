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
// Pieces of a plane-path stretch: the Division limit's on the engine path, and those that let
// each piece's turned (or copied) source fit the PDEV's rotation buffer, which this sizes.
PIECECOUNTS StretchPieceCounts(PDEV* p, SURFOBJ* src, const RECTL* dst, const RECTL* srcRect, bool engine, bool temp);

// Draws one piece of a stretch: its destination, its source and, when the stretch has a mask,
// the mask origin that moves with the piece's source.
using PIECEDRAW = BOOL (*)(void* ctx, RECTL* dst, RECTL* srcRect, POINTL* maskOrg);

// Cuts the stretch into columns x rows pieces and draws each through the callback; a stretch
// of one piece is drawn as it stands. Empty pieces and pieces wholly outside the clip are
// passed over. A failing piece ends its row; the result says whether every piece was drawn.
BOOL DrawStretchPieces(CLIPOBJ* pco, RECTL* dst, RECTL* srcRect, POINTL* maskOrg, PIECECOUNTS c, PIECEDRAW draw,
                       void* ctx);

template <class F>
BOOL DrawStretchPieces(CLIPOBJ* pco, RECTL* dst, RECTL* srcRect, POINTL* maskOrg, PIECECOUNTS c, F& draw) {
    return DrawStretchPieces(
        pco, dst, srcRect, maskOrg, c,
        [](void* ctx, RECTL* d, RECTL* s, POINTL* m) -> BOOL { return (*static_cast<F*>(ctx))(d, s, m); }, &draw);
}
