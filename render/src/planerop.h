// Raster operations on the page planes: the driver's own plane operation code, the combined
// code of a ROP4, and the plane-path side of the raster entry points.
#pragma once

#include <array>

#include "pdev.h"

// Operation flags handed to the source members.
enum : DWORD { OPF_SWAP_RB = 0x1, OPF_NOT_INVERTED_RGB = 0x2, OPF_TURNED_SOURCE = 0x4 };

extern const std::array<ULONG, 256> ulOurRop;
extern const std::array<BYTE, 16> Rop2ToRop3;

// Combined code of a ROP4: foreground code high, background code low; 0 when unsupported.
ULONG CombinedCode(ROP4 rop4);
ROP4 MixToRop4(MIX mix);
// One OurRop code applied to eight pixels: x the operand (pattern or source), d the destination.
BYTE OurRopByte(ULONG code, BYTE x, BYTE d);
inline ULONG ForegroundCode(ULONG combined) { return (combined >> 8) & 0xFF; }
inline ULONG BackgroundCode(ULONG combined) { return combined & 0xFF; }

BOOL PnIntersectRect(RECTL* result, const RECTL* target, const RECTL* clip, POINTL* srcOrigin, POINTL* maskOrigin);
BOOL CheckInvertRGB(SURFOBJ* pso, XLATEOBJ* pxlo);
void MakeMaskSurfaceFromSourceSurface(SURFOBJ* src, SURFOBJ* mask, XLATEOBJ* pxlo, BOOL invert);

BOOL RasBitBlt2(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, CLIPOBJ* engClip, XLATEOBJ* pxlo,
                RECTL* prcl, POINTL* srcOrg, POINTL* maskOrg, BRUSHOBJ* pbo, POINTL* brushOrg, ROP4 rop4);
BOOL RasCopyBits2(SURFOBJ* trg, SURFOBJ* src, CLIPOBJ* pco, CLIPOBJ* engClip, XLATEOBJ* pxlo, RECTL* prcl,
                  POINTL* srcOrg);
BOOL RasPnBitBlt2(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, XLATEOBJ* pxlo, RECTL* prcl, POINTL* srcOrg,
                  POINTL* maskOrg, BRUSHOBJ* pbo, POINTL* brushOrg, ULONG code, DWORD flags);
BOOL RasPaint2(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* brushOrg, MIX mix);

// The source member of the stretch path (colour or mono by the colour mode).
BOOL RasPnStretchBlt(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, XLATEOBJ* pxlo, RECTL* trgRect, RECTL* srcRect,
                     RECTL* clipped, POINTL* maskOrg, BRUSHOBJ* pbo, ULONG code, DWORD flags);

// The plane-path work of the raster DDI entries; banding-path and non-device calls go to the
// engine.
BOOL DrvBitBltImpl(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prcl,
                   POINTL* srcOrg, POINTL* maskOrg, BRUSHOBJ* pbo, POINTL* brushOrg, ROP4 rop4);
BOOL DrvCopyBitsImpl(SURFOBJ* trg, SURFOBJ* src, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prcl, POINTL* srcOrg);
BOOL DrvStretchBltImpl(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                       COLORADJUSTMENT* pca, POINTL* htOrg, RECTL* dst, RECTL* srcRect, POINTL* maskOrg, ULONG mode);
BOOL DrvPaintImpl(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* brushOrg, MIX mix);
BOOL RasStretchBlt2(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, CLIPOBJ* engClip, XLATEOBJ* pxlo,
                    COLORADJUSTMENT* pca, POINTL* htOrg, RECTL* dst, RECTL* srcRect, POINTL* maskOrg, ULONG mode);
