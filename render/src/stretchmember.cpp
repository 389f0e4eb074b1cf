// The colour and mono members of the source path: one visible rectangle of a stretch through
// the colour module, straight into the page planes or into working planes combined under the
// operation code.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "planerop.h"
#include "platform.h"
#include "rotate.h"
#include "stretch.h"
#include "zr/gditypes.h"

namespace {

// Converts one visible rectangle of a source and puts it on the page planes. Both entry points run
// the same template, Member, with one plane for mono and four for colour. It reads the source in
// place or from a 24-bit copy and calls the PDEV's conversion routine, which writes either
// straight into the page or into zeroed working planes. Working planes are then turned if
// necessary and merged into the page pixel by pixel under the operation code and mask. Besides the
// planes, the colour form updates planeUse and fourColorBlack in the PDEV.
constexpr ULONG CODE_COPY = 0x0404, CODE_AND = 0x2020, CODE_PAINT = 0x1616, CODE_MERGEPAINT = 0x5454;

int BitsOf(ULONG format) {
    static constexpr int kBits[] = {0, 1, 4, 8, 16, 24, 32};
    return format < 7 ? kBits[format] : 0;
}

// Source codes: both halves set, neither with the pattern operand, equal unless masked.
bool SourceCodeAccepted(ULONG code, bool masked) {
    // Without a mask the merge uses the foreground half alone, so differing halves would silently
    // lose one; that is why they must be equal there. 0x0404 passes either way.
    const ULONG fg = ForegroundCode(code), bg = BackgroundCode(code);
    if (code < 0x100 || !fg || !bg || (fg & 0x80) || (bg & 0x80)) return false;
    return masked || fg == bg;
}

// Reads one untranslated pixel. Multi-byte values are put together byte by byte, lowest first, so
// rows need no alignment; x is not range-checked here.
ULONG Pixel(const BYTE* row, LONG x, int bits) {
    switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? row[x / 2] & 0xF : row[x / 2] >> 4;
    case 8: return row[x];
    case 16: return ULONG(row[2 * x]) | ULONG(row[2 * x + 1]) << 8;
    case 24: return ULONG(row[3 * x]) | ULONG(row[3 * x + 1]) << 8 | ULONG(row[3 * x + 2]) << 16;
    default: return ULONG(row[4 * x]) | ULONG(row[4 * x + 1]) << 8 | ULONG(row[4 * x + 2]) << 16;
    }
}

