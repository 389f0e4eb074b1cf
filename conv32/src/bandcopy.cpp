// Copying, mirroring and filling band memory.
#include <algorithm>
#include <cstring>

#include "field.h"
#include "ops.h"
#include "planes.h"

namespace zrva32 {
namespace {

bool Bit(const BYTE* row, LONG b) { return (row[b >> 3] & kPixelMask[b & 7]) != 0; }
void SetBit(BYTE* row, LONG b, bool on) {
    if (on)
        row[b >> 3] |= kPixelMask[b & 7];
    else
        row[b >> 3] &= static_cast<BYTE>(~kPixelMask[b & 7]);
}

// Copies n source bits from the start of src into dst from bit offset o, each destination bit
// set or cleared to match.
void CopyBits(const BYTE* src, BYTE* dst, LONG o, LONG n) {
    if (o == 0) {
        std::memcpy(dst, src, static_cast<size_t>(n >> 3));
        if (n & 7) {
            const BYTE keep = kLeftOfMask[n & 7];
            dst[n >> 3] = static_cast<BYTE>((src[n >> 3] & keep) | (dst[n >> 3] & ~keep));
        }
        return;
    }
    for (LONG i = 0; i < n; ++i) SetBit(dst, o + i, Bit(src, i));
}

// ORs source bits right-1 down to left into dst from bit offset o.
void MirrorBits(const BYTE* src, LONG left, LONG right, BYTE* dst, LONG o) {
    for (LONG b = right - 1, i = 0; b >= left; --b, ++i)
        if (Bit(src, b)) dst[(o + i) >> 3] |= kPixelMask[(o + i) & 7];
}

}  // namespace

DWORD PortCopy32(DWORD mode, DWORD flags, DWORD left, DWORD top, DWORD right, DWORD bottom, DWORD srcStride,
                 DWORD srcPlanes, DWORD dstStride, DWORD dstPlanes, DWORD dstX, DWORD dstRow) {
    const LONG w = static_cast<LONG>(right - left);
    const LONG h = static_cast<LONG>(bottom - top);
    if (h <= 0) return 0;
    const BYTE* srcRec = Flat(srcPlanes);
    const BYTE* dstRec = Flat(dstPlanes);
    const int firstPlane = mode == 2 ? 0 : kPlaneK;
    const LONG x = static_cast<LONG>(dstX);
    const LONG o = x & 7;
    // The span ends at the end of the destination row, counted from the row start rather than
    // from the first byte written, so that no row spills into the next.
    const LONG n = std::min<LONG>(w, static_cast<LONG>(8 * dstStride) - x);
    for (int plane = firstPlane; plane < kPlanes; ++plane) {
        const BYTE* s = FlatAt(srcRec, 4 * plane);
        BYTE* d = FlatAt(dstRec, 4 * plane);
        for (LONG k = 0; k < h; ++k) {
            const LONG sy = (flags & 1) ? static_cast<LONG>(bottom) - 1 - k : static_cast<LONG>(top) + k;
            const BYTE* srow = s + static_cast<ptrdiff_t>(sy) * srcStride;
            BYTE* drow = d + static_cast<ptrdiff_t>(static_cast<LONG>(dstRow) + k) * dstStride + (x >> 3);
            if (flags & 2)
                MirrorBits(srow, static_cast<LONG>(left), static_cast<LONG>(right), drow, o);
            else if (n > 0)
                CopyBits(srow, drow, o, n);
        }
    }
    return 0;
}

DWORD PortDumpHREV(DWORD d1, DWORD d2, DWORD d3, DWORD d4, DWORD s1, DWORD s2, DWORD s3, DWORD s4, DWORD rows,
                   DWORD width, DWORD srcStride) {
    const DWORD dstAddr[kPlanes] = {d1, d2, d3, d4};
    const DWORD srcAddr[kPlanes] = {s1, s2, s3, s4};
    const size_t rowBytes = (size_t{width} + 7) / 8;
    const LONG w = static_cast<LONG>(width);
    for (DWORD r = 0; r < rows; ++r) {
        for (int plane = 0; plane < kPlanes; ++plane) {
            const BYTE* srow = Flat(srcAddr[plane]) + size_t{r} * srcStride;
            BYTE* drow = Flat(dstAddr[plane]) + size_t{r} * rowBytes;
            for (size_t k = 0; k < rowBytes; ++k) {
                BYTE v = 0;
                for (int b = 0; b < 8; ++b) {
                    const LONG dbit = static_cast<LONG>(8 * k) + b;
                    if (dbit < w && Bit(srow, w - 1 - dbit)) v |= kPixelMask[b];
                }
                drow[k] = v;
            }
        }
    }
    return 1;
}

DWORD MemorySet32(DWORD address, DWORD count, DWORD value) {
    if (count) std::memset(Flat(address), static_cast<BYTE>(value), count);
    return 0;
}

}  // namespace zrva32
