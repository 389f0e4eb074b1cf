// The printer-change thread: registers the loader service once the spooler has applied a
// sharing change made on the device sheet (Windows NT 4.0).
#pragma once

#include "printerevents.h"
#include "sheetcontext.h"

struct PRINTERCHANGEARG {
    SHEETCONTEXT* context;
    HANDLE event;  // manual reset; signalled once the printer name is copied
};

DWORD PrinterChangeThred(LPVOID parameter);
