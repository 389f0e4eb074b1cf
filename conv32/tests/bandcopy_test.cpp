// Copying, mirroring and filling band memory.
#include <random>

#include "host.h"
#include "ops.h"

using namespace zrva32;
using conv32test::Bit;
using conv32test::Caller;

namespace {

// Four planes of rows x stride bytes, and their plane record.
struct PlaneSet {
    // Rows per plane and bytes per row. The planes lie one after another in mem, so plane p starts
    // at p * rows * stride.
    DWORD rows, stride;
    Caller mem, record;
    // The record holds the four plane addresses as 32-bit values, in plane order.
    PlaneSet(DWORD r, DWORD s) : rows(r), stride(s), mem(4 * r * s), record(16) {
        for (int i = 0; i < 4; ++i) record.Put32(4 * i, mem.addr(i * r * s));
    }
    BYTE* Row(int plane, DWORD y) const { return mem.p(plane * rows * stride + y * stride); }
};

}  // namespace

TEST(PortCopy32, CopyKeepsBitsOutsideTheSpan) {
    std::mt19937 rng(4);
    PlaneSet src(4, 4), dst(4, 2);
    src.mem.Randomise(rng);
    dst.mem.Randomise(rng);
    // Taken after the random fill, so a bit cleared or set outside the span shows up against
    // noise.
    const auto before = dst.mem.Bytes();
    // Destination x 3, width 20, stride 2: 13 bits from bit 3 of the first byte.
    PortCopy32(2, 0, 5, 1, 25, 3, 4, src.record.addr(), 2, dst.record.addr(), 3, 1);
    for (int p = 0; p < 4; ++p)
        for (DWORD y = 0; y < 4; ++y)
            for (int b = 0; b < 16; ++b) {
                // Rows 1 and 2 are copied. The first of them checks destination bit 3 against
                // source bit 0.
                const bool inside = y >= 1 && y < 3 && b >= 3;
                const bool want = inside ? Bit(src.Row(p, y), b - 3) : Bit(before.data() + (p * 4 + y) * 2, b);
                ASSERT_EQ(Bit(dst.Row(p, y), b), want) << p << " " << y << " " << b;
            }
    EXPECT_TRUE(dst.mem.GuardsIntact());
}

// The span asks for 40 pixels, more than the row has left. K is plane 3, which starts 9 * 3 = 27
// bytes into the snapshot, and its row 1 is at 27 + 3.
TEST(PortCopy32, SpanStopsAtTheRowEndForAnyDestinationX) {
    std::mt19937 rng(5);
    PlaneSet src(2, 8), dst(3, 3);
    src.mem.Randomise(rng);
    const auto before = dst.mem.Bytes();
    // Destination x 11 in a 24-bit row: only 13 bits fit; the next row is not touched.
    PortCopy32(1, 0, 0, 0, 40, 1, 8, src.record.addr(), 3, dst.record.addr(), 11, 1);
    for (int b = 0; b < 24; ++b)
        ASSERT_EQ(Bit(dst.Row(3, 1), b), b >= 11 ? Bit(src.Row(3, 0), b - 11) : Bit(before.data() + 9 * 3 + 3, b));
    EXPECT_EQ(std::memcmp(dst.Row(3, 2), before.data() + 9 * 3 + 6, 3), 0);
    EXPECT_EQ(std::memcmp(dst.Row(3, 0), before.data() + 9 * 3, 3), 0);
    // Mode 1 copies the K plane only.
    EXPECT_EQ(std::memcmp(dst.mem.p(), before.data(), 9 * 3), 0);
}

