// Regions of the application-side GDI: y-x banded rectangle sets with boolean operations.
#pragma once

#include <utility>
#include <vector>

#include "zr/types.h"

namespace zr::gdi {

struct Region {
    struct Band {
        LONG top, bottom;
        std::vector<std::pair<LONG, LONG>> xs;  // sorted, disjoint, not touching
    };
    std::vector<Band> bands;  // top to bottom, disjoint

    static Region FromRect(const RECTL& r);
    // Rows of spans (y, x0, x1), in any order.
    static Region FromRows(std::vector<std::pair<LONG, std::pair<LONG, LONG>>> rows);
    static Region Combine(const Region& a, const Region& b, int mode);
    bool Empty() const { return bands.empty(); }
    RECTL Bounds() const;
    // Rectangles top to bottom, left to right.
    std::vector<RECTL> Rects() const;
    Region Offset(LONG dx, LONG dy) const;
};

}  // namespace zr::gdi
