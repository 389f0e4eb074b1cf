/*
 * Unpacks drawing records into the arrays that the drawing loops use, reading each group as four
 * consecutive dwords in plane order.
 */
#include "planes.h"

namespace zrva32 {

TileLanes LanesFromCdt(const BYTE* c) {
    TileLanes t;
    for (int i = 0; i < kPlanes; ++i) {
        // Only the low 16 bits of each dword count, taken as signed.
        t.xPhase[i] = static_cast<SHORT>(Get32(c, cdt::kXPhase + 4 * i));
        t.width[i] = static_cast<SHORT>(Get32(c, cdt::kWidth + 4 * i));
        t.rowOffset[i] = static_cast<SHORT>(Get32(c, cdt::kRowOffset + 4 * i));
        t.size[i] = static_cast<SHORT>(Get32(c, cdt::kSize + 4 * i));
    }
    t.rowSize = GetShort(c, cdt::kRowSize);
    // Sets x from the phases, so the lanes are readable at once.
    t.StartRow();
    return t;
}

Planes PlanesAt(const BYTE* block, size_t offset) {
    Planes p{};
    for (int i = 0; i < kPlanes; ++i) p[i] = FlatAt(block, offset + 4 * i);
    return p;
}

Tiles TilesAt(const BYTE* block, size_t offset) {
    Tiles p{};
    for (int i = 0; i < kPlanes; ++i) p[i] = FlatAt(block, offset + 4 * i);
    return p;
}

}  // namespace zrva32
