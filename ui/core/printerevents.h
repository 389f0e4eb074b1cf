// Printer events, installation and printer data: what the spooler's events do for the
// renderer and the rest of the package.
#pragma once

#include "uiglobals.h"
#include "zr/model/datafile.h"
#include "zr/printui.h"
#include "zr/spooler.h"

// Writes the printer data the renderers read (and rebuilds the caches, saves the TrueType
// substitutions, opens the settings INI to all users): 1 done, 0 without printer information
// or substitutions, -1 without memory.
INT SetDefalutRegValue(HANDLE hPrinter);
// Windows NT 4.0: installs the driver's print processor and assigns it to the printer.
void SetupCustomPrintProcessor(HANDLE hPrinter);
// Windows 2000 and later: assigns the installed print processor to the printer.
void SetupCustomPrintProcessor_V3(const PRINTER_INFO_2W* printer);

INT TakeOwnership(LPCWSTR path);
INT AssertTakeOwnership(BOOL enable);

// The density-sensor loader service for a shared printer's driver.
INT TMVRegistService(const PRINTER_INFO_2W* printer, INT regist);
// Removes the driver's record and, when no shared printer needs it any more, the service.
INT TMVUnregistService(LPCWSTR driverName);
INT TMVCheckPrinters(HKEY key);

ZX_EXPORT BOOL DrvPrinterEvent(LPWSTR pPrinterName, INT DriverEvent, DWORD Flags, LPARAM lParam);
ZX_EXPORT BOOL DevQueryPrintEx(PDEVQUERYPRINT_INFO pDQPInfo);
ZX_EXPORT BOOL DrvUpgradePrinter(DWORD Level, LPBYTE pDriverUpgradeInfo);
ZX_EXPORT BOOL DrvDriverEvent(DWORD dwDriverEvent, DWORD dwLevel, LPBYTE pDriverInfo, LPARAM lParam);

// The platform's major version (4: Windows NT 4.0).
inline BYTE ZXMajorVersion() { return LOBYTE(LOWORD(GetVersion())); }
