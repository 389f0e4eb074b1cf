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

// The edges of both, in order: each side's own are in order already when its intervals are, so
// the two runs are merged rather than sorted.
void Edges(const Intervals& a, const Intervals& b, std::vector<LONG>& xs) {
    xs.clear();
    xs.reserve(2 * (a.size() + b.size()));
    for (auto& iv : a) xs.push_back(iv.first), xs.push_back(iv.second);
    const auto middle = xs.end() - xs.begin();
    for (auto& iv : b) xs.push_back(iv.first), xs.push_back(iv.second);
    if (std::is_sorted(xs.begin(), xs.begin() + middle) && std::is_sorted(xs.begin() + middle, xs.end()))
        std::inplace_merge(xs.begin(), xs.begin() + middle, xs.end());
    else
        std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
}

Intervals CombineIntervals(const Intervals& a, const Intervals& b, int mode) {
    // Combined band by band: the edge list is reused rather than allocated for every band.
    thread_local std::vector<LONG> xs;
    Edges(a, b, xs);
    // The pieces kept come in order and never empty, so joining each to a neighbour it touches
    // is all the normalising they need.
    Intervals out;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        if (!Keep(Inside(a, xs[i]), Inside(b, xs[i]), mode)) continue;
        if (!out.empty() && out.back().second == xs[i])
            out.back().second = xs[i + 1];
        else
            out.push_back({xs[i], xs[i + 1]});
    }
    return out;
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
