// Paths on engine bitmaps: polygon fill by pixel centres in both fill modes, cosmetic lines
// with both end points, styles and clipping, and paint over a clip.
#include <gtest/gtest.h>

#include <string>

#include "engobj.h"

namespace {

using zr::gdi::Path;

// Draws through EngFillPath, EngStrokePath and EngPaint onto small 8bpp bitmaps and reads the
// pixels back, mostly as text, so that a failure shows the shape. Canvas owns a locked surface and
// PathObj owns a path; both free what they hold at scope exit, so they must outlive the calls that
// take their pointers. A test adds figures with Poly, sets the brush's solid colour to the pixel
// value it wants written, draws, and compares Rows. The expected dots rely on a new bitmap
// starting out as zeros.
struct Canvas {
    HSURF h;
    SURFOBJ* so;
    LONG w, hgt;
    Canvas(LONG cx, LONG cy) : w(cx), hgt(cy) {
        h = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{cx, cy}, 0, BMF_8BPP, BMF_TOPDOWN, nullptr));
        so = EngLockSurface(h);
    }
    ~Canvas() {
        EngUnlockSurface(so);
        EngDeleteSurface(h);
    }
    // Rows are lDelta bytes apart, which may be more than w.
    BYTE At(LONG x, LONG y) const { return static_cast<BYTE*>(so->pvScan0)[y * so->lDelta + x]; }
    std::string Rows() const {
        std::string s;
        for (LONG y = 0; y < hgt; ++y) {
            for (LONG x = 0; x < w; ++x) s += At(x, y) ? '#' : '.';
            s += '\n';
        }
        return s;
    }
};

struct PathObj {
    Path* p = zr::gdi::NewPath();
    ~PathObj() { zr::gdi::DeletePath(p); }
    void Poly(std::vector<POINTL> pts, bool closed) {
        Path::Figure f;
        // Path coordinates are 28.4 fixed point, so pixel 5 is stored as 80.
        for (auto& q : pts) f.pts.push_back(POINTFIX{q.x * 16, q.y * 16});
        f.closed = closed;
        p->figs.push_back(f);
    }
};

TEST(GdiFill, PixelCentresInsideAreFilled) {
    Canvas c(6, 4);
    PathObj path;
    path.Poly({{1, 0}, {5, 0}, {5, 3}, {1, 3}}, true);
    zr::gdi::Brush b;
    b.bo.iSolidColor = 1;
    ASSERT_TRUE(EngFillPath(c.so, &path.p->po, nullptr, &b.bo, nullptr, R2_COPYPEN | R2_COPYPEN << 8, FP_ALTERNATEMODE));
    // The centres of columns 1 to 4 and rows 0 to 2 lie inside (1,0)-(5,3), so the right and
    // bottom edges stay unpainted.
    EXPECT_EQ(c.Rows(), ".####.\n.####.\n.####.\n......\n");
}

