// Block transfers of the software rasteriser: ROP4 with mask, brush and translated source,
// and nearest-neighbour stretches (mirrored rectangles included).
#include <cstring>

#include "gdiint.h"
#include "raster.h"

namespace zr::gdi {
namespace {

std::string SurfText(const SURFOBJ* pso) {
    if (!pso) return "0";
    if (pso->iType == STYPE_DEVICE) return "device";
    return "bitmap:" + std::to_string(BitsPerPixel(pso->iBitmapFormat));
}

// Source coordinate of each destination pixel along one axis. The destination runs from d0
// to d1 and the source from s0 to s1; either may be reversed, which mirrors the image. Pixel
// i of the ordered destination takes the source pixel under its centre. Computed per pixel, so
// a destination far larger than the surface costs nothing beyond its visible part.
struct Axis {
    LONG dmin = 0;
    LONGLONG dw = 1, sw = 1;
    LONG smin = 0;
    bool mirror = false;
    bool copy = true;  // a blit: the source moves with the destination
    LONG Map(LONG v) const {
        LONGLONG i = LONGLONG(v) - dmin;
        if (copy) return LONG(smin + i);
        LONGLONG k = ((2 * i + 1) * sw) / (2 * dw);
        return LONG(mirror ? smin + sw - 1 - k : smin + k);
    }
    static Axis Blit(LONG dmin, LONG src) {
        Axis a;
        a.dmin = dmin;
        a.smin = src;
        return a;
    }
    static Axis Stretch(LONG d0, LONG d1, LONG s0, LONG s1) {
        Axis a;
        a.copy = false;
        a.dmin = d0 < d1 ? d0 : d1;
        a.dw = d1 > d0 ? LONGLONG(d1) - d0 : LONGLONG(d0) - d1;
        a.sw = s1 > s0 ? LONGLONG(s1) - s0 : LONGLONG(s0) - s1;
        a.smin = s0 < s1 ? s0 : s1;
        a.mirror = (d1 < d0) != (s1 < s0);
        if (a.dw == 0) a.dw = 1;
        return a;
    }
};

struct Translate {
    XLATEOBJ* pxlo = nullptr;
    Xlate* x = nullptr;
    bool trivial = true;
    explicit Translate(XLATEOBJ* p) : pxlo(p), x(XlateFromObj(p)) { trivial = !p || (p->flXlate & XO_TRIVIAL); }
    ULONG operator()(ULONG v) const {
        if (trivial) return v;
        if ((pxlo->flXlate & XO_TABLE) && pxlo->pulXlate && pxlo->cEntries) return pxlo->pulXlate[v % pxlo->cEntries];
        if (x) return PaletteFromRgb(x->dst, PaletteToRgb(x->src, v));
        return v;
    }
};

struct Job {
    SURFOBJ* trg;
    SURFOBJ* src;
    SURFOBJ* mask;
    CLIPOBJ* pco;
    XLATEOBJ* pxlo;
    RECTL dst;  // ordered
    Axis ax, ay;
    POINTL maskOrg;
    bool maskFollowsSource;   // stretch: the mask is indexed like the source
    LONG srcLeft, srcTop;
    BRUSHOBJ* pbo;
    POINTL* brushOrg;
    ROP4 rop4;
};

BOOL RunOnDevice(const Job& j);

BOOL Run(const Job& j) {
    Pixels D;
    if (!PixelsOf(j.trg, D)) return RunOnDevice(j);
    BYTE fg = BYTE(ROP4_FOREGROUND(j.rop4)), bg = BYTE(ROP4_BACKGROUND(j.rop4));
    if (!j.mask) bg = fg;
    bool needSrc = RopUsesSource(fg) || RopUsesSource(bg);
    bool needPat = RopUsesPattern(fg) || RopUsesPattern(bg);
    Pixels S, M;
    std::vector<BYTE> copy;
    if (needSrc) {
        if (!PixelsOf(j.src, S)) return j.src && j.src->iType == STYPE_DEVICE;
        if (j.src->pvScan0 == j.trg->pvScan0) {  // same bits: read from a snapshot
            copy.assign(static_cast<BYTE*>(j.src->pvBits), static_cast<BYTE*>(j.src->pvBits) + j.src->cjBits);
            S.scan0 = copy.data() + (static_cast<BYTE*>(j.src->pvScan0) - static_cast<BYTE*>(j.src->pvBits));
        }
    }
    if (j.mask && (!PixelsOf(j.mask, M) || M.bpp != 1)) return FALSE;
    BrushSource brush;
    if (needPat && (!j.pbo || !BrushSourceOf(j.pbo, j.brushOrg, brush))) return FALSE;
    Translate xl(j.pxlo);
    // Pictures are mostly runs of one colour: translate a value only when it changes.
    ULONG lastRaw = 0, lastTranslated = 0;
    bool translated = false;
    auto translate = [&](ULONG v) {
        if (!translated || v != lastRaw) lastRaw = v, lastTranslated = xl(v), translated = true;
        return lastTranslated;
    };
    // A plain copy between 24-bit surfaces moves bytes (translated when the palettes ask for it);
    // everything else goes pixel by pixel.
    const bool copy24 = needSrc && !j.mask && fg == 0xCC && S.bpp == 24 && D.bpp == 24;
    RECTL whole{0, 0, D.cx, D.cy};
    std::vector<LONG> sourceX;
    for (const RECTL& piece : ClipPieces(j.pco, j.dst)) {
        RECTL r;
        if (!Intersect(piece, whole, r)) continue;
        sourceX.resize(size_t(r.right - r.left));
        for (LONG x = r.left; x < r.right; ++x) sourceX[size_t(x - r.left)] = j.ax.Map(x);
        for (LONG y = r.top; y < r.bottom; ++y) {
            LONG row = y - j.dst.top;
            LONG syv = j.ay.Map(y);
            if (copy24) {
                if (syv < 0 || syv >= S.cy) continue;
                const BYTE* from = S.scan0 + ptrdiff_t(syv) * S.delta;
                BYTE* to = D.scan0 + ptrdiff_t(y) * D.delta;
                for (LONG x = r.left; x < r.right; ++x) {
                    const LONG sxv = sourceX[size_t(x - r.left)];
                    if (sxv < 0 || sxv >= S.cx) continue;
                    const BYTE* s3 = from + 3 * ptrdiff_t(sxv);
                    BYTE* d3 = to + 3 * ptrdiff_t(x);
                    if (xl.trivial) {
                        std::memcpy(d3, s3, 3);
                        continue;
                    }
                    const ULONG v = translate(ULONG(s3[0]) | ULONG(s3[1]) << 8 | ULONG(s3[2]) << 16);
                    d3[0] = BYTE(v), d3[1] = BYTE(v >> 8), d3[2] = BYTE(v >> 16);
                }
                continue;
            }
            for (LONG x = r.left; x < r.right; ++x) {
                LONG col = x - j.dst.left;
                LONG sxv = sourceX[size_t(x - r.left)];
                ULONG s = 0;
                if (needSrc) {
                    if (!S.Inside(sxv, syv)) continue;
                    s = translate(S.Get(sxv, syv));
                }
                BYTE rop = fg;
                if (j.mask) {
                    LONG mx = j.maskOrg.x + (j.maskFollowsSource ? sxv - j.srcLeft : col);
                    LONG my = j.maskOrg.y + (j.maskFollowsSource ? syv - j.srcTop : row);
                    rop = M.Inside(mx, my) && M.Get(mx, my) ? fg : bg;
                }
                if (rop == 0xCC) {  // plain source copy: no operand to read
                    D.Set(x, y, s);
                    continue;
                }
                ULONG p = needPat ? brush.At(x, y) : 0;
                D.Set(x, y, Rop3(rop, p, s, D.Get(x, y)));
            }
        }
    }
    return TRUE;
}

// The engine cannot reach the bits of a device-managed surface. As the graphics engine does
// for a driver that hooks DrvCopyBits, it draws into a bitmap of the part concerned, read from
// the device first, and hands the result back through DrvCopyBits with the caller's clip. A
// device without that hook keeps what it has (the call still succeeds). The bitmap goes back as
// a 24-bit picture (blue, green, red) with a translation into the device palette.
thread_local bool tOnDevice = false;

BOOL RunOnDevice(const Job& j) {
    if (!j.trg || j.trg->iType != STYPE_DEVICE) return FALSE;
    DeviceInfo* dev = DeviceFromHandle(j.trg->hdev);
    Surface* surf = SurfaceFromObj(j.trg);
    if (tOnDevice || !dev || !dev->copyBits || !surf || !(surf->hooks & HOOK_COPYBITS)) return TRUE;
    RECTL area;
    if (!Intersect(j.dst, RECTL{0, 0, j.trg->sizlBitmap.cx, j.trg->sizlBitmap.cy}, area)) return TRUE;
    if (j.pco && j.pco->iDComplexity != DC_TRIVIAL && !Intersect(area, j.pco->rclBounds, area)) return TRUE;
    const SIZEL size{area.right - area.left, area.bottom - area.top};
    HSURF tmp = NewBitmap(size, BMF_24BPP, BMF_TOPDOWN);
    SURFOBJ* t = tmp ? EngLockSurface(tmp) : nullptr;
    if (!t) {
        if (tmp) EngDeleteSurface(tmp);
        return FALSE;
    }
    tOnDevice = true;
    Log("EngDrawOnDevice area=" + RectText(&area) + " through DrvCopyBits");
    Palette device;
    device.mode = dev->paletteMode;
    device.colors = dev->paletteColors;
    std::copy(std::begin(dev->paletteMasks), std::end(dev->paletteMasks), device.masks);
    RECTL whole{0, 0, size.cx, size.cy};
    POINTL from{area.left, area.top};
    BOOL ok = dev->copyBits(t, j.trg, nullptr, nullptr, &whole, &from);
    if (ok) {
        Job k = j;
        k.trg = t;
        k.pco = nullptr;  // the clip applies when the bitmap goes back
        k.dst = RECTL{j.dst.left - area.left, j.dst.top - area.top, j.dst.right - area.left, j.dst.bottom - area.top};
        k.ax.dmin -= area.left;
        k.ay.dmin -= area.top;
        POINTL brush = j.brushOrg ? *j.brushOrg : POINTL{0, 0};
        brush = POINTL{brush.x - area.left, brush.y - area.top};
        k.brushOrg = &brush;
        ok = Run(k);
    }
    if (ok) {
        // Device colour values become blue, green, red bytes.
        Pixels T;
        PixelsOf(t, T);
        for (LONG y = 0; y < size.cy; ++y)
            for (LONG x = 0; x < size.cx; ++x) T.Set(x, y, PaletteToRgb(device, T.Get(x, y)));
        Xlate back;
        XlateInit(back, DefaultPalette(BMF_24BPP), device);
        POINTL zero{0, 0};
        ok = dev->copyBits(j.trg, t, j.pco, &back.xo, &area, &zero);
    }
    tOnDevice = false;
    EngUnlockSurface(t);
    EngDeleteSurface(tmp);
    return ok;
}

BOOL Blt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
         POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
    if (!psoTrg || !prclTrg) return FALSE;
    Job j{};
    j.trg = psoTrg;
    j.src = psoSrc;
    j.mask = psoMask;
    j.pco = pco;
    j.pxlo = pxlo;
    j.dst = Ordered(*prclTrg);
    POINTL so = pptlSrc ? *pptlSrc : POINTL{0, 0};
    j.ax = Axis::Blit(j.dst.left, so.x);
    j.ay = Axis::Blit(j.dst.top, so.y);
    j.maskOrg = pptlMask ? *pptlMask : POINTL{0, 0};
    j.pbo = pbo;
    j.brushOrg = pptlBrush;
    j.rop4 = rop4;
    return Run(j);
}

BOOL Stretch(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
             RECTL* prclSrc, POINTL* pptlMask, BRUSHOBJ* pbo, ROP4 rop4) {
    if (!psoDest || !prclDest || !prclSrc) return FALSE;
    Job j{};
    j.trg = psoDest;
    j.src = psoSrc;
    j.mask = psoMask;
    j.pco = pco;
    j.pxlo = pxlo;
    j.dst = Ordered(*prclDest);
    j.ax = Axis::Stretch(prclDest->left, prclDest->right, prclSrc->left, prclSrc->right);
    j.ay = Axis::Stretch(prclDest->top, prclDest->bottom, prclSrc->top, prclSrc->bottom);
    j.maskOrg = pptlMask ? *pptlMask : POINTL{0, 0};
    j.maskFollowsSource = true;
    j.srcLeft = std::min(prclSrc->left, prclSrc->right);
    j.srcTop = std::min(prclSrc->top, prclSrc->bottom);
    j.pbo = pbo;
    j.rop4 = rop4;
    return Run(j);
}

}  // namespace
}  // namespace zr::gdi

