// The stretching conversions: nearest-neighbour stretch of the source rectangle onto the
// destination rectangle, clipped to the clip rectangle and the planes, each pixel converted to
// ink and dithered against the record's threshold matrices (a dot where the ink exceeds the
// threshold). Every covered destination bit is written, dot or no dot, so the result replaces
// what the planes held there.
//
// A page is mostly one large stretched picture, so the work per destination pixel is kept to a
// compare: each source pixel a call reads is read and converted once per source row; each
// matrix row is laid out once per call across the destination columns; a destination row is
// then its ink row compared with its threshold row, sixteen pixels at a time, and merged into the
// plane a byte at a time.
#include "source.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace cms {

namespace {

struct Span {
    LONG begin;  // first covered coordinate
    LONG end;    // one past the last
};

Span Ordered(LONG a, LONG b) { return a <= b ? Span{a, b} : Span{b, a}; }

Span Intersect(Span a, Span b) { return {std::max(a.begin, b.begin), std::min(a.end, b.end)}; }

LONG FloorDiv(__int128 num, __int128 den) {
    __int128 q = num / den;
    if ((num % den != 0) && ((num < 0) != (den < 0))) --q;
    return LONG(q);
}

// Source coordinate of destination coordinate d: the pixel under d's centre, so that a reversed
// edge pair on either side mirrors the image.
LONG MapAxis(LONG d, LONG dStart, LONG dEnd, LONG sStart, LONG sEnd) {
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
    DWORD Column(ULONGLONG dx) const { return DWORD((xPhase + dx) % width); }
};

constexpr BYTE kNoDotThreshold = 255;  // no matrix: never a dot

Thresholds PlaneThresholds(const DitherPlane& p) {
    Thresholds t;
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
    if (gray || pd.planeCount == 1) {
        job.written = {CMS_PLANE_K};
    } else if (pd.planeCount == 4) {
        job.written = {CMS_PLANE_C, CMS_PLANE_M, CMS_PLANE_Y, CMS_PLANE_K};
    } else {
        return false;
    }
    std::erase_if(job.written, [&](int p) { return pd.plane[p] == nullptr; });
    for (int p : job.written) job.thresholds[p] = PlaneThresholds(r.dither->plane[p]);
    return !job.written.empty();
}

// The destination columns of a call's rows, widened to whole bytes: which bits it writes and
// which source column each pixel shows. Pixel k of a row is column x0 + k.
struct Columns {
    LONG x0 = 0;
    size_t bytes = 0;
    std::vector<BYTE> writeMask;  // per byte: the bits written (covered, with a source pixel)
    std::vector<LONG> used;       // the source columns read, each once, in destination order
    std::vector<int> pick;        // per pixel: its index into used; -1 for a pixel not written
    // The pixels written: one run, as the source columns run one way and the image is one piece.
    size_t first = 0, last = 0;

    size_t Pixels() const { return bytes * 8; }
};

Columns LayOutColumns(const Job& job, const RECTL& d) {
    Columns c;
    c.x0 = job.xs.begin & ~LONG(7);
    c.bytes = size_t((job.xs.end + 7) / 8 - c.x0 / 8);
    c.writeMask.assign(c.bytes, 0);
    c.pick.assign(c.Pixels(), -1);
    for (LONG x = job.xs.begin; x < job.xs.end; ++x) {
        const LONG sx = MapAxis(x, d.left, d.right, job.src.left, job.src.right);
        if (sx < 0 || sx >= job.image.width) continue;
        if (c.used.empty() || c.used.back() != sx) c.used.push_back(sx);
        const size_t k = size_t(x - c.x0);
        if (c.last == 0) c.first = k;
        c.pick[k] = int(c.used.size() - 1);
        c.writeMask[k / 8] |= BYTE(0x80 >> (k % 8));
        c.last = k + 1;
    }
    return c;
}

// One plane's matrix rows laid out across the call's columns: threshold of pixel k of a row.
// Pixels the call does not cover read 255 (never a dot); a plane without a matrix reads 255
// everywhere. Along a row the matrix columns follow one another, so a laid-out row is the matrix
// row from one column on, repeated: copied in pieces, not looked up per pixel.
class ThresholdRows {
public:
    ThresholdRows(const Thresholds& t, const Job& job, const Columns& c) : t_(t), job_(job), columns_(c) {
        const size_t pixels = c.Pixels();
        // Every matrix row kept when they fit in little memory, else the one last laid out.
        slots_ = t.matrix && size_t(t.height) * pixels <= kKeptBytes ? t.height : 1;
        rows_.assign(size_t(slots_) * pixels, kNoDotThreshold);
        rowOf_.assign(slots_, kNone);
        if (t.matrix) firstColumn_ = t.Column(ULONGLONG(LONGLONG(job.xs.begin) - job.clipX));
    }

