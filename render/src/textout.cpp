// Text on the plane path: glyph bitmaps are ORed into a 1-bit mask the size of the text
// bounds, and the mask is painted with the foreground brush through the raster entry, so that
// text takes the same masked brush fills as every other drawing.
#include "textout.h"

#include <algorithm>
#include <cstdlib>

#include "cliprects.h"
#include "planerop.h"
#include "platform.h"

const BYTE startmaskdata[8] = {0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
const BYTE lastmaskdata[8] = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};

namespace {

constexpr ROP4 ROP4_TEXT_PAINT = 0xAAF0;      // the brush where the mask is set
constexpr ROP4 ROP4_TEXT_OVERPRINT = 0xAAA0;  // the brush's ink added where the mask is set

PDEV* DeviceOf(SURFOBJ* so) {
    if (!so || so->iType != STYPE_DEVICE) return nullptr;
    auto* p = reinterpret_cast<PDEV*>(so->dhpdev);
    return bValidatePDEV(p) ? p : nullptr;
}

// Eight glyph bits starting at bit index i of a row of n bytes; bits outside the row are 0.
BYTE GlyphByte(const BYTE* row, LONG n, LONG i) {
    auto at = [&](LONG k) -> unsigned { return k >= 0 && k < n ? row[k] : 0u; };
    const LONG k = i >> 3;  // arithmetic: floor for negative indexes
    const unsigned s = unsigned(i & 7);
    return BYTE(((at(k) << 8 | at(k + 1)) << s) >> 8);
}

// The mask being gathered: its bitmap and its origin on the surface.
struct TextMask {
    BYTE* bits = nullptr;
    HBITMAP bmp = nullptr;
    SURFOBJ* so = nullptr;
    POINTL origin{};
    RECTL bounds{};

    BOOL Make(PDEV* p, const RECTL& textBounds) {
        bounds = textBounds;
        origin = POINTL{bounds.left & ~LONG(31), bounds.top};
        const LONG right = (bounds.right + 31) & ~LONG(31);
        const LONG width = right - origin.x, height = bounds.bottom - bounds.top;
        if (width <= 0 || height <= 0) return FALSE;
        bits = static_cast<BYTE*>(RdAllocMem(ULONG(width / 8) * ULONG(height)));
        if (!bits) return FALSE;
        bmp = EngCreateBitmap(SIZEL{width, height}, width / 8, BMF_1BPP, BMF_TOPDOWN, bits);
        if (!bmp) return FALSE;
        so = EngLockSurface(reinterpret_cast<HSURF>(bmp));
        if (!so) return FALSE;
        so->dhpdev = reinterpret_cast<DHPDEV>(p);
        return TRUE;
    }
    ~TextMask() {
        if (so) EngUnlockSurface(so);
        if (bmp) EngDeleteSurface(reinterpret_cast<HSURF>(bmp));
        RdFreeMemAndClear(bits);
    }
};

// One walk of the string against one clip rectangle, cut to the mask's bounds: a glyph may
// reach past the string's background box (an italic overhang does), the mask does not.
BOOL GatherGlyphs(STROBJ* pstro, FONTOBJ* pfo, const RECTL& clipRect, TextMask& mask) {
    RECTL clip;
    if (!PnIntersectRect(&clip, &clipRect, &mask.bounds, nullptr, nullptr)) return TRUE;
    ULONG count = 0;
    GLYPHPOS* gp = nullptr;
    BOOL more = FALSE;
    const bool own = pstro->pgp != nullptr;
    if (own) {
        count = pstro->cGlyphs;
        gp = pstro->pgp;
    } else {
        STROBJ_vEnumStart(pstro);
    }
    bool first = true;
    POINTL pen{};
    const FLONG accel = pstro->flAccel;
    do {
        if (!own) {
            more = STROBJ_bEnum(pstro, &count, &gp);
            if (more == BOOL(DDI_ERROR)) return FALSE;
        }
        for (ULONG i = 0; i < count && gp; ++i) {
            GLYPHBITS* gb = nullptr;
            if (pfo) {
                GLYPHDATA* gd = nullptr;
                HGLYPH hg = gp[i].hg;
                if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&gd)) != 1 || !gd)
                    return FALSE;
                gb = gd->gdf.pgb;
            } else if (gp[i].pgdf) {
                gb = gp[i].pgdf->pgb;
            }
            if (first || (pstro->ulCharInc == 0 && !(accel & SO_CHAR_INC_EQUAL_BM_BASE))) pen = gp[i].ptl;
            first = false;
            if (!gb) continue;
            const RECTL glyph{pen.x + gb->ptlOrigin.x, pen.y + gb->ptlOrigin.y,
                              pen.x + gb->ptlOrigin.x + gb->sizlBitmap.cx, pen.y + gb->ptlOrigin.y + gb->sizlBitmap.cy};
            RECTL cut;
            if (PnIntersectRect(&cut, &glyph, &clip, nullptr, nullptr)) {
                const RECTL g{glyph.left - mask.origin.x, glyph.top - mask.origin.y, glyph.right - mask.origin.x,
                              glyph.bottom - mask.origin.y};
                const RECTL c{cut.left - mask.origin.x, cut.top - mask.origin.y, cut.right - mask.origin.x,
                              cut.bottom - mask.origin.y};
                CopyTextBmp4(gb->aj, &c, mask.so, &g);
            }
            // The pen moves by the fixed increment or the glyph's own size along the string's
            // direction.
            LONG ax = 0, ay = 0;
            if (pstro->ulCharInc) {
                ax = ay = LONG(pstro->ulCharInc);
            } else if (accel & SO_CHAR_INC_EQUAL_BM_BASE) {
                ax = gb->sizlBitmap.cx;
                ay = gb->sizlBitmap.cy;
            }
            if (!(accel & SO_HORIZONTAL)) ax = 0;
            if (!(accel & SO_VERTICAL)) ay = 0;
            if (accel & SO_REVERSED) ax = -ax, ay = -ay;
            pen.x += ax;
            pen.y += ay;
        }
    } while (more);
    return TRUE;
}

