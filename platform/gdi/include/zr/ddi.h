// Records and constants of the graphics-driver interface: what the engine hands a printer
// graphics driver and what the driver hands back. Records that hold pointers keep their field
// order with native pointer width; the flat ones are asserted.
#pragma once

#include <cstddef>

#include "zr/gditypes.h"
#include "zr/types.h"

// Engine handles. HSURF/HDEV are engine objects; DHSURF/DHPDEV are the driver's own pointers.
ZR_DECLARE_HANDLE(HSURF);
ZR_DECLARE_HANDLE(DHSURF);
ZR_DECLARE_HANDLE(DHPDEV);
ZR_DECLARE_HANDLE(HDEV);
typedef HSURF HBM;
typedef ULONG HGLYPH;
// The entries of the driver's function table. A pointer to a function of no arguments
// returning nothing is the one the compiler lets every entry point be cast to without a
// warning; the engine casts each back to its own type before calling it.
typedef void (*PFN)();
// All bits set, 0xFFFFFFFF, since HGLYPH is an unsigned integer and not a pointer.
#define HGLYPH_INVALID ((HGLYPH)-1)

// Coordinates are 28.4 fixed point, so 16 is one pixel and 24 is one and a half. Shift or round
// before using them as pixel positions.
typedef struct _POINTFIX {
    FIX x;
    FIX y;
} POINTFIX, *PPOINTFIX;

// The wide form has 36 fraction bits where FIX has 4, so the two can't be mixed without a shift of
// 32.
typedef struct _POINTQF {
    LONGLONG x;
    LONGLONG y;
} POINTQF, *PPOINTQF;

// Both members share the same 4 bytes and nothing here records which was written. In LINEATTRS the
// LA_GEOMETRIC flag decides; 1.0 read through l would come out as 1065353216.
typedef union _FLOAT_LONG {
    FLOAT e;
    LONG l;
} FLOAT_LONG, *PFLOAT_LONG;

// ---------------------------------------------------------------------------------------------
// Driver enable
#define DDI_DRIVER_VERSION_NT4 0x00020000
#define DDI_DRIVER_VERSION_SP3 0x00020003
#define DDI_DRIVER_VERSION_NT5 0x00030000
#define DDI_DRIVER_VERSION_NT5_01 0x00030100
#define GDI_DRIVER_VERSION 0x4000

// iFunc identifies the entry, not its position in the table, so a driver may list its functions in
// any order and leave out those it doesn't implement.
typedef struct _DRVFN {
    ULONG iFunc;
    PFN pfn;
} DRVFN, *PDRVFN;

// c is the number of DRVFN entries at pdrvfn. The record holds only the pointer, so the table must
// outlive the call that hands it over.
typedef struct _DRVENABLEDATA {
    ULONG iDriverVersion;
    ULONG c;
    DRVFN* pdrvfn;
} DRVENABLEDATA, *PDRVENABLEDATA;