using namespace zr::gdi;

ZRAPI BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                     RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                     ROP4 rop4) {
    Log("EngBitBlt surf=" + SurfText(psoTrg) + " trg=" + RectText(prclTrg) + " " + ClipText(pco) +
        " rop4=" + Hex(rop4 & 0xFFFF) + " src=" + SurfText(psoSrc) + " mask=" + (psoMask ? "1" : "0") + " " +
        BrushText(pbo));
    return Blt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
}

ZRAPI BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                       POINTL* pptlSrc) {
    Log("EngCopyBits surf=" + SurfText(psoDest) + " trg=" + RectText(prclDest) + " " + ClipText(pco) +
        " src=" + SurfText(psoSrc));
    return Blt(psoDest, psoSrc, nullptr, pco, pxlo, prclDest, pptlSrc, nullptr, nullptr, nullptr, 0xCCCC);
}

ZRAPI BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                         COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                         POINTL* pptlMask, ULONG iMode) {
    (void)pca;
    (void)pptlHTOrg;
    Log("EngStretchBlt surf=" + SurfText(psoDest) + " trg=" + RectText(prclDest) + " srcrect=" +
        RectText(prclSrc) + " " + ClipText(pco) + " src=" + SurfText(psoSrc) + " mask=" + (psoMask ? "1" : "0") +
        " mode=" + std::to_string(iMode));
    return Stretch(psoDest, psoSrc, psoMask, pco, pxlo, prclDest, prclSrc, pptlMask, nullptr,
                   psoMask ? 0xAACC : 0xCCCC);
}

ZRAPI BOOL EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                            XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                            RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
    (void)pca;
    (void)pptlHTOrg;
    Log("EngStretchBltROP surf=" + SurfText(psoDest) + " trg=" + RectText(prclDest) + " srcrect=" +
        RectText(prclSrc) + " " + ClipText(pco) + " rop4=" + Hex(rop4 & 0xFFFF) + " src=" + SurfText(psoSrc) +
        " mask=" + (psoMask ? "1" : "0") + " mode=" + std::to_string(iMode) + " " + BrushText(pbo));
    return Stretch(psoDest, psoSrc, psoMask, pco, pxlo, prclDest, prclSrc, pptlMask, pbo, rop4);
}
