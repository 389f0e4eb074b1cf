// Brush fills of page-plane rectangles: solid colours through the driver's dithered tiles,
// pattern brushes through the colour module, either through a mask choosing between the
// foreground and the background code.
#include "fills.h"

#include <algorithm>
#include <cstring>

#include "planerop.h"
#include "platform.h"
#include "rotate.h"

namespace {

constexpr ULONG SOLID_NONE = 0xFFFFFFFF;

PDEV* DeviceOf(SURFOBJ* so) {
    auto* p = so ? reinterpret_cast<PDEV*>(so->dhpdev) : nullptr;
    return bValidatePDEV(p) ? p : nullptr;
}

bool CodeHalfAccepted(ULONG c) { return c != 0 && (c & 0x88) != 0; }

REALIZEDBRUSH* EngineRealization(BRUSHOBJ* pbo) {
    if (pbo->pvRbrush) return static_cast<REALIZEDBRUSH*>(pbo->pvRbrush);
    if (pbo->iSolidColor == SOLID_NONE) return static_cast<REALIZEDBRUSH*>(BRUSHOBJ_pvGetRbrush(pbo));
    return nullptr;
}

// The solid-colour realisation, through the PDEV's one-brush cache. Black filled by PATCOPY or
// by the AND mode is four-colour black; the cache marks that case with a colour no real colour
// has.
REALIZEDBRUSH* SolidRealization(PDEV* p, ULONG c, ULONG code, bool color) {
    auto* cached = reinterpret_cast<REALIZEDBRUSH*>(p->brushCache);
    const bool fourBlack = color && c == 0 && (code == 0xA0A0 || code == 0x8484);
    if (fourBlack) {
        p->fourColorBlack = 1;
        if (cached && p->brushCacheColor == FOUR_BLACK_CACHED) return cached;
        REALIZEDBRUSH* rb = RealizeSolidBrush(p, c | 0xC0000000);
        if (rb) p->brushCacheColor = FOUR_BLACK_CACHED;
        return rb;
    }
    if (cached && p->brushCacheColor == LONG(c)) return cached;
    REALIZEDBRUSH* rb = RealizeSolidBrush(p, c | 0x80000000);
    if (rb) p->brushCacheColor = LONG(c);
    return rb;
}

// A plane's tile: the matrix height and DITHER_TIMES x matrix width / 8 bytes a row.
struct Tile {
    const BYTE* bits = nullptr;
    LONG rowBytes = 0;
    LONG rows = 0;
};

Tile TileOf(const PDEV* p, const REALIZEDBRUSH* rb, int plane, bool color) {
    const DitherRecord& rec = p->dither[color ? DITHER_COLOR : DITHER_MONO];
    const DWORD* times = color ? p->repeatColor : p->repeatMono;
    const DitherPlane& pl = rec.plane[plane];
    Tile t;
    if (!rb->level[plane]) return t;
    t.rowBytes = LONG((times ? times[plane] : 1) * pl.width / 8);
    t.rows = LONG(pl.height);
    if (t.rowBytes > 0 && t.rows > 0) t.bits = reinterpret_cast<const BYTE*>(rb) + rb->tileOffset[plane];
    return t;
}

BYTE EdgeMask(LONG byteIndex, LONG left, LONG right) {
    BYTE m = 0xFF;
    if (byteIndex == left >> 3) m &= BYTE(0xFF >> (left & 7));
    if (byteIndex == (right - 1) >> 3) m &= BYTE(0xFF << (7 - ((right - 1) & 7)));
    return m;
}

// The mask as read for the fill: turned into the page's orientation when the page is turned.
struct MaskView {
    const BYTE* bits = nullptr;
    LONG delta = 0;
    LONG cx = 0, cy = 0;
    POINTL origin{};
    BYTE* owned = nullptr;

