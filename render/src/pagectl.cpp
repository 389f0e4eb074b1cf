// Plane path documents and pages: the planes of a sheet become Vorta-C stripes behind the PJL
// job header, four planes when C, M or Y got ink in colour mode, else K alone.
#include "pagectl.h"

#include <algorithm>
#include <cstring>

#include "outbuf.h"
#include "pjl.h"
#include "platform.h"
#include "renderer.h"
#include "vorta.h"

namespace {

PDEV* Of(SURFOBJ* so) {
    auto* p = so ? reinterpret_cast<PDEV*>(so->dhpdev) : nullptr;
    return bValidatePDEV(p) ? p : nullptr;
}

constexpr DWORD PLANEUSE_CMY = 0x2 | 0x4 | 0x8;

// A colour page is sent in four planes when anything put ink into C, M or Y; the banding path
// always sends four in colour, since its planes are written before the page is known.
bool FourPlaneOutput(const PDEV* p) {
    return IsColorMode(p) && ((p->planeUse & PLANEUSE_CMY) || IsBandingPath(p));
}

LONG SheetLines(const PDEV* p) { return Is600x1200(p) ? p->pageLines0 * 2 : p->pageLines0; }

// Lines the plane headers promise: the encoder's image height for JBIG, whole stripes raw.
LONG DeclaredLines(const PDEV* p) { return p->drvComp ? SheetLines(p) : p->pageLines; }

bool NupGrid(const PDEV* p) { return p->dm.dmPrivate.GridColumns > 1 || p->dm.dmPrivate.GridRows > 1; }

DWORD Load32(const BYTE* at) {
    DWORD v;
    std::memcpy(&v, at, 4);
    return v;
}
void Store32(BYTE* at, DWORD v) { std::memcpy(at, &v, 4); }

DWORD And4(BYTE* const planes[4], DWORD off) {
    return Load32(planes[0] + off) & Load32(planes[1] + off) & Load32(planes[2] + off) & Load32(planes[3] + off);
}

// Single dots and pairs of four-colour black keep their colour ink: only wider black runs lose
// C, M and Y, so that fine black detail stays as dense as it was drawn.
DWORD ThinRuns(DWORD b, BYTE* const planes[4], DWORD off, DWORD wordsLeft, DWORD count) {
    if (!(b & (b >> 1))) return 0;
    int run = 0;
    for (int bit = 31; bit >= 0; --bit) {
        if (b & (1u << bit)) {
            ++run;
            continue;
        }
        if (run == 1 || run == 2) b &= ~(1u << (bit + run));
        run = 0;
    }
    // A short run at the end of the last word stays: nothing follows it to tell whether it goes
    // on. Further in, the run goes on in the next words only when they lie inside the planes.
    if ((run == 1 || run == 2) && wordsLeft >= 2) {
        const DWORD ahead = off + 16;
        const DWORD next = ahead + 4 <= count ? And4(planes, ahead) : 0;
        if (run == 1 && (next & 0xC0000000u) != 0xC0000000u) b &= ~1u;
        if (run == 2 && !(next & 0x80000000u)) b &= ~2u;
    }
    return b;
}

void FreeStripes(PDEV* p) {
    for (STRIPEBUFFER& s : p->stripes) {
        RdFreeMemAndClear(s.base);
        s.pos = nullptr;
        s.size = 0;
    }
}

BOOL WriteStripes(PDEV* p, bool four, LONG lines) {
    const DWORD bpl = DWORD(p->bytesPerLine);
    const int first = four ? PLANE_C : PLANE_K;
    if (p->drvComp) {
        p->stripeCurrent = lines;
        if (four && p->fourColorBlack)
            CheckCMYKBlackAndCMYBitOFF(p, p->planes[0], p->planes[1], p->planes[2], p->planes[3], DWORD(lines) * bpl);
        BOOL ok = TRUE;
        for (int i = first; i < PLANE_COUNT; ++i)
            if (p->planes[i] && !VORTA_StripeBlock(p, DWORD(i) << 24, nullptr, p->planes[i], DWORD(lines) * bpl))
                ok = FALSE;
        p->linesSent = lines;
        return ok;
    }
    p->stripeCurrent = STRIPE_LINES;
    const DWORD full = DWORD(STRIPE_LINES) * bpl;
    for (LONG top = 0; top < lines; top += STRIPE_LINES) {
        const DWORD bytes = DWORD(std::min<LONG>(STRIPE_LINES, lines - top)) * bpl;
        const DWORD at = DWORD(top) * bpl;
        if (four && p->fourColorBlack)
            CheckCMYKBlackAndCMYBitOFF(p, p->planes[0] + at, p->planes[1] + at, p->planes[2] + at,
                                       p->planes[3] + at, bytes);
        for (int i = first; i < PLANE_COUNT; ++i) {
            STRIPEBUFFER& s = p->stripes[i];
            if (!s.base || !p->planes[i]) return FALSE;
            std::memcpy(s.pos, p->planes[i] + at, bytes);
            s.pos += full;
            s.size += INT(full);
        }
        for (int i = first; i < PLANE_COUNT; ++i)
            if (!VORTA_StripeBlock(p, DWORD(i) << 24, &p->stripes[i], nullptr, 0)) return FALSE;
        p->linesSent += STRIPE_LINES;
    }
    return TRUE;
}

}  // namespace

