// A 1-bit bitmap on the colour band: its 0 and 1 pixels take two pattern colours, optionally
// combined with a brush and its hatch.
#include "field.h"
#include "inkmix.h"
#include "ops.h"
#include "planes.h"
#include "rop.h"

namespace zrva32 {
namespace {

namespace monoblk {
// The four plane or tile addresses of a group take 16 bytes, which is why the first groups lie 16
// apart.
constexpr size_t kPlanesAt = 0, kFore = 16, kBack = 32, kBrush = 48, kBrushBack = 64, kSource = 80, kHatch = 84,
                 kX = 88, kY = 92, kSourceBit = 96, kWidth = 104, kHeight = 108, kStride = 112, kSourceStride = 116,
                 kRop = 120, kSourceTransparent = 124, kHatchTransparent = 128, kLeftBits = 132, kRightBits = 136,
                 kLastByte = 140, kFirstByte = 144, kHatchYOrigin = 148, kFlagA = 152, kBrushFlag = 156,
                 kFlagB = 164, kRepeat = 168;
}  // namespace monoblk

// Takes the bits of on where m is 1 and those of off where it is 0.
BYTE Select(BYTE on, BYTE off, BYTE m) { return static_cast<BYTE>((on & m) | (off & ~m)); }

struct MonoCase {
    RopOperator f;
    DWORD rop3;
    bool brush, hatched, sourceTransparent, hatchTransparent, flagA, flagB;
};

// Combines one byte of the four planes. s0: pixels of the byte whose source bit is 0 (only
// pixels of the span); h: hatch-line pixels.
void Combine(const MonoCase& m, PlaneBytes& d, const PlaneBytes& a, const PlaneBytes& bk, const PlaneBytes& c,
             const PlaneBytes& bb, BYTE s0, BYTE h) {
    // The source as ink: 0 pixels take a, the rest bk. Pixels outside the span have s0 clear and
    // so take bk too, which does no harm because the caller restores the edge bits.
    PlaneBytes s{};
    for (int i = 0; i < kPlanes; ++i) s[i] = Select(a[i], bk[i], s0);
    const RopOperator f = m.f;
    if (!m.brush) {
        if (m.sourceTransparent) {
            // With a transparent source only the 0 pixels change, so a stands in for the source
            // and bk is not needed.
            for (int i = 0; i < kPlanes; ++i) d[i] = Select(f(d[i], a[i], 0), d[i], s0);
        } else if (m.rop3 == kSrcAnd) {
            // These three operations need all four planes at once and so cannot go through the
            // per-plane loop below. Here only the source's K matters.
            KeyBlack(d, s[kPlaneK]);
        } else if (m.rop3 == kSrcPaint) {
            SrcPaint(d, s, f);
        } else if (m.rop3 == kMergePaint) {
            MergePaint(d, s);
        } else {
            for (int i = 0; i < kPlanes; ++i) d[i] = f(d[i], s[i], 0);
        }
        return;
    }
    for (int i = 0; i < kPlanes; ++i) {
        BYTE& v = d[i];
        if (m.hatched) {
            // An opaque hatch has c on its lines and bb between them.
            const BYTE pattern = Select(c[i], bb[i], h);
            // Each transparent part narrows the pixels that may change: a transparent hatch to h,
            // a transparent source to s0, both to s0 & h. Elsewhere v is put back unchanged.
            if (!m.sourceTransparent && !m.hatchTransparent)
                v = f(v, s[i], pattern);
            else if (!m.sourceTransparent)
                v = Select(f(v, s[i], c[i]), v, h);
            else if (!m.hatchTransparent)
                v = Select(f(v, a[i], pattern), v, s0);
            else
                v = Select(f(v, a[i], c[i]), v, static_cast<BYTE>(s0 & h));
        } else if (m.sourceTransparent) {
            v = Select(f(v, a[i], c[i]), v, s0);
        } else if (m.rop3 == kPSDPSxax || m.rop3 == kDSPDxax) {
            // The K plane of the source serves as the mask for all four planes, so every ink makes
            // the same choice between brush and destination at a pixel.
            v = f(v, s[kPlaneK], c[i]);
        } else if (!m.flagA && m.flagB) {
            // The brush is removed at the 0 pixels, and the old ink is added to the source at
            // every pixel; the branch below adds it at the 0 pixels only. With s = 0, v = 0xFF and
            // s0 = 0x0F the source operand is 0xFF here and 0x0F there.
            v = f(v, static_cast<BYTE>(s[i] | v), static_cast<BYTE>(c[i] & ~s0));
        } else {
            v = f(v, static_cast<BYTE>(s[i] | (v & s0)), static_cast<BYTE>(c[i] & ~s0));
        }
    }
}

}  // namespace

DWORD MB1toCDB32(DWORD blockAddress, DWORD colorCdt, DWORD brushCdt) {
    const BYTE* blk = Flat(blockAddress);
    Planes planes = PlanesAt(blk, monoblk::kPlanesAt);
    const Tiles fore = TilesAt(blk, monoblk::kFore), back = TilesAt(blk, monoblk::kBack);
    const Tiles brush = TilesAt(blk, monoblk::kBrush), brushBack = TilesAt(blk, monoblk::kBrushBack);
    const BYTE* source = FlatAt(blk, monoblk::kSource);
    const LONG x = GetLong(blk, monoblk::kX), y = GetLong(blk, monoblk::kY);
    const LONG firstBit = GetLong(blk, monoblk::kSourceBit);
    const LONG width = GetLong(blk, monoblk::kWidth), height = GetLong(blk, monoblk::kHeight);
    const LONG stride = GetLong(blk, monoblk::kStride), sourceStride = GetLong(blk, monoblk::kSourceStride);
    const LONG leftBits = GetLong(blk, monoblk::kLeftBits) & 7;
    // Only the difference of the two byte numbers is used: the plane addresses already point at
    // the first byte of the span.
    const LONG n = GetLong(blk, monoblk::kLastByte) - GetLong(blk, monoblk::kFirstByte) + 1;
    const bool repeat = Get32(blk, monoblk::kRepeat) == 1;
    // Nothing is drawn for an empty span; past this point n is at least 1, so planes[i] + n - 1 is
    // a byte of the row.
    if (width <= 0 || height <= 0 || n <= 0) return 0;

    MonoCase m{};
    m.rop3 = Get32(blk, monoblk::kRop);
    m.f = InkRopTable(m.rop3);
    m.brush = Get32(blk, monoblk::kBrushFlag) == 1;
    m.sourceTransparent = Get32(blk, monoblk::kSourceTransparent) != 0;
    m.hatchTransparent = Get32(blk, monoblk::kHatchTransparent) != 0;
    m.flagA = Get32(blk, monoblk::kFlagA) != 0;
    m.flagB = Get32(blk, monoblk::kFlagB) != 0;

    TileLanes colours = LanesFromCdt(Flat(colorCdt));
    TileLanes brushLanes{};
    Hatch hatch;
    // Without a brush the hatch keeps its null mask, which makes m.hatched false, and the brush
    // record is not read.
    if (m.brush) {
        const BYTE* brushRecord = Flat(brushCdt);
        brushLanes = LanesFromCdt(brushRecord);
        hatch.mask = FlatAt(blk, monoblk::kHatch);
        hatch.magnification = Hatch::MagnificationFor(GetLong(brushRecord, cdt::kHatchScale));
        hatch.yOrigin = GetLong(blk, monoblk::kHatchYOrigin);
        // The same field that repeats source rows is the hatch's shift, so with a value of 1 both
        // advance once every two band rows.
        hatch.verticalShift = GetLong(blk, monoblk::kRepeat);
    }
    m.hatched = static_cast<bool>(hatch);
    const SpanEdges edges = SpanEdges::ForBits(leftBits, GetLong(blk, monoblk::kRightBits));

    for (LONG j = 0; j < height; ++j) {
        SavedEdges saved[kPlanes];
        // Taken before any byte of the row is written, since Combine works on whole bytes.
        for (int i = 0; i < kPlanes; ++i) saved[i].Save(edges, planes[i], planes[i] + n - 1);
        const BYTE hatchRow = m.hatched ? hatch.RowBits(y + j) : 0;
        colours.StartRow();
        brushLanes.StartRow();
        // The source has its own bit position, so it need not be aligned with the band. With
        // firstBit = 10 the first pixel is bit 2 of source[1], mask 0x20.
        LONG bit = firstBit, pixel = 0;
        for (LONG k = 0; k < n; ++k) {
            BYTE s0 = 0, used = 0;
            for (int b = (k == 0 ? leftBits : 0); b < 8 && pixel < width; ++b, ++pixel, ++bit) {
                // used marks the pixels that belong to the span, so that the hatch is evaluated
                // for those alone.
                used |= kPixelMask[b];
                if (!(source[bit >> 3] & kPixelMask[bit & 7])) s0 |= kPixelMask[b];
            }
            PlaneBytes d{}, a{}, bk{}, c{}, bb{};
            for (int i = 0; i < kPlanes; ++i) {
                d[i] = planes[i][k];
                a[i] = colours.At(fore, i);
                bk[i] = colours.At(back, i);
                if (m.brush) c[i] = brushLanes.At(brush, i), bb[i] = brushLanes.At(brushBack, i);
            }
            // x - leftBits is the leftmost pixel of the first byte: for x = 13 and leftBits = 5,
            // byte 0 starts at 8 and byte 1 at 16.
            const BYTE h = m.hatched ? hatch.LineBits(hatchRow, x - leftBits + 8 * k, used) : 0;
            Combine(m, d, a, bk, c, bb, s0, h);
            for (int i = 0; i < kPlanes; ++i) planes[i][k] = d[i];
            colours.NextByte();
            if (m.brush) brushLanes.NextByte();
        }
        for (int i = 0; i < kPlanes; ++i) {
            // The restore has to precede the stride step, because the edge bytes are found from
            // the current plane pointers.
            saved[i].Restore(edges, planes[i], planes[i] + n - 1);
            planes[i] += stride;
        }
        colours.NextRow();
        if (m.brush) brushLanes.NextRow();
        // When repeating, the source moves on after odd rows only: band rows 0 and 1 use source
        // row 0, rows 2 and 3 use source row 1.
        if (!repeat || (j & 1)) source += sourceStride;
    }
    return 0;
}

}  // namespace zrva32
