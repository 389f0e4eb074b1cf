// Device contexts of windows and memory, bitmaps, and the drawing on them: the screen half of
// GDI. Pens, solid and DIB-pattern brushes, fonts and regions are the printer GDI's objects
// (zr/gdi.h); bitmaps, bitmap-pattern brushes and system-colour brushes are made here.
//
// Every window has its own 32-bit surface, its client size; a window DC draws on it with the
// window's client origin at 0,0. Memory DCs draw on the bitmap selected into them (a 1x1
// monochrome one at first). Colours are kept as COLORREF values. Monochrome bitmaps follow
// Windows' rules: a colour becomes white when it is nearer white than black; a colour-to-mono
// blit turns the source's background colour white and everything else black; a mono-to-colour
// blit turns 0 bits into the destination's text colour and 1 bits into its background colour.
//
// The DC functions whose names the printer GDI owns (SelectObject, DeleteObject, DeleteDC,
// GetDeviceCaps, the attributes, the drawing calls, StretchDIBits, SetDIBitsToDevice, clipping)
// come here as ZrUser<Name> for a DC or object that ZrUserOwnsDc / ZrUserOwnsObject claims.
#pragma once

#include <string>
#include <vector>

#include "zr/gdi.h"
#include "zr/user.h"

typedef struct tagBITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;

typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

typedef struct tagLOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;
    COLORREF lopnColor;
} LOGPEN;

typedef struct tagLOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
} LOGBRUSH;

#define BS_PATTERN 3
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24

// ---- Window and memory DCs, bitmaps ----------------------------------------------------------
ZRAPI HDC GetDC(HWND hWnd);
ZRAPI HDC GetWindowDC(HWND hWnd);
ZRAPI int ReleaseDC(HWND hWnd, HDC hDC);
// Sends nothing; validates the window. rcPaint is the client rectangle.
ZRAPI HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
ZRAPI BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
ZRAPI HDC CreateCompatibleDC(HDC hdc);
// Compatible with a memory DC: the format of its selected bitmap; otherwise 32 bits.
ZRAPI HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy);
// 1 or 32 bits per pixel (others: 32); lpBits, when given, are rows of 16-bit aligned words.
ZRAPI HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits);
ZRAPI int GetObjectW(HANDLE h, int c, LPVOID pv);
ZRAPI HBRUSH CreatePatternBrush(HBITMAP hbm);
ZRAPI COLORREF GetSysColor(int nIndex);
ZRAPI HBRUSH GetSysColorBrush(int nIndex);
ZRAPI int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const VOID* lpBits, const BITMAPINFO* lpbmi,
                    UINT ColorUse);
ZRAPI BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
ZRAPI BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                      int wSrc, int hSrc, DWORD rop);
ZRAPI COLORREF GetPixel(HDC hdc, int x, int y);
ZRAPI COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
ZRAPI int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
ZRAPI BOOL DrawFocusRect(HDC hDC, const RECT* lprc);
ZRAPI int SaveDC(HDC hdc);
ZRAPI BOOL RestoreDC(HDC hdc, int nSavedDC);
ZRAPI HRGN CreatePolygonRgn(const POINT* pptl, int cPoint, int iMode);
ZRAPI BOOL PtInRegion(HRGN hrgn, int x, int y);
ZRAPI BOOL PaintRgn(HDC hdc, HRGN hrgn);
ZRAPI BOOL FrameRgn(HDC hdc, HRGN hrgn, HBRUSH hbr, int w, int h);
ZRAPI BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);

// ---- Resources, palettes, font families ----------------------------------------------------
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x00000000u
#define LR_MONOCHROME 0x00000001u
#define LR_LOADFROMFILE 0x00000010u
#define LR_DEFAULTSIZE 0x00000040u
#define LR_SHARED 0x00008000u
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)
#define IDI_HAND MAKEINTRESOURCEW(32513)
#define IDI_QUESTION MAKEINTRESOURCEW(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEW(32515)
#define IDI_ASTERISK MAKEINTRESOURCEW(32516)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_INFORMATION IDI_ASTERISK
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
// RT_BITMAP resource as a 32-bit bitmap (a 1-bit picture stays 1-bit); null when missing.
ZRAPI HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);
// An RT_GROUP_ICON resource, or a system icon with a null instance; icons are opaque here.
ZRAPI HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
ZRAPI HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);
ZRAPI HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);
ZRAPI BOOL DestroyIcon(HICON hIcon);
ZRAPI BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon);

typedef struct tagPALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
} PALETTEENTRY;
typedef struct tagLOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
} LOGPALETTE;
// The display is true colour: palettes are kept and selected, realising maps nothing.
ZRAPI HPALETTE CreatePalette(const LOGPALETTE* plpal);
ZRAPI HPALETTE SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd);
ZRAPI UINT RealizePalette(HDC hdc);

