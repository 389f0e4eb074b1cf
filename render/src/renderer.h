// The renderer's inner functions, by the file that holds them.
#pragma once

#include <cstdint>

#include "pdev.h"

// devdata.cpp: the DEVMODE copy, resolution, form and page geometry of a PDEV.
BOOL FillQlDevData(PDEV* pdev, const DEVMODEW* input, LPCWSTR modelName);
// RasEnablePDEV and these page geometry steps all work on fields of the same PDEV, so a change to
// one of them has to keep the others' view of the page in step.
BOOL SetFormMetrics(PDEV* pdev);
void SetFreeForm(PDEV* pdev, FORMRECORD* form, FORMEXTRA* extra);
void AdjustForLandscape(PDEV* pdev);

// devcaps.cpp: GDIINFO and the binding geometry.
void SetFillQlDevCaps(PDEV* pdev, GDIINFO* gdi, const FORMRECORD* form, BOOL fit);
ULONG GetScaleSize(PDEV* pdev, GDIINFO* sheet, GDIINFO* page, LONG sheetLength);
void RasFillQlDevCaps(PDEV* pdev, ULONG size, GDIINFO* out);

// devinfo.cpp
BOOL RasFillQlDevInfo(PDEV* pdev, ULONG size, DEVINFO* out);

// surface.cpp: the drawing surface of either path.
HSURF RasEnableSurface(PDEV* pdev);
HSURF RasEnableSurface2(PDEV* pdev);
void RasDisableSurface(PDEV* pdev);
void RasDisableSurface2(PDEV* pdev);
BOOL AllocPagePlanes(PDEV* pdev);
void FreePagePlanes(PDEV* pdev);
SIZEL CellSize(const PDEV* pdev);

// enable.cpp
PDEV* RasEnablePDEV(const DEVMODEW* input, LPCWSTR modelName, ULONG gdiSize, ULONG* gdi, ULONG devSize,
                    DEVINFO* dev, HANDLE hPrinter);
// Returns TRUE at once, moving nothing, when the old PDEV has no started document. A FALSE from
// flushing the buffer or writing the pending sheet comes before anything has moved. A FALSE from
// starting the document on the new PDEV comes last, when the old one has already given up its
// modules and document buffers.
BOOL RasResetPDEV(PDEV* oldPdev, PDEV* newPdev);

// nup.cpp: N-up, booklet and poster placement.
LONG GetBandInfo(PDEV* pdev);
BOOL GetBandWidth(PDEV* pdev, LONG sheet);
void SetMultiPageDirectionFlag(PDEV* pdev);
DWORD SetMultiPageLayout(PDEV* pdev);
void SetMultiPageDirection(PDEV* pdev);
void SetMultiPageOffset(PDEV* pdev);
// RasResetPDEV runs this before the page write when it must finish a sheet early, and then only if
// dmDuplex is not 1 and duplexSide is 0.
void SetDuplexSurfaceAndRotation(PDEV* pdev);
void TranslateCoordinatesForRECTL(PDEV* pdev, RECTL* rc);
void TranslateCoordinatesForRECTLEnableMinus(PDEV* pdev, RECTL* rc);
POINT CellOfOrder(DWORD order, ULONG k, ULONG across, ULONG down);
bool CellsLandscapeShaped(const PDEV* pdev);
void BindingGeometry(PDEV* pdev, GDIINFO* sheet, GDIINFO* page, ULONG capsSize);

// bandcell.cpp: cells of the banding path's 24-bit band bitmap.
void SetPosBmp(PDEV* pdev, LONG page, POINTL* out);
ULONG CopyBitmap24(SURFOBJ* band, POINTL dst, POINTL src);
BOOL MyEraseSurface(SURFOBJ* band, const RECTL* rc, ULONG color);

// frame.cpp: frames of N-up cells on the K plane.
void DrwMltFrmForBlackPlane(PDEV* pdev, BYTE* plane, LONG phase);
void HLineTo(PDEV* pdev, BYTE* first, LONG length, LONG bitOffset);
void VLineTo(PDEV* pdev, BYTE* first, LONG rows, LONG phase, LONG bitIndex);
struct DASHLENGTHS {
    LONG dash, gap, dot;
};
DASHLENGTHS DashLengths(LONG dpi, bool vertical600x1200);
bool DashInk(LONG style, const DASHLENGTHS& d, LONG phase, LONG* period);

