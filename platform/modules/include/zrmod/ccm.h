// The colour-transform cache module (ZRVACMSC): its entry points and records as the printer
// interface and the conversion library call them, and the check constant of colour-matching
// blocks, which the interface writes and the module checks.
#pragma once

#include "zr/types.h"

// The bytes of a colour-matching block (data bytes and check byte) add up, modulo 256, to this.
#define ZR_CCM_CHECK_CONSTANT 0x5A

#define ZR_CCM_OPTIONS_SIZE 268     // transform options record
#define ZR_CCM_ADJUSTMENT_SIZE 16   // four int32 adjustment values
#define ZR_CCM_RESOLUTION_SIZE 68   // resolution record of TMV_GetGammaResource2
#define ZR_CCM_BLOCK_OFFSET 24      // colour-matching block inside the options record
#define ZR_CCM_BLOCK_SIZE 228
#define ZR_CCM_GAMMA_SIZE 1024      // density block: four 256-byte curves
#define ZR_CCM_DENSITY_TEXT_SIZE 512

// A serialised transform (CopyColorTransformHToM), little-endian: magic "ZRCT", the handle, the
// kind, then the options and adjustment records the transform was created from (zero when the
// module was not asked to capture them).
#define ZR_CCM_TRANSFORM_MAGIC 0x5443525A
#define ZR_CCM_TRANSFORM_SIZE (12 + ZR_CCM_OPTIONS_SIZE + ZR_CCM_ADJUSTMENT_SIZE)

// options, adjustment, 3, kind, ANSI cache file name -> transform (fits 32 bits) or null.
typedef HANDLE (*PFN_CreateColorTransformCCMCache)(PVOID options, PVOID adjustment, DWORD three, DWORD kind,
                                                    LPCSTR cacheFile);
typedef DWORD (*PFN_DeleteColorTransform)(HANDLE transform);
// Null buffer: *size := the serialised size. Else fills the buffer of *size bytes; FALSE for an
// unknown transform or a buffer too small.
typedef BOOL (*PFN_CopyColorTransformHToM)(HANDLE transform, PVOID buffer, LPDWORD size);
// resolution record, density text or null, 1024-byte output -> TRUE when the block was written.
typedef BOOL (*PFN_TMV_GetGammaResource2)(PVOID resolution, LPCVOID densityText, PVOID gamma);