void FreeStripeBuffers(PDEV* p) { FreeStripes(p); }

void FreeDocumentBuffers(PDEV* p) {
    FreeOutputBuffer(p);
    FreeStripes(p);
    for (BYTE*& r : p->rowBuf) {
        if (r) RdFreeUserMem(r);
        r = nullptr;
    }
}

ULONG NupCells(const PDEV* p) {
    const ZXPRIVATEDM& v = p->dm.dmPrivate;
    ULONG n = ULONG(std::max(v.GridColumns, 1)) * ULONG(std::max(v.GridRows, 1));
    return n ? n : 1;
}

BOOL WriteHeldStripe(PDEV* p) {
    const LONG declared = DeclaredLines(p);
    // Nothing goes past the lines the plane headers declare; JBIG gets exactly its image height.
    LONG n = 0;
    if (p->linesSent < declared) n = p->drvComp ? std::min(STRIPE_LINES, declared - p->linesSent) : STRIPE_LINES;
    const int first = FourPlaneOutput(p) ? PLANE_C : PLANE_K;
    const size_t bytes = size_t(STRIPE_LINES + 1) * size_t(p->bytesPerLine);
    BOOL ok = TRUE;
    p->stripeCurrent = n;
    for (int i = first; i < PLANE_COUNT; ++i) {
        STRIPEBUFFER& s = p->stripes[i];
        if (!s.base) {
            ok = FALSE;
            continue;
        }
        if (n > 0) {
            s.size = STRIPE_LINES * p->bytesPerLine;
            ok = VORTA_StripeBlock(p, DWORD(i) << 24, &s, nullptr, 0) && ok;
        } else {
            std::memset(s.base, 0, bytes);
            s.pos = s.base;
            s.size = 0;
        }
    }
    p->stripeCurrent = 0;
    p->linesSent += n;
    return ok;
}

void CheckCMYKBlackAndCMYBitOFF(PDEV* p, BYTE* c, BYTE* m, BYTE* y, BYTE* k, DWORD count) {
    BYTE* const planes[4] = {c, m, y, k};
    const DWORD lineWords = (DWORD(p->bytesPerLine) + 3) / 4;
    const DWORD words = count / 4;
    for (DWORD w = 0; w < words; ++w) {
        const DWORD off = w * 4, left = words - w;
        DWORD b = And4(planes, off);
        if (!b) continue;
        DWORD v = 0;
        if (left > lineWords) v = b & And4(planes, off + DWORD(p->bytesPerLine));
        b = ThinRuns(b, planes, off, left, count);
        const DWORD mask = b | v;
        for (int i = 0; i < 3; ++i) Store32(planes[i] + off, Load32(planes[i] + off) & ~mask);
    }
    // The tail bytes are checked byte by byte: a word there would reach past the planes.
    for (DWORD off = words * 4; off < count; ++off) {
        const BYTE common = BYTE(c[off] & m[off] & y[off] & k[off]);
        for (int i = 0; i < 3; ++i) planes[i][off] &= BYTE(~common);
    }
}

