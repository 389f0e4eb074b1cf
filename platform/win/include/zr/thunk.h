// The 32-bit side of a 16-to-32-bit flat thunk (Windows 9x), as a stand-in.
//
// A 32-bit library served by a 16-bit module exports the 32-bit half of a connection block that
// begins with the platform's signature and the checksum of the thunk description, followed by its
// entry table. The library connects the block on every entry notification with ThunkConnect32, and
// brackets each operation with K32Thk1632Prolog / K32Thk1632Epilog (the 16-bit lock handling).
// Where no 16-bit side exists, a host calls the entries through the table: each entry copies its
// 32-bit arguments from the caller's frame and hands back the result in the entry's width.
#pragma once

#include "zr/modules.h"  // entry notification codes
#include "zr/types.h"

// Signature that opens the 32-bit half of a connection block.
#define ZR_THUNK32_SIGNATURE "LS01"

typedef struct ZR_THUNK_ENTRY32 {
    DWORD index;              // position in the thunk description
    const char* exportName;   // the entry's export
    WORD ordinal;             // its export ordinal
    WORD argumentCount;       // 32-bit values taken from the caller's frame
    WORD resultBits;          // 16: the low word reaches the caller; 32: the whole value
    WORD reserved;
    // Copies argumentCount values from frame and runs the entry; the result as the caller sees
    // it (a 16-bit result zero-extended).
    DWORD (*invoke)(const DWORD* frame);
} ZR_THUNK_ENTRY32;

typedef struct ZR_THUNK_DATA32 {
    char signature[4];  // ZR_THUNK32_SIGNATURE, without terminator
    DWORD checksum;     // of the thunk description; the 16-bit half carries the same
    DWORD entryCount;
    const ZR_THUNK_ENTRY32* entries;
} ZR_THUNK_DATA32;


// Connects (or, on detach, disconnects) the 32-bit half with the 16-bit half named pszThunk16 in
// pszModule16. Nonzero on success. The stand-in answers what a test set (nonzero by default) and
// records every call.
ZRAPI BOOL ThunkConnect32(LPVOID pThunkData32, LPCSTR pszThunk16, LPCSTR pszModule16, LPCSTR pszModule32,
                          HINSTANCE hInstance32, DWORD dwReason);
ZRAPI void K32Thk1632Prolog(void);
ZRAPI void K32Thk1632Epilog(void);

// Test hooks.
typedef struct ZR_THUNK_CONNECT_CALL {
    const void* thunkData32;
    char thunk16[32];
    char module16[32];
    char module32[32];
    HINSTANCE instance;
    DWORD reason;
} ZR_THUNK_CONNECT_CALL;

// The answer of every following ThunkConnect32 call.
ZRAPI void ZrThunkSetConnectResult(BOOL result);
// Copies up to max recorded ThunkConnect32 calls (oldest first); returns how many were recorded.
ZRAPI DWORD ZrThunkConnectCalls(ZR_THUNK_CONNECT_CALL* calls, DWORD max);
// Prolog and epilog calls so far.
ZRAPI DWORD ZrThunkPrologCount(void);
ZRAPI DWORD ZrThunkEpilogCount(void);
// Forgets the recorded calls and counts; the connect answer returns to nonzero.
ZRAPI void ZrThunkReset(void);
