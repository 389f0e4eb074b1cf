// The drawing surface of each path: the page planes and device surface of the plane path, the
// 24-bit band bitmap of the banding path.
#include <algorithm>

#include "platform.h"
#include "renderer.h"

// Sets up and tears down what the engine draws on, in two shapes. The plane path keeps the page as
// separate planes behind a device surface; the banding path wraps a 24-bit bitmap around band
// memory and adds planes only for an n-up sheet. Both start from the cell of one page and keep
// their handles in the PDEV. PF_PLANES_TAKEN_OVER carries planes past a disable call, and the next
// enable call that needs planes reuses them before the flag is cleared.
SIZEL CellSize(const PDEV* p) {
    if (!IsNup(p)) return p->pageSize;
    LONG cols = std::max(p->dm.dmPrivate.GridColumns, 1), rows = std::max(p->dm.dmPrivate.GridRows, 1);
    // A turned page swaps the axes, so the rows divide its width: 2 columns by 1 row on a sheet
    // 4800 wide and 6800 long give a cell of 6800 x 2400.
    if (p->iTurned) return SIZEL{p->sheetLength / rows, p->sheetWidth / cols};
    return SIZEL{p->sheetWidth / cols, p->sheetLength / rows};
}

void FreePagePlanes(PDEV* p) {
    for (BYTE*& plane : p->planes) RdFreeMemAndClear(plane);
}

BOOL AllocPagePlanes(PDEV* p) {
    // The rounded page lines already count the doubled lines of the 600x1200 mode.
    const ULONG size = ULONG(p->pageLines) * ULONG(p->bytesPerLine);
    const bool taken = (p->flags & PF_PLANES_TAKEN_OVER) != 0;
    int first = IsColorMode(p) ? PLANE_C : PLANE_K;
    for (int i = first; i < PLANE_COUNT; ++i) {
        // Planes carried over keep their contents; just the missing ones are allocated.
        if (taken && p->planes[i]) continue;
        p->planes[i] = static_cast<BYTE*>(RdAllocMem(size));
        if (!p->planes[i]) {
            FreePagePlanes(p);
            return FALSE;
        }
    }
    return TRUE;
}

HSURF RasEnableSurface2(PDEV* p) {
    p->surfaceSize = CellSize(p);
    if (!AllocPagePlanes(p)) return nullptr;
    // Cleared after AllocPagePlanes has read it; from here on a disable call frees the planes.
    p->flags &= ~PF_PLANES_TAKEN_OVER;
    HSURF h = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(p), p->surfaceSize, BMF_24BPP);
    if (!h) {
        FreePagePlanes(p);
        return nullptr;
    }
    p->hSurface = h;
    EngAssociateSurface(h, p->hEngine, kPlaneHooks);
    return h;
}

namespace {

void FreeBandingSurface(PDEV* p) {
    if (p->psoBand) EngUnlockSurface(p->psoBand);
    p->psoBand = nullptr;
    if (p->hSurface) EngDeleteSurface(p->hSurface);
    p->hSurface = nullptr;
    if (p->hSurface2) EngDeleteSurface(p->hSurface2);
    p->hSurface2 = nullptr;
}

// Allocates the band bits, with more and smaller bands while memory is short.
BOOL AllocBandBits(PDEV* p, SIZEL cell) {
    // The loop raises this before its first use: a 300-line cell shorter than 2 * STRIPE_LINES
    // starts with 2 bands, and 300 / 2 = 150 rounds up to 152 lines.
    LONG count = (p->iTurned ? cell.cx : cell.cy) / (2 * STRIPE_LINES) + 1;
    LONG w = 0, h = 0;
    do {
        ++count;
        if (p->iTurned) {
            w = (cell.cx / count + 7) & ~7;
            h = (cell.cy + 31) & ~31;
        } else {
            w = (cell.cx + 31) & ~31;
            h = (cell.cy / count + 7) & ~7;
        }
        w = (w + 3) & ~3;
        // The test follows the size calculation, so bits kept by RasDisableSurface2 skip the
        // allocation yet still get a geometry.
        if (p->band.bits) break;
        if (w > 0 && h > 0) p->band.bits = static_cast<BYTE*>(RdAllocMem(ULONG(w) * ULONG(h) * 3));
    } while (!p->band.bits && w > 32 && h > 8);
    p->band.count = count;
    p->band.bandCx = w;
    p->band.bandCy = h;
    return p->band.bits != nullptr;
}

}  // namespace

HSURF RasEnableSurface(PDEV* p) {
    SIZEL cell = CellSize(p);
    p->surfaceSize = cell;
    p->band.cellCx = cell.cx;
    p->band.cellCy = cell.cy;
    if (IsNup(p) && !AllocPagePlanes(p)) return nullptr;
    p->flags &= ~PF_PLANES_TAKEN_OVER;
    // The surface goes before the bits, because the bitmap still points at them.
    auto fail = [p]() -> HSURF {
        FreeBandingSurface(p);
        RdFreeMemAndClear(p->band.bits);
        FreePagePlanes(p);
        return nullptr;
    };
    if (!AllocBandBits(p, cell)) return fail();
    SIZEL size{p->band.bandCx, p->band.bandCy};
    // Rows need no padding because the width is a multiple of 4: 152 pixels take 456 bytes.
    HBITMAP bm = EngCreateBitmap(size, size.cx * 3, BMF_24BPP, BMF_TOPDOWN, p->band.bits);
    if (!bm) return fail();
    p->hSurface = reinterpret_cast<HSURF>(bm);
    if (!EngAssociateSurface(p->hSurface, p->hEngine, kBandingHooks)) return fail();
    p->psoBand = EngLockSurface(p->hSurface);
    if (!p->psoBand) return fail();
    p->psoBand->dhpdev = reinterpret_cast<DHPDEV>(p);
    RECTL all{0, 0, size.cx, size.cy};
    MyEraseSurface(p->psoBand, &all, 0xFFFFFF);
    p->hSurface2 = nullptr;
    EngMarkBandingSurface(p->hSurface);
    p->flags |= PF_BANDING_SURFACE;
    return p->hSurface;
}

void RasDisableSurface(PDEV* p) {
    FreeBandingSurface(p);
    RdFreeMemAndClear(p->band.bits);
    if (!(p->flags & PF_PLANES_TAKEN_OVER)) FreePagePlanes(p);
    FreeBrushCache(p);
}

// Unlike RasDisableSurface, this also keeps the band bits when the planes are taken over.
void RasDisableSurface2(PDEV* p) {
    if (p->hSurface) EngDeleteSurface(p->hSurface);
    p->hSurface = nullptr;
    if (!(p->flags & PF_PLANES_TAKEN_OVER)) {
        RdFreeMemAndClear(p->band.bits);
        FreePagePlanes(p);
    }
    FreeBrushCache(p);
}
