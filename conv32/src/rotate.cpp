// Quarter turns of landscape bitmaps into portrait layout, at 1, 4 and 8/16/24 bits per pixel.
#include <cstring>

#include "field.h"
#include "ops.h"
#include "planes.h"

namespace zrva32 {
namespace {

// Where source pixel (x, y) of a W x H source lands: destination row and column.
struct Turn {
    // w and h are the source size. Turned, the destination has w rows of h pixels, so Row stays
    // below w and Column below h for pixels inside the source.
    DWORD w, h;
    bool clockwise;  // flags bit 0 set: the last source column becomes the first row
    DWORD Row(DWORD x, DWORD) const { return clockwise ? w - 1 - x : x; }
    DWORD Column(DWORD, DWORD y) const { return clockwise ? y : h - 1 - y; }
};

}  // namespace

// Pixels are only ORed in, so the destination must be zeroed beforehand; blank source bytes never
// touch it.
DWORD LandBitmapToPortBitmap32bpp1(DWORD dst, DWORD src, DWORD rows, DWORD dstStride, DWORD srcStride,
                                   DWORD widthBytes, DWORD flags) {
    BYTE* d = Flat(dst);
    const BYTE* s = Flat(src);
    // The width counts whole bytes, so padding bits in a row's last byte are turned as pixels too.
    // With widthBytes 2, w is 16 and a clockwise turn sends x = 0 to row 15.
    const Turn turn{8 * widthBytes, rows, (flags & 1) != 0};
    for (DWORD y = 0; y < rows; ++y) {
        const BYTE* row = s + size_t{y} * srcStride;
        for (DWORD xb = 0; xb < widthBytes; ++xb) {
            const BYTE v = row[xb];
            if (!v) continue;  // blank areas cost one test per byte
            for (int b = 0; b < 8; ++b) {
                if (!(v & kPixelMask[b])) continue;
                const DWORD x = 8 * xb + b;
                const DWORD r = turn.Row(x, y), c = turn.Column(x, y);
                d[size_t{r} * dstStride + (c >> 3)] |= kPixelMask[c & 7];
            }
        }
    }
    return 0;
}

DWORD LandBitmapToPortBitmap32bpp4(DWORD dst, DWORD src, DWORD firstPixel, DWORD, DWORD width, DWORD rows,
                                   DWORD dstStride, DWORD srcStride, DWORD flags) {
    BYTE* d = Flat(dst);
    const BYTE* s = Flat(src);
    // Only the parity of firstPixel matters here: src must already point at the byte that holds
    // the first pixel.
    const DWORD p = firstPixel & 1;
    const Turn turn{width, rows, (flags & 1) != 0};
    for (DWORD y = 0; y < rows; ++y) {
        const BYTE* row = s + size_t{y} * srcStride;
        for (DWORD j = 0; j < width; ++j) {
            // With p = 1, pixel j = 0 is the low nibble of byte 0 and j = 1 the high nibble of
            // byte 1.
            const BYTE b = row[(size_t{j} + p) >> 1];
            const BYTE v = ((p + j) & 1) ? (b & 0x0F) : (b >> 4);
            const DWORD r = turn.Row(j, y), c = turn.Column(j, y);
            // Even columns fill the high nibble. The OR keeps the neighbour written from another
            // source row, and again needs a zeroed destination.
            d[size_t{r} * dstStride + (c >> 1)] |= (c & 1) ? v : static_cast<BYTE>(v << 4);
        }
    }
    return 0;
}

DWORD LandBitmapToPortBitmap32bpp8_16_24(DWORD dst, DWORD src, DWORD width, DWORD rows, DWORD srcStride,
                                         DWORD bytesPerPixel, DWORD dstGap, DWORD flags) {
    BYTE* d = Flat(dst);
    const BYTE* s = Flat(src);
    // Any size other than 1 or 2 is handled as three bytes.
    const size_t n = bytesPerPixel == 1 ? 1 : (bytesPerPixel == 2 ? 2 : 3);
    // dstGap is the padding after a row, not its stride: 100 source rows at 3 bytes with a gap of
    // 4 give 304 bytes. The copy overwrites pixels and leaves the gap bytes untouched.
    const size_t dstRow = size_t{rows} * n + dstGap;
    const Turn turn{width, rows, (flags & 1) != 0};
    for (DWORD y = 0; y < rows; ++y) {
        const BYTE* row = s + size_t{y} * srcStride;
        for (DWORD x = 0; x < width; ++x)
            std::memcpy(d + turn.Row(x, y) * dstRow + turn.Column(x, y) * n, row + x * n, n);
    }
    return 0;
}

}  // namespace zrva32