// DDI function indexes.
#define INDEX_DrvEnablePDEV 0L
// These numbers are the contract with the driver. The gaps, such as 9 and 21, must stay;
// renumbering would send calls to the wrong entry.
#define INDEX_DrvCompletePDEV 1L
#define INDEX_DrvDisablePDEV 2L
#define INDEX_DrvEnableSurface 3L
#define INDEX_DrvDisableSurface 4L
#define INDEX_DrvAssertMode 5L
#define INDEX_DrvOffset 6L
#define INDEX_DrvResetPDEV 7L
#define INDEX_DrvDisableDriver 8L
#define INDEX_DrvCreateDeviceBitmap 10L
#define INDEX_DrvDeleteDeviceBitmap 11L
#define INDEX_DrvRealizeBrush 12L
#define INDEX_DrvDitherColor 13L
#define INDEX_DrvStrokePath 14L
#define INDEX_DrvFillPath 15L
#define INDEX_DrvStrokeAndFillPath 16L
#define INDEX_DrvPaint 17L
#define INDEX_DrvBitBlt 18L
#define INDEX_DrvCopyBits 19L
#define INDEX_DrvStretchBlt 20L
#define INDEX_DrvSetPalette 22L
#define INDEX_DrvTextOut 23L
#define INDEX_DrvEscape 24L
#define INDEX_DrvDrawEscape 25L
#define INDEX_DrvQueryFont 26L
#define INDEX_DrvQueryFontTree 27L
#define INDEX_DrvQueryFontData 28L
#define INDEX_DrvLineTo 31L
#define INDEX_DrvSendPage 32L
#define INDEX_DrvStartPage 33L
#define INDEX_DrvEndDoc 34L
#define INDEX_DrvStartDoc 35L
#define INDEX_DrvGetGlyphMode 37L
#define INDEX_DrvSynchronize 38L
#define INDEX_DrvStartBanding 57L
#define INDEX_DrvNextBand 58L
#define INDEX_DrvQuerySpoolType 62L
#define INDEX_DrvGradientFill 68L
#define INDEX_DrvStretchBltROP 69L
#define INDEX_DrvPlgBlt 70L
#define INDEX_DrvAlphaBlend 71L
#define INDEX_DrvTransparentBlt 74L
// Lies above 74, the highest index named here, so a number below this limit need not have a name
// in the list.
#define INDEX_LAST 89L

#define DRVQUERY_USERMODE 1

// ---------------------------------------------------------------------------------------------
// Device capabilities
typedef struct _CIECHROMA {
    // Chromaticities and gammas are integers with four implied decimals: 0.3300 is stored as 3300
    // and a gamma of 2.2 as 22000.
    LONG x;
    LONG y;
    LONG Y;
} CIECHROMA;

typedef struct _COLORINFO {
    CIECHROMA Red;
    CIECHROMA Green;
    CIECHROMA Blue;
    CIECHROMA Cyan;
    CIECHROMA Magenta;
    CIECHROMA Yellow;
    CIECHROMA AlignmentWhite;
    LONG RedGamma;
    LONG GreenGamma;
    LONG BlueGamma;
    LONG MagentaInCyanDye;
    LONG YellowInCyanDye;
    LONG CyanInMagentaDye;
    LONG YellowInMagentaDye;
    LONG CyanInYellowDye;
    LONG MagentaInYellowDye;
} COLORINFO, *PCOLORINFO;
// Seven CIECHROMA of 12 bytes are 84, and nine LONGs add 36, which makes 120.
static_assert(sizeof(COLORINFO) == 120);

// The first 264 bytes (up to ulPanningVertRes) are the 0x400 layout; the rest was added with
// version 0x500.
typedef struct _GDIINFO {
    ULONG ulVersion;
    ULONG ulTechnology;
    ULONG ulHorzSize;
    ULONG ulVertSize;
    ULONG ulHorzRes;
    ULONG ulVertRes;
    ULONG cBitsPixel;
    ULONG cPlanes;
    ULONG ulNumColors;
    ULONG flRaster;
    ULONG ulLogPixelsX;
    ULONG ulLogPixelsY;
    ULONG flTextCaps;
    ULONG ulDACRed;
    ULONG ulDACGreen;
    ULONG ulDACBlue;
    ULONG ulAspectX;
    ULONG ulAspectY;
    ULONG ulAspectXY;
    // Moving one pixel along x advances a line's style by xStyleStep / denStyleStep units, and
    // yStyleStep does the same for y. With 1 and 3, one style unit covers three pixels.
    LONG xStyleStep;
    LONG yStyleStep;
    LONG denStyleStep;
    POINTL ptlPhysOffset;
    SIZEL szlPhysSize;
    ULONG ulNumPalReg;
    COLORINFO ciDevice;
    ULONG ulDevicePelsDPI;
    ULONG ulPrimaryOrder;
    ULONG ulHTPatternSize;
    ULONG ulHTOutputFormat;
    ULONG flHTFlags;
    ULONG ulVRefresh;
    ULONG ulBltAlignment;
    ULONG ulPanningHorzRes;
    ULONG ulPanningVertRes;
    ULONG xPanningAlignment;
    ULONG yPanningAlignment;
    ULONG cxHTPat;
    ULONG cyHTPat;
    // The first pointers of the record. They start at 264 + 4 * 4 = 280, which suits 8-byte
    // alignment without padding, but the total size from here on depends on the pointer width, so
    // only earlier offsets are asserted.
    LPBYTE pHTPatA;
    LPBYTE pHTPatB;
    LPBYTE pHTPatC;
    ULONG flShadeBlend;
    ULONG ulPhysicalPixelCharacteristics;
    ULONG ulPhysicalPixelGamma;
} GDIINFO, *PGDIINFO;
// The number of bytes an older driver knows; a record exchanged with one must be limited to this
// size.
#define GDIINFO_SIZE_NT4 264
// 22 fields of 4 bytes precede ptlPhysOffset, giving 88. Point, size and ulNumPalReg add 20, so
// ciDevice is at 108.
static_assert(offsetof(GDIINFO, ptlPhysOffset) == 88 && offsetof(GDIINFO, ciDevice) == 108);
// COLORINFO moves the offset from 108 to 228, and nine more ULONGs reach 264. Inserting a field
// before xPanningAlignment breaks the layout that drivers are built against.
static_assert(offsetof(GDIINFO, ulDevicePelsDPI) == 228 && offsetof(GDIINFO, xPanningAlignment) == GDIINFO_SIZE_NT4);

