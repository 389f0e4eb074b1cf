// Handing a running job to the PDEV the engine made for a reset of the device context.
#include <cstring>

#include "outbuf.h"
#include "pagectl.h"
#include "platform.h"
#include "renderer.h"

namespace {

template <class T>
void Move(T& to, T& from) {
    to = from;
    from = T{};
}

bool SamePaperPath(PDEV* o, PDEV* n) {
    const DEVMODEW &a = Pub(o), &b = Pub(n);
    return a.dmPaperSize == b.dmPaperSize && a.dmDefaultSource == b.dmDefaultSource && a.dmDuplex == b.dmDuplex &&
           Priv(o).MediaTypes == Priv(n).MediaTypes;
}

// Whether the pending N-up sheet can go on in the new PDEV.
bool SheetContinues(PDEV* o, PDEV* n) {
    const DEVMODEW &a = Pub(o), &b = Pub(n);
    const ZXPRIVATEDM &pa = Priv(o), &pb = Priv(n);
    bool paper = Layout(o) == 1 || a.dmPaperSize == b.dmPaperSize;
    return paper && a.dmDefaultSource == b.dmDefaultSource && a.dmDuplex == b.dmDuplex &&
           pa.MediaTypes == pb.MediaTypes && pa.GridColumns == pb.GridColumns && pa.GridRows == pb.GridRows;
}

void MoveSheet(PDEV* o, PDEV* n) {
    if (Pub(o).dmOrientation != Pub(n).dmOrientation)
        n->nupAngle[0] = Pub(n).dmOrientation == DMORIENT_LANDSCAPE ? 90 : 270;
    else
        n->nupAngle[0] = o->nupAngle[0];
    n->nupAngle[1] = o->nupAngle[1];
    n->flags |= PF_NUP_ANGLE_TAKEN | PF_PLANES_TAKEN_OVER;
    o->flags |= PF_PLANES_TAKEN_OVER;
    // The new PDEV's own planes, if any, give way to the sheet being drawn.
    for (int i = 0; i < PLANE_COUNT; ++i) {
        RdFreeMemAndClear(n->planes[i]);
        Move(n->planes[i], o->planes[i]);
    }
    RdFreeMemAndClear(n->band.bits);
    Move(n->band.bits, o->band.bits);
    n->cellOffset = o->cellOffset;
    n->nupPages = o->nupPages;
    n->nupState[0] = o->nupState[0];
    n->nupState[1] = o->nupState[1];
    n->pageWidth0 = o->pageWidth0;
    n->pageLines0 = o->pageLines0;
    n->planeUse = o->planeUse;
    n->fourColorBlack = o->fourColorBlack;
}

void MoveColourAndModules(PDEV* o, PDEV* n) {
    Move(n->hColor, o->hColor);
    Move(n->pfnCopyColorTransformMToH, o->pfnCopyColorTransformMToH);
    Move(n->pfnFreeColorTransform, o->pfnFreeColorTransform);
    Move(n->pfnTranslateColors, o->pfnTranslateColors);
    Move(n->pfnTranslateRGBBitmapToBinary, o->pfnTranslateRGBBitmapToBinary);
    Move(n->pfnTranslateRGBBitmapBits, o->pfnTranslateRGBBitmapBits);
    Move(n->pfnTranslateStretchRGBBitmapToBinary, o->pfnTranslateStretchRGBBitmapToBinary);
    Move(n->pfnTranslateStretchRGBBitmapToGrayBinary, o->pfnTranslateStretchRGBBitmapToGrayBinary);
    Move(n->xformA, o->xformA);
    Move(n->xformB, o->xformB);
    std::memcpy(n->curves, o->curves, sizeof n->curves);
    n->coverMedia = o->coverMedia;
    // The blobs are copied: the transforms made from them stay valid in the new PDEV.
    for (int i = 0; i < 4; ++i) {
        RdFreeMemAndClear(n->blobs[i]);
        n->blobSizes[i] = 0;
        if (!o->blobs[i]) continue;
        n->blobs[i] = static_cast<BYTE*>(RdAllocMem(o->blobSizes[i]));
        if (n->blobs[i]) {
            std::memcpy(n->blobs[i], o->blobs[i], o->blobSizes[i]);
            n->blobSizes[i] = o->blobSizes[i];
        }
    }
    Move(n->hJbig, o->hJbig);
    Move(n->pfnJBIGlibInitEncode, o->pfnJBIGlibInitEncode);
    Move(n->pfnJBIGlibDoEncode, o->pfnJBIGlibDoEncode);
    Move(n->pfnJBIGlibEndEncode, o->pfnJBIGlibEndEncode);
}

// The sheet that cannot go on under the new paper is written now, with the settings it was
// drawn for, as a full sheet would be at its last page.
BOOL WritePendingSheet(PDEV* o) {
    if (Pub(o).dmDuplex != 1 && o->duplexSide == 0) SetDuplexSurfaceAndRotation(o);
    return IsBandingPath(o) ? RasWritePage(o->psoBand, o, TRUE) : RasWritePage2(o);
}

void MoveDithers(PDEV* o, PDEV* n) {
    if (o->dither[DITHER_COLOR].plane[PLANE_K].matrix) {
        for (DitherRecord& r : n->dither) DeleteColorDither(&r);
        for (int i = 0; i < 4; ++i) MakeColorDither(&n->dither[i], &o->dither[i], nullptr, 0, 0, 0);
    }
    n->repeatColor = o->repeatColor;
    n->repeatMono = o->repeatMono;
}

void MoveJobInfo(PDEV* o, PDEV* n) {
    for (int i = 0; i < JOB_INFO_SLOTS; ++i) {
        RdFreeMemAndClear(n->jobInfo[i].text);
        Move(n->jobInfo[i], o->jobInfo[i]);
    }
}

// The new PDEV goes on with the document: the host may not start the document again on it, so
// it gets its own document buffers (sized for its own page) now. A later start of the document
// on it only replaces them, and keeps the page counter and the document name.
BOOL ContinueDocument(PDEV* o, PDEV* n) {
    std::memcpy(n->szDocName, o->szDocName, sizeof n->szDocName);
    const DWORD header = o->flags & PF_DOC_HEADER_PENDING;
    if (!(IsBandingPath(n) ? RasStartDoc(n, n->szDocName) : RasStartDoc2(n, n->szDocName))) return FALSE;
    // The document header is still owed only when the old PDEV had not written it yet.
    n->flags = (n->flags & ~PF_DOC_HEADER_PENDING) | header;
    return TRUE;
}

}  // namespace