typedef struct tagTEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
} TEXTMETRICW, *LPTEXTMETRICW;
typedef struct tagNEWTEXTMETRICW {
    TEXTMETRICW tm;
    DWORD ntmFlags;
    UINT ntmSizeEM;
    UINT ntmCellHeight;
    UINT ntmAvgWidth;
} NEWTEXTMETRICW;
typedef struct tagENUMLOGFONTW {
    LOGFONTW elfLogFont;
    WCHAR elfFullName[64];
    WCHAR elfStyle[32];
} ENUMLOGFONTW;
#define RASTER_FONTTYPE 0x0001
#define DEVICE_FONTTYPE 0x0002
#define TRUETYPE_FONTTYPE 0x0004
#define ANSI_CHARSET 0
#define SYMBOL_CHARSET 2
#define SHIFTJIS_CHARSET 128
typedef int (*FONTENUMPROCW)(const LOGFONTW* lf, const TEXTMETRICW* tm, DWORD fontType, LPARAM lParam);
// Families of the configured list (ZrSetFontFamilies), in its order; with a family name only
// that family. The answer is the last callback's result (or 1 when there was none to call).
ZRAPI int EnumFontFamiliesW(HDC hdc, LPCWSTR lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam);
ZRAPI BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm);

// ---- The names the printer GDI owns, for this side's DCs and objects -------------------------
ZRAPI BOOL ZrUserOwnsDc(HDC hdc);
ZRAPI BOOL ZrUserOwnsObject(HGDIOBJ h);
ZRAPI HGDIOBJ ZrUserSelectObject(HDC hdc, HGDIOBJ h);
ZRAPI BOOL ZrUserDeleteObject(HGDIOBJ h);
ZRAPI BOOL ZrUserDeleteDC(HDC hdc);
ZRAPI int ZrUserGetDeviceCaps(HDC hdc, int index);
ZRAPI COLORREF ZrUserSetTextColor(HDC hdc, COLORREF color);
ZRAPI COLORREF ZrUserSetBkColor(HDC hdc, COLORREF color);
ZRAPI int ZrUserSetBkMode(HDC hdc, int mode);
ZRAPI int ZrUserSetROP2(HDC hdc, int rop2);
ZRAPI UINT ZrUserSetTextAlign(HDC hdc, UINT align);
ZRAPI int ZrUserSelectClipRgn(HDC hdc, HRGN hrgn);
ZRAPI int ZrUserIntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
ZRAPI BOOL ZrUserMoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
ZRAPI BOOL ZrUserLineTo(HDC hdc, int x, int y);
ZRAPI BOOL ZrUserPolyline(HDC hdc, const POINT* apt, int cpt);
ZRAPI BOOL ZrUserPolygon(HDC hdc, const POINT* apt, int cpt);
ZRAPI BOOL ZrUserRectangle(HDC hdc, int left, int top, int right, int bottom);
ZRAPI BOOL ZrUserEllipse(HDC hdc, int left, int top, int right, int bottom);
ZRAPI int ZrUserFillRect(HDC hdc, const RECT* lprc, HBRUSH hbr);
ZRAPI BOOL ZrUserPatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
ZRAPI BOOL ZrUserTextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
ZRAPI BOOL ZrUserExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                             const INT* lpDx);
ZRAPI int ZrUserStretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                              int SrcWidth, int SrcHeight, const VOID* lpBits, const BITMAPINFO* lpbmi, UINT iUsage,
                              DWORD rop);
ZRAPI int ZrUserSetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                                  UINT StartScan, UINT cLines, const VOID* lpvBits, const BITMAPINFO* lpbmi,
                                  UINT ColorUse);

// ---- Tests ---------------------------------------------------------------------------------
// The font families EnumFontFamiliesW offers. Default: Arial, Courier New, Times New Roman,
// Symbol (TrueType), "@MS Mincho" (TrueType, Shift-JIS), MS Sans Serif (raster).
struct ZrFontFamily {
    std::u16string face;
    BYTE charset = ANSI_CHARSET;
    DWORD type = TRUETYPE_FONTTYPE;
};
void ZrSetFontFamilies(const std::vector<ZrFontFamily>& families);
// The window with its visible children, each painted (WM_PAINT) onto its own surface and put
// together, written as an 8-bit RGB PNG. False when the window is missing or the file fails.
bool ZrWriteWindowPng(HWND hwnd, const std::string& path);
// The same with the window's caption above its client area, when it has one: the class icon
// (at 16 x 16, its mask applied) and the title.
bool ZrWriteFramedWindowPng(HWND hwnd, const std::string& path);
// The colour of one pixel of a window's surface as last painted.
COLORREF ZrWindowPixel(HWND hwnd, int x, int y);
