// What the spooler's parts ask of each other: change notifications, the installed print
// processors and the printers' assignments.
#pragma once

#include <string>

#include "zr/spooler.h"

namespace zr::spooler {

// Signals the change bits to the notifications on the printer (empty name: on every printer).
void NotifyChange(const std::u16string& printer, DWORD change);
void ResetNotifications();

// The environment's canonical name ("Windows NT x86" for null), or empty for one the spooler
// does not serve.
std::u16string Environment(LPCWSTR environment);
bool PrintProcessorInstalled(const std::u16string& environment, const std::u16string& name);
void ResetPrintProcessors();

// The printer's print processor := name, for SetPrinterW level 2 (the caller checked it). False
// for an unknown handle; *environment gets the printer's.
bool PrinterEnvironment(HANDLE hPrinter, std::u16string& printer, std::u16string& environment);
bool SetPrinterProcessor(HANDLE hPrinter, const std::u16string& name);

void ResetIdentity();

}  // namespace zr::spooler
