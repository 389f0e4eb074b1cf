// SPOOLSS.DLL: RevertToPrinterSelf and ImpersonatePrinterClient, answered by the spooler, which
// records each call.
#include "zr/spooler.h"

#define SPOOLSS_EXPORT extern "C" __attribute__((visibility("default")))

SPOOLSS_EXPORT HANDLE RevertToPrinterSelf(void) { return ZrSpoolerRevertToPrinterSelf(); }

SPOOLSS_EXPORT BOOL ImpersonatePrinterClient(HANDLE hToken) { return ZrSpoolerImpersonatePrinterClient(hToken); }
