// Interface of the maker's colour module (ZRVACMSK for the kernel-mode renderer, ZRVACMSU for the
// user-mode renderer and the conversion library): the records the callers hand over and the seven
// entry points they resolve by name. The conversion library binds four of them by export ordinal.
#pragma once

#include "zr/types.h"

// A transform made from one serialised transform blob; null means none.
typedef HANDLE HCOLORTRANSFORM;

// Colour kinds of TranslateColors.
#define CMS_COLOR_RGB 2   // three 16-bit values R, G, B, each the 8-bit level x 257
#define CMS_COLOR_CMYK 7  // four 16-bit values C, M, Y, K; the low byte is the 0-255 ink amount

// Ink mask returned by the stretching conversions: the planes that received at least one dot.
// The renderer ORs it into the page's plane-use flags, which carry the same bits.
#define CMS_INK_C 0x02
#define CMS_INK_M 0x04
#define CMS_INK_Y 0x08
#define CMS_INK_K 0x10

// Compression word of the image header: 0 plain, 3 bit fields (16 and 32 bits per pixel); the
// renderer also writes 0x10000 for 1, 4, 8 and 24 bits per pixel, which reads like 0.
#define CMS_BI_RGB 0
#define CMS_BI_BITFIELDS 3
#define CMS_BI_RGB_MARKED 0x10000

// One plane of a dither record: an ordered-dither threshold matrix of height rows of rowSize
// bytes (rowSize = width). The phase is the matrix cell that serves the top-left pixel of the
// conversion's clip rectangle; the matrix repeats from there across the destination.
typedef struct _DitherPlane {
    DWORD width;      // in cells; 0 for an unused plane
    DWORD height;     // in rows; 0 for an unused plane
    DWORD xPhase;     // matrix column of the clip rectangle's left column
    DWORD yPhase;     // matrix row of the clip rectangle's top row
    DWORD rowSize;    // bytes per matrix row
    DWORD reserved;   // always 0
    BYTE* matrix;     // thresholds 0-255; null for an unused plane
} DitherPlane;
static_assert(offsetof(DitherPlane, rowSize) == 16 && offsetof(DitherPlane, reserved) == 20);

// Dither descriptor shared by the renderer, the colour module and the conversion library: a mode
// word and the planes C, M, Y, K in this order. Fields keep their order; the matrix address has the
// machine's pointer width.
typedef struct _DitherRecord {
    DWORD mode;  // 1 for every table of the driver
    DitherPlane plane[4];
} DitherRecord;

enum { CMS_PLANE_C = 0, CMS_PLANE_M = 1, CMS_PLANE_Y = 2, CMS_PLANE_K = 3 };

// Destination of a stretching conversion: 1-bit planes, leftmost pixel in the most significant
// bit, a set bit meaning ink. Four planes (C, M, Y, K) or one (only plane[3], the others null).
typedef struct _PlaneDescriptor {
    LONG width;       // pixels per row
    LONG lines;       // rows
    LONG rowSize;     // bytes per row
    LONG planeCount;  // 4 or 1
    LONG one;         // always 1
    BYTE* plane[4];   // first byte of row 0 of C, M, Y, K
} PlaneDescriptor;

// The image header handed with the source bits is a BITMAPINFOHEADER (biSize 40; biHeight
// negative for rows stored top-down, else the bits address the bottom row; rows padded to 4
// bytes), followed for 1, 4 and 8 bits per pixel by the colour table (2^bpp entries of blue,
// green, red, 0 bytes) and for the bit-field compression by the red, green and blue masks.
// Without bit fields 16-bit pixels are 5-5-5 and 32-bit pixels 0x00RRGGBB.

// Entry points. The renderers resolve all seven by name; the conversion library binds
// TranslateColors as ordinal 1, TranslateRGBBitmapToBinary as ordinal 2,
// TranslateStretchRGBBitmapToBinary as ordinal 7 and TranslateStretchRGBBitmapToGrayBinary as 9.

