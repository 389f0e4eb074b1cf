// DDI entries whose work lies in other files: the dither callback, the job entries (page
// control), the drawing entries of the plane path, and the escapes. Each entry hands its call on
// unchanged; the files behind them decide between the plane path, the banding path and the engine.
#include "escape.h"
#include "lines.h"
#include "pagectl.h"
#include "planerop.h"
#include "platform.h"
#include "renderer.h"
#include "textout.h"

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

extern "C" BOOL DrvStartDoc(SURFOBJ* pso, LPWSTR docName, DWORD jobId) {
    return DrvStartDocImpl(pso, docName, jobId);
}
extern "C" BOOL DrvEndDoc(SURFOBJ* pso, FLONG fl) { return DrvEndDocImpl(pso, fl); }
extern "C" BOOL DrvStartPage(SURFOBJ* pso) { return DrvStartPageImpl(pso); }
extern "C" BOOL DrvSendPage(SURFOBJ* pso) { return DrvSendPageImpl(pso); }

extern "C" BOOL DrvStartBanding(SURFOBJ* pso, POINTL* org) {
    PDEV* p = Of(pso);
    if (!p || !org || !IsBandingPath(p)) return FALSE;
    return RasStartBanding(pso, p, org);
}
extern "C" BOOL DrvNextBand(SURFOBJ* pso, POINTL* org) {
    PDEV* p = Of(pso);
    if (!p || !org || !IsBandingPath(p)) return FALSE;
    return RasNextBand(pso, p, org);
}

extern "C" BOOL DrvBitBlt(SURFOBJ* t, SURFOBJ* s, SURFOBJ* m, CLIPOBJ* c, XLATEOBJ* x, RECTL* r, POINTL* ps,
                          POINTL* pm, BRUSHOBJ* b, POINTL* pb, ROP4 rop) {
    return DrvBitBltImpl(t, s, m, c, x, r, ps, pm, b, pb, rop);
}
extern "C" BOOL DrvStretchBlt(SURFOBJ* d, SURFOBJ* s, SURFOBJ* m, CLIPOBJ* c, XLATEOBJ* x, COLORADJUSTMENT* ca,
                              POINTL* o, RECTL* rd, RECTL* rs, POINTL* pm, ULONG mode) {
    return DrvStretchBltImpl(d, s, m, c, x, ca, o, rd, rs, pm, mode);
}
extern "C" BOOL DrvCopyBits(SURFOBJ* d, SURFOBJ* s, CLIPOBJ* c, XLATEOBJ* x, RECTL* r, POINTL* p) {
    return DrvCopyBitsImpl(d, s, c, x, r, p);
}
extern "C" BOOL DrvStrokePath(SURFOBJ* s, PATHOBJ* po, CLIPOBJ* c, XFORMOBJ* x, BRUSHOBJ* b, POINTL* o,
                              LINEATTRS* la, MIX mix) {
    return DrvStrokePathImpl(s, po, c, x, b, o, la, mix);
}
extern "C" BOOL DrvFillPath(SURFOBJ* s, PATHOBJ* po, CLIPOBJ* c, BRUSHOBJ* b, POINTL* o, MIX mix, FLONG fl) {
    return DrvFillPathImpl(s, po, c, b, o, mix, fl);
}
extern "C" BOOL DrvStrokeAndFillPath(SURFOBJ* s, PATHOBJ* po, CLIPOBJ* c, XFORMOBJ* x, BRUSHOBJ* bs,
                                     LINEATTRS* la, BRUSHOBJ* bf, POINTL* o, MIX mix, FLONG fl) {
    return DrvStrokeAndFillPathImpl(s, po, c, x, bs, la, bf, o, mix, fl);
}
extern "C" BOOL DrvTextOut(SURFOBJ* s, STROBJ* st, FONTOBJ* f, CLIPOBJ* c, RECTL* re, RECTL* ro, BRUSHOBJ* bf,
                           BRUSHOBJ* bo, POINTL* o, MIX mix) {
    return DrvTextOutImpl(s, st, f, c, re, ro, bf, bo, o, mix);
}
extern "C" BOOL DrvPaint(SURFOBJ* s, CLIPOBJ* c, BRUSHOBJ* b, POINTL* o, MIX mix) {
    return DrvPaintImpl(s, c, b, o, mix);
}
extern "C" ULONG DrvEscape(SURFOBJ* pso, ULONG code, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    return DrvEscapeImpl(pso, code, cjIn, pvIn, cjOut, pvOut);
}
extern "C" ULONG DrvDrawEscape(SURFOBJ* pso, ULONG code, CLIPOBJ* pco, RECTL* prcl, ULONG cjIn, PVOID pvIn) {
    return DrvDrawEscapeImpl(pso, code, pco, prcl, cjIn, pvIn);
}