// regdata.cpp
void GetRegData(PDEV* pdev);

// modules.cpp: binding of the colour and compression modules.
BOOL IsPlainModuleName(LPCWSTR name);
BOOL LoadQelColor2(PDEV* pdev);
// After a reset that went through, the old PDEV's hColor and colour entry points are cleared,
// since the new PDEV has taken them over.
void FreeQelColor2(PDEV* pdev);
void FreeQelColor2Mem(PDEV* pdev);
BOOL LoadQelJBIG(PDEV* pdev);
void FreeQelJBIG(PDEV* pdev);

// pixels.cpp
void MakeWordToByte_RGBColor(ULONG color, WORD out[3]);
void MakeByteToWord_CMYKColor(BYTE out[4], const WORD in[4]);
void Make24BPPBitmapFromOtherBPPSurfobj(SURFOBJ* src, BYTE* out, XLATEOBJ* xlo, POINTL pt, ULONG bpp, SIZEL size);

// dither.cpp
struct DITHERDESC {
    DitherRecord rec;
    const DWORD* times;
};
extern const DitherRecord DITHER_BEST600, DITHER_BEST1200, DITHER_BEST600_MONO, DITHER_BEST1200_MONO;
extern const DWORD DITHER_TIMES_BEST600[8], DITHER_TIMES_BEST1200[8], DITHER_TIMES_MONO600[8],
    DITHER_TIMES_MONO1200[8];
const DitherRecord* GetColorDitherArray_Color(PDEV* pdev);
const DitherRecord* GetColorDitherArray_Mono(PDEV* pdev);
// A marker that is neither null nor a real table: compare against it, never read through it.
inline const BYTE* const DITHER_NO_CURVE = reinterpret_cast<const BYTE*>(intptr_t(-1));
// A finished record can serve as desc. RasResetPDEV copies the old PDEV's records this way, with
// null curves, no turn and zero offsets, after deleting those in the target.
BOOL MakeColorDither(DitherRecord* out, const DitherRecord* desc, const BYTE* curves, INT turn, LONG x, LONG y);
void DeleteColorDither(DitherRecord* rec);
void GammaAdjust(DitherPlane* plane, const BYTE* curve, DWORD mode);
void NoGammaAdjust(DitherPlane* plane, DWORD mode);
void SetColorDitherOffset(DitherRecord* rec, LONG x, LONG y);
BOOL InitDitherPat(PDEV* pdev);
BOOL AdjustDitherTable(LONG a, LONG b, const BYTE* curve, SIZEL srcSize, const BYTE* src, SIZEL outSize, BYTE* out,
                       BOOL reverse, INT turnMode);
BOOL BuildDitherRecords(PDEV* pdev, const BYTE* curves);
void FreeMonoMatrix(PDEV* pdev);

// brush.cpp
struct REALIZEDBRUSH {
    BRUSHOBJ* pbo;
    SURFOBJ* target;
    SURFOBJ* pattern;
    // Read as 1 bit per pixel by rotate.cpp, whatever format the surface record itself gives. Null
    // when the brush has none, and then no turned mask is made.
    SURFOBJ* mask;
    // Above 5, rotate.cpp enlarges the pattern by sDPI / 300 times HbrMode, with a mode of 0
    // counting as 1: sDPI 600 and mode 2 make each pattern pixel 4 wide. Up to 5 the factor is 1.
    DWORD value;
    // Takes the place of the pattern surface's lDelta unless it is 0.
    LONG patternDelta;
    LONG patternCx;
    LONG patternCy;
    ULONG patternFormat;
    ULONG patternFlags;
    LONG maskDelta;
    ULONG colorCount;
    ULONG colorOffset;
    ULONG tileOffset[PLANE_COUNT];
    ULONG maskOffset;
    BYTE level[PLANE_COUNT];
    DWORD planeUse;
};
// This flag and the next are bits 31 and 30, so one DWORD can carry both above a value of up to 30
// bits.
constexpr DWORD BRUSH_SOLID = 0x80000000u;
constexpr DWORD BRUSH_FOUR_BLACK = 0x40000000u;
REALIZEDBRUSH* RealizeSolidBrush(PDEV* pdev, DWORD value);
void FreeBrushCache(PDEV* pdev);