    // The thresholds of destination row y.
    const BYTE* Row(LONG y) {
        if (!t_.matrix) return rows_.data();
        const BYTE* m = t_.Row(ULONGLONG(LONGLONG(y) - job_.clipY));
        const DWORD r = DWORD((m - t_.matrix) / t_.rowSize);
        const DWORD slot = r % slots_;
        BYTE* row = rows_.data() + size_t(slot) * columns_.Pixels();
        if (rowOf_[slot] != r) {
            BYTE* to = row + size_t(job_.xs.begin - columns_.x0);
            size_t left = size_t(job_.xs.end - job_.xs.begin);
            for (DWORD column = firstColumn_; left > 0; column = 0) {
                const size_t n = std::min<size_t>(left, t_.width - column);
                std::memcpy(to, m + column, n);
                to += n;
                left -= n;
            }
            rowOf_[slot] = r;
        }
        return row;
    }

private:
    static constexpr size_t kKeptBytes = size_t(1) << 20;
    static constexpr DWORD kNone = ~DWORD(0);
    const Thresholds& t_;
    const Job& job_;
    const Columns& columns_;
    DWORD slots_ = 1;
    DWORD firstColumn_ = 0;
    std::vector<BYTE> rows_;
    std::vector<DWORD> rowOf_;
};

// Bits reversed in a byte: the compare below yields the first pixel in the low bit.
constexpr std::array<BYTE, 256> kReversed = [] {
    std::array<BYTE, 256> t{};
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        for (int b = 0; b < 8; ++b) r |= ((i >> b) & 1) << (7 - b);
        t[size_t(i)] = BYTE(r);
    }
    return t;
}();

// Dots of `bytes` bytes of pixels: a set bit, leftmost pixel highest, where ink > threshold.
void Dots(const BYTE* ink, const BYTE* threshold, size_t bytes, BYTE* out) {
    size_t j = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; j + 2 <= bytes; j += 2) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ink + 8 * j));
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(threshold + 8 * j));
        // ink - threshold saturates to 0 exactly where the ink does not exceed the threshold.
        const unsigned none = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(a, t), zero)));
        const unsigned dots = ~none & 0xFFFFu;
        out[j] = kReversed[dots & 0xFF];
        out[j + 1] = kReversed[dots >> 8];
    }
#endif
    for (; j < bytes; ++j) {
        unsigned b = 0;
        for (int i = 0; i < 8; ++i) b = (b << 1) | unsigned(ink[8 * j + size_t(i)] > threshold[8 * j + size_t(i)]);
        out[j] = BYTE(b);
    }
}

// One row of inks per plane; null for a plane not written.
using InkRows = std::array<BYTE*, 4>;

// The inks of the pixels read, into the rows from pixel `at` on.
void InksOf(const std::vector<Rgb>& rgb, bool gray, const InkRows& rows, size_t at) {
    if (gray) {
        BYTE* k = rows[CMS_PLANE_K] + at;
        for (size_t u = 0; u < rgb.size(); ++u) k[u] = RgbToGrayInk(rgb[u]);
        return;
    }
    if (rows[0] && rows[1] && rows[2] && rows[3]) {  // the usual four planes: no test per pixel
        BYTE *c = rows[0] + at, *m = rows[1] + at, *y = rows[2] + at, *k = rows[3] + at;
        for (size_t u = 0; u < rgb.size(); ++u) {
            const Inks inks = RgbToCmyk(rgb[u]);
            c[u] = inks[0], m[u] = inks[1], y[u] = inks[2], k[u] = inks[3];
        }
        return;
    }
    for (size_t u = 0; u < rgb.size(); ++u) {
        const Inks inks = RgbToCmyk(rgb[u]);
        for (size_t p = 0; p < 4; ++p)
            if (rows[p]) rows[p][at + u] = inks[p];
    }
}