BOOL bRasOutputHeader(PDEV* p, INT firstPage) {
    const ZXPRIVATEDM& v = Priv(p);
    DWORD source = DWORD(Pub(p).dmDefaultSource), mediaWord = v.MediaTypes;
    bool cover = false;
    if (p->iPageCount == 0 && v.CoverPrint) {
        source = DWORD(v.CoverSource);
        mediaWord = WORD(v.CoverThick);
        p->flags |= PF_RESEND_SETTINGS;
        cover = true;
    }
    const DWORD mediaType = (p->form.TypeBits & 0x6) ? (mediaWord >> 4) & 0xF : mediaWord & 0xF;
    MEDIADESC m{};
    m.mediaType = mediaType;
    GetMediaSourceAndType(source, mediaType, v.MPFisManual, &m.source, &m.printerSource, &m.pjlMediaType,
                          &m.pjlMediaWeight, &m.mediaName, p);
    m.paperRow = PaperRowOf(Pub(p).dmPaperSize, &m.customSize);
    if (firstPage == 1 || (p->flags & PF_RESEND_SETTINGS) || (p->iPageCount == 1 && v.CoverPrint)) {
        PJL_Begin(p, &m, firstPage);
        p->flags &= ~PF_RESEND_SETTINGS;
    }
    VORTA_PageHeaderBlock(p, &m);
    const bool four = IsColorMode(p) && ((p->planeUse & PLANEUSE_CMY) || IsBandingPath(p));
    BOOL ok = TRUE;
    if (four) {
        for (int i = 0; i < PLANE_COUNT; ++i)
            ok = VORTA_PlaneHeaderBlock(p, &m, VortaPlaneCode(p, 4, i), VortaScreenWord(p, 4, i)) && ok;
    } else {
        ok = VORTA_PlaneHeaderBlock(p, &m, VortaPlaneCode(p, 1, PLANE_K), VortaScreenWord(p, 1, PLANE_K));
    }
    if ((Pub(p).dmFields & DM_DUPLEX) && Pub(p).dmDuplex != 1 && cover) p->duplexSide = 0;
    return ok;
}

BOOL bRasPageEnd(PDEV* p) {
    BOOL ok = TRUE;
    // The banding path leaves its last stripe partly filled: it goes out padded with zero lines.
    // Then blank stripes up to the height the plane headers declared, which the doubled lines
    // of the 600x1200 mode can exceed by a stripe.
    if (p->stripeCurrent > 0) ok = WriteHeldStripe(p);
    if (IsBandingPath(p) || !p->drvComp)
        while (p->linesSent < DeclaredLines(p)) ok = WriteHeldStripe(p) && ok;
    p->linesSent = 0;
    ok = VORTA_PageFooterBlock(p) && ok;
    ++p->iPageCount;
    p->nupPages = 0;
    p->planeUse = 0;
    SetDuplexSurfaceAndRotation(p);
    return ok;
}

BOOL bRasDocEnd(PDEV* p) { return PJL_Endjob(p); }

BOOL WriteResetPrinter(PDEV* p) {
    p->linesSent = 0;
    p->stripeCurrent = 0;
    // The next page opens its own encoders.
    EndEncoders(p, false);
    return VORTA_PageCancelBlock(p);
}

INT WriteDocHeaderIfPending(PDEV* p, BOOL* ok) {
    INT first = 0;
    if (p->flags & PF_DOC_HEADER_PENDING) {
        if (p->iPageCount == 0) {
            if (!bRasDocHeader(p)) *ok = FALSE;
            p->flags |= PF_JOB_HEADER;
            first = 1;
        }
        p->flags &= ~PF_DOC_HEADER_PENDING;
    }
    return first;
}

