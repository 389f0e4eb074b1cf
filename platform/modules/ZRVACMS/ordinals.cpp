// Export ordinals by which the conversion library binds the module.
#include "cmsmod.h"

#include "zr/modules.h"

ZR_EXPORT_ORDINAL(CMS_ORDINAL_TranslateColors, TranslateColors);
ZR_EXPORT_ORDINAL(CMS_ORDINAL_TranslateRGBBitmapToBinary, TranslateRGBBitmapToBinary);
ZR_EXPORT_ORDINAL(CMS_ORDINAL_TranslateStretchRGBBitmapToBinary, TranslateStretchRGBBitmapToBinary);
ZR_EXPORT_ORDINAL(CMS_ORDINAL_TranslateStretchRGBBitmapToGrayBinary, TranslateStretchRGBBitmapToGrayBinary);
