// The driver's events and the Windows NT 4.0 printer-change thread of the device sheet.
#include "driverevent.h"

#include "entrylock.h"
#include "zr/model/lookups.h"

BOOL DrvDriverEvent(DWORD dwDriverEvent, DWORD dwLevel, LPBYTE pDriverInfo, LPARAM) {
    if (dwDriverEvent != DRIVER_EVENT_DELETE || !pDriverInfo) return TRUE;
    // Level 1 holds only the name; the later levels start with the version.
    LPCWSTR name = nullptr;
    if (dwLevel == 1) name = reinterpret_cast<const DRIVER_INFO_1W*>(pDriverInfo)->pName;
    else if (dwLevel == 2 || dwLevel == 3) name = reinterpret_cast<const DRIVER_INFO_2W*>(pDriverInfo)->pName;
    ZXEntryLock lock;
    if (name) TMVUnregistService(name);
    return TRUE;
}

DWORD PrinterChangeThred(LPVOID parameter) {
    auto* arg = static_cast<PRINTERCHANGEARG*>(parameter);
    WCHAR name[ZX_PATH];
    MyStrncpy(name, arg->context->printerName, INT(std::size(arg->context->printerName)));
    // From here on the sheet may free its context.
    SetEvent(arg->event);
    HANDLE h = nullptr;
    if (!OpenPrinterW(name, &h, nullptr)) return 0;
    HANDLE change = FindFirstPrinterChangeNotification(h, PRINTER_CHANGE_PRINTER, 0, nullptr);
    if (change != INVALID_HANDLE_VALUE && change) {
        WaitForSingleObject(change, 1000);
        DWORD what = 0;
        FindNextPrinterChangeNotification(change, &what, nullptr, nullptr);
        FindClosePrinterChangeNotification(change);
    }
    if (auto* p = reinterpret_cast<PRINTER_INFO_2W*>(MyGetPrinterInfo(h, 2))) {
        if (p->Attributes & PRINTER_ATTRIBUTE_SHARED) TMVRegistService(p, 1);
        LocalFree(p);
    }
    ClosePrinter(h);
    return 0;
}
