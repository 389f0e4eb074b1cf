// Test side of the colour-transform cache module stand-in (ZRVACMSC). Link zrccmstate.
//
// The module exports "CreateColorTransformCCMCache" (five 32-bit values -> a nonzero 32-bit
// handle, or 0) and "DeleteColorTransform" (handle -> nonzero when it deleted a live transform).
// Handles stay valid while the module is not loaded.
#pragma once

#include "zr/types.h"

#define ZR_CCM_API extern "C" __attribute__((visibility("default")))

typedef struct ZR_CCM_CREATE_CALL {
    DWORD args[5];
    DWORD result;
} ZR_CCM_CREATE_CALL;

// Forgets transforms, calls and counts; answers return to their defaults.
ZR_CCM_API void ZrCcmReset(void);
// Process attaches and detaches of the module so far.
ZR_CCM_API DWORD ZrCcmLoads(void);
ZR_CCM_API DWORD ZrCcmReleases(void);
// FALSE: every following create answers 0 (default TRUE: a new live handle).
ZR_CCM_API void ZrCcmSetCreateSucceeds(BOOL succeeds);
// What a delete of a live handle answers (default 1); a handle that is not live answers 0.
ZR_CCM_API void ZrCcmSetDeleteResult(DWORD result);
// Recorded calls, oldest first; the return value is the number recorded.
ZR_CCM_API DWORD ZrCcmCreateCalls(ZR_CCM_CREATE_CALL* calls, DWORD max);
ZR_CCM_API DWORD ZrCcmDeleteCalls(DWORD* handles, DWORD max);
// Whether a handle names a transform not yet deleted.
ZR_CCM_API BOOL ZrCcmIsLive(DWORD handle);

// Module side.
ZR_CCM_API void ZrCcmNoteLoad(void);
ZR_CCM_API void ZrCcmNoteRelease(void);
ZR_CCM_API DWORD ZrCcmCreate(const DWORD* args);
ZR_CCM_API DWORD ZrCcmDelete(DWORD handle);

// The check constant of the parameter blocks the module receives, shared with the printer
// interface that makes them.
#include "zr/ccmcheck.h"
