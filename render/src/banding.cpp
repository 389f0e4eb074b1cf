// The banding path: the engine draws each page into the 24-bit band bitmap band after band; each
// finished band goes through the colour module into 256-line stripes of C, M, Y, K (or K), or,
// with N-up, into the sheet's planes, which are written when the sheet is full.
#include <algorithm>
#include <cstring>

#include "outbuf.h"
#include "pagectl.h"
#include "platform.h"
#include "renderer.h"
#include "rotate.h"

namespace {

// Private rendering option bits: bands climb the page, bands of a turned page run left to right.
constexpr WORD RO_BANDS_UP = 0x1;
constexpr WORD RO_BANDS_LEFT_TO_RIGHT = 0x2;

bool Bit(const PDEV* p, WORD bit) { return (p->dm.dmPrivate.RenderOptions & bit) != 0; }

// The extent the bands advance over: the cell's width on a turned page, else its height.
LONG Extent(const PDEV* p) { return p->iTurned ? p->band.cellCx : p->band.cellCy; }
LONG BandSize(const PDEV* p) { return p->iTurned ? p->band.bandCx : p->band.bandCy; }

// The lines of the page the current band adds, and whether it is the page's last band. The
// last band takes the rest of the page, but never more than the band bitmap holds: rows past it
// were never drawn.
LONG BandLines(const PDEV* p, bool* last) {
    const BANDGEOMETRY& b = p->band;
    const LONG extent = Extent(p);
    LONG lines = b.step * 8;
    *last = b.progress + b.step >= extent / 8;
    if (*last) lines = extent - b.progress * 8;
    return std::clamp<LONG>(lines, 0, BandSize(p));
}

// The band's new lines in the band bitmap: they start at its top (or left) edge whatever the
// band direction, since the band's origin is where its new lines begin.
RECTL NewLinesOfBand(const PDEV* p, LONG lines) {
    return p->iTurned ? RECTL{0, 0, lines, p->band.cellCy} : RECTL{0, 0, p->band.cellCx, lines};
}

// The engine writes device colours red first; the colour module reads 24-bit pixels blue first.
// The band is erased after its conversion, so the swap is made in place.
void SwapRedBlue(SURFOBJ* band, const RECTL& r) {
    for (LONG y = r.top; y < r.bottom; ++y) {
        BYTE* row = static_cast<BYTE*>(band->pvScan0) + LONGLONG(y) * band->lDelta;
        for (LONG x = r.left; x < r.right; ++x) std::swap(row[3 * x], row[3 * x + 2]);
    }
}

// The band's new lines as a top-down 24-bit picture in the page's orientation.
struct BandPicture {
    PDEV* p = nullptr;
    BYTE* bits = nullptr;
    BYTE* copy = nullptr;
    LONG width = 0, rows = 0, step = 0;
    LONG rowPixels = 0;  // pixels a row of the bits holds (the band's rows are wider than the page)

