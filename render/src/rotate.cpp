// Rotation of everything drawn in the logical page's orientation into the planes'.
#include "rotate.h"

#include <cstdlib>
#include <cstring>

#include "platform.h"

namespace {

// The 0 for a format outside 1..6 doubles as a refusal: callers test it before touching pixels,
// which keeps the run-length formats out.
int Bpp(ULONG format) {
    static constexpr int kBits[] = {0, 1, 4, 8, 16, 24, 32};
    return format >= 1 && format <= 6 ? kBits[format] : 0;
}

// Pixels of any format as values, most significant bit or nibble first.
ULONG GetPixel(const BYTE* row, LONG x, int bpp) {
    switch (bpp) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? row[x >> 1] & 0xF : row[x >> 1] >> 4;
    default: {
        // Starting from zero defines the bytes that a 16 or 24-bit pixel does not fill. SetPixel
        // copies the same leading bytes back, so the colour order inside a pixel is kept.
        ULONG v = 0;
        std::memcpy(&v, row + x * (bpp / 8), size_t(bpp / 8));
        return v;
    }
    }
}

// Clears as well as sets, and leaves the neighbours sharing the byte alone. At 1 bit per pixel a
// non-zero v of any size counts as a set bit.
void SetPixel(BYTE* row, LONG x, int bpp, ULONG v) {
    switch (bpp) {
    case 1:
        if (v) row[x >> 3] |= BYTE(0x80 >> (x & 7));
        else row[x >> 3] &= BYTE(~(0x80 >> (x & 7)));
        break;
    case 4:
        row[x >> 1] = (x & 1) ? BYTE((row[x >> 1] & 0xF0) | (v & 0xF)) : BYTE((row[x >> 1] & 0x0F) | (v << 4));
        break;
    default: std::memcpy(row + x * (bpp / 8), &v, size_t(bpp / 8)); break;
    }
}

// Row 0 is the top one in either storage order, because lDelta is negative for a bottom-up bitmap.
const BYTE* SrcRow(const SURFOBJ* so, LONG y) { return static_cast<const BYTE*>(so->pvScan0) + y * so->lDelta; }

// Scratch buffer when it is large enough, else a zero-filled engine block.
BYTE* CopyBuffer(PDEV* p, size_t bytes) {
    // The buffer still holds the previous turn, so the part about to be used is cleared. A later
    // turn on the same PDEV overwrites a copy that is still lying here.
    if (p && p->rotBuf && p->rotSize >= bytes) {
        std::memset(p->rotBuf, 0, bytes);
        return p->rotBuf;
    }
    return static_cast<BYTE*>(RdAllocUserMem(ULONG(bytes)));
}

// Goes through the output pixels and looks up the source pixel for each. A quarter turn swaps the
// sides: a 100 x 40 rectangle at 1 bit per pixel becomes 100 rows of 40 pixels, 8 bytes each. Null
// means no copy was made, for type 0, an unknown format, a bad rectangle or no memory, and
// *rowStep is then left as it was.
BYTE* RotateAny(PDEV* p, SURFOBJ* src, const RECTL* r, INT type, LONG* rowStep, ULONG format) {
    const int bpp = Bpp(format);
    if (!src || !r || !src->pvScan0 || !bpp || type < 1 || type > 3) return nullptr;
    const LONG L = r->left, T = r->top, R = r->right, B = r->bottom;
    // A rectangle reaching outside the source would read outside its bits.
    if (L < 0 || T < 0 || R > src->sizlBitmap.cx || B > std::labs(src->sizlBitmap.cy) || L >= R || T >= B)
        return nullptr;
    const bool quarter = type != 2;
    const LONG rows = quarter ? R - L : B - T, len = quarter ? B - T : R - L;
    const LONG step = FormatRowStep(format, len);
    BYTE* out = CopyBuffer(p, size_t(rows) * size_t(step));
    if (!out) return nullptr;
    for (LONG j = 0; j < rows; ++j)
        for (LONG i = 0; i < len; ++i) {
            LONG sx, sy;
            // Output pixel (0, 0) shows the direction: type 1 fetches the bottom left source pixel
            // (clockwise), type 2 the bottom right, type 3 the top right (counter-clockwise).
            if (type == 1) sx = L + j, sy = B - 1 - i;
            else if (type == 2) sx = R - 1 - i, sy = B - 1 - j;
            else sx = R - 1 - j, sy = T + i;
            SetPixel(out + size_t(j) * step, i, bpp, GetPixel(SrcRow(src, sy), sx, bpp));
        }
    if (rowStep) *rowStep = step;
    return out;
}

