// User-mode half of the renderer: the host is the user-mode printer-driver host, so memory,
// printer data, output and modules come from the ordinary Windows services of the process.
#include "platform.h"

#include "pdev.h"
#include "zr/memory.h"
#include "zr/modules.h"
#include "zr/spooler.h"
#include "zrwin.h"

const WCHAR kColorModuleValue[] = u"ColorModule3";
const WCHAR kCompressModuleValue[] = u"CompressModule3";

// The user-mode host also hooks the stretch with a raster operation (HOOK_STRETCHBLTROP).
const FLONG kBandingHooks = 0x43B | HOOK_STRETCHBLTROP;
const FLONG kPlaneHooks = 0x4FB | HOOK_STRETCHBLTROP;
const ULONG kGdiInfoVersion = 0x500;
// The Windows 2000 records are whole here (304 and 300 bytes with 32-bit pointers); with native
// pointers their ends lie further out, and cutting at the 32-bit sizes would lose the last
// fields (the halftone pattern pointers, the second capability word).
const ULONG kGdiInfoSize = ULONG(sizeof(GDIINFO));
const ULONG kDevInfoSize = ULONG(sizeof(DEVINFO));

// Engine and user memory are the same in this host: zero-filled global blocks.
PVOID RdAllocMem(ULONG size) { return GlobalAlloc(GPTR, size); }
void RdFreeMem(PVOID p) {
    if (p) GlobalFree(p);
}
PVOID RdAllocUserMem(ULONG size) { return GlobalAlloc(GPTR, size); }
void RdFreeUserMem(PVOID p) {
    if (p) GlobalFree(p);
}

DWORD RdGetPrinterData(HANDLE hPrinter, LPCWSTR name, DWORD* type, BYTE* data, DWORD size, DWORD* needed) {
    return GetPrinterDataW(hPrinter, const_cast<LPWSTR>(name), type, data, size, needed);
}

BOOL RdWritePrinter(HANDLE hPrinter, const void* data, DWORD size, DWORD* written) {
    return WritePrinter(hPrinter, const_cast<void*>(data), size, written);
}

namespace {
void CopyBounded(LPWSTR out, int chars, LPCWSTR in) {
    int i = 0;
    for (; in && i + 1 < chars && in[i]; ++i) out[i] = in[i];
    out[i] = 0;
}
}  // namespace

// The spooler's driver record names the driver file and the model (the driver name).
BOOL RdGetDriverPathAndModel(HDEV, LPCWSTR, HANDLE hPrinter, LPWSTR path, int pathChars, LPWSTR model,
                             int modelChars) {
    if (!hPrinter || pathChars <= 0 || modelChars <= 0) return FALSE;
    DWORD needed = 0;
    if (GetPrinterDriverW(hPrinter, nullptr, 2, nullptr, 0, &needed) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed < sizeof(DRIVER_INFO_2W))
        return FALSE;
    auto* info = static_cast<DRIVER_INFO_2W*>(GlobalAlloc(GPTR, needed));
    if (!info) return FALSE;
    BOOL ok = GetPrinterDriverW(hPrinter, nullptr, 2, reinterpret_cast<LPBYTE>(info), needed, &needed);
    if (ok) {
        CopyBounded(path, pathChars, info->pDriverPath);
        CopyBounded(model, modelChars, info->pName);
    }
    GlobalFree(info);
    return ok ? TRUE : FALSE;
}

HANDLE RdLoadModule(LPCWSTR path) { return LoadLibraryW(path); }
// Without a directory the process's own search finds the module.
HANDLE RdLoadSystemModule(LPCWSTR name) { return name ? LoadLibraryW(name) : nullptr; }

PVOID RdFindEntry(HANDLE module, const char* name) {
    return module ? reinterpret_cast<PVOID>(GetProcAddress(static_cast<HMODULE>(module), name)) : nullptr;
}
void RdUnloadModule(HANDLE module) {
    if (module) FreeLibrary(static_cast<HMODULE>(module));
}
void RdReleaseModuleHandle(HANDLE module) {
    if (module) FreeLibrary(static_cast<HMODULE>(module));
}

ULONG RdUnicodeToAnsi(LPSTR out, ULONG outBytes, LPCWSTR text, ULONG chars) {
    if (!out || !text || !chars || !outBytes) return 0;
    const int need = WideCharToMultiByte(CP_ACP, 0, text, int(chars), nullptr, 0, nullptr, nullptr);
    if (need <= 0) return 0;
    if (ULONG(need) <= outBytes) return ULONG(WideCharToMultiByte(CP_ACP, 0, text, int(chars), out, need, nullptr, nullptr));
    // Too long for the caller: its first bytes, as the kernel-mode conversion gives them.
    auto* all = static_cast<LPSTR>(GlobalAlloc(GPTR, SIZE_T(need)));
    if (!all) return 0;
    WideCharToMultiByte(CP_ACP, 0, text, int(chars), all, need, nullptr, nullptr);
    for (ULONG i = 0; i < outBytes; ++i) out[i] = all[i];
    GlobalFree(all);
    return outBytes;
}

// The user-mode host has no engine clip objects to lend: the record is the driver's own,
// zero-filled, and the engine's drawing reads it as a rectangle clip.
CLIPOBJ* RdCreateClip() { return static_cast<CLIPOBJ*>(GlobalAlloc(GPTR, sizeof(CLIPOBJ))); }
void RdDeleteClip(CLIPOBJ* clip) {
    if (clip) GlobalFree(clip);
}
