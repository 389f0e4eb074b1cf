// Global and Local memory blocks, with failure injection for tests.
//
// Handles of movable blocks are table entries, not pointers: a freed handle is stale and every
// call given it fails (ERROR_INVALID_HANDLE) instead of touching freed memory. Fixed blocks
// (GMEM_FIXED) are their own pointer, as on Windows, and GlobalHandle maps a pointer back.
// All calls are thread-safe.
#pragma once

#include "zr/types.h"

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_NOT_BANKED 0x1000
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GMEM_LOCKCOUNT 0x00FF
#define GMEM_DISCARDED 0x4000
#define GMEM_INVALID_HANDLE 0x8000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_NOCOMPACT 0x0010
#define LMEM_NODISCARD 0x0020
#define LMEM_ZEROINIT 0x0040
#define LMEM_MODIFY 0x0080
#define LMEM_DISCARDABLE 0x0F00
#define LMEM_LOCKCOUNT 0x00FF
#define LMEM_DISCARDED 0x4000
#define LMEM_INVALID_HANDLE 0x8000
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

#define HEAP_NO_SERIALIZE 0x00000001
#define HEAP_GENERATE_EXCEPTIONS 0x00000004
#define HEAP_ZERO_MEMORY 0x00000008
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010

// GlobalAlloc: null and ERROR_NOT_ENOUGH_MEMORY on failure. A zero-byte movable block is valid.
ZRAPI HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// GlobalReAlloc keeps the data (up to the smaller size); with GMEM_ZEROINIT the grown part is
// zero. A movable block keeps its handle; while it is locked it is resized in place only
// unless uFlags has GMEM_MOVEABLE. A fixed block returns a new pointer only with GMEM_MOVEABLE.
// GMEM_MODIFY changes only the flags. On failure (null) the old block is untouched.
ZRAPI HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
// GlobalFree returns null on success, the handle itself on failure (stale or foreign handle).
ZRAPI HGLOBAL GlobalFree(HGLOBAL hMem);
// GlobalLock counts locks of movable blocks (up to 255 reported by GlobalFlags).
ZRAPI LPVOID GlobalLock(HGLOBAL hMem);
// GlobalUnlock returns TRUE while the block stays locked; FALSE with NO_ERROR when the count
// reaches zero; FALSE with ERROR_NOT_LOCKED when it was not locked.
ZRAPI BOOL GlobalUnlock(HGLOBAL hMem);
ZRAPI HGLOBAL GlobalHandle(LPCVOID pMem);
ZRAPI SIZE_T GlobalSize(HGLOBAL hMem);
ZRAPI UINT GlobalFlags(HGLOBAL hMem);

ZRAPI HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes);
ZRAPI HLOCAL LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags);
ZRAPI HLOCAL LocalFree(HLOCAL hMem);
ZRAPI LPVOID LocalLock(HLOCAL hMem);
ZRAPI BOOL LocalUnlock(HLOCAL hMem);
ZRAPI HLOCAL LocalHandle(LPCVOID pMem);
ZRAPI SIZE_T LocalSize(HLOCAL hMem);
ZRAPI UINT LocalFlags(HLOCAL hMem);

// One process heap; HeapAlloc blocks count as live blocks too.
ZRAPI HANDLE GetProcessHeap(void);
ZRAPI LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
ZRAPI LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes);
ZRAPI BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
ZRAPI SIZE_T HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem);

// Memory status. The figures are the host's (sysinfo) unless a test has set its own.
typedef struct _MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    SIZE_T dwTotalPhys;
    SIZE_T dwAvailPhys;
    SIZE_T dwTotalPageFile;
    SIZE_T dwAvailPageFile;
    SIZE_T dwTotalVirtual;
    SIZE_T dwAvailVirtual;
} MEMORYSTATUS, *LPMEMORYSTATUS;

typedef struct _MEMORYSTATUSEX {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    DWORD64 ullTotalPhys;
    DWORD64 ullAvailPhys;
    DWORD64 ullTotalPageFile;
    DWORD64 ullAvailPageFile;
    DWORD64 ullTotalVirtual;
    DWORD64 ullAvailVirtual;
    DWORD64 ullAvailExtendedVirtual;
} MEMORYSTATUSEX, *LPMEMORYSTATUSEX;

static_assert(sizeof(MEMORYSTATUSEX) == 64);

// Fails with ERROR_INVALID_PARAMETER unless dwLength is sizeof(MEMORYSTATUSEX).
ZRAPI BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX lpBuffer);
ZRAPI void GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer);

// Test hooks.
// Sets the figures GlobalMemoryStatus(Ex) report (dwLength ignored); null returns to the host's.
ZRAPI void ZrSetMemoryStatus(const MEMORYSTATUSEX* status);
// The nth Global/Local/Heap allocation or reallocation from now fails (1 = the next one);
// 0 disarms. One-shot.
ZRAPI void ZrFailAllocation(int n);
// The nth GlobalLock/LocalLock from now fails (returns null, ERROR_NOT_ENOUGH_MEMORY); 0 disarms.
ZRAPI void ZrFailLock(int n);
// Blocks allocated and not yet freed (Global, Local and Heap together).
ZRAPI int ZrLiveGlobalBlocks(void);
