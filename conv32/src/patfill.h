// The pattern rectangle fill of the colour band, shared by the rectangle fill, the scanline lists
// and the line dots.
#pragma once

#include "planes.h"

namespace zrva32 {

struct PatternRect {
    Planes planes{};    // plane origins (row 0, byte 0)
    Tiles foreground{};
    Tiles background{};  // opaque hatch only
    LONG x = 0, y = 0;   // first pixel and row
    LONG width = 0, height = 0;
    LONG firstByte = 0, lastByte = 0;  // of a row
    LONG leftBits = 0;   // x & 7
    LONG rightBits = 0;  // (x + width) & 7; 0: the last byte is full
    LONG stride = 0;
    bool transparent = false;
    TileLanes lanes;
    Hatch hatch;  // no mask: no hatch
};

void FillPatternRect(PatternRect r, DWORD rop3);

}  // namespace zrva32
