// ZRTSTDRV: a printer graphics driver for the DC tests. It records in the engine's call log
// what it receives (lines starting "TD "), enumerates the clip, string and path objects it is
// given, and on its banding surface hands the drawing to the engine like a banding driver.
#include <cstdio>
#include <cstring>
#include <string>

#include "zr/eng.h"
#include "zr/gditest.h"
#include "zrwin.h"

// Exports DrvEnableDriver, which hands the engine a table of entry points, plus three
// configuration calls for the tests. The engine then creates a PDEV, a surface, and pages or
// bands, and the hooks log what they were given. With a device surface the drawing hooks stop at
// the log; with a banding bitmap they mostly pass the call on to the matching Eng function. The
// settings in g are read as PDEVs and surfaces are created, so a test configures the driver before
// it makes a DC. State for a live device sits in the Pdev that gCur points to.
#define TD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Config {
    int banding = 0;
    LONG width = 64, height = 100, band = 40;
    int failSurface = 0;
    ULONG paletteMode = PAL_BGR;  // of the device palette
    bool probeXlate = false;      // CopyBits also records the first source pixel translated
    LONG styleX = 0, styleY = 0, styleDen = 0;  // GDIINFO style steps
} g;

// One per enabled device. EnablePDEV allocates it and makes the palette, EnableSurface adds the
// surface, and the two disable calls release them again.
struct Pdev {
    HDEV hdev = nullptr;
    HANDLE spooler = nullptr;
    HSURF surf = nullptr;
    // Set only when banding: the locked pointer to the band bitmap, held until DisableSurface.
    SURFOBJ* band = nullptr;
    HPALETTE pal = nullptr;
    POINTL org{0, 0};
};
// The PDEV enabled last: a reset makes a second one before the first is disabled.
Pdev* gCur = nullptr;
// Dereferences gCur, so it may be used only between EnablePDEV and the DisablePDEV of the newest
// PDEV.
#define gPdev (*gCur)

void Rec(const std::string& s) { ZrGdiLogAdd(("TD " + s).c_str()); }

std::string R(const RECTL* r) {
    if (!r) return "none";
    char b[64];
    snprintf(b, sizeof b, "%d,%d,%d,%d", r->left, r->top, r->right, r->bottom);
    return b;
}

// The clip as a driver sees it: complexity, then every rectangle in batches of two.
std::string ClipSeen(CLIPOBJ* pco) {
    // A null clip object and a trivial one are logged alike, as neither restricts the drawing.
    if (!pco || pco->iDComplexity == DC_TRIVIAL) return "clip=TRIVIAL";
    if (pco->iDComplexity == DC_RECT) return "clip=RECT:" + R(&pco->rclBounds);
    std::string s = "clip=COMPLEX rects=";
    ULONG count = CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 100);
    // The layout CLIPOBJ_bEnum fills: a count followed by rectangles. The size passed leaves room
    // for two, so three rectangles log as "batches=2,1,".
    struct {
        ULONG c;
        RECTL r[2];
    } er;
    BOOL more;
    std::string batches;
    // The final batch comes with a FALSE return and may still hold rectangles, so it is read
    // before the loop test.
    do {
        more = CLIPOBJ_bEnum(pco, sizeof er, reinterpret_cast<ULONG*>(&er));
        for (ULONG i = 0; i < er.c; ++i) s += R(&er.r[i]) + ";";
        batches += std::to_string(er.c) + ",";
    } while (more);
    return s + " count=" + std::to_string(count) + " batches=" + batches;
}

std::string Hx(ULONG v) {
    char b[16];
    snprintf(b, sizeof b, "0x%X", v);
    return b;
}

// Tells the band bitmap from the device surface. Only the bitmap has pixels to draw on; for the
// device surface the hooks return TRUE after logging.
bool OnBand(SURFOBJ* pso) { return pso && pso->iType == STYPE_BITMAP; }


