// Stretched source bitmaps into the band: the colour module scales, converts and dithers the image
// into temporary planes, and the library merges those into the band under the raster operation.
#include <algorithm>
#include <array>
#include <cstring>

#include "cmsbind.h"
#include "dither.h"
#include "field.h"
#include "inkmix.h"
#include "ops.h"
#include "palette.h"
#include "planes.h"
#include "rop.h"
#include "zr/memory.h"

namespace zrva32 {
namespace {

namespace stmb {
// Byte offsets into the caller's parameter block. kTemp starts the 32-bit plane addresses, four
// bytes apart; kSrc and kVisible each start an x, y, width, height group of 32-bit values.
constexpr size_t kPlanesAt = 0, kFore = 16, kBack = 32, kTemp = 48, kX = 64, kY = 68, kWidth = 72, kHeight = 76,
                 kSrc = 80, kStride = 96, kRowDirection = 100, kBits = 108, kXRes = 112, kYRes = 116, kXOrigin = 120,
                 kYOrigin = 124, kRop = 128, kTransparent = 132, kSrcHeight = 136, kSrcWidth = 140, kTransform = 144,
                 kVisible = 148;
}  // namespace stmb

// The library-wide grey ramp (entry i = i, i, i, 0), a constant so that calls stay reentrant.
constexpr std::array<BYTE, 1024> kGreyRamp = [] {
    std::array<BYTE, 1024> t{};
    for (int i = 0; i < 256; ++i) t[4 * i] = t[4 * i + 1] = t[4 * i + 2] = static_cast<BYTE>(i);
    return t;
}();

struct Rect {
    LONG left, top, right, bottom;
};

// The block's geometry after the vertical doubling of unequal resolutions.
struct Placement {
    LONG x, y, width, height;  // destination
    LONG vx, vy, vw, vh;       // visible rectangle
    bool doubled;
};

// Reads the geometry once, so that conversion and merge both count in the same, possibly doubled,
// rows.
Placement ReadPlacement(const BYTE* b) {
    Placement p{GetLong(b, stmb::kX),
                GetLong(b, stmb::kY),
                GetLong(b, stmb::kWidth),
                GetLong(b, stmb::kHeight),
                GetLong(b, stmb::kVisible),
                GetLong(b, stmb::kVisible + 4),
                GetLong(b, stmb::kVisible + 8),
                GetLong(b, stmb::kVisible + 12),
                false};
    p.doubled = Get32(b, stmb::kXRes) != Get32(b, stmb::kYRes);
    // Only vertical values double: y 10 and height 5 become 20 and 10, while x and width stay.
    if (p.doubled) p.y *= 2, p.height *= 2, p.vy *= 2, p.vh *= 2;
    return p;
}

// 24-bit images carry no colour table, hence 0. The all-ones value marks an unsupported depth and
// must be tested before the count is used as a size.
DWORD ColourCount(DWORD bits) {
    switch (bits) {
        case 1:
            return 2;
        case 4:
            return 16;
        case 8:
            return 256;
        case 24:
            return 0;
        default:
            return 0xFFFFFFFF;
    }
}

// Rows are padded to 4 bytes: 33 pixels at 1 bit take 8 bytes, 9 pixels at 4 bits take 8, and 5
// pixels at 24 bits take 15, rounded to 16.
size_t SourceRowSize(DWORD b, DWORD w) {
    if (b == 1) return (size_t{w} + 31) / 32 * 4;
    if (b == 4) return (size_t{w} + 7) / 8 * 4;
    return (size_t{w} * b / 8 + 3) / 4 * 4;
}

// The image header handed to the colour module, with its colour table in red, green, blue order.
class ImageHeader {
public:
    ImageHeader(const BYTE* b, const BYTE* table, DWORD colours) {
        const size_t bytes = 40 + 4 * size_t{colours};
        // GPTR gives fixed, zeroed memory, so the handle doubles as the pointer and the header
        // fields not set below stay zero. On failure data() is null, which callers must test.
        handle_ = GlobalAlloc(GPTR, bytes);
        data_ = static_cast<BYTE*>(handle_);
        if (!data_) return;
        const LONG height = GetLong(b, stmb::kSrcHeight);
        Put32(data_, 0, 40);
        Put32(data_, 4, Get32(b, stmb::kSrcWidth));
        // In a bitmap header a positive height means the bottom row is stored first and a negative
        // one the top row. A negative row direction therefore gives a positive height, matching
        // the pointer from FirstStoredRow.
        Put32(data_, 8, static_cast<DWORD>(GetLong(b, stmb::kRowDirection) < 0 ? height : -height));
        data_[12] = 1;
        data_[14] = static_cast<BYTE>(Get32(b, stmb::kBits));
        data_[15] = static_cast<BYTE>(Get32(b, stmb::kBits) >> 8);
        // Without a table the entries stay zero.
        for (DWORD i = 0; table && i < colours; ++i) {
            BYTE* e = data_ + 40 + 4 * i;
            // Bytes 0 and 2 change places; the grey ramp is unaffected because they are equal
            // there.
            e[0] = table[4 * i + 2], e[1] = table[4 * i + 1], e[2] = table[4 * i], e[3] = table[4 * i + 3];
        }
    }
    ~ImageHeader() {
        if (handle_) GlobalFree(handle_);
    }
    // The destructor frees the block, so a copy would free it twice.
    ImageHeader(const ImageHeader&) = delete;
    ImageHeader& operator=(const ImageHeader&) = delete;
    BYTE* data() const { return data_; }

private:
    HGLOBAL handle_ = nullptr;
    BYTE* data_ = nullptr;
};

// The first stored row of the source, whichever way the rows run.
const BYTE* FirstStoredRow(const BYTE* b, DWORD bitsAddress) {
    const BYTE* bits = Flat(bitsAddress);
    // With a negative direction the given address is that of the row stored last, so step back h -
    // 1 rows. For 100 rows of 16 bytes that is 1584 bytes.
    if (GetLong(b, stmb::kRowDirection) < 0) {
        const LONG h = GetLong(b, stmb::kSrcHeight);
        bits -= static_cast<ptrdiff_t>(h - 1) *
                static_cast<ptrdiff_t>(SourceRowSize(Get32(b, stmb::kBits), Get32(b, stmb::kSrcWidth)));
    }
    return bits;
}

// The block holds a corner and a size, the module takes edges: x 10 with width 20 becomes left 10,
// right 30.
RECTL SourceRect(const BYTE* b) {
    const LONG sx = GetLong(b, stmb::kSrc), sy = GetLong(b, stmb::kSrc + 4);
    return RECTL{sx, sy, sx + GetLong(b, stmb::kSrc + 8), sy + GetLong(b, stmb::kSrc + 12)};
}

// Calls ordinal 7 (four planes) or 9 (K alone) of the colour module.
void Convert(const BYTE* b, const BYTE* bits, BYTE* header, RECTL src, RECTL dst, RECTL vis, PlaneDescriptor planes,
             DitherRecord dither, bool four) {
    const HCOLORTRANSFORM transform =
        reinterpret_cast<HCOLORTRANSFORM>(static_cast<uintptr_t>(Get32(b, stmb::kTransform)));
    LPVOID source = const_cast<BYTE*>(bits);
    if (four && Cms().stretchToPlanes)
        Cms().stretchToPlanes(transform, source, header, &src, &dst, &planes, &vis, &dither, 0);
    else if (!four && Cms().stretchToGray)
        Cms().stretchToGray(transform, source, header, &src, &dst, &planes, &vis, &dither, 0);
}

PlaneDescriptor Descriptor(const BYTE* b, LONG width, LONG height, bool four) {
    PlaneDescriptor d{};
    d.width = width;
    d.lines = height;
    // Rows round up to whole bytes, 13 pixels to 2 bytes, with no further padding. MergeIntoBand
    // steps through the temporary planes by this same size.
    d.rowSize = (width + 7) >> 3;
    d.planeCount = four ? 4 : 1;
    d.one = 1;
    // For K alone only the K slot is set; the other plane pointers stay null.
    for (int i = four ? 0 : kPlaneK; i < kPlanes; ++i) d.plane[i] = FlatAt(b, stmb::kTemp + 4 * i);
    return d;
}

// Phases of the converted planes, written into the caller's record and into the module's copy.
DitherRecord Phased(BYTE* record, bool four, LONG x, LONG y) {
    for (int i = four ? 0 : kPlaneK; i < kPlanes; ++i) {
        const FlatDitherPlane p = FlatDitherPlane::Read(record, i);
        SetDitherPhases(record, i, static_cast<DWORD>(Phase(x, static_cast<LONG>(p.width))),
                        static_cast<DWORD>(Phase(y, static_cast<LONG>(p.height))));
    }
    return NativeDitherRecord(record);
}

enum class Merge : BYTE { None, Copy, Source, SrcAnd, SrcPaint, SrcInvert, MergePaint, KeySource, Pattern };

// With K alone there are no colour planes to treat separately, so most source operations reduce to
// applying the operator to one plane. Codes not listed here give None: the image is still
// converted, but the band is left as it was.
Merge MergeOf(DWORD rop3, bool four) {
    switch (rop3) {
        case kSrcCopy:
            return Merge::Copy;
        case kNotSrcErase:
        case kNotSrcCopy:
        case kSrcErase:
            return Merge::Source;
        case kSrcAnd:
            return four ? Merge::SrcAnd : Merge::Source;
        case kSrcPaint:
            return four ? Merge::SrcPaint : Merge::Source;
        case kSrcInvert:
            return four ? Merge::SrcInvert : Merge::Source;
        case kMergePaint:
            return four ? Merge::MergePaint : Merge::Source;
        case kPSDPSxax:
        case kDSPDxax:
            return four ? Merge::KeySource : Merge::Pattern;
        case kMergeCopy:
        case kPatPaint:
            return Merge::Pattern;
        default:
            return Merge::None;
    }
}

// Takes each bit from on where m is 1 and from off where it is 0: on 0xF0, off 0x0F and m 0xCC
// give 0xC3.
BYTE Select(BYTE on, BYTE off, BYTE m) {
    return static_cast<BYTE>((on & m) | (off & ~m));
}

struct MergeJob {
    Merge merge;
    RopOperator f;
    bool four, oneBitSource, transparent;
    int firstPlane;
};

// Merges one byte column, eight pixels, across the planes. The bytes of the planes come together
// because some ways let one plane decide the others. Bits outside the span may change here; the
// caller puts them back.
void MergeByte(const MergeJob& job, PlaneBytes& d, const PlaneBytes& s, const PlaneBytes& p, const PlaneBytes& bg,
               BYTE h, bool hatched) {
    const int first = job.firstPlane;
    switch (job.merge) {
        case Merge::None:
            return;
        case Merge::Copy:
            for (int i = first; i < kPlanes; ++i) d[i] = s[i];
            return;
        case Merge::SrcAnd:
            // A one-bit source is keyed by its K byte alone; deeper sources go on to the plain
            // operator.
            if (job.oneBitSource) {
                KeyBlack(d, s[kPlaneK]);
                return;
            }
            [[fallthrough]];
        case Merge::Source:
            // The codes that come here do not depend on the pattern, so 0 will do for it. For
            // SRCAND the ink operator is D or S: 0x0F with 0xF0 gives 0xFF.
            for (int i = first; i < kPlanes; ++i) d[i] = job.f(d[i], s[i], 0);
            return;
        case Merge::SrcPaint:
            SrcPaint(d, s, job.f);
            return;
        case Merge::SrcInvert:
            // The ink operator for this code is NOT (D xor S). Inverting the colour planes first
            // leaves D xor S in them, while K gets the full operator. A blank source over a blank
            // band thus gives no colour ink and solid K, which is the black that white xor white
            // makes.
            for (int i = 0; i < kPlaneK; ++i) d[i] = static_cast<BYTE>(~d[i]);
            for (int i = 0; i < kPlanes; ++i) d[i] = job.f(d[i], s[i], 0);
            return;
        case Merge::MergePaint:
            MergePaint(d, s);
            return;
        case Merge::KeySource:
            // The source's K byte acts as a mask for all planes. For kPSDPSxax the ink operator
            // gives the pattern where K is 1 and keeps the band where it is 0; for kDSPDxax it is
            // the reverse. With a hatch, each plane uses its own source byte instead.
            if (!hatched) {
                for (int i = 0; i < kPlanes; ++i) d[i] = job.f(d[i], s[kPlaneK], p[i]);
                return;
            }
            [[fallthrough]];
        case Merge::Pattern:
            // A transparent hatch leaves the band alone where the mask bit is 0. An opaque one
            // applies the operator everywhere, with the background tile as the pattern there.
            for (int i = first; i < kPlanes; ++i) {
                if (!hatched)
                    d[i] = job.f(d[i], s[i], p[i]);
                else if (job.transparent)
                    d[i] = Select(job.f(d[i], s[i], p[i]), d[i], h);
                else
                    d[i] = job.f(d[i], s[i], Select(p[i], bg[i], h));
            }
            return;
    }
}

// Merges the temporary planes into the band over the visible rectangle.
void MergeIntoBand(const BYTE* b, const Placement& pl, const PlaneDescriptor& temp, const BYTE* cdtRecord,
                   const BYTE* hatchMask, const MergeJob& job) {
    if (job.merge == Merge::None || pl.vw <= 0 || pl.vh <= 0) return;
    const Planes band = PlanesAt(b, stmb::kPlanesAt);
    const Tiles fore = TilesAt(b, stmb::kFore), back = TilesAt(b, stmb::kBack);
    const LONG stride = GetLong(b, stmb::kStride);
    // Bytes touched per row, partial ones included: vx 13 and vw 10 give (5 + 10 + 7) >> 3 = 2,
    // bytes 1 and 2.
    const LONG n = ((pl.vx & 7) + pl.vw + 7) >> 3;
    const LONG bandByte = pl.vx >> 3;
    // The image was converted at bit offset x & 7, so temporary and band bytes line up without
    // shifting. With x 13 and vx 30, band byte 3 pairs with temporary byte 2.
    const LONG tempByte = bandByte - (pl.x >> 3);
    // An image starting above the band has its rows above 0 cut off, so temporary row 0 is band
    // row 0; otherwise it is band row y. This must agree with the rectangles built in
    // StretchToBand.
    const LONG tempRow0 = std::max<LONG>(pl.y, 0);
    const bool patterned = job.merge == Merge::Pattern || job.merge == Merge::KeySource;
    // The lanes are set up and stepped for every merge, even one that ignores the pattern, so the
    // record has to be valid for plain copies too.
    TileLanes lanes = LanesFromCdt(cdtRecord);
    Hatch hatch;
    // Without a mask, or for merges that use no pattern, the hatch keeps its default state and the
    // test below decides the path.
    if (patterned && hatchMask) {
        hatch.mask = hatchMask;
        hatch.magnification = Hatch::MagnificationFor(GetLong(cdtRecord, cdt::kHatchScale));
        hatch.xOrigin = GetLong(b, stmb::kXOrigin);
        hatch.yOrigin = GetLong(b, stmb::kYOrigin);
        hatch.verticalShift = pl.doubled ? 1 : 0;
    }
    const bool hatched = static_cast<bool>(hatch);
    const SpanEdges edges = SpanEdges::ForSpan(pl.vx, pl.vx + pl.vw);
    for (LONG j = 0; j < pl.vh; ++j) {
        const LONG row = pl.vy + j;
        BYTE* d[kPlanes] = {};
        const BYTE* s[kPlanes] = {};
        SavedEdges saved[kPlanes];
        for (int i = job.firstPlane; i < kPlanes; ++i) {
            d[i] = band[i] + static_cast<ptrdiff_t>(row) * stride + bandByte;
            s[i] = temp.plane[i] + static_cast<ptrdiff_t>(row - tempRow0) * temp.rowSize + tempByte;
            // The merge writes whole bytes, so the first and last are saved before it and the
            // pixels outside the span restored after the row. With vx 13, the five left pixels of
            // band byte 1 must survive.
            saved[i].Save(edges, d[i], d[i] + n - 1);
        }
        const BYTE hatchRow = hatched ? hatch.RowBits(row) : 0;
        lanes.StartRow();
        for (LONG k = 0; k < n; ++k) {
            PlaneBytes dv{}, sv{}, pv{}, bv{};
            for (int i = job.firstPlane; i < kPlanes; ++i) {
                dv[i] = d[i][k];
                sv[i] = s[i][k];
                pv[i] = lanes.At(fore, i);
                bv[i] = hatched && !job.transparent ? lanes.At(back, i) : 0;
            }
            const BYTE h = hatched ? hatch.LineBits(hatchRow, 8 * (bandByte + k)) : 0xFF;
            MergeByte(job, dv, sv, pv, bv, h, hatched);
            // Written back only after the whole merge, since the result of one plane may depend on
            // the old bytes of another.
            for (int i = job.firstPlane; i < kPlanes; ++i) d[i][k] = dv[i];
            lanes.NextByte();
        }
        for (int i = job.firstPlane; i < kPlanes; ++i) saved[i].Restore(edges, d[i], d[i] + n - 1);
        lanes.NextRow();
    }
}

DWORD StretchToBand(bool four, DWORD stmbAddress, DWORD colorTable, DWORD bitsAddress, DWORD hatchAddress,
                    DWORD cdtRecord, DWORD adjust, DWORD adjustedTable, DWORD ditherAddress) {
    const BYTE* b = Flat(stmbAddress);
    const Placement pl = ReadPlacement(b);
    const DWORD bits = Get32(b, stmb::kBits);
    const DWORD colours = ColourCount(bits);
    // An unsupported depth leaves before anything is written. The return value is 0 on success as
    // well, so it does not tell the two apart.
    if (colours == 0xFFFFFFFF) return 0;
    const BYTE* table = Flat(colorTable);
    // Only the K path supplies a default table, and only at 8 bits. It comes before the adjustment
    // so that the ramp is adjusted like a caller's table.
    if (!four && bits == 8 && !table) table = kGreyRamp.data();
    // The adjusted colours go to the caller's buffer, so the constant ramp and the caller's own
    // table are only read.
    if (table && adjust && colours) {
        AdjustPalette(table, colours, Flat(adjust), Flat(adjustedTable));
        table = Flat(adjustedTable);
    }
    ImageHeader header(b, table, colours);
    if (!header.data()) return 0;

    // The image keeps its bit offset within a byte and any negative top. For x 13, y -5, width 100
    // and height 40 the destination is left 5, top -5, right 105, bottom 35.
    const LONG x7 = pl.x & 7, top = std::min<LONG>(pl.y, 0);
    const RECTL dst{x7, top, x7 + pl.width, pl.height + top};
    RECTL vis;
    // The visible rectangle in the same coordinates as dst: with x 13 and vx 30, left is 17 + 5 =
    // 22. For a negative y, the band row is already the temporary row.
    vis.left = (pl.vx - pl.x) + x7;
    vis.top = pl.y >= 0 ? pl.vy - pl.y : pl.vy;
    vis.right = vis.left + pl.vw;
    vis.bottom = vis.top + pl.vh;
    BYTE* record = Flat(ditherAddress);
    const DitherRecord dither = Phased(record, four, pl.vx, GetLong(b, stmb::kYOrigin) + pl.vy);
    // The row width includes the x7 leading pixels, so the shifted image still fits. The caller's
    // temporary planes must be large enough for these rows.
    const PlaneDescriptor temp = Descriptor(b, x7 + pl.width, pl.height, four);
    // Conversion has to finish before the merge, which reads the temporary planes as its source.
    Convert(b, FirstStoredRow(b, bitsAddress), header.data(), SourceRect(b), dst, vis, temp, dither, four);

    MergeJob job{};
    job.four = four;
    job.merge = MergeOf(Get32(b, stmb::kRop), four);
    job.f = InkRopTable(Get32(b, stmb::kRop));
    job.oneBitSource = bits == 1;
    job.transparent = Get32(b, stmb::kTransparent) != 0;
    job.firstPlane = four ? 0 : kPlaneK;
    MergeIntoBand(b, pl, temp, Flat(cdtRecord), Flat(hatchAddress), job);
    return 0;
}

}  // namespace

// The four-plane entry; the unnamed argument is ignored.
DWORD StMBtoCDB32(DWORD stmbAddress, DWORD colorTable, DWORD bits, DWORD hatch, DWORD cdtRecord, DWORD adjust,
                  DWORD adjustedTable, DWORD, DWORD dither) {
    return StretchToBand(true, stmbAddress, colorTable, bits, hatch, cdtRecord, adjust, adjustedTable, dither);
}

// The K-only entry: the same path, but it reads and writes just the K plane of the band.
DWORD StMBtoMDB32(DWORD stmbAddress, DWORD colorTable, DWORD bits, DWORD hatch, DWORD cdtRecord, DWORD adjust,
                  DWORD adjustedTable, DWORD, DWORD dither) {
    return StretchToBand(false, stmbAddress, colorTable, bits, hatch, cdtRecord, adjust, adjustedTable, dither);
}

// Only converts into the temporary planes and does not touch the band, so the merge is left to the
// caller. Mode 2 converts four planes, any other mode K alone.
DWORD Rop_StMBtoCDB32(DWORD stmbAddress, DWORD bitsAddress, DWORD ditherAddress, DWORD mode) {
    const BYTE* b = Flat(stmbAddress);
    const bool four = mode == 2;
    LONG y = GetLong(b, stmb::kY), height = GetLong(b, stmb::kHeight);
    if (Get32(b, stmb::kXRes) != Get32(b, stmb::kYRes)) y *= 2, height *= 2;
    const LONG x = GetLong(b, stmb::kX), width = GetLong(b, stmb::kWidth);
    // No colour table is passed, so the header is just its 40 bytes.
    ImageHeader header(b, nullptr, 0);
    if (!header.data()) return 0;
    BYTE* record = Flat(ditherAddress);
    const DitherRecord dither = Phased(record, four, x - GetLong(b, stmb::kXOrigin), GetLong(b, stmb::kYOrigin) + y);
    // Unlike in StretchToBand, the image starts at bit 0 of the temporary planes, without the x &
    // 7 offset, and the whole of it counts as visible.
    const RECTL whole{0, 0, width, height};
    Convert(b, FirstStoredRow(b, bitsAddress), header.data(), SourceRect(b), whole, whole,
            Descriptor(b, width, height, four), dither, four);
    return 0;
}

}  // namespace zrva32
