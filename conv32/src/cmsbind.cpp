/*
 * Holds the function pointers into the colour module while the library is in use. BindColourModule
 * fills the table, Cms hands it out by reference and UnbindColourModule empties it; g_module is
 * set exactly while the table is full. Binds are not counted, so one unbind undoes them all.
 */
#include "cmsbind.h"

#include "zr/modules.h"

namespace zrva32 {
namespace {

// The import table of the library: filled at load, read by every call, never changed between.
CmsImports g_imports;
HMODULE g_module = nullptr;

template <typename T>
T Ordinal(HMODULE module, WORD ordinal) {
    return ZrProc<T>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)));
}

}  // namespace

const CmsImports& Cms() { return g_imports; }

bool BindColourModule() {
    if (g_module) return true;
    HMODULE module = LoadLibraryW(u"ZRVACMSU.DLL");
    if (!module) return false;
    // Resolved into a local first, so that a missing ordinal leaves g_imports as it was.
    CmsImports imports;
    imports.translateColors = Ordinal<PFN_TranslateColors>(module, CMS_ORDINAL_TranslateColors);
    imports.translateToBinary = Ordinal<PFN_TranslateRGBBitmapToBinary>(module, CMS_ORDINAL_TranslateRGBBitmapToBinary);
    imports.stretchToPlanes =
        Ordinal<PFN_TranslateStretchRGBBitmapToBinary>(module, CMS_ORDINAL_TranslateStretchRGBBitmapToBinary);
    imports.stretchToGray =
        Ordinal<PFN_TranslateStretchRGBBitmapToGrayBinary>(module, CMS_ORDINAL_TranslateStretchRGBBitmapToGrayBinary);
    if (!imports.translateColors || !imports.translateToBinary || !imports.stretchToPlanes || !imports.stretchToGray) {
        FreeLibrary(module);
        return false;
    }
    g_imports = imports;
    g_module = module;
    return true;
}

void UnbindColourModule() {
    if (!g_module) return;
    // Cleared before the library is freed, so the table does not point into a released module.
    g_imports = CmsImports{};
    FreeLibrary(g_module);
    g_module = nullptr;
}

}  // namespace zrva32
