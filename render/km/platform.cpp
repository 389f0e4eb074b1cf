// Kernel-mode half of the renderer: every host service comes from the graphics engine.
#include "platform.h"

#include <cstddef>

#include "pdev.h"
#include "zr/eng.h"

const WCHAR kColorModuleValue[] = u"ColorModule2";
const WCHAR kCompressModuleValue[] = u"CompressModule2";

// Banding bitmap: bit blit, stretch blit, text out, stroke, fill, stroke and fill, copy bits.
const FLONG kBandingHooks = 0x43B;
// Device surface: the same plus paint, without fill path.
const FLONG kPlaneHooks = 0x4FB;
const ULONG kGdiInfoVersion = 0x400;
const ULONG kGdiInfoSize = GDIINFO_SIZE_NT4;
// The NT 4.0 DEVINFO ends with the default palette; with native pointers that field lies past
// the 296 bytes of the 32-bit record, and cutting there would lose the palette handle.
const ULONG kDevInfoSize = ULONG(offsetof(DEVINFO, flGraphicsCaps2));

PVOID RdAllocMem(ULONG size) { return EngAllocMem(FL_ZERO_MEMORY, size, PDEV_POOL_TAG); }
void RdFreeMem(PVOID p) {
    if (p) EngFreeMem(p);
}
PVOID RdAllocUserMem(ULONG size) { return EngAllocUserMem(size, PDEV_POOL_TAG); }
void RdFreeUserMem(PVOID p) {
    if (p) EngFreeUserMem(p);
}

DWORD RdGetPrinterData(HANDLE hPrinter, LPCWSTR name, DWORD* type, BYTE* data, DWORD size, DWORD* needed) {
    return EngGetPrinterData(hPrinter, const_cast<LPWSTR>(name), type, data, size, needed);
}

BOOL RdWritePrinter(HANDLE hPrinter, const void* data, DWORD size, DWORD* written) {
    return EngWritePrinter(hPrinter, const_cast<void*>(data), size, written);
}

// The engine names the driver file of the device; the model is the device-name argument.
BOOL RdGetDriverPathAndModel(HDEV hdev, LPCWSTR deviceName, HANDLE, LPWSTR path, int pathChars, LPWSTR model,
                             int modelChars) {
    LPCWSTR driver = EngGetDriverName(hdev);
    if (!driver || !deviceName || pathChars <= 0 || modelChars <= 0) return FALSE;
    int i = 0;
    for (; i + 1 < pathChars && driver[i]; ++i) path[i] = driver[i];
    path[i] = 0;
    for (i = 0; i + 1 < modelChars && deviceName[i]; ++i) model[i] = deviceName[i];
    model[i] = 0;
    return TRUE;
}

HANDLE RdLoadModule(LPCWSTR path) { return EngLoadImage(const_cast<LPWSTR>(path)); }
// The engine names the system directory from the system root.
HANDLE RdLoadSystemModule(LPCWSTR name) {
    static constexpr WCHAR kSystemDir[] = u"\\SystemRoot\\System32\\";
    WCHAR path[64 + 32];
    size_t n = 0;
    for (; kSystemDir[n]; ++n) path[n] = kSystemDir[n];
    for (size_t i = 0; name && name[i] && n + 1 < sizeof path / sizeof path[0]; ++i) path[n++] = name[i];
    path[n] = 0;
    return EngLoadImage(path);
}

PVOID RdFindEntry(HANDLE module, const char* name) {
    return EngFindImageProcAddress(module, const_cast<LPSTR>(name));
}
void RdUnloadModule(HANDLE module) {
    if (module) EngUnloadImage(module);
}
void RdReleaseModuleHandle(HANDLE module) {
    if (module) EngFreeModule(module);
}

ULONG RdUnicodeToAnsi(LPSTR out, ULONG outBytes, LPCWSTR text, ULONG chars) {
    ULONG written = 0;
    if (out && text && chars) EngUnicodeToMultiByteN(out, outBytes, &written, const_cast<PWSTR>(text), chars * 2);
    return written;
}

CLIPOBJ* RdCreateClip() { return EngCreateClip(); }
void RdDeleteClip(CLIPOBJ* clip) {
    if (clip) EngDeleteClip(clip);
}
