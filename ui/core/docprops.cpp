// Document properties without a sheet (the spooler's DocumentProperties) and the spooler's
// DEVMODE conversions.
#include <cstring>

#include "entrylock.h"
#include "sheetcontext.h"
#include "uiglobals.h"
#include "zr/model/cache.h"
#include "zr/model/lookups.h"
#include "zr/model/merge.h"
#include "zr/model/services.h"
#include "zr/printui.h"
#include "zr/spooler.h"
#include "zr/user.h"

namespace {

// Builds complete DEVMODEs for the spooler without showing a sheet, and converts DEVMODEs between
// versions. Both exported entries take the entry lock, read the data versions for the driver's
// name and stamp them on a DEVMODE filled with defaults. The properties path then layers the
// printer's own DEVMODE, the caller's input and the installed options over it, in that order,
// before anything is written out. The stamp matters later: a printer DEVMODE is merged only if its
// size and versions match.
constexpr LONG kDevmodeSize = sizeof(ZXDEVMODE);
constexpr ZXCONVERTVERSIONS psDriverVersions{0x0400, 1496, 0x0350, 1496};

void L_StampVersions(ZXDEVMODE* dm, const SHORT* versions) {
    // Four versions are stored and the last two slots are cleared; the check for a current record
    // compares the same four.
    for (int i = 0; i < 4; ++i) dm->dmPrivate.DataVersion[i] = WORD(versions[i]);
    dm->dmPrivate.DataVersion[4] = dm->dmPrivate.DataVersion[5] = 0;
}

// A printer DEVMODE written by this driver for the current data version.
bool L_CurrentRecord(const DEVMODEW* dm, const SHORT* versions) {
    // The sum must match exactly, so a shorter or longer DEVMODE is ignored and the defaults
    // stand.
    if (!dm || dm->dmSize + dm->dmDriverExtra != kDevmodeSize) return false;
    const auto* z = reinterpret_cast<const ZXDEVMODE*>(dm);
    for (int i = 0; i < 4; ++i)
        if (z->dmPrivate.DataVersion[i] != WORD(versions[i])) return false;
    return true;
}

// The bytes the output DEVMODE receives.
DWORD L_OutputBytes(const DOCUMENTPROPERTYHEADER* r, bool whole) {
    // Each part is capped at this driver's size, so an input with a larger private part counts
    // only the part known here. Without an input the full size is needed.
    const DEVMODEW* in = r->pdmIn;
    if (!in || whole) return kDevmodeSize;
    return DWORD(in->dmSize < ZX_PUBLICSIZE ? in->dmSize : ZX_PUBLICSIZE) +
           DWORD(in->dmDriverExtra < ZX_PRIVATESIZE ? in->dmDriverExtra : ZX_PRIVATESIZE);
}

}  // namespace

// Returns the size needed when no mode or no output is given, 1 on success, and -1 when the buffer
// is too small or memory runs out.
LONG SimpleDocumentProperties(DOCUMENTPROPERTYHEADER* r, const PRINTER_INFO_2W* p, const SHORT* versions) {
    if (r->fMode == 0 || !r->pdmOut) return kDevmodeSize;
    const bool writes = (r->fMode & (DM_UPDATE | DM_COPY)) != 0;
    // An input of an older public size with our private part gets the whole current record.
    const bool whole = (r->fMode & DM_COPY) && r->pdmIn && r->pdmIn->dmSize != ZX_PUBLICSIZE &&
                       r->pdmIn->dmDriverExtra == ZX_PRIVATESIZE;
    // The caller's buffer size is its own: never write beyond it.
    if (writes && r->cbOut < L_OutputBytes(r, whole)) return -1;

    // The result is built in a separate block, so the output stays untouched until every merge is
    // done.
    auto* d = static_cast<ZXDEVMODE*>(LocalAlloc(LPTR, sizeof(ZXDEVMODE)));
    if (!d) return -1;
    SetDefaultZXDEVMODE(d, r->pszPrinterName, r->hPrinter);
    L_StampVersions(d, versions);
    if (L_CurrentRecord(p->pDevMode, versions)) MergeEnvironment(d, p->pDevMode);
    // Taken before the caller's input is merged and put back afterwards: if 0x3 stood here and the
    // merge left 0x1, the result is 0x3 again.
    const DWORD fields = d->dm.dmFields;
    if ((r->fMode & DM_MODIFY) && r->pdmIn) MergeEnvironment(d, r->pdmIn);
    // Runs after the merges, so the installed options are applied to the final settings and not
    // overwritten by the input.
    GetDeviceOption(r->hPrinter, d);
    d->dm.dmFields |= fields;
    if (r->fMode & DM_UPDATE)
        SendMessageW(HWND_BROADCAST, WM_DEVMODECHANGE, 0, reinterpret_cast<LPARAM>(r->pszPrinterName));
    if (writes) {
        // The whole record goes out as it is; otherwise the output follows the sizes of the
        // caller's input.
        if (whole) std::memcpy(r->pdmOut, d, sizeof *d);
        else ConvertDevmodeOut(d, r->pdmIn, r->pdmOut);
    }
    LocalFree(d);
    return 1;
}

