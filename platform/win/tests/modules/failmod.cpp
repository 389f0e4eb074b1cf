// ZRTSTBAD: a module whose entry point refuses the process attach.
#include "zrwin.h"

namespace {

BOOL RefuseAttach(HINSTANCE, DWORD reason, LPVOID) { return reason == DLL_PROCESS_ATTACH ? FALSE : TRUE; }

}  // namespace

extern "C" __attribute__((visibility("default"))) INT FailModuleMarker() { return 1; }

ZR_DLL_ENTRY(RefuseAttach)