    bool Make(PDEV* pdev, SURFOBJ* band, LONG lines) {
        p = pdev;
        if (!band || !band->pvScan0 || lines <= 0) return false;
        RECTL r = NewLinesOfBand(p, lines);
        r.right = std::min(r.right, band->sizlBitmap.cx);
        r.bottom = std::min(r.bottom, band->sizlBitmap.cy);
        if (r.right <= 0 || r.bottom <= 0) return false;
        SwapRedBlue(band, r);
        if (RotationType(p) == 0) {
            bits = static_cast<BYTE*>(band->pvScan0);
            width = r.right;
            rows = r.bottom;
            step = band->lDelta;
            rowPixels = band->sizlBitmap.cx;
            return true;
        }
        copy = RotateSrcBitmap(p, band, &r, &step);
        if (!copy) return false;
        bits = copy;
        const bool quarter = RotationType(p) != 2;
        width = quarter ? r.bottom : r.right;
        rows = quarter ? r.right : r.bottom;
        rowPixels = width;
        return true;
    }
    ~BandPicture() {
        if (copy) FreeRotatedCopy(p, copy);
    }
};

// Converts the picture onto the planes the descriptor names: dest is the picture's place (it
// may reach outside the planes), clip the part to write; the dither phase follows the clip's
// place on the page (phaseX, phaseY).
DWORD Convert(PDEV* p, const BandPicture& pic, PlaneDescriptor* planes, RECTL dest, RECTL clip, LONG phaseX,
              LONG phaseY) {
    const bool color = IsColorMode(p);
    auto convert = color ? p->pfnTranslateStretchRGBBitmapToBinary : p->pfnTranslateStretchRGBBitmapToGrayBinary;
    if (!convert || !p->xformA) return 0;
    BITMAPINFOHEADER bih{};
    bih.biSize = 40;
    bih.biWidth = pic.rowPixels;
    bih.biHeight = -pic.rows;
    bih.biPlanes = 1;
    bih.biBitCount = 24;
    bih.biCompression = CMS_BI_RGB_MARKED;
    bih.biSizeImage = DWORD(pic.rows) * DWORD(std::abs(pic.step));
    RECTL src{0, 0, pic.width, pic.rows};
    DitherRecord rec = p->dither[color ? DITHER_COLOR : DITHER_MONO];
    SetColorDitherOffset(&rec, phaseX, phaseY);
    return convert(p->xformA, pic.bits, &bih, &src, &dest, planes, &clip, &rec, 0);
}

// Lines a band line becomes on the planes.
LONG LineFactor(const PDEV* p) { return Is600x1200(p) ? 2 : 1; }

PlaneDescriptor StripeDescriptor(PDEV* p) {
    PlaneDescriptor d{p->pageWidthPx, STRIPE_LINES, p->bytesPerLine, IsColorMode(p) ? 4 : 1, 1, {}};
    for (int i = IsColorMode(p) ? PLANE_C : PLANE_K; i < PLANE_COUNT; ++i)
        if (p->stripes[i].base) d.plane[i] = p->stripes[i].base;
    return d;
}

// Lines of the current stripe with nothing drawn: whole blank stripes go out at once.
BOOL BlankLines(PDEV* p, LONG lines) {
    BOOL ok = TRUE;
    while (lines > 0) {
        const LONG take = std::min(lines, STRIPE_LINES - p->stripeCurrent);
        p->stripeCurrent += take;
        lines -= take;
        if (p->stripeCurrent == STRIPE_LINES) ok = WriteHeldStripe(p) && ok;
    }
    return ok;
}

}  // namespace

BOOL RasStartDoc(PDEV* p, LPCWSTR docName) {
    p->flags &= ~PF_BAND_PAGE_SENT;
    return StartDocument(p, docName, true);
}

BOOL RasStartPage(PDEV* p) {
    if (p->flags & PF_WRITE_ERROR) return FALSE;
    p->flags &= ~PF_BAND_PAGE_SENT;
    return TRUE;
}

void InitBandPos(PDEV* p, POINTL* org) {
    BANDGEOMETRY& b = p->band;
    *org = POINTL{0, 0};
    if (p->iTurned) {
        if (b.count == 1 || Bit(p, RO_BANDS_LEFT_TO_RIGHT)) {
            b.step = b.bandCx / 8;
        } else {
            org->x = b.cellCx - b.bandCx;
            b.step = 0;
        }
    } else if (b.count != 1 && Bit(p, RO_BANDS_UP)) {
        org->y = b.cellCy - b.bandCy;
        b.step = 0;
    } else {
        b.step = b.bandCy / 8;
    }
    org->x = std::max<LONG>(org->x, 0);
    org->y = std::max<LONG>(org->y, 0);
    b.step = std::min(b.step, Extent(p) / 8);
    b.originX = org->x;
    b.originY = org->y;
}

BOOL RasStartBanding(SURFOBJ*, PDEV* p, POINTL* org) {
    LogicalPageStart(p);
    p->band.progress = 0;
    p->optionLevel = BYTE(Priv(p).OptionLevel);
    if (Pub(p).dmDuplex != 1 && p->duplexSide == 0) SetDuplexSurfaceAndRotation(p);
    p->flags &= ~PF_BAND_PAGE_SENT;
    if (!IsNup(p) && (p->stripeCurrent || p->linesSent)) {
        // What an aborted page left in the stripes does not belong to this one.
        for (STRIPEBUFFER& s : p->stripes)
            if (s.base) std::memset(s.base, 0, size_t(STRIPE_LINES + 1) * size_t(p->bytesPerLine));
        p->stripeCurrent = 0;
        p->linesSent = 0;
    }
    InitBandPos(p, org);
    return TRUE;
}