#define DT_PLOTTER 0
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
#define DT_RASCAMERA 3
#define DT_CHARSTREAM 4

#define PRIMARY_ORDER_ABC 0
#define PRIMARY_ORDER_ACB 1
#define PRIMARY_ORDER_BAC 2
#define PRIMARY_ORDER_BCA 3
#define PRIMARY_ORDER_CBA 4
#define PRIMARY_ORDER_CAB 5

#define HT_PATSIZE_2x2 0
#define HT_PATSIZE_2x2_M 1
#define HT_PATSIZE_4x4 2
#define HT_PATSIZE_4x4_M 3
#define HT_PATSIZE_6x6 4
#define HT_PATSIZE_6x6_M 5
#define HT_PATSIZE_8x8 6
#define HT_PATSIZE_8x8_M 7
#define HT_PATSIZE_DEFAULT HT_PATSIZE_4x4_M

#define HT_FORMAT_1BPP 0
// The value 1 is not used, so these codes can't index a dense table.
#define HT_FORMAT_4BPP 2
#define HT_FORMAT_4BPP_IRGB 3
#define HT_FORMAT_8BPP 4
#define HT_FORMAT_16BPP 5
#define HT_FORMAT_24BPP 6
#define HT_FORMAT_32BPP 7

#define HT_FLAG_SQUARE_DEVICE_PEL 0x00000001
#define HT_FLAG_HAS_BLACK_DYE 0x00000002
#define HT_FLAG_ADDITIVE_PRIMS 0x00000004
#define HT_FLAG_OUTPUT_CMY 0x00000100

// Graphics capabilities of DEVINFO.flGraphicsCaps.
#define GCAPS_BEZIERS 0x00000001
#define GCAPS_GEOMETRICWIDE 0x00000002
#define GCAPS_ALTERNATEFILL 0x00000004
#define GCAPS_WINDINGFILL 0x00000008
#define GCAPS_HALFTONE 0x00000010
#define GCAPS_COLOR_DITHER 0x00000020
#define GCAPS_HORIZSTRIKE 0x00000040
#define GCAPS_VERTSTRIKE 0x00000080
#define GCAPS_OPAQUERECT 0x00000100
#define GCAPS_VECTORFONT 0x00000200
#define GCAPS_MONO_DITHER 0x00000400
#define GCAPS_ASYNCCHANGE 0x00000800
#define GCAPS_ASYNCMOVE 0x00001000
#define GCAPS_DONTJOURNAL 0x00002000
#define GCAPS_DIRECTDRAW 0x00004000
#define GCAPS_ARBRUSHOPAQUE 0x00008000
#define GCAPS_PANNING 0x00010000
// Bit 0x00020000 is skipped here, as is 0x00100000 further down; the values are fixed bits and not
// a running sequence.
#define GCAPS_HIGHRESTEXT 0x00040000
#define GCAPS_PALMANAGED 0x00080000
#define GCAPS_DITHERONREALIZE 0x00200000
#define GCAPS_NO64BITMEMACCESS 0x00400000
#define GCAPS_FORCEDITHER 0x00800000
#define GCAPS_GRAY16 0x01000000
#define GCAPS_ICM 0x02000000
#define GCAPS_CMYKCOLOR 0x04000000

