// Colour-transform forwarding: the cache module is loaded for each call, from this library's own
// folder, and released again; ordinal 2 of the colour module gets its ten values unchanged.
// The cache module takes pointers and handles at their full width: the 16-bit caller's 32-bit
// values are flat addresses and handles, widened with zeros.
#include <string>

#include "cmsbind.h"
#include "ops.h"
#include "self.h"
#include "zr/modules.h"
#include "zrmod/ccm.h"

namespace zrva32 {
namespace {

// The cache module beside this library. Loading it by full path keeps a same-named module found
// earlier on the search path (the current folder, say) from being run in its place.
HMODULE LoadCacheModule() {
    WCHAR path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(SelfModule(), path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    std::u16string full(path, n);
    const size_t slash = full.find_last_of(u"\\/");
    if (slash == std::u16string::npos) return nullptr;
    full.resize(slash + 1);
    full += u"ZRVACMSC.DLL";
    return LoadLibraryW(full.c_str());
}

template <typename Fn, typename R, typename... A>
R CallCacheModule(const char* name, A... args) {
    HMODULE module = LoadCacheModule();
    if (!module) return R{};
    R result{};
    if (auto fn = ZrProc<Fn>(GetProcAddress(module, name)))
        result = R(fn(args...));
    FreeLibrary(module);
    return result;
}

PVOID Flat(DWORD address) { return reinterpret_cast<PVOID>(ULONG_PTR(address)); }

}  // namespace

DWORD CreateColorTransformCCMCache32(DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5) {
    const HANDLE transform = CallCacheModule<PFN_CreateColorTransformCCMCache, HANDLE>(
        "CreateColorTransformCCMCache", Flat(a1), Flat(a2), a3, a4, static_cast<LPCSTR>(Flat(a5)));
    return DWORD(reinterpret_cast<ULONG_PTR>(transform));
}

DWORD DeleteColorTransform32(DWORD transform) {
    const DWORD result =
        CallCacheModule<PFN_DeleteColorTransform, DWORD>("DeleteColorTransform", static_cast<HANDLE>(Flat(transform)));
    // The 16-bit caller sees only the low word: a success whose low word is 0 would read as a
    // failure there.
    return (result != 0 && LOWORD(result) == 0) ? 1 : result;
}

DWORD TranslateRGBBitmapToBinary32(DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6, DWORD a7, DWORD a8,
                                   DWORD a9, DWORD a10) {
    const PFN_TranslateRGBBitmapToBinary fn = Cms().translateToBinary;
    return fn ? fn(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10) : 0;
}

}  // namespace zrva32