BOOL RasMySendPage(SURFOBJ* pso, PDEV* p) {
    if (EngCheckAbort(pso)) {
        WriteResetPrinter(p);
        return FALSE;
    }
    return p->band.step != 0 ? RasWritePage(pso, p, FALSE) : TRUE;
}

BOOL RasNextBand(SURFOBJ* pso, PDEV* p, POINTL* org) {
    if (!RasMySendPage(pso, p)) return FALSE;
    BANDGEOMETRY& b = p->band;
    b.progress += b.step;
    const LONG extent = Extent(p);
    LONG& pos = p->iTurned ? b.originX : b.originY;
    const LONG size = BandSize(p);
    const bool forward = p->iTurned ? Bit(p, RO_BANDS_LEFT_TO_RIGHT) : !Bit(p, RO_BANDS_UP);
    if (b.step != 0) {
        pos += forward ? size : -size;
        b.step = size / 8;
    } else {
        b.step = (extent - pos) / 8;
    }
    pos = std::max<LONG>(pos, 0);
    BOOL ok = TRUE;
    if (b.progress >= extent / 8) {
        *org = POINTL{-1, -1};
        Pub(p).dmYResolution = p->sDPI;
        p->pageStarted = 1;
        p->flags |= PF_BAND_PAGE_SENT;
        if (!FlushBuffer(p)) {
            p->flags |= PF_WRITE_ERROR;
            ok = FALSE;
        }
    } else {
        if (b.progress + b.step > extent / 8) b.step = extent / 8 - b.progress;
        *org = POINTL{b.originX, b.originY};
    }
    RECTL all{0, 0, b.bandCx, b.bandCy};
    const BOOL erased = EngEraseSurface(p->psoBand ? p->psoBand : pso, &all, 0xFFFFFF);
    return ok && erased;
}

BOOL RasWritePage(SURFOBJ* pso, PDEV* p, BOOL final) {
    for (BYTE* r : p->rowBuf)
        if (r) std::memset(r, 0, size_t(4) * size_t(std::max<LONG>(p->sheetLength, 1)));
    BOOL ok = TRUE;
    if (IsNup(p)) {
        if (!final) ok = ColMakeBmpToPlaneBuffer(p, pso, &final);
    } else {
        final = TRUE;
    }
    if (!final) return ok;
    const INT first = WriteDocHeaderIfPending(p, &ok);
    if (!ok) return FALSE;
    if (p->band.progress == 0 || IsNup(p)) ok = bRasOutputHeader(p, first);
    // The banding surface ends its page from the last band's conversion, never here.
    if (IsNup(p)) return bRasPageEnd_Banding(p) && ok;
    return ColMakeBmpToOutputBuffer(p, pso) && ok;
}

BOOL ColMakeBmpToOutputBuffer(PDEV* p, SURFOBJ* pso) {
    SURFOBJ* band = p->psoBand ? p->psoBand : pso;
    bool last = false;
    const LONG lines = BandLines(p, &last);
    const LONG factor = LineFactor(p);
    BOOL ok = TRUE;
    // The page shift down puts blank lines before the page's first band.
    if (p->band.progress == 0 && p->cellOffset.y > 0) ok = BlankLines(p, p->cellOffset.y * factor);
    BandPicture pic;
    const bool drawn = pic.Make(p, band, lines);
    // Without a picture (no transform, nothing to turn) the lines stay blank, but the page still
    // gets all its lines and its end.
    const LONG planeLines = (drawn ? pic.rows : lines) * factor;
    const LONG x0 = p->cellOffset.x;
    LONG done = 0;
    while (done < planeLines) {
        const LONG take = std::min(planeLines - done, STRIPE_LINES - p->stripeCurrent);
        if (drawn) {
            PlaneDescriptor planes = StripeDescriptor(p);
            const LONG top = p->stripeCurrent - done;
            const RECTL dest{x0, top, x0 + pic.width, top + planeLines};
            const RECTL clip{x0, p->stripeCurrent, x0 + pic.width, p->stripeCurrent + take};
            const LONG row = p->linesSent + p->stripeCurrent;
            p->planeUse |= Convert(p, pic, &planes, dest, clip, x0, row);
        }
        p->stripeCurrent += take;
        done += take;
        if (p->stripeCurrent == STRIPE_LINES) ok = WriteHeldStripe(p) && ok;
    }
    if (last) ok = bRasPageEnd(p) && ok;
    return ok;
}

