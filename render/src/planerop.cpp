// The plane path's raster operations: every GDI operation is applied as its dual in ink,
// because a set plane bit is ink while GDI counts a set bit as white.
#include "planerop.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "bandrop.h"
#include "cliprects.h"
#include "fills.h"
#include "platform.h"

namespace {

// Pairs of a GDI ROP3 and the plane code of its dual. In codes that use an operand, 0x80 marks the
// pattern and its absence the source: 0xA0 (pattern AND destination) gives 0xA0 and 0x88 (source
// AND destination) gives 0x20, and both mean OR in ink. Operations that combine pattern and source
// have no row.
constexpr std::pair<BYTE, BYTE> kOurRops[] = {
    {0x00, 0x08}, {0x05, 0x91}, {0x0A, 0xE2}, {0x0F, 0xC4}, {0x11, 0x11}, {0x22, 0x62}, {0x33, 0x44},
    {0x44, 0x53}, {0x50, 0xD3}, {0x55, 0x0D}, {0x5A, 0xB6}, {0x5F, 0xA7}, {0x66, 0x36}, {0x77, 0x27},
    {0x88, 0x20}, {0x99, 0x31}, {0xA0, 0xA0}, {0xA5, 0xB1}, {0xAA, 0x0A}, {0xAF, 0xD4}, {0xBB, 0x54},
    {0xCC, 0x04}, {0xDD, 0x65}, {0xEE, 0x16}, {0xF0, 0x84}, {0xF5, 0xE5}, {0xFA, 0x96}, {0xFF, 0x0C},
};

// Rops without a row stay 0. That can stand for "unsupported" because no code in the table is 0,
// and CombinedCode relies on it.
constexpr std::array<ULONG, 256> MakeOurRop() {
    std::array<ULONG, 256> t{};
    for (auto [rop3, code] : kOurRops) t[rop3] = code;
    return t;
}

// 0xB8 keeps the destination where the source bit is 1 and takes the pattern where it is 0; 0xE2
// does the reverse. Both need three operands, which a plane code cannot express, so DrvBitBltImpl
// turns them into a masked fill with ROP4_TEXT: pattern under set mask bits, destination
// elsewhere.
constexpr ULONG ROP4_SRC_CHOOSES_PATTERN = 0xB8B8;
constexpr ULONG ROP4_PATTERN_WHERE_WHITE = 0xE2E2;
constexpr ROP4 ROP4_TEXT = 0xAAF0;
// OR in ink for both halves. 0xA0 maps to itself in ulOurRop, so RasPaint2 can pass the same
// number as a ROP4.
constexpr ULONG CODE_AND_BLIT = 0xA0A0;
constexpr ULONG CODE_COPY = 0x0404;

// Answers a PDEV only for a device surface that carries a valid one. A bitmap gives null even when
// its dhpdev is set, and the callers take null as "not the page".
PDEV* DeviceOf(SURFOBJ* so) {
    if (!so || so->iType != STYPE_DEVICE) return nullptr;
    auto* p = reinterpret_cast<PDEV*>(so->dhpdev);
    return bValidatePDEV(p) ? p : nullptr;
}

bool AndBlit(const PDEV* p) { return p && (p->flags & PF_AND_BLIT); }

// Sets every bit of the rectangle's pixels, cut to the bitmap: white in the direct formats.
void FillWhite(SURFOBJ* so, RECTL r) {
    static constexpr int kBits[] = {0, 1, 4, 8, 16, 24, 32};
    // A format outside these six gives 0 bits, and nothing is written.
    const int bpp = so->iBitmapFormat >= 1 && so->iBitmapFormat <= 6 ? kBits[so->iBitmapFormat] : 0;
    r = RectCut(r, RECTL{0, 0, so->sizlBitmap.cx, std::abs(so->sizlBitmap.cy)});
    if (!bpp || r.left >= r.right || r.top >= r.bottom) return;
    for (LONG y = r.top; y < r.bottom; ++y) {
        BYTE* row = static_cast<BYTE*>(so->pvScan0) + int64_t(y) * so->lDelta;
        const int64_t first = int64_t(r.left) * bpp, end = int64_t(r.right) * bpp;
        for (int64_t bit = first; bit < end;) {
            // Whole bytes go through memset and the ragged ends bit by bit. At 1 bpp, columns 3 to
            // 19 set bits 3-7 singly, byte 1 at once, then bits 16-19 singly.
            if (bit % 8 == 0 && end - bit >= 8) {
                const int64_t bytes = (end - bit) / 8;
                std::memset(row + bit / 8, 0xFF, size_t(bytes));
                bit += bytes * 8;
            } else {
                row[bit / 8] |= BYTE(0x80 >> (bit % 8));
                ++bit;
            }
        }
    }
}

// Right and bottom edges are exclusive, so rectangles that merely share an edge do not touch.
bool Touches(const RECTL& a, const RECTL& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The arguments of one blit, kept together so that DrawClipped can repeat it for each clip piece.
// It only borrows its pointers, which must outlive the drawing.
struct BlitCall {
    SURFOBJ* trg;
    SURFOBJ* src;
    SURFOBJ* mask;
    XLATEOBJ* pxlo;
    POINTL* srcOrg;
    POINTL* maskOrg;
    BRUSHOBJ* pbo;
    POINTL* brushOrg;
    ULONG code;
    DWORD flags;

    // One rectangle of the clip: the target cut to it with the origins moved alike.
    BOOL Piece(const RECTL& target, const RECTL& clip) const {
        // Each piece shifts its own copies of the origins. Shifting the caller's would add up from
        // one piece to the next. A null origin is still passed on as null.
        POINTL so = srcOrg ? *srcOrg : POINTL{0, 0}, mo = maskOrg ? *maskOrg : POINTL{0, 0};
        RECTL r;
        PnIntersectRect(&r, &target, &clip, &so, &mo);
        return RasPnBitBlt2(trg, src, mask, pxlo, &r, srcOrg ? &so : nullptr, maskOrg ? &mo : nullptr, pbo,
                            brushOrg, code, flags);
    }
};

// A fill under a complex clip: the pattern record is built once for the clip bounds.
struct FillCall {
    SURFOBJ* trg;
    SURFOBJ* mask;
    XLATEOBJ* pxlo;
    POINTL* maskOrg;
    BRUSHOBJ* pbo;
    POINTL* brushOrg;
    ULONG code;
    PATBLTINFO* info;

    // An empty piece counts as drawn, so it does not make the whole fill fail.
    BOOL Draw(const RECTL& target, const RECTL& piece) const {
        POINTL mo = maskOrg ? *maskOrg : POINTL{0, 0};
        RECTL r;
        PnIntersectRect(&r, &target, &piece, nullptr, &mo);
        if (r.left >= r.right || r.top >= r.bottom) return TRUE;
        if (info) return RasPnPatBlt2(trg, pxlo, &r, pbo, brushOrg, code, info);
        return RasPnBrushBlt2(trg, mask, pxlo, &r, maskOrg ? &mo : nullptr, pbo, brushOrg, code);
    }
};

// Rows from top up to, but not including, bottom. A bottom of 0 means the column has no run yet,
// so the array must start out zeroed.
struct ColumnRun {
    LONG top, bottom;
};

// On a quarter-turned page the fill runs down columns of the planes: vertically adjacent clip
// rectangles are merged into one run per column.
BOOL FillByColumns(CLIPOBJ* pco, const RECTL& target, const FillCall& fill) {
    RECTL cut = RectCut(target, pco->rclBounds);
    if (cut.left >= cut.right || cut.top >= cut.bottom) return TRUE;
    const LONG width = cut.right - cut.left;
    auto* runs = static_cast<ColumnRun*>(RdAllocMem(ULONG(width) * sizeof(ColumnRun)));
    if (!runs) return FALSE;
    auto run = [&](LONG x, const ColumnRun& c) { return fill.Draw(target, RECTL{x, c.top, x + 1, c.bottom}); };
    // The merging needs each column's rectangles from top to bottom, hence the fixed direction.
    BOOL ok = ForEachClipRect(pco, CD_RIGHTDOWN, [&](const RECTL& r) {
        for (LONG x = std::max(r.left, cut.left); x < std::min(r.right, cut.right); ++x) {
            ColumnRun& c = runs[x - cut.left];
            // A rectangle that begins where the run ends only extends it; otherwise the old run is
            // drawn and a new one begins. With rows 0-10, 10-20 and 25-30 in one column, 0-20 is
            // drawn when 25 arrives and 25-30 in the loop below. A rectangle at row 0 of an
            // untouched column also skips this branch, its top being 0 already.
            if (c.bottom != r.top) {
                if (c.bottom != 0 && !run(x, c)) return FALSE;
                c.top = r.top;
            }
            c.bottom = r.bottom;
        }
        return TRUE;
    });
    // Draws the run still open in each column. After a failure nothing more is drawn, but the
    // array is still freed.
    for (LONG i = 0; ok && i < width; ++i)
        if (runs[i].bottom != 0) ok = run(cut.left + i, runs[i]);
    RdFreeMem(runs);
    return ok;
}

// Takes the fill by value, so that its info can be set here without changing the caller's. When no
// pattern record can be built, info is null and Draw takes the brush path instead of failing the
// fill.
BOOL ComplexFill(PDEV* p, CLIPOBJ* pco, const RECTL& target, FillCall fill) {
    PATBLTINFO* info = nullptr;
    if (isPatBlt(fill.pbo)) {
        info = static_cast<PATBLTINFO*>(RdAllocMem(sizeof(PATBLTINFO)));
        RECTL bounds = pco->rclBounds;
        if (info && !MakePatBltInfo(p, &bounds, fill.pbo, fill.code, fill.brushOrg, info)) {
            FreePatBltInfo(p, info);
            RdFreeMemAndClear(info);
        }
    }
    fill.info = info;
    BOOL ok;
    if (p && p->iTurned) {
        ok = FillByColumns(pco, target, fill);
    } else {
        ok = ForEachClipRect(pco, CD_ANY, [&](const RECTL& r) {
            // A rectangle wholly outside the clip bounds is passed over as a success, not a
            // failure.
            if (!Touches(r, pco->rclBounds)) return TRUE;
            return fill.Draw(target, RectCut(r, pco->rclBounds));
        });
    }
    // All pieces share the record, so it is released only after the last one.
    if (info) {
        FreePatBltInfo(p, info);
        RdFreeMem(info);
    }
    return ok;
}

// A null clip means unclipped. A rectangular clip is one Piece, a complex one a Piece for each
// enumerated rectangle that touches the bounds, and an unknown complexity fails.
BOOL DrawClipped(CLIPOBJ* pco, RECTL* prcl, const BlitCall& call) {
    const BYTE complexity = pco ? pco->iDComplexity : DC_TRIVIAL;
    switch (complexity) {
    case DC_TRIVIAL: {
        RECTL r = *prcl;
        return RasPnBitBlt2(call.trg, call.src, call.mask, call.pxlo, &r, call.srcOrg, call.maskOrg, call.pbo,
                            call.brushOrg, call.code, call.flags);
    }
    case DC_RECT: return call.Piece(*prcl, pco->rclBounds);
    case DC_COMPLEX:
        return ForEachClipRect(pco, CD_ANY, [&](const RECTL& r) {
            if (!Touches(r, pco->rclBounds)) return TRUE;
            return call.Piece(*prcl, RectCut(r, pco->rclBounds));
        });
    default: return FALSE;
    }
}

ULONG Rop3Code(ULONG rop3) { return ulOurRop[rop3 & 0xFF]; }

int BitsPerPixel(ULONG format) {
    static constexpr int kBits[] = {0, 1, 4, 8, 16, 24, 32};
    return format < 7 ? kBits[format] : 0;
}

// Bytes are put together lowest first, and at 4 bpp the left pixel is the high half of its byte.
// There is no 1-bpp case, so that format would read as 0; MakeMaskSurfaceFromSourceSurface handles
// it before coming here.
ULONG ReadPixel(const BYTE* row, LONG x, int bpp) {
    switch (bpp) {
    case 4: return (x & 1) ? row[x / 2] & 0xF : row[x / 2] >> 4;
    case 8: return row[x];
    case 16: return ULONG(row[2 * x]) | ULONG(row[2 * x + 1]) << 8;
    case 24: return ULONG(row[3 * x]) | ULONG(row[3 * x + 1]) << 8 | ULONG(row[3 * x + 2]) << 16;
    case 32: {
        DWORD v;
        std::memcpy(&v, row + 4 * x, 4);
        return v;
    }
    default: return 0;
    }
}

// After the engine copied a 1-bpp source into a 24-bpp bitmap, its pixels become pure black or
// white by the copied bit.
void CleanTwoTone(SURFOBJ* trg, const RECTL& r) {
    for (LONG y = r.top; y < r.bottom; ++y) {
        BYTE* row = static_cast<BYTE*>(trg->pvScan0) + y * trg->lDelta;
        for (LONG x = r.left; x < r.right; ++x) {
            // The lowest bit of the pixel's first byte decides: 1 turns the pixel black, 0 white.
            BYTE v = (row[3 * x] & 1) ? 0x00 : 0xFF;
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
        }
    }
}

}  // namespace

const std::array<ULONG, 256> ulOurRop = MakeOurRop();
// Indexed by the low four bits of a mix. R2_WHITE is 16 and so lands at index 0; R2_COPYPEN, 13,
// finds 0xF0, the plain pattern copy.
const std::array<BYTE, 16> Rop2ToRop3 = {0xFF, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A,
                                         0x5F, 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA};

// The halves change places: a ROP4 has its foreground rop in the low byte, the combined code has
// the foreground in the high one. 0xAAF0 becomes 0x840A. If either half has no code the result is
// 0, since half an operation cannot be drawn.
ULONG CombinedCode(ROP4 rop4) {
    ULONG combined = (Rop3Code(rop4 & 0xFF) << 8) | Rop3Code((rop4 >> 8) & 0xFF);
    return (combined < 0x100 || (combined & 0xFF) == 0) ? 0 : combined;
}

// The mix and the ROP4 both keep the foreground in the low byte, so nothing is swapped here:
// 0x0D0D gives 0xF0F0.
ROP4 MixToRop4(MIX mix) { return (ROP4(Rop2ToRop3[(mix >> 8) & 15]) << 8) | Rop2ToRop3[mix & 15]; }

// Bit 0x08 marks codes without an operand: full ink, no ink (0x0C) or the destination. In the
// others 0x40 inverts x first, and bits 4-5 choose copy, AND, OR or XNOR. Bit 0 inverts the result
// in both groups. For 0x53 with x 0xF0 and d 0xCC: ~x is 0x0F, AND d gives 0x0C, inverted 0xF3,
// which is x OR NOT d.
BYTE OurRopByte(ULONG code, BYTE x, BYTE d) {
    BYTE r;
    if (code & 0x08) {
        r = (code & 3) ? d : (code == 0x0C ? 0x00 : 0xFF);
    } else {
        if (code & 0x40) x = BYTE(~x);
        switch ((code >> 4) & 3) {
        case 0: r = x; break;
        case 1: r = x & d; break;
        case 2: r = x | d; break;
        default: r = BYTE(~(x ^ d)); break;
        }
    }
    return (code & 1) ? BYTE(~r) : r;
}

// The origins belong to the target's top left corner, so they move by as much as the clip cuts off
// there: target left 10, clip left 25 and source x 4 give source x 19. Cuts at the right or bottom
// leave them alone. An empty result is collapsed to zero size and answered with FALSE.
BOOL PnIntersectRect(RECTL* out, const RECTL* t, const RECTL* c, POINTL* so, POINTL* mo) {
    *out = RectCut(*t, *c);
    if (c->left > t->left) {
        if (so) so->x += c->left - t->left;
        if (mo) mo->x += c->left - t->left;
    }
    if (c->top > t->top) {
        if (so) so->y += c->top - t->top;
        if (mo) mo->y += c->top - t->top;
    }
    if (out->left < out->right && out->top < out->bottom) return TRUE;
    out->right = out->left;
    out->bottom = out->top;
    return FALSE;
}

// The probe colour has three different bytes, so a translation that swaps red and blue must change
// it. Without a translation, or at another depth than 24 bpp, the answer is FALSE.
BOOL CheckInvertRGB(SURFOBJ* pso, XLATEOBJ* pxlo) {
    return pso && pso->iBitmapFormat == BMF_24BPP && pxlo && XLATEOBJ_iXlate(pxlo, 0x123456) != 0x123456;
}

// Mask bits are set where the translated source colour is 0. Only a 1-bpp source looks at invert,
// and it ignores the translation; with invert TRUE its 0 bits become set mask bits, which matches
// the deeper formats.
void MakeMaskSurfaceFromSourceSurface(SURFOBJ* src, SURFOBJ* mask, XLATEOBJ* pxlo, BOOL invert) {
    if (!src || !mask || !src->pvScan0 || !mask->pvScan0) return;
    const LONG rows = std::min(std::abs(src->sizlBitmap.cy), std::abs(mask->sizlBitmap.cy));
    const LONG width = std::min(src->sizlBitmap.cx, mask->sizlBitmap.cx);
    const LONG maskStep = std::abs(mask->lDelta);
    for (LONG y = 0; y < rows; ++y) {
        const BYTE* s = static_cast<const BYTE*>(src->pvScan0) + y * src->lDelta;
        BYTE* m = static_cast<BYTE*>(mask->pvScan0) + y * mask->lDelta;
        if (src->iBitmapFormat == BMF_1BPP) {
            // Whole bytes are copied, so the shorter of the two strides limits the row.
            LONG n = std::min(std::abs(src->lDelta), maskStep);
            for (LONG i = 0; i < n; ++i) m[i] = invert ? BYTE(~s[i]) : s[i];
            continue;
        }
        const int bpp = BitsPerPixel(src->iBitmapFormat);
        std::memset(m, 0, size_t(maskStep));
        for (LONG x = 0; x < width; ++x) {
            ULONG c = ReadPixel(s, x, bpp);
            if (pxlo) c = XLATEOBJ_iXlate(pxlo, c);
            // The leftmost pixel is the top bit: pixel 10 sets 0x20 in byte 1.
            if (c == 0) m[x / 8] |= BYTE(0x80 >> (x % 8));
        }
    }
}

// Splits the work by operand: without a source it is a brush fill, with one a stretch at equal
// size. A null prcl is the probe that callers make before drawing; with a source it stands for the
// whole source rectangle.
BOOL RasPnBitBlt2(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, XLATEOBJ* pxlo, RECTL* prcl, POINTL* srcOrg,
                  POINTL* maskOrg, BRUSHOBJ* pbo, POINTL* brushOrg, ULONG code, DWORD flags) {
    if (!src) {
        BRUSHOBJ substitute{0, nullptr, 0};
        if (!pbo) {
            // Only full ink and destination invert may come without a brush, as neither reads an
            // operand. The empty substitute just gives the fill an object to point at.
            if (code != 0x0808 && code != 0x0D0D) return FALSE;
            pbo = &substitute;
        }
        return RasPnBrushBlt2(trg, mask, pxlo, prcl, maskOrg, pbo, brushOrg, code);
    }
    if (!trg) return FALSE;
    RECTL srcRect, clipped{};
    if (prcl) {
        POINTL o = srcOrg ? *srcOrg : POINTL{0, 0};
        srcRect = RECTL{o.x, o.y, o.x + std::abs(prcl->right - prcl->left), o.y + std::abs(prcl->bottom - prcl->top)};
        clipped = *prcl;
        // Negative edges are cut in the separate rectangle only. prcl and srcRect keep their full,
        // equal sizes, so the scale between them stays 1:1.
        clipped.left = std::max(clipped.left, LONG(0));
        clipped.top = std::max(clipped.top, LONG(0));
    } else {
        srcRect = RECTL{0, 0, src->sizlBitmap.cx, std::abs(src->sizlBitmap.cy)};
    }
    return RasPnStretchBlt(trg, src, mask, pxlo, prcl, &srcRect, &clipped, maskOrg, pbo, code, flags);
}

// pco limits the drawing on the planes, while engClip serves only for calls handed to the engine.
// The operation is probed with a null rectangle first, so a refused one returns FALSE before any
// clip piece is drawn.
BOOL RasBitBlt2(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, CLIPOBJ* engClip, XLATEOBJ* pxlo,
                RECTL* prcl, POINTL* srcOrg, POINTL* maskOrg, BRUSHOBJ* pbo, POINTL* brushOrg, ROP4 rop4) {
    PDEV* p = DeviceOf(trg);
    if (!p) {
        PDEV* q = DeviceOf(src);
        // 0xA8 is destination AND (pattern OR source). It replaces the caller's ROP when an
        // AND-blit device in a colour mode is the source for a bitmap.
        if (AndBlit(q) && Priv(q).ColorMode != 0) rop4 = 0xA8A8;
        return EngBitBlt(trg, src, mask, engClip, pxlo, prcl, srcOrg, maskOrg, pbo, brushOrg, rop4);
    }
    const ULONG code = AndBlit(p) ? CODE_AND_BLIT : CombinedCode(rop4);
    const DWORD flags = CheckInvertRGB(src, pxlo) ? 0u : DWORD(OPF_NOT_INVERTED_RGB);
    if (!RasPnBitBlt2(trg, src, mask, pxlo, nullptr, srcOrg, maskOrg, pbo, brushOrg, code, flags)) return FALSE;
    if (!mask) maskOrg = nullptr;
    // A trivial translation changes no colour, so the pieces are drawn without one.
    if (pxlo && (pxlo->flXlate & XO_TRIVIAL)) pxlo = nullptr;
    const BlitCall call{trg, src, mask, pxlo, srcOrg, maskOrg, pbo, brushOrg, code, flags};
    // Source-less brush fills under a complex clip take their own route, where one pattern record
    // serves all pieces and a turned page is filled by columns.
    if (pco && pco->iDComplexity == DC_COMPLEX && pbo && !src)
        return ComplexFill(p, pco, *prcl, FillCall{trg, mask, pxlo, maskOrg, pbo, brushOrg, code, nullptr});
    return DrawClipped(pco, prcl, call);
}

// Unlike RasBitBlt2, a refused probe is no failure here: the copy falls through to EngCopyBits. A
// target that is not the page goes there as well.
BOOL RasCopyBits2(SURFOBJ* trg, SURFOBJ* src, CLIPOBJ* pco, CLIPOBJ* engClip, XLATEOBJ* pxlo, RECTL* prcl,
                  POINTL* srcOrg) {
    PDEV* p = DeviceOf(trg);
    if (!p) {
        PDEV* q = trg ? reinterpret_cast<PDEV*>(trg->dhpdev) : nullptr;
        // A bitmap whose PDEV is in a colour mode gets the engine's result unchanged, without the
        // black and white clean-up below.
        if (bValidatePDEV(q) && Priv(q).ColorMode != 0) return EngCopyBits(trg, src, engClip, pxlo, prcl, srcOrg);
    }
    const DWORD flags = CheckInvertRGB(src, pxlo) ? 0u : DWORD(OPF_NOT_INVERTED_RGB);
    if (pxlo && (pxlo->flXlate & XO_TRIVIAL)) pxlo = nullptr;
    const ULONG code = AndBlit(p) ? CODE_AND_BLIT : CODE_COPY;
    if (p && RasPnBitBlt2(trg, src, nullptr, pxlo, nullptr, srcOrg, nullptr, nullptr, nullptr, code, flags))
        return DrawClipped(pco, prcl, BlitCall{trg, src, nullptr, pxlo, srcOrg, nullptr, nullptr, nullptr, code, flags});
    BOOL ok = EngCopyBits(trg, src, engClip, pxlo, prcl, srcOrg);
    // Only an untranslated 1-bpp source qualifies. A translation that is still set here has chosen
    // real colours, which must not be forced to black and white.
    if (ok && trg && trg->pvScan0 && trg->iBitmapFormat == BMF_24BPP && src && src->iBitmapFormat == BMF_1BPP &&
        !pxlo && prcl) {
        RECTL r = *prcl;
        if (pco && pco->iDComplexity != DC_TRIVIAL) r = RectCut(r, pco->rclBounds);
        // CleanTwoTone writes without bounds checks of its own, so the rectangle must lie inside
        // the bitmap.
        r = RectCut(r, RECTL{0, 0, trg->sizlBitmap.cx, std::abs(trg->sizlBitmap.cy)});
        if (r.left < r.right && r.top < r.bottom) CleanTwoTone(trg, r);
    }
    return ok;
}

// A paint is a bit block transfer with neither source nor mask. It covers the clip bounds, or the
// whole surface when the clip is null or its bounds are empty, and goes through DrvBitBltImpl,
// which picks the path again.
BOOL RasPaint2(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* brushOrg, MIX mix) {
    RECTL r{0, 0, pso ? pso->sizlBitmap.cx : 0, pso ? pso->sizlBitmap.cy : 0};
    if (pco && pco->rclBounds.top < pco->rclBounds.bottom && pco->rclBounds.left < pco->rclBounds.right)
        r = pco->rclBounds;
    PDEV* p = DeviceOf(pso);
    ROP4 rop4 = AndBlit(p) ? CODE_AND_BLIT : MixToRop4(mix);
    return DrvBitBltImpl(pso, nullptr, nullptr, pco, nullptr, &r, nullptr, nullptr, pbo, brushOrg, rop4);
}

// Chooses the path in a fixed order: a band device first, with its clip converted; then bitmaps
// and the banding path; and last the planes. The two three-operand ROPs are rewritten only for the
// planes, so the other paths get them as they came.
BOOL DrvBitBltImpl(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prcl,
                   POINTL* srcOrg, POINTL* maskOrg, BRUSHOBJ* pbo, POINTL* brushOrg, ROP4 rop4) {
    if (PDEV* band = BandDeviceOf(trg))
        return WithBandClip(band, prcl, pco, [&](CLIPOBJ* converted) {
            return RasBitBlt(trg, src, mask, converted, pco, pxlo, prcl, srcOrg, maskOrg, pbo, brushOrg, rop4);
        });
    PDEV* p = DeviceOf(trg);
    if (!p || IsBandingPath(p)) {
        // A bitmap drawn while the banding path renders still takes the AND-blit ROP.
        if (BandingPdevOf(trg) || BandingPdevOf(src))
            return RasBitBlt(trg, src, mask, nullptr, pco, pxlo, prcl, srcOrg, maskOrg, pbo, brushOrg, rop4);
        return EngBitBlt(trg, src, mask, pco, pxlo, prcl, srcOrg, maskOrg, pbo, brushOrg, rop4);
    }
    if (rop4 == ROP4_SRC_CHOOSES_PATTERN && src) {
        SIZEL size{src->sizlBitmap.cx, std::abs(src->sizlBitmap.cy)};
        // Without the mask nothing can be drawn: the call fails rather than pass with nothing drawn.
        HBITMAP bmp = EngCreateBitmap(size, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
        if (!bmp) return FALSE;
        SURFOBJ* m = EngLockSurface(reinterpret_cast<HSURF>(bmp));
        if (!m) {
            EngDeleteSurface(reinterpret_cast<HSURF>(bmp));
            return FALSE;
        }
        // Inverted because 0xB8 wants the pattern where the source is 0, while ROP4_TEXT draws it
        // where the mask is 1. The mask has the source's size, so srcOrg serves as mask origin.
        MakeMaskSurfaceFromSourceSurface(src, m, pxlo, TRUE);
        BOOL ok = RasBitBlt2(trg, nullptr, m, pco, pco, pxlo, prcl, nullptr, srcOrg, pbo, brushOrg, ROP4_TEXT);
        // The lock has to be given back before the bitmap can be deleted.
        EngUnlockSurface(m);
        EngDeleteSurface(reinterpret_cast<HSURF>(bmp));
        return ok;
    }
    if (rop4 == ROP4_PATTERN_WHERE_WHITE && src) {
        // The source serves directly as the mask, its 1 bits taking the pattern, which only works
        // at one bit per pixel.
        if (src->iBitmapFormat != BMF_1BPP) return FALSE;
        return RasBitBlt2(trg, nullptr, src, pco, pco, pxlo, prcl, nullptr, srcOrg, pbo, brushOrg, ROP4_TEXT);
    }
    return RasBitBlt2(trg, src, mask, pco, pco, pxlo, prcl, srcOrg, maskOrg, pbo, brushOrg, rop4);
}

// Either surface may decide the path, because the page can be the source as well as the target.
// Only a copy whose source is not the device reaches RasCopyBits2.
BOOL DrvCopyBitsImpl(SURFOBJ* trg, SURFOBJ* src, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prcl, POINTL* srcOrg) {
    PDEV* band = BandDeviceOf(trg);
    if (!band) band = BandDeviceOf(src);
    if (band)
        return WithBandClip(band, prcl, pco, [&](CLIPOBJ* converted) {
            return RasCopyBits(trg, src, converted, pco, pxlo, prcl, srcOrg);
        });
    PDEV* p = DeviceOf(trg);
    if (!p) p = DeviceOf(src);
    if (!p || IsBandingPath(p)) return EngCopyBits(trg, src, pco, pxlo, prcl, srcOrg);
    if (!DeviceOf(src)) return RasCopyBits2(trg, src, pco, pco, pxlo, prcl, srcOrg);
    // Reading the page back: the planes hold ink, not colours, so the reader gets white, in the
    // rectangle it asked for and nowhere else.
    if (trg && trg->pvScan0 && prcl) {
        RECTL r = *prcl;
        if (pco && pco->iDComplexity != DC_TRIVIAL) r = RectCut(r, pco->rclBounds);
        FillWhite(trg, r);
    }
    // A read-back reports success even when there was no bitmap memory or rectangle to fill.
    return TRUE;
}

BOOL DrvStretchBltImpl(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                       COLORADJUSTMENT* pca, POINTL* htOrg, RECTL* dst, RECTL* srcRect, POINTL* maskOrg,
                       ULONG mode) {
    if (PDEV* band = BandDeviceOf(trg))
        return WithBandClip(band, dst, pco, [&](CLIPOBJ* converted) {
            return RasStretchBlt(trg, src, mask, converted, pco, pxlo, pca, htOrg, dst, srcRect, maskOrg, mode);
        });
    PDEV* p = DeviceOf(trg);
    if (!p || IsBandingPath(p)) return EngStretchBlt(trg, src, mask, pco, pxlo, pca, htOrg, dst, srcRect, maskOrg, mode);
    return RasStretchBlt2(trg, src, mask, pco, pco, pxlo, pca, htOrg, dst, srcRect, maskOrg, mode);
}

// DeviceOf gives null for bitmaps, so these go to the engine together with the banding path.
BOOL DrvPaintImpl(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* brushOrg, MIX mix) {
    PDEV* p = DeviceOf(pso);
    if (!p || IsBandingPath(p)) return EngPaint(pso, pco, pbo, brushOrg, mix);
    return RasPaint2(pso, pco, pbo, brushOrg, mix);
}

// The source blits and stretches of the plane path live with the stretch code; until it is
// linked in, a source operation cannot be drawn and the probe refuses it.
__attribute__((weak)) BOOL RasPnStretchBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, RECTL*, RECTL*, RECTL*, POINTL*,
                                           BRUSHOBJ*, ULONG, DWORD) {
    // With this default in place, RasBitBlt2 fails for source operations, while RasCopyBits2 still
    // copies through the engine. A strong definition replaces it at link time.
    return FALSE;
}
// This default hands the stretch to the engine with the engine's own clip and leaves the plane
// clip unused.
__attribute__((weak)) BOOL RasStretchBlt2(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ*, CLIPOBJ* engClip,
                                          XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* htOrg, RECTL* dst,
                                          RECTL* srcRect, POINTL* maskOrg, ULONG mode) {
    return EngStretchBlt(trg, src, mask, engClip, pxlo, pca, htOrg, dst, srcRect, maskOrg, mode);
}