// The format and all other fields come from like. The bits stay the caller's to free when this
// returns null.
SURFOBJ* NewSurfaceRecord(const SURFOBJ& like, LONG cx, LONG cy, BYTE* bits, LONG step) {
    auto* so = static_cast<SURFOBJ*>(RdAllocMem(sizeof(SURFOBJ)));
    if (!so) return nullptr;
    *so = like;
    so->sizlBitmap = SIZEL{cx, cy};
    so->lDelta = step;
    so->cjBits = ULONG(cy) * ULONG(step);
    so->pvBits = so->pvScan0 = bits;
    return so;
}

// The realised brush's own pattern rows (or its mask) as a surface to turn.
SURFOBJ Described(const REALIZEDBRUSH* rb, bool mask) {
    SURFOBJ so{};
    const SURFOBJ* from = mask ? rb->mask : rb->pattern;
    if (from) so = *from;
    if (!mask) {
        so.sizlBitmap = SIZEL{rb->patternCx, rb->patternCy};
        so.iBitmapFormat = rb->patternFormat;
        if (rb->patternDelta) so.lDelta = rb->patternDelta;
    } else {
        so.iBitmapFormat = BMF_1BPP;
        // Only the height loses its sign; lDelta keeps its own, so the rows are still read in the
        // right order.
        so.sizlBitmap.cy = std::labs(so.sizlBitmap.cy);
    }
    return so;
}

// The remainder keeps the sign of a, so -3 by 8 gives -3. The pixel loops below bring such a phase
// back into range.
LONG Rem(LONG a, LONG b) { return b ? a % b : 0; }

