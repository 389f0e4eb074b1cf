/*
 * Decodes bitmap pixels of 1 to 32 bits into red, green, blue and 0. The DibReader constructor
 * takes the header, then the colour table or the channel masks, and fixes the row size; Row finds
 * a stored row and Pixel decodes one pixel of it. Coordinates must lie inside the image, and the
 * pixel rows are read in place, so the caller's bits must outlive the reader.
 */
#include "dib.h"

#include <bit>
#include <cstring>

namespace zrva32 {
namespace {

// A bit-field channel scaled to 8 bits. A mask wider than 8 bits keeps its top 8 bits; an empty
// mask gives 0.
BYTE Channel(DWORD value, DWORD mask) {
    if (!mask) return 0;
    const int low = std::countr_zero(mask);
    // Counted from the lowest to the highest set bit: 0x07E0 gives low 5 and width 6, so a full
    // channel of 63 becomes 252, not 255.
    const int width = 32 - low - std::countl_zero(mask);
    const DWORD c = (value & mask) >> low;
    return static_cast<BYTE>(width <= 8 ? c << (8 - width) : c >> (width - 8));
}

}  // namespace

size_t DibRowSize(WORD bitCount, LONG w) {
    const size_t n = w > 0 ? static_cast<size_t>(w) : 0;
    switch (bitCount) {
        // Rows are padded to four bytes: 33 pixels of 1 bit take 8 bytes, and 5 pixels of 24 bits
        // take 16.
        case 1: return (n + 31) / 32 * 4;
        case 4: return (n + 7) / 8 * 4;
        case 8: return (n + 3) / 4 * 4;
        case 16: return (2 * n + 3) & ~size_t{3};
        case 24: return (3 * n + 3) / 4 * 4;
        default: return 4 * n;
    }
}

DibReader::DibReader(const BYTE* info, const BYTE* bits) : h_(DibHeader::Read(info)), bits_(bits) {
    rowSize_ = DibRowSize(h_.bitCount, h_.width);
    if (h_.bitCount <= 8) {
        // Only the entries the bitmap has are read; the others stay black.
        const DWORD full = DWORD{1} << h_.bitCount;
        const DWORD n = (h_.colorsUsed != 0 && h_.colorsUsed < full) ? h_.colorsUsed : full;
        std::memcpy(table_.data(), info + 40, size_t{n} * 4);
    }
    bitfields_ = (h_.bitCount == 16 || h_.bitCount == 32) && h_.compression == kBiBitfields;
    if (bitfields_)
        for (int i = 0; i < 3; ++i) masks_[i] = Get32(info, 40 + 4 * i);
}

const BYTE* DibReader::Row(LONG y) const {
    const LONG rows = h_.height < 0 ? -h_.height : h_.height;
    // A positive height means rows stored bottom up: with height 10, image row 0 is stored row 9.
    // Otherwise the rows are stored top down.
    const LONG stored = h_.height > 0 ? rows - 1 - y : y;
    return bits_ + static_cast<size_t>(stored) * rowSize_;
}

void DibReader::Pixel(const BYTE* row, LONG x, BYTE* out) const {
    const BYTE* entry = nullptr;
    switch (h_.bitCount) {
        case 1: entry = &table_[((row[x >> 3] >> (7 - (x & 7))) & 1) * 4]; break;
        case 4: entry = &table_[((x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4)) * 4]; break;
        case 8: entry = &table_[row[x] * 4]; break;
        case 16: {
            const DWORD v = DWORD{row[2 * x]} | DWORD{row[2 * x + 1]} << 8;
            if (bitfields_) {
                out[0] = Channel(v, masks_[0]), out[1] = Channel(v, masks_[1]), out[2] = Channel(v, masks_[2]);
            } else {
                // Each five-bit channel moves to the top of its byte, so full red, 0x7C00, becomes
                // 248.
                out[0] = static_cast<BYTE>((v & 0x7C00) >> 7);
                out[1] = static_cast<BYTE>((v & 0x3E0) >> 2);
                out[2] = static_cast<BYTE>((v & 0x1F) << 3);
            }
            out[3] = 0;
            return;
        }
        case 24: out[0] = row[3 * x + 2], out[1] = row[3 * x + 1], out[2] = row[3 * x], out[3] = 0; return;
        default: {
            const BYTE* p = row + 4 * x;
            if (bitfields_) {
                const DWORD v = Get32(p, 0);
                out[0] = Channel(v, masks_[0]), out[1] = Channel(v, masks_[1]), out[2] = Channel(v, masks_[2]);
            } else {
                out[0] = p[2], out[1] = p[1], out[2] = p[0];
            }
            out[3] = 0;
            return;
        }
    }
    // Only the colour table formats get here; the others have returned.
    out[0] = entry[2], out[1] = entry[1], out[2] = entry[0], out[3] = 0;
}

}  // namespace zrva32