ZX_EXPORT LONG DrvDocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
    // With a property sheet the header comes through lParamInit, without one directly through
    // lParam.
    auto* r = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(pPSUIInfo ? pPSUIInfo->lParamInit : lParam);
    if (!r) return -1;
    if (pPSUIInfo) {
        // The document sheet's pages are not part of this library yet: INIT refuses, and the
        // reasons that follow a refused INIT find no context and leave everything alone.
        if (pPSUIInfo->Reason == PROPSHEETUI_REASON_INIT) return -1;
        const bool known = pPSUIInfo->Reason == PROPSHEETUI_REASON_GET_INFO_HEADER ||
                           pPSUIInfo->Reason == PROPSHEETUI_REASON_DESTROY ||
                           pPSUIInfo->Reason == PROPSHEETUI_REASON_SET_RESULT;
        // These reasons succeed only while no context was stored in UserData.
        return known && !pPSUIInfo->UserData ? 1 : -1;
    }
    ZXEntryLock lock;
    auto* p = reinterpret_cast<PRINTER_INFO_2W*>(MyGetPrinterInfo(r->hPrinter, 2));
    if (!p) return -1;
    SHORT versions[6] = {};
    GetBinaryFileData(p->pDriverName, versions);
    LONG result = SimpleDocumentProperties(r, p, versions);
    LocalFree(p);
    return result;
}

ZX_EXPORT BOOL DrvConvertDevMode(LPWSTR pPrinterName, PDEVMODEW pdmIn, PDEVMODEW pdmOut, PLONG pcbNeeded,
                                 DWORD fMode) {
    ZXEntryLock lock;
    INT result = CommonDrvConvertDevmode(pPrinterName, pdmIn, pdmOut, pcbNeeded, fMode, &psDriverVersions);
    // A result of 2 for the driver default means the output still has to be filled here; in any
    // other mode, or without an output, it ends as FALSE.
    if (result == 2 && fMode == CDM_DRIVER_DEFAULT && pdmOut) {
        HANDLE h = nullptr;
        // The printer handle leads to the driver's name, which selects the data the versions are
        // read from.
        if (OpenPrinterW(pPrinterName, &h, nullptr)) {
            if (auto* d = reinterpret_cast<DRIVER_INFO_2W*>(MyGetPrinterDriver(h, 2))) {
                SHORT versions[6] = {};
                GetBinaryFileData(d->pName, versions);
                auto* out = reinterpret_cast<ZXDEVMODE*>(pdmOut);
                // The result becomes 1 only after the defaults and the stamp are in place, so a
                // failure at any earlier step returns FALSE.
                if (SetDefaultZXDEVMODE(out, pPrinterName, h)) {
                    L_StampVersions(out, versions);
                    result = 1;
                }
                LocalFree(d);
            }
            ClosePrinter(h);
        }
    }
    return result == 1 ? TRUE : FALSE;
}
