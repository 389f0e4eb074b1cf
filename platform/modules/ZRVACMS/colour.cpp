// Colour conversion: RGB to CMYK with black generation, and TranslateColors over it.
#include "cmsmod.h"

#include <cstdio>

namespace {

// A 16-bit channel is an 8-bit level times 257; its high byte is that level.
BYTE Level(WORD channel) { return BYTE(channel >> 8); }

}  // namespace

extern "C" BOOL TranslateColors(HCOLORTRANSFORM transform, const WORD* input, DWORD count, DWORD inType,
                                WORD* output, DWORD outType) {
    const bool usable = input && output && count > 0 && inType == CMS_COLOR_RGB && outType == CMS_COLOR_CMYK;
    if (!usable) {
        char line[160];
        std::snprintf(line, sizeof line, "TranslateColors %s count=%u in=%u out=%u -> 0",
                      cms::TransformName(transform).c_str(), count, inType, outType);
        cms::LogCall(line);
        return FALSE;
    }
    for (DWORD i = 0; i < count; ++i) {
        const WORD* rgb = input + 3 * size_t(i);
        const cms::Inks inks = cms::RgbToCmyk({Level(rgb[0]), Level(rgb[1]), Level(rgb[2])});
        for (int p = 0; p < 4; ++p) output[4 * size_t(i) + p] = WORD(inks[p] * 257);
    }
    char line[200];
    std::snprintf(line, sizeof line, "TranslateColors %s count=%u rgb=(%u,%u,%u) -> cmyk=(%u,%u,%u,%u)",
                  cms::TransformName(transform).c_str(), count, Level(input[0]), Level(input[1]),
                  Level(input[2]), output[0] & 0xFFu, output[1] & 0xFFu, output[2] & 0xFFu, output[3] & 0xFFu);
    cms::LogCall(line);
    return TRUE;
}