typedef struct _DEVINFO {
    FLONG flGraphicsCaps;
    LOGFONTW lfDefaultFont;
    LOGFONTW lfAnsiVarFont;
    LOGFONTW lfAnsiFixFont;
    ULONG cFonts;
    ULONG iDitherFormat;
    USHORT cxDither;
    USHORT cyDither;
    HPALETTE hpalDefault;
    FLONG flGraphicsCaps2;
} DEVINFO, *PDEVINFO;
// 4 bytes of flags and three LOGFONTW of 92 put cFonts at 280; two ULONGs later cxDither is at
// 288.
static_assert(offsetof(DEVINFO, cFonts) == 280 && offsetof(DEVINFO, cxDither) == 288);
// Both sizes follow from 4-byte handles: hpalDefault at 292 ends at 296, and flGraphicsCaps2 ends
// at 300. With 8-byte handles hpalDefault moves to 296 and the record grows, which is why the
// assert stops at cxDither.
#define DEVINFO_SIZE_NT4 296
#define DEVINFO_SIZE_NT5 300

// ---------------------------------------------------------------------------------------------
// Surfaces
#define BMF_1BPP 1L
// Format codes, not bit depths: 24 bits per pixel is 5. BitmapFromDib shows the mapping from
// biBitCount.
#define BMF_4BPP 2L
#define BMF_8BPP 3L
#define BMF_16BPP 4L
#define BMF_24BPP 5L
#define BMF_32BPP 6L
#define BMF_4RLE 7L
#define BMF_8RLE 8L
#define BMF_JPEG 9L
#define BMF_PNG 10L

// EngCreateBitmap flags and SURFOBJ.fjBitmap.
#define BMF_TOPDOWN 0x0001
// The flags share a prefix and numbers with the format codes, and BMF_4BPP is 2 as well. Flags
// belong in fjBitmap, codes in iBitmapFormat.
#define BMF_NOZEROINIT 0x0002
#define BMF_DONTCACHE 0x0004
#define BMF_USERMEM 0x0008
#define BMF_KMSECTION 0x0010
#define BMF_NOTSYSMEM 0x0020

#define STYPE_BITMAP 0L
#define STYPE_DEVICE 1L
#define STYPE_DEVBITMAP 3L

typedef struct _SURFOBJ {
    DHSURF dhsurf;
    HSURF hsurf;
    DHPDEV dhpdev;
    HDEV hdev;
    SIZEL sizlBitmap;
    ULONG cjBits;
    PVOID pvBits;
    PVOID pvScan0;
    // Signed step from one row to the next, so row y starts at pvScan0 + y * lDelta. For a
    // bottom-up bitmap of 3 rows of 16 bytes, pvScan0 is pvBits + 32 and lDelta is -16.
    LONG lDelta;
    ULONG iUniq;
    ULONG iBitmapFormat;
    USHORT iType;
    USHORT fjBitmap;
} SURFOBJ, *PSURFOBJ;