DHPDEV EnablePDEV(DEVMODEW* dm, LPWSTR, ULONG cPat, HSURF* pats, ULONG cjCaps, ULONG* caps, ULONG cjDev, DEVINFO* di,
                  HDEV hdev, LPWSTR device, HANDLE spooler) {
    std::string name;
    // Each character is cut to one byte, which keeps ASCII names intact.
    for (LPWSTR p = device; p && *p; ++p) name += char(*p);
    Rec("EnablePDEV device=" + name + " patterns=" + std::to_string(cPat) + " devmode=" + (dm ? "1" : "0") +
        " spooler=" + (spooler ? "1" : "0"));
    // The driver offers no hatch patterns of its own and leaves all the slots null.
    for (ULONG i = 0; i < cPat; ++i) pats[i] = nullptr;
    Pdev* pdev = new Pdev;
    // During a reset the new PDEV starts from the state of the current one; palette, hdev and
    // spooler are then replaced below.
    if (gCur) *pdev = *gCur;
    gCur = pdev;
    GDIINFO gi{};
    gi.ulVersion = 0x400;
    gi.ulTechnology = DT_RASPRINTER;
    gi.ulHorzRes = ULONG(g.width);
    gi.ulVertRes = ULONG(g.height);
    gi.cBitsPixel = 24;
    gi.cPlanes = 1;
    gi.ulLogPixelsX = gi.ulLogPixelsY = 96;
    gi.xStyleStep = ULONG(g.styleX);
    gi.yStyleStep = ULONG(g.styleY);
    gi.denStyleStep = ULONG(g.styleDen);
    // Copies no more than the engine's buffer holds, so a caller with a smaller structure is not
    // overrun. The same goes for DEVINFO below.
    memcpy(caps, &gi, cjCaps < sizeof gi ? cjCaps : sizeof gi);
    DEVINFO d{};
    d.flGraphicsCaps = GCAPS_DITHERONREALIZE | GCAPS_MONO_DITHER | GCAPS_COLOR_DITHER | GCAPS_HALFTONE;
    d.iDitherFormat = BMF_24BPP;
    gPdev.pal = EngCreatePalette(g.paletteMode, 0, nullptr, 0, 0, 0);
    d.hpalDefault = gPdev.pal;
    memcpy(di, &d, cjDev < sizeof d ? cjDev : sizeof d);
    gPdev.hdev = hdev;
    gPdev.spooler = spooler;
    // The handle is the Pdev pointer itself, and the disable calls cast it back.
    return reinterpret_cast<DHPDEV>(gCur);
}

VOID CompletePDEV(DHPDEV, HDEV hdev) {
    LPWSTR path = EngGetDriverName(hdev);
    // Logs only whether a name came back, so the expected text does not depend on a path.
    Rec(std::string("CompletePDEV driver=") + (path ? "1" : "0"));
}

VOID DisablePDEV(DHPDEV dhpdev) {
    Rec("DisablePDEV");
    auto* pdev = reinterpret_cast<Pdev*>(dhpdev);
    EngDeletePalette(pdev->pal);
    // In a reset the old PDEV is disabled after the new one is enabled; gCur must then stay on the
    // new one.
    if (pdev == gCur) gCur = nullptr;
    delete pdev;
}

BOOL ResetPDEV(DHPDEV, DHPDEV) {
    Rec("ResetPDEV");
    // Nothing is carried over here, because EnablePDEV has already copied the old state.
    return TRUE;
}

HSURF EnableSurface(DHPDEV dhpdev) {
    // A band has the page's width but only the band's height: 64x40 for a 64x100 page with the
    // defaults.
    SIZEL size{g.width, g.banding ? g.band : g.height};
    if (g.banding) {
        HSURF h = reinterpret_cast<HSURF>(EngCreateBitmap(size, 0, BMF_24BPP, BMF_TOPDOWN, nullptr));
        if (!h) return nullptr;
        EngAssociateSurface(h, gPdev.hdev, 0x43B);
        // The lock stays for the life of the surface, and DisableSurface must drop it before
        // deleting the bitmap.
        gPdev.band = EngLockSurface(h);
        EngMarkBandingSurface(h);
        gPdev.surf = h;
    } else {
        HSURF h = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(dhpdev), size, BMF_24BPP);
        if (!h) return nullptr;
        EngAssociateSurface(h, gPdev.hdev, 0x24FB);
        gPdev.surf = h;
    }
    Rec("EnableSurface");
    return gPdev.surf;
}

VOID DisableSurface(DHPDEV dhpdev) {
    Rec("DisableSurface");
    // Works on the PDEV it is given and not on gCur, which may already be a newer one.
    auto* pdev = reinterpret_cast<Pdev*>(dhpdev);
    if (pdev->band) EngUnlockSurface(pdev->band);
    pdev->band = nullptr;
    EngDeleteSurface(pdev->surf);
    pdev->surf = nullptr;
}

BOOL StartDoc(SURFOBJ*, LPWSTR, DWORD job) {
    Rec("StartDoc job=" + std::to_string(job));
    return TRUE;
}

BOOL EndDoc(SURFOBJ* pso, FLONG fl) {
    Rec("EndDoc flags=" + std::to_string(fl) + " abort=" + std::to_string(EngCheckAbort(pso)));
    return TRUE;
}

