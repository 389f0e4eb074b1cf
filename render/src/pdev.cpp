// Validation and release of the PDEV.
#include "platform.h"
#include "renderer.h"

// Recognises a PDEV by both its signature words, and releases the job texts, colour and dither
// data it holds before freeing the record itself.
BOOL bValidatePDEV(PDEV* p) {
    return p && p->dwSignature == PDEV_SIGNATURE && p->dwSignature2 == PDEV_SIGNATURE;
}

void FreePdevMemory(PDEV* p) {
    if (!p) return;
    RdFreeMemAndClear(p->pJobName);
    for (JOBINFOSLOT& j : p->jobInfo) {
        RdFreeMemAndClear(j.text);
        j.size = 0;
    }
    RdFreeMemAndClear(p->pWideJobName);
    FreeQelColor2Mem(p);
    for (DitherRecord& r : p->dither) DeleteColorDither(&r);
    RdFreeMem(p);
}