// Surface hooks (EngAssociateSurface).
#define HOOK_BITBLT 0x00000001
#define HOOK_STRETCHBLT 0x00000002
#define HOOK_PLGBLT 0x00000004
#define HOOK_TEXTOUT 0x00000008
#define HOOK_PAINT 0x00000010
#define HOOK_STROKEPATH 0x00000020
#define HOOK_FILLPATH 0x00000040
#define HOOK_STROKEANDFILLPATH 0x00000080
#define HOOK_LINETO 0x00000100
#define HOOK_COPYBITS 0x00000400
#define HOOK_MOVEPANNING 0x00000800
#define HOOK_SYNCHRONIZE 0x00001000
#define HOOK_STRETCHBLTROP 0x00002000
#define HOOK_SYNCHRONIZEACCESS 0x00004000
#define HOOK_TRANSPARENTBLT 0x00008000
#define HOOK_ALPHABLEND 0x00010000
#define HOOK_GRADIENTFILL 0x00020000
// Every hook above except HOOK_MOVEPANNING and HOOK_SYNCHRONIZEACCESS: all of them together are
// 0x3FDFF, and taking away 0x800 and 0x4000 leaves 0x3B5FF.
#define HOOK_FLAGS 0x0003B5FF

// ---------------------------------------------------------------------------------------------
// Clipping
#define DC_TRIVIAL 0
#define DC_RECT 1
#define DC_COMPLEX 3

#define FC_RECT 1
#define FC_RECT4 2
#define FC_COMPLEX 3

#define TC_RECTANGLES 0
#define TC_PATHOBJ 2

#define OC_BANK_CLIP 1

#define CT_RECTANGLES 0L

#define CD_RIGHTDOWN 0x00000000
// Bit 0 means leftwards and bit 1 upwards, so CD_LEFTUP is 1 | 2 = 3. CD_ANY is a bit of its own
// and states no preference.
#define CD_LEFTDOWN 0x00000001
#define CD_LEFTWARDS 0x00000001
#define CD_RIGHTUP 0x00000002
#define CD_UPWARDS 0x00000002
#define CD_LEFTUP 0x00000003
#define CD_ANY 0x00000004

typedef struct _CLIPOBJ {
    ULONG iUniq;
    RECTL rclBounds;
    // Holds a DC_ value. DC_TRIVIAL needs no clipping and DC_RECT needs only rclBounds; for
    // DC_COMPLEX the rectangles must be fetched with CLIPOBJ_cEnumStart and CLIPOBJ_bEnum.
    BYTE iDComplexity;
    BYTE iFComplexity;
    BYTE iMode;
    BYTE fjOptions;
} CLIPOBJ, *PCLIPOBJ;
static_assert(sizeof(CLIPOBJ) == 24);

// A variable-length record: arcl continues past its declared single element. A buffer for n
// rectangles takes 4 + 16 * n bytes, so 10 need 164, and that is the size to pass to
// CLIPOBJ_bEnum.
typedef struct _ENUMRECTS {
    ULONG c;
    RECTL arcl[1];
} ENUMRECTS;

// ---------------------------------------------------------------------------------------------
// Brushes and colour translation
#define BR_DEVICE_ICM 0x01
#define BR_HOST_ICM 0x02
#define BR_CMYKCOLOR 0x04

typedef struct _BRUSHOBJ {
    // The value 0xFFFFFFFF means the brush is not a solid colour and has to be realised before
    // use.
    ULONG iSolidColor;
    PVOID pvRbrush;
    FLONG flColorType;
} BRUSHOBJ, *PBRUSHOBJ;

// Standard hatch styles handed to DrvRealizeBrush as iHatch for hatched brushes.
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5
// One past the last style, used as an exclusive limit: CreateHatchBrush accepts 0 to 5.
#define HS_DDI_MAX 6

// Realisation flag in DrvRealizeBrush's iHatch: the brush is to be dithered from this colour.
#define RB_DITHERCOLOR 0x80000000L

#define DM_DEFAULT 0x00000001
#define DM_MONOCHROME 0x00000002
#define DCR_SOLID 0
#define DCR_DRIVER 1
#define DCR_HALFTONE 2

#define XO_TRIVIAL 0x00000001
#define XO_TABLE 0x00000002
#define XO_TO_MONO 0x00000004
#define XO_FROM_CMYK 0x00000008
#define XO_DEVICE_ICM 0x00000010
#define XO_HOST_ICM 0x00000020

