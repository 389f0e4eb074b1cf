// Brush realisation: solid colours become per-plane dither tiles (the driver keeps the last
// one in the PDEV's cache); the engine's pattern brushes keep their rows and mask.
#include <algorithm>
#include <cstring>

#include "platform.h"
#include "renderer.h"

namespace {

struct TileLayout {
    ULONG rowBytes[PLANE_COUNT];
    ULONG size[PLANE_COUNT];
    ULONG total;
};

TileLayout Tiles(const DitherRecord& rec, const DWORD* times) {
    TileLayout t{};
    for (int i = 0; i < PLANE_COUNT; ++i) {
        const DitherPlane& pl = rec.plane[i];
        DWORD rep = times ? times[i] : 1;
        t.rowBytes[i] = rep * pl.width / 8;
        t.size[i] = pl.height * t.rowBytes[i];
        t.total += t.size[i];
    }
    return t;
}

// Tile rows: the threshold row repeated, a bit where the threshold is below the level.
void FillTile(BYTE* tile, const DitherPlane& pl, DWORD rep, BYTE level, ULONG rowBytes) {
    for (DWORD r = 0; r < pl.height; ++r)
        for (DWORD c = 0; c < rep * pl.width; ++c)
            if (pl.matrix[r * pl.rowSize + c % pl.width] < level) tile[r * rowBytes + c / 8] |= BYTE(0x80 >> (c % 8));
}

}  // namespace

void FreeBrushCache(PDEV* p) {
    RdFreeMemAndClear(p->brushCache);
    p->brushCacheSize = 0;
    p->brushCacheColor = -1;
}

namespace {

const DitherRecord& BrushRecord(PDEV* p) { return p->dither[IsColorMode(p) ? DITHER_COLOR : DITHER_MONO]; }
const DWORD* BrushTimes(PDEV* p) { return IsColorMode(p) ? p->repeatColor : p->repeatMono; }

// Levels, plane-use bits and tiles of a solid colour; the tiles start at off in the record.
void FillSolid(PDEV* p, REALIZEDBRUSH* rb, DWORD value, ULONG off) {
    const DitherRecord& rec = BrushRecord(p);
    const DWORD* times = BrushTimes(p);
    TileLayout t = Tiles(rec, times);
    BYTE* base = reinterpret_cast<BYTE*>(rb);
    for (int i = 0; i < PLANE_COUNT; ++i) {
        rb->tileOffset[i] = off;
        off += t.size[i];
    }
    const bool color = IsColorMode(p);
    const ULONG rgb = value & 0xFFFFFF;
    if (color && (value & BRUSH_FOUR_BLACK)) {
        for (int i = 0; i < PLANE_COUNT; ++i) {
            std::memset(base + rb->tileOffset[i], 0xFF, t.size[i]);
            rb->level[i] = 255;
        }
        rb->planeUse = CMS_INK_K;
        return;
    }
    WORD in[3], out[4] = {0, 0, 0, 0};
    if (color) {
        MakeWordToByte_RGBColor(rgb, in);
        if (p->pfnTranslateColors) p->pfnTranslateColors(p->xformB, in, 1, CMS_COLOR_RGB, out, CMS_COLOR_CMYK);
        MakeByteToWord_CMYKColor(rb->level, out);
    } else {
        ULONG gray = (77 * (rgb & 0xFF) + 151 * ((rgb >> 8) & 0xFF) + 28 * ((rgb >> 16) & 0xFF)) >> 8;
        const ZXPRIVATEDM& pv = Priv(p);
        if (pv.TonerSave == 0 && pv.ImageLevel1 == 128 && pv.ImageLevel2 == 128) {
            rb->level[PLANE_K] = BYTE(255 - gray);
        } else {
            in[0] = in[1] = in[2] = WORD(gray * 257);
            if (p->pfnTranslateColors) p->pfnTranslateColors(p->xformB, in, 1, CMS_COLOR_RGB, out, CMS_COLOR_CMYK);
            rb->level[PLANE_K] = BYTE(out[3]);
        }
    }
    static constexpr DWORD kUse[PLANE_COUNT] = {CMS_INK_C, CMS_INK_M, CMS_INK_Y, CMS_INK_K};
    for (int i = 0; i < PLANE_COUNT; ++i) {
        if (!rb->level[i]) continue;
        rb->planeUse |= kUse[i];
        if (rec.plane[i].matrix)
            FillTile(base + rb->tileOffset[i], rec.plane[i], times ? times[i] : 1, rb->level[i], t.rowBytes[i]);
    }
}

ULONG BitsPerPixel(ULONG format) {
    switch (format) {
        case BMF_1BPP: return 1;
        case BMF_4BPP: return 4;
        case BMF_8BPP: return 8;
        case BMF_16BPP: return 16;
        case BMF_24BPP: return 24;
        case BMF_32BPP: return 32;
        default: return 0;
    }
}

LONG RowBytes(LONG cx, ULONG bpp) { return LONG((ULONG(cx) * bpp + 31) / 32 * 4); }
LONG Abs(LONG v) { return v < 0 ? -v : v; }

}  // namespace

