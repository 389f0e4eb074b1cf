// Path objects: figures of lines and cubic curves, handed out flattened in batches.
#include <cmath>

#include "raster.h"

namespace zr::gdi {
namespace {
// Paths made by NewPath and not yet deleted; PathFromObj goes by this set and does not look at the
// magic word.
Registry gPaths;

// Point of the cubic at t between 0 and 1, rounded to the nearest FIX unit. At t = 0.5 the four
// points weigh 1/8, 3/8, 3/8 and 1/8.
POINTFIX Bezier(const POINTFIX& a, const POINTFIX& b, const POINTFIX& c, const POINTFIX& d, double t) {
    double u = 1 - t;
    double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
    return POINTFIX{FIX(std::lround(w0 * a.x + w1 * b.x + w2 * c.x + w3 * d.x)),
                    FIX(std::lround(w0 * a.y + w1 * b.y + w2 * c.y + w3 * d.y))};
}

double Dist(const POINTFIX& a, const POINTFIX& b) { return std::hypot(double(a.x - b.x), double(a.y - b.y)); }
}  // namespace

Path* PathFromObj(PATHOBJ* p) { return p && gPaths.Has(p) ? reinterpret_cast<Path*>(p) : nullptr; }

// A curve becomes one line per 4 pixels of its control polygon, at least 4 and at most 64.
std::vector<POINTFIX> FlattenFigure(const Path::Figure& f) {
    std::vector<POINTFIX> out;
    for (size_t i = 0; i < f.pts.size();) {
        // A curve needs a point before it as its start and two more after i. If one is missing, or
        // bezier is shorter than pts, the point is taken as the end of a line.
        bool curve = i > 0 && i < f.bezier.size() && f.bezier[i] && i + 2 < f.pts.size();
        if (!curve) {
            out.push_back(f.pts[i]);
            ++i;
            continue;
        }
        const POINTFIX& a = f.pts[i - 1];
        const POINTFIX &b = f.pts[i], &c = f.pts[i + 1], &d = f.pts[i + 2];
        double len = Dist(a, b) + Dist(b, c) + Dist(c, d);
        // Coordinates are in sixteenths of a pixel, so 64 units are 4 pixels. A control polygon of
        // 100 pixels is 1600 units and gives 25 lines.
        int n = int(std::clamp(len / 64.0, 4.0, 64.0));
        // Starts at 1 because the curve's start point is already in out. The last step stores d
        // itself, so the next segment joins without a rounding error.
        for (int k = 1; k <= n; ++k) out.push_back(k == n ? d : Bezier(a, b, c, d, double(k) / n));
        i += 3;
    }
    return out;
}

void PathFlatten(Path& p) {
    p.flat.clear();
    ULONG lines = 0;
    for (const Path::Figure& f : p.figs) {
        p.flat.push_back(FlattenFigure(f));
        // n points make n - 1 lines, and closing the figure adds one: a closed figure of 4 points
        // counts 4.
        if (!p.flat.back().empty()) lines += ULONG(p.flat.back().size() - 1) + (f.closed ? 1 : 0);
    }
    p.po.fl &= ~PO_BEZIERS;
    p.po.cCurves = lines;
}

}  // namespace zr::gdi

using namespace zr::gdi;

namespace zr::gdi {
Path* NewPath() {
    auto* p = new Path;
    gPaths.Add(p);
    return p;
}
void DeletePath(Path* p) {
    if (!p) return;
    gPaths.Remove(p);
    delete p;
}
}  // namespace zr::gdi

ZRAPI VOID PATHOBJ_vEnumStart(PATHOBJ* ppo) {
    Path* p = PathFromObj(ppo);
    if (!p) return;
    // figs stays as it was, so an enumeration can be restarted at any time.
    PathFlatten(*p);
    p->fig = 0;
    p->off = 0;
    p->started = true;
}

ZRAPI BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd) {
    Path* p = PathFromObj(ppo);
    if (!p || !ppd) return FALSE;
    // A caller that skipped PATHOBJ_vEnumStart starts at the first figure. started stays set after
    // the end, so a second pass needs an explicit start.
    if (!p->started) PATHOBJ_vEnumStart(ppo);
    while (p->fig < p->flat.size() && p->flat[p->fig].empty()) ++p->fig;
    // Cleared before the end test, so a call past the last figure returns FALSE with a count of 0.
    ppd->flags = 0;
    ppd->count = 0;
    ppd->pptfx = nullptr;
    if (p->fig >= p->flat.size()) return FALSE;
    const std::vector<POINTFIX>& f = p->flat[p->fig];
    // A batch never spans two figures. With batch 64 a figure of 150 points goes out as 64, 64 and
    // 22; the first carries PD_BEGINSUBPATH, the last PD_ENDSUBPATH.
    size_t n = std::min<size_t>(p->batch, f.size() - p->off);
    // The driver sees this copy, which the next PATHOBJ_bEnum on the same path overwrites.
    p->out.assign(f.begin() + p->off, f.begin() + p->off + n);
    if (p->off == 0) ppd->flags |= PD_BEGINSUBPATH;
    p->off += n;
    if (p->off == f.size()) {
        ppd->flags |= PD_ENDSUBPATH;
        if (p->figs[p->fig].closed) ppd->flags |= PD_CLOSEFIGURE;
        ++p->fig;
        p->off = 0;
    }
    ppd->count = ULONG(n);
    ppd->pptfx = p->out.data();
    // The result says whether more follows, skipping empty figures. The last batch therefore comes
    // with FALSE, and the caller must still use its points.
    size_t next = p->fig;
    while (next < p->flat.size() && p->flat[next].empty()) ++next;
    return next < p->flat.size();
}
