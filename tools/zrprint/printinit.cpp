// The printer interface's part at printer installation, for the print host: the model loaded
// with forcing writes the cache files the driver reads, and the model's default DEVMODE with
// the host's choices (colour, N-up, resolution, paper, orientation, copies, duplex, rendering
// path) is what an application would get from the property sheets.
// Built as a module of its own: the printer interface's build of the model library may not
// share a process image with the driver's. Its name starts with ZRVA because the model library
// finds its data index file by the first four characters of its own module's name.
#include <cstring>

#include "zr/model/cache.h"
#include "zr/model/datafile.h"
#include "zr/model/devmode.h"
#include "zr/model/lookups.h"
#include "zr/model/modelrecord.h"
#include "zr/model/tables.h"
#include "printsettings.h"

namespace {

struct NupGrid {
    int pages, columns, rows, index;
};
// The N-up choices of the layout page, in the order of their index.
constexpr NupGrid kGrids[] = {{1, 1, 1, 0}, {2, 2, 1, 1}, {4, 2, 2, 2}, {6, 3, 2, 3},
                              {8, 4, 2, 4}, {9, 3, 3, 5}, {16, 4, 4, 6}};

}  // namespace

extern "C" __attribute__((visibility("default"))) int ZrPrintWriteCaches(HMODULE self, LPCWSTR model) {
    ZXSetModelModule(self);
    GetBinaryFileDataEx(model, nullptr, TRUE);
    int ok = GetPrinterInfo(model) ? 1 : 0;
    FreeUDDetailTBL();
    ZXSetModelModule(nullptr);
    return ok;
}

namespace {

// The quality (-4..-1) the model offers at a resolution, or 0 when none.
INT QualityOf(const PInfo* info, int dpi, int fine) {
    for (INT q = -4; q <= -1; ++q) {
        const int row = info->QualityType[q + 4];
        if (row < 0 || row >= int(QualityTBL.size())) continue;
        const QUALITYROW& r = QualityTBL[size_t(row)];
        if (r.Dpi == dpi && ((r.ResOption & 1) != 0) == (fine != 0)) return q;
    }
    return 0;
}

// The user's choices over the model's defaults, as the property sheets would set them; a refusal
// for a choice the model does not offer.
int ApplySettings(ZXDEVMODE& dm, const PInfo* info, const zrprint::PrintSettings& s) {
    if (s.dpi) {
        const INT q = QualityOf(info, s.dpi, s.fine);
        if (!q) return zrprint::kRefusedResolution;
        dm.dm.dmPrintQuality = SHORT(q);
        dm.dm.dmFields |= DM_PRINTQUALITY;
    }
    if (s.paper) {
        if (SearchPaper(info, s.paper) < 0) return zrprint::kRefusedPaper;
        dm.dm.dmPaperSize = SHORT(s.paper);
        dm.dm.dmFields |= DM_PAPERSIZE;
    }
    if (s.orientation) {
        dm.dm.dmOrientation = SHORT(s.orientation);
        dm.dm.dmFields |= DM_ORIENTATION;
    }
    if (s.copies) {
        dm.dm.dmCopies = SHORT(s.copies);
        dm.dm.dmFields |= DM_COPIES;
    }
    if (s.duplex) {
        const bool unit = (info->dwPrinterType & (PRTYPE_Duplex | PRTYPE_DuplexOption)) != 0;
        if (s.duplex != DMDUP_SIMPLEX && !unit) return zrprint::kRefusedDuplex;
        // Two-sided printing needs the duplex unit marked installed in the device settings.
        if (unit) dm.dmPrivate.DeviceOption |= 0x08;
        dm.dm.dmDuplex = SHORT(s.duplex);
        dm.dm.dmFields |= DM_DUPLEX;
    }
    return zrprint::kRefusedNone;
}

}  // namespace

// Writes the DEVMODE for the settings into out (at least sizeof(ZXDEVMODE) bytes) and returns
// its size; 0 with the refusal set for a choice the model does not offer.
extern "C" __attribute__((visibility("default"))) DWORD ZrPrintDevmode(HMODULE self, LPCWSTR model,
                                                                      HANDLE printer,
                                                                      const zrprint::PrintSettings* s,
                                                                      void* out, DWORD size, int* refusal) {
    *refusal = zrprint::kRefusedNup;
    const NupGrid* grid = nullptr;
    for (const NupGrid& g : kGrids)
        if (g.pages == s->nup) grid = &g;
    if (!grid || !out || size < sizeof(ZXDEVMODE)) return 0;
    ZXSetModelModule(self);
    GetBinaryFileDataEx(model, nullptr, FALSE);
    ZXDEVMODE dm{};
    *refusal = zrprint::kRefusedModel;
    const PInfo* info = GetPrinterInfo(model);
    if (info && SetDefaultZXDEVMODE(&dm, model, printer) == 1) *refusal = ApplySettings(dm, info, *s);
    FreeUDDetailTBL();
    ZXSetModelModule(nullptr);
    if (*refusal != zrprint::kRefusedNone) return 0;
    dm.dmPrivate.ColorMode = s->color ? 1 : 0;
    // The rendering path: the engine draws 24-bit bands, or the driver draws the page planes.
    if (s->banding)
        dm.dmPrivate.FlagWord |= DWORD(FW_Rop_MultiColor);
    else
        dm.dmPrivate.FlagWord &= ~DWORD(FW_Rop_MultiColor);
    dm.dmPrivate.PagesPerSheet = grid->pages;
    dm.dmPrivate.GridColumns = grid->columns;
    dm.dmPrivate.GridRows = grid->rows;
    dm.dmPrivate.MultiPageIndex = grid->index;
    std::memcpy(out, &dm, sizeof dm);
    return DWORD(sizeof dm);
}