BOOL RasWritePage2(PDEV* p) {
    BOOL ok = TRUE;
    const INT first = WriteDocHeaderIfPending(p, &ok);
    if (p->band.progress == 0) ok = bRasOutputHeader(p, first) && ok;
    return WriteSheetPlanes(p) && ok;
}

BOOL WriteSheetPlanes(PDEV* p) {
    BOOL ok = TRUE;
    const LONG lines = SheetLines(p);
    const ZXPRIVATEDM& v = Priv(p);
    // The vertical dashes take their phase from the sheet width before rounding.
    if (NupGrid(p) && v.PageBorderCopy && v.Layout != 1 && v.Layout != 2 && p->planes[PLANE_K])
        DrwMltFrmForBlackPlane(p, p->planes[PLANE_K], p->pageWidth0);
    const bool four = FourPlaneOutput(p);
    ok = WriteStripes(p, four, lines) && ok;
    p->fourColorBlack = 0;
    p->stripeCurrent = 0;
    // The whole plane is cleared, rows past the sent lines too, so no ink survives to the next sheet.
    for (BYTE* plane : p->planes)
        if (plane) std::memset(plane, 0, size_t(p->pageLines) * size_t(p->bytesPerLine));
    return bRasPageEnd(p) && ok;
}

BOOL RasMySendPage2(SURFOBJ* pso, PDEV* p) {
    if (EngCheckAbort(pso)) {
        WriteResetPrinter(p);
        return FALSE;
    }
    return RasWritePage2(p);
}

BOOL RasStartDoc2(PDEV* p, LPCWSTR docName) { return StartDocument(p, docName, false); }

BOOL StartDocument(PDEV* p, LPCWSTR docName, bool banding) {
    p->flags |= PF_DOC_STARTED | PF_DOC_HEADER_PENDING;
    p->pageStarted = 1;
    if (!(p->flags & PF_RESET_CONTINUES)) {
        p->iPageCount = 0;
        p->nupPages = 0;
        std::memset(p->szDocName, 0, sizeof p->szDocName);
        for (size_t i = 0; docName && docName[i] && i + 1 < 260; ++i) p->szDocName[i] = docName[i];
    }
    FreeDocumentBuffers(p);  // a document continued after a reset may already hold its buffers
    bool ok = AllocOutputBuffer(p);
    // The plane path compresses whole planes; the banding path always collects its stripes,
    // C, M and Y only in colour.
    if (ok && (banding || !p->drvComp)) {
        const ULONG size = ULONG(STRIPE_LINES + 1) * ULONG(p->bytesPerLine);
        const int first = banding && !IsColorMode(p) ? PLANE_K : PLANE_C;
        for (int i = first; i < PLANE_COUNT && ok; ++i) {
            STRIPEBUFFER& s = p->stripes[i];
            ok = (s.base = static_cast<BYTE*>(RdAllocMem(size))) != nullptr;
            s.pos = s.base;
            s.size = 0;
        }
    }
    if (ok && banding) {
        const ULONG size = 4 * ULONG(std::max<LONG>(p->sheetLength, 1));
        for (BYTE*& r : p->rowBuf) ok = ok && (r = static_cast<BYTE*>(RdAllocUserMem(size))) != nullptr;
    }
    p->stripeCurrent = 0;
    p->linesSent = 0;
    if (ok && !p->hJbig) ok = LoadQelJBIG(p);
    if (ok && !p->hColor) ok = LoadQelColor2(p);
    if (ok) return TRUE;
    std::memset(p->szDocName, 0, sizeof p->szDocName);
    FreeDocumentBuffers(p);
    if (p->hJbig) FreeQelJBIG(p);
    if (p->hColor) FreeQelColor2(p);
    return FALSE;
}

