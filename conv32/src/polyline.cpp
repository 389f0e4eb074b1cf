// Solid and dashed polylines on the colour band, drawn as chains of pattern dots.
#include <cstdlib>

#include "bandspan.h"
#include "ops.h"

namespace zrva32 {
namespace {

namespace lineblk {
// The dash lengths are 16-bit words lying in the block itself, straight after their count.
constexpr size_t kPlanesAt = 0, kFore = 16, kBack = 32, kTransparent = 48, kBand = 52, kClip = 60, kClipFlag = 68,
                 kXRes = 72, kYRes = 76, kTurn = 80, kTileRow = 84, kTileWidths = 88, kTileHeights = 104,
                 kPoints = 120, kWide = 124, kTurnOptions = 128, kHatchScale = 132, kBandHeight = 140,
                 kBandWidth = 144, kYOrigin = 148, kDashCount = 152, kDashes = 154;
}  // namespace lineblk

// Dash state of one call: entry u, position s within it.
struct Dashes {
    const BYTE* lengths;
    WORD count;
    WORD u = 0;
    DWORD s = 0;
    // Called once per pixel, and tells whether that pixel is drawn: even entries are dashes, odd
    // ones gaps. Lengths 3 and 2 give three pixels on, two off, then start over. A count of 0
    // means a solid line.
    bool Step() {
        if (count == 0) return true;
        if (s >= GetWord(lengths, 2 * size_t{u})) {
            u = static_cast<WORD>((u + 1) % count);
            s = 0;
        }
        ++s;
        return (u & 1) == 0;
    }
};

struct LineContext {
    SpanPattern sp;
    Rect16 band, clip;
    bool clipped, wide;
    LONG bandRows, bandColumns;  // band height and width fields
    Dashes dashes;
    DWORD rop3;

    void Pixel(LONG px, LONG py) {
        // The dash advances before the clipping test, so pixels that are cut off still use up
        // their share and the pattern does not shift with the clip.
        if (!dashes.Step()) return;
        if (!band.Contains(px, py) || (clipped && !clip.Contains(px, py))) return;
        // Points, band and clip share one coordinate system; drawing needs positions relative to
        // the band.
        const LONG x = px - band.left, y = py - band.top;
        Box dot{x, y, 1, 1};
        if (wide) {
            // A wide dot grows right and down, but not where the extra column or row would fall
            // beyond the band.
            if (std::abs(x + 1) < bandColumns) dot.w = 2;
            if (std::abs(y + 1) < bandRows) dot.h = 2;
        }
        sp.Draw(dot, rop3);
    }

    // Both end points are included. Equal end points take the dx == 0 branch and give one pixel.
    void Segment(LONG x0, LONG y0, LONG x1, LONG y1) {
        const LONG dx = x1 - x0, dy = y1 - y0;
        const LONG sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
        if (dx == 0) {
            for (LONG y = y0;; y += sy) {
                Pixel(x0, y);
                if (y == y1) break;
            }
        } else if (dy == 0) {
            for (LONG x = x0;; x += sx) {
                Pixel(x, y0);
                if (x == x1) break;
            }
        } else if (std::abs(dy) == std::abs(dx)) {
            // Both coordinates reach their ends in the same step, so testing x is enough.
            for (LONG x = x0, y = y0;; x += sx, y += sy) {
                Pixel(x, y);
                if (x == x1) break;
            }
        } else {
            // c is the line's height at x = 0, in 64 bits so that the products fit. It uses the
            // same rounding as the shallow loop, so that loop starts exactly at y0.
            const int64_t c = y0 - (int64_t{x0} * dy + dx / 2) / dx;
            // Equal lengths were handled above, so a nonzero quotient means a steep line. Stepping
            // along the longer axis leaves no holes: from (0,0) to (4,10), row 5 gives (20 + 5) /
            // 10 = column 2.
            if (dy / dx != 0) {
                for (LONG y = y0;; y += sy) {
                    Pixel(static_cast<LONG>(((y - c) * dx + dy / 2) / dy), y);
                    if (y == y1) break;
                }
            } else {
                for (LONG x = x0;; x += sx) {
                    // From (0,0) to (10,4), column 3 gives (12 + 5) / 10 = row 1 and column 5
                    // gives 25 / 10 = row 2.
                    Pixel(x, static_cast<LONG>((int64_t{dy} * x + dx / 2) / dx + c));
                    if (x == x1) break;
                }
            }
        }
    }
};

}  // namespace

DWORD CDTtoCDB32_PolyLine(DWORD blockAddress, DWORD rop3, DWORD pointsAddress, DWORD hatch) {
    const BYTE* blk = Flat(blockAddress);
    LineContext lc{};
    lc.rop3 = rop3;
    lc.band = Rect16::At(blk, lineblk::kBand);
    lc.clip = Rect16::At(blk, lineblk::kClip);
    lc.clipped = Get32(blk, lineblk::kClipFlag) != 0;
    lc.wide = Get32(blk, lineblk::kWide) != 0;
    lc.bandRows = GetLong(blk, lineblk::kBandHeight);
    lc.bandColumns = GetLong(blk, lineblk::kBandWidth);
    lc.dashes = Dashes{blk + lineblk::kDashes, GetWord(blk, lineblk::kDashCount)};

    SpanPattern& sp = lc.sp;
    sp.turn = Get32(blk, lineblk::kTurn) == 1;
    sp.base.planes = PlanesAt(blk, lineblk::kPlanesAt);
    sp.base.foreground = TilesAt(blk, lineblk::kFore);
    sp.base.background = TilesAt(blk, lineblk::kBack);
    // A turned band has its rows running across the bytes, so the stride comes from the height.
    // Rounding up makes 1001 pixels take 126 bytes.
    sp.base.stride = ((sp.turn ? lc.bandRows : lc.bandColumns) + 7) >> 3;
    sp.base.transparent = Get32(blk, lineblk::kTransparent) != 0;
    sp.doubled = Get32(blk, lineblk::kXRes) != Get32(blk, lineblk::kYRes);
    sp.yOrigin = GetLong(blk, lineblk::kYOrigin);
    sp.base.hatch.mask = Flat(hatch);
    sp.base.hatch.magnification = Hatch::MagnificationFor(GetLong(blk, lineblk::kHatchScale));
    sp.base.hatch.yOrigin = sp.yOrigin;
    // With unequal resolutions each hatch row covers two band rows.
    sp.base.hatch.verticalShift = sp.doubled ? 1 : 0;
    sp.ReadTiles(blk, lineblk::kTileRow, lineblk::kTileWidths, lineblk::kTileHeights);
    sp.turnOptions = GetWord(blk, lineblk::kTurnOptions);
    sp.bandWidth = lc.band.right - lc.band.left;
    sp.bandHeight = lc.band.bottom - lc.band.top;

    const BYTE* points = Flat(pointsAddress);
    const LONG count = GetLong(blk, lineblk::kPoints);
    // Each point is a pair of signed 16-bit values, x then y. Fewer than two points draw nothing,
    // and the dash state lives in lc, so the pattern runs on across the joints.
    for (LONG i = 1; i < count; ++i) {
        const size_t a = 4 * static_cast<size_t>(i - 1), b = 4 * static_cast<size_t>(i);
        lc.Segment(GetShort(points, a), GetShort(points, a + 2), GetShort(points, b), GetShort(points, b + 2));
    }
    return 0;
}

}  // namespace zrva32
