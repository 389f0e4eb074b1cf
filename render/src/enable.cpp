// The graphics-driver entry: the function table, and the life of a PDEV from enable through
// reset to disable.
#include <cstdint>
#include <cstring>

#include "modelseam.h"
#include "outbuf.h"
#include "pagectl.h"
#include "platform.h"
#include "renderer.h"

// Entries of the other DDI functions (ddi.cpp and the drawing files).
extern "C" {
DHPDEV DrvEnablePDEV(DEVMODEW*, LPWSTR, ULONG, HSURF*, ULONG, ULONG*, ULONG, DEVINFO*, HDEV, LPWSTR, HANDLE);
BOOL DrvResetPDEV(DHPDEV, DHPDEV);
VOID DrvCompletePDEV(DHPDEV, HDEV);
VOID DrvDisablePDEV(DHPDEV);
HSURF DrvEnableSurface(DHPDEV);
VOID DrvDisableSurface(DHPDEV);
ULONG DrvDitherColor(DHPDEV, ULONG, ULONG, ULONG*);
BOOL DrvStartPage(SURFOBJ*);
BOOL DrvStartDoc(SURFOBJ*, LPWSTR, DWORD);
BOOL DrvSendPage(SURFOBJ*);
BOOL DrvEndDoc(SURFOBJ*, FLONG);
BOOL DrvStartBanding(SURFOBJ*, POINTL*);
BOOL DrvNextBand(SURFOBJ*, POINTL*);
BOOL DrvBitBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*, POINTL*, ROP4);
BOOL DrvStretchBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*,
                   POINTL*, ULONG);
BOOL DrvRealizeBrush(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG);
BOOL DrvCopyBits(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*);
BOOL DrvStrokePath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX);
BOOL DrvFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG);
BOOL DrvStrokeAndFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*, POINTL*, MIX,
                          FLONG);
BOOL DrvTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX);
ULONG DrvEscape(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID);
ULONG DrvDrawEscape(SURFOBJ*, ULONG, CLIPOBJ*, RECTL*, ULONG, PVOID);
BOOL DrvPaint(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX);
#ifdef ZR_RENDER_UM
BOOL DrvStretchBltROP(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*,
                      POINTL*, ULONG, BRUSHOBJ*, ROP4);
#endif
}