// Every clip rectangle that gathers glyphs, in enumeration order.
template <class F>
BOOL ForEachGatherRect(CLIPOBJ* pco, const RECTL& background, F f) {
    if (!pco || pco->iDComplexity == DC_TRIVIAL) return f(background);
    if (pco->iDComplexity == DC_RECT ||
        CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_ANY, 0) == 0xFFFFFFFF)
        return f(pco->rclBounds);
    return EnumClipRects(pco, f);
}

}  // namespace

BOOL CopyTextBmp4(const BYTE* glyphBits, const RECTL* clipped, SURFOBJ* mask, const RECTL* glyph) {
    if (!glyphBits || !clipped || !mask || !glyph || !mask->pvScan0) return TRUE;
    const LONG gstep = (glyph->right - glyph->left + 7) / 8;
    // Only pixels of both the glyph and the mask are copied, whatever rectangle the caller cut.
    const LONG l = std::max({clipped->left, glyph->left, LONG(0)});
    const LONG r = std::min({clipped->right, glyph->right, mask->sizlBitmap.cx, std::abs(mask->lDelta) * 8});
    const LONG top = std::max({clipped->top, glyph->top, LONG(0)});
    const LONG bottom = std::min({clipped->bottom, glyph->bottom, std::abs(mask->sizlBitmap.cy)});
    if (l >= r) return TRUE;
    const LONG firstByte = l >> 3, lastByte = (r - 1) >> 3;
    for (LONG y = top; y < bottom; ++y) {
        const BYTE* g = glyphBits + (y - glyph->top) * gstep;
        BYTE* m = static_cast<BYTE*>(mask->pvScan0) + y * mask->lDelta;
        for (LONG b = firstByte; b <= lastByte; ++b) {
            BYTE v = GlyphByte(g, gstep, b * 8 - glyph->left);
            if (b == firstByte) v &= startmaskdata[l & 7];
            if (b == lastByte) v &= lastmaskdata[(r - 1) & 7];
            m[b] |= v;
        }
    }
    return TRUE;
}

BOOL RasTextOut2(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                 BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* brushOrg, MIX mix) {
    PDEV* p = DeviceOf(pso);
    if (!p || !pstro) return FALSE;
    RECTL bounds = pstro->rclBkGround;
    if (pco) bounds = RECTL{std::max(bounds.left, pco->rclBounds.left), std::max(bounds.top, pco->rclBounds.top),
                            std::min(bounds.right, pco->rclBounds.right), std::min(bounds.bottom, pco->rclBounds.bottom)};
    if (bounds.right < bounds.left || bounds.bottom < bounds.top) return FALSE;

    TextMask mask;
    const bool empty = bounds.right == bounds.left || bounds.bottom == bounds.top;
    if (!empty && !mask.Make(p, bounds)) return FALSE;
    if (!empty && !ForEachGatherRect(pco, pstro->rclBkGround, [&](const RECTL& clip) {
            return GatherGlyphs(pstro, pfo, clip, mask);
        }))
        return FALSE;

    if (pboOpaque && prclOpaque) {
        RECTL r = *prclOpaque;
        if (!DrvBitBltImpl(pso, nullptr, nullptr, pco, nullptr, &r, nullptr, nullptr, pboOpaque, brushOrg,
                           MixToRop4(mix)))
            return FALSE;
    }
    const bool overprint = pboFore && pboFore->iSolidColor == 0 && (Priv(p).OverPrint & 1);
    const ROP4 rop4 = overprint ? ROP4_TEXT_OVERPRINT : ROP4_TEXT_PAINT;
    BOOL ok = TRUE;
    if (!empty) {
        // The glyphs are painted at their own place; underline and strike-out rectangles are
        // filled on their own below, so that they neither clip nor move the glyphs.
        RECTL dst = bounds;
        POINTL maskOrg{bounds.left - mask.origin.x, 0};
        ok = DrvBitBltImpl(pso, nullptr, mask.so, pco, nullptr, &dst, nullptr, &maskOrg, pboFore, brushOrg, rop4);
    }
    // The extra rectangles end with an empty one.
    const ROP4 fill = ROP4((rop4 & 0xFF) | (rop4 & 0xFF) << 8);
    for (RECTL* e = prclExtra; ok && e && (e->left != e->right || e->top != e->bottom); ++e) {
        RECTL r = *e;
        if (r.left < r.right && r.top < r.bottom)
            ok = DrvBitBltImpl(pso, nullptr, nullptr, pco, nullptr, &r, nullptr, nullptr, pboFore, brushOrg, fill);
    }
    return ok;
}

BOOL DrvTextOutImpl(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                    BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* brushOrg, MIX mix) {
    auto* p = pso ? reinterpret_cast<PDEV*>(pso->dhpdev) : nullptr;
    const bool banding = !bValidatePDEV(p) || IsBandingPath(p);
    if (banding) return EngTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, brushOrg, mix);
    if (pso->iType != STYPE_DEVICE) return TRUE;  // memory bitmaps of the plane path are not drawn
    return RasTextOut2(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, brushOrg, mix);
}
