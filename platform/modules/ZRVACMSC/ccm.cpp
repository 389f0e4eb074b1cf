// Colour-transform cache module stand-in: creates, serialises and deletes transforms and builds
// density blocks, counting its loads.
#include "zr/modules.h"
#include "zrmod/ccmtest.h"

// Exports the entry points under their plain C names, casts their arguments and hands them to the
// ZrCcm functions, which do the work and hold the state.
#define ZRVACMSC_EXPORT extern "C" __attribute__((visibility("default")))

ZRVACMSC_EXPORT HANDLE CreateColorTransformCCMCache(PVOID options, PVOID adjustment, DWORD three, DWORD kind,
                                                    LPCSTR cacheFile) {
    // Widened to pointer size in the order ZrCcmCreate indexes them: 0, 1 and 4 are followed as
    // pointers under capture, 3 is the kind.
    const ULONG_PTR args[5] = {reinterpret_cast<ULONG_PTR>(options), reinterpret_cast<ULONG_PTR>(adjustment), three,
                               kind, reinterpret_cast<ULONG_PTR>(cacheFile)};
    return reinterpret_cast<HANDLE>(ZrCcmCreate(args));
}

#ifndef ZRVACMSC_WITHOUT_DELETE
// A build that defines ZRVACMSC_WITHOUT_DELETE lacks this export, so looking it up by name finds
// nothing.
ZRVACMSC_EXPORT DWORD DeleteColorTransform(HANDLE transform) {
    return ZrCcmDelete(reinterpret_cast<ULONG_PTR>(transform));
}
#endif

ZRVACMSC_EXPORT BOOL CopyColorTransformHToM(HANDLE transform, PVOID buffer, LPDWORD size) {
    return ZrCcmSerialise(reinterpret_cast<ULONG_PTR>(transform), buffer, size);
}

ZRVACMSC_EXPORT BOOL TMV_GetGammaResource2(PVOID resolution, LPCVOID densityText, PVOID gamma) {
    return ZrCcmGamma(resolution, densityText, gamma);
}

namespace {
BOOL CcmEntry(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) ZrCcmNoteLoad();
    if (reason == DLL_PROCESS_DETACH) ZrCcmNoteRelease();
    return TRUE;
}
}  // namespace

ZR_DLL_ENTRY(CcmEntry);