// Unlike the flags above, these select one table for XLATEOBJ_cGetPalette and must not be
// combined.
#define XO_SRCPALETTE 1
#define XO_DESTPALETTE 2
#define XO_DESTDCPALETTE 3
#define XO_SRCBITFIELDS 4
#define XO_DESTBITFIELDS 5

#define PAL_INDEXED 0x00000001
#define PAL_BITFIELDS 0x00000002
#define PAL_RGB 0x00000004
#define PAL_BGR 0x00000008
#define PAL_CMYK 0x00000010

typedef struct _XLATEOBJ {
    ULONG iUniq;
    FLONG flXlate;
    USHORT iSrcType;
    USHORT iDstType;
    ULONG cEntries;
    // With XO_TABLE set, holds cEntries target values indexed by the source pixel. Without that
    // flag, colours go through XLATEOBJ_iXlate.
    ULONG* pulXlate;
} XLATEOBJ, *PXLATEOBJ;

typedef struct _XFORMOBJ {
    ULONG ulReserved;
} XFORMOBJ, *PXFORMOBJ;

// ---------------------------------------------------------------------------------------------
// Text
#define SO_FLAG_DEFAULT_PLACEMENT 0x00000001
#define SO_HORIZONTAL 0x00000002
#define SO_VERTICAL 0x00000004
#define SO_REVERSED 0x00000008
#define SO_ZERO_BEARINGS 0x00000010
#define SO_CHAR_INC_EQUAL_BM_BASE 0x00000020
#define SO_MAXEXT_EQUAL_BM_SIDE 0x00000040
#define SO_DO_NOT_SUBSTITUTE_DEVICE_FONT 0x00000080
#define SO_GLYPHINDEX_TEXTOUT 0x00000100
#define SO_ESC_NOT_ORIENT 0x00000200
#define SO_DXDY 0x00000400
#define SO_CHARACTER_EXTRA 0x00000800
#define SO_BREAK_EXTRA 0x00001000

#define FO_HGLYPHS 0L
#define FO_GLYPHBITS 1L
#define FO_PATHOBJ 2L

// Bits for FONTOBJ.flFontType that can be combined, whereas the three FO_ values above are
// alternatives.
#define FO_TYPE_RASTER 0x00000001
#define FO_TYPE_DEVICE 0x00000002
#define FO_TYPE_TRUETYPE 0x00000004
#define FO_SIM_BOLD 0x00002000
#define FO_SIM_ITALIC 0x00004000
#define FO_EM_HEIGHT 0x00008000
#define FO_GRAY16 0x00010000
#define FO_NOGRAY16 0x00020000
#define FO_NOHINTS 0x00040000
#define FO_NO_CHOICE 0x00080000

// Declared ahead because GLYPHDEF points at a path, which is defined only further down.
struct _PATHOBJ;

// One glyph image: origin relative to the character origin, size, rows padded to bytes.
typedef struct _GLYPHBITS {
    POINTL ptlOrigin;
    SIZEL sizlBitmap;
    // First byte of the rows, which continue past the record. Padding is to bytes, not DWORDs as
    // in a DIB: a 1-bit glyph 10 wide and 12 high has 2 bytes per row, 24 in all.
    BYTE aj[1];
} GLYPHBITS;

// Nothing in the union tells which member is set; that depends on whether bitmaps or outlines were
// asked for.
typedef union _GLYPHDEF {
    GLYPHBITS* pgb;
    struct _PATHOBJ* ppo;
} GLYPHDEF;

typedef struct _GLYPHPOS {
    HGLYPH hg;
    GLYPHDEF* pgdf;
    POINTL ptl;
} GLYPHPOS, *PGLYPHPOS;

typedef struct _GLYPHDATA {
    GLYPHDEF gdf;
    HGLYPH hg;
    FIX fxD;
    FIX fxA;
    FIX fxAB;
    FIX fxInkTop;
    FIX fxInkBottom;
    RECTL rclInk;
    POINTQF ptqD;
} GLYPHDATA;

