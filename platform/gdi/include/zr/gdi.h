// Application-side GDI for printer device contexts: the DC loads the printer's graphics driver
// and turns drawing calls into the driver's DDI calls, with the engine's clip, brush, string,
// font and path objects.
//
// A driver that marks its surface as a banding surface (EngMarkBandingSurface) and exports
// DrvStartBanding/DrvNextBand gets the page recorded and played back band by band until
// DrvNextBand answers the origin (-1, -1); the page is then done (no DrvSendPage). Other
// drivers get each drawing call at once and DrvSendPage at EndPage.
//
// A driver without curve, fill or wide-line capabilities gets curves flattened, filled areas
// as DrvPaint (or DrvBitBlt with a pattern ROP) over a complex clip of the area, and wide lines
// as the filled area of their outline.
#pragma once

#include "zr/gditypes.h"
#include "zr/types.h"

#define SP_ERROR (-1)
#define SP_APPABORT (-2)
#define SP_USERABORT (-3)
#define SP_OUTOFDISK (-4)
#define SP_OUTOFMEMORY (-5)

typedef struct _DOCINFOW {
    int cbSize;
    LPCWSTR lpszDocName;
    LPCWSTR lpszOutput;
    LPCWSTR lpszDatatype;
    DWORD fwType;
} DOCINFOW, *LPDOCINFOW;

// Device capabilities.
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113

// Pens.
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_ALTERNATE 8
#define PS_STYLE_MASK 0x0000000F

// Brushes and stock objects.
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HATCHED 2
#define BS_DIBPATTERN 5
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13

// Background modes and fill modes.
#define TRANSPARENT 1
#define OPAQUE 2
#define ALTERNATE 1
#define WINDING 2

// Regions.
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5

// Text.
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
#define TA_TOP 0
#define TA_BASELINE 24
#define FW_NORMAL 400
#define DEFAULT_CHARSET 1

// Device context and documents.
ZRAPI HDC CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm);
ZRAPI BOOL DeleteDC(HDC hdc);
ZRAPI HDC ResetDCW(HDC hdc, const DEVMODEW* lpdm);
ZRAPI int GetDeviceCaps(HDC hdc, int index);
ZRAPI int StartDocW(HDC hdc, const DOCINFOW* lpdi);
ZRAPI int StartPage(HDC hdc);
ZRAPI int EndPage(HDC hdc);
ZRAPI int EndDoc(HDC hdc);
ZRAPI int AbortDoc(HDC hdc);
ZRAPI int ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData);
ZRAPI int Escape(HDC hdc, int iEscape, int cjIn, LPCSTR pvIn, LPVOID pvOut);

// Objects.
ZRAPI HPEN CreatePen(int iStyle, int cWidth, COLORREF color);
ZRAPI HBRUSH CreateSolidBrush(COLORREF color);
ZRAPI HBRUSH CreateHatchBrush(int iHatch, COLORREF color);
// A packed DIB: BITMAPINFO (header and colour table) followed by the bits.
ZRAPI HBRUSH CreateDIBPatternBrushPt(const void* lpPackedDIB, UINT iUsage);
ZRAPI HFONT CreateFontIndirectW(const LOGFONTW* lplf);
ZRAPI HGDIOBJ GetStockObject(int i);
ZRAPI HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
ZRAPI BOOL DeleteObject(HGDIOBJ ho);
ZRAPI HRGN CreateRectRgn(int x1, int y1, int x2, int y2);
ZRAPI int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode);
ZRAPI int SelectClipRgn(HDC hdc, HRGN hrgn);
ZRAPI int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
ZRAPI int GetRgnBox(HRGN hrgn, LPRECT lprc);

// Attributes.
ZRAPI COLORREF SetTextColor(HDC hdc, COLORREF color);
ZRAPI COLORREF SetBkColor(HDC hdc, COLORREF color);
ZRAPI int SetBkMode(HDC hdc, int mode);
ZRAPI int SetROP2(HDC hdc, int rop2);
ZRAPI int SetStretchBltMode(HDC hdc, int mode);
ZRAPI int SetPolyFillMode(HDC hdc, int mode);
ZRAPI UINT SetTextAlign(HDC hdc, UINT align);
ZRAPI BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt);

// Drawing.
ZRAPI BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
ZRAPI BOOL LineTo(HDC hdc, int x, int y);
ZRAPI BOOL Polyline(HDC hdc, const POINT* apt, int cpt);
ZRAPI BOOL PolyBezier(HDC hdc, const POINT* apt, DWORD cpt);
ZRAPI BOOL Polygon(HDC hdc, const POINT* apt, int cpt);
ZRAPI BOOL PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz);
ZRAPI BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
ZRAPI BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
ZRAPI int FillRect(HDC hdc, const RECT* lprc, HBRUSH hbr);
ZRAPI BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
ZRAPI BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
ZRAPI BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                       const INT* lpDx);
ZRAPI int StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                        int SrcWidth, int SrcHeight, const VOID* lpBits, const BITMAPINFO* lpbmi, UINT iUsage,
                        DWORD rop);
ZRAPI int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan,
                            UINT cLines, const VOID* lpvBits, const BITMAPINFO* lpbmi, UINT ColorUse);