BOOL RasStartPage2(PDEV* p) {
    if (p->flags & PF_WRITE_ERROR) return FALSE;
    LogicalPageStart(p);
    p->optionLevel = BYTE(Priv(p).OptionLevel);
    p->band.progress = 0;
    return TRUE;
}

void LogicalPageStart(PDEV* p) {
    const bool landscape = Pub(p).dmOrientation == 2;
    if (p->iPageCount == 0 && !(p->flags & PF_JOB_HEADER)) {
        if (IsNup(p) && landscape) p->nupFlags |= NUP_FIRST_LANDSCAPE;
        p->flags |= PF_JOB_HEADER | PF_FIRST_PAGE;
    }
    if (IsNup(p) && p->nupPages == 0) {
        if (p->iPageCount == 0) p->nupFlags = landscape ? (p->nupFlags | NUP_FIRST_LANDSCAPE) : (p->nupFlags & ~NUP_FIRST_LANDSCAPE);
        SetMultiPageDirectionFlag(p);
    }
    // A binding margin moves every page, with N-up or not, and alternates with the sheet's side
    // in duplex; the binding side without N-up is the one the capabilities fixed.
    if (IsNup(p)) GetBandInfo(p);
    GetBandWidth(p, p->iPageCount + 1);
    SetMultiPageOffset(p);
    if (IsNup(p)) ++p->nupPages;
}

BOOL RasSendPage2(SURFOBJ* pso, PDEV* p) {
    if (IsNup(p) && ULONG(p->nupPages) < NupCells(p)) return TRUE;
    if (Pub(p).dmDuplex != 1 && p->duplexSide == 0) SetDuplexSurfaceAndRotation(p);
    BOOL ok = RasMySendPage2(pso, p);
    if (!FlushBuffer(p)) ok = FALSE;
    if (Pub(p).dmYResolution != p->sDPI) Pub(p).dmYResolution = p->sDPI;
    p->pageStarted = 1;
    p->nupPages = 0;
    for (BYTE*& b : p->monoLoopBuf) RdFreeMemAndClear(b);
    return ok;
}

BOOL RasEndDoc2(SURFOBJ* pso, PDEV* p) {
    if (IsNup(p) && p->nupPages > 0) {
        BOOL sent = RasMySendPage2(pso, p);
        if (!FlushBuffer(p) || !sent) return FALSE;
    }
    return FinishDocument(p);
}

BOOL FinishDocument(PDEV* p) {
    BOOL ok = TRUE;
    if (p->flags & PF_JOB_HEADER) {
        bRasDocEnd(p);
        ok = FlushBuffer(p) && !(p->flags & PF_WRITE_ERROR);
    }
    std::memset(p->szDocName, 0, sizeof p->szDocName);
    FreeDocumentBuffers(p);
    p->flags &= ~(PF_DOC_STARTED | PF_JOB_HEADER | PF_RESET_CONTINUES);
    FreeQelJBIG(p);
    FreeQelColor2(p);
    return ok;
}

BOOL DrvStartDocImpl(SURFOBJ* pso, LPWSTR docName, DWORD jobId) {
    PDEV* p = Of(pso);
    if (!p) return FALSE;
    if (!p->jobId) p->jobId = jobId;
    return IsBandingPath(p) ? RasStartDoc(p, docName) : RasStartDoc2(p, docName);
}

BOOL DrvStartPageImpl(SURFOBJ* pso) {
    PDEV* p = Of(pso);
    if (!p) return FALSE;
    return IsBandingPath(p) ? RasStartPage(p) : RasStartPage2(p);
}

BOOL DrvSendPageImpl(SURFOBJ* pso) {
    PDEV* p = Of(pso);
    if (!p) return FALSE;
    return IsBandingPath(p) ? RasSendPage(pso, p) : RasSendPage2(pso, p);
}

BOOL DrvEndDocImpl(SURFOBJ* pso, FLONG) {
    PDEV* p = Of(pso);
    if (!p) return FALSE;
    return IsBandingPath(p) ? RasEndDoc(pso, p) : RasEndDoc2(pso, p);
}