TEST(GdiFill, OverlapIsAHoleInAlternateModeAndFilledInWinding) {
    struct Case {
        FLONG mode;
        const char* rows;
    };
    const Case cases[] = {
        {FP_ALTERNATEMODE, "####..\n#..#..\n#..#..\n######\n...###\n"},
        {FP_WINDINGMODE, "####..\n####..\n####..\n######\n...###\n"},
    };
    for (const Case& k : cases) {
        Canvas c(6, 5);
        PathObj path;
        path.Poly({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true);  // clockwise
        path.Poly({{1, 1}, {3, 1}, {3, 3}, {1, 3}}, true);  // the same way round: winding 2 inside
        path.Poly({{3, 3}, {6, 3}, {6, 5}, {3, 5}}, true);
        zr::gdi::Brush b;
        b.bo.iSolidColor = 1;
        // The overlap of the first and third figures (3,3) has winding 2 as well.
        ASSERT_TRUE(EngFillPath(c.so, &path.p->po, nullptr, &b.bo, nullptr, R2_COPYPEN, k.mode));
        std::string want = k.rows;
        // A row of text is 7 characters with its newline, so index 24 is pixel (3,3). Two figures
        // cover it, an even count, which makes it a hole in alternate mode.
        if (k.mode == FP_ALTERNATEMODE) want[3 * 7 + 3] = '.';
        EXPECT_EQ(c.Rows(), want) << "mode " << k.mode;
    }
}

TEST(GdiStroke, CosmeticLinesIncludeBothEndsAndFollowTheClip) {
    Canvas c(6, 4);
    PathObj path;
    path.Poly({{0, 0}, {5, 3}}, false);
    zr::gdi::Brush b;
    b.bo.iSolidColor = 1;
    LINEATTRS la{};
    ASSERT_TRUE(EngStrokePath(c.so, &path.p->po, nullptr, nullptr, &b.bo, nullptr, &la, R2_COPYPEN | R2_COPYPEN << 8));
    // One pixel per column at y = 3x/5, rounded: x = 1 gives 0.6 and row 1, x = 4 gives 2.4 and
    // row 2.
    EXPECT_EQ(c.Rows(), "#.....\n.##...\n...##.\n.....#\n");

    Canvas clipped(6, 4);
    CLIPOBJ* pco = EngCreateClip();
    pco->iDComplexity = DC_RECT;
    pco->rclBounds = RECTL{2, 0, 6, 4};
    ASSERT_TRUE(EngStrokePath(clipped.so, &path.p->po, pco, nullptr, &b.bo, nullptr, &la, R2_COPYPEN));
    // Columns 0 and 1 drop out and the rest stay where the unclipped line had them: the clip must
    // not restart the line at its edge.
    EXPECT_EQ(clipped.Rows(), "......\n..#...\n...##.\n.....#\n");
    EngDeleteClip(pco);
}

TEST(GdiStroke, StylesDashAndAlternate) {
    Canvas dashed(10, 1), alternate(10, 1);
    PathObj path;
    path.Poly({{0, 0}, {9, 0}}, false);
    zr::gdi::Brush b;
    b.bo.iSolidColor = 1;
    FLOAT_LONG style[2];
    style[0].l = 3;
    style[1].l = 2;
    LINEATTRS la{};
    la.fl = LA_STYLED;
    la.cstyle = 2;
    la.pstyle = style;
    ASSERT_TRUE(EngStrokePath(dashed.so, &path.p->po, nullptr, nullptr, &b.bo, nullptr, &la, R2_COPYPEN));
    // Three pixels on, two off, repeated from the first point of the line.
    EXPECT_EQ(dashed.Rows(), "###..###..\n");
    LINEATTRS alt{};
    alt.fl = LA_ALTERNATE;
    ASSERT_TRUE(EngStrokePath(alternate.so, &path.p->po, nullptr, nullptr, &b.bo, nullptr, &alt, R2_COPYPEN));
    EXPECT_EQ(alternate.Rows(), "#.#.#.#.#.\n");
}

TEST(GdiPaint, MixAppliesOverTheClip) {
    Canvas c(4, 2);
    zr::gdi::Brush b;
    b.bo.iSolidColor = 0x0F;
    ASSERT_TRUE(EngPaint(c.so, nullptr, &b.bo, nullptr, R2_COPYPEN));
    CLIPOBJ* pco = EngCreateClip();
    pco->iDComplexity = DC_RECT;
    pco->rclBounds = RECTL{1, 0, 3, 1};
    b.bo.iSolidColor = 0xFF;
    ASSERT_TRUE(EngPaint(c.so, pco, &b.bo, nullptr, R2_XORPEN));
    EXPECT_EQ(c.At(0, 0), 0x0F);
    // 0x0F xor 0xFF is 0xF0; pixels outside the clip keep 0x0F.
    EXPECT_EQ(c.At(1, 0), 0xF0);
    EXPECT_EQ(c.At(2, 0), 0xF0);
    EXPECT_EQ(c.At(1, 1), 0x0F);
    EngDeleteClip(pco);
}

}  // namespace
