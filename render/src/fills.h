// Brush and pattern fills of page-plane rectangles.
#pragma once

#include "pdev.h"
#include "renderer.h"

// The plane-use bits of a realised brush.
enum : DWORD { PLANEUSE_C = 0x2, PLANEUSE_M = 0x4, PLANEUSE_Y = 0x8, PLANEUSE_K = 0x10 };
constexpr LONG FOUR_BLACK_CACHED = LONG(0x8FFFFFFF);

struct PATBLTINFO {
    REALIZEDBRUSH* brush;
    SURFOBJ* turnedPattern;
    SURFOBJ* turnedMask;
    SURFOBJ* tiledPattern;
    SURFOBJ* tiledMask;
    BYTE* header;  // BITMAPINFOHEADER and 256 colour entries
    ULONG bpp;
};

BOOL isPatBlt(BRUSHOBJ* pbo);
BOOL MakePatBltInfo(PDEV* pdev, RECTL* prcl, BRUSHOBJ* pbo, ULONG code, POINTL* brushOrg, PATBLTINFO* info);
void FreePatBltInfo(PDEV* pdev, PATBLTINFO* info);

BOOL RasPnBrushBlt2(SURFOBJ* trg, SURFOBJ* mask, XLATEOBJ* pxlo, RECTL* prcl, POINTL* maskOrg, BRUSHOBJ* pbo,
                    POINTL* brushOrg, ULONG code);
BOOL RasPnBrushBlt_Color(SURFOBJ* trg, SURFOBJ* mask, XLATEOBJ* pxlo, RECTL* prcl, POINTL* maskOrg, BRUSHOBJ* pbo,
                         POINTL* brushOrg, ULONG code);
BOOL RasPnBrushBlt_Mono(SURFOBJ* trg, SURFOBJ* mask, XLATEOBJ* pxlo, RECTL* prcl, POINTL* maskOrg, BRUSHOBJ* pbo,
                        POINTL* brushOrg, ULONG code);
BOOL RasPnPatBlt2(SURFOBJ* trg, XLATEOBJ* pxlo, RECTL* prcl, BRUSHOBJ* pbo, POINTL* brushOrg, ULONG code,
                  PATBLTINFO* info);
BOOL RasPnPatBlt_Color(SURFOBJ* trg, XLATEOBJ* pxlo, RECTL* prcl, BRUSHOBJ* pbo, POINTL* brushOrg, ULONG code,
                       PATBLTINFO* info);
BOOL RasPnPatBlt_Mono(SURFOBJ* trg, XLATEOBJ* pxlo, RECTL* prcl, BRUSHOBJ* pbo, POINTL* brushOrg, ULONG code,
                      PATBLTINFO* info);
// The accepted fill codes: both halves non-zero with a pattern operand or none, equal unless a
// mask chooses between them.
bool FillCodeAccepted(ULONG code, bool masked);
