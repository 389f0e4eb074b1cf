// ZRTSTDEP and ZRTSTUSE: a module and the library it links. Loading ZRTSTUSE maps ZRTSTDEP with
// it; ZRTSTDEP must be attached before ZRTSTUSE's entry point runs, as Windows attaches imports
// first. One source, two builds.
#include "zrwin.h"

#if defined(ZR_TEST_DEP)
namespace {
HINSTANCE g_instance = nullptr;
BOOL DepEntry(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_instance = instance;
    return TRUE;
}
}  // namespace
extern "C" __attribute__((visibility("default"))) HINSTANCE DepInstance() { return g_instance; }
ZR_DLL_ENTRY(DepEntry)
#else
extern "C" HINSTANCE DepInstance();
namespace {
HINSTANCE g_depAtAttach = nullptr;
BOOL UseEntry(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_depAtAttach = DepInstance();
    return TRUE;
}
}  // namespace
extern "C" __attribute__((visibility("default"))) HINSTANCE DepInstanceAtAttach() { return g_depAtAttach; }
ZR_DLL_ENTRY(UseEntry)
#endif