    bool Bit(LONG x, LONG y) const {
        if (!bits || x < 0 || y < 0 || x >= cx || y >= cy) return false;
        return (bits[y * delta + (x >> 3)] >> (7 - (x & 7))) & 1;
    }
};

// Eight mask bits lined up with plane byte b of row y.
BYTE MaskByte(const MaskView& m, LONG b, LONG left, LONG maskRow) {
    BYTE out = 0;
    for (int i = 0; i < 8; ++i) {
        LONG x = b * 8 + i;
        if (m.Bit(m.origin.x + x - left, maskRow)) out |= BYTE(0x80 >> i);
    }
    return out;
}

void ClearRect(PDEV* p, const RECTL& r, int firstPlane) {
    for (int i = firstPlane; i < PLANE_COUNT; ++i) {
        if (!p->planes[i]) continue;
        for (LONG y = r.top; y < r.bottom; ++y) {
            BYTE* row = p->planes[i] + size_t(y) * p->bytesPerLine;
            for (LONG b = r.left >> 3; b <= (r.right - 1) >> 3; ++b) row[b] &= BYTE(~EdgeMask(b, r.left, r.right));
        }
    }
}

void BrushLoop(PDEV* p, const MaskView* mask, const RECTL& r, const REALIZEDBRUSH* rb, ULONG code, bool color) {
    const bool doubled = Is600x1200(p);
    // A code works on each bit alone: its result for the four bit pairs (operand, destination),
    // as byte masks, serves every byte of the fill.
    struct Truth {
        BYTE t11, t10, t01, t00;
        BYTE operator()(BYTE x, BYTE d) const {
            return BYTE((x & d & t11) | (x & ~d & t10) | (~x & d & t01) | (~x & ~d & t00));
        }
    };
    auto truth = [](ULONG c) {
        return Truth{OurRopByte(c, 0xFF, 0xFF), OurRopByte(c, 0xFF, 0x00), OurRopByte(c, 0x00, 0xFF),
                     OurRopByte(c, 0x00, 0x00)};
    };
    const Truth fg = truth(ForegroundCode(code)), bg = truth(BackgroundCode(code));
    // Where the mask is clear a background that keeps the destination changes nothing: such bytes
    // are not read at all (text leaves most of its box so).
    const bool bgKeeps = bg.t11 == 0xFF && bg.t01 == 0xFF && bg.t10 == 0 && bg.t00 == 0;
    // Without a mask, a code that does not read the destination writes whole bytes blind.
    const bool blind = !mask && bg.t11 == bg.t10 && bg.t01 == bg.t00;
    const LONG first = r.left >> 3, last = (r.right - 1) >> 3;
    const int firstPlane = color ? 0 : PLANE_K;
    Tile tiles[PLANE_COUNT];
    for (int i = firstPlane; i < PLANE_COUNT; ++i)
        if (p->planes[i]) tiles[i] = TileOf(p, rb, i, color);

    // Bytes from..to of row y of plane i; M, when there is a mask, its bytes lined up with them.
    auto piece = [&](int i, LONG y, LONG from, LONG to, const BYTE* M) {
        const Tile& t = tiles[i];
        BYTE* row = p->planes[i] + size_t(y) * p->bytesPerLine;
        const BYTE* tileRow = t.bits ? t.bits + (y % t.rows) * t.rowBytes : nullptr;
        LONG column = t.bits ? from % t.rowBytes : 0;
        for (LONG b = from; b <= to; ++b) {
            const BYTE P = tileRow ? tileRow[column] : 0;
            if (tileRow && ++column == t.rowBytes) column = 0;
            if (blind && b != first && b != last) {
                row[b] = bg(P, 0);
                continue;
            }
            const BYTE m = M ? M[b - from] : 0;
            if (M && !m && bgKeeps) continue;
            const BYTE D = row[b];
            BYTE res = bg(P, D);
            if (M) res = BYTE((fg(P, D) & m) | (res & ~m));
            const BYTE e = b == first || b == last ? EdgeMask(b, r.left, r.right) : BYTE(0xFF);
            row[b] = BYTE((res & e) | (D & ~e));
        }
    };

    if (!mask) {
        for (int i = firstPlane; i < PLANE_COUNT; ++i) {
            if (!p->planes[i]) continue;
            // Wide slanting lines arrive as a run of one-row rectangles, each a row below the last:
            // ask for the rows ahead now, so that the next calls find them in the cache.
            if (r.bottom - r.top <= 2)
                for (LONG y = r.bottom + 2; y < r.bottom + 6 && y < p->pageLines; ++y)
                    __builtin_prefetch(p->planes[i] + size_t(y) * p->bytesPerLine + first, 1);
            for (LONG y = r.top; y < r.bottom; ++y) piece(i, y, first, last, nullptr);
        }
        return;
    }
    // With a mask, each row's mask bytes are lined up once, a piece of the row at a time, and
    // serve all the planes.
    constexpr LONG kPiece = 256;
    BYTE M[kPiece];
    for (LONG y = r.top; y < r.bottom; ++y) {
        const LONG rel = y - r.top;
        const LONG maskRow = mask->origin.y + (doubled ? rel / 2 : rel);
        const BYTE* maskBits =
            mask->bits && maskRow >= 0 && maskRow < mask->cy ? mask->bits + maskRow * mask->delta : nullptr;
        for (LONG from = first; from <= last; from += kPiece) {
            const LONG to = std::min(last, from + kPiece - 1);
            for (LONG b = from; b <= to; ++b) {
                // The eight mask bits from bit o of the mask row: two bytes when they lie inside
                // it, bit by bit at its edges.
                const LONG o = mask->origin.x + b * 8 - r.left;
                BYTE m = 0;
                if (maskBits && o >= 0 && o + 8 <= mask->cx)
                    m = (o & 7) ? BYTE(maskBits[o >> 3] << (o & 7) | maskBits[(o >> 3) + 1] >> (8 - (o & 7)))
                                : maskBits[o >> 3];
                else if (maskBits)
                    m = MaskByte(*mask, b, r.left, maskRow);
                M[b - from] = m;
            }
            for (int i = firstPlane; i < PLANE_COUNT; ++i)
                if (p->planes[i]) piece(i, y, from, to, M);
        }
    }
}

bool MakeMaskView(PDEV* p, SURFOBJ* mask, POINTL* maskOrg, const RECTL& r, MaskView& v) {
    LONG delta = 0;
    POINTL origin = maskOrg ? *maskOrg : POINTL{0, 0};
    RECTL placement = r;
    if (Is600x1200(p)) placement.top /= 2, placement.bottom /= 2;
    BYTE* bits = RotateMaskBitmap(p, mask, &delta, &origin, &placement);
    if (!bits) return false;
    v.bits = bits;
    v.delta = delta;
    v.origin = origin;
    const bool own = bits == static_cast<BYTE*>(mask->pvScan0);
    if (own) {
        v.cx = mask->sizlBitmap.cx;
        v.cy = std::abs(mask->sizlBitmap.cy);
    } else {
        v.owned = bits;
        v.cx = delta * 8;
        v.cy = RotatedMaskRows(p, mask, &placement);
    }
    return true;
}

template <bool Color>
BOOL BrushBlt(SURFOBJ* trg, SURFOBJ* mask, XLATEOBJ* pxlo, RECTL* prcl, POINTL* maskOrg, BRUSHOBJ* pbo,
              POINTL* brushOrg, ULONG code) {
    PDEV* p = DeviceOf(trg);
    if (!trg || !pbo || !p) return FALSE;
    REALIZEDBRUSH* rb = EngineRealization(pbo);
    if (!rb && pbo->iSolidColor != SOLID_NONE) rb = SolidRealization(p, pbo->iSolidColor, code, Color);
    if (!rb) return FALSE;
    if (Color) p->planeUse |= rb->planeUse;
    if (pbo->iSolidColor == SOLID_NONE && !(rb->value & BRUSH_SOLID))
        return Color ? RasPnPatBlt_Color(trg, pxlo, prcl, pbo, brushOrg, code, nullptr)
                     : RasPnPatBlt_Mono(trg, pxlo, prcl, pbo, brushOrg, code, nullptr);
    if (!FillCodeAccepted(code, mask != nullptr)) return FALSE;
    if (!prcl) return TRUE;
    TranslateCoordinatesForRECTL(p, prcl);
    // Nothing outside the planes is touched, whatever the rectangle says.
    RECTL r{std::max(prcl->left, LONG(0)), std::max(prcl->top, LONG(0)), std::min(prcl->right, p->pageWidthPx),
            std::min(prcl->bottom, p->pageLines)};
    if (r.left >= r.right || r.top >= r.bottom) return TRUE;
    const ULONG bg = BackgroundCode(code);
    const bool white = (rb->value & 0xFFFFFF) == 0xFFFFFF && !rb->pattern && !rb->mask;
    if (!mask && (bg == 0x0C || (bg == 0x84 && white))) {
        ClearRect(p, r, Color ? 0 : PLANE_K);
        return TRUE;
    }
    MaskView view;
    if (mask) {
        // The mask is read from the caller's rectangle before clipping moved its edges.
        RECTL placement = *prcl;
        POINTL o = maskOrg ? *maskOrg : POINTL{0, 0};
        o.x += r.left - placement.left;
        o.y += (Is600x1200(p) ? (r.top - placement.top) / 2 : r.top - placement.top);
        // No mask turned for the page: nothing is drawn, and the caller learns it.
        if (!MakeMaskView(p, mask, &o, r, view)) return FALSE;
    }
    BrushLoop(p, mask ? &view : nullptr, r, rb, code, Color);
    if (view.owned) RdFreeMem(view.owned);
    return TRUE;
}

}  // namespace

