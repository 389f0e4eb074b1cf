// The renderer's per-device record and the values every part of the renderer shares.
// The record holds pointers and handles, so it keeps its field order with native widths.
#pragma once

#include "zr/ddi.h"
#include "zr/eng.h"
#include "zr/model/devmode.h"
#include "zr/model/modelrecord.h"
#include "zrmod/cms.h"
#include "zrmod/sqm.h"

constexpr DWORD PDEV_SIGNATURE = 0x514C4444;  // "QLDD"
constexpr ULONG PDEV_POOL_TAG = 0x70636C44;

// Flag word bits.
enum : DWORD {
    PF_DOC_STARTED = 1u << 0,
    PF_WRITE_ERROR = 1u << 1,
    PF_JOB_HEADER = 1u << 2,
    PF_RESET_CONTINUES = 1u << 3,
    PF_BANDING_SURFACE = 1u << 4,
    PF_DOC_HEADER_PENDING = 1u << 5,
    PF_AND_BLIT = 1u << 7,
    PF_PLANES_TAKEN_OVER = 1u << 8,
    PF_NUP_ANGLE_TAKEN = 1u << 10,
    PF_FIRST_PAGE = 1u << 11,
    PF_RESEND_SETTINGS = 1u << 12,
    PF_BAND_PAGE_SENT = 1u << 13,  // the last band ended the page; a send-page call adds nothing
};

// N-up flag bits.
enum : DWORD {
    NUP_ACTIVE = 0x1,
    NUP_NOT_SQUARE = 0x2,
    NUP_FIRST_LANDSCAPE = 0x4,
};

// Duplex side word.
constexpr LONG DUPLEX_FRONT = 0x10000;
constexpr LONG DUPLEX_BACK = 0x20000;

// Planes.
enum { PLANE_C = 0, PLANE_M = 1, PLANE_Y = 2, PLANE_K = 3, PLANE_COUNT = 4 };
// Dither records.
enum { DITHER_COLOR = 0, DITHER_COLOR_TURNED = 1, DITHER_MONO = 2, DITHER_MONO_TURNED = 3 };

constexpr LONG STRIPE_LINES = 256;
constexpr int JOB_INFO_SLOTS = 9;

// One group of the form: printable width and length, left and top margin, five more words.
struct FORMGROUP {
    SHORT PrintableWidth;
    SHORT PrintableLength;
    SHORT LeftMargin;
    SHORT TopMargin;
    SHORT More[5];
};

struct FORMEXTRA {
    SHORT PaperID;
    INT Width;   // 0.01 mm
    INT Length;  // 0.01 mm
};

// The page's form metrics (sizes at 300 dpi).
struct FORMRECORD {
    SHORT PaperID;
    SHORT NameID;
    WORD TypeBits;
    WORD Fourth;
    SHORT PaperWidth;
    SHORT PaperLength;
    FORMGROUP Turned;
    FORMGROUP Orient;
    FORMEXTRA Extra;
};

struct BANDGEOMETRY {
    BYTE* bits;       // the band bitmap bits
    LONG bandCx;      // band bitmap size
    LONG bandCy;
    LONG cellCx;      // the cell (logical page or N-up grid) the bands cover
    LONG cellCy;
    LONG count;       // number of bands
    LONG step;
    LONG originX;
    LONG originY;
    LONG progress;
    LONG pageCx;      // second copy of the page size
    LONG pageCy;
    LONG reserved[2];
};

struct STRIPEBUFFER {
    BYTE* base;
    BYTE* pos;
    INT size;
};

struct JOBINFOSLOT {
    LPSTR text;
    DWORD size;
};

// N-up placement state.
struct NUPPLACEMENT {
    LONG bindWidth;         // bw, pixels (16-bit value)
    LONG placement;         // pl
    LONG bindSide;          // 0..4 in force
    LONG sheetBindSide;     // latched at the sheet's first logical page
    LONG shiftX;            // xs
    LONG shiftY;            // ys
    LONG gridX;             // Gx
    LONG gridY;             // Gy
    LONG bookletHalf;
    LONG bookletReduction;  // -1 until the capability fill
    LONG fillDirection;
    DWORD layoutFront;
    DWORD layoutBack;
};