// Builds one full period of the brush, W by H: the tile is turned, enlarged by the whole factors
// sx and sy, and shifted to its phase on the page. The result has bits of its own, independent of
// the brush.
SURFOBJ* RotatedPatternSurface(PDEV* p, REALIZEDBRUSH* rb, const POINTL* org, bool mask) {
    if (!p || !rb || !(mask ? rb->mask : rb->pattern)) return nullptr;
    SURFOBJ pat = Described(rb, mask);
    if (!pat.pvScan0 || !Bpp(pat.iBitmapFormat)) return nullptr;
    LONG sx = 1;
    if (rb->value > 5) sx = LONG(p->sDPI / 300) * (p->dm.dmPrivate.HbrMode ? p->dm.dmPrivate.HbrMode : 1);
    // sDPI / 300 is a whole-number division and gives 0 below 300; the factor is a divisor further
    // down, so it must be at least 1.
    if (sx < 1) sx = 1;
    const LONG sy = Is600x1200(p) ? sx * 2 : sx;
    const INT type = RotationType(p);
    LONG g = pat.sizlBitmap.cx, o = std::labs(pat.sizlBitmap.cy), step = pat.lDelta;
    const BYTE* bits = static_cast<const BYTE*>(pat.pvScan0);
    BYTE* turned = nullptr;
    if (type) {
        RECTL whole{0, 0, g, o};
        turned = RotateAny(p, &pat, &whole, type, &step, pat.iBitmapFormat);
        if (turned) {
            bits = turned;
            if (type != 2) std::swap(g, o);
        } else {
            // When the turn fails the tile is used unturned, so the step must describe the
            // original bits again, and g and o stay unswapped.
            step = pat.lDelta;
        }
    }
    // RotateAny refuses an empty rectangle, so there is no turned copy to free on this return.
    // Past it, g and o can be used as divisors.
    if (g <= 0 || o <= 0) return nullptr;
    LONG x0 = 0, y0 = 0;
    if (org) {
        // A quarter turn has swapped the tile's axes, so the origin's axes are swapped with them.
        const LONG a = type == 1 || type == 3 ? org->y : org->x, b = type == 1 || type == 3 ? org->x : org->y;
        // With a = 3, g = 8 and sx = 2, x0 is (8 - 3) * 2 = 10: output starts at tile column 5,
        // and column 0 comes up at pixel 6.
        if (a % g) x0 = (g - a % g) * sx;
        if (b % o) y0 = (o - b % o) * sy;
    }
    // The phase runs from the logical page's edges (its own orientation), not from the planes'.
    const LONG W = g * sx, H = o * sy, Pw = p->pageSize.cx, Ph = p->pageSize.cy;
    // The distance from v up to the next multiple of size: 37 with size 16 gives 11, and an exact
    // multiple gives 0.
    auto flip = [](LONG size, LONG v) { LONG m = Rem(v, size); return m ? size - m : 0; };
    LONG xp, yp;
    switch (type) {
    case 1: xp = Rem(Ph + x0, W), yp = Rem(y0, H); break;
    // With W = 16, Pw = 100 and x0 = 0 the phase is 12, so a tile starts at X = 4 and again at X =
    // 100, the page's far edge.
    case 2: xp = flip(W, Pw + x0), yp = flip(H, Ph + y0); break;
    case 3: xp = Rem(x0, W), yp = flip(H, Pw + y0); break;
    default: xp = Rem(x0, W), yp = Rem(y0, H); break;
    }
    const int bpp = Bpp(pat.iBitmapFormat);
    const LONG outStep = FormatRowStep(pat.iBitmapFormat, W);
    // The scratch buffer cannot be used here, since the turned tile may be lying in it and is read
    // in the loop below.
    auto* out = static_cast<BYTE*>(RdAllocUserMem(ULONG(H) * ULONG(outStep)));
    SURFOBJ* so = out ? NewSurfaceRecord(pat, W, H, out, outStep) : nullptr;
    if (so) {
        for (LONG Y = 0; Y < H; ++Y) {
            // Dividing by sy repeats each tile row sy times. The second modulo keeps the index
            // within 0..o-1 when the phase is negative.
            const LONG ty = (((Y + yp) / sy) % o + o) % o;
            const BYTE* srow = bits + ty * step;
            for (LONG X = 0; X < W; ++X) {
                const LONG tx = (((X + xp) / sx) % g + g) % g;
                SetPixel(out + Y * outStep, X, bpp, GetPixel(srow, tx, bpp));
            }
        }
    } else if (out) {
        RdFreeUserMem(out);
    }
    FreeRotatedCopy(p, turned);
    return so;
}

// The record is always freed, but bits are left alone when they are the PDEV's scratch buffer or
// the brush's own, passed as keep.
void FreeRotatedSurface(PDEV* p, SURFOBJ* so, const void* keep) {
    if (!so) return;
    if (so->pvBits && so->pvBits != p->rotBuf && so->pvBits != keep) RdFreeUserMem(so->pvBits);
    RdFreeMem(so);
}

