// Services of the graphics engine that a printer graphics driver calls: memory, surfaces,
// palettes, clip/brush/translation/string/font/path objects, printer output, images and the
// software drawing functions on engine bitmaps.
//
// The drawing functions draw into engine bitmaps (STYPE_BITMAP) of 1, 4, 8, 16, 24 and 32 bits
// per pixel. On a device surface they draw nothing and never call the driver back; they only
// enter the call log, so a test sees what the driver handed to the engine.
#pragma once

#include "zr/ddi.h"

// Memory ---------------------------------------------------------------------------------------
ZRAPI PVOID EngAllocMem(ULONG Flags, ULONG cjMemSize, ULONG ulTag);
ZRAPI VOID EngFreeMem(PVOID pv);
ZRAPI PVOID EngAllocUserMem(SIZE_T cj, ULONG tag);
ZRAPI VOID EngFreeUserMem(PVOID pv);

// Surfaces -------------------------------------------------------------------------------------
// lWidth is the row step in bytes (0: the format's natural step, DWORD-aligned). With pvBits
// the bitmap draws into the caller's memory; without, the engine allocates it (zero-filled
// unless BMF_NOZEROINIT). Rows run bottom-up unless BMF_TOPDOWN.
ZRAPI HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits);
ZRAPI HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat);
ZRAPI BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
ZRAPI SURFOBJ* EngLockSurface(HSURF hsurf);
ZRAPI VOID EngUnlockSurface(SURFOBJ* pso);
ZRAPI BOOL EngDeleteSurface(HSURF hsurf);
ZRAPI BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor);
ZRAPI BOOL EngMarkBandingSurface(HSURF hsurf);

// Palettes -------------------------------------------------------------------------------------
ZRAPI HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen,
                                FLONG flBlue);
ZRAPI BOOL EngDeletePalette(HPALETTE hpal);

// Clip objects ---------------------------------------------------------------------------------
ZRAPI CLIPOBJ* EngCreateClip(void);
ZRAPI VOID EngDeleteClip(CLIPOBJ* pco);
// Returns the count of rectangles, or 0xFFFFFFFF when it is above cLimit.
ZRAPI ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit);
// Fills the ENUMRECTS at pul (cj bytes) with the next batch; TRUE while more remain.
ZRAPI BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul);

// Brushes --------------------------------------------------------------------------------------
ZRAPI PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo);
ZRAPI PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj);
ZRAPI ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo);

// Colour translation ---------------------------------------------------------------------------
// Colour values: PAL_BGR holds 0x00BBGGRR (red in the low byte, as a COLORREF), PAL_RGB
// 0x00RRGGBB (blue in the low byte, the byte order of a 24- or 32-bit pixel, which is what the
// default palette of such a bitmap is); indexed palettes keep their entries as 0x00RRGGBB (the
// layout of an RGBQUAD read as a ULONG). Bit-field masks answered for PAL_BGR are 0xFF, 0xFF00,
// 0xFF0000 and for PAL_RGB 0xFF0000, 0xFF00, 0xFF (red, green, blue).
ZRAPI ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor);
// Entries of the source or destination palette (XO_SRCPALETTE, XO_DESTPALETTE), or the three
// masks red, green, blue of a bit-field palette (XO_SRCBITFIELDS, XO_DESTBITFIELDS). With pPal
// null: the count. Answers the count copied.
ZRAPI ULONG XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal);

// Strings, fonts, paths ------------------------------------------------------------------------
ZRAPI VOID STROBJ_vEnumStart(STROBJ* pstro);
// TRUE while more glyphs follow, FALSE on the last batch, 0xFFFFFFFF (DDI_ERROR) on failure.
ZRAPI BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos);
ZRAPI ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph);
ZRAPI VOID PATHOBJ_vEnumStart(PATHOBJ* ppo);
// Hands out one subpath batch at a time with curves already flattened into lines.
ZRAPI BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd);
#define DDI_ERROR 0xFFFFFFFF

// Printer, driver and abort --------------------------------------------------------------------
ZRAPI BOOL EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
ZRAPI DWORD EngGetPrinterData(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                              LPDWORD pcbNeeded);
ZRAPI LPWSTR EngGetDriverName(HDEV hdev);
ZRAPI LPWSTR EngGetPrinterDataFileName(HDEV hdev);
ZRAPI BOOL EngCheckAbort(SURFOBJ* pso);

// Images and modules ---------------------------------------------------------------------------
ZRAPI HANDLE EngLoadImage(LPWSTR pwszDriver);
ZRAPI PVOID EngFindImageProcAddress(HANDLE hModule, LPSTR lpProcName);
ZRAPI VOID EngUnloadImage(HANDLE hModule);
ZRAPI HANDLE EngLoadModule(LPWSTR pwsz);
ZRAPI PVOID EngMapModule(HANDLE h, PULONG pSize);
ZRAPI VOID EngFreeModule(HANDLE h);

ZRAPI VOID EngUnicodeToMultiByteN(LPSTR MultiByteString, ULONG MaxBytesInMultiByteString,
                                  PULONG BytesInMultiByteString, PWSTR UnicodeString,
                                  ULONG BytesInUnicodeString);
ZRAPI VOID EngMultiByteToUnicodeN(LPWSTR UnicodeString, ULONG MaxBytesInUnicodeString,
                                  PULONG BytesInUnicodeString, PCHAR MultiByteString,
                                  ULONG BytesInMultiByteString);

// Drawing --------------------------------------------------------------------------------------
ZRAPI BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                     RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                     ROP4 rop4);
ZRAPI BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                       POINTL* pptlSrc);
ZRAPI BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                         COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                         POINTL* pptlMask, ULONG iMode);
ZRAPI BOOL EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                            XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                            RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4);
ZRAPI BOOL EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                      RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
ZRAPI BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                         POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
ZRAPI BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                       MIX mix, FLONG flOptions);
ZRAPI BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions);
ZRAPI BOOL EngPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix);
