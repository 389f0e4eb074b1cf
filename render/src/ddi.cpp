// DDI entries whose work lies in other files: the dither and brush callbacks, and the job
// and drawing entries. Until the page stream and the drawing of each path are in place, the
// job entries accept the calls and the drawing entries hand them to the engine.
#include "platform.h"
#include "renderer.h"

ULONG DrvDitherColorImpl(PDEV* p, ULONG mode, ULONG rgb, ULONG* bits);

namespace {
PDEV* Of(SURFOBJ* so) {
    auto* p = so ? reinterpret_cast<PDEV*>(so->dhpdev) : nullptr;
    return bValidatePDEV(p) ? p : nullptr;
}
}  // namespace

extern "C" ULONG DrvDitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul) {
    return DrvDitherColorImpl(reinterpret_cast<PDEV*>(dhpdev), iMode, rgb, pul);
}

extern "C" BOOL DrvStartDoc(SURFOBJ* pso, LPWSTR, DWORD) {
    PDEV* p = Of(pso);
    if (!p) return FALSE;
    p->flags |= PF_DOC_STARTED;
    p->pageStarted = 1;
    return TRUE;
}
extern "C" BOOL DrvEndDoc(SURFOBJ* pso, FLONG) {
    PDEV* p = Of(pso);
    if (!p) return FALSE;
    p->flags &= ~PF_DOC_STARTED;
    return TRUE;
}
extern "C" BOOL DrvStartPage(SURFOBJ* pso) { return Of(pso) != nullptr; }
extern "C" BOOL DrvSendPage(SURFOBJ* pso) {
    PDEV* p = Of(pso);
    if (!p) return FALSE;
    ++p->iPageCount;
    return TRUE;
}
extern "C" BOOL DrvStartBanding(SURFOBJ* pso, POINTL* org) {
    if (!Of(pso) || !org) return FALSE;
    *org = POINTL{0, 0};
    return TRUE;
}
extern "C" BOOL DrvNextBand(SURFOBJ* pso, POINTL* org) {
    PDEV* p = Of(pso);
    if (!p || !org) return FALSE;
    *org = POINTL{-1, -1};
    ++p->iPageCount;
    return TRUE;
}

extern "C" BOOL DrvBitBlt(SURFOBJ* t, SURFOBJ* s, SURFOBJ* m, CLIPOBJ* c, XLATEOBJ* x, RECTL* r, POINTL* ps,
                          POINTL* pm, BRUSHOBJ* b, POINTL* pb, ROP4 rop) {
    return EngBitBlt(t, s, m, c, x, r, ps, pm, b, pb, rop);
}
extern "C" BOOL DrvStretchBlt(SURFOBJ* d, SURFOBJ* s, SURFOBJ* m, CLIPOBJ* c, XLATEOBJ* x, COLORADJUSTMENT* ca,
                              POINTL* o, RECTL* rd, RECTL* rs, POINTL* pm, ULONG mode) {
    return EngStretchBlt(d, s, m, c, x, ca, o, rd, rs, pm, mode);
}
extern "C" BOOL DrvCopyBits(SURFOBJ* d, SURFOBJ* s, CLIPOBJ* c, XLATEOBJ* x, RECTL* r, POINTL* p) {
    return EngCopyBits(d, s, c, x, r, p);
}
extern "C" BOOL DrvStrokePath(SURFOBJ* s, PATHOBJ* po, CLIPOBJ* c, XFORMOBJ* x, BRUSHOBJ* b, POINTL* o,
                              LINEATTRS* la, MIX mix) {
    return EngStrokePath(s, po, c, x, b, o, la, mix);
}
extern "C" BOOL DrvFillPath(SURFOBJ* s, PATHOBJ* po, CLIPOBJ* c, BRUSHOBJ* b, POINTL* o, MIX mix, FLONG fl) {
    return EngFillPath(s, po, c, b, o, mix, fl);
}
extern "C" BOOL DrvStrokeAndFillPath(SURFOBJ* s, PATHOBJ* po, CLIPOBJ* c, XFORMOBJ* x, BRUSHOBJ* bs,
                                     LINEATTRS* la, BRUSHOBJ* bf, POINTL* o, MIX mix, FLONG fl) {
    return EngStrokeAndFillPath(s, po, c, x, bs, la, bf, o, mix, fl);
}
extern "C" BOOL DrvTextOut(SURFOBJ* s, STROBJ* st, FONTOBJ* f, CLIPOBJ* c, RECTL* re, RECTL* ro, BRUSHOBJ* bf,
                           BRUSHOBJ* bo, POINTL* o, MIX mix) {
    return EngTextOut(s, st, f, c, re, ro, bf, bo, o, mix);
}
extern "C" BOOL DrvPaint(SURFOBJ* s, CLIPOBJ* c, BRUSHOBJ* b, POINTL* o, MIX mix) {
    return EngPaint(s, c, b, o, mix);
}
extern "C" ULONG DrvEscape(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID) { return 0; }
extern "C" ULONG DrvDrawEscape(SURFOBJ*, ULONG, CLIPOBJ*, RECTL*, ULONG, PVOID) { return 0; }