REALIZEDBRUSH* RealizeSolidBrush(PDEV* p, DWORD value) {
    if (!bValidatePDEV(p)) return nullptr;
    if (p->brushCache && p->brushCacheColor == LONG(value)) return reinterpret_cast<REALIZEDBRUSH*>(p->brushCache);
    TileLayout t = Tiles(BrushRecord(p), BrushTimes(p));
    FreeBrushCache(p);
    ULONG size = ULONG(sizeof(REALIZEDBRUSH)) + t.total;
    auto* rb = static_cast<REALIZEDBRUSH*>(RdAllocMem(size));
    if (!rb) return nullptr;
    p->brushCache = reinterpret_cast<BYTE*>(rb);
    p->brushCacheSize = size;
    p->brushCacheColor = LONG(value);
    rb->value = (value & ~BRUSH_FOUR_BLACK) | BRUSH_SOLID;
    FillSolid(p, rb, value, sizeof(REALIZEDBRUSH));
    return rb;
}

extern "C" BOOL DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* xlo,
                                ULONG iHatch) {
    if (!pbo) {
        // The driver's own realisation of a solid colour, kept in the PDEV's cache.
        PDEV* p = target ? reinterpret_cast<PDEV*>(target->dhpdev) : nullptr;
        return RealizeSolidBrush(p, iHatch) != nullptr;
    }
    PDEV* p = nullptr;
    if (target && target->iType == STYPE_DEVICE) {
        p = reinterpret_cast<PDEV*>(target->dhpdev);
        if (!bValidatePDEV(p)) p = nullptr;
    }
    // Sizes of the record's parts: the pattern rows (16 and 32 bits per pixel become 24), the
    // saved colour table, the tiles of a dithered colour, the mask object and its rows.
    const ULONG srcBpp = pattern ? BitsPerPixel(pattern->iBitmapFormat) : 0;
    const ULONG outBpp = (srcBpp == 16 || srcBpp == 32) ? 24 : srcBpp;
    const LONG cx = pattern ? pattern->sizlBitmap.cx : 0, cy = pattern ? Abs(pattern->sizlBitmap.cy) : 0;
    const LONG patDelta = RowBytes(cx, outBpp);
    const ULONG patSize = ULONG(patDelta) * ULONG(cy);
    const bool table = xlo && (xlo->flXlate & XO_TABLE) && xlo->pulXlate;
    const ULONG tableSize = table ? xlo->cEntries * 4 : 0;
    const bool dither = p && (iHatch & RB_DITHERCOLOR);
    const ULONG tileSize = dither ? Tiles(BrushRecord(p), BrushTimes(p)).total : 0;
    const LONG maskDelta = mask ? Abs(mask->lDelta) : 0;
    const ULONG maskRows = mask ? ULONG(Abs(mask->sizlBitmap.cy)) : 0;
    const ULONG maskSize = mask ? ULONG(sizeof(SURFOBJ)) + ULONG(maskDelta) * maskRows : 0;
    const ULONG header = sizeof(REALIZEDBRUSH);
    auto* rb = static_cast<REALIZEDBRUSH*>(
        BRUSHOBJ_pvAllocRbrush(pbo, header + patSize + tableSize + tileSize + maskSize));
    if (!rb) return FALSE;
    std::memset(static_cast<void*>(rb), 0, header);
    BYTE* base = reinterpret_cast<BYTE*>(rb);
    rb->pbo = pbo;
    rb->target = target;
    rb->pattern = pattern;
    rb->value = iHatch;
    rb->patternDelta = patDelta;
    rb->patternCx = cx;
    rb->patternCy = cy;
    rb->patternFormat = outBpp == 24 ? ULONG(BMF_24BPP) : (pattern ? pattern->iBitmapFormat : 0);
    rb->patternFlags = (pattern ? pattern->fjBitmap : 0) | 1;
    if (pattern && pattern->pvScan0) {
        if (outBpp != srcBpp) {
            Make24BPPBitmapFromOtherBPPSurfobj(pattern, base + header, xlo, POINTL{0, 0}, srcBpp, SIZEL{cx, cy});
        } else {
            const LONG copy = std::min(patDelta, Abs(pattern->lDelta));
            for (LONG y = 0; y < cy; ++y)
                std::memcpy(base + header + LONGLONG(y) * patDelta,
                            static_cast<const BYTE*>(pattern->pvScan0) + LONGLONG(y) * pattern->lDelta, size_t(copy));
        }
    }
    ULONG off = header + patSize;
    if (table) {
        rb->colorCount = xlo->cEntries;
        rb->colorOffset = off;
        std::memcpy(base + off, xlo->pulXlate, tableSize);
        off += tableSize;
    }
    if (dither) {
        rb->value = (iHatch & 0xFFFFFF) | BRUSH_SOLID;
        FillSolid(p, rb, iHatch & ~RB_DITHERCOLOR, off);
        off += tileSize;
    }
    if (mask) {
        auto* copy = reinterpret_cast<SURFOBJ*>(base + off);
        *copy = *mask;
        copy->fjBitmap |= 1;
        BYTE* rows = base + off + sizeof(SURFOBJ);
        for (ULONG y = 0; y < maskRows && mask->pvScan0; ++y)
            std::memcpy(rows + y * ULONG(maskDelta),
                        static_cast<const BYTE*>(mask->pvScan0) + LONGLONG(y) * mask->lDelta, size_t(maskDelta));
        copy->pvScan0 = rows;
        copy->pvBits = rows;
        copy->lDelta = maskDelta;
        rb->mask = copy;
        rb->maskDelta = maskDelta;
        rb->maskOffset = off + ULONG(sizeof(SURFOBJ));
    }
    pbo->pvRbrush = rb;
    return TRUE;
}
