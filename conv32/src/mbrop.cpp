// Rows of a 24-bit source combined with a 24-, 8- or 1-bit memory bitmap and a solid brush; rows
// may be laid out in 64 KB segments.
#include <cstring>

#include "field.h"
#include "ops.h"
#include "planes.h"
#include "rop.h"

namespace zrva32 {
namespace {

namespace mb {
// Both segment records are six dwords long: the destination's runs from 40 up to kLastByte at 64,
// the source's from 80 up to kBrush at 104.
constexpr size_t kX = 0, kDstRowNo = 4, kSrcRowNo = 12, kWidth = 16, kHeight = 20, kKey = 24, kRop = 28,
                 kDstBits = 32, kDstStride = 36, kDstSeg = 40, kSrcStride = 76, kSrcSeg = 80, kLastByte = 64,
                 kLeftBits = 68, kRightBits = 72, kBrush = 104;
}  // namespace mb

// A row walker over plain or segmented memory. Segment fields, relative to seg: base, flag,
// (unused), rows per segment, segment offset, first row.
struct RowWalker {
    BYTE* row;
    DWORD rowNo;
    DWORD stride;
    bool segmented;
    DWORD base, perSegment, segOffset;

    // The first row's address comes ready made from seg + 20; base and segOffset are used only
    // once Next crosses into another segment.
    static RowWalker At(const BYTE* block, size_t seg, size_t strideAt, size_t rowNoAt) {
        RowWalker w{};
        w.row = FlatAt(block, seg + 20);
        w.rowNo = Get32(block, rowNoAt);
        w.stride = Get32(block, strideAt);
        w.segmented = Get32(block, seg + 4) != 0;
        w.base = Get32(block, seg);
        w.perSegment = Get32(block, seg + 12);
        w.segOffset = Get32(block, seg + 16);
        return w;
    }
    // rowNo counts from the start of the bitmap, not of the call, so segment ends are found
    // wherever drawing begins. With 100 rows per segment, going from row 99 to 100 jumps to base +
    // segOffset + 0x10000, while 100 to 101 just adds the stride.
    void Next() {
        ++rowNo;
        // No segment holds zero rows; such a layout is taken as unsegmented.
        if (segmented && perSegment != 0 && rowNo % perSegment == 0) {
            segOffset += 0x10000;
            row = Flat(base + segOffset);
        } else {
            row += stride;
        }
    }
};

// The weights add up to 100, so white stays 255; the division truncates, and pure red gives 7650 /
// 100 = 76.
BYTE Grey(const BYTE* bgr) { return static_cast<BYTE>((30 * bgr[2] + 59 * bgr[1] + 11 * bgr[0]) / 100); }

void Row24(BYTE* d, const BYTE* s, DWORD width, DWORD rop3, const BYTE* brush) {
    if (rop3 == kSrcCopy) {
        std::memcpy(d, s, size_t{width} * 3);
        return;
    }
    const RopOperator f = RgbRopTable(rop3);
    // The brush repeats every three bytes, so its bytes must be in the same channel order as the
    // pixels.
    for (size_t i = 0; i < size_t{width} * 3; ++i) d[i] = f(d[i], s[i], brush[i % 3]);
}

void Row8(BYTE* d, const BYTE* s, DWORD width, DWORD rop3, BYTE brush) {
    const RopOperator f = RgbRopTable(rop3);
    for (DWORD i = 0; i < width; ++i) {
        const BYTE g = Grey(s + 3 * size_t{i});
        d[i] = rop3 == kSrcCopy ? g : f(d[i], g, brush);
    }
}

void Row1(BYTE* d, const BYTE* s, const BYTE* block, BYTE brush) {
    const DWORD width = Get32(block, mb::kWidth);
    const DWORD key = Get32(block, mb::kKey);
    const DWORD rop3 = Get32(block, mb::kRop);
    const DWORD lastByte = Get32(block, mb::kLastByte);
    // Only the first byte starts inside. With first = 3 and width 7, byte 0 takes pixels 0 to 4 in
    // bits 3 to 7, and byte 1 takes pixels 5 and 6.
    const LONG first = static_cast<LONG>(Get32(block, mb::kX) & 7);
    const SpanEdges edges = SpanEdges::ForBits(static_cast<LONG>(Get32(block, mb::kLeftBits)),
                                              static_cast<LONG>(Get32(block, mb::kRightBits)));
    SavedEdges saved;
    // Must come before the loop, which overwrites whole bytes, including the neighbours' pixels in
    // both edge bytes.
    saved.Save(edges, d, d + lastByte);
    const RopOperator f = RgbRopTable(rop3);
    DWORD pixel = 0;
    for (DWORD k = 0; k <= lastByte; ++k) {
        BYTE bits = 0;
        for (int b = (k == 0 ? first : 0); b < 8 && pixel < width; ++b, ++pixel) {
            const BYTE* p = s + 3 * size_t{pixel};
            // The first byte in memory goes to bits 16 to 23, so bytes 10 20 30 (hex) compare as
            // 0x102030. A key with a nonzero top byte matches no pixel.
            const DWORD value = DWORD{p[0]} << 16 | DWORD{p[1]} << 8 | p[2];
            if (value == key) bits |= kPixelMask[b];
        }
        d[k] = rop3 == kSrcCopy ? bits : f(d[k], bits, brush);
    }
    saved.Restore(edges, d, d + lastByte);
}

}  // namespace

DWORD MB24andSBtoMB32(DWORD blockAddress) {
    const BYTE* block = Flat(blockAddress);
    const DWORD width = Get32(block, mb::kWidth);
    const DWORD height = Get32(block, mb::kHeight);
    const DWORD rop3 = Get32(block, mb::kRop);
    const DWORD bits = Get32(block, mb::kDstBits);
    // One dword per channel, of which the low byte counts. The 8-bit and 1-bit destinations have a
    // single channel and take the middle value.
    const BYTE brush[3] = {static_cast<BYTE>(Get32(block, mb::kBrush)), static_cast<BYTE>(Get32(block, mb::kBrush + 4)),
                           static_cast<BYTE>(Get32(block, mb::kBrush + 8))};
    RowWalker dst = RowWalker::At(block, mb::kDstSeg, mb::kDstStride, mb::kDstRowNo);
    RowWalker src = RowWalker::At(block, mb::kSrcSeg, mb::kSrcStride, mb::kSrcRowNo);
    for (DWORD y = 0; y < height; ++y) {
        if (bits == 24)
            Row24(dst.row, src.row, width, rop3, brush);
        else if (bits == 8)
            Row8(dst.row, src.row, width, rop3, brush[1]);
        else
            Row1(dst.row, src.row, block, brush[1]);
        // The walkers move only when another row follows, so no address past the last row is
        // formed.
        if (y + 1 < height) {
            dst.Next();
            src.Next();
        }
    }
    return 0;
}

}  // namespace zrva32