// The leftmost pixel is the highest bit: x = 10 is in byte 1 under the mask 0x80 >> 2 = 0x20.
bool Bit(const BYTE* row, LONG x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
// Changes one pixel and keeps the other seven in its byte.
void SetBit(BYTE* row, LONG x, bool v) {
    const BYTE b = BYTE(0x80 >> (x & 7));
    row[x >> 3] = v ? BYTE(row[x >> 3] | b) : BYTE(row[x >> 3] & ~b);
}

// Which source pixels count as black for the SRCPAINT and MERGEPAINT marking.
struct BlackTest {
    int bits;
    XLATEOBJ* pxlo;
    // Filled only for translated 4- and 8-bit sources, so that the per-pixel test is a table
    // lookup.
    ULONG palette[256]{};
    // Without a translation a set bit of a 1-bit source counts as black.
    bool oneBlack[2]{false, true};
    // Must run before the first test, because bits and pxlo have no initial values.
    void Init(SURFOBJ* src, XLATEOBJ* x) {
        bits = BitsOf(src->iBitmapFormat);
        pxlo = x;
        if (bits == 1 && x) {
            oneBlack[0] = (XLATEOBJ_iXlate(x, 0) & 0xFFFFFF) == 0;
            oneBlack[1] = (XLATEOBJ_iXlate(x, 1) & 0xFFFFFF) == 0;
        } else if ((bits == 4 || bits == 8) && x) {
            XLATEOBJ_cGetPalette(x, XO_SRCPALETTE, 1u << bits, palette);
        }
    }
    bool operator()(ULONG v) const {
        switch (bits) {
        case 1: return oneBlack[v & 1];
        case 4:
        // An untranslated index counts as black only when it is 0.
        case 8: return pxlo ? (palette[v] & 0xFFFFFF) == 0 : v == 0;
        case 16:
        case 32: return ((pxlo ? XLATEOBJ_iXlate(pxlo, v) : v) & 0xFFFFFF) == 0;
        default: return (v & 0xFFFFFF) == 0;
        }
    }
};

struct Header {
    // The colour table must directly follow the header, as in a DIB: it holds up to 256 palette
    // entries, or the three channel masks in its first entries.
    BITMAPINFOHEADER bih;
    ULONG colors[256];
};

// Checks first, then draws. FALSE means a refused request or a failed allocation; TRUE also covers
// calls with nothing to draw. Each early return after an allocation has to release what is held by
// then.
template <bool Mono>
BOOL Member(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, XLATEOBJ* pxlo, RECTL* dst, RECTL* srcRect, RECTL* visible,
            POINTL* maskOrg, ULONG code, DWORD flags) {
    if (!trg || !src) return FALSE;
    const int bits = BitsOf(src->iBitmapFormat);
    if (!bits || !SourceCodeAccepted(code, mask != nullptr)) return FALSE;
    // A null destination asks only whether the surfaces, format and code are acceptable;
    // RasStretchBlt_CMS relies on this before it turns the source.
    if (!dst) return TRUE;
    auto* p = reinterpret_cast<PDEV*>(trg->dhpdev);
    if (!bValidatePDEV(p) || !srcRect || !visible) return FALSE;
    auto convert = Mono ? p->pfnTranslateStretchRGBBitmapToGrayBinary : p->pfnTranslateStretchRGBBitmapToBinary;
    if (!convert) return TRUE;

    const bool dbl = Is600x1200(p);
    const bool temp = IsTempSrcUseInStertchBlt(src, pxlo);
    const bool turnedSource = flags & OPF_TURNED_SOURCE;
    const bool pageTurned = RotationType(p) != 0;
    // Only an unmasked copy whose pixels already lie the way the planes do can go straight to the
    // page. Anything else needs the page's old bits, the mask or a later turn, and so takes the
    // detour through working planes.
    const bool working = !(code == CODE_COPY && !mask && (turnedSource || !pageTurned));
    const int recIndex = Mono ? (turnedSource ? DITHER_MONO : DITHER_MONO_TURNED)
                              : (turnedSource ? DITHER_COLOR : DITHER_COLOR_TURNED);
    const LONG planeCount = Mono ? 1 : 4;
    // A destination reaching off the planes goes to the module as it is, so that the module cuts
    // the picture; only the gray conversion of a source turned beforehand gets it cut at the
    // planes' edge.
    auto TranslateDestination =
        Mono && turnedSource ? TranslateCoordinatesForRECTL : TranslateCoordinatesForRECTLEnableMinus;

    // The source as the module reads it: in place, or a 24-bpp copy when its rows are not
    // the natural ones.
    RECTL s = *srcRect;
    SURFOBJ copy{};
    SURFOBJ* read = src;
    BYTE* tempBits = nullptr;
    if (temp) {
        // The copy starts at the source rectangle's corner, which must lie on the source.
        if (s.left < 0 || s.top < 0) return TRUE;
        // The copy is limited to what the source really has to the right of and below the corner,
        // so no read runs past its edge.
        const LONG w = std::min(src->sizlBitmap.cx - s.left, s.right - s.left);
        const LONG h = std::min(std::abs(src->sizlBitmap.cy) - s.top, s.bottom - s.top);
        if (w <= 0 || h <= 0) return TRUE;
        // Rows are padded to four bytes: 5 pixels take 15 bytes and get a step of 16.
        const LONG step = (w * 3 + 3) & ~3;
        tempBits = static_cast<BYTE*>(RdAllocMem(ULONG(step * h)));
        if (!tempBits) return FALSE;
        // Bytes the copy does not write, such as row padding, stay white.
        std::memset(tempBits, 0xFF, size_t(step * h));
        // 24-bit rows are copied as they are; other formats are expanded with pxlo handed to the
        // conversion.
        if (bits == 24) {
            for (LONG y = 0; y < h; ++y)
                std::memcpy(tempBits + y * step,
                            static_cast<const BYTE*>(src->pvScan0) + int64_t(s.top + y) * src->lDelta + 3 * s.left,
                            size_t(w) * 3);
        } else {
            Make24BPPBitmapFromOtherBPPSurfobj(src, tempBits, pxlo, POINTL{s.left, s.top}, ULONG(bits), SIZEL{w, h});
        }
        copy = *src;
        copy.sizlBitmap = SIZEL{w, h};
        copy.pvBits = copy.pvScan0 = tempBits;
        copy.lDelta = step;
        copy.iBitmapFormat = BMF_24BPP;
        copy.fjBitmap |= BMF_TOPDOWN;
        // From here the pixels come from read, while bits and src still describe the caller's
        // surface for the black-and-white tests.
        read = &copy;
        s = RECTL{0, 0, w, h};
    }
    const int readBits = BitsOf(read->iBitmapFormat);

    // Rectangles of the module call.
    RECTL d = *dst, v = *visible;
    // Kept in surface coordinates because v is changed below and the placement of unturned planes
    // starts from the original.
    const RECTL vSurface = *visible;
    PlaneDescriptor desc{};
    RECTL moduleClip{};
    BYTE* work = nullptr;
    LONG ww = 0, wh = 0, wstep = 0;
    if (working) {
        // A source turned beforehand is worked on in plane coordinates at once. Otherwise the
        // working planes keep the surface's orientation, and only the axis that runs down the
        // planes is doubled in 600x1200 mode: x on a quarter-turned page, y elsewhere, so x 10..20
        // becomes 20..40.
        if (turnedSource) {
            TranslateDestination(p, &d);
            TranslateCoordinatesForRECTL(p, &v);
        } else if (dbl) {
            if (p->iTurned) d.left *= 2, d.right *= 2, v.left *= 2, v.right *= 2;
            else d.top *= 2, d.bottom *= 2, v.top *= 2, v.bottom *= 2;
        }
        ww = std::abs(v.right - v.left);
        wh = std::abs(v.bottom - v.top);
        wstep = (((ww + 3) & ~3) + 7) / 8;
        const LONG vl = std::min(v.left, v.right), vt = std::min(v.top, v.bottom);
        // The destination is made relative to the visible corner and may start below zero: left
        // edge 100 with a visible edge of 130 gives -30. The module clip then cuts the picture
        // without shifting it.
        d = RECTL{d.left - vl, d.top - vt, d.right - vl, d.bottom - vt};
        moduleClip = RECTL{0, 0, ww, wh};
        work = static_cast<BYTE*>(RdAllocUserMem(ULONG(wstep * wh * planeCount)));
        if (!work) {
            RdFreeMemAndClear(tempBits);
            return FALSE;
        }
        // Pixels the module leaves untouched must read as no ink, since the merge visits the whole
        // rectangle.
        std::memset(work, 0, size_t(wstep * wh * planeCount));
        desc = PlaneDescriptor{ww, wh, wstep, planeCount, 1, {}};
        // The single mono plane goes into slot 3, the slot that also holds it in the PDEV.
        for (LONG i = 0; i < planeCount; ++i) desc.plane[Mono ? 3 : i] = work + i * wstep * wh;
        v = RECTL{vl, vt, vl + ww, vt + wh};
    } else {
        TranslateDestination(p, &d);
        TranslateCoordinatesForRECTL(p, &v);
        moduleClip = v;
        // Here the descriptor covers the page itself, so moduleClip is what keeps the module
        // inside the visible rectangle.
        desc = PlaneDescriptor{p->pageWidthPx, p->pageLines, p->bytesPerLine, planeCount, 1, {}};
        for (int i = Mono ? 3 : 0; i < 4; ++i) desc.plane[i] = p->planes[i];
    }
    // Works on a copy, so the offset for this rectangle does not stay in the PDEV's record.
    DitherRecord rec = p->dither[recIndex];
    // The page position has to be passed on because working planes start at 0,0 and no longer show
    // it.
    SetColorDitherOffset(&rec, v.left, v.top);

    HCOLORTRANSFORM xform = p->xformA;
    bool blackWhite = false;
    if (!Mono) {
        if (bits == 1) {
            xform = p->xformB;
            if (pxlo) {
                const ULONG a = XLATEOBJ_iXlate(pxlo, 0) & 0xFFFFFF, b = XLATEOBJ_iXlate(pxlo, 1) & 0xFFFFFF;
                // Either order counts, but the two colours must be exactly black and white; a
                // 1-bit source without a translation is not marked.
                blackWhite = (a == 0 && b == 0xFFFFFF) || (a == 0xFFFFFF && b == 0);
            }
        } else if (bits == 24 && code == CODE_AND && CheckBlackToSourceSurface(src, pxlo)) {
            xform = p->xformB;
            blackWhite = true;
        }
    }

    Header hdr{};
    hdr.bih.biSize = 40;
    // The header has no field for a stride, so the module must be able to derive it from the
    // width. Sources with other strides were replaced by the copy above.
    hdr.bih.biWidth = read->sizlBitmap.cx;
    const LONG rows = std::abs(read->sizlBitmap.cy);
    const bool topDown = read->lDelta > 0 || (read->fjBitmap & BMF_TOPDOWN);
    // A DIB marks top-down rows by a negative height.
    hdr.bih.biHeight = topDown ? -rows : rows;
    hdr.bih.biPlanes = 1;
    hdr.bih.biBitCount = WORD(readBits);
    hdr.bih.biCompression = (readBits == 16 || readBits == 32) ? CMS_BI_BITFIELDS
                            : (flags & OPF_NOT_INVERTED_RGB) ? CMS_BI_RGB_MARKED : CMS_BI_RGB;
    hdr.bih.biSizeImage = DWORD(rows * std::abs(read->lDelta));
    if (readBits <= 8 && pxlo) {
        const ULONG n = 1u << readBits;
        XLATEOBJ_cGetPalette(pxlo, XO_SRCPALETTE, n, hdr.colors);
        // Exchanges the lowest and third bytes of each entry: 0x00112233 becomes 0x00332211.
        if (flags & OPF_SWAP_RB)
            for (ULONG i = 0; i < n; ++i)
                hdr.colors[i] = (hdr.colors[i] & 0xFF00FF00u) | (hdr.colors[i] & 0xFF) << 16 | (hdr.colors[i] >> 16 & 0xFF);
    } else if ((readBits == 16 || readBits == 32) && pxlo) {
        // 16- and 32-bit pixels are described by three channel masks in place of a palette.
        XLATEOBJ_cGetPalette(pxlo, XO_SRCBITFIELDS, 3, hdr.colors);
    }
    // The module addresses the top row for top-down bits and the bottom row otherwise.
    BYTE* bitsAddr = static_cast<BYTE*>(read->pvScan0);
    // With a negative stride pvScan0 is the highest row in memory: for 100 rows of -64 bytes the
    // address moves back 6336 bytes to the bottom row.
    if (read->lDelta < 0) bitsAddr += int64_t(rows - 1) * read->lDelta;
    // The module gets copies, because s and d are needed unchanged for the black marking below.
    RECTL ms = s, md = d;
    const DWORD ink = convert(xform, bitsAddr, &hdr, &ms, &md, &desc, &moduleClip, &rec, 0);
    // Accumulated with OR, so inks used by earlier rectangles stay recorded.
    if (!Mono) p->planeUse |= ink;

    if (working) {
        // Black source pixels mark all inks for SRCPAINT and MERGEPAINT.
        if (code == CODE_PAINT || code == CODE_MERGEPAINT) {
            BlackTest black{};
            // A 24-bit copy is tested without pxlo, so colours translated while it was made are
            // not translated again.
            black.Init(read, read == src ? pxlo : nullptr);
            // One working pixel per source pixel from the destination's corner, two along the
            // planes' vertical axis in the 600x1200 mode: across the working planes when they
            // are turned afterwards for a quarter-turned page, down them otherwise.
            const bool across = dbl && !turnedSource && p->iTurned, down = dbl && !across;
            for (LONG y = 0; y < wh; ++y) {
                const LONG oy = y - d.top;
                const LONG sy = s.top + (down ? oy / 2 : oy);
                // Working pixels before the destination's corner or beyond the source have no
                // source pixel and stay unmarked.
                if (oy < 0 || sy < 0 || sy >= rows) continue;
                const BYTE* srow = static_cast<const BYTE*>(read->pvScan0) + int64_t(sy) * read->lDelta;
                for (LONG x = 0; x < ww; ++x) {
                    const LONG ox = x - d.left;
                    const LONG sx = s.left + (across ? ox / 2 : ox);
                    if (ox < 0 || sx < 0 || sx >= read->sizlBitmap.cx || !black(Pixel(srow, sx, readBits))) continue;
                    for (LONG i = 0; i < planeCount; ++i) SetBit(work + i * wstep * wh + y * wstep, x, true);
                }
            }
        }
        // Placement on the page planes; the working planes are turned with the page.
        RECTL place = vSurface;
        LONG pstep = wstep;
        if (turnedSource) {
            // v is already in plane coordinates; translating it again would misplace the picture.
            place = v;
        } else {
            if (place.left > place.right) std::swap(place.left, place.right);
            if (place.top > place.bottom) std::swap(place.top, place.bottom);
            TranslateCoordinatesForRECTL(p, &place);
            if (pageTurned) {
                BYTE* t = Rotate1BPPNPlaneBitmap(p, work, ww, wh, &place, planeCount);
                if (!t) {
                    RdFreeMemAndClear(tempBits);
                    return FALSE;
                }
                work = t;
                // After a quarter turn a row is as long as the old height, rounded up to whole
                // bytes: 13 lines give 16 / 8 = 2 bytes.
                if (p->iTurned) pstep = ((wh + 7) & ~7) / 8;
            }
        }
        // The turned planes have as many rows as the old width rounded up to 4, so a width of 13
        // gives 16. This must agree with the layout of the turned buffer, because pstep *
        // planeRows is the distance between planes.
        const LONG planeRows = (p->iTurned && !turnedSource && pageTurned) ? ((ww + 3) & ~3) : wh;
        // The mask as the placement reads it.
        const BYTE* mbits = nullptr;
        LONG mstep = 0, mcols = 0, mrows = 0;
        POINTL morg = maskOrg ? *maskOrg : POINTL{0, 0};
        BYTE* mcopy = nullptr;
        if (mask) {
            // The mask has to lie the same way as the working planes; it is read in place unless
            // those were turned after the conversion.
            if (turnedSource || !pageTurned) {
                mbits = static_cast<const BYTE*>(mask->pvScan0);
                mstep = mask->lDelta;
                mcols = mask->sizlBitmap.cx;
                mrows = std::abs(mask->sizlBitmap.cy);
            } else {
                RECTL mplace = place;
                // The mask has one line for every two plane lines in this mode, so its placement
                // is halved, as is the line number in the merge.
                if (dbl) mplace.top /= 2, mplace.bottom /= 2;
                mcopy = RotateMaskBitmap(p, mask, &mstep, &morg, &mplace);
                mbits = mcopy;
                mcols = std::abs(mstep) * 8;
                mrows = RotatedMaskRows(p, mask, &mplace);
            }
        }
        // The mask could not be turned; merging without it would apply the foreground code
        // everywhere.
        if (mask && !mbits) {
            RdFreeUserMem(work);
            RdFreeMemAndClear(tempBits);
            return FALSE;
        }
        // A mask pixel outside the mask counts as clear.
        auto maskBit = [&](LONG mx, LONG my) {
            return mx >= 0 && my >= 0 && mx < mcols && my < mrows && Bit(mbits + int64_t(my) * mstep, mx);
        };
        // SRCAND of a black-and-white source: its black in all four inks.
        if (!Mono && code == CODE_AND && blackWhite) {
            p->fourColorBlack = 1;
            const LONG psize = pstep * planeRows;
            // k is the fourth plane. The flag test decides whether ink from the other three is
            // first gathered into it; then it replaces them, so all four planes end up equal.
            BYTE* k = work + 3 * psize;
            const DWORD fw = Priv(p).FlagWord;
            if ((fw & 0x20000) && !(fw & FW_Matte))
                for (LONG i = 0; i < psize; ++i) k[i] |= work[i] | work[psize + i] | work[2 * psize + i];
            for (int i = 0; i < 3; ++i) std::memcpy(work + i * psize, k, size_t(psize));
        }
        const LONG psize = pstep * planeRows;
        // The placement may reach off the page, so it is cut to the planes before any page byte is
        // addressed.
        const LONG x0 = std::max(place.left, LONG(0)), x1 = std::min(place.right, p->pageWidthPx);
        const LONG y0 = std::max(place.top, LONG(0)), y1 = std::min(place.bottom, p->pageLines);
        for (LONG i = 0; i < planeCount; ++i) {
            BYTE* page = p->planes[Mono ? 3 : i];
            if (!page) continue;
            const BYTE* wp = work + i * psize;
            for (LONG y = y0; y < y1; ++y) {
                const LONG wy = y - place.top;
                if (wy >= planeRows) break;
                BYTE* prow = page + int64_t(y) * p->bytesPerLine;
                const BYTE* wrow = wp + wy * pstep;
                // The mask row is chosen from the working row, two of which share one mask line in
                // 600x1200 mode.
                const LONG my = morg.y + (mask && dbl ? wy / 2 : wy);
                for (LONG x = x0; x < x1; ++x) {
                    const LONG wx = x - place.left;
                    if (wx >= pstep * 8) break;
                    ULONG c = code;
                    // A set mask bit selects the foreground half of the code, a clear one the
                    // background half.
                    if (mbits) c = maskBit(morg.x + wx, my) ? ForegroundCode(code) : BackgroundCode(code);
                    else c = ForegroundCode(code);
                    // Each pixel is widened to a full byte of ones or zeros for the operation, so
                    // any bit of the result would do; the top one is taken.
                    const BYTE r = OurRopByte(c, Bit(wrow, wx) ? 0xFF : 0x00, Bit(prow, x) ? 0xFF : 0x00);
                    SetBit(prow, x, r & 0x80);
                }
            }
        }
        // The turned mask may be the mask's own bits, which belong to the caller and must not be
        // freed.
        if (mcopy && mcopy != mask->pvScan0) RdFreeMem(mcopy);
        RdFreeUserMem(work);
    }
    RdFreeMemAndClear(tempBits);
    return TRUE;
}

}  // namespace

// The brush is ignored because SourceCodeAccepted refuses codes that use the pattern operand.
BOOL RasPnStretchBlt_Color(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, XLATEOBJ* pxlo, RECTL* dst, RECTL* srcRect,
                           RECTL* visible, POINTL* maskOrg, BRUSHOBJ*, ULONG code, DWORD flags) {
    return Member<false>(trg, src, mask, pxlo, dst, srcRect, visible, maskOrg, code, flags);
}

// Shares every check with the colour form but converts to one gray plane and leaves planeUse as it
// is.
BOOL RasPnStretchBlt_Mono(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, XLATEOBJ* pxlo, RECTL* dst, RECTL* srcRect,
                          RECTL* visible, POINTL* maskOrg, BRUSHOBJ*, ULONG code, DWORD flags) {
    return Member<true>(trg, src, mask, pxlo, dst, srcRect, visible, maskOrg, code, flags);
}
