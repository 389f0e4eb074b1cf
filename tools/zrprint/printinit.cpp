// The printer interface's part at printer installation, for the print host: the model loaded
// with forcing writes the cache files the driver reads, and the model's default DEVMODE with
// the host's colour and N-up choices is what an application would get from the property sheets.
// Built as a module of its own: the printer interface's build of the model library may not
// share a process image with the driver's. Its name starts with ZRVA because the model library
// finds its data index file by the first four characters of its own module's name.
#include <cstring>

#include "zr/model/cache.h"
#include "zr/model/datafile.h"
#include "zr/model/devmode.h"
#include "zr/model/modelrecord.h"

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

// Writes the DEVMODE into out (at least sizeof(ZXDEVMODE) bytes); 0 for an N-up count the layout
// page does not offer or a model that does not load.
extern "C" __attribute__((visibility("default"))) DWORD ZrPrintDevmode(HMODULE self, LPCWSTR model,
                                                                      HANDLE printer, int color, int nup,
                                                                      void* out, DWORD size) {
    const NupGrid* grid = nullptr;
    for (const NupGrid& g : kGrids)
        if (g.pages == nup) grid = &g;
    if (!grid || !out || size < sizeof(ZXDEVMODE)) return 0;
    ZXSetModelModule(self);
    GetBinaryFileDataEx(model, nullptr, FALSE);
    ZXDEVMODE dm{};
    const bool ok = SetDefaultZXDEVMODE(&dm, model, printer) == 1;
    FreeUDDetailTBL();
    ZXSetModelModule(nullptr);
    if (!ok) return 0;
    dm.dmPrivate.ColorMode = color ? 1 : 0;
    // The driver draws the page planes itself; the engine-drawn band path is not part of it yet.
    dm.dmPrivate.FlagWord &= ~DWORD(FW_Rop_MultiColor);
    dm.dmPrivate.PagesPerSheet = grid->pages;
    dm.dmPrivate.GridColumns = grid->columns;
    dm.dmPrivate.GridRows = grid->rows;
    dm.dmPrivate.MultiPageIndex = grid->index;
    std::memcpy(out, &dm, sizeof dm);
    return DWORD(sizeof dm);
}
