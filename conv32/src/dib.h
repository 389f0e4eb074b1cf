// Reading device-independent bitmaps: header fields and source rows into red, green, blue.
#pragma once

#include <array>

#include "field.h"
#include "zr/types.h"

namespace zrva32 {

constexpr DWORD kBiBitfields = 3;

struct DibHeader {
    LONG width = 0;
    LONG height = 0;
    WORD bitCount = 0;
    DWORD compression = 0;
    DWORD colorsUsed = 0;

    static DibHeader Read(const BYTE* h) {
        DibHeader d;
        d.width = GetLong(h, 4);
        d.height = GetLong(h, 8);
        d.bitCount = GetWord(h, 14);
        d.compression = Get32(h, 16);
        d.colorsUsed = Get32(h, 32);
        return d;
    }
};

// Bytes per stored row of a source of w pixels.
size_t DibRowSize(WORD bitCount, LONG w);

// Source pixels of one format, delivered as red, green, blue, 0.
class DibReader {
public:
    // info: BITMAPINFO (header, then colour table or bit-field masks); bits: the pixel rows.
    DibReader(const BYTE* info, const BYTE* bits);
    // Stored row of image row y (row 0 is the top of the image).
    const BYTE* Row(LONG y) const;
    void Pixel(const BYTE* row, LONG x, BYTE* rgb0) const;

private:
    DibHeader h_;
    const BYTE* bits_;
    size_t rowSize_;
    std::array<BYTE, 256 * 4> table_{};  // blue, green, red, reserved
    std::array<DWORD, 3> masks_{};       // red, green, blue
    bool bitfields_ = false;
};

}  // namespace zrva32
