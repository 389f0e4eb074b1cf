// The monitor's one export and its module entry.
#include "monitor_entry.h"
#include "zr/modules.h"

namespace {

BOOL DllEntryPoint(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_hMonitorModule = instance;
    return TRUE;
}

}  // namespace

ZR_DLL_ENTRY(DllEntryPoint);

extern "C" __attribute__((visibility("default"))) BOOL InitializeMonitorEx(MONNAME pRegistryRoot, MONTABLE* pMonitor) {
    return InitializeMonitorExImpl(pRegistryRoot, pMonitor);
}
