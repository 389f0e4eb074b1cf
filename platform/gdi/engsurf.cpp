// Engine bitmaps, device surfaces, surface locking, erasing and banding marks.
#include <cstdlib>
#include <mutex>
#include <set>

#include "raster.h"

namespace zr::gdi {
namespace {
// Guards the set and the counter, not the fields of the surfaces themselves.
std::mutex gMutex;
std::set<Surface*> gSurfaces;
ULONG gUniq = 1;

// Makes a surface findable and gives it its identity: a fresh iUniq, and its own address as the
// handle. Until this has run, SurfaceFromHandle does not know it.
Surface* Register(Surface* s) {
    std::lock_guard<std::mutex> lock(gMutex);
    gSurfaces.insert(s);
    s->so.iUniq = gUniq++;
    s->so.hsurf = reinterpret_cast<HSURF>(s);
    return s;
}
}  // namespace

Surface* SurfaceFromHandle(HSURF h) {
    auto* s = reinterpret_cast<Surface*>(h);
    std::lock_guard<std::mutex> lock(gMutex);
    // Only the pointer value is compared, so a stray handle is refused without being read.
    return gSurfaces.count(s) ? s : nullptr;
}

Surface* SurfaceFromObj(SURFOBJ* pso) {
    if (!pso) return nullptr;
    // Goes by the hsurf in the record, not by the record's address, so pso must be readable; a
    // record with a null hsurf gives null.
    return SurfaceFromHandle(pso->hsurf);
}

ULONG BitsPerPixel(ULONG iFormat) {
    switch (iFormat) {
        case BMF_1BPP: return 1;
        case BMF_4BPP: return 4;
        case BMF_8BPP: return 8;
        case BMF_16BPP: return 16;
        case BMF_24BPP: return 24;
        case BMF_32BPP: return 32;
    }
    // 0 marks an unknown format, and the callers use it as their validity test.
    return 0;
}

LONG NaturalDelta(ULONG iFormat, LONG width) {
    // Rounds a row up to whole 32-bit words: 10 pixels at 24 bpp are 240 bits, 8 words, 32 bytes.
    // The product is taken in 64 bits so that a wide row does not overflow.
    return LONG(((LONGLONG(width) * BitsPerPixel(iFormat) + 31) / 32) * 4);
}

bool HasBits(const SURFOBJ* pso) { return pso && pso->pvScan0 && BitsPerPixel(pso->iBitmapFormat); }

// The GDI's own bitmaps (DIB copies, hatch patterns) are made without fault injection: a test
// that fails the driver's nth surface must not hit them instead.
HSURF NewBitmap(SIZEL sizl, ULONG iFormat, FLONG fl) {
    if (!BitsPerPixel(iFormat) || sizl.cx <= 0 || sizl.cy <= 0) return nullptr;
    LONG delta = NaturalDelta(iFormat, sizl.cx);
    auto* s = new Surface;
    size_t bytes = size_t(delta) * size_t(sizl.cy);
    s->alloc = calloc(1, bytes);
    if (!s->alloc) {
        delete s;
        return nullptr;
    }
    BYTE* bits = static_cast<BYTE*>(s->alloc);
    s->so.sizlBitmap = sizl;
    s->so.cjBits = ULONG(bytes);
    s->so.pvBits = bits;
    s->so.iBitmapFormat = iFormat;
    s->so.iType = STYPE_BITMAP;
    s->so.fjBitmap = USHORT(fl & BMF_TOPDOWN);
    // Row y lies at pvScan0 + y * lDelta in both layouts. Bottom-up with a delta of 8 and 3 rows
    // starts at offset 16 with lDelta -8, so row 2 ends up at offset 0.
    s->so.pvScan0 = (fl & BMF_TOPDOWN) ? bits : bits + size_t(delta) * (sizl.cy - 1);
    s->so.lDelta = (fl & BMF_TOPDOWN) ? delta : -delta;
    return Register(s)->so.hsurf;
}

}  // namespace zr::gdi

using namespace zr::gdi;

