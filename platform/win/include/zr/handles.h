// Kernel-object handles: one table for every kind of object a HANDLE can name (files, find
// searches, tokens, threads, events, mutexes, mappings, ...), so that CloseHandle can close any of
// them and a stale or foreign handle is rejected with ERROR_INVALID_HANDLE.
//
// A subsystem of the platform registers its kind once (ZrRegisterHandleKind, with the function
// that releases its object), then wraps each object in a handle (ZrNewHandle) and finds it again
// with ZrHandleObject. Handle values are never reused within a process, so a closed handle stays
// invalid. The table is guarded; closers run outside its lock.
#pragma once

#include "zr/types.h"

// Releases the object of a handle being closed. Returns FALSE (with last error set) to make
// CloseHandle fail; the handle is gone either way.
typedef BOOL (*ZrHandleCloser)(void* object);

// Kind ids are small positive numbers; 0 means "any kind" where a kind is asked for.
ZRAPI DWORD ZrRegisterHandleKind(const char* name, ZrHandleCloser closer);
// A new handle for the object (never NULL nor INVALID_HANDLE_VALUE); NULL when kind is unknown.
ZRAPI HANDLE ZrNewHandle(DWORD kind, void* object);
// The object of a live handle of that kind (kind 0: of any kind); NULL otherwise, last error
// ERROR_INVALID_HANDLE.
ZRAPI void* ZrHandleObject(HANDLE h, DWORD kind);
// The kind of a live handle, 0 when the handle is not live.
ZRAPI DWORD ZrHandleKind(HANDLE h);
// The registered name of a kind ("" when unknown).
ZRAPI const char* ZrHandleKindName(DWORD kind);
// Removes the handle from the table without running its closer; returns its object (NULL when the
// handle is not live or of another kind).
ZRAPI void* ZrDetachHandle(HANDLE h, DWORD kind);
// Number of live handles of a kind (0: all kinds), for leak checks in tests.
ZRAPI DWORD ZrLiveHandleCount(DWORD kind);

// Closes any live handle through its kind's closer. Pseudo handles (GetCurrentProcess,
// GetCurrentThread) close successfully and stay valid.
ZRAPI BOOL CloseHandle(HANDLE hObject);

// The pseudo handle of the calling process, (HANDLE)-1 as on Windows; it needs no CloseHandle.
ZRAPI HANDLE GetCurrentProcess(void);
#define ZR_CURRENT_PROCESS_HANDLE ((HANDLE)(LONG_PTR)-1)
#define ZR_CURRENT_THREAD_HANDLE ((HANDLE)(LONG_PTR)-2)
