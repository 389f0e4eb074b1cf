// Pattern brush fills: the pattern, turned into the planes' orientation and tiled across the
// rectangle, goes through the colour module into working planes that are then combined with
// the page planes piece by piece.
#include <algorithm>
#include <cstring>

#include "fills.h"
#include "planerop.h"
#include "platform.h"
#include "rotate.h"

namespace {

// Draws a pattern brush into the page's one-bit planes. MakePatBltInfo finds the realized brush,
// turns its pattern and mask, repeats them across the rectangle's width and builds a bitmap
// header. PatBlt then walks the rectangle in pieces bounded by tile edges, has the colour module
// turn a piece into working planes, and combines those with the page planes bit by bit through the
// raster operation. A caller may hand in a prepared PATBLTINFO and keeps ownership of it;
// otherwise PatBlt builds and frees its own.
constexpr ULONG SOLID_NONE = 0xFFFFFFFF;
constexpr ULONG HEADER_BYTES = sizeof(BITMAPINFOHEADER) + 256 * 4;

PDEV* DeviceOf(SURFOBJ* so) {
    auto* p = so ? reinterpret_cast<PDEV*>(so->dhpdev) : nullptr;
    return bValidatePDEV(p) ? p : nullptr;
}

// A realization already attached to the brush wins; the engine is asked for one only when the
// brush is no solid colour. A solid brush without one gives null, which MakePatBltInfo answers
// with FALSE.
REALIZEDBRUSH* RealizationOf(BRUSHOBJ* pbo) {
    if (pbo->pvRbrush) return static_cast<REALIZEDBRUSH*>(pbo->pvRbrush);
    if (pbo->iSolidColor == SOLID_NONE) return static_cast<REALIZEDBRUSH*>(BRUSHOBJ_pvGetRbrush(pbo));
    return nullptr;
}

ULONG BppOf(ULONG format) {
    static constexpr ULONG kBits[] = {0, 1, 4, 8, 16, 24, 32};
    return format < 7 ? kBits[format] : 0;
}

// The tiled surfaces may be the turned ones themselves, when tiling failed or no rectangle was
// given. Those stay alive here and are left to FreePatBltInfo, so nothing is freed twice.
void FreeTiled(PDEV* p, PATBLTINFO* info) {
    if (info->tiledPattern && info->tiledPattern != info->turnedPattern) FreePatternBitmapSurface(info->tiledPattern);
    if (info->tiledMask && info->tiledMask != info->turnedMask) FreePatternBitmapSurface(info->tiledMask);
    info->tiledPattern = info->tiledMask = nullptr;
    (void)p;
}

void FillHeader(PATBLTINFO* info) {
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(info->header);
    const SURFOBJ* t = info->tiledPattern;
    *h = BITMAPINFOHEADER{};
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biWidth = t->sizlBitmap.cx;
    // A positive lDelta means the rows run top to bottom, which a bitmap header states with a
    // negative height.
    h->biHeight = t->lDelta >= 1 ? -std::abs(t->sizlBitmap.cy) : std::abs(t->sizlBitmap.cy);
    h->biPlanes = 1;
    h->biBitCount = WORD(info->bpp);
    h->biSizeImage = t->cjBits;
    const REALIZEDBRUSH* rb = info->brush;
    BYTE* table = info->header + sizeof(BITMAPINFOHEADER);
    const BYTE* saved = reinterpret_cast<const BYTE*>(rb) + rb->colorOffset;
    if (info->bpp <= 8 && rb->colorCount && rb->colorOffset) {
        // The saved entries are device colours (red in the low byte); the picture's colour
        // table holds blue, green, red.
        const ULONG n = std::min<ULONG>(rb->colorCount, 256);
        for (ULONG i = 0; i < n; ++i) {
            table[4 * i] = saved[4 * i + 2];
            table[4 * i + 1] = saved[4 * i + 1];
            table[4 * i + 2] = saved[4 * i];
            table[4 * i + 3] = 0;
        }
    }
    // Compression 3 is BI_BITFIELDS: three DWORD channel masks, 12 bytes, stand where the colour
    // table would.
    if ((info->bpp == 16 || info->bpp == 32) && rb->colorOffset) {
        std::memcpy(table, saved, 12);
        h->biCompression = 3;
    }
}

bool Bit(const BYTE* row, LONG x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
void Put(BYTE* row, LONG x, bool v) {
    if (v) row[x >> 3] |= BYTE(0x80 >> (x & 7));
    else row[x >> 3] &= BYTE(~(0x80 >> (x & 7)));
}

struct Working {
    LONG rows = 0, rowBytes = 0;
    BYTE* bits[PLANE_COUNT] = {};
    ~Working() {
        for (BYTE* b : bits) RdFreeMem(b);
    }
    bool Alloc(int count, LONG w, LONG h) {
        rows = h;
        rowBytes = ((w + 31) >> 5) * 4;
        // A count of 1 allocates just PLANE_K and a count of 4 all planes, so the indexes match
        // those of the page planes. After a failure the destructor releases what was already
        // allocated.
        for (int i = PLANE_COUNT - count; i < PLANE_COUNT; ++i)
            if (!(bits[i] = static_cast<BYTE*>(RdAllocMem(ULONG(rows * rowBytes))))) return false;
        return true;
    }
    void Clear() {
        for (BYTE* b : bits)
            if (b) std::memset(b, 0, size_t(rows * rowBytes));
    }
};

template <bool Color>
BOOL PatBlt(SURFOBJ* trg, XLATEOBJ*, RECTL* prcl, BRUSHOBJ* pbo, POINTL* brushOrg, ULONG code, PATBLTINFO* given) {
    PDEV* p = DeviceOf(trg);
    if (!pbo || !trg || !p) return FALSE;
    // Without a rectangle nothing is drawn: the answer tells whether this brush and code could be
    // filled.
    if (!prcl) return MakePatBltInfo(p, nullptr, pbo, code, brushOrg, nullptr);
    TranslateCoordinatesForRECTL(p, prcl);
    PATBLTINFO* info = given;
    PATBLTINFO own{};
    if (!info) {
        info = &own;
        if (!MakePatBltInfo(p, prcl, pbo, code, brushOrg, info)) {
            FreePatBltInfo(p, info);
            return TRUE;
        }
    }
    const ULONG fg = ForegroundCode(code), bg = BackgroundCode(code);
    const SURFOBJ* tile = info->tiledPattern;
    const SURFOBJ* maskTile = fg != bg ? info->tiledMask : nullptr;
    const LONG tw = tile->sizlBitmap.cx, th = std::abs(tile->sizlBitmap.cy);
    // A piece goes into the working planes at its bit position within the page's byte (up to 7
    // pixels in), so they are that much wider than the tile: a tile width that is not a multiple
    // of 8 would otherwise have the module cut the piece's last columns.
    const LONG ww = tw + 7;
    Working work;
    const auto translate = Color ? p->pfnTranslateStretchRGBBitmapToBinary : p->pfnTranslateStretchRGBBitmapToGrayBinary;
    if (tw <= 0 || th <= 0 || !translate || !work.Alloc(Color ? 4 : 1, ww, th)) {
        if (!given) FreePatBltInfo(p, info);
        return TRUE;
    }
    HCOLORTRANSFORM xform = (Color && info->bpp == 1) ? p->xformB : p->xformA;
    if (!xform) {
        // Without its colour transform the pattern cannot be drawn: the page must not pass as printed.
        if (!given) FreePatBltInfo(p, info);
        return FALSE;
    }
    DitherRecord* dither = &p->dither[Color ? DITHER_COLOR : DITHER_MONO];
    // Clipping to the page keeps the plane addressing inside the page and x and y non-negative, as
    // the remainders below need.
    const RECTL r{std::max(prcl->left, LONG(0)), std::max(prcl->top, LONG(0)), std::min(prcl->right, p->pageWidthPx),
                  std::min(prcl->bottom, p->pageLines)};
    for (LONG y = r.top; y < r.bottom;) {
        const LONG ty = (y % th), ph = std::min(th - ty, r.bottom - y);
        for (LONG x = r.left; x < r.right;) {
            const LONG tx = x % tw, pw = std::min(tw - tx, r.right - x);
            const LONG x0 = maskTile ? 0 : x % 8;
            work.Clear();
            SetColorDitherOffset(dither, x, y);
            PlaneDescriptor pd{ww, th, work.rowBytes, Color ? 4 : 1, 1, {work.bits[0], work.bits[1], work.bits[2], work.bits[3]}};
            RECTL src{tx, ty, tx + pw, ty + ph}, dst{x0, 0, x0 + pw, ph}, clip = dst;
            DWORD used = translate(xform, tile->pvScan0, info->header, &src, &dst, &pd, &clip, dither, 0);
            if (Color) p->planeUse |= used;
            // Operation 0xA0 is pattern AND page. With the black picture copied over the other
            // three, a page dot survives in any plane only where the black working plane has a
            // bit.
            if (Color && code == 0xA0A0)
                for (int i = 0; i < 3; ++i) std::memcpy(work.bits[i], work.bits[3], size_t(work.rows * work.rowBytes));
            for (int i = Color ? 0 : PLANE_K; i < PLANE_COUNT; ++i) {
                if (!p->planes[i]) continue;
                for (LONG k = 0; k < ph; ++k) {
                    BYTE* row = p->planes[i] + size_t(y + k) * p->bytesPerLine;
                    const BYTE* wrow = work.bits[i] + k * work.rowBytes;
                    const BYTE* mrow = maskTile ? static_cast<const BYTE*>(maskTile->pvScan0) + (ty + k) * maskTile->lDelta
                                                : nullptr;
                    for (LONG n = 0; n < pw; ++n) {
                        const ULONG c = mrow ? (Bit(mrow, tx + n) ? fg : bg) : bg;
                        // Widening both bits to 0xFF or 0 lets a whole-byte operation work on a
                        // single pixel; its lowest bit is the result. For 0xA0, P 0xFF and D 0
                        // give 0.
                        const BYTE P = Bit(wrow, x0 + n) ? 0xFF : 0, D = Bit(row, x + n) ? 0xFF : 0;
                        Put(row, x + n, OurRopByte(c, P, D) & 1);
                    }
                }
            }
            x += pw;
        }
        y += ph;
    }
    if (!given) FreePatBltInfo(p, info);
    return TRUE;
}

}  // namespace

// With info null this only checks that the brush has a usable realization and that the code is
// accepted. Otherwise the turned surfaces and the header are kept across calls, while the tiled
// ones are rebuilt for a new rectangle. A FALSE may leave info partly filled, so the caller must
// still pass it to FreePatBltInfo.
BOOL MakePatBltInfo(PDEV* p, RECTL* prcl, BRUSHOBJ* pbo, ULONG code, POINTL* brushOrg, PATBLTINFO* info) {
    if (!pbo) return FALSE;
    REALIZEDBRUSH* rb = RealizationOf(pbo);
    if (!rb) return FALSE;
    const ULONG bpp = BppOf(rb->patternFormat);
    if (!rb->pattern || !FillCodeAccepted(code, rb->mask != nullptr)) return FALSE;
    if (!info) return TRUE;
    if (!info->brush) info->brush = rb;
    info->bpp = bpp;
    if (!info->turnedPattern) {
        info->turnedPattern = CreateRotatedPatternBrushSrcSurface(p, rb, brushOrg);
        if (!info->turnedPattern) return FALSE;
        if (rb->mask) info->turnedMask = CreateRotatedPatternBrushMaskSurface(p, rb, brushOrg);
    }
    if (prcl) {
        FreeTiled(p, info);
        const LONG w = info->turnedPattern->sizlBitmap.cx;
        // Counts the copies that cover the width from the pattern's phase at the left edge. For w
        // 10, left 23 and right 58 the phase is 3, and (3 + 58 + 10 - 23 - 1) / 10 gives 4. Since
        // the tile holds whole copies, x % tw still meets the right pattern column.
        const LONG k = w > 0 ? ((prcl->left % w + w) % w + prcl->right + w - prcl->left - 1) / w : 1;
        const SIZEL counts{std::max(k, LONG(1)), 1};
        info->tiledPattern = CreatePatternBitmapSurface(info->turnedPattern, &counts);
        if (info->turnedMask) info->tiledMask = CreatePatternBitmapSurface(info->turnedMask, &counts);
        if (!info->tiledPattern || (info->turnedMask && !info->tiledMask)) {
            FreeTiled(p, info);
            // Falling back to the single pattern draws the same picture, merely in narrower
            // pieces.
            info->tiledPattern = info->turnedPattern;
            info->tiledMask = info->turnedMask;
        }
    } else if (!info->tiledPattern) {
        info->tiledPattern = info->turnedPattern;
        info->tiledMask = info->turnedMask;
    }
    if (!info->header && !(info->header = static_cast<BYTE*>(RdAllocMem(HEADER_BYTES)))) return FALSE;
    FillHeader(info);
    return TRUE;
}

void FreePatBltInfo(PDEV* p, PATBLTINFO* info) {
    if (!info) return;
    RdFreeMemAndClear(info->header);
    // This must run while the turned pointers are still set, since it compares against them to
    // spot shared surfaces.
    FreeTiled(p, info);
    if (info->turnedPattern) FreeRotatedPatternBrushSrcSurface(p, info->brush, info->turnedPattern);
    if (info->turnedMask) FreeRotatedPatternBrushMaskSurface(p, info->brush, info->turnedMask);
    info->turnedPattern = info->turnedMask = nullptr;
}

BOOL RasPnPatBlt_Color(SURFOBJ* trg, XLATEOBJ* pxlo, RECTL* prcl, BRUSHOBJ* pbo, POINTL* brushOrg, ULONG code,
                       PATBLTINFO* info) {
    return PatBlt<true>(trg, pxlo, prcl, pbo, brushOrg, code, info);
}

BOOL RasPnPatBlt_Mono(SURFOBJ* trg, XLATEOBJ* pxlo, RECTL* prcl, BRUSHOBJ* pbo, POINTL* brushOrg, ULONG code,
                      PATBLTINFO* info) {
    return PatBlt<false>(trg, pxlo, prcl, pbo, brushOrg, code, info);
}
