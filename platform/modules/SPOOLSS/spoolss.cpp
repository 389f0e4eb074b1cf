// SPOOLSS.DLL: RevertToPrinterSelf and ImpersonatePrinterClient, answered by the spooler, which
// records each call.
#include "zr/spooler.h"

ZRAPI HANDLE RevertToPrinterSelf(void) { return ZrSpoolerRevertToPrinterSelf(); }

ZRAPI BOOL ImpersonatePrinterClient(HANDLE hToken) { return ZrSpoolerImpersonatePrinterClient(hToken); }