// Makes a transform from a serialised transform; the caller keeps the blob alive while the handle
// is in use.
typedef HCOLORTRANSFORM (*PFN_CopyColorTransformMToH)(LPVOID blob);
typedef BOOL (*PFN_FreeColorTransform)(HCOLORTRANSFORM transform);
// count colours of kind inType (packed 16-bit values) into outType colours.
typedef BOOL (*PFN_TranslateColors)(HCOLORTRANSFORM transform, const WORD* input, DWORD count, DWORD inType,
                                    WORD* output, DWORD outType);
// Present for the callers that resolve them; the renderers never call them, and the conversion
// library forwards ten 32-bit values to ordinal 2 whose meaning it leaves to its own caller.
typedef DWORD (*PFN_TranslateRGBBitmapBits)(DWORD v1, DWORD v2, DWORD v3, DWORD v4, DWORD v5, DWORD v6, DWORD v7,
                                            DWORD v8, DWORD v9, DWORD v10);
typedef DWORD (*PFN_TranslateRGBBitmapToBinary)(DWORD v1, DWORD v2, DWORD v3, DWORD v4, DWORD v5, DWORD v6,
                                                DWORD v7, DWORD v8, DWORD v9, DWORD v10);
// Stretches the source rectangle of the source bits onto the destination rectangle (nearest
// neighbour; a reversed edge pair mirrors), keeps what falls inside the clip rectangle and inside
// the planes, converts each pixel with the transform and dithers it with the record (a dot where
// the level exceeds the threshold). Returns the CMS_INK_* mask of the planes that received dots.
typedef DWORD (*PFN_TranslateStretchRGBBitmapToBinary)(HCOLORTRANSFORM transform, LPVOID bits, LPVOID header,
                                                       RECTL* source, RECTL* destination, PlaneDescriptor* planes,
                                                       RECTL* clip, DitherRecord* dither, DWORD reserved);
// The same into the K plane alone (planeCount 1), from the gray level of each pixel.
typedef DWORD (*PFN_TranslateStretchRGBBitmapToGrayBinary)(HCOLORTRANSFORM transform, LPVOID bits, LPVOID header,
                                                           RECTL* source, RECTL* destination,
                                                           PlaneDescriptor* planes, RECTL* clip,
                                                           DitherRecord* dither, DWORD reserved);

// Export ordinals the conversion library binds.
#define CMS_ORDINAL_TranslateColors 1
#define CMS_ORDINAL_TranslateRGBBitmapToBinary 2
#define CMS_ORDINAL_TranslateStretchRGBBitmapToBinary 7
#define CMS_ORDINAL_TranslateStretchRGBBitmapToGrayBinary 9

extern "C" {
HCOLORTRANSFORM CopyColorTransformMToH(LPVOID blob);
BOOL FreeColorTransform(HCOLORTRANSFORM transform);
BOOL TranslateColors(HCOLORTRANSFORM transform, const WORD* input, DWORD count, DWORD inType, WORD* output,
                     DWORD outType);
DWORD TranslateRGBBitmapBits(DWORD v1, DWORD v2, DWORD v3, DWORD v4, DWORD v5, DWORD v6, DWORD v7, DWORD v8,
                             DWORD v9, DWORD v10);
DWORD TranslateRGBBitmapToBinary(DWORD v1, DWORD v2, DWORD v3, DWORD v4, DWORD v5, DWORD v6, DWORD v7, DWORD v8,
                                 DWORD v9, DWORD v10);
DWORD TranslateStretchRGBBitmapToBinary(HCOLORTRANSFORM transform, LPVOID bits, LPVOID header, RECTL* source,
                                        RECTL* destination, PlaneDescriptor* planes, RECTL* clip,
                                        DitherRecord* dither, DWORD reserved);
DWORD TranslateStretchRGBBitmapToGrayBinary(HCOLORTRANSFORM transform, LPVOID bits, LPVOID header, RECTL* source,
                                            RECTL* destination, PlaneDescriptor* planes, RECTL* clip,
                                            DitherRecord* dither, DWORD reserved);
}
