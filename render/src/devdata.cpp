// The device data of a PDEV: the DEVMODE copy made from the model's defaults and the caller's
// DEVMODE, the resolution, the layout rules, the form and the page geometry.
#include "modelseam.h"
#include "platform.h"
#include "renderer.h"
#include "zr/model/lookups.h"
#include "zr/model/tables.h"

namespace {

constexpr bool OutOfPaperRange(LONG id) { return id > 275 || id == PAPERID_FREE; }

LONG RoundUp(LONG v, LONG m) { return (v + m - 1) / m * m; }

void ClearDeviceState(PDEV* p) {
    p->dwSignature = PDEV_SIGNATURE;
    p->dwSignature2 = PDEV_SIGNATURE;
    p->szDocName[0] = 0;
    p->outBuf = p->outPos = nullptr;
    p->outPending = 0;
    p->cellOffset = POINTL{0, 0};
    p->band.originX = p->band.originY = 0;
    p->jobId = 0;
    p->nupFlags = 0;
    p->nupState[0] = p->nupState[1] = 0;
    for (DitherRecord& r : p->dither)
        for (DitherPlane& pl : r.plane) pl.matrix = nullptr;
    p->hColor = nullptr;
    p->pfnCopyColorTransformMToH = nullptr;
    p->pfnFreeColorTransform = nullptr;
    p->pfnTranslateColors = nullptr;
    p->pfnTranslateRGBBitmapToBinary = nullptr;
    p->pfnTranslateRGBBitmapBits = nullptr;
    p->pfnTranslateStretchRGBBitmapToBinary = nullptr;
    p->pfnTranslateStretchRGBBitmapToGrayBinary = nullptr;
    p->xformA = p->xformB = nullptr;
    std::fill(std::begin(p->curves), std::end(p->curves), BYTE(0));
    for (int i = 0; i < 4; ++i) {
        p->blobs[i] = nullptr;
        p->blobSizes[i] = 0;
    }
    p->nupScale = 1000;
    p->brushCacheColor = -1;
}

void ApplyPosterRules(ZXPUBLICDM& dm, ZXPRIVATEDM& pv) {
    if (!(pv.FitToFlags & 1)) {
        pv.FitToFlags |= 1;
        pv.FitToPaper = dm.dmPaperSize;
        pv.LastFreeWidth = dm.dmPaperWidth;
        pv.LastFreeLength = dm.dmPaperLength;
    }
    pv.BandArea = SHORT(pv.BandArea & ~0x10);
    pv.FlagWord |= FW_DriverExpand;
    pv.GridColumns = pv.GridRows = 1;
}

void ApplyBookletRules(ZXPUBLICDM& dm, ZXPRIVATEDM& pv) {
    dm.dmDuplex = 3;
    bool two = (pv.LayoutFlags & 0x20) != 0;
    pv.PagesPerSheet = two ? 4 : 2;
    pv.GridColumns = two ? 2 : 1;
    pv.GridRows = 2;
    pv.PageBorder = 0;
    bool rightToLeft = (pv.LayoutFlags & 0x2) != 0;
    bool landscapeBoth = false;
    if (!rightToLeft) {
        pv.PageOrder = 0x20001;
    } else if (dm.dmOrientation != DMORIENT_LANDSCAPE) {
        pv.PageOrder = 0x20004;
    } else if (!two) {
        pv.PageOrder = 0x20004;
        landscapeBoth = true;
    } else {
        pv.PageOrder = 0x20001;
    }
    pv.LandDirection = landscapeBoth ? 1 : 0;
    pv.PortDirection = landscapeBoth ? 1 : 0;
    if (pv.BandArea & 0x10) pv.BandArea = 18;
}

void SetPageGeometry(PDEV* p) {
    p->pageWidthPx = RoundUp(p->pageWidth0, 8);
    p->bytesPerLine = p->pageWidthPx / 8;
    p->stripeLines = STRIPE_LINES;
    p->stripeCurrent = 0;
    p->pageLines = RoundUp(p->pageLines0, STRIPE_LINES);
    if (Is600x1200(p)) p->pageLines *= 2;
}

}  // namespace

BOOL FillQlDevData(PDEV* p, const DEVMODEW* input, LPCWSTR modelName) {
    ClearDeviceState(p);
    p->pInfo = GetPrinterInfo(modelName);
    p->flags = 0;
    if (!p->pInfo) return FALSE;
    if (!SetDefaultZXDEVMODE(&p->dm, modelName, p->hPrinter)) return FALSE;
    if (input) RdMergeEnvironment(&p->dm, input);
    ZXPUBLICDM& dm = Pub(p);
    ZXPRIVATEDM& pv = Priv(p);

    if (pv.DeviceOption & 1)
        p->pInfo->wFinisherType |= FINISHER_INSTALLED;
    else
        p->pInfo->wFinisherType &= WORD(~FINISHER_INSTALLED);

    p->sDPI = SHORT(GetInternalDPI(p->pInfo, dm.dmPrintQuality));
    p->sResOption = SHORT(RdGetInternalResOption(p->pInfo, dm.dmPrintQuality, pv.ScreenFlag));

    if (pv.JobType == 1 && dm.dmCopies == 1) pv.JobType = 0;
    pv.ColorMode = (pv.ColorMode == 1 && dm.dmColor == DMCOLOR_COLOR) ? 1 : 8;

    if (pv.Layout == 2) ApplyPosterRules(dm, pv);
    if (pv.Layout == 1) ApplyBookletRules(dm, pv);
    if ((pv.FitToFlags & 1) && OutOfPaperRange(pv.FitToPaper))
        pv.FitToPaper = (pv.FitToFlags & 0x10) ? PAPERID_FREE3 : PAPERID_FREE2;
    if (pv.Flag706 && dm.dmScale < 100) {
        p->nupScale = SHORT(10 * dm.dmScale);
        dm.dmScale = 100;
    }
    if (OutOfPaperRange(dm.dmPaperSize)) dm.dmPaperSize = pv.UserDefPaper ? PAPERID_FREE3 : PAPERID_FREE2;
    dm.dmYResolution = p->sDPI;

    if (!SetFormMetrics(p)) return FALSE;
    p->iPageCount = 0;
    p->copies = dm.dmCopies;
    SetPageGeometry(p);
    for (STRIPEBUFFER& s : p->stripes) s = STRIPEBUFFER{};
    for (HJBIGENCODER& e : p->encoders) e = nullptr;
    for (JOBINFOSLOT& j : p->jobInfo) j = JOBINFOSLOT{};
    return TRUE;
}

