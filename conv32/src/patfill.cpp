// Pattern rectangle fill: a pattern combined with the four band planes under a raster operation,
// optionally through a hatch.
#include "patfill.h"

#include <array>

#include "field.h"
#include "ops.h"
#include "rop.h"

namespace zrva32 {
namespace {

// The ways CombineByte can treat a byte. Copy, KeyK and PatInvert have rules of their own for ink;
// Generic leaves the result to the operator from InkRopTable.
enum class Fill : BYTE { Nop, Invert, Copy, KeyK, PatInvert, Generic };

// Blackness and whiteness share the copy way, so what they paint is decided by the tiles handed in
// and not by a constant here.
constexpr std::array<RopWay<Fill>, 17> kFills{{
    {kDstInvert, Fill::Invert}, {kBlackness, Fill::Copy}, {kPatCopy, Fill::Copy}, {kWhiteness, Fill::Copy},
    {kDandP, Fill::KeyK}, {kPatInvert, Fill::PatInvert},
    {0x000500A9, Fill::Generic}, {0x000A0329, Fill::Generic}, {0x000F0001, Fill::Generic},
    {0x00500325, Fill::Generic}, {0x005F00E9, Fill::Generic}, {kDandPInk, Fill::Generic},
    {0x00A50065, Fill::Generic}, {0x00AF0229, Fill::Generic}, {0x00F50225, Fill::Generic},
    {0x00FA0089, Fill::Generic}, {kNop, Fill::Nop},
}};

Fill FillOf(DWORD rop3) { return WayOf(kFills, rop3, Fill::Nop); }

BYTE Select(BYTE on, BYTE off, BYTE h) { return static_cast<BYTE>((on & h) | (off & ~h)); }

// One byte of the four planes. h: hatch-line pixels (0xFF without a hatch).
void CombineByte(Fill fill, RopOperator f, const std::array<BYTE*, kPlanes>& d, const std::array<BYTE, kPlanes>& p,
                 const std::array<BYTE, kPlanes>& b, BYTE h, bool hatched, bool transparent) {
    switch (fill) {
        case Fill::Nop: return;
        case Fill::Invert:
            for (BYTE* v : d) *v = static_cast<BYTE>(~*v);
            return;
        case Fill::Copy:
            // Between the lines of a transparent hatch the old byte is written back; an opaque
            // hatch puts the background tile there.
            for (int i = 0; i < kPlanes; ++i)
                *d[i] = !hatched ? p[i] : Select(p[i], transparent ? *d[i] : b[i], h);
            return;
        case Fill::KeyK: {
            // K ink of the pattern replaces the colour inks under it.
            BYTE l = p[kPlaneK];
            // l is the K ink that will really be laid down, after the hatch. It has to be final
            // before the colour planes are cleared, or ink would vanish where no K arrives.
            if (hatched) l = transparent ? static_cast<BYTE>(p[kPlaneK] & h) : Select(p[kPlaneK], b[kPlaneK], h);
            for (int i = 0; i < kPlaneK; ++i) *d[i] = static_cast<BYTE>(*d[i] & ~l);
            *d[kPlaneK] = static_cast<BYTE>(*d[kPlaneK] | l);
            return;
        }
        case Fill::PatInvert:
            for (int i = 0; i < kPlanes; ++i) {
                const BYTE pp = (hatched && !transparent) ? Select(p[i], b[i], h) : p[i];
                BYTE r = static_cast<BYTE>(*d[i] ^ pp);
                // K takes the complement of the exclusive or: a pixel with K on both sides or on
                // neither ends with K, one with K on a single side ends without. The colour planes
                // keep the plain result.
                if (i == kPlaneK) r = static_cast<BYTE>(~r);
                *d[i] = (hatched && transparent) ? Select(r, *d[i], h) : r;
            }
            return;
        case Fill::Generic:
            for (int i = 0; i < kPlanes; ++i) {
                // The source operand is 0 because a fill has no source. The pattern goes in as the
                // third operand, already mixed with the background if the hatch is opaque.
                if (!hatched)
                    *d[i] = f(*d[i], 0, p[i]);
                else if (transparent)
                    *d[i] = Select(f(*d[i], 0, p[i]), *d[i], h);
                else
                    *d[i] = f(*d[i], 0, Select(p[i], b[i], h));
            }
            return;
    }
}

// The pixels of the span in byte k of a row (for the hatch evaluation).
BYTE SpanBits(const PatternRect& r, LONG k) {
    // For x = 13, width = 7 and firstByte = 1 the span is pixels 13 to 19: byte 0 gives 0x07 and
    // byte 1 gives 0xF0.
    const LONG first = r.x, last = r.x + r.width;  // exclusive
    BYTE used = 0;
    for (int b = 0; b < 8; ++b) {
        const LONG px = 8 * (r.firstByte + k) + b;
        if (px >= first && px < last) used |= kPixelMask[b];
    }
    return used;
}

}  // namespace

// r is taken by value, so stepping the lanes here leaves the caller's tile position as it was and
// the same rectangle can be used for another fill.
void FillPatternRect(PatternRect r, DWORD rop3) {
    const Fill fill = FillOf(rop3);
    if (fill == Fill::Nop || r.height <= 0 || r.lastByte < r.firstByte) return;
    const RopOperator f = InkRopTable(rop3);
    // Inversion uses no pattern, so a hatch does not limit it.
    const bool hatched = static_cast<bool>(r.hatch) && fill != Fill::Invert;
    // A span inside one byte works too: leftBits 2 and rightBits 5 keep 0xC0 and 0x07, which do
    // not overlap, so the two restores do not disturb each other.
    const SpanEdges edges = SpanEdges::ForBits(r.leftBits, r.rightBits);
    const LONG n = r.lastByte - r.firstByte + 1;
    for (LONG j = 0; j < r.height; ++j) {
        std::array<BYTE*, kPlanes> row{};
        std::array<SavedEdges, kPlanes> saved{};
        for (int i = 0; i < kPlanes; ++i) {
            // The planes start at row 0 and byte 0 of the band, so row and first byte are added
            // here. The cast widens the product before it is formed.
            row[i] = r.planes[i] + static_cast<ptrdiff_t>(r.y + j) * r.stride + r.firstByte;
            saved[i].Save(edges, row[i], row[i] + n - 1);
        }
        const BYTE hatchRow = hatched ? r.hatch.RowBits(r.y + j) : 0;
        r.lanes.StartRow();
        for (LONG k = 0; k < n; ++k) {
            std::array<BYTE, kPlanes> p{}, b{};
            std::array<BYTE*, kPlanes> d{};
            for (int i = 0; i < kPlanes; ++i) {
                p[i] = r.lanes.At(r.foreground, i);
                // Background tiles are read for an opaque hatch only; otherwise b stays 0 and is
                // not used.
                b[i] = hatched && !r.transparent ? r.lanes.At(r.background, i) : 0;
                d[i] = row[i] + k;
            }
            // The hatch is placed by band pixel and not by the rectangle's corner, so adjoining
            // rectangles with the same origin continue one hatch.
            const BYTE h = hatched ? r.hatch.LineBits(hatchRow, 8 * (r.firstByte + k), SpanBits(r, k)) : 0xFF;
            CombineByte(fill, f, d, p, b, h, hatched, r.transparent);
            r.lanes.NextByte();
        }
        // Puts back the neighbours' pixels that the whole-byte writes changed; it needs the same
        // first and last byte as the save.
        for (int i = 0; i < kPlanes; ++i) saved[i].Restore(edges, row[i], row[i] + n - 1);
        r.lanes.NextRow();
    }
}

namespace fillblk {
constexpr size_t kPlanesAt = 0, kForeground = 16, kBackground = 32, kX = 48, kY = 52, kFirstByte = 56,
                 kLeftBits = 60, kRightBits = 64, kLastByte = 68, kWidth = 72, kHeight = 76, kStride = 80,
                 kTransparent = 84, kHatchShift = 92;
}  // namespace fillblk

// Unpacks the fill block into a PatternRect. Tile stepping and hatch scale come from the CDT
// record, the hatch's vertical shift from the fill block, and its mask and origin from the
// arguments.
DWORD CDTtoCDB32(DWORD fillAddress, DWORD rop3, DWORD cdtRecord, DWORD hatchYOrigin, DWORD hatch) {
    const BYTE* blk = Flat(fillAddress);
    const BYTE* cdtRec = Flat(cdtRecord);
    PatternRect r;
    r.planes = PlanesAt(blk, fillblk::kPlanesAt);
    r.foreground = TilesAt(blk, fillblk::kForeground);
    r.background = TilesAt(blk, fillblk::kBackground);
    r.x = GetLong(blk, fillblk::kX);
    r.y = GetLong(blk, fillblk::kY);
    r.firstByte = GetLong(blk, fillblk::kFirstByte);
    r.leftBits = GetLong(blk, fillblk::kLeftBits);
    r.rightBits = GetLong(blk, fillblk::kRightBits);
    r.lastByte = GetLong(blk, fillblk::kLastByte);
    r.width = GetLong(blk, fillblk::kWidth);
    r.height = GetLong(blk, fillblk::kHeight);
    r.stride = GetLong(blk, fillblk::kStride);
    r.transparent = Get32(blk, fillblk::kTransparent) != 0;
    r.lanes = LanesFromCdt(cdtRec);
    r.hatch.mask = Flat(hatch);
    r.hatch.magnification = Hatch::MagnificationFor(GetLong(cdtRec, cdt::kHatchScale));
    r.hatch.yOrigin = static_cast<LONG>(hatchYOrigin);
    r.hatch.verticalShift = GetLong(blk, fillblk::kHatchShift);
    FillPatternRect(r, rop3);
    return 0;
}

}  // namespace zrva32
