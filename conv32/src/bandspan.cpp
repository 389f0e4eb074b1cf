/*
 * Places spans in the band and fills them with a pattern. ReadTiles sets the tile sizes that Draw
 * needs, and Draw turns, clips and doubles a box, works out its byte range and tile phases, and
 * passes a copy of the base pattern to FillPatternRect, so one SpanPattern serves many spans.
 */
#include "bandspan.h"

namespace zrva32 {

bool ClipToRect(const Rect16& r, Box& box) {
    if (r.left >= r.right || r.top >= r.bottom) return false;
    // Origin -3 and size 10 against 0 to 5: d is 3 and s is 7, the far end takes off 2 more, and
    // origin 0, size 5 remain.
    auto clipAxis = [](LONG lo, LONG hi, LONG& origin, LONG& size) {
        LONG d = 0, s = size;
        if (origin < lo) {
            if (lo >= origin + size) return false;
            d = lo - origin;
            s = origin + size - lo;
        }
        if (hi < origin + size) s -= origin + size - hi;
        if (s <= 0) return false;
        origin += d;
        size = s;
        return true;
    };
    // x is written before y is tested, so a box that fails on y comes back partly clipped and must
    // be dropped.
    return clipAxis(r.left, r.right, box.x, box.w) && clipAxis(r.top, r.bottom, box.y, box.h);
}

void SpanPattern::ReadTiles(const BYTE* block, size_t rowSizeAt, size_t widthsAt, size_t heightsAt) {
    rowSizeBytes = GetLong(block, rowSizeAt) / 8;
    for (int i = 0; i < kPlanes; ++i) {
        widths[i] = GetLong(block, widthsAt + 4 * i);
        heights[i] = GetLong(block, heightsAt + 4 * i);
    }
}

void SpanPattern::Draw(Box box, DWORD rop3) const {
    if (turn) {
        const LONG x = (turnOptions & 1) ? box.y : bandHeight - box.y - box.h;
        const LONG y = (turnOptions & 2) ? bandWidth - box.x - box.w : box.x;
        box = Box{x, y, box.h, box.w};
        // The turn swaps the axes, so the limits are height by width. An unturned box is not
        // clipped here.
        if (!ClipToRect(Rect16{0, 0, bandHeight, bandWidth}, box)) return;
    }
    if (doubled) box.y *= 2, box.h *= 2;
    if (box.w <= 0 || box.h <= 0) return;
    PatternRect r = base;
    r.x = box.x;
    r.y = box.y;
    r.width = box.w;
    r.height = box.h;
    r.firstByte = box.x >> 3;
    r.lastByte = (box.x + box.w - 1) >> 3;
    // x 5 with width 11 gives bytes 0 to 1, leftBits 5 and rightBits 0, the last meaning that the
    // span ends on a byte edge.
    r.leftBits = box.x & 7;
    r.rightBits = (box.x + box.w) & 7;
    // Phases from band coordinates, as non-negative remainders.
    for (int i = 0; i < kPlanes; ++i) {
        r.lanes.xPhase[i] = static_cast<SHORT>(Phase(box.x, widths[i]) / 8);
        r.lanes.width[i] = static_cast<SHORT>(widths[i] / 8);
        r.lanes.rowOffset[i] = static_cast<SHORT>(Phase(yOrigin + box.y, heights[i]) * rowSizeBytes);
        r.lanes.size[i] = static_cast<SHORT>(heights[i] * rowSizeBytes);
    }
    r.lanes.rowSize = static_cast<SHORT>(rowSizeBytes);
    r.lanes.StartRow();
    FillPatternRect(r, rop3);
}

}  // namespace zrva32
