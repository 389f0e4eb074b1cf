// Reading the source image of a stretching conversion: every format the callers hand over.
#pragma once

#include "cmsmod.h"

#include <cstddef>

#include "zr/gditypes.h"

namespace cms {

// The module reads the caller's 40-byte image header as the bitmap header it is.
static_assert(offsetof(BITMAPINFOHEADER, biBitCount) == 14 && offsetof(BITMAPINFOHEADER, biCompression) == 16);

// Bit-field channel: mask, its shift and its width in bits.
struct Channel {
    DWORD mask;
    int shift;
    int bits;
};

struct SourceImage {
    const BYTE* bits = nullptr;  // first stored row
    LONG width = 0;
    LONG height = 0;  // rows, always positive
    bool topDown = false;
    int bpp = 0;
    size_t rowSize = 0;
    const BYTE* palette = nullptr;  // blue, green, red, 0 per entry (1, 4, 8 bpp)
    std::array<Channel, 3> fields{};  // red, green, blue (16, 32 bpp)
};

// Describes the source from its bits and header; false for a header the module cannot read.
bool OpenSource(LPVOID bits, LPVOID header, SourceImage& image);
// The colours of the pixels at columns xs[0 .. count) of row y, y counted from the top row; inside
// the image only.
void ReadPixels(const SourceImage& image, LONG y, const LONG* xs, size_t count, Rgb* out);

}  // namespace cms
