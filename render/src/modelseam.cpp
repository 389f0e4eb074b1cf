// The renderer's side of the model data library: loading, merging, the resolution option,
// the mono dither table and the form of a paper, in the renderer's own records.
#include "modelseam.h"

#include <cstring>

#include "zr/model/cache.h"
#include "zr/model/datafile.h"
#include "zr/model/lookups.h"
#include "zr/model/merge.h"
#include "zr/model/renderer.h"

BOOL RdLoadModel(LPCWSTR modelName) {
    // The kernel-mode library finds its data beside the driver file of this enable.
    ZXSetDriverPath(gDriverPath);
    GetBinaryFileData(modelName, nullptr);
    return GetPrinterInfo(modelName) != nullptr;
}

void RdMergeEnvironment(ZXDEVMODE* current, const DEVMODEW* input) {
    if (current && input) MergeEnvironment(current, input);
}

INT RdGetInternalResOption(const PInfo* info, INT quality, INT flag) {
    return GetInternalResOption(info, quality, flag);
}

static_assert(offsetof(DITHERTABLE, thresholds) == offsetof(MONODITHER600, Threshold));
static_assert(offsetof(DITHERTABLE, curve) == offsetof(MONODITHER600, Curve));

const DITHERTABLE* RdGetDitherTable(LPCWSTR modelName, INT dpi, INT resOption, INT dizaling) {
    return static_cast<const DITHERTABLE*>(GetDitherTable(modelName, dpi, resOption, dizaling));
}

namespace {
void ToGroup(FORMGROUP& g, const SHORT (&w)[9]) {
    g.PrintableWidth = w[0];
    g.PrintableLength = w[1];
    g.LeftMargin = w[2];
    g.TopMargin = w[3];
    for (int i = 0; i < 5; ++i) g.More[i] = w[4 + i];
}
}  // namespace

BOOL RdGetFormData(LPCWSTR modelName, const PInfo* info, INT paperID, FORMRECORD* form, FORMEXTRA* extra) {
    ZXFORMDATA f{};
    ZXFORMEXTRA e{};
    if (!GetFormData(modelName, info, paperID, &f, &e)) return FALSE;
    form->PaperID = f.PaperID;
    form->NameID = f.NameResID;
    form->TypeBits = f.TypeBits;
    form->Fourth = f.Fourth;
    form->PaperWidth = f.Width;
    form->PaperLength = f.Length;
    ToGroup(form->Turned, f.Port);
    ToGroup(form->Orient, f.Land);
    if (extra) *extra = FORMEXTRA{e.PaperID, e.Width, e.Length};
    return TRUE;
}
