// The stretching conversions: nearest-neighbour stretch of the source rectangle onto the
// destination rectangle, clipped to the clip rectangle and the planes, each pixel converted to
// ink and dithered against the record's threshold matrices (a dot where the ink exceeds the
// threshold). Every covered destination bit is written, dot or no dot, so the result replaces
// what the planes held there.
#include "source.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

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

void WriteBit(BYTE* row, LONG x, bool dot) {
    const BYTE bit = BYTE(0x80 >> (x & 7));
    if (dot) row[x >> 3] |= bit;
    else row[x >> 3] &= BYTE(~bit);
}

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
        for (size_t i = 0; i < span; ++i)
            columns[p][i] = job.thresholds[p].Column(ULONGLONG(LONGLONG(job.xs.begin) + LONGLONG(i) - job.clipX));
    }
    DWORD inked = 0;
    // Images are mostly runs of one colour: convert a colour only when it changes.
    Rgb last{0, 0, 0};
    Inks inks = gray ? Inks{0, 0, 0, RgbToGrayInk(last)} : RgbToCmyk(last);
    for (LONG y = job.ys.begin; y < job.ys.end; ++y) {
        const LONG sy = MapAxis(y, d.top, d.bottom, job.src.top, job.src.bottom);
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
                const bool dot = inks[p] > threshold;
                WriteBit(planeRow[p], x, dot);
                if (dot) inked |= DWORD(CMS_INK_C) << p;
            }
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
