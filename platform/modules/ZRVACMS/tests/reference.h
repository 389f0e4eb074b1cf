// The colour module's stretching conversions as they were first written, pixel by pixel: the
// reference the module's fast conversions are held to.
#pragma once

#include "zrmod/cms.h"

namespace cmsref {

// What TranslateStretchRGBBitmapToBinary (gray false) or TranslateStretchRGBBitmapToGrayBinary
// (gray true) do to the planes, and the ink mask they answer.
DWORD Stretch(LPVOID bits, LPVOID header, const RECTL* source, const RECTL* destination,
              const PlaneDescriptor* planes, const RECTL* clip, const DitherRecord* dither, bool gray);

}  // namespace cmsref
