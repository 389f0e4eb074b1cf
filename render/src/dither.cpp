// Dither records built from the fixed descriptors (turned and phased, with the density
// curves), the PDEV's mono threshold matrix, and the engine's dither callback.
#include <algorithm>
#include <cstring>

#include "modelseam.h"
#include "platform.h"
#include "renderer.h"
#include "rotate.h"

namespace {
LONG Mod(LONG a, LONG m) {
    LONG r = a % m;
    return r < 0 ? r + m : r;
}
}  // namespace

void GammaAdjust(DitherPlane* pl, const BYTE* curve, DWORD mode) {
    for (DWORD i = 0; i < pl->width * pl->height; ++i) {
        BYTE t = pl->matrix[i];
        int k = 0;
        while (k < 256 && curve[k] < t) ++k;
        if (k == 0) k = 1;
        pl->matrix[i] = BYTE(mode == 1 ? k - 1 : 256 - k);
    }
}

void NoGammaAdjust(DitherPlane* pl, DWORD mode) {
    for (DWORD i = 0; i < pl->width * pl->height; ++i) {
        int t = pl->matrix[i];
        pl->matrix[i] = BYTE(mode == 1 ? (t ? t : 1) - 1 : 256 - t);
    }
}

void DeleteColorDither(DitherRecord* rec) {
    for (DitherPlane& pl : rec->plane) RdFreeMemAndClear(pl.matrix);
}

BOOL MakeColorDither(DitherRecord* out, const DitherRecord* desc, const BYTE* curves, INT turn, LONG x, LONG y) {
    out->mode = desc->mode;
    for (int i = 0; i < PLANE_COUNT; ++i) {
        const DitherPlane& s = desc->plane[i];
        DitherPlane& o = out->plane[i];
        if (s.width == 0 || s.height == 0 || !s.matrix) {
            o = DitherPlane{};
            continue;
        }
        const LONG W = LONG(s.width), H = LONG(s.height);
        const bool quarter = turn == 1 || turn == 3;
        o.width = DWORD(quarter ? H : W);
        o.height = DWORD(quarter ? W : H);
        o.xPhase = s.xPhase;
        o.yPhase = s.yPhase;
        o.reserved = s.reserved;
        o.rowSize = o.width;
        o.matrix = static_cast<BYTE*>(RdAllocMem(o.width * o.height));
        if (!o.matrix) {
            DeleteColorDither(out);
            return FALSE;
        }
        const LONG ow = LONG(o.width), x0 = Mod(x, W), y0 = Mod(y, H);
        auto R = [&](LONG col, LONG row) { return s.matrix[Mod(row, H) * LONG(s.rowSize) + Mod(col, W)]; };
        for (LONG r = 0; r < LONG(o.height); ++r)
            for (LONG c = 0; c < ow; ++c) {
                LONG k = r * ow + c;
                BYTE v;
                switch (turn) {
                    case 1: v = R(x0 - r, k % H); break;
                    case 2: v = R(W - 1 - x0 - k, H - 1 - y0 - r); break;
                    case 3: v = R(W - 1 - x0 - r, H - 1 - y0 - k); break;
                    default: v = R(c, r); break;
                }
                o.matrix[k] = v;
            }
        if (curves == DITHER_NO_CURVE)
            NoGammaAdjust(&o, out->mode);
        else if (curves)
            GammaAdjust(&o, curves + 256 * i, out->mode);
    }
    return TRUE;
}

void SetColorDitherOffset(DitherRecord* rec, LONG x, LONG y) {
    for (DitherPlane& pl : rec->plane) {
        if (!pl.width || !pl.height) continue;
        // A phase lies inside the matrix also for negative multiples of its size.
        pl.xPhase = DWORD(Mod(x, LONG(pl.width)));
        pl.yPhase = DWORD(Mod(y, LONG(pl.height)));
    }
}

BOOL BuildDitherRecords(PDEV* p, const BYTE* curves) {
    for (DitherRecord& r : p->dither) DeleteColorDither(&r);
    const DitherRecord* color = GetColorDitherArray_Color(p);
    const DitherRecord* mono = GetColorDitherArray_Mono(p);
    // A page printed half-turned (both half-turn bits) takes the half-turned twin of its turn.
    const INT turn = (p->iTurned ? 1 : 0) + (HalfTurnBits(p) ? 2 : 0);
    bool ok = MakeColorDither(&p->dither[DITHER_COLOR], color, curves, 0, 0, 0) &&
              MakeColorDither(&p->dither[DITHER_COLOR_TURNED], color, curves, turn, p->pageWidthPx, p->pageLines) &&
              MakeColorDither(&p->dither[DITHER_MONO], mono, DITHER_NO_CURVE, 0, 0, 0) &&
              MakeColorDither(&p->dither[DITHER_MONO_TURNED], mono, DITHER_NO_CURVE, turn, p->pageWidthPx,
                              p->pageLines);
    if (!ok)
        for (DitherRecord& r : p->dither) DeleteColorDither(&r);
    return ok;
}