ZRAPI HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
    if (!BitsPerPixel(iFormat) || sizl.cx <= 0 || sizl.cy <= 0 || sizl.cx > 0x100000 || sizl.cy > 0x100000)
        return nullptr;
    // Comes after the argument check, so a refused size or format does not use up the countdown to
    // the nth surface.
    if (SurfaceShouldFail()) return nullptr;
    LONG natural = NaturalDelta(iFormat, sizl.cx);
    // 0 asks for the natural row length; of a negative width only the magnitude counts, as the
    // direction comes from BMF_TOPDOWN.
    LONG delta = lWidth ? (lWidth < 0 ? -lWidth : lWidth) : natural;
    // A row must hold all its pixels: 10 pixels at 4 bpp need 5 bytes, so a width of 4 is refused.
    if (delta < (LONGLONG(sizl.cx) * BitsPerPixel(iFormat) + 7) / 8) return nullptr;
    auto* s = new Surface;
    size_t bytes = size_t(delta) * size_t(sizl.cy);
    BYTE* bits = static_cast<BYTE*>(pvBits);
    // Bits passed in stay the caller's: alloc remains null, so EngDeleteSurface will not free
    // them. They must cover delta * cy bytes and outlive the surface.
    if (!bits) {
        s->alloc = calloc(1, bytes);
        if (!s->alloc) {
            delete s;
            return nullptr;
        }
        bits = static_cast<BYTE*>(s->alloc);
    }
    SURFOBJ& so = s->so;
    so.sizlBitmap = sizl;
    so.cjBits = ULONG(bytes);
    so.pvBits = bits;
    so.iBitmapFormat = iFormat;
    so.iType = STYPE_BITMAP;
    // BMF_NOZEROINIT is only recorded; bits allocated here come from calloc and are zero in any
    // case.
    so.fjBitmap = USHORT(fl & (BMF_TOPDOWN | BMF_USERMEM | BMF_NOZEROINIT | BMF_DONTCACHE));
    if (fl & BMF_TOPDOWN) {
        so.pvScan0 = bits;
        so.lDelta = delta;
    } else {
        so.pvScan0 = bits + size_t(delta) * (sizl.cy - 1);
        so.lDelta = -delta;
    }
    Register(s);
    Log("EngCreateBitmap size=" + std::to_string(sizl.cx) + "x" + std::to_string(sizl.cy) + " format=" +
        std::to_string(iFormat));
    return reinterpret_cast<HBITMAP>(s);
}

ZRAPI HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
    if (SurfaceShouldFail()) return nullptr;
    auto* s = new Surface;
    s->so.dhsurf = dhsurf;
    s->so.sizlBitmap = sizl;
    // The format is noted for compatibility only. pvScan0 stays null, so HasBits is false for a
    // device surface.
    s->so.iBitmapFormat = iFormatCompat;
    s->so.iType = STYPE_DEVICE;
    Register(s);
    Log("EngCreateDeviceSurface size=" + std::to_string(sizl.cx) + "x" + std::to_string(sizl.cy) + " format=" +
        std::to_string(iFormatCompat));
    return s->so.hsurf;
}

ZRAPI BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
    Surface* s = SurfaceFromHandle(hsurf);
    if (!s) return FALSE;
    s->so.hdev = hdev;
    // An unknown device leaves dhpdev as it was, and the association still succeeds.
    if (DeviceInfo* d = DeviceFromHandle(hdev)) s->so.dhpdev = d->dhpdev;
    s->hooks = flHooks;
    Log("EngAssociateSurface hooks=" + Hex(flHooks));
    return TRUE;
}

ZRAPI SURFOBJ* EngLockSurface(HSURF hsurf) {
    Surface* s = SurfaceFromHandle(hsurf);
    if (!s) return nullptr;
    ++s->locks;
    // The record is part of the engine's object, not a copy, and ends with EngDeleteSurface.
    return &s->so;
}

ZRAPI VOID EngUnlockSurface(SURFOBJ* pso) {
    // Unknown surfaces are ignored, and surplus unlocks stop at 0.
    if (Surface* s = SurfaceFromObj(pso); s && s->locks > 0) --s->locks;
}

ZRAPI BOOL EngDeleteSurface(HSURF hsurf) {
    Surface* s = SurfaceFromHandle(hsurf);
    if (!s) return FALSE;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // Out of the set before the memory goes, so a lookup that starts later cannot return it.
        // The lock covers just this step.
        gSurfaces.erase(s);
    }
    // alloc is null for device surfaces and for bits the caller supplied; free ignores null.
    free(s->alloc);
    s->magic = 0;
    delete s;
    return TRUE;
}

ZRAPI BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor) {
    if (!pso) return FALSE;
    Log("EngEraseSurface rect=" + RectText(prcl) + " color=" + Hex(iColor));
    Pixels px;
    // Without reachable pixels nothing is filled here: a device surface still reports success,
    // anything else failure.
    if (!PixelsOf(pso, px)) return pso->iType == STYPE_DEVICE;
    // A null rectangle means the whole surface.
    RECTL r = prcl ? Ordered(*prcl) : RECTL{0, 0, px.cx, px.cy};
    BrushSource b;
    b.color = iColor;
    FillRects(px, {r}, b, 0xF0);
    return TRUE;
}

ZRAPI BOOL EngMarkBandingSurface(HSURF hsurf) {
    Surface* s = SurfaceFromHandle(hsurf);
    if (!s) return FALSE;
    // Only sets the mark; the pixels and the hooks stay as they are.
    s->banding = TRUE;
    Log("EngMarkBandingSurface");
    return TRUE;
}
