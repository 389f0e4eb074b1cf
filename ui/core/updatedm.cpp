// Applying a property sheet: the DEVMODE handed back to the caller and what a changed sheet
// writes for the printer.
#include <cstring>

#include "ccmparam.h"
#include "sheetcontext.h"
#include "zr/model/services.h"
#include "zr/printui.h"
#include "zr/lmhost.h"

LONG IUpdateDevMode(SHEETCONTEXT* context, INT copy) {
    if (!context || !context->valid) return -1;
    if (copy) std::memcpy(&context->startDevmode, context->pDevmode, sizeof context->startDevmode);
    const bool changed = (context->flags & SHEET_CHANGED) != 0;
    // A prompted sheet that changed nothing hands back what it started from.
    if ((context->callMode & DM_PROMPT) && !changed) context->pDevmode = &context->startDevmode;
    // The caller's buffer size is its own: a smaller one gets nothing rather than an overrun.
    if ((context->callMode & DM_COPY) && context->pOutDevmode && context->cbOut >= sizeof(ZXDEVMODE))
        std::memcpy(context->pOutDevmode, context->pDevmode, sizeof(ZXDEVMODE));
    if (changed) {
        if (context->flags & SHEET_DEVICE) {
            SetDeviceOption(context->hPrinter, context->pDevmode);
            // The directory's copy of the printer follows its installed options.
            PRINTER_INFO_7W publish{nullptr, DSPRINT_UPDATE};
            SetPrinterW(context->hPrinter, 7, reinterpret_cast<LPBYTE>(&publish), 0);
        } else {
            SetCCMParam(context);
        }
        if (context->pfnComPropSheet)
            context->pfnComPropSheet(context->hComPropSheet, CPSFUNC_SET_RESULT,
                                     reinterpret_cast<LPARAM>(context->hComPropSheet), CPSUI_OK);
    }
    return 1;
}
