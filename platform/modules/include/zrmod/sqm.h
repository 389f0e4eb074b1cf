// Interface of the maker's compression module (ZRVASQMK for the kernel-mode renderer, ZRVASQMU for
// the user-mode renderer): a JBIG (ITU-T T.82) encoder of three entry points, one encoder per
// plane, whose output comes back to the driver through a callback as a chain of chunks.
#pragma once

#include "zr/types.h"

// Bi-level image header of T.82 as the driver builds it for a plane; multi-byte numbers
// big-endian as T.82 prescribes.
typedef struct _JBIG_BIH {
    BYTE dl;          // lowest resolution layer: 0
    BYTE d;           // number of differential layers: 0
    BYTE p;           // bit planes: 1
    BYTE fill;        // 0
    BYTE xd[4];       // width in pixels
    BYTE yd[4];       // height in lines
    BYTE l0[4];       // lines per stripe: 256
    BYTE mx;          // largest horizontal offset of the adaptive pixel: 16
    BYTE my;          // 0
    BYTE order;       // 0
    BYTE options;     // JBIG_OPT_LRLTWO | JBIG_OPT_TPBON
} JBIG_BIH;

static_assert(sizeof(JBIG_BIH) == 20);
static_assert(offsetof(JBIG_BIH, xd) == 4 && offsetof(JBIG_BIH, yd) == 8 && offsetof(JBIG_BIH, l0) == 12);
static_assert(offsetof(JBIG_BIH, mx) == 16 && offsetof(JBIG_BIH, options) == 19);

// Option bits of the header's last byte.
#define JBIG_OPT_LRLTWO 0x40  // two-line template of the lowest layer
#define JBIG_OPT_VLENGTH 0x20
#define JBIG_OPT_TPDON 0x10
#define JBIG_OPT_TPBON 0x08   // typical prediction of the lowest layer
#define JBIG_OPT_DPON 0x04
#define JBIG_OPT_DPPRIV 0x02
#define JBIG_OPT_DPLAST 0x01

// Order bits of the header's order byte.
#define JBIG_ORDER_HITOLO 0x08
#define JBIG_ORDER_SEQ 0x04
#define JBIG_ORDER_ILEAVE 0x02
#define JBIG_ORDER_SMID 0x01

#define JBIG_CHUNK_DATA 2048

// One piece of encoder output. The chain belongs to the module and is only read by the callback.
typedef struct _JBIGOutputChunk {
    BYTE data[JBIG_CHUNK_DATA];
    DWORD used;                     // bytes of data in use
    struct _JBIGOutputChunk* next;  // null at the end of the chain
} JBIGOutputChunk;

// The driver's output callback: the chain and the total number of bytes in it, with the context
// given to JBIGlibInitEncode. Called only from inside JBIGlibDoEncode and JBIGlibEndEncode of the
// encoder the output belongs to.
typedef void (*PFN_JBIGDataOut)(JBIGOutputChunk* chain, DWORD byteCount, PVOID context);

typedef HANDLE HJBIGENCODER;

// Opens an encoder for the image the header describes; emits nothing. Null on a header the
// encoder cannot take (not one bit plane, a zero size or stripe, an image over 1 GiB) or when
// memory runs out.
typedef HJBIGENCODER (*PFN_JBIGlibInitEncode)(const JBIG_BIH* bih, DWORD screenCode, PFN_JBIGDataOut dataOut,
                                              PVOID context, DWORD flags);
// Takes the next lines of the image, top to bottom: lineCount lines of bytesPerLine bytes, leftmost
// pixel in the most significant bit, a set bit black. Lines beyond the header's height are dropped.
typedef BOOL (*PFN_JBIGlibDoEncode)(HJBIGENCODER encoder, const BYTE* lines, DWORD bytesPerLine, DWORD lineCount,
                                    DWORD flags);
// Completes the image (missing lines are white), delivers all remaining output through the
// callback before it returns, and frees the encoder.
typedef BOOL (*PFN_JBIGlibEndEncode)(HJBIGENCODER encoder, DWORD flags);

extern "C" {
HJBIGENCODER JBIGlibInitEncode(const JBIG_BIH* bih, DWORD screenCode, PFN_JBIGDataOut dataOut, PVOID context,
                               DWORD flags);
BOOL JBIGlibDoEncode(HJBIGENCODER encoder, const BYTE* lines, DWORD bytesPerLine, DWORD lineCount, DWORD flags);
BOOL JBIGlibEndEncode(HJBIGENCODER encoder, DWORD flags);
}