// Swaps nibbles, then pairs, then single bits: 0x13 becomes 0x31, 0xC4 and finally 0xC8.
BYTE Reverse(BYTE b) {
    b = BYTE((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = BYTE((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return BYTE((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

}  // namespace

bool HalfTurnBits(const PDEV* p) { return (p->dm.dmPrivate.RenderOptions & 3) == 3; }

// The half turn is added to the page's own turn: 0 becomes 2, and a quarter counter-clockwise (3)
// becomes a quarter clockwise (1).
INT RotationType(const PDEV* p) {
    if (HalfTurnBits(p)) return p->iTurned ? 1 : 2;
    return p->iTurned ? 3 : 0;
}

// Rows are padded to a multiple of four bytes: 33 pixels take 8 bytes at 1 bit, and 5 pixels take
// 16 bytes at 24 bits.
LONG FormatRowStep(ULONG format, LONG n) {
    switch (format) {
    case 1: return ((n + 31) >> 3) & ~3;
    case 2: return ((n + 7) >> 1) & ~3;
    case 3: return (n + 3) & ~3;
    case 4: return (2 * n + 2) & ~3;
    case 5: return (3 * n + 3) & ~3;
    case 6: return 4 * n;
    default: return 0;
    }
}

// These six fix the format the bits are read as and do not look at the surface's own
// iBitmapFormat, so a direct caller must pick the matching one.
BYTE* Rotate1BPPSrcBitmap(PDEV* p, SURFOBJ* s, const RECTL* r, INT t, LONG* st) { return RotateAny(p, s, r, t, st, 1); }
BYTE* Rotate4BPPSrcBitmap(PDEV* p, SURFOBJ* s, const RECTL* r, INT t, LONG* st) { return RotateAny(p, s, r, t, st, 2); }
BYTE* Rotate8BPPSrcBitmap(PDEV* p, SURFOBJ* s, const RECTL* r, INT t, LONG* st) { return RotateAny(p, s, r, t, st, 3); }
BYTE* Rotate16BPPSrcBitmap(PDEV* p, SURFOBJ* s, const RECTL* r, INT t, LONG* st) { return RotateAny(p, s, r, t, st, 4); }
BYTE* Rotate24BPPSrcBitmap(PDEV* p, SURFOBJ* s, const RECTL* r, INT t, LONG* st) { return RotateAny(p, s, r, t, st, 5); }
BYTE* Rotate32BPPSrcBitmap(PDEV* p, SURFOBJ* s, const RECTL* r, INT t, LONG* st) { return RotateAny(p, s, r, t, st, 6); }

// Null stands both for a page that needs no turn and for a turn that failed; RotationType tells
// the two apart.
BYTE* RotateSrcBitmap(PDEV* p, SURFOBJ* src, const RECTL* rect, LONG* rowStep) {
    using Member = BYTE* (*)(PDEV*, SURFOBJ*, const RECTL*, INT, LONG*);
    // Indexed by iBitmapFormat; slot 0 is a filler that the range check below keeps out of reach.
    static constexpr Member kMembers[] = {nullptr,
                                          Rotate1BPPSrcBitmap,
                                          Rotate4BPPSrcBitmap,
                                          Rotate8BPPSrcBitmap,
                                          Rotate16BPPSrcBitmap,
                                          Rotate24BPPSrcBitmap,
                                          Rotate32BPPSrcBitmap};
    const INT type = RotationType(p);
    if (!type || !src || src->iBitmapFormat < 1 || src->iBitmapFormat > 6) return nullptr;
    return kMembers[src->iBitmapFormat](p, src, rect, type, rowStep);
}

void FreeRotatedCopy(PDEV* p, BYTE* copy) {
    if (copy && !(p && copy == p->rotBuf)) RdFreeUserMem(copy);
}

// Must agree with the row count RotateMaskBitmap allocates. For a quarter turn the placement
// height is rounded up to a multiple of 8, so 20 gives 24.
LONG RotatedMaskRows(const PDEV* p, SURFOBJ* mask, const RECTL* pl) {
    const INT type = RotationType(p);
    if (type == 2) return std::labs(mask->sizlBitmap.cy);
    return ((pl->bottom - pl->top) + 7) & ~7;
}

// With no turn the result is the mask's own bits, not to be freed. Otherwise it is a new
// RdAllocMem block, which goes back through RdFreeMem and not FreeRotatedCopy. On success *rowStep
// describes the returned rows, and org is changed to fit a turned copy.
BYTE* RotateMaskBitmap(PDEV* p, SURFOBJ* mask, LONG* rowStep, POINTL* org, const RECTL* pl) {
    if (!mask || !mask->pvScan0) return nullptr;
    const INT type = RotationType(p);
    const LONG h = std::labs(mask->sizlBitmap.cy), w = mask->sizlBitmap.cx;
    if (type == 0) {
        *rowStep = mask->lDelta;
        return static_cast<BYTE*>(mask->pvScan0);
    }
    const BYTE* base = static_cast<const BYTE*>(mask->pvScan0);
    if (type == 2) {
        const LONG step = std::labs(mask->lDelta);
        auto* out = static_cast<BYTE*>(RdAllocMem(ULONG(h * step)));
        if (!out) return nullptr;
        for (LONG j = 0; j < h; ++j) {
            const BYTE* src = base + (h - 1 - j) * mask->lDelta;
            // Reversing the bytes and the bits in each byte turns the whole row, padding included,
            // so the padding ends up on the left.
            for (LONG k = 0; k < step; ++k) out[j * step + k] = Reverse(src[step - 1 - k]);
        }
        // Makes up for that padding: with a step of 4 bytes, a placement 10 wide and org->x 0, the
        // mask's pixels now start at bit 32 - 10 = 22.
        org->x = 8 * step + pl->left - pl->right - org->x;
        org->y = pl->top + h - pl->bottom - org->y;
        *rowStep = step;
        return out;
    }
    const LONG L = pl->left, T = pl->top, R = pl->right, B = pl->bottom;
    // The step spans the bytes from the one holding L to the one holding R: L = 5 and R = 20 give
    // 3. Keeping the L & 7 leading bits lines the copy up with the plane's bytes.
    const LONG rows = ((B - T) + 7) & ~7, step = ((R + 8) >> 3) - (L >> 3);
    if (rows <= 0 || step <= 0) return nullptr;
    auto* out = static_cast<BYTE*>(RdAllocMem(ULONG(rows * step)));
    if (!out) return nullptr;
    for (LONG y = T; y < B; ++y)
        for (LONG x = L; x < R; ++x) {
            // The mask pixel drawn on plane pixel (x, y) of the turned page.
            const LONG mx = type == 3 ? org->x + (B - 1 - y) : org->x + (y - T);
            const LONG my = type == 3 ? org->y + (x - L) : org->y + (R - 1 - x);
            // Placement pixels that fall outside the mask stay 0 in the copy.
            if (mx < 0 || my < 0 || mx >= w || my >= h) continue;
            if ((base[my * mask->lDelta + (mx >> 3)] >> (7 - (mx & 7))) & 1) {
                const LONG bit = (L & 7) + x - L;
                out[(y - T) * step + (bit >> 3)] |= BYTE(0x80 >> (bit & 7));
            }
        }
    *org = POINTL{L & 7, 0};
    *rowStep = step;
    return out;
}

// Takes over the planes on success: they are freed and the new block is returned. On null they
// still belong to the caller, and with no turn the same pointer comes back.
BYTE* Rotate1BPPNPlaneBitmap(PDEV* p, BYTE* planes, LONG width, LONG height, const RECTL* pl, LONG count) {
    const INT type = RotationType(p);
    if (type == 0 || !planes) return planes;
    // Planes lie one after another with rows padded to whole bytes only. For a quarter turn, width
    // 10 and height 20 give 12 rows of 3 bytes, 36 bytes per plane, the last two rows being
    // filler.
    const LONG inStep = (width + 7) >> 3, inSize = inStep * height;
    const bool quarter = type != 2;
    const LONG outRows = quarter ? (width + 3) & ~3 : height, outStep = quarter ? (height + 7) >> 3 : inStep;
    const LONG outSize = outRows * outStep;
    auto* out = static_cast<BYTE*>(RdAllocUserMem(ULONG(outSize * count)));
    if (!out) return nullptr;
    // Only a half turn uses this, to drop padding columns on the right: with width 16 and a
    // placement 13 wide, column 0 goes to 12 and columns 13 to 15 are skipped.
    const LONG used = pl ? std::min(width, pl->right - pl->left) : width;
    for (LONG n = 0; n < count; ++n) {
        const BYTE* in = planes + n * inSize;
        BYTE* o = out + n * outSize;
        for (LONG y = 0; y < height; ++y)
            for (LONG x = 0; x < width; ++x) {
                if (!GetPixel(in + y * inStep, x, 1)) continue;
                LONG ox, oy;
                if (type == 2) {
                    if (x >= used) continue;
                    ox = used - 1 - x, oy = height - 1 - y;
                } else if (type == 3) {
                    ox = y, oy = width - 1 - x;
                } else {
                    ox = height - 1 - y, oy = x;
                }
                SetPixel(o + oy * outStep, ox, 1, 1);
            }
    }
    RdFreeUserMem(planes);
    return out;
}

// Repeats the pattern counts->cx times across and counts->cy times down without turning it; null
// counts mean once each way.
SURFOBJ* CreatePatternBitmapSurface(const SURFOBJ* pat, const SIZEL* counts) {
    if (!pat || !pat->pvScan0) return nullptr;
    const int bpp = Bpp(pat->iBitmapFormat);
    if (!bpp) return nullptr;
    const LONG across = counts ? counts->cx : 1, down = counts ? counts->cy : 1;
    const LONG w = pat->sizlBitmap.cx, h = std::labs(pat->sizlBitmap.cy);
    if (across <= 0 || down <= 0 || w <= 0 || h <= 0) return nullptr;
    const LONG W = across * w, H = down * h, step = FormatRowStep(pat->iBitmapFormat, W);
    auto* bits = static_cast<BYTE*>(RdAllocUserMem(ULONG(H * step)));
    if (!bits) return nullptr;
    SURFOBJ* so = NewSurfaceRecord(*pat, W, H, bits, step);
    if (!so) {
        RdFreeUserMem(bits);
        return nullptr;
    }
    const LONG rowBytes = (w * bpp) / 8;
    for (LONG y = 0; y < h; ++y) {
        const BYTE* src = SrcRow(pat, y);
        BYTE* dst = bits + y * step;
        for (LONG k = 0; k < across; ++k) {
            // Copies that do not end on a byte edge, such as 12 pixels at 1 bit, have to be placed
            // pixel by pixel.
            if ((w * bpp) % 8) {
                for (LONG x = 0; x < w; ++x) SetPixel(dst, k * w + x, bpp, GetPixel(src, x, bpp));
            } else {
                std::memcpy(dst + k * rowBytes, src, size_t(rowBytes));
            }
        }
    }
    // The first h rows are complete by now, so the other repeats are plain block copies of them.
    for (LONG d = 1; d < down; ++d) std::memcpy(bits + d * h * step, bits, size_t(h * step));
    return so;
}

// Frees the bits unconditionally, so it suits only surfaces whose bits are their own user memory,
// as CreatePatternBitmapSurface makes them.
void FreePatternBitmapSurface(SURFOBJ* so) {
    if (!so) return;
    RdFreeUserMem(so->pvBits);
    RdFreeMem(so);
}

SURFOBJ* CreateRotatedPatternBrushSrcSurface(PDEV* p, REALIZEDBRUSH* rb, const POINTL* org) {
    return RotatedPatternSurface(p, rb, org, false);
}

SURFOBJ* CreateRotatedPatternBrushMaskSurface(PDEV* p, REALIZEDBRUSH* rb, const POINTL* org) {
    return RotatedPatternSurface(p, rb, org, true);
}

void FreeRotatedPatternBrushSrcSurface(PDEV* p, REALIZEDBRUSH* rb, SURFOBJ* so) {
    // The brush's own bits are named as the ones to keep; rb may be null, and then only the
    // scratch buffer is spared.
    FreeRotatedSurface(p, so, rb && rb->pattern ? rb->pattern->pvScan0 : nullptr);
}

void FreeRotatedPatternBrushMaskSurface(PDEV* p, REALIZEDBRUSH* rb, SURFOBJ* so) {
    FreeRotatedSurface(p, so, rb && rb->mask ? rb->mask->pvScan0 : nullptr);
}
