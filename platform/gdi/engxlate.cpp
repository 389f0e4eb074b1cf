// Palettes and colour translation objects.
#include <mutex>
#include <set>

#include "raster.h"

namespace zr::gdi {
namespace {
// A handle is the object's own address, so an address counts as a palette only while it is listed
// here: EngCreatePalette adds it, EngDeletePalette takes it out before freeing it.
Registry gPalettes;
Registry gXlates;

// Returns the position of the lowest set bit and, in maxValue, the mask moved down to bit 0:
// 0x03E0 gives 5 and 31. The mask must not be zero, as the loop ends only on a set bit; both
// callers return early for that case.
int MaskShift(ULONG mask, ULONG& maxValue) {
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    maxValue = mask >> shift;
    return shift;
}

// A bit-field channel widened to 8 bits, full scale staying full scale.
ULONG MaskShiftGet(ULONG v, ULONG mask) {
    if (!mask) return 0;
    ULONG maxValue;
    int shift = MaskShift(mask, maxValue);
    // Adding half of maxValue rounds to the nearest value: under mask 0x7C00 a channel of 16 gives
    // (16 * 255 + 15) / 31 = 132, and 31 gives 255.
    return (((v & mask) >> shift) * 255 + maxValue / 2) / maxValue;
}

// Between 0x00RRGGBB and 0x00BBGGRR; the same swap both ways.
ULONG SwapRedBlue(ULONG v) { return (v & 0xFF) << 16 | (v & 0xFF00) | ((v >> 16) & 0xFF); }

// The way back from MaskShiftGet, also rounded: 132 under a five-bit mask gives (132 * 31 + 127) /
// 255 = 16 again. A zero mask adds no bits, so that channel is dropped.
ULONG MaskShiftPut(ULONG c8, ULONG mask) {
    if (!mask) return 0;
    ULONG maxValue;
    int shift = MaskShift(mask, maxValue);
    return ((c8 * maxValue + 127) / 255) << shift;
}
}  // namespace

Palette* PaletteFromHandle(HPALETTE h) {
    return h && gPalettes.Has(h) ? reinterpret_cast<Palette*>(h) : nullptr;
}

// Brings a pixel value to 0x00RRGGBB, the common form between two palettes; XLATEOBJ_iXlate feeds
// the result to PaletteFromRgb.
ULONG PaletteToRgb(const Palette& p, ULONG v) {
    switch (p.mode) {
        // An index past the end wraps instead of reading outside the table: 17 in a 16-colour
        // palette reads entry 1. The size test keeps the modulo from dividing by zero.
        case PAL_INDEXED: return p.colors.empty() ? 0 : p.colors[v % p.colors.size()] & 0xFFFFFF;
        case PAL_BITFIELDS:
            return MaskShiftGet(v, p.masks[0]) << 16 | MaskShiftGet(v, p.masks[1]) << 8 | MaskShiftGet(v, p.masks[2]);
        case PAL_BGR: return SwapRedBlue(v);  // a COLORREF: red in the low byte
        default: return v & 0xFFFFFF;         // PAL_RGB: blue in the low byte, as a 24-bit pixel
    }
}

ULONG PaletteFromRgb(const Palette& p, ULONG rgb) {
    switch (p.mode) {
        case PAL_INDEXED: {
            ULONG best = 0;
            // Larger than the greatest possible distance, 3 * 255 * 255 = 195075, so the first
            // entry replaces it.
            LONG bestD = 0x7FFFFFFF;
            for (size_t i = 0; i < p.colors.size(); ++i) {
                ULONG c = p.colors[i];
                LONG dr = LONG((c >> 16) & 0xFF) - LONG((rgb >> 16) & 0xFF);
                LONG dg = LONG((c >> 8) & 0xFF) - LONG((rgb >> 8) & 0xFF);
                LONG db = LONG(c & 0xFF) - LONG(rgb & 0xFF);
                LONG d = dr * dr + dg * dg + db * db;
                // Strictly less, so among equally near colours the lowest index wins. An empty
                // palette yields index 0.
                if (d < bestD) {
                    bestD = d;
                    best = ULONG(i);
                }
            }
            return best;
        }
        case PAL_BITFIELDS:
            return MaskShiftPut((rgb >> 16) & 0xFF, p.masks[0]) | MaskShiftPut((rgb >> 8) & 0xFF, p.masks[1]) |
                   MaskShiftPut(rgb & 0xFF, p.masks[2]);
        case PAL_BGR: return SwapRedBlue(rgb);
        default: return rgb & 0xFFFFFF;
    }
}

Palette DefaultPalette(ULONG iFormat) {
    Palette p;
    ULONG bpp = BitsPerPixel(iFormat);
    if (bpp && bpp <= 8) {
        p.mode = PAL_INDEXED;
        ULONG n = 1u << bpp;
        for (ULONG i = 0; i < n; ++i) {
            // Spreads the greys evenly from black to white: 1 bpp gives 0 and 255, 4 bpp goes up
            // in steps of 17.
            ULONG g = i * 255 / (n - 1);
            p.colors.push_back(g << 16 | g << 8 | g);
        }
    } else if (bpp == 16) {
        p.mode = PAL_BITFIELDS;
        // Five bits each for red, green and blue; the top bit of the 16 belongs to no channel.
        p.masks[0] = 0x7C00;
        p.masks[1] = 0x03E0;
        p.masks[2] = 0x001F;
    } else {
        p.mode = PAL_RGB;  // bytes blue, green, red in memory: 0x00RRGGBB read little-endian
    }
    return p;
}

Xlate::~Xlate() { gXlates.Remove(this); }

// Lookup and cast both take the XLATEOBJ's address for the Xlate's own, so xo has to stay at the
// very start of Xlate.
Xlate* XlateFromObj(XLATEOBJ* pxlo) {
    return pxlo && gXlates.Has(pxlo) ? reinterpret_cast<Xlate*>(pxlo) : nullptr;
}

void XlateInit(Xlate& x, const Palette& src, const Palette& dst) {
    x.src = src;
    x.dst = dst;
    x.xo.iSrcType = USHORT(src.mode);
    x.xo.iDstType = USHORT(dst.mode);
    x.table.clear();
    bool same = src.mode == dst.mode && src.colors == dst.colors && src.masks[0] == dst.masks[0] &&
                src.masks[1] == dst.masks[1] && src.masks[2] == dst.masks[2];
    if (src.mode == PAL_INDEXED) {
        // The nearest-colour search runs once per source index here, so translating a pixel later
        // is a plain table read.
        for (ULONG c : src.colors) x.table.push_back(PaletteFromRgb(dst, c & 0xFFFFFF));
    }
    x.xo.flXlate = 0;
    if (!x.table.empty()) x.xo.flXlate |= XO_TABLE;
    // Starts false without a table, so a source that is not indexed counts as trivial only when
    // both palettes are the same.
    bool identity = !x.table.empty();
    for (size_t i = 0; i < x.table.size(); ++i) identity = identity && x.table[i] == i;
    if (same || identity) x.xo.flXlate |= XO_TRIVIAL;
    if (dst.mode == PAL_INDEXED && dst.colors.size() == 2) x.xo.flXlate |= XO_TO_MONO;
    x.xo.cEntries = ULONG(x.table.size());
    // Points into x.table's storage: growing the table afterwards, or copying the Xlate, would
    // leave this pointer aimed at the wrong memory.
    x.xo.pulXlate = x.table.empty() ? nullptr : x.table.data();
    gXlates.Add(&x);
}

}  // namespace zr::gdi

