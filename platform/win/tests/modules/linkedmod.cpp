// ZRTSTLNK: a module the test program links at build time; its entry point must still run.
#include "zrwin.h"

namespace {

HINSTANCE g_instance = nullptr;
int g_attaches = 0;

BOOL LinkedEntry(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_instance = instance;
        ++g_attaches;
    }
    return TRUE;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HINSTANCE LinkedInstance() { return g_instance; }
extern "C" __attribute__((visibility("default"))) INT LinkedAttachCount() { return g_attaches; }

ZR_DLL_ENTRY(LinkedEntry)
