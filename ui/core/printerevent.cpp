// The spooler's printer events, its printability query and the driver upgrade.
#include "printerevents.h"

#include "entrylock.h"
#include "zr/model/lookups.h"

namespace {

// Initialisation: the printer data for the renderers and, for a shared printer, the loader
// service. access 0 opens without a request (the spooler's own identity may do anything).
void L_Initialize(LPWSTR printerName, bool allAccess) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    if (!OpenPrinterW(printerName, &h, allAccess ? &defaults : nullptr)) return;
    if (auto* p = reinterpret_cast<PRINTER_INFO_2W*>(MyGetPrinterInfo(h, 2))) {
        if (p->Attributes & PRINTER_ATTRIBUTE_SHARED) TMVRegistService(p, 1);
        LocalFree(p);
    }
    SetDefalutRegValue(h);
    ClosePrinter(h);
}

}  // namespace

BOOL DrvPrinterEvent(LPWSTR pPrinterName, INT DriverEvent, DWORD, LPARAM) {
    ZXEntryLock lock;
    if (DriverEvent == PRINTER_EVENT_INITIALIZE) {
        L_Initialize(pPrinterName, true);
    } else if (DriverEvent == PRINTER_EVENT_CACHE_REFRESH) {
        HMODULE spoolss = LoadLibraryW(u"spoolss.dll");
        if (!spoolss) return FALSE;
        auto revert = reinterpret_cast<HANDLE (*)()>(
            reinterpret_cast<void (*)()>(GetProcAddress(spoolss, "RevertToPrinterSelf")));
        auto impersonate = reinterpret_cast<BOOL (*)(HANDLE)>(
            reinterpret_cast<void (*)()>(GetProcAddress(spoolss, "ImpersonatePrinterClient")));
        if (!revert || !impersonate) {
            FreeLibrary(spoolss);
            return FALSE;
        }
        HANDLE token = revert();
        L_Initialize(pPrinterName, false);
        if (token) impersonate(token);
        FreeLibrary(spoolss);
    }
    return TRUE;
}

BOOL DevQueryPrintEx(PDEVQUERYPRINT_INFO) { return TRUE; }

BOOL DrvUpgradePrinter(DWORD Level, LPBYTE pDriverUpgradeInfo) {
    ZXEntryLock lock;
    auto* info = reinterpret_cast<DRIVER_UPGRADE_INFO_1*>(pDriverUpgradeInfo);
    if (Level == 1 && info && info->pPrinterName) {
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE h = nullptr;
        if (OpenPrinterW(info->pPrinterName, &h, &defaults)) {
            // Only printer data actually applied counts as an upgrade.
            const bool applied = SetDefalutRegValue(h) == 1;
            ClosePrinter(h);
            if (applied) return TRUE;
        }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
