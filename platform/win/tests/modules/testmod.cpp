// ZRTSTMOD: a module with an entry point, named exports and export ordinals, for the module tests.
#include "zrwin.h"

namespace {

// The counters belong to the mapped image, so they start from 0 when the module is unmapped and
// loaded again.
int g_attaches = 0;
int g_detaches = 0;
HINSTANCE g_instance = nullptr;
// Null until TestSetObserver is called through the loaded module, so the observer cannot see the
// first attach.
void (*g_observer)(HINSTANCE, DWORD) = nullptr;

BOOL TestDllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        ++g_attaches;
        g_instance = instance;
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        ++g_detaches;
    }
    // Called after the counters are updated. A set observer also runs during the detach, so its
    // code and data must still exist then.
    if (g_observer) g_observer(instance, reason);
    return TRUE;
}

// Reachable by ordinal only.
INT OrdinalSeven() { return 7; }

}  // namespace

extern "C" __attribute__((visibility("default"))) INT TestAdd(INT a, INT b) { return a + b; }
extern "C" __attribute__((visibility("default"))) INT TestAttachCount() { return g_attaches; }
extern "C" __attribute__((visibility("default"))) INT TestDetachCount() { return g_detaches; }
extern "C" __attribute__((visibility("default"))) HINSTANCE TestInstance() { return g_instance; }
extern "C" __attribute__((visibility("default"))) void TestSetObserver(void (*observer)(HINSTANCE, DWORD)) {
    g_observer = observer;
}

ZR_DLL_ENTRY(TestDllMain)
ZR_EXPORT_ORDINAL(7, OrdinalSeven)
ZR_EXPORT_ORDINAL(2, TestAdd)
