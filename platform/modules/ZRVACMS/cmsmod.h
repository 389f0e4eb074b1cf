// Inside of the colour module stand-in: what its source files share.
#pragma once

#pragma GCC visibility push(default)
#include "zrmod/cms.h"
#include "zrmod/cmstest.h"
#pragma GCC visibility pop

#include <array>
#include <string>

namespace cms {

// One ink amount per plane C, M, Y, K, 0-255.
using Inks = std::array<BYTE, 4>;

struct Rgb {
    BYTE r, g, b;
};

// Plain conversion with full black generation: K takes what C, M and Y share.
Inks RgbToCmyk(Rgb rgb);
// Black ink of a gray conversion: the inverse of the luminance.
BYTE RgbToGrayInk(Rgb rgb);

// Call log.
void LogCall(const std::string& line);
// "#n", "null" or "?" for a transform handle.
std::string TransformName(HCOLORTRANSFORM transform);
std::string RectText(const RECTL* rect);

}  // namespace cms