TEST(PortCopy32, BottomUpAndMirrored) {
    PlaneSet src(20, 2), dst(10, 2);
    // Each source row carries its own number, so the copy shows which row it came from.
    for (DWORD y = 0; y < 20; ++y) src.Row(3, y)[0] = static_cast<BYTE>(y);
    PortCopy32(1, 1, 0, 10, 8, 20, 2, src.record.addr(), 2, dst.record.addr(), 0, 0);
    // Source rows 10 to 19 arrive in reverse: row 0 holds 19 and row 9 holds 10.
    for (DWORD k = 0; k < 10; ++k) EXPECT_EQ(dst.Row(3, k)[0], 19 - k);

    // Mirroring columns 2 to 9 sends source bit s to destination bit 9 - s.
    PlaneSet m(1, 2), out(1, 2);
    m.Row(3, 0)[0] = 0x20;  // bit 2
    m.Row(3, 0)[1] = 0x40;  // bit 9
    PortCopy32(1, 2, 2, 0, 10, 1, 2, m.record.addr(), 2, out.record.addr(), 0, 0);
    EXPECT_EQ(out.Row(3, 0)[0], 0x81);  // bit 0 from source bit 9, bit 7 from source bit 2
    // An empty row range writes nothing.
    PortCopy32(2, 0, 0, 5, 8, 5, 2, src.record.addr(), 2, dst.record.addr(), 0, 0);
    // Plane 0 is still zero here because the earlier copy into dst was of the K plane alone.
    EXPECT_EQ(dst.Row(0, 0)[0], 0);
}

TEST(PortDumpHREV, MirrorsRowsAndTwiceIsIdentity) {
    std::mt19937 rng(6);
    // Widths below, at and across byte boundaries, since a mirrored row has to be shifted unless
    // its width is a multiple of 8.
    for (DWORD w : {1u, 7u, 8u, 12u, 33u}) {
        // The source stride is 3 bytes longer than the packed row, so a routine that mixed up the
        // two would read the wrong bytes.
        const DWORD rows = 5, rb = (w + 7) / 8, srcStride = rb + 3;
        Caller src(4 * rows * srcStride), once(4 * rows * rb), twice(4 * rows * rb);
        src.Randomise(rng);
        auto plane = [&](const Caller& c, int i, DWORD stride) { return c.addr(i * rows * stride); };
        EXPECT_EQ(PortDumpHREV(plane(once, 0, rb), plane(once, 1, rb), plane(once, 2, rb), plane(once, 3, rb),
                               plane(src, 0, srcStride), plane(src, 1, srcStride), plane(src, 2, srcStride),
                               plane(src, 3, srcStride), rows, w, srcStride),
                  1u);
        // The second pass reads packed rows, so its source stride is rb.
        PortDumpHREV(plane(twice, 0, rb), plane(twice, 1, rb), plane(twice, 2, rb), plane(twice, 3, rb),
                     plane(once, 0, rb), plane(once, 1, rb), plane(once, 2, rb), plane(once, 3, rb), rows, w, rb);
        for (int i = 0; i < 4; ++i)
            for (DWORD r = 0; r < rows; ++r) {
                const BYTE* s = src.p(i * rows * srcStride + r * srcStride);
                const BYTE* o = once.p(i * rows * rb + r * rb);
                const BYTE* t = twice.p(i * rows * rb + r * rb);
                for (DWORD d = 0; d < 8 * rb; ++d) {
                    // Padding bits must come out as zero. For width 12, bit 0 comes from source
                    // bit 11 and bits 12 to 15 are clear. The width test comes first because w - 1
                    // - d would wrap for padding bits.
                    ASSERT_EQ(Bit(o, d), d < w && Bit(s, w - 1 - d));
                    ASSERT_EQ(Bit(t, d), d < w && Bit(s, d));
                }
            }
        EXPECT_TRUE(once.GuardsIntact() && twice.GuardsIntact());
    }
}

TEST(MemorySet32, TouchesExactlyItsBytes) {
    // Counts on both sides of multiples of 8, from an aligned and an unaligned start, cover fills
    // with and without leftover bytes.
    for (DWORD count : {0u, 1u, 7u, 8u, 13u, 64u, 67u}) {
        for (DWORD start : {0u, 3u}) {
            Caller mem(80);
            // The value is wider than a byte, and its low byte, 0xC7, is what must be stored.
            MemorySet32(mem.addr(start), count, 0x1C7);
            for (DWORD i = 0; i < 80; ++i) ASSERT_EQ(mem.p()[i], (i >= start && i < start + count) ? 0xC7 : 0) << count;
            EXPECT_TRUE(mem.GuardsIntact());
        }
    }
}
