// Library entry: keeps the module handle.
#include "zrclb.h"

namespace {

HINSTANCE g_module = nullptr;

BOOL DllEntryPoint(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    if (dwReason == DLL_PROCESS_ATTACH) g_module = hInstance;
    return TRUE;
}

}  // namespace

ZR_DLL_ENTRY(DllEntryPoint);