BOOL StartPage(SURFOBJ*) {
    Rec("StartPage");
    return TRUE;
}

BOOL SendPage(SURFOBJ*) {
    Rec("SendPage");
    DWORD written = 0;
    char page[] = "PAGE";
    // Succeeds only if the spooler took all four bytes; a short write fails the page.
    return EngWritePrinter(gPdev.spooler, page, 4, &written) && written == 4;
}

void EraseBand(SURFOBJ* pso) {
    RECTL all{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};
    // White is the blank value that NextBand compares against, so a fresh band counts as zero ink.
    EngEraseSurface(pso, &all, 0xFFFFFF);
}

BOOL StartBanding(SURFOBJ* pso, POINTL* org) {
    gPdev.org = POINTL{0, 0};
    *org = gPdev.org;
    // The first band has to be blank before the engine draws into it, or leftovers would count as
    // ink.
    EraseBand(pso);
    Rec("StartBanding");
    return TRUE;
}

// Finishes the current band and moves to the next. The ink is counted and logged with the old
// origin first, and only then is the band erased for reuse. With height 100 and band 40 the log
// shows y = 0, 40 and 80; the next step, 120, is past the page and ends it.
BOOL NextBand(SURFOBJ* pso, POINTL* org) {
    int ink = 0;
    for (LONG y = 0; y < pso->sizlBitmap.cy; ++y) {
        const BYTE* row = static_cast<const BYTE*>(pso->pvScan0) + y * pso->lDelta;
        // The band is 24bpp, three bytes to a pixel; a pixel is ink if one or more of them is not
        // 0xFF.
        for (LONG x = 0; x < pso->sizlBitmap.cx; ++x)
            if (row[3 * x] != 0xFF || row[3 * x + 1] != 0xFF || row[3 * x + 2] != 0xFF) ++ink;
    }
    Rec("NextBand y=" + std::to_string(gPdev.org.y) + " ink=" + std::to_string(ink));
    gPdev.org.y += g.band;
    // An origin of (-1,-1) tells the engine that no bands are left.
    if (gPdev.org.y >= g.height) gPdev.org = POINTL{-1, -1};
    *org = gPdev.org;
    EraseBand(pso);
    return TRUE;
}