BOOL AdjustDitherTable(LONG a, LONG b, const BYTE* p, SIZEL src, const BYTE* S, SIZEL outSize, BYTE* O,
                       BOOL reverse, INT m) {
    // Levels outside 0..255 would index the tone curve outside its 256 entries.
    if (a < 0 || b < 0 || a >= 256 || b >= 256 || !p || !S || !O) return FALSE;
    const LONG w = src.cx, h = src.cy, W = outSize.cx, H = outSize.cy;
    if (w <= 0 || h <= 0) return FALSE;
    if (m == 0 ? (W < w || H < h) : (W < h || H < w)) return FALSE;
    std::memset(O, 0, size_t(W) * size_t(H));
    const LONGLONG u = (255 - b) * a, d = (255 - b) * (255 - a), t = (255 - a) * b, v = a * b;
    const LONGLONG E0 = 255 * a;
    auto index = [&](LONG i, LONG j) -> LONGLONG {
        if (m == 0) return LONGLONG(i) * W + j;
        if (m == 1) return (h - 1 - i) + LONGLONG(j) * W;
        return LONGLONG(h) * w - 1 - i - LONGLONG(j) * W;
    };
    for (LONGLONG k = 1; k <= 254; ++k) {
        const LONGLONG s = 255 * k;
        LONGLONG E;
        if (s < t)
            E = 255 * u * k / t;
        else if (s < 65025 - E0)
            E = (b == 255 || !d) ? 0 : u + (255 * v * k - t * v) / d;
        else if (s < 65025 - v)
            E = (b == 255 || !u) ? 65025 : E0 + (255 * t * k - (65025 - E0) * t) / u;
        else if (b != 0 && v)
            E = u + 255 * b + (255 * d * k - (65025 - v) * d) / v;
        else
            E = E0;
        LONGLONG pos = std::clamp<LONGLONG>(E / 255, 0, 255), f = E % 255;
        LONGLONG F;
        if (pos >= 255) {
            F = p[255];
        } else if (reverse) {
            LONGLONG G = p[255 - pos];
            F = p[255] - (f * (G - p[254 - pos]) + 127) / 255 - G;
        } else {
            F = p[pos] + (f * (p[pos + 1] - p[pos]) + 127) / 255;
        }
        for (LONG i = 0; i < h; ++i)
            for (LONG j = 0; j < w; ++j) {
                LONGLONG o = index(i, j);
                if (o < 0 || o >= LONGLONG(W) * H) continue;
                if (O[o] == 0 && S[i * w + j] <= F) O[o] = BYTE(k);
            }
    }
    for (LONG i = 0; i < W * H; ++i)
        if (O[i] == 0) O[i] = 255;
    return TRUE;
}

void FreeMonoMatrix(PDEV* p) {
    const auto* table = reinterpret_cast<const DITHERTABLE*>(p->pDitherTable);
    if (p->monoMatrix && (!table || p->monoMatrix != table->thresholds)) RdFreeMem(p->monoMatrix);
    p->monoMatrix = nullptr;
}

BOOL InitDitherPat(PDEV* p) {
    const auto* table = reinterpret_cast<const DITHERTABLE*>(p->pDitherTable);
    if (!table) return FALSE;
    const bool fine = IsFineMode(p);
    LONG w = table->width, h = table->height;
    FreeMonoMatrix(p);
    p->monoMatrix = static_cast<BYTE*>(RdAllocMem(ULONG(w * h * (fine ? 2 : 1))));
    if (!p->monoMatrix) return FALSE;
    const BYTE* src = table->thresholds;
    BYTE* doubled = nullptr;
    SIZEL srcSize{w, h}, outSize{w, h};
    if (fine) {
        doubled = static_cast<BYTE*>(RdAllocMem(ULONG(2 * w * h)));
        if (!doubled) {
            FreeMonoMatrix(p);
            return FALSE;
        }
        for (LONG i = 0; i < h; ++i)
            for (LONG j = 0; j < 2 * w; ++j) doubled[i * 2 * w + j] = table->thresholds[i * w + j / 2];
        src = doubled;
        srcSize.cx = outSize.cx = 2 * w;
    }
    ZXPRIVATEDM& pv = Priv(p);
    if (pv.ColorFlags & 2) {
        pv.ImageLevel1 = 0;
        pv.ImageLevel2 = 255;
    }
    INT mode = !p->iTurned ? 0 : (pv.Zero208 < 0 ? 1 : 2);
    if (mode != 0) outSize = SIZEL{srcSize.cy, srcSize.cx};
    p->monoCx = outSize.cx;
    p->monoCy = outSize.cy;
    AdjustDitherTable(pv.ImageLevel1, pv.ImageLevel2, table->curve, srcSize, src, outSize, p->monoMatrix,
                      (pv.RenderOptions & 4) ? TRUE : FALSE, mode);
    RdFreeMem(doubled);
    return TRUE;
}

ULONG DrvDitherColorImpl(PDEV* p, ULONG mode, ULONG rgb, ULONG* bits) {
    if (!bValidatePDEV(p) || Pub(p).dmColor == DMCOLOR_COLOR || Priv(p).PrintMode == 0 || !p->monoMatrix || !bits)
        return 0;
    ULONG gray = (77 * (rgb & 0xFF) + 151 * ((rgb >> 8) & 0xFF) + 28 * ((rgb >> 16) & 0xFF)) >> 8;
    LONG w = p->monoCx;
    LONG rowBytes = mode == DM_MONOCHROME ? (w + 31) / 8 : (24 * w + 31) / 8;
    rowBytes = (rowBytes + 3) & ~3;
    auto* out = reinterpret_cast<BYTE*>(bits);
    std::memset(out, 0, size_t(rowBytes) * size_t(p->monoCy));
    for (LONG r = 0; r < p->monoCy; ++r)
        for (LONG c = 0; c < w; ++c)
            if (gray < p->monoMatrix[r * w + c]) out[r * rowBytes + c / 8] |= BYTE(0x80 >> (c % 8));
    return 1;
}
