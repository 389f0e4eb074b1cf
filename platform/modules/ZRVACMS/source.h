// Reading the source image of a stretching conversion: every format the callers hand over.
#pragma once

#include "cmsmod.h"

namespace cms {

// The fields of the 40-byte image header that the module reads.
struct ImageHeader {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(ImageHeader) == 40);
static_assert(offsetof(ImageHeader, biBitCount) == 14 && offsetof(ImageHeader, biCompression) == 16);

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
// The colour of pixel (x, y), y counted from the top row; inside the image only.
Rgb ReadPixel(const SourceImage& image, LONG x, LONG y);

}  // namespace cms
