// The band-plane vocabulary shared by the drawing operations: bit masks, span edges, pattern
// tile stepping and the hatch overlay.
#pragma once

#include <array>

#include "field.h"
#include "zr/types.h"

namespace zrva32 {

constexpr int kPlanes = 4;  // C, M, Y, K, in that order in every record
constexpr int kPlaneK = 3;

constexpr std::array<BYTE, 8> kPixelMask{0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
constexpr std::array<BYTE, 8> kLeftOfMask{0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};
constexpr std::array<BYTE, 8> kFromMask{0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01};

// The pixels outside a span in its two edge bytes, saved before a row is drawn on whole bytes
// and put back afterwards, so that no operation on whole bytes changes them.
struct SpanEdges {
    BYTE keepLeft = 0;   // bits of the first byte left of the span
    BYTE keepRight = 0;  // bits of the last byte right of the span

    // For a span whose first pixel has bit position leftBits in its byte, and whose last byte
    // holds rightBits pixels of the span (0: the last byte is full).
    static SpanEdges ForBits(LONG leftBits, LONG rightBits) {
        SpanEdges e;
        if (leftBits & 7) e.keepLeft = kLeftOfMask[leftBits & 7];
        if (rightBits & 7) e.keepRight = kFromMask[rightBits & 7];
        return e;
    }
    static SpanEdges ForSpan(LONG x0, LONG x1) { return ForBits(x0, x1); }
};

// Saved edge bits of one row of one plane.
struct SavedEdges {
    BYTE left = 0;
    BYTE right = 0;
    void Save(const SpanEdges& e, const BYTE* first, const BYTE* last) {
        left = *first & e.keepLeft;
        right = *last & e.keepRight;
    }
    void Restore(const SpanEdges& e, BYTE* first, BYTE* last) const {
        *first = static_cast<BYTE>((*first & ~e.keepLeft) | left);
        *last = static_cast<BYTE>((*last & ~e.keepRight) | right);
    }
};

// Tile positions of the four planes, stepped together as signed 16-bit lanes and aligned to
// destination bytes. Foreground and background tiles of an operation share one set of lanes.
struct TileLanes {
    std::array<SHORT, kPlanes> xPhase{};
    std::array<SHORT, kPlanes> width{};
    std::array<SHORT, kPlanes> rowOffset{};
    std::array<SHORT, kPlanes> size{};
    SHORT rowSize = 0;
    std::array<SHORT, kPlanes> x{};

    void StartRow() { x = xPhase; }
    BYTE At(const std::array<const BYTE*, kPlanes>& tiles, int plane) const {
        if (!tiles[plane]) return 0;
        return tiles[plane][static_cast<int>(rowOffset[plane]) + x[plane]];
    }
    void NextByte() {
        for (int i = 0; i < kPlanes; ++i) {
            x[i] = static_cast<SHORT>(x[i] + 1);
            if (!(x[i] < width[i])) x[i] = 0;
        }
    }
    void NextRow() {
        for (int i = 0; i < kPlanes; ++i) {
            rowOffset[i] = static_cast<SHORT>(rowOffset[i] + rowSize);
            if (!(rowOffset[i] < size[i])) rowOffset[i] = 0;
        }
    }
};

using Tiles = std::array<const BYTE*, kPlanes>;
using Planes = std::array<BYTE*, kPlanes>;

// CDT record: phases, widths, row offsets and sizes of the four tiles.
namespace cdt {
constexpr size_t kXPhase = 0, kWidth = 16, kRowOffset = 32, kSize = 48, kRowSize = 64, kHatchScale = 68;
constexpr size_t kBytes = 72;
static_assert(kHatchScale + 4 == kBytes && kSize + 16 == kRowSize);
}  // namespace cdt

// Tile lanes from a CDT record.
TileLanes LanesFromCdt(const BYTE* cdtRecord);
// The four plane (or tile) addresses stored from offset of a record.
Planes PlanesAt(const BYTE* block, size_t offset);
Tiles TilesAt(const BYTE* block, size_t offset);

// The hatch overlay: 8 x 8 cells magnified by 2 or 4; a 0 cell is the hatch line.
struct Hatch {
    const BYTE* mask = nullptr;
    LONG magnification = 2;
    LONG xOrigin = 0;
    LONG yOrigin = 0;
    LONG verticalShift = 0;

    static LONG MagnificationFor(LONG scaleCode) { return scaleCode == 2 ? 4 : 2; }
    explicit operator bool() const { return mask != nullptr; }
    BYTE RowBits(LONG y) const {
        const LONG r = ShiftRight(yOrigin + y, verticalShift) & (8 * magnification - 1);
        return mask[r / magnification];
    }
    // The hatch-line pixels (cell 0) of the byte whose leftmost pixel is x, among the pixels
    // selected by the bits of used.
    BYTE LineBits(BYTE rowBits, LONG x, BYTE used = 0xFF) const {
        BYTE h = 0;
        for (int b = 0; b < 8; ++b) {
            if (!(used & kPixelMask[b])) continue;
            const LONG column = ((xOrigin + x + b) / magnification) & 7;
            if (!(rowBits & kPixelMask[column])) h |= kPixelMask[b];
        }
        return h;
    }
};

}  // namespace zrva32