void SetFreeForm(PDEV* p, FORMRECORD* f, FORMEXTRA* extra) {
    const DEVMODEW& dm = Pub(p);
    f->PaperWidth = SHORT(dm.dmPaperWidth * 300 / 254);
    f->PaperLength = SHORT(dm.dmPaperLength * 300 / 254);
    f->Turned.PrintableWidth = SHORT(f->PaperWidth - 2 * f->Turned.LeftMargin);
    f->Turned.PrintableLength = SHORT(f->PaperLength - 2 * f->Turned.TopMargin);
    f->Orient = f->Turned;
    if (extra) {
        extra->Width = f->Turned.PrintableWidth * 2540 / 300;
        extra->Length = f->Turned.PrintableLength * 2540 / 300;
    }
}

BOOL SetFormMetrics(PDEV* p) {
    DEVMODEW& dm = Pub(p);
    ZXPRIVATEDM& pv = Priv(p);
    LPCWSTR model = pv.ModelName;
    SHORT sheetPaper = dm.dmPaperSize;
    if (pv.FitToFlags & 1) {
        sheetPaper = SHORT(pv.FitToPaper);
        if (IsFreePaperID(sheetPaper) && sheetPaper != PAPERID_FREE) {
            dm.dmPaperWidth = pv.LastFreeWidth;
            dm.dmPaperLength = pv.LastFreeLength;
        }
    }
    FORMRECORD f1{}, f2{};
    FORMEXTRA scratch{};
    if (!RdGetFormData(model, p->pInfo, sheetPaper, &f1, &scratch)) return FALSE;
    if (f1.TypeBits & 1) SetFreeForm(p, &f1, &scratch);
    if (!RdGetFormData(model, p->pInfo, dm.dmPaperSize, &f2, &p->form.Extra)) return FALSE;
    if (f2.TypeBits & 1) SetFreeForm(p, &f2, &p->form.Extra);

    dm.dmPaperSize = sheetPaper;
    p->iTurned = ((dm.dmFields & DM_ORIENTATION) && dm.dmOrientation == DMORIENT_LANDSCAPE) ? 1 : 0;
    if (pv.Layout != 2 && !(pv.GridColumns == 1 && pv.GridRows == 1)) {
        p->nupFlags = NUP_ACTIVE | (pv.GridColumns != pv.GridRows ? DWORD(NUP_NOT_SQUARE) : 0u);
        if (p->nupFlags & NUP_NOT_SQUARE) p->iTurned = !p->iTurned;
    }
    p->monoLoop = -1;

    // The landscape values are the portrait ones turned a quarter.
    FORMGROUP land = f2.Orient;
    land.PrintableWidth = f2.Turned.PrintableLength;
    land.PrintableLength = f2.Turned.PrintableWidth;
    land.LeftMargin = f2.Turned.TopMargin;
    land.TopMargin = f2.Turned.LeftMargin;
    FORMEXTRA extra = p->form.Extra;
    p->form = f2;
    p->form.Orient = land;
    p->form.Extra = extra;

    p->sheetWidth = LONG(p->sDPI) * f1.Turned.PrintableWidth / 300;
    p->sheetLength = LONG(p->sDPI) * f1.Turned.PrintableLength / 300;
    p->pageWidth0 = p->sheetWidth;
    p->pageLines0 = p->sheetLength;
    AdjustForLandscape(p);
    return TRUE;
}

void AdjustForLandscape(PDEV* p) {
    DEVMODEW& dm = Pub(p);
    ZXPRIVATEDM& pv = Priv(p);
    if (pv.PrintMode != 0) {
        int toggles = 0;
        if (p->form.TypeBits & 2) ++toggles;
        if (p->iTurned && pv.LandDirection == 0) ++toggles;
        if (!p->iTurned && pv.PortDirection != 0) ++toggles;
        if (toggles & 1) pv.RenderOptions ^= 3;
    }
    FORMGROUP before = p->form.Turned;
    if (p->iTurned) p->form.Turned = p->form.Orient;
    bool notSquare = (p->nupFlags & NUP_NOT_SQUARE) != 0;
    if ((p->iTurned != 0) != notSquare) {
        std::swap(p->form.PaperWidth, p->form.PaperLength);
        std::swap(dm.dmPaperWidth, dm.dmPaperLength);
        std::swap(p->form.Extra.Width, p->form.Extra.Length);
    }
    if ((dm.dmFields & DM_ORIENTATION) && dm.dmOrientation != DMORIENT_LANDSCAPE) p->form.Orient = before;
}
