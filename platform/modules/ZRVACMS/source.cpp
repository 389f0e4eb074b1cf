// Source pixels of every format: palette indexes of 1, 4 and 8 bits, bit fields of 16 and 32 bits,
// and plain 24-bit blue-green-red.
#include "source.h"

#include <bit>
#include <cstring>

namespace cms {

namespace {

constexpr DWORD kMarkedPlain = CMS_BI_RGB_MARKED;

// Finds a field's place from its mask: the lowest set bit gives the shift, the rest the width.
// 0x07E0 gives shift 5 and 0x3F, hence 6 bits. A zero mask returns early, because its shift would
// be 32, too far for a 32-bit value.
Channel MakeChannel(DWORD mask) {
    if (mask == 0) return {0, 0, 0};
    const int shift = std::countr_zero(mask);
    return {mask, shift, int(std::bit_width(mask >> shift))};
}

// Default bit fields when the header carries none.
std::array<Channel, 3> PlainFields(int bpp) {
    if (bpp == 16) return {MakeChannel(0x7C00), MakeChannel(0x03E0), MakeChannel(0x001F)};
    return {MakeChannel(0xFF0000), MakeChannel(0x00FF00), MakeChannel(0x0000FF)};
}

// Brings a field to 0-255. Wider fields keep their top eight bits; narrower ones are stretched so
// that full stays full: with 5 bits, 31 becomes 255 and 16 becomes 131.
BYTE Scale(DWORD value, const Channel& c) {
    if (c.bits == 0) return 0;
    const DWORD v = (value & c.mask) >> c.shift;
    if (c.bits >= 8) return BYTE(v >> (c.bits - 8));
    return BYTE(v * 255 / ((1u << c.bits) - 1));
}

Rgb FromPalette(const SourceImage& image, unsigned index) {
    const BYTE* e = image.palette + 4 * size_t(index);
    return {e[2], e[1], e[0]};
}

DWORD ReadLittle(const BYTE* p, int bytes) {
    DWORD v = 0;
    // Works from the last byte down, so p[0] ends up lowest: 00 F8 reads as 0xF800.
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

bool OpenSource(LPVOID bits, LPVOID header, SourceImage& image) {
    if (!bits || !header) return false;
    BITMAPINFOHEADER h;
    std::memcpy(&h, header, sizeof h);
    const int bpp = h.biBitCount;
    const bool knownDepth = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
    const bool plain = h.biCompression == CMS_BI_RGB || h.biCompression == kMarkedPlain;
    const bool fields = h.biCompression == CMS_BI_BITFIELDS && (bpp == 16 || bpp == 32);
    // A height of INT32_MIN is refused because the negation below cannot represent its positive
    // value.
    if (h.biSize < sizeof h || !knownDepth || !(plain || fields) || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biHeight == INT32_MIN)
        return false;
    image.bits = static_cast<const BYTE*>(bits);
    image.width = h.biWidth;
    image.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    image.topDown = h.biHeight < 0;
    image.bpp = bpp;
    // Rows are padded to whole 32-bit units: two pixels of 24 bits are 48 bits, which take 8
    // bytes.
    image.rowSize = (size_t(h.biWidth) * bpp + 31) / 32 * 4;
    // The palette is found by the header's own size, so a header longer than 40 bytes is stepped
    // over whole.
    const BYTE* after = static_cast<const BYTE*>(header) + h.biSize;
    image.palette = bpp <= 8 ? after : nullptr;
    image.fields = PlainFields(bpp);
    if (fields) {
        // The masks follow the 40-byte header (and sit at the same place in the longer headers).
        const BYTE* m = static_cast<const BYTE*>(header) + sizeof h;
        for (int i = 0; i < 3; ++i) image.fields[i] = MakeChannel(ReadLittle(m + 4 * i, 4));
    }
    return true;
}

namespace {

// The pixels at the listed columns of one stored row, the format chosen once for the row.
template <int Bpp>
void ReadRow(const SourceImage& image, const BYTE* row, const LONG* xs, size_t count, Rgb* out) {
    for (size_t i = 0; i < count; ++i) {
        const LONG x = xs[i];
        if constexpr (Bpp == 1) {
            // The leftmost pixel sits in the highest bit: x = 1 shifts by 6.
            out[i] = FromPalette(image, (row[x >> 3] >> (7 - (x & 7))) & 1);
        } else if constexpr (Bpp == 4) {
            // An even column is the high half of its byte, an odd one the low half.
            out[i] = FromPalette(image, (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4);
        } else if constexpr (Bpp == 8) {
            out[i] = FromPalette(image, row[x]);
        } else if constexpr (Bpp == 24) {
            const BYTE* p = row + 3 * size_t(x);
            out[i] = {p[2], p[1], p[0]};
        } else {
            const DWORD v = ReadLittle(row + (Bpp / 8) * size_t(x), Bpp / 8);
            out[i] = {Scale(v, image.fields[0]), Scale(v, image.fields[1]), Scale(v, image.fields[2])};
        }
    }
}

}  // namespace

void ReadPixels(const SourceImage& image, LONG y, const LONG* xs, size_t count, Rgb* out) {
    // A bottom-up image stores its last row first: with height 2, row 0 is stored row 1.
    const LONG stored = image.topDown ? y : image.height - 1 - y;
    const BYTE* row = image.bits + size_t(stored) * image.rowSize;
    switch (image.bpp) {
        case 1: return ReadRow<1>(image, row, xs, count, out);
        case 4: return ReadRow<4>(image, row, xs, count, out);
        case 8: return ReadRow<8>(image, row, xs, count, out);
        case 24: return ReadRow<24>(image, row, xs, count, out);
        case 16: return ReadRow<16>(image, row, xs, count, out);
        // OpenSource lets only six depths through, so what remains here is 32.
        default: return ReadRow<32>(image, row, xs, count, out);
    }
}

}  // namespace cms
