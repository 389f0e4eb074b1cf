// Test side of the colour-transform cache module stand-in (ZRVACMSC). Link zrccmstate.
//
// The module exports the entry points of zrmod/ccm.h: "CreateColorTransformCCMCache" (a
// nonzero handle that fits 32 bits, or null), "DeleteColorTransform" (nonzero when it deleted a
// live transform), "CopyColorTransformHToM" and "TMV_GetGammaResource2". Handles stay valid
// while the module is not loaded. Callers' arguments are recorded at their full width.
//
// Capture (off by default, since the conversion library's callers hand over bare numbers): the
// create reads the 268-byte options and 16-byte adjustment records, checks the colour-matching
// block, and writes the serialised transform to the cache file it is named; the gamma call reads
// the 68-byte resolution record and up to 512 bytes of density text.
#pragma once

#include "zr/types.h"
#include "zrmod/ccm.h"

#define ZR_CCM_API extern "C" __attribute__((visibility("default")))

// Colour-matching block of a captured create: none (all 228 bytes zero), check byte right (the
// bytes add up to ZR_CCM_CHECK_CONSTANT), or wrong.
#define ZR_CCM_BLOCK_NONE 0
#define ZR_CCM_BLOCK_GOOD 1
#define ZR_CCM_BLOCK_BAD 2

typedef struct ZR_CCM_CREATE_CALL {
    ULONG_PTR args[5];
    ULONG_PTR result;
    BOOL captured;
    BYTE options[ZR_CCM_OPTIONS_SIZE];
    BYTE adjustment[ZR_CCM_ADJUSTMENT_SIZE];
    char cacheFile[260];
    DWORD block;  // ZR_CCM_BLOCK_*
} ZR_CCM_CREATE_CALL;

typedef struct ZR_CCM_GAMMA_CALL {
    BOOL captured;
    BYTE resolution[ZR_CCM_RESOLUTION_SIZE];
    BOOL withText;
    BYTE text[ZR_CCM_DENSITY_TEXT_SIZE];
} ZR_CCM_GAMMA_CALL;

// Forgets transforms, calls and counts; answers return to their defaults.
ZR_CCM_API void ZrCcmReset(void);
// Process attaches and detaches of the module so far.
ZR_CCM_API DWORD ZrCcmLoads(void);
ZR_CCM_API DWORD ZrCcmReleases(void);
// FALSE: every following create answers 0 (default TRUE: a new live handle).
ZR_CCM_API void ZrCcmSetCreateSucceeds(BOOL succeeds);
// What a delete of a live handle answers (default 1); a handle that is not live answers 0.
ZR_CCM_API void ZrCcmSetDeleteResult(DWORD result);
// Reads the records behind the pointers of later calls (see above); stays until reset.
ZR_CCM_API void ZrCcmSetCapture(BOOL capture);
// Recorded calls, oldest first; the return value is the number recorded.
ZR_CCM_API DWORD ZrCcmCreateCalls(ZR_CCM_CREATE_CALL* calls, DWORD max);
ZR_CCM_API DWORD ZrCcmDeleteCalls(ULONG_PTR* handles, DWORD max);
ZR_CCM_API DWORD ZrCcmGammaCalls(ZR_CCM_GAMMA_CALL* calls, DWORD max);
// Forgets the recorded calls; transforms, counts and answers stay.
ZR_CCM_API void ZrCcmForgetCalls(void);
// Whether a handle names a transform not yet deleted.
ZR_CCM_API BOOL ZrCcmIsLive(ULONG_PTR handle);

// Module side.
ZR_CCM_API void ZrCcmNoteLoad(void);
ZR_CCM_API void ZrCcmNoteRelease(void);
ZR_CCM_API ULONG_PTR ZrCcmCreate(const ULONG_PTR* args);
ZR_CCM_API DWORD ZrCcmDelete(ULONG_PTR handle);
ZR_CCM_API BOOL ZrCcmSerialise(ULONG_PTR handle, PVOID buffer, LPDWORD size);
ZR_CCM_API BOOL ZrCcmGamma(PVOID resolution, LPCVOID text, PVOID gamma);