BOOL BitBlt(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prcl, POINTL* pptlSrc,
            POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
    // A colour of 0xFFFFFFFF marks a brush that is not solid and has to be realized.
    std::string brush = !pbo ? "none" : pbo->iSolidColor != 0xFFFFFFFF ? "solid:" + Hx(pbo->iSolidColor) : "pattern";
    // Asking for the realized brush makes the engine call RealizeBrush if that has not happened
    // yet, so its log line comes before the BitBlt line.
    if (pbo && pbo->iSolidColor == 0xFFFFFFFF) brush += BRUSHOBJ_pvGetRbrush(pbo) ? "+realized" : "+none";
    Rec("BitBlt trg=" + R(prcl) + " " + ClipSeen(pco) + " rop4=" + Hx(rop4) + " src=" + (src ? "1" : "0") +
        " brush=" + brush);
    if (!OnBand(trg)) return TRUE;
    return EngBitBlt(trg, src, mask, pco, pxlo, prcl, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
}

BOOL CopyBits(SURFOBJ* trg, SURFOBJ* src, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prcl, POINTL* pptl) {
    Rec("CopyBits trg=" + R(prcl) + " " + ClipSeen(pco) + " srcformat=" + std::to_string(src ? src->iBitmapFormat : 0));
    // Needs a 24bpp source and a source point, because the probe reads three bytes at exactly that
    // pixel.
    if (g.probeXlate && src && src->iBitmapFormat == BMF_24BPP && pptl) {
        const BYTE* p = static_cast<const BYTE*>(src->pvScan0) + pptl->y * src->lDelta + 3 * pptl->x;
        // The bytes form a word low byte first, 11 22 33 giving 0x332211, and the log holds the
        // translated word.
        Rec("Xlate first=" + Hx(XLATEOBJ_iXlate(pxlo, ULONG(p[0]) | ULONG(p[1]) << 8 | ULONG(p[2]) << 16)));
    }
    if (!OnBand(trg)) return TRUE;
    return EngCopyBits(trg, src, pco, pxlo, prcl, pptl);
}

BOOL StretchBlt(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                POINTL* ht, RECTL* dst, RECTL* srcRect, POINTL* pm, ULONG mode) {
    Rec("StretchBlt trg=" + R(dst) + " srcrect=" + R(srcRect) + " " + ClipSeen(pco) + " mode=" + std::to_string(mode));
    if (!OnBand(trg)) return TRUE;
    return EngStretchBlt(trg, src, mask, pco, pxlo, pca, ht, dst, srcRect, pm, mode);
}

BOOL StretchBltROP(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                   POINTL* ht, RECTL* dst, RECTL* srcRect, POINTL* pm, ULONG mode, BRUSHOBJ* pbo, DWORD rop4) {
    Rec("StretchBltROP trg=" + R(dst) + " srcrect=" + R(srcRect) + " rop4=" + Hx(rop4));
    if (!OnBand(trg)) return TRUE;
    return EngStretchBltROP(trg, src, mask, pco, pxlo, pca, ht, dst, srcRect, pm, mode, pbo, rop4);
}

BOOL RealizeBrush(BRUSHOBJ* pbo, SURFOBJ*, SURFOBJ* pat, SURFOBJ*, XLATEOBJ* pxlo, ULONG iHatch) {
    Rec("RealizeBrush hatch=" + std::to_string(iHatch) + " pattern=" +
        (pat ? std::to_string(pat->sizlBitmap.cx) + "x" + std::to_string(pat->sizlBitmap.cy) : "none") +
        " xlate0=" + Hx(XLATEOBJ_iXlate(pxlo, 0)));
    // The 16 bytes are left unfilled. A successful allocation is enough for BRUSHOBJ_pvGetRbrush
    // to return a pointer, which BitBlt logs as "+realized".
    return BRUSHOBJ_pvAllocRbrush(pbo, 16) != nullptr;
}

BOOL StrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* org,
                LINEATTRS* la, MIX mix) {
    PATHOBJ_vEnumStart(ppo);
    PATHDATA pd;
    BOOL more;
    ULONG points = 0, subpaths = 0;
    std::string first;
    // Walks the path to its end before the engine draws it. Subpaths are counted by their begin
    // flag, since a long figure may be spread over several batches.
    do {
        more = PATHOBJ_bEnum(ppo, &pd);
        points += pd.count;
        if (pd.flags & PD_BEGINSUBPATH) ++subpaths;
        // Takes the first point of the first batch that has one, in 28.4 fixed point: pixel (2,1)
        // logs as "32,16".
        if (first.empty() && pd.count)
            first = std::to_string(pd.pptfx[0].x) + "," + std::to_string(pd.pptfx[0].y);
    } while (more);
    Rec("StrokePath " + ClipSeen(pco) + " subpaths=" + std::to_string(subpaths) + " points=" + std::to_string(points) +
        " first=" + first + " styled=" + std::to_string((la->fl & LA_STYLED) != 0) + " mix=" + Hx(mix));
    if (!OnBand(pso)) return TRUE;
    return EngStrokePath(pso, ppo, pco, pxo, pbo, org, la, mix);
}

BOOL FillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG) {
    Rec("FillPath");
    // Reports failure on both kinds of surface, so the engine learns that the fill was not done by
    // the driver.
    return FALSE;
}

BOOL StrokeAndFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*, POINTL*, MIX, FLONG) {
    Rec("StrokeAndFillPath");
    // Declines in the same way as FillPath, leaving nothing drawn.
    return FALSE;
}

BOOL Paint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* org, MIX mix) {
    Rec("Paint " + ClipSeen(pco) + " mix=" + Hx(mix));
    if (!OnBand(pso)) return TRUE;
    return EngPaint(pso, pco, pbo, org, mix);
}

BOOL TextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* extra, RECTL* opaque, BRUSHOBJ* fore,
             BRUSHOBJ* back, POINTL* org, MIX mix) {
    ULONG glyphs = 0, batches = 0, bits = 0;
    // When pgp is set all the glyph positions are already there, so the log shows batches=0 and
    // bits=0. Otherwise the string has to be enumerated.
    if (pstro->pgp) {
        glyphs = pstro->cGlyphs;
    } else {
        STROBJ_vEnumStart(pstro);
        BOOL more;
        do {
            ULONG c = 0;
            GLYPHPOS* gp = nullptr;
            more = STROBJ_bEnum(pstro, &c, &gp);
            glyphs += c;
            ++batches;
            for (ULONG i = 0; i < c; ++i) {
                GLYPHDATA* gd = nullptr;
                HGLYPH hg = gp[i].hg;
                // Asks for one glyph at a time and counts it if the engine returned it with a
                // bitmap.
                if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&gd)) == 1 && gd->gdf.pgb)
                    ++bits;
            }
        } while (more);
    }
    Rec("TextOut glyphs=" + std::to_string(glyphs) + " batches=" + std::to_string(batches) + " bits=" +
        std::to_string(bits) + " " + ClipSeen(pco) + " opaque=" + R(opaque) + " fore=" + Hx(fore->iSolidColor));
    if (!OnBand(pso)) return TRUE;
    return EngTextOut(pso, pstro, pfo, pco, extra, opaque, fore, back, org, mix);
}

