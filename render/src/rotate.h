// Turning source bitmaps, masks, working planes and brush patterns into the planes'
// orientation for landscape and half-turned pages.
#pragma once

#include "pdev.h"
#include "renderer.h"

// Both half-turn bits of the private rendering options: the page is printed half-turned.
bool HalfTurnBits(const PDEV* pdev);
// 0 no turn, 1 a quarter clockwise, 2 a half, 3 a quarter counter-clockwise.
INT RotationType(const PDEV* pdev);
// Row step of a bitmap n pixels wide in a format 1..6; 0 for another format.
LONG FormatRowStep(ULONG format, LONG n);

BYTE* RotateSrcBitmap(PDEV* pdev, SURFOBJ* src, const RECTL* rect, LONG* rowStep);
BYTE* Rotate1BPPSrcBitmap(PDEV* pdev, SURFOBJ* src, const RECTL* rect, INT type, LONG* rowStep);
BYTE* Rotate4BPPSrcBitmap(PDEV* pdev, SURFOBJ* src, const RECTL* rect, INT type, LONG* rowStep);
BYTE* Rotate8BPPSrcBitmap(PDEV* pdev, SURFOBJ* src, const RECTL* rect, INT type, LONG* rowStep);
BYTE* Rotate16BPPSrcBitmap(PDEV* pdev, SURFOBJ* src, const RECTL* rect, INT type, LONG* rowStep);
BYTE* Rotate24BPPSrcBitmap(PDEV* pdev, SURFOBJ* src, const RECTL* rect, INT type, LONG* rowStep);
BYTE* Rotate32BPPSrcBitmap(PDEV* pdev, SURFOBJ* src, const RECTL* rect, INT type, LONG* rowStep);
// Frees a copy made by the turns above (the scratch buffer stays).
void FreeRotatedCopy(PDEV* pdev, BYTE* copy);

BYTE* RotateMaskBitmap(PDEV* pdev, SURFOBJ* mask, LONG* rowStep, POINTL* origin, const RECTL* placement);
// Rows of the copy RotateMaskBitmap makes for a turned page.
LONG RotatedMaskRows(const PDEV* pdev, SURFOBJ* mask, const RECTL* placement);
BYTE* Rotate1BPPNPlaneBitmap(PDEV* pdev, BYTE* planes, LONG width, LONG height, const RECTL* placement,
                             LONG planeCount);

SURFOBJ* CreatePatternBitmapSurface(const SURFOBJ* pattern, const SIZEL* counts);
void FreePatternBitmapSurface(SURFOBJ* surface);
SURFOBJ* CreateRotatedPatternBrushSrcSurface(PDEV* pdev, REALIZEDBRUSH* rb, const POINTL* brushOrg);
SURFOBJ* CreateRotatedPatternBrushMaskSurface(PDEV* pdev, REALIZEDBRUSH* rb, const POINTL* brushOrg);
void FreeRotatedPatternBrushSrcSurface(PDEV* pdev, REALIZEDBRUSH* rb, SURFOBJ* surface);
void FreeRotatedPatternBrushMaskSurface(PDEV* pdev, REALIZEDBRUSH* rb, SURFOBJ* surface);