using namespace zr::gdi;

ZRAPI HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen,
                                FLONG flBlue) {
    if (iMode != PAL_INDEXED && iMode != PAL_BITFIELDS && iMode != PAL_RGB && iMode != PAL_BGR) return nullptr;
    // An indexed palette needs 1 to 65536 colours, so none made here is empty. The other modes
    // ignore the colour list.
    if (iMode == PAL_INDEXED && (cColors == 0 || cColors > 0x10000 || !pulColors)) return nullptr;
    if (AllocShouldFail()) return nullptr;
    auto* p = new Palette;
    p->mode = iMode;
    if (iMode == PAL_INDEXED) p->colors.assign(pulColors, pulColors + cColors);
    p->masks[0] = flRed;
    p->masks[1] = flGreen;
    p->masks[2] = flBlue;
    gPalettes.Add(p);
    Log("EngCreatePalette mode=" + Hex(iMode) + " colors=" + std::to_string(cColors));
    return reinterpret_cast<HPALETTE>(p);
}

ZRAPI BOOL EngDeletePalette(HPALETTE hpal) {
    Palette* p = PaletteFromHandle(hpal);
    if (!p) return FALSE;
    gPalettes.Remove(p);
    delete p;
    return TRUE;
}

ZRAPI ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor) {
    // The cheapest routes come first: no object or a trivial one passes the colour through, and a
    // table is read from the public fields without a registry lookup.
    if (!pxlo || (pxlo->flXlate & XO_TRIVIAL)) return iColor;
    if ((pxlo->flXlate & XO_TABLE) && pxlo->pulXlate && pxlo->cEntries)
        return pxlo->pulXlate[iColor % pxlo->cEntries];
    Xlate* x = XlateFromObj(pxlo);
    if (!x) return iColor;
    // Sources without a table go through RGB: 0x7C00 in 5-5-5 becomes 0xFF0000, which a PAL_BGR
    // target stores as 0x0000FF.
    return PaletteFromRgb(x->dst, PaletteToRgb(x->src, iColor));
}

// Palette entries come back as 0x00RRGGBB (the layout of an RGBQUAD read as a ULONG);
// bit fields as the three masks red, green, blue.
ZRAPI ULONG XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal) {
    // With a null pPal the result is the number of entries to make room for; otherwise at most
    // cPal entries are copied and the number copied is returned.
    Xlate* x = XlateFromObj(pxlo);
    if (!x) return 0;
    const Palette* p = nullptr;
    switch (iPal) {
        case XO_SRCPALETTE: p = &x->src; break;
        case XO_DESTPALETTE:
        case XO_DESTDCPALETTE: p = &x->dst; break;
        case XO_SRCBITFIELDS:
        case XO_DESTBITFIELDS: {
            const Palette& b = iPal == XO_SRCBITFIELDS ? x->src : x->dst;
            ULONG masks[3] = {b.masks[0], b.masks[1], b.masks[2]};
            // RGB and BGR palettes have fixed channel positions, so their masks are given here
            // whatever the palette stores. An indexed palette has none and returns 0.
            if (b.mode == PAL_BGR) {
                masks[0] = 0x0000FF, masks[1] = 0x00FF00, masks[2] = 0xFF0000;
            } else if (b.mode == PAL_RGB) {
                masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
            } else if (b.mode != PAL_BITFIELDS) {
                return 0;
            }
            if (!pPal) return 3;
            ULONG n = cPal < 3 ? cPal : 3;
            for (ULONG i = 0; i < n; ++i) pPal[i] = masks[i];
            return n;
        }
        default: return 0;
    }
    if (p->mode != PAL_INDEXED) return 0;
    if (!pPal) return ULONG(p->colors.size());
    ULONG n = cPal < p->colors.size() ? cPal : ULONG(p->colors.size());
    for (ULONG i = 0; i < n; ++i) pPal[i] = p->colors[i];
    return n;
}