typedef struct _STROBJ {
    ULONG cGlyphs;
    FLONG flAccel;
    ULONG ulCharInc;
    RECTL rclBkGround;
    // May be null, in which case the glyphs have to be fetched in batches with STROBJ_vEnumStart
    // and STROBJ_bEnum.
    GLYPHPOS* pgp;
    LPWSTR pwszOrg;
} STROBJ, *PSTROBJ;

typedef struct _FONTOBJ {
    ULONG iUniq;
    ULONG iFace;
    ULONG cxMax;
    FLONG flFontType;
    ULONG_PTR iTTUniq;
    ULONG_PTR iFile;
    SIZE sizLogResPpi;
    ULONG ulStyleSize;
    PVOID pvConsumer;
    PVOID pvProducer;
} FONTOBJ, *PFONTOBJ;

// ---------------------------------------------------------------------------------------------
// Paths and lines
#define PO_BEZIERS 0x00000001
#define PO_ELLIPSE 0x00000002
#define PO_ALL_INTEGERS 0x00000004
#define PO_ENUM_AS_INTEGERS 0x00000008

#define PD_BEGINSUBPATH 0x00000001
#define PD_ENDSUBPATH 0x00000002
#define PD_RESETSTYLE 0x00000004
#define PD_CLOSEFIGURE 0x00000008
#define PD_BEZIERS 0x00000010
#define PD_ALL (PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_RESETSTYLE | PD_CLOSEFIGURE | PD_BEZIERS)

// Carries only a summary. The points come from PATHOBJ_vEnumStart followed by repeated
// PATHOBJ_bEnum calls, each of which fills a PATHDATA.
typedef struct _PATHOBJ {
    FLONG fl;
    ULONG cCurves;
} PATHOBJ, *PPATHOBJ;

// One batch of points. Without PD_BEGINSUBPATH it continues from the last point of the previous
// batch, so a consumer must remember that point between calls.
typedef struct _PATHDATA {
    FLONG flags;
    ULONG count;
    POINTFIX* pptfx;
} PATHDATA, *PPATHDATA;

#define LA_GEOMETRIC 0x00000001
#define LA_ALTERNATE 0x00000002
#define LA_STARTGAP 0x00000004
#define LA_STYLED 0x00000008

#define JOIN_ROUND 0L
#define JOIN_BEVEL 1L
#define JOIN_MITER 2L
#define ENDCAP_ROUND 0L
#define ENDCAP_SQUARE 1L
#define ENDCAP_BUTT 2L

// With LA_GEOMETRIC, width and style lengths are floats in elWidth.e and pstyle[i].e; otherwise
// they are integers in the l members. pstyle has cstyle entries, and a solid line has none.
typedef struct _LINEATTRS {
    FLONG fl;
    ULONG iJoin;
    ULONG iEndCap;
    FLOAT_LONG elWidth;
    FLOAT eMiterLimit;
    ULONG cstyle;
    PFLOAT_LONG pstyle;
    FLOAT_LONG elStyleState;
} LINEATTRS, *PLINEATTRS;

#define FP_ALTERNATEMODE 1L
#define FP_WINDINGMODE 2L

// A MIX carries the foreground binary raster operation in its low byte and the background one
// in the next byte. A ROP4 carries the foreground ROP3 (where the mask is 1, or everywhere
// without a mask) in its low byte and the background ROP3 in the next byte.
#define MIX_FOREGROUND(mix) ((mix) & 0xFF)
#define MIX_BACKGROUND(mix) (((mix) >> 8) & 0xFF)
#define ROP4_FOREGROUND(rop4) ((rop4) & 0xFF)
#define ROP4_BACKGROUND(rop4) (((rop4) >> 8) & 0xFF)
// Takes the 8-bit ROP3 index, not the full 32-bit code: 0xCC gives 0xCCCC, but SRCCOPY,
// 0x00CC0020, would yield 0x2020 unless shifted right by 16 first.
#define ROP4_FROM_ROP3(rop3) ((((rop3) & 0xFF) << 8) | ((rop3) & 0xFF))