ULONG Escape(SURFOBJ*, ULONG iEsc, ULONG cjIn, PVOID, ULONG cjOut, PVOID) {
    Rec("Escape esc=" + std::to_string(iEsc) + " in=" + std::to_string(cjIn) + " out=" + std::to_string(cjOut));
    // The result depends on both inputs, so a caller can see that they arrived and that the value
    // came back: escape 100 with 8 bytes gives 108.
    return iEsc + cjIn;
}

template <typename F>
PFN Fn(F f) {
    // The step through void (*)() keeps GCC's warning about mismatched function types quiet. The
    // engine must cast back to the real signature before it calls.
    return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(f));
}

// Pairs each hook with its DDI index. The engine gets a pointer to this array, not a copy from
// here, so it has static storage. A new hook must be added here to be offered at all.
DRVFN gTable[] = {
    {INDEX_DrvEnablePDEV, Fn(EnablePDEV)},
    {INDEX_DrvCompletePDEV, Fn(CompletePDEV)},
    {INDEX_DrvDisablePDEV, Fn(DisablePDEV)},
    {INDEX_DrvResetPDEV, Fn(ResetPDEV)},
    {INDEX_DrvEnableSurface, Fn(EnableSurface)},
    {INDEX_DrvDisableSurface, Fn(DisableSurface)},
    {INDEX_DrvStartDoc, Fn(StartDoc)},
    {INDEX_DrvEndDoc, Fn(EndDoc)},
    {INDEX_DrvStartPage, Fn(StartPage)},
    {INDEX_DrvSendPage, Fn(SendPage)},
    {INDEX_DrvStartBanding, Fn(StartBanding)},
    {INDEX_DrvNextBand, Fn(NextBand)},
    {INDEX_DrvBitBlt, Fn(BitBlt)},
    {INDEX_DrvCopyBits, Fn(CopyBits)},
    {INDEX_DrvStretchBlt, Fn(StretchBlt)},
    {INDEX_DrvStretchBltROP, Fn(StretchBltROP)},
    {INDEX_DrvRealizeBrush, Fn(RealizeBrush)},
    {INDEX_DrvStrokePath, Fn(StrokePath)},
    {INDEX_DrvFillPath, Fn(FillPath)},
    {INDEX_DrvStrokeAndFillPath, Fn(StrokeAndFillPath)},
    {INDEX_DrvPaint, Fn(Paint)},
    {INDEX_DrvTextOut, Fn(TextOut)},
    {INDEX_DrvEscape, Fn(Escape)},
};

}  // namespace

// Also puts palette, probe and style steps back to their defaults, so settings from one test do
// not reach the next. Call it before the two functions below, or it undoes them.
TD_EXPORT void TestDriverConfigure(int banding, LONG width, LONG height, LONG band) {
    g.banding = banding;
    g.width = width;
    g.height = height;
    g.band = band;
    g.paletteMode = PAL_BGR;
    g.probeXlate = false;
    g.styleX = g.styleY = g.styleDen = 0;
}

// The mode of the device palette the next PDEV creates; CopyBits of 24-bit sources then also
// records "Xlate first=<word>", the first source pixel through the translation it was given.
TD_EXPORT void TestDriverStyleSteps(LONG x, LONG y, LONG den) {
    // EnablePDEV copies these into GDIINFO, so they affect only PDEVs created afterwards.
    g.styleX = x;
    g.styleY = y;
    g.styleDen = den;
}

TD_EXPORT void TestDriverPalette(ULONG mode) {
    g.paletteMode = mode;
    // Takes effect at once, even for a PDEV that exists, and lasts until TestDriverConfigure
    // clears it.
    g.probeXlate = true;
}

TD_EXPORT BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* ded) {
    // Logged ahead of the checks, so a refused load shows up too.
    Rec("EnableDriver version=" + Hx(iEngineVersion));
    // Refuses an engine older than NT4 or a structure too small to fill, before anything is
    // written to it.
    if (iEngineVersion < DDI_DRIVER_VERSION_NT4 || cj < sizeof(DRVENABLEDATA)) return FALSE;
    ded->iDriverVersion = DDI_DRIVER_VERSION_NT4;
    // The count follows the table, so adding an entry needs no change here.
    ded->c = sizeof gTable / sizeof gTable[0];
    ded->pdrvfn = gTable;
    return TRUE;
}
