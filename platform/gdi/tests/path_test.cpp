// Path objects: curves come out flattened, figures in batches with their subpath flags.
#include <gtest/gtest.h>

#include <cmath>

#include "engobj.h"

namespace {

using zr::gdi::Path;

// Builds paths by hand, walks them through PATHOBJ_vEnumStart and PATHOBJ_bEnum, and checks the
// points and flags that come out. PathObj owns the path and appends figures straight to its list;
// Walk collects a whole enumeration into Batch copies, so a test can look at all the batches after
// the walk is over. Coordinates are 28.4 fixed point, which P makes from whole pixels, so
// distances and tolerances are in sixteenths of a pixel.
struct PathObj {
    Path* p = zr::gdi::NewPath();
    ~PathObj() { zr::gdi::DeletePath(p); }
    void Figure(std::vector<POINTFIX> pts, std::vector<BYTE> bez, bool closed) {
        Path::Figure f;
        f.pts = std::move(pts);
        f.bezier = std::move(bez);
        f.closed = closed;
        p->figs.push_back(std::move(f));
    }
};

struct Batch {
    FLONG flags;
    std::vector<POINTFIX> pts;
};

std::vector<Batch> Walk(PATHOBJ* po) {
    std::vector<Batch> out;
    PATHOBJ_vEnumStart(po);
    PATHDATA pd;
    BOOL more;
    // The last batch arrives together with a FALSE return, so its points are taken before the
    // result is tested. The limit of 1000 batches ends a walk that would otherwise never finish.
    do {
        more = PATHOBJ_bEnum(po, &pd);
        // The points are copied because the next call overwrites pd.
        out.push_back({pd.flags, std::vector<POINTFIX>(pd.pptfx, pd.pptfx + pd.count)});
    } while (more && out.size() < 1000);
    return out;
}

POINTFIX P(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

// Distance from p to the cubic curve a b c d, by dense sampling.
double DistanceToCurve(POINTFIX p, POINTFIX a, POINTFIX b, POINTFIX c, POINTFIX d) {
    double best = 1e18;
    for (int i = 0; i <= 20000; ++i) {
        double t = i / 20000.0, u = 1 - t;
        double x = u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x;
        double y = u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y;
        best = std::min(best, std::hypot(x - p.x, y - p.y));
    }
    return best;
}

TEST(GdiPathEnum, CurvesAreFlattenedOntoTheCurve) {
    PathObj path;
    POINTFIX a = P(0, 0), b = P(0, 100), c = P(100, 100), d = P(100, 0);
    // The marks run parallel to the points: b and c are control points, while the other three are
    // on the path.
    path.Figure({P(-50, 0), a, b, c, d}, {0, 0, 1, 1, 0}, false);
    path.p->po.fl = PO_BEZIERS;
    std::vector<Batch> batches = Walk(&path.p->po);
    ASSERT_GE(batches.size(), 1u);
    std::vector<POINTFIX> pts;
    for (const Batch& b : batches) pts.insert(pts.end(), b.pts.begin(), b.pts.end());
    EXPECT_TRUE(batches.front().flags & PD_BEGINSUBPATH);
    EXPECT_TRUE(batches.back().flags & PD_ENDSUBPATH);
    EXPECT_FALSE(batches.back().flags & PD_CLOSEFIGURE);
    // The walk clears the flag that was set by hand above, since only straight segments remain.
    EXPECT_FALSE(path.p->po.fl & PO_BEZIERS);
    ASSERT_GT(pts.size(), 6u);
    EXPECT_EQ(pts[0].x, -50 * 16);
    EXPECT_EQ(pts[1].x, a.x);
    EXPECT_EQ(pts.back().x, d.x);
    EXPECT_EQ(pts.back().y, d.y);
    // Point 0 is the start of the straight lead-in at x = -50 and off the curve, so the check
    // begins at 1. The tolerance of 1.0 is a sixteenth of a pixel.
    for (size_t i = 1; i < pts.size(); ++i) EXPECT_LE(DistanceToCurve(pts[i], a, b, c, d), 1.0) << i;
    // Consecutive points are close enough for a smooth line: no chord longer than 8 pixels.
    for (size_t i = 2; i < pts.size(); ++i)
        EXPECT_LE(std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y), 8 * 16.0);
}

TEST(GdiPathEnum, LongFiguresComeInBatchesWithFlagsAtTheEnds) {
    PathObj path;
    std::vector<POINTFIX> many;
    for (LONG i = 0; i < 150; ++i) many.push_back(P(i, i % 7));
    path.Figure(many, {}, true);
    path.Figure({P(1, 1), P(2, 2)}, {}, false);
    std::vector<Batch> b = Walk(&path.p->po);
    // Three batches for the 150 points and one for the two-point figure: a batch never spans two
    // figures here.
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(b[0].flags, FLONG(PD_BEGINSUBPATH));
    EXPECT_EQ(b[1].flags, 0u);
    EXPECT_EQ(b[2].flags, FLONG(PD_ENDSUBPATH | PD_CLOSEFIGURE));
    EXPECT_EQ(b[0].pts.size() + b[1].pts.size() + b[2].pts.size(), 150u);
    // Points are one pixel apart in x, which is 16 in fixed point.
    EXPECT_EQ(b[1].pts[0].x, b[0].pts.back().x + 16);  // the walk continues where it stopped
    EXPECT_EQ(b[3].flags, FLONG(PD_BEGINSUBPATH | PD_ENDSUBPATH));
    // Restartable: a second walk gives the same batches.
    std::vector<Batch> again = Walk(&path.p->po);
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(again[2].pts.back().x, b[2].pts.back().x);
}

TEST(GdiPathEnum, EmptyPathEndsAtOnce) {
    PathObj path;
    PATHDATA pd;
    PATHOBJ_vEnumStart(&path.p->po);
    // With no figures the first call already returns FALSE, and the count must be 0 so that a
    // caller's loop reads no points.
    EXPECT_FALSE(PATHOBJ_bEnum(&path.p->po, &pd));
    EXPECT_EQ(pd.count, 0u);
}

}  // namespace