bool FillCodeAccepted(ULONG code, bool masked) {
    const ULONG fg = ForegroundCode(code), bg = BackgroundCode(code);
    return CodeHalfAccepted(fg) && CodeHalfAccepted(bg) && (fg == bg || masked);
}

BOOL isPatBlt(BRUSHOBJ* pbo) {
    if (!pbo || pbo->iSolidColor != SOLID_NONE) return FALSE;
    REALIZEDBRUSH* rb = EngineRealization(pbo);
    return rb && !(rb->value & BRUSH_SOLID);
}

BOOL RasPnBrushBlt_Color(SURFOBJ* trg, SURFOBJ* mask, XLATEOBJ* pxlo, RECTL* prcl, POINTL* maskOrg, BRUSHOBJ* pbo,
                         POINTL* brushOrg, ULONG code) {
    return BrushBlt<true>(trg, mask, pxlo, prcl, maskOrg, pbo, brushOrg, code);
}

BOOL RasPnBrushBlt_Mono(SURFOBJ* trg, SURFOBJ* mask, XLATEOBJ* pxlo, RECTL* prcl, POINTL* maskOrg, BRUSHOBJ* pbo,
                        POINTL* brushOrg, ULONG code) {
    return BrushBlt<false>(trg, mask, pxlo, prcl, maskOrg, pbo, brushOrg, code);
}

BOOL RasPnBrushBlt2(SURFOBJ* trg, SURFOBJ* mask, XLATEOBJ* pxlo, RECTL* prcl, POINTL* maskOrg, BRUSHOBJ* pbo,
                    POINTL* brushOrg, ULONG code) {
    PDEV* p = DeviceOf(trg);
    if (p && IsColorMode(p)) return RasPnBrushBlt_Color(trg, mask, pxlo, prcl, maskOrg, pbo, brushOrg, code);
    return RasPnBrushBlt_Mono(trg, mask, pxlo, prcl, maskOrg, pbo, brushOrg, code);
}

BOOL RasPnPatBlt2(SURFOBJ* trg, XLATEOBJ* pxlo, RECTL* prcl, BRUSHOBJ* pbo, POINTL* brushOrg, ULONG code,
                  PATBLTINFO* info) {
    PDEV* p = DeviceOf(trg);
    if (p && IsColorMode(p)) return RasPnPatBlt_Color(trg, pxlo, prcl, pbo, brushOrg, code, info);
    return RasPnPatBlt_Mono(trg, pxlo, prcl, pbo, brushOrg, code, info);
}