BOOL RasResetPDEV(PDEV* o, PDEV* n) {
    if (!bValidatePDEV(o) || !bValidatePDEV(n)) return FALSE;
    if (!(o->flags & PF_DOC_STARTED)) return TRUE;
    // Nothing the old PDEV buffered may be lost: it goes to the spooler before anything moves,
    // so that a failure leaves the sheet and the modules where they were.
    if (!FlushBuffer(o)) return FALSE;
    if (o->nupPages > 0) {
        if (SheetContinues(o, n))
            MoveSheet(o, n);
        else if (!WritePendingSheet(o) || !FlushBuffer(o))
            return FALSE;
    }
    if (IsNup(o) && IsNup(n)) {
        n->nup = o->nup;
        GetBandInfo(n);
    }
    if (SamePaperPath(o, n)) {
        n->duplexSide = o->duplexSide;
        Priv(n).RenderOptions = Priv(o).RenderOptions;
    } else {
        o->flags |= PF_RESEND_SETTINGS;
        n->flags |= PF_RESEND_SETTINGS;
        o->duplexSide = n->duplexSide = 0;
    }
    FreeDocumentBuffers(o);
    n->iPageCount = o->iPageCount;
    n->jobId = o->jobId;
    MoveColourAndModules(o, n);
    MoveDithers(o, n);
    MoveJobInfo(o, n);
    n->flags |= PF_RESET_CONTINUES | (o->flags & (PF_DOC_STARTED | PF_JOB_HEADER | PF_FIRST_PAGE));
    return ContinueDocument(o, n);
}
