// Glyphs painted through a pattern onto the colour band.
#include "field.h"
#include "ops.h"
#include "planes.h"

namespace zrva32 {
namespace {

namespace textblk {
// Byte offsets of the fields in the caller's parameter block.
constexpr size_t kPlanesAt = 0, kTiles = 16, kStride = 32, kColumnSize = 36, kGlyphX = 40, kGlyphY = 44, kX = 48,
                 kY = 52, kWidth = 56, kHeight = 60, kColumnMask = 64, kHShift = 68, kVShift = 72, kReplace = 76,
                 kMerge = 80;
}  // namespace textblk

}  // namespace

// Builds, for each band byte, a mask g of glyph pixels already shifted to the band's bit
// positions, then uses it to let the tile byte of each plane through. The result is 0 on both
// paths.
DWORD TEXTtoCDB32(DWORD glyphAddress, DWORD blockAddress, DWORD cdtRecord) {
    const BYTE* glyph = Flat(glyphAddress);
    const BYTE* blk = Flat(blockAddress);
    const Planes planes = PlanesAt(blk, textblk::kPlanesAt);
    const Tiles tiles = TilesAt(blk, textblk::kTiles);
    const LONG stride = GetLong(blk, textblk::kStride);
    const LONG columnSize = GetLong(blk, textblk::kColumnSize);
    const LONG glyphX = GetLong(blk, textblk::kGlyphX);
    const LONG glyphY = GetLong(blk, textblk::kGlyphY);
    const LONG x = GetLong(blk, textblk::kX);
    const LONG y = GetLong(blk, textblk::kY);
    const LONG width = GetLong(blk, textblk::kWidth);
    const LONG height = GetLong(blk, textblk::kHeight);
    const DWORD columnMask = Get32(blk, textblk::kColumnMask);
    const LONG hShift = GetLong(blk, textblk::kHShift);
    const LONG vShift = GetLong(blk, textblk::kVShift);
    // Merging needs kReplace at zero and kMerge set; a block with both at zero overwrites.
    const bool overwrite = Get32(blk, textblk::kReplace) != 0 || Get32(blk, textblk::kMerge) == 0;
    if (width <= 0 || height <= 0) return 0;

    TileLanes lanes = LanesFromCdt(Flat(cdtRecord));
    // With x = 5 and width = 16 the bytes run from 0 to 20 >> 3 = 2, so n is 3.
    const LONG firstByte = x >> 3, lastByte = (x + width - 1) >> 3;
    const LONG n = lastByte - firstByte + 1;
    const SpanEdges edges = SpanEdges::ForSpan(x, x + width);
    for (LONG r = 0; r < height; ++r) {
        // A vertical shift of 1 repeats each scanline: from glyphY 0, rows 0 and 1 read scanline
        // 0, rows 2 and 3 scanline 1.
        const LONG scanline = ShiftRight(ShiftLeft(glyphY, vShift) + r, vShift);
        // Glyphs are stored by column: columnSize bytes, one per scanline, for 8 pixels of width.
        const BYTE* column = glyph + static_cast<ptrdiff_t>(glyphX >> 3) * columnSize;
        DWORD counter = static_cast<DWORD>(ShiftLeft(glyphX, hShift));
        BYTE* row[kPlanes];
        SavedEdges saved[kPlanes];
        for (int i = 0; i < kPlanes; ++i) {
            row[i] = planes[i] + static_cast<ptrdiff_t>(y + r) * stride + firstByte;
            saved[i].Save(edges, row[i], row[i] + n - 1);
        }
        lanes.StartRow();
        LONG px = x;
        for (LONG k = 0; k < n; ++k) {
            BYTE g = 0;
            for (int b = (k == 0 ? (x & 7) : 0); b < 8 && px < x + width; ++b, ++px) {
                if (column[scanline] & kPixelMask[counter & 7]) g |= kPixelMask[b];
                ++counter;
                // With a mask of 7 this moves on a column after each eighth pixel.
                if ((counter & columnMask) == 0) column += columnSize;
            }
            for (int i = 0; i < kPlanes; ++i) {
                const BYTE p = lanes.At(tiles, i);
                BYTE& d = row[i][k];
                // Where g is 0 both forms keep the old pixel. Under the glyph, overwriting also
                // clears inks the tile lacks, while merging can only add ink.
                d = overwrite ? static_cast<BYTE>((p & g) | (d & ~g)) : static_cast<BYTE>(d | (p & g));
            }
            lanes.NextByte();
        }
        for (int i = 0; i < kPlanes; ++i) saved[i].Restore(edges, row[i], row[i] + n - 1);
        lanes.NextRow();
    }
    return 0;
}

}  // namespace zrva32
