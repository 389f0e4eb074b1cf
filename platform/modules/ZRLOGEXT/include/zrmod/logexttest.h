// Job-accounting extension stand-in (ZRLOGEXT). Link zrlogextstate.
//
// The module exports "ReadJobAccountID" (ANSI printer name, 0, 88-byte job account record):
// with an answer scripted it fills the record (uint32 account id at 0, the account user as an
// ANSI string of at most 83 characters and a terminator at 4) and returns 1; otherwise it leaves
// the record and returns 0. ZRLOGEXT-noexport is the same module without the export.
#pragma once

#include "zr/types.h"

#define ZR_LOGEXT_API extern "C" __attribute__((visibility("default")))

#define ZR_JOB_ACCOUNT_RECORD_SIZE 88

typedef struct ZR_LOGEXT_CALL {
    char printer[260];
    DWORD second;
} ZR_LOGEXT_CALL;

// No answer, no calls.
ZR_LOGEXT_API void ZrLogExtReset(void);
// The account the next calls answer; user is cut to 83 characters. ZrLogExtAnswerNone: answer 0.
ZR_LOGEXT_API void ZrLogExtAnswer(DWORD accountId, LPCSTR user);
ZR_LOGEXT_API void ZrLogExtAnswerNone(void);
// Calls so far, oldest first; returns their number.
ZR_LOGEXT_API DWORD ZrLogExtCalls(ZR_LOGEXT_CALL* calls, DWORD max);
// Forgets the calls so far; the answer stays.
ZR_LOGEXT_API void ZrLogExtForgetCalls(void);

// Module side.
ZR_LOGEXT_API DWORD ZrLogExtRead(LPCSTR printer, DWORD second, BYTE* record);
