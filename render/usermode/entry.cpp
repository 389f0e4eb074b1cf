// Entry points that only the user-mode build has: the module entry, the question the host asks
// before it enables the driver, and the driver's disable at unload.
#include "zr/ddi.h"
#include "zr/model/datafile.h"
#include "zr/model/modelrecord.h"
#include "zr/modules.h"

#define ZR_UM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
constexpr DWORD kProcessAttach = 1;
}  // namespace

// The model data library finds its data files beside this module; nothing else is started here.
ZR_UM_EXPORT BOOL DllEntryPoint(HINSTANCE hInstance, DWORD reason, LPVOID) {
    if (reason == kProcessAttach) ZXSetModelModule(hInstance);
    return TRUE;
}
ZR_DLL_ENTRY(DllEntryPoint);

// The host asks whether this is a user-mode driver; the answer is one DWORD.
ZR_UM_EXPORT BOOL DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded) {
    if (dwMode != DRVQUERY_USERMODE) return FALSE;
    if (pcbNeeded) *pcbNeeded = sizeof(DWORD);
    if (!pBuffer || cbBuf < sizeof(DWORD)) return FALSE;
    *static_cast<DWORD*>(pBuffer) = TRUE;
    return TRUE;
}

// The model table lives as long as the library is loaded in this process.
ZR_UM_EXPORT VOID DrvDisableDriver() {
    if (lpUDTbl || hUDInfo) FreeUDDetailTBL();
}
