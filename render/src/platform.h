// The services the renderer takes from its host. The kernel-mode build takes them from the
// graphics engine (km/); every difference between builds stays behind these functions and
// constants.
#pragma once

#include "zr/ddi.h"

// Engine memory, zero-filled, with the driver's pool tag; user memory for the row buffers.
PVOID RdAllocMem(ULONG size);
void RdFreeMem(PVOID p);
PVOID RdAllocUserMem(ULONG size);
void RdFreeUserMem(PVOID p);
// Frees and clears a pointer of engine memory.
template <class T>
inline void RdFreeMemAndClear(T*& p) {
    if (p) RdFreeMem(const_cast<void*>(static_cast<const void*>(p)));
    p = nullptr;
}

// Printer data of the printer the spooler handle was opened on; 0 when read.
DWORD RdGetPrinterData(HANDLE hPrinter, LPCWSTR name, DWORD* type, BYTE* data, DWORD size, DWORD* needed);
// Output to the spooler.
BOOL RdWritePrinter(HANDLE hPrinter, const void* data, DWORD size, DWORD* written);

// The driver file path and the model name for a PDEV; FALSE when they cannot be had.
BOOL RdGetDriverPathAndModel(HDEV hdev, LPCWSTR deviceName, HANDLE hPrinter, LPWSTR path, int pathChars,
                             LPWSTR model, int modelChars);

// Outside modules by path; entries by ANSI name.
HANDLE RdLoadModule(LPCWSTR path);
// A module by its bare file name from the system directory only.
HANDLE RdLoadSystemModule(LPCWSTR name);
PVOID RdFindEntry(HANDLE module, const char* name);
void RdUnloadModule(HANDLE module);
// The PDEV's own module handle (nothing sets it; it is released at disable).
void RdReleaseModuleHandle(HANDLE module);

// Wide text in the ANSI code page, at most outBytes bytes and no terminator; the bytes written.
ULONG RdUnicodeToAnsi(LPSTR out, ULONG outBytes, LPCWSTR text, ULONG chars);

// A clip record of the driver's own for one rectangle (iDComplexity and rclBounds to be set by
// the caller), and its release; null when memory runs out.
CLIPOBJ* RdCreateClip();
void RdDeleteClip(CLIPOBJ* clip);

// Printer-data names of the two outside modules.
extern const WCHAR kColorModuleValue[];
extern const WCHAR kCompressModuleValue[];

// Surface hooks of each path, and the sizes of the engine's capability records.
extern const FLONG kBandingHooks;
extern const FLONG kPlaneHooks;
extern const ULONG kGdiInfoVersion;
extern const ULONG kGdiInfoSize;
extern const ULONG kDevInfoSize;