namespace {

// The engine's table holds untyped PFN pointers, so the cast drops the signature and the compiler
// no longer checks it. The prototypes above must therefore match what the engine calls with,
// parameter by parameter.
template <class F>
PFN Fn(F f) {
    return reinterpret_cast<PFN>(f);
}

// The engine finds a function by its index, not by its position, so the rows may stand in any
// order. A function declared above but left out of this table is never called by the engine.
const DRVFN gadrvfn[] = {
    {INDEX_DrvEnablePDEV, Fn(DrvEnablePDEV)},
    {INDEX_DrvResetPDEV, Fn(DrvResetPDEV)},
    {INDEX_DrvCompletePDEV, Fn(DrvCompletePDEV)},
    {INDEX_DrvDisablePDEV, Fn(DrvDisablePDEV)},
    {INDEX_DrvEnableSurface, Fn(DrvEnableSurface)},
    {INDEX_DrvDisableSurface, Fn(DrvDisableSurface)},
    {INDEX_DrvDitherColor, Fn(DrvDitherColor)},
    {INDEX_DrvStartPage, Fn(DrvStartPage)},
    {INDEX_DrvStartDoc, Fn(DrvStartDoc)},
    {INDEX_DrvSendPage, Fn(DrvSendPage)},
    {INDEX_DrvEndDoc, Fn(DrvEndDoc)},
    {INDEX_DrvStartBanding, Fn(DrvStartBanding)},
    {INDEX_DrvNextBand, Fn(DrvNextBand)},
    {INDEX_DrvBitBlt, Fn(DrvBitBlt)},
    {INDEX_DrvStretchBlt, Fn(DrvStretchBlt)},
#ifdef ZR_RENDER_UM
    {INDEX_DrvStretchBltROP, Fn(DrvStretchBltROP)},
#endif
    {INDEX_DrvRealizeBrush, Fn(DrvRealizeBrush)},
    {INDEX_DrvCopyBits, Fn(DrvCopyBits)},
    {INDEX_DrvStrokePath, Fn(DrvStrokePath)},
    {INDEX_DrvFillPath, Fn(DrvFillPath)},
    {INDEX_DrvStrokeAndFillPath, Fn(DrvStrokeAndFillPath)},
    {INDEX_DrvTextOut, Fn(DrvTextOut)},
    {INDEX_DrvEscape, Fn(DrvEscape)},
    {INDEX_DrvDrawEscape, Fn(DrvDrawEscape)},
    {INDEX_DrvPaint, Fn(DrvPaint)},
};
#ifdef ZR_RENDER_UM
// The user-mode build has one row more, DrvStretchBltROP. Adding or removing a row means changing
// the count in both branches.
static_assert(sizeof gadrvfn / sizeof gadrvfn[0] == 25);
#else
static_assert(sizeof gadrvfn / sizeof gadrvfn[0] == 24);
#endif

// A page the printer can print: a sheet and a page of at least a pixel each way, and planes the
// allocation sizes can count. A paper table that could not be read, or sizes that wrapped
// through 16 bits, give none; such a DC is refused rather than writing an empty page.
bool PagePrintable(const PDEV* p) {
    if (p->pageWidth0 <= 0 || p->pageLines0 <= 0 || p->sheetWidth <= 0 || p->sheetLength <= 0) return false;
    if (p->pageSize.cx <= 0 || p->pageSize.cy <= 0) return false;
    // The product is taken in 64 bits so that it cannot wrap before the comparison. 65535 lines of
    // 32768 bytes give 2147450880 and pass; one line more gives 2147483648, just over the limit,
    // and is refused.
    return uint64_t(p->pageLines) * uint64_t(p->bytesPerLine) <= 0x7FFFFFFFu;
}

// Turns the engine's handle back into a PDEV. The callers take null as a reason to return without
// touching anything.
PDEV* Valid(DHPDEV h) {
    auto* p = reinterpret_cast<PDEV*>(h);
    return bValidatePDEV(p) ? p : nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj,
                                                                         DRVENABLEDATA* pded) {
    // The engine must at least take the version, the count and the table (12 bytes).
    if (iEngineVersion < DDI_DRIVER_VERSION_NT4 || cj < 12 || !pded) return FALSE;
    // The answer is the NT4 level even when the engine offers a newer one; only an older engine is
    // refused above.
    pded->iDriverVersion = DDI_DRIVER_VERSION_NT4;
    pded->c = sizeof gadrvfn / sizeof gadrvfn[0];
    // The engine keeps this pointer, so the table has to be static. The cast is there only because
    // the field is not const; nothing here writes to the table.
    pded->pdrvfn = const_cast<DRVFN*>(gadrvfn);
    return TRUE;
}

// Builds a PDEV in steps that lean on each other: device data first, then the dither table chosen
// from it, then the capabilities, the page check, the registry data and the device info. It
// returns either a complete PDEV or null with its memory released.
PDEV* RasEnablePDEV(const DEVMODEW* input, LPCWSTR model, ULONG gdiSize, ULONG* gdi, ULONG devSize, DEVINFO* dev,
                    HANDLE hPrinter) {
    // The model is loaded before the allocation, so a failure here leaves no PDEV to free.
    if (!RdLoadModel(model)) return nullptr;
    auto* p = static_cast<PDEV*>(RdAllocMem(sizeof(PDEV)));
    if (!p) return nullptr;
    p->hPrinter = hPrinter;
    // Shared way out for every failure after the allocation. It may run when only part of the PDEV
    // is filled, hence the test of hPalette, and FreePdevMemory comes last because the steps
    // before it still read the PDEV.
    auto fail = [&p]() -> PDEV* {
        FreeMonoMatrix(p);
        if (p->hPalette) EngDeletePalette(p->hPalette);
        FreePdevMemory(p);
        p = nullptr;
        return nullptr;
    };
    if (!FillQlDevData(p, input, model)) return fail();
    // The table depends on the resolution and private settings held in the PDEV, so this must
    // follow FillQlDevData and come before InitDitherPat.
    p->pDitherTable = reinterpret_cast<const BYTE*>(
        RdGetDitherTable(model, p->sDPI, p->sResOption, Priv(p).Dizaling));
    if (!InitDitherPat(p)) return fail();
    RasFillQlDevCaps(p, gdiSize, reinterpret_cast<GDIINFO*>(gdi));
    if (!PagePrintable(p)) return fail();
    GetRegData(p);
    if (!RasFillQlDevInfo(p, devSize, dev)) return fail();
    return p;
}

extern "C" DHPDEV DrvEnablePDEV(DEVMODEW* pdm, LPWSTR, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                                ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName,
                                HANDLE hDriver) {
    if (!hDriver || !pwszDeviceName || !hdev) return nullptr;
    WCHAR model[32];
    // gDriverPath is global and is passed again at each enable, while the model name lives on this
    // stack and is gone after the return. The numbers are the buffer sizes in characters.
    if (!RdGetDriverPathAndModel(hdev, pwszDeviceName, hDriver, gDriverPath, 260, model, 32)) return nullptr;
    PDEV* p = RasEnablePDEV(pdm, model, cjCaps, pdevcaps, cjDevInfo, pdi, hDriver);
    if (!p) return nullptr;
    // The driver supplies no hatch pattern surfaces of its own, so each slot the engine passed is
    // set to null. A null array skips the loop.
    for (ULONG i = 0; phsurfPatterns && i < cPat; ++i) phsurfPatterns[i] = nullptr;
    return reinterpret_cast<DHPDEV>(p);
}

// The engine calls this after DrvEnablePDEV has succeeded, so code that runs during the enable
// cannot count on hEngine.
extern "C" VOID DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
    if (PDEV* p = Valid(dhpdev)) p->hEngine = hdev;
}