struct PDEV {
    HDEV hEngine;
    HSURF hSurface;
    HSURF hSurface2;
    DWORD dwSignature;
    HANDLE hPrinter;
    HANDLE hModule;
    ZXDEVMODE dm;
    PInfo* pInfo;
    SHORT sDPI;
    SHORT sResOption;
    HPALETTE hPalette;
    FORMRECORD form;
    DWORD dwSignature2;
    SURFOBJ* psoBand;
    INT iPageCount;
    WCHAR szDocName[260];
    LPSTR pJobName;
    INT cbJobName;
    INT iTurned;
    BANDGEOMETRY band;
    POINTL cellOffset;
    SIZEL pageSize;
    SIZEL surfaceSize;
    INT nupPages;
    DWORD nupFlags;
    LONG nupState[2];
    BYTE* outBuf;
    BYTE* outPos;
    DWORD outPending;
    BYTE* rowBuf[2];
    LONG sheetLength;  // first sheet size: printable length
    LONG sheetWidth;   // second: printable width
    LONG geometry[3];
    DWORD flags;
    const BYTE* pDitherTable;
    LONG monoCx;
    LONG monoCy;
    BYTE* monoMatrix;
    BYTE optionLevel;
    WCHAR defaultFont[33];
    DWORD defaultFontSize;
    INT fallDownType;
    INT speed;
    LONG lineState[4];
    INT pageStarted;
    BYTE* brushCache;
    DWORD brushCacheSize;
    LONG brushCacheColor;
    DWORD jobId;
    INT copies;
    SHORT nupScale;
    NUPPLACEMENT nup;
    HANDLE hColor;
    PFN_CopyColorTransformMToH pfnCopyColorTransformMToH;
    PFN_FreeColorTransform pfnFreeColorTransform;
    PFN_TranslateColors pfnTranslateColors;
    PFN_TranslateRGBBitmapToBinary pfnTranslateRGBBitmapToBinary;
    PFN_TranslateRGBBitmapBits pfnTranslateRGBBitmapBits;
    PFN_TranslateStretchRGBBitmapToBinary pfnTranslateStretchRGBBitmapToBinary;
    PFN_TranslateStretchRGBBitmapToGrayBinary pfnTranslateStretchRGBBitmapToGrayBinary;
    HCOLORTRANSFORM xformA;
    HCOLORTRANSFORM xformB;
    BYTE curves[1024];
    INT coverMedia;
    BYTE* blobs[4];
    DWORD blobSizes[4];
    LONG nupAngle[2];
    LPWSTR pWideJobName;
    INT cbWideJobName;
    LONG pageWidthPx;    // multiple of 8
    LONG bytesPerLine;
    LONG stripeLines;    // 256
    LONG stripeCurrent;
    LONG pageLines;      // rounded up to 256, doubled in the 600x1200 mode
    LONG duplexSide;
    INT drvComp;
    STRIPEBUFFER stripes[PLANE_COUNT];
    WCHAR colorModule[32];
    WCHAR compressModule[32];
    BYTE* planes[PLANE_COUNT];
    DitherRecord dither[4];
    HANDLE hJbig;
    PFN_JBIGlibInitEncode pfnJBIGlibInitEncode;
    PFN_JBIGlibDoEncode pfnJBIGlibDoEncode;
    PFN_JBIGlibEndEncode pfnJBIGlibEndEncode;
    INT currentPlane;
    HJBIGENCODER encoders[PLANE_COUNT];
    LONG pageWidth0;
    LONG pageLines0;
    LONG nupDirection[4];
    LONG monoLoop;
    BYTE* monoLoopBuf[2];
    INT fourColorBlack;
    BYTE* rotBuf;
    DWORD rotSize;
    DWORD planeUse;
    const DWORD* repeatColor;
    const DWORD* repeatMono;
    JOBINFOSLOT jobInfo[JOB_INFO_SLOTS];
    LONG linesSent;      // lines of the page's planes sent so far (raw: whole stripes)
};
typedef PDEV* PPDEV;

// The DEVMODE copy's parts.
inline DEVMODEW& Pub(PDEV* p) { return p->dm.dm; }
inline ZXPRIVATEDM& Priv(PDEV* p) { return p->dm.dmPrivate; }
inline bool IsBandingPath(const PDEV* p) { return (p->dm.dmPrivate.FlagWord & FW_Rop_MultiColor) != 0; }
inline bool IsColorMode(const PDEV* p) { return p->dm.dmPrivate.ColorMode == 1; }
inline bool Is600x1200(const PDEV* p) { return p->sDPI == 600 && (p->sResOption & 1); }
inline bool IsFineMode(const PDEV* p) { return p->sDPI == 1200 && (p->sResOption & 1); }
inline bool IsNup(const PDEV* p) { return (p->nupFlags & NUP_ACTIVE) != 0; }
inline INT Layout(const PDEV* p) { return p->dm.dmPrivate.Layout; }

BOOL bValidatePDEV(PDEV* pdev);
void FreePdevMemory(PDEV* pdev);

// Library globals: the driver file path (written by every enable) and the division limit.
extern WCHAR gDriverPath[260];
extern DWORD Division;