DWORD Draw(const Request& r, const Job& job, bool gray) {
    const PlaneDescriptor& pd = *r.planes;
    const RECTL& d = *r.destination;
    const Columns columns = LayOutColumns(job, d);
    const size_t pixels = columns.Pixels();
    std::vector<ThresholdRows> thresholds;
    thresholds.reserve(4);
    std::array<ThresholdRows*, 4> rowsOf{};
    for (int p : job.written) rowsOf[p] = &thresholds.emplace_back(job.thresholds[p], job, columns);
    // Inks of the source row last read, per plane: per used column, and per destination pixel.
    // Where each pixel has a source column of its own they go straight to the second.
    const bool oneToOne = columns.used.size() == columns.last - columns.first;
    std::vector<Rgb> rgb(columns.used.size());
    std::array<std::vector<BYTE>, 4> usedInk, ink;
    InkRows usedRows{}, rows{};
    for (int p : job.written) {
        ink[p].assign(pixels, 0);
        rows[p] = ink[p].data();
        if (!oneToOne) {
            usedInk[p].resize(columns.used.size());
            usedRows[p] = usedInk[p].data();
        }
    }
    std::vector<BYTE> dots(columns.bytes);
    DWORD inked = 0;
    LONG lastSy = -1;
    for (LONG y = job.ys.begin; y < job.ys.end; ++y) {
        const LONG sy = MapAxis(y, d.top, d.bottom, job.src.top, job.src.bottom);
        if (sy < 0 || sy >= job.image.height) continue;
        if (sy != lastSy) {
            lastSy = sy;
            ReadPixels(job.image, sy, columns.used.data(), columns.used.size(), rgb.data());
            if (oneToOne) {
                InksOf(rgb, gray, rows, columns.first);
            } else {
                InksOf(rgb, gray, usedRows, 0);
                for (int p : job.written)
                    for (size_t k = columns.first; k < columns.last; ++k)
                        rows[p][k] = usedRows[p][size_t(columns.pick[k])];
            }
        }
        for (int p : job.written) {
            Dots(rows[p], rowsOf[p]->Row(y), columns.bytes, dots.data());
            BYTE* out = pd.plane[p] + size_t(y) * size_t(pd.rowSize) + size_t(columns.x0 / 8);
            BYTE any = 0;
            for (size_t j = 0; j < columns.bytes; ++j) {
                const BYTE mask = columns.writeMask[j], drawn = BYTE(dots[j] & mask);
                out[j] = BYTE((out[j] & ~mask) | drawn);
                any |= drawn;
            }
            if (any) inked |= DWORD(CMS_INK_C) << p;
        }
    }
    return inked;
}

DWORD Convert(const char* name, const Request& r, bool gray) {
    Job job;
    DWORD mask = 0;
    try {
        mask = Prepare(r, gray, job) ? Draw(r, job, gray) : 0;
    } catch (const std::exception&) {
        mask = 0;  // out of memory: nothing more is drawn
    }
    char line[400];
    std::snprintf(line, sizeof line, "%s %s bpp=%d src=%s dst=%s clip=%s planes=%d %dx%d row=%d -> mask=0x%02X", name,
                  TransformName(r.transform).c_str(), job.image.bpp, RectText(r.source).c_str(),
                  RectText(r.destination).c_str(), RectText(r.clip).c_str(), r.planes ? r.planes->planeCount : 0,
                  r.planes ? r.planes->width : 0, r.planes ? r.planes->lines : 0, r.planes ? r.planes->rowSize : 0,
                  mask);
    LogCall(line);
    return mask;
}

}  // namespace

}  // namespace cms

extern "C" DWORD TranslateStretchRGBBitmapToBinary(HCOLORTRANSFORM transform, LPVOID bits, LPVOID header,
                                                   RECTL* source, RECTL* destination, PlaneDescriptor* planes,
                                                   RECTL* clip, DitherRecord* dither, DWORD) {
    return cms::Convert("TranslateStretchRGBBitmapToBinary",
                        {transform, bits, header, source, destination, planes, clip, dither}, false);
}

extern "C" DWORD TranslateStretchRGBBitmapToGrayBinary(HCOLORTRANSFORM transform, LPVOID bits, LPVOID header,
                                                       RECTL* source, RECTL* destination, PlaneDescriptor* planes,
                                                       RECTL* clip, DitherRecord* dither, DWORD) {
    return cms::Convert("TranslateStretchRGBBitmapToGrayBinary",
                        {transform, bits, header, source, destination, planes, clip, dither}, true);
}