// Releases what the PDEV still holds, in whatever state the job stopped. The PDEV's own memory has
// to go last, since each earlier step reads its fields.
extern "C" VOID DrvDisablePDEV(DHPDEV dhpdev) {
    PDEV* p = Valid(dhpdev);
    if (!p) return;
    FreeMonoMatrix(p);
    RdReleaseModuleHandle(p->hModule);
    p->hModule = nullptr;
    RdFreeMemAndClear(p->rotBuf);
    p->rotSize = 0;
    FreeBrushCache(p);  // a realisation made without a surface
    // A PDEV disabled in the middle of a document still holds that document's buffers and modules.
    FreeDocumentBuffers(p);
    // Planes handed over by a reset to a PDEV that never got its surface are still its own.
    FreePagePlanes(p);
    RdFreeMemAndClear(p->band.bits);
    // The module handles are tested because a PDEV may reach this point with neither module
    // loaded.
    if (p->hJbig) FreeQelJBIG(p);
    if (p->hColor) FreeQelColor2(p);
    if (p->hPalette) EngDeletePalette(p->hPalette);
    p->hPalette = nullptr;
    FreePdevMemory(p);
}

extern "C" HSURF DrvEnableSurface(DHPDEV dhpdev) {
    PDEV* p = Valid(dhpdev);
    if (!p) return nullptr;
    // DrvDisableSurface asks IsBandingPath again instead of remembering this answer. What that
    // test reads must not change while the surface exists, or the surface would be taken down by
    // the other path's routine.
    return IsBandingPath(p) ? RasEnableSurface(p) : RasEnableSurface2(p);
}

extern "C" VOID DrvDisableSurface(DHPDEV dhpdev) {
    PDEV* p = Valid(dhpdev);
    if (!p) return;
    if (IsBandingPath(p))
        RasDisableSurface(p);
    else
        RasDisableSurface2(p);
}

// The engine calls this when a document's settings change between pages, with both PDEVs alive, so
// that state can move from the old one to the new. The old one is disabled separately, so whatever
// is handed over must no longer be owned by it.
extern "C" BOOL DrvResetPDEV(DHPDEV oldPdev, DHPDEV newPdev) {
    return RasResetPDEV(reinterpret_cast<PDEV*>(oldPdev), reinterpret_cast<PDEV*>(newPdev));
}
