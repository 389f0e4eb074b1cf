// The library's entry point: the module handle, for its resources and its own folder.
#include "tmv.h"

HMODULE gTmvModule = nullptr;

namespace {

BOOL DllEntryPoint(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) gTmvModule = instance;
    return TRUE;
}

}  // namespace

ZR_DLL_ENTRY(DllEntryPoint)