BOOL ColMakeBmpToPlaneBuffer(PDEV* p, SURFOBJ* pso, BOOL* final) {
    SURFOBJ* band = p->psoBand ? p->psoBand : pso;
    bool last = false;
    const LONG lines = BandLines(p, &last);
    BandPicture pic;
    if (pic.Make(p, band, lines)) {
        // The new lines' place on the logical page, then on the sheet's planes.
        const BANDGEOMETRY& b = p->band;
        RECTL r = p->iTurned ? RECTL{b.originX, 0, b.originX + lines, b.cellCy}
                             : RECTL{0, b.originY, b.cellCx, b.originY + lines};
        TranslateCoordinatesForRECTLEnableMinus(p, &r);
        const RECTL dest{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                         std::max(r.top, r.bottom)};
        PlaneDescriptor planes{p->pageWidthPx, p->pageLines, p->bytesPerLine,
                               IsColorMode(p) ? 4 : 1, 1, {}};
        for (int i = IsColorMode(p) ? PLANE_C : PLANE_K; i < PLANE_COUNT; ++i) planes.plane[i] = p->planes[i];
        RECTL clip = dest;
        clip.left = std::max<LONG>(clip.left, 0);
        clip.top = std::max<LONG>(clip.top, 0);
        p->planeUse |= Convert(p, pic, &planes, dest, clip, clip.left, clip.top);
    }
    if (last && ULONG(p->nupPages) >= NupCells(p)) *final = TRUE;
    return TRUE;
}

BOOL bRasPageEnd_Banding(PDEV* p) { return WriteSheetPlanes(p); }

BOOL RasSendPage(SURFOBJ* pso, PDEV* p) {
    // The last band already sent the page.
    if (p->flags & PF_BAND_PAGE_SENT) {
        p->flags &= ~PF_BAND_PAGE_SENT;
        return TRUE;
    }
    if (IsNup(p) && ULONG(p->nupPages) < NupCells(p)) {
        POINTL lastCell{}, current{};
        SetPosBmp(p, 0, &lastCell);
        SetPosBmp(p, p->nupPages, &current);
        if (p->psoBand) {
            CopyBitmap24(p->psoBand, current, lastCell);
            RECTL r{lastCell.x, lastCell.y, lastCell.x + p->pageSize.cx, lastCell.y + p->pageSize.cy};
            MyEraseSurface(p->psoBand, &r, 0xFFFFFF);
        }
        return TRUE;
    }
    if (Pub(p).dmDuplex != 1 && p->duplexSide == 0) SetDuplexSurfaceAndRotation(p);
    BOOL ok = RasMySendPage(pso, p);
    RECTL all{0, 0, p->band.bandCx, p->band.bandCy};
    BOOL erased = IsNup(p) ? MyEraseSurface(p->psoBand, &all, 0xFFFFFF)
                           : EngEraseSurface(p->psoBand ? p->psoBand : pso, &all, 0xFFFFFF);
    if (!FlushBuffer(p)) {
        p->flags |= PF_WRITE_ERROR;
        ok = FALSE;
    }
    Pub(p).dmYResolution = p->sDPI;
    p->pageStarted = 1;
    p->nupPages = 0;
    return ok && erased;
}

BOOL RasEndDoc(SURFOBJ* pso, PDEV* p) {
    if (IsNup(p) && p->nupPages > 0) {
        const BOOL sent = RasWritePage(pso, p, TRUE);
        if (!FlushBuffer(p)) {
            p->flags |= PF_WRITE_ERROR;
            return FALSE;
        }
        if (!sent) return FALSE;
    }
    return FinishDocument(p);
}
