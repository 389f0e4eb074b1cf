// The printer-interface build of the library in a module of its own, so that a renderer-build
// test can let it write the caches and compare its results byte for byte.
#include <cstring>

#include "zr/model/cache.h"
#include "zr/model/datafile.h"
#include "zr/model/devmode.h"

extern "C" __attribute__((visibility("default"))) int ZrModelUiLoad(HMODULE model, LPCWSTR name, void* pinfo,
                                                                     void* devmode) {
    ZXSetModelModule(model);
    GetBinaryFileData(name, nullptr);
    PInfo* info = GetPrinterInfo(name);
    int ok = info ? 1 : 0;
    if (info) std::memcpy(pinfo, info, sizeof *info);
    ZXDEVMODE dm;
    if (info && AllDefaultZXDEVMODE(&dm, info, u"Office colour printer", name)) std::memcpy(devmode, &dm, sizeof dm);
    FreeUDDetailTBL();
    ZXSetModelModule(nullptr);
    return ok;
}
