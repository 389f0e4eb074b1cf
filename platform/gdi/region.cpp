// Region arithmetic: bands of x-intervals, combined band by band.
#include "region.h"

#include <algorithm>

#include "zr/gdi.h"

namespace zr::gdi {
namespace {

using Intervals = std::vector<std::pair<LONG, LONG>>;

Intervals Normalize(Intervals v) {
    std::sort(v.begin(), v.end());
    Intervals out;
    for (auto& iv : v) {
        if (iv.first >= iv.second) continue;
        if (!out.empty() && iv.first <= out.back().second)
            out.back().second = std::max(out.back().second, iv.second);
        else
            out.push_back(iv);
    }
    return out;
}

bool Keep(bool a, bool b, int mode) {
    switch (mode) {
        case RGN_AND: return a && b;
        case RGN_OR: return a || b;
        case RGN_XOR: return a != b;
        case RGN_DIFF: return a && !b;
        default: return a;
    }
}

bool Inside(const Intervals& v, LONG x) {
    for (auto& iv : v)
        if (x >= iv.first && x < iv.second) return true;
    return false;
}

Intervals CombineIntervals(const Intervals& a, const Intervals& b, int mode) {
    std::vector<LONG> xs;
    for (auto& iv : a) xs.insert(xs.end(), {iv.first, iv.second});
    for (auto& iv : b) xs.insert(xs.end(), {iv.first, iv.second});
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    Intervals out;
    for (size_t i = 0; i + 1 < xs.size(); ++i)
        if (Keep(Inside(a, xs[i]), Inside(b, xs[i]), mode)) out.push_back({xs[i], xs[i + 1]});
    return Normalize(out);
}

// Walks a region's bands for rising y: the band holding y, or null. Every step is forward, so a
// combine stays linear in the bands of both regions.
struct BandWalk {
    const Region& r;
    size_t next = 0;
    const Intervals* At(LONG y) {
        while (next < r.bands.size() && r.bands[next].bottom <= y) ++next;
        if (next < r.bands.size() && r.bands[next].top <= y) return &r.bands[next].xs;
        return nullptr;
    }
};

void Append(Region& r, LONG top, LONG bottom, Intervals xs) {
    if (xs.empty() || top >= bottom) return;
    if (!r.bands.empty() && r.bands.back().bottom == top && r.bands.back().xs == xs) {
        r.bands.back().bottom = bottom;
        return;
    }
    r.bands.push_back({top, bottom, std::move(xs)});
}

}  // namespace

Region Region::FromRect(const RECTL& r0) {
    Region r;
    RECTL o{std::min(r0.left, r0.right), std::min(r0.top, r0.bottom), std::max(r0.left, r0.right),
            std::max(r0.top, r0.bottom)};
    Append(r, o.top, o.bottom, o.left < o.right ? Intervals{{o.left, o.right}} : Intervals{});
    return r;
}

Region Region::FromRows(std::vector<std::pair<LONG, std::pair<LONG, LONG>>> rows) {
    // Scan conversion hands its rows over in order already; a stable sort keeps that cheap.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Region out;
    Intervals xs;
    for (size_t i = 0; i < rows.size();) {
        const LONG y = rows[i].first;
        xs.clear();
        for (; i < rows.size() && rows[i].first == y; ++i) xs.push_back(rows[i].second);
        Append(out, y, y + 1, Normalize(xs));
    }
    return out;
}

Region Region::Combine(const Region& a, const Region& b, int mode) {
    std::vector<LONG> ys;
    for (auto& band : a.bands) ys.insert(ys.end(), {band.top, band.bottom});
    for (auto& band : b.bands) ys.insert(ys.end(), {band.top, band.bottom});
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    Region out;
    static const Intervals none;
    BandWalk wa{a}, wb{b};
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        const Intervals* ia = wa.At(ys[i]);
        const Intervals* ib = wb.At(ys[i]);
        Append(out, ys[i], ys[i + 1], CombineIntervals(ia ? *ia : none, ib ? *ib : none, mode));
    }
    return out;
}

RECTL Region::Bounds() const {
    if (bands.empty()) return RECTL{0, 0, 0, 0};
    RECTL r{bands.front().xs.front().first, bands.front().top, bands.front().xs.back().second, bands.back().bottom};
    for (auto& b : bands) {
        r.left = std::min(r.left, b.xs.front().first);
        r.right = std::max(r.right, b.xs.back().second);
    }
    return r;
}

std::vector<RECTL> Region::Rects() const {
    std::vector<RECTL> out;
    for (auto& b : bands)
        for (auto& iv : b.xs) out.push_back(RECTL{iv.first, b.top, iv.second, b.bottom});
    return out;
}

Region Region::Offset(LONG dx, LONG dy) const {
    Region r = *this;
    for (auto& b : r.bands) {
        b.top += dy;
        b.bottom += dy;
        for (auto& iv : b.xs) {
            iv.first += dx;
            iv.second += dx;
        }
    }
    return r;
}

}  // namespace zr::gdi
