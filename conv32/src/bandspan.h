// Spans and dots of the scanline and line operations: band geometry, the quarter turn into the
// band, the clip-rectangle routine, and the pattern phases taken from band coordinates.
#pragma once

#include "patfill.h"

namespace zrva32 {

struct Box {
    LONG x, y, w, h;
};

struct Rect16 {
    LONG left, top, right, bottom;
    static Rect16 At(const BYTE* block, size_t offset) {
        return {GetShort(block, offset), GetShort(block, offset + 2), GetShort(block, offset + 4),
                GetShort(block, offset + 6)};
    }
    bool Contains(LONG x, LONG y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Clips box to r; false when nothing of it lies inside.
bool ClipToRect(const Rect16& r, Box& box);

// The pattern description shared by every span of one call.
struct SpanPattern {
    PatternRect base;     // planes, tiles, stride, transparency, hatch
    LONG rowSizeBytes;    // tile row size / 8
    LONG widths[4];       // tile widths in pixels
    LONG heights[4];      // tile heights in rows
    LONG yOrigin;         // for the phases
    // Quarter turn of spans into the band.
    bool turn;
    WORD turnOptions;
    LONG bandWidth, bandHeight;  // of the band rectangle, before the turn
    bool doubled;                // unequal resolutions

    // Reads tile row size, widths and heights from their offsets in a block.
    void ReadTiles(const BYTE* block, size_t rowSizeAt, size_t widthsAt, size_t heightsAt);
    // Turns (when set) and doubles a box in band coordinates, then fills it.
    void Draw(Box box, DWORD rop3) const;
};

}  // namespace zrva32
