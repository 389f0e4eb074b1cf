// The module entry of the printer interface: ZX_DllInitialize, also exported at ordinal 20.
#include "uiglobals.h"
#include "zr/modules.h"

ZR_DLL_ENTRY(ZX_DllInitialize);
ZR_EXPORT_ORDINAL(20, ZX_DllInitialize);
