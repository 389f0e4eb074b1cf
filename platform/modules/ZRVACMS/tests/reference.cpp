// Today's stretching conversion kept as it was written before the module was made fast: the
// reference the module's output is compared with, bit for bit. Pixel by pixel, one call per
// pixel; nothing here is shared with the module's code.
#include "reference.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "zr/gditypes.h"

namespace cmsref {

namespace {

using Inks = std::array<BYTE, 4>;

struct Rgb {
    BYTE r, g, b;
};

// Takes the share common to all three inks out as black: (200, 100, 50) gives c 55, m 155, y 205,
// so k is 55 and the result {0, 100, 150, 55}. Draw indexes this by plane number, so the order
// matters.
Inks RgbToCmyk(Rgb rgb) {
    const int c = 255 - rgb.r, m = 255 - rgb.g, y = 255 - rgb.b;
    const int k = std::min({c, m, y});
    return {BYTE(c - k), BYTE(m - k), BYTE(y - k), BYTE(k)};
}

// The weights add up to 256, so white gives gray 255 and no ink, black gives ink 255. Pure red: 77
// * 255 >> 8 = 76, ink 179.
BYTE RgbToGrayInk(Rgb rgb) {
    const int gray = (77 * rgb.r + 151 * rgb.g + 28 * rgb.b) >> 8;
    return BYTE(255 - gray);
}

struct Channel {
    DWORD mask;
    int shift;
    int bits;
};

// A view into the caller's buffers, owning nothing. palette is set up to 8bpp only, and fields are
// read only at 16 and 32bpp.
struct SourceImage {
    const BYTE* bits = nullptr;
    LONG width = 0;
    LONG height = 0;
    bool topDown = false;
    int bpp = 0;
    size_t rowSize = 0;
    const BYTE* palette = nullptr;
    std::array<Channel, 3> fields{};
};

}  // namespace

namespace {

constexpr DWORD kMarkedPlain = CMS_BI_RGB_MARKED;

Channel MakeChannel(DWORD mask) {
    // A zero mask would give a shift of 32, which is undefined for a DWORD. With 0 bits, Scale
    // makes the channel 0.
    if (mask == 0) return {0, 0, 0};
    // 0x07E0 has five trailing zeros and leaves 0x3F, so shift is 5 and bits 6.
    const int shift = std::countr_zero(mask);
    return {mask, shift, int(std::bit_width(mask >> shift))};
}

// Default bit fields when the header carries none.
std::array<Channel, 3> PlainFields(int bpp) {
    if (bpp == 16) return {MakeChannel(0x7C00), MakeChannel(0x03E0), MakeChannel(0x001F)};
    return {MakeChannel(0xFF0000), MakeChannel(0x00FF00), MakeChannel(0x0000FF)};
}

BYTE Scale(DWORD value, const Channel& c) {
    if (c.bits == 0) return 0;
    const DWORD v = (value & c.mask) >> c.shift;
    // Wide channels keep their top eight bits: 1023 in ten bits gives 1023 >> 2 = 255.
    if (c.bits >= 8) return BYTE(v >> (c.bits - 8));
    // Narrow channels are stretched so that the largest value reaches 255: in five bits 31 gives
    // 255 and 16 gives 4080 / 31 = 131. Zero bits must have returned before this, or the divisor
    // would be 0.
    return BYTE(v * 255 / ((1u << c.bits) - 1));
}

Rgb FromPalette(const SourceImage& image, unsigned index) {
    // Palette entries are four bytes in the order blue, green, red, unused.
    const BYTE* e = image.palette + 4 * size_t(index);
    return {e[2], e[1], e[0]};
}

// Builds the value from the highest byte down, so it needs no alignment: bytes 00 F8 give 0xF800.
DWORD ReadLittle(const BYTE* p, int bytes) {
    DWORD v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

bool OpenSource(LPVOID bits, LPVOID header, SourceImage& image) {
    if (!bits || !header) return false;
    BITMAPINFOHEADER h;
    std::memcpy(&h, header, sizeof h);
    const int bpp = h.biBitCount;
    const bool knownDepth = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
    const bool plain = h.biCompression == CMS_BI_RGB || h.biCompression == kMarkedPlain;
    const bool fields = h.biCompression == CMS_BI_BITFIELDS && (bpp == 16 || bpp == 32);
    // INT32_MIN is refused because its negation below would overflow.
    if (h.biSize < sizeof h || !knownDepth || !(plain || fields) || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biHeight == INT32_MIN)
        return false;
    image.bits = static_cast<const BYTE*>(bits);
    image.width = h.biWidth;
    image.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    image.topDown = h.biHeight < 0;
    image.bpp = bpp;
    image.rowSize = (size_t(h.biWidth) * bpp + 31) / 32 * 4;
    // The palette begins after the header's stated size, so longer headers work, whereas the masks
    // sit at a fixed offset of 40.
    const BYTE* after = static_cast<const BYTE*>(header) + h.biSize;
    image.palette = bpp <= 8 ? after : nullptr;
    image.fields = PlainFields(bpp);
    if (fields) {
        // The masks follow the 40-byte header (and sit at the same place in the longer headers).
        const BYTE* m = static_cast<const BYTE*>(header) + sizeof h;
        for (int i = 0; i < 3; ++i) image.fields[i] = MakeChannel(ReadLittle(m + 4 * i, 4));
    }
    return true;
}

// Expects x and y inside the image; Draw skips the others before calling.
Rgb ReadPixel(const SourceImage& image, LONG x, LONG y) {
    // Bottom-up images store the lowest row first: with height 9, y 0 is stored row 8.
    const LONG stored = image.topDown ? y : image.height - 1 - y;
    const BYTE* row = image.bits + size_t(stored) * image.rowSize;
    switch (image.bpp) {
        // The leftmost pixel is the highest bit: x 10 is in byte 1, shifted down by 5. At 4bpp the
        // even pixel is the high half of the byte.
        case 1: return FromPalette(image, (row[x >> 3] >> (7 - (x & 7))) & 1);
        case 4: return FromPalette(image, (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4);
        case 8: return FromPalette(image, row[x]);
        case 24: {
            const BYTE* p = row + 3 * size_t(x);
            return {p[2], p[1], p[0]};
        }
        // Only 16 and 32 arrive here, as OpenSource refuses depths without a case of their own.
        default: {
            const int bytes = image.bpp / 8;
            const DWORD v = ReadLittle(row + bytes * size_t(x), bytes);
            return {Scale(v, image.fields[0]), Scale(v, image.fields[1]), Scale(v, image.fields[2])};
        }
    }
}

struct Span {
    LONG begin;  // first covered coordinate
    LONG end;    // one past the last
};

Span Ordered(LONG a, LONG b) { return a <= b ? Span{a, b} : Span{b, a}; }

// The result may have begin beyond end when the spans do not meet, so callers test for emptiness
// with >=.
Span Intersect(Span a, Span b) { return {std::max(a.begin, b.begin), std::min(a.end, b.end)}; }

// Plain division rounds toward zero, which would pull a coordinate just before the image, such as
// -1/2, onto pixel 0; rounding down gives -1, which Draw skips.
LONG FloorDiv(__int128 num, __int128 den) {
    __int128 q = num / den;
    if ((num % den != 0) && ((num < 0) != (den < 0))) --q;
    return LONG(q);
}

// Source coordinate of destination coordinate d: the pixel under d's centre, so that a reversed
// edge pair on either side mirrors the image.
LONG MapAxis(LONG d, LONG dStart, LONG dEnd, LONG sStart, LONG sEnd) {
    // Doubling both sides expresses the half-pixel centre in integers. Mapping 0..26 onto 13..0, d
    // 0 gives -13 / 52, floored to -1, so source 12; d 25 gives -663 / 52, floored to -13, so
    // source 0. The product can pass 64 bits, and equal destination edges would divide by zero,
    // which Prepare rules out.
    const __int128 num = (2 * (__int128(d) - dStart) + 1) * (__int128(sEnd) - sStart);
    const __int128 den = 2 * (__int128(dEnd) - dStart);
    return LONG(sStart + FloorDiv(num, den));
}

// One plane's thresholds, read relative to the clip rectangle's top left, which the caller's
// phase places in the matrix.
struct Thresholds {
    const BYTE* matrix = nullptr;
    DWORD width = 0, height = 0, rowSize = 0;
    DWORD xPhase = 0, yPhase = 0;

    // The matrix row serving destination row dy (counted from the clip's top); null: no matrix.
    const BYTE* Row(ULONGLONG dy) const { return matrix ? matrix + ((yPhase + dy) % height) * rowSize : nullptr; }
    // Needs a matrix, since width is 0 without one. Phase 49 and dx 2 at width 3 give column 51 %
    // 3 = 0.
    DWORD Column(ULONGLONG dx) const { return DWORD((xPhase + dx) % width); }
};

constexpr BYTE kNoDotThreshold = 255;  // no matrix: never a dot

Thresholds PlaneThresholds(const DitherPlane& p) {
    Thresholds t;
    // An empty matrix, or rows shorter than its width, counts as no matrix; this also keeps zero
    // out of the modulo operations.
    if (p.matrix && p.width > 0 && p.height > 0 && p.rowSize >= p.width) {
        t.matrix = p.matrix;
        t.width = p.width;
        t.height = p.height;
        t.rowSize = p.rowSize;
        t.xPhase = p.xPhase;
        t.yPhase = p.yPhase;
    }
    return t;
}

// Borrowed pointers for one call. source and clip may be null, meaning the whole image and no
// clipping; the other pointers Prepare needs must be set.
struct Request {
    HCOLORTRANSFORM transform;
    LPVOID bits;
    LPVOID header;
    const RECTL* source;
    const RECTL* destination;
    const PlaneDescriptor* planes;
    const RECTL* clip;
    const DitherRecord* dither;
};

struct Job {
    SourceImage image;
    RECTL src{};
    Span xs{}, ys{};            // destination pixels to write
    LONG clipX = 0, clipY = 0;  // origin of the dither phase
    std::vector<int> written;  // plane indexes
    std::array<Thresholds, 4> thresholds;
};

// Works out what a call covers; false when it covers nothing the module can write.
bool Prepare(const Request& r, bool gray, Job& job) {
    if (!r.destination || !r.planes || !r.dither || !OpenSource(r.bits, r.header, job.image)) return false;
    const PlaneDescriptor& pd = *r.planes;
    if (pd.width <= 0 || pd.lines <= 0 || pd.rowSize <= 0) return false;
    job.src = r.source ? *r.source : RECTL{0, 0, job.image.width, job.image.height};
    if (job.src.left == job.src.right || job.src.top == job.src.bottom) return false;
    const RECTL& d = *r.destination;
    if (d.left == d.right || d.top == d.bottom) return false;
    // A row holds at most rowSize bytes, whatever the width says.
    const LONG usable = LONG(std::min<LONGLONG>(pd.width, LONGLONG(pd.rowSize) * 8));
    job.xs = Intersect(Ordered(d.left, d.right), {0, usable});
    job.ys = Intersect(Ordered(d.top, d.bottom), {0, pd.lines});
    // The phase origin is the clip's ordered top left, or the destination's without a clip, and
    // not the first pixel written: with a clip from -20, plane column 0 is already dx 20. A clip
    // from 33 to 6 starts at 6.
    Span cx = Ordered(d.left, d.right), cy = Ordered(d.top, d.bottom);
    if (r.clip) {
        cx = Ordered(r.clip->left, r.clip->right);
        cy = Ordered(r.clip->top, r.clip->bottom);
        job.xs = Intersect(job.xs, cx);
        job.ys = Intersect(job.ys, cy);
    }
    job.clipX = cx.begin;
    job.clipY = cy.begin;
    if (job.xs.begin >= job.xs.end || job.ys.begin >= job.ys.end) return false;
    // Gray writes only K, however many planes are described; colour accepts one plane or four and
    // refuses other counts.
    if (gray || pd.planeCount == 1) {
        job.written = {CMS_PLANE_K};
    } else if (pd.planeCount == 4) {
        job.written = {CMS_PLANE_C, CMS_PLANE_M, CMS_PLANE_Y, CMS_PLANE_K};
    } else {
        return false;
    }
    // Absent planes are dropped here, so Draw can use every plane in written without a null check.
    std::erase_if(job.written, [&](int p) { return pd.plane[p] == nullptr; });
    for (int p : job.written) job.thresholds[p] = PlaneThresholds(r.dither->plane[p]);
    return !job.written.empty();
}

// Clears as well as sets, since the plane may hold old bits. x 10 is mask 0x20 in byte 1.
void WriteBit(BYTE* row, LONG x, bool dot) {
    const BYTE bit = BYTE(0x80 >> (x & 7));
    if (dot) row[x >> 3] |= bit;
    else row[x >> 3] &= BYTE(~bit);
}

// Relies on Prepare having succeeded. Returns one bit per plane that received at least one dot.
DWORD Draw(const Request& r, const Job& job, bool gray) {
    const PlaneDescriptor& pd = *r.planes;
    const RECTL& d = *r.destination;
    const size_t span = size_t(job.xs.end - job.xs.begin);
    std::vector<LONG> sourceX(span);
    for (LONG x = job.xs.begin; x < job.xs.end; ++x)
        sourceX[size_t(x - job.xs.begin)] = MapAxis(x, d.left, d.right, job.src.left, job.src.right);
    // Matrix columns of each destination column, per plane.
    std::array<std::vector<DWORD>, 4> columns;
    for (int p : job.written) {
        if (!job.thresholds[p].matrix) continue;
        columns[p].resize(span);
        // The offset from clipX cannot be negative, because xs was cut to the span that clipX
        // begins, so the unsigned cast keeps its value.
        for (size_t i = 0; i < span; ++i)
            columns[p][i] = job.thresholds[p].Column(ULONGLONG(LONGLONG(job.xs.begin) + LONGLONG(i) - job.clipX));
    }
    DWORD inked = 0;
    // Images are mostly runs of one colour: convert a colour only when it changes.
    Rgb last{0, 0, 0};
    // Must match last, or black pixels at the very start would be drawn with the wrong inks.
    Inks inks = gray ? Inks{0, 0, 0, RgbToGrayInk(last)} : RgbToCmyk(last);
    for (LONG y = job.ys.begin; y < job.ys.end; ++y) {
        const LONG sy = MapAxis(y, d.top, d.bottom, job.src.top, job.src.bottom);
        // Destination rows that map outside the image keep their old bits rather than being
        // cleared; the test on sx does the same for columns.
        if (sy < 0 || sy >= job.image.height) continue;
        std::array<const BYTE*, 4> matrixRow{};
        std::array<BYTE*, 4> planeRow{};
        for (int p : job.written) {
            matrixRow[p] = job.thresholds[p].Row(ULONGLONG(LONGLONG(y) - job.clipY));
            planeRow[p] = pd.plane[p] + size_t(y) * size_t(pd.rowSize);
        }
        for (size_t i = 0; i < span; ++i) {
            const LONG sx = sourceX[i];
            if (sx < 0 || sx >= job.image.width) continue;
            const Rgb rgb = ReadPixel(job.image, sx, sy);
            if (rgb.r != last.r || rgb.g != last.g || rgb.b != last.b) {
                last = rgb;
                inks = gray ? Inks{0, 0, 0, RgbToGrayInk(rgb)} : RgbToCmyk(rgb);
            }
            const LONG x = job.xs.begin + LONG(i);
            for (int p : job.written) {
                const BYTE threshold = matrixRow[p] ? matrixRow[p][columns[p][i]] : kNoDotThreshold;
                // Strictly greater, so ink 0 never makes a dot, even at threshold 0, and threshold
                // 255 blocks full ink.
                const bool dot = inks[p] > threshold;
                WriteBit(planeRow[p], x, dot);
                if (dot) inked |= DWORD(CMS_INK_C) << p;
            }
        }
    }
    return inked;
}

}  // namespace

// Returns 0 both when Prepare refuses the call and when the drawing set no dot, though in the
// second case bits may have been cleared.
DWORD Stretch(LPVOID bits, LPVOID header, const RECTL* source, const RECTL* destination,
              const PlaneDescriptor* planes, const RECTL* clip, const DitherRecord* dither, bool gray) {
    const Request r{nullptr, bits, header, source, destination, planes, clip, dither};
    Job job;
    return Prepare(r, gray, job) ? Draw(r, job, gray) : 0;
}

}  // namespace cmsref
