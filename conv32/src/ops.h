// The library's operations, one per entry point, taking the thunk's 32-bit arguments. The
// exported entry points wrap them in the thunk's prolog and epilog.
#pragma once

#include "zr/types.h"

namespace zrva32 {

// Source bitmaps to band planes.
DWORD StMBtoCDB32(DWORD stmb, DWORD colorTable, DWORD bits, DWORD hatch, DWORD cdtRecord, DWORD adjust,
                  DWORD adjustedTable, DWORD ignored, DWORD dither);
DWORD StMBtoMDB32(DWORD stmb, DWORD colorTable, DWORD bits, DWORD hatch, DWORD cdtRecord, DWORD adjust,
                  DWORD adjustedTable, DWORD ignored, DWORD dither);
DWORD Rop_StMBtoCDB32(DWORD stmb, DWORD bits, DWORD dither, DWORD mode);

// Pattern fills, mono bitmaps and text on the colour band.
DWORD TranslateRGBtoBitmap(DWORD transform, DWORD color, DWORD width, DWORD height, DWORD ignored,
                           DWORD tiles, DWORD dither);
DWORD CDTtoCDB32(DWORD fill, DWORD rop3, DWORD cdtRecord, DWORD hatchYOrigin, DWORD hatch);
DWORD MB1toCDB32(DWORD block, DWORD colorCdt, DWORD brushCdt);
DWORD TEXTtoCDB32(DWORD glyph, DWORD block, DWORD cdtRecord);

// Band rotation, mirroring and memory fill.
DWORD LandBitmapToPortBitmap32bpp1(DWORD dst, DWORD src, DWORD rows, DWORD dstStride, DWORD srcStride,
                                   DWORD widthBytes, DWORD flags);
DWORD LandBitmapToPortBitmap32bpp4(DWORD dst, DWORD src, DWORD firstPixel, DWORD ignored, DWORD width,
                                   DWORD rows, DWORD dstStride, DWORD srcStride, DWORD flags);
DWORD LandBitmapToPortBitmap32bpp8_16_24(DWORD dst, DWORD src, DWORD width, DWORD rows, DWORD srcStride,
                                         DWORD bytesPerPixel, DWORD dstGap, DWORD flags);
DWORD PortCopy32(DWORD mode, DWORD flags, DWORD left, DWORD top, DWORD right, DWORD bottom, DWORD srcStride,
                 DWORD srcPlanes, DWORD dstStride, DWORD dstPlanes, DWORD dstX, DWORD dstRow);
DWORD PortDumpHREV(DWORD d1, DWORD d2, DWORD d3, DWORD d4, DWORD s1, DWORD s2, DWORD s3, DWORD s4,
                   DWORD rows, DWORD width, DWORD srcStride);
DWORD MemorySet32(DWORD address, DWORD count, DWORD value);

// RGB memory bitmaps and the software StretchDIBits.
DWORD MB24andSBtoMB32(DWORD block);
DWORD VCWStretchDIBits32(DWORD dstHeader, DWORD dstBits, DWORD unused3, DWORD dx, DWORD dy, DWORD dw, DWORD dh,
                         DWORD sx, DWORD sy, DWORD sw, DWORD sh, DWORD srcBits, DWORD srcInfo, DWORD unused14,
                         DWORD rop3, DWORD brush, DWORD brushColors, DWORD clip);

// Colour-transform forwarding.
DWORD CreateColorTransformCCMCache32(DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5);
DWORD DeleteColorTransform32(DWORD transform);
DWORD TranslateRGBBitmapToBinary32(DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6, DWORD a7,
                                   DWORD a8, DWORD a9, DWORD a10);

// Scanline lists and styled lines.
DWORD CDTtoCDB32_PolyScanLine(DWORD block, DWORD entries, DWORD rop3, DWORD yOrigin, DWORD hatch);
DWORD CDTtoCDB32_PolyLine(DWORD block, DWORD rop3, DWORD points, DWORD hatch);

}  // namespace zrva32
