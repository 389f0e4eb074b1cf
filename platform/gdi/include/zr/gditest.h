// Test hooks of the graphics engine and the application-side GDI: the call log, fault injection
// and engine memory accounting.
#pragma once

#include "zr/ddi.h"

// Call log. Every Drv* call the application-side GDI makes and every Eng* drawing or object
// call a driver makes enters it as one line: the function name, then space-separated
// key=value pieces, for example
//   "DrvBitBlt trg=0,0,100,50 clip=COMPLEX:3 bounds=0,0,100,50 rop4=0xF0F0 src=0 mask=0 brush=solid:0xFF0000"
// Rectangles are left,top,right,bottom. Clip pieces are TRIVIAL, RECT or COMPLEX:<count>.
ZRAPI void ZrGdiLogClear(void);
ZRAPI ULONG ZrGdiLogCount(void);
// Entry i (0-based), or null past the end. Valid until the next log call. The log keeps the
// latest million lines or so; older ones are dropped half at a time.
ZRAPI const char* ZrGdiLogEntry(ULONG i);
// Adds a line of the caller's own (test drivers use it to record what they received).
ZRAPI void ZrGdiLogAdd(const char* line);

// Fault injection, one-shot: the nth call from now fails (1 = the next one); 0 disarms.
// Allocations: EngAllocMem, EngAllocUserMem, BRUSHOBJ_pvAllocRbrush, EngCreateClip,
// EngCreatePalette.
ZRAPI void ZrGdiFailAlloc(int n);
// Surfaces: EngCreateBitmap, EngCreateDeviceSurface.
ZRAPI void ZrGdiFailSurface(int n);

// Engine memory blocks not yet freed (EngAllocMem and EngAllocUserMem together).
ZRAPI int ZrGdiLiveEngAllocs(void);
// Pool tag an EngAllocMem block was allocated with (0 for other blocks).
ZRAPI ULONG ZrGdiAllocTag(PVOID pv);

// EngCheckAbort answers TRUE for every surface of hdev (null: every surface) while set.
ZRAPI void ZrGdiSetAbort(HDEV hdev, BOOL abort);
// One-shot: the nth EngCheckAbort call from now (1 = the next one) answers TRUE, whatever the
// surface; the calls before and after it answer as ZrGdiSetAbort says. 0 disarms.
ZRAPI void ZrGdiAbortAt(int n);

// DrvStartDoc is given the spooler's job id plus offset (0: the same id), so that a printer
// interface comparing the driver's job id with the spooler's sees them differ.
ZRAPI void ZrGdiSetRendererJobIdOffset(DWORD offset);
