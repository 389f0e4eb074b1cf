// The user-mode colour module, bound by export ordinal when the library loads.
#pragma once

#include "zrmod/cms.h"

namespace zrva32 {

struct CmsImports {
    PFN_TranslateColors translateColors = nullptr;                     // ordinal 1
    PFN_TranslateRGBBitmapToBinary translateToBinary = nullptr;        // ordinal 2
    PFN_TranslateStretchRGBBitmapToBinary stretchToPlanes = nullptr;   // ordinal 7
    PFN_TranslateStretchRGBBitmapToGrayBinary stretchToGray = nullptr; // ordinal 9
};

const CmsImports& Cms();
// Loads "ZRVACMSU.DLL" and resolves the four ordinals; false (and nothing kept) when the module or
// any ordinal is missing.
bool BindColourModule();
void UnbindColourModule();

}  // namespace zrva32