// ---------------------------------------------------------------------------------------------
// Document control
#define ED_ABORTDOC 0x00000001

// Allocation flags and tags of EngAllocMem.
#define FL_ZERO_MEMORY 0x00000001
#define FL_NONPAGED_MEMORY 0x00000002

// Escape numbers the engine itself handles or passes on.
#define QUERYESCSUPPORT 8
#define SETCOPYCOUNT 17
#define PASSTHROUGH 19

// ---------------------------------------------------------------------------------------------
// The driver's entry points as the engine calls them.
typedef BOOL (*PFN_DrvEnableDriver)(ULONG, ULONG, DRVENABLEDATA*);
typedef BOOL (*PFN_DrvQueryDriverInfo)(DWORD, PVOID, DWORD, PDWORD);
typedef VOID (*PFN_DrvDisableDriver)(void);
// The ULONG before the ULONG pointer is the byte size of the GDIINFO passed through it, and the
// ULONG before the DEVINFO pointer is the size of that record. The driver must not write past
// either.
typedef DHPDEV (*PFN_DrvEnablePDEV)(DEVMODEW*, LPWSTR, ULONG, HSURF*, ULONG, ULONG*, ULONG, DEVINFO*,
                                    HDEV, LPWSTR, HANDLE);
typedef VOID (*PFN_DrvCompletePDEV)(DHPDEV, HDEV);
typedef BOOL (*PFN_DrvResetPDEV)(DHPDEV, DHPDEV);
typedef VOID (*PFN_DrvDisablePDEV)(DHPDEV);
typedef HSURF (*PFN_DrvEnableSurface)(DHPDEV);
typedef VOID (*PFN_DrvDisableSurface)(DHPDEV);
typedef ULONG (*PFN_DrvDitherColor)(DHPDEV, ULONG, ULONG, ULONG*);
typedef BOOL (*PFN_DrvStartDoc)(SURFOBJ*, LPWSTR, DWORD);
typedef BOOL (*PFN_DrvEndDoc)(SURFOBJ*, FLONG);
typedef BOOL (*PFN_DrvStartPage)(SURFOBJ*);
typedef BOOL (*PFN_DrvSendPage)(SURFOBJ*);
typedef BOOL (*PFN_DrvStartBanding)(SURFOBJ*, POINTL*);
// The driver stores the origin of the next band in the point, or -1, -1 when the page has no more
// bands.
typedef BOOL (*PFN_DrvNextBand)(SURFOBJ*, POINTL*);
typedef BOOL (*PFN_DrvBitBlt)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*,
                              BRUSHOBJ*, POINTL*, ROP4);
typedef BOOL (*PFN_DrvCopyBits)(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*);
typedef BOOL (*PFN_DrvStretchBlt)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                                  POINTL*, RECTL*, RECTL*, POINTL*, ULONG);
typedef BOOL (*PFN_DrvStretchBltROP)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                                     POINTL*, RECTL*, RECTL*, POINTL*, ULONG, BRUSHOBJ*, DWORD);
// The last argument is a hatch number, or RB_DITHERCOLOR with the colour in the low 24 bits:
// 0x800000FF asks for red to be dithered.
typedef BOOL (*PFN_DrvRealizeBrush)(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG);
typedef BOOL (*PFN_DrvStrokePath)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*,
                                  MIX);
typedef BOOL (*PFN_DrvFillPath)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG);
typedef BOOL (*PFN_DrvStrokeAndFillPath)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*,
                                         BRUSHOBJ*, POINTL*, MIX, FLONG);
typedef BOOL (*PFN_DrvPaint)(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX);
typedef BOOL (*PFN_DrvTextOut)(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*,
                               POINTL*, MIX);
// Two pairs of byte count and buffer, the input first and then the output.
typedef ULONG (*PFN_DrvEscape)(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID);
typedef ULONG (*PFN_DrvDrawEscape)(SURFOBJ*, ULONG, CLIPOBJ*, RECTL*, ULONG, PVOID);
