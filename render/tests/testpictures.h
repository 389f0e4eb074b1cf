// Pictures the drawing tests draw and the inks the colour module stand-in makes of them (plain
// RGB to CMYK with black generation, a dot where the ink exceeds 127), shared by the tests of
// both builds.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "zr/ddi.h"
#include "zr/gditypes.h"

namespace zr::test {

// Inks (C, M, Y, K) of an RGB colour as the stand-in makes them, thresholded at 127.
inline std::array<bool, 4> InksOf(ULONG rgb) {
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    const int c = 255 - r, m = 255 - g, y = 255 - b, k = std::min({c, m, y});
    return {c - k > 127, m - k > 127, y - k > 127, k > 127};
}

inline constexpr ULONG kColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x000000,
                                     0xFFFFFF, 0x00FFFF, 0xFF00FF, 0xFFFF00};

// Diagonal stripes of the eight colours, each two pixels wide.
inline ULONG Stripes(LONG x, LONG y) { return kColours[(x / 2 + y) % 8]; }

// A 24-bpp top-down bitmap (bytes blue, green, red) whose pixel (x, y) has colour f(x, y); rows
// may carry extraStep bytes beyond their natural width.
struct Bitmap24 {
    std::vector<BYTE> bits;
    SURFOBJ so{};
    Bitmap24(LONG w, LONG h, ULONG (*f)(LONG, LONG), LONG extraStep = 0) {
        const LONG step = ((w * 3 + 3) & ~3) + extraStep;
        bits.assign(size_t(step * h), 0);
        for (LONG y = 0; y < h; ++y)
            for (LONG x = 0; x < w; ++x) {
                const ULONG c = f(x, y);
                BYTE* px = &bits[size_t(y * step + 3 * x)];
                px[0] = BYTE(c), px[1] = BYTE(c >> 8), px[2] = BYTE(c >> 16);
            }
        so.sizlBitmap = SIZEL{w, h};
        so.lDelta = step;
        so.pvBits = so.pvScan0 = bits.data();
        so.cjBits = ULONG(bits.size());
        so.iBitmapFormat = BMF_24BPP;
        so.fjBitmap = BMF_TOPDOWN;
        so.iType = STYPE_BITMAP;
    }
};

// A packed 8 x 8 top-down 24-bpp DIB, all red, as an application hands it to StretchDIBits:
// the header, then the pixels (Pixels()).
struct RedDib8 {
    std::vector<BYTE> packed = std::vector<BYTE>(sizeof(BITMAPINFOHEADER) + 8 * 8 * 3);
    RedDib8() {
        auto* h = reinterpret_cast<BITMAPINFOHEADER*>(packed.data());
        h->biSize = 40;
        h->biWidth = 8;
        h->biHeight = -8;
        h->biPlanes = 1;
        h->biBitCount = 24;
        BYTE* px = Pixels();
        for (int i = 0; i < 64; ++i) px[3 * i + 2] = 0xFF;  // B, G, R
    }
    BYTE* Pixels() { return packed.data() + sizeof(BITMAPINFOHEADER); }
    BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(packed.data()); }
};

// A 1-bpp top-down bitmap: bit set where f(x, y) holds.
struct Bitmap1 {
    std::vector<BYTE> bits;
    SURFOBJ so{};
    bool (*f)(LONG, LONG);
    Bitmap1(LONG w, LONG h, bool (*fn)(LONG, LONG)) : f(fn) {
        const LONG step = ((w + 31) / 32) * 4;
        bits.assign(size_t(step * h), 0);
        for (LONG y = 0; y < h; ++y)
            for (LONG x = 0; x < w; ++x)
                if (f(x, y)) bits[size_t(y * step + x / 8)] |= BYTE(0x80 >> (x % 8));
        so.sizlBitmap = SIZEL{w, h};
        so.lDelta = step;
        so.pvBits = so.pvScan0 = bits.data();
        so.cjBits = ULONG(bits.size());
        so.iBitmapFormat = BMF_1BPP;
        so.fjBitmap = BMF_TOPDOWN;
    }
};

}  // namespace zr::test
