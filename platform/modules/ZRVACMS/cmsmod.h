// Inside of the colour module stand-in: what its source files share.
#pragma once

#pragma GCC visibility push(default)
#include "zrmod/cms.h"
#include "zrmod/cmstest.h"
#pragma GCC visibility pop

#include <algorithm>
#include <array>
#include <string>

namespace cms {

// One ink amount per plane C, M, Y, K, 0-255.
using Inks = std::array<BYTE, 4>;

struct Rgb {
    BYTE r, g, b;
};

// Plain conversion with full black generation: K takes what C, M and Y share. Inline: the
// stretching conversions run it once per source pixel they read.
inline Inks RgbToCmyk(Rgb rgb) {
    const int c = 255 - rgb.r, m = 255 - rgb.g, y = 255 - rgb.b;
    const int k = std::min({c, m, y});
    return {BYTE(c - k), BYTE(m - k), BYTE(y - k), BYTE(k)};
}
// Black ink of a gray conversion: the inverse of the luminance.
inline BYTE RgbToGrayInk(Rgb rgb) {
    const int gray = (77 * rgb.r + 151 * rgb.g + 28 * rgb.b) >> 8;
    return BYTE(255 - gray);
}

// Call log.
void LogCall(const std::string& line);
// "#n", "null" or "?" for a transform handle.
std::string TransformName(HCOLORTRANSFORM transform);
std::string RectText(const RECTL* rect);

}  // namespace cms
