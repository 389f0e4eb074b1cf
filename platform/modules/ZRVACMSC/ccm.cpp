// Colour-transform cache module stand-in: creates and deletes transforms, counting its loads.
#include "zr/modules.h"
#include "zrmod/ccmtest.h"

#define ZRVACMSC_EXPORT extern "C" __attribute__((visibility("default")))

ZRVACMSC_EXPORT DWORD CreateColorTransformCCMCache(DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5) {
    const DWORD args[5] = {a1, a2, a3, a4, a5};
    return ZrCcmCreate(args);
}

#ifndef ZRVACMSC_WITHOUT_DELETE
ZRVACMSC_EXPORT DWORD DeleteColorTransform(DWORD transform) { return ZrCcmDelete(transform); }
#endif

namespace {
BOOL CcmEntry(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) ZrCcmNoteLoad();
    if (reason == DLL_PROCESS_DETACH) ZrCcmNoteRelease();
    return TRUE;
}
}  // namespace

ZR_DLL_ENTRY(CcmEntry);
