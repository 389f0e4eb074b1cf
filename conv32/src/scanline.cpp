// Scanline lists on the colour band: runs of identical spans on adjacent rows are merged and
// filled once.
#include <vector>

#include "bandspan.h"
#include "ops.h"

namespace zrva32 {
namespace {

namespace scanblk {
// Byte offsets into the caller's parameter block. The band and clip rectangles take 8 bytes each,
// as 16-bit values.
constexpr size_t kPlanesAt = 0, kFore = 16, kBack = 32, kStride = 48, kTransparent = 52, kBand = 56, kClip = 64,
                 kClipFlag = 72, kXRes = 76, kYRes = 80, kTurn = 84, kTileRow = 88, kTileWidths = 92,
                 kTileHeights = 108, kEntries = 124, kTurnOptions = 128, kHatchScale = 132;
}  // namespace scanblk

// A view of one list entry, which must outlive it because X reads through the pointer. Count, top
// and bottom take 6 bytes, the X values follow, and two bytes that are not read here close the
// entry. With count 4 the X values sit at 6, 8, 10 and 12, and the next entry starts at 16.
struct Entry {
    const BYTE* at;
    SHORT count, top, bottom;
    SHORT X(LONG i) const { return GetShort(at, 6 + 2 * static_cast<size_t>(i)); }
    const BYTE* Next() const { return at + 2 * static_cast<ptrdiff_t>(count) + 8; }
    static Entry Read(const BYTE* p) { return Entry{p, GetShort(p, 0), GetShort(p, 2), GetShort(p, 4)}; }
    // Compares the X values only; whether the rows adjoin is for the caller to check.
    bool SameSpans(const Entry& o) const {
        if (o.count != count) return false;
        for (LONG i = 0; i < count; ++i)
            if (o.X(i) != X(i)) return false;
        return true;
    }
};

}  // namespace

DWORD CDTtoCDB32_PolyScanLine(DWORD blockAddress, DWORD entries, DWORD rop3, DWORD yOrigin, DWORD hatch) {
    const BYTE* blk = Flat(blockAddress);
    const Rect16 band = Rect16::At(blk, scanblk::kBand);
    const Rect16 clip = Rect16::At(blk, scanblk::kClip);
    const bool clipped = Get32(blk, scanblk::kClipFlag) == 1;
    SpanPattern sp{};
    sp.base.planes = PlanesAt(blk, scanblk::kPlanesAt);
    sp.base.foreground = TilesAt(blk, scanblk::kFore);
    sp.base.background = TilesAt(blk, scanblk::kBack);
    sp.base.stride = GetLong(blk, scanblk::kStride);
    sp.base.transparent = Get32(blk, scanblk::kTransparent) != 0;
    sp.doubled = Get32(blk, scanblk::kXRes) != Get32(blk, scanblk::kYRes);
    sp.base.hatch.mask = Flat(hatch);
    sp.base.hatch.magnification = Hatch::MagnificationFor(GetLong(blk, scanblk::kHatchScale));
    sp.base.hatch.yOrigin = static_cast<LONG>(yOrigin);
    sp.base.hatch.verticalShift = sp.doubled ? 1 : 0;
    sp.ReadTiles(blk, scanblk::kTileRow, scanblk::kTileWidths, scanblk::kTileHeights);
    sp.yOrigin = static_cast<LONG>(yOrigin);
    sp.turn = Get32(blk, scanblk::kTurn) == 1;
    sp.turnOptions = GetWord(blk, scanblk::kTurnOptions);
    sp.bandWidth = band.right - band.left;
    sp.bandHeight = band.bottom - band.top;

    const LONG total = GetLong(blk, scanblk::kEntries);
    const BYTE* p = Flat(entries);
    // The entry count alone ends the walk, so it must match the list. A count of zero or less
    // draws nothing.
    for (LONG used = 0; used < total;) {
        const Entry first = Entry::Read(p);
        LONG bottom = first.bottom;
        const BYTE* next = first.Next();
        ++used;
        while (used < total) {
            const Entry e = Entry::Read(next);
            // An entry joins the run only if it starts on the row where the run ends. Entries
            // 10-11, 11-12 and 12-13 with X values 8 and 24 become one box at row 10, 3 rows high
            // and 16 wide.
            if (e.top != bottom || !first.SameSpans(e)) break;
            bottom = e.bottom;
            next = e.Next();
            ++used;
        }
        // X values are taken in left and right pairs; an odd last one is ignored.
        for (LONG k = 0; k + 1 < first.count; k += 2) {
            // Boxes are relative to the band's corner, while the list's coordinates are not.
            Box box{first.X(k) - band.left, first.top - band.top, first.X(k + 1) - first.X(k), bottom - first.top};
            if (clipped && !ClipToRect(clip, box)) continue;
            sp.Draw(box, rop3);
        }
        // Continue after the last merged entry, or the merged rows would be drawn again, which
        // changes the result for operations that read the destination.
        p = next;
    }
    return 0;
}

}  // namespace zrva32
