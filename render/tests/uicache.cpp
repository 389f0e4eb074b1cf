// Stands for the printer interface at printer initialisation: loads the model with the
// printer interface's build of the model data library, which writes the cache files the
// renderer reads.
#include "zr/model/cache.h"
#include "zr/model/datafile.h"
#include "zr/model/modelrecord.h"

extern "C" __attribute__((visibility("default"))) int ZrRenderTestWriteCaches(HMODULE self, LPCWSTR model) {
    ZXSetModelModule(self);
    GetBinaryFileDataEx(model, nullptr, TRUE);
    int ok = GetPrinterInfo(model) ? 1 : 0;
    FreeUDDetailTBL();
    ZXSetModelModule(nullptr);
    return ok;
}
