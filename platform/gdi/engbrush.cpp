// Brush objects: the driver's realisation on demand, kept with the brush until it changes.
#include <cstdlib>

#include "raster.h"

namespace zr::gdi {
namespace {
// Gives a driver its own realisation of a brush. The first BRUSHOBJ_pvGetRbrush runs the realize
// callback, which is expected to take its memory from BRUSHOBJ_pvAllocRbrush; later requests
// return the kept pvRbrush until BrushFreeRealization clears it. The registry tells live Brush
// objects from other BRUSHOBJ pointers.
Registry gBrushes;
}

Brush::Brush() {
    bo.iSolidColor = 0xFFFFFFFF;
    gBrushes.Add(this);
}

Brush::~Brush() {
    BrushFreeRealization(*this);
    if (ownsPattern && hsurfPattern) EngDeleteSurface(hsurfPattern);
    gBrushes.Remove(this);
}

// The registry stores Brush addresses and is asked about a BRUSHOBJ address, so bo has to stay at
// the very start of Brush.
Brush* BrushFromObj(BRUSHOBJ* pbo) { return pbo && gBrushes.Has(pbo) ? reinterpret_cast<Brush*>(pbo) : nullptr; }

void BrushFreeRealization(Brush& b) {
    free(b.rbrush);
    b.rbrush = nullptr;
    b.bo.pvRbrush = nullptr;
}

}  // namespace zr::gdi

using namespace zr::gdi;

ZRAPI PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo) {
    if (!pbo) return nullptr;
    if (pbo->pvRbrush) return pbo->pvRbrush;
    Brush* b = BrushFromObj(pbo);
    if (!b || !b->realize) return nullptr;
    std::string what = b->psoPattern ? std::to_string(b->psoPattern->sizlBitmap.cx) + "x" +
                                           std::to_string(b->psoPattern->sizlBitmap.cy) + " format=" +
                                           std::to_string(b->psoPattern->iBitmapFormat)
                                     : "none";
    Log("DrvRealizeBrush hatch=" + Hex(b->iHatch) + " pattern=" + what + " mask=" + (b->psoMask ? "1" : "0"));
    BOOL ok = b->realize(pbo, b->psoTarget, b->psoPattern, b->psoMask, b->pxlo, b->iHatch);
    // Success without a stored realisation counts as failure, and whatever the callback allocated
    // is released.
    if (ok && pbo->pvRbrush) return pbo->pvRbrush;
    BrushFreeRealization(*b);
    return nullptr;
}

ZRAPI PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj) {
    Brush* b = BrushFromObj(pbo);
    if (!b || AllocShouldFail()) return nullptr;
    BrushFreeRealization(*b);
    // A request for 0 bytes still gets one, so null means failure.
    b->rbrush = calloc(1, cj ? cj : 1);
    pbo->pvRbrush = b->rbrush;
    return b->rbrush;
}

ZRAPI ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo) { return pbo ? pbo->iSolidColor : 0xFFFFFFFF; }
