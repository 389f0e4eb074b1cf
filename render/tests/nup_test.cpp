// Placement of logical pages: cell orders, N-up and booklet offsets, binding, duplex sides,
// rectangle translation, band-bitmap cells and frame lines.
#include <memory>
#include <vector>

#include "renderfixture.h"

namespace zr::test {
namespace {

// A PDEV of the placement fields only.
std::unique_ptr<PDEV> Blank() {
    auto p = std::make_unique<PDEV>();
    std::memset(static_cast<void*>(p.get()), 0, sizeof(PDEV));
    p->dwSignature = p->dwSignature2 = PDEV_SIGNATURE;
    p->dm.dm.dmOrientation = DMORIENT_PORTRAIT;
    p->dm.dm.dmDuplex = 1;
    p->dm.dmPrivate.GridColumns = p->dm.dmPrivate.GridRows = 1;
    p->sDPI = 600;
    return p;
}

TEST(RenderNupOrder, EveryOrderFillsTheGridAsItsTableSays) {
    struct Case {
        DWORD order;
        std::vector<POINT> cells;  // k = 0..5 on a 3 x 2 grid
    };
    // Cells are (column, row). Order 1 runs along the rows from the top left; 0x30 starts at the
    // bottom right and runs back: (2, 1), (1, 1), (0, 1), then (2, 0).
    const Case cases[] = {
        {1, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},     {2, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}},
        {4, {{2, 0}, {1, 0}, {0, 0}, {2, 1}, {1, 1}, {0, 1}}},     {8, {{2, 0}, {2, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1}}},
        {0x10, {{0, 1}, {1, 1}, {2, 1}, {0, 0}, {1, 0}, {2, 0}}},  {0x20, {{0, 1}, {0, 0}, {1, 1}, {1, 0}, {2, 1}, {2, 0}}},
        {0x30, {{2, 1}, {1, 1}, {0, 1}, {2, 0}, {1, 0}, {0, 0}}},  {0x40, {{2, 1}, {2, 0}, {1, 1}, {1, 0}, {0, 1}, {0, 0}}},
    };
    // Each order is tried in the low and in the high half of the word with the same cells
    // expected: order 2, as 0x2 or 0x20000, puts k = 3 at (1, 1).
    for (const Case& c : cases)
        for (DWORD word : {c.order, c.order << 16}) {
            if (c.order >= 0x10 && word == c.order << 16) word = c.order * 0x10000;
            for (ULONG k = 0; k < 6; ++k) {
                POINT got = CellOfOrder(word, k, 3, 2);
                EXPECT_EQ(got.x, c.cells[k].x) << std::hex << word << " k=" << k;
                EXPECT_EQ(got.y, c.cells[k].y) << std::hex << word << " k=" << k;
            }
        }
    // Words outside the table fill like order 1.
    for (DWORD word : {0u, 3u, 0x30000u}) {
        // With three columns, k = 4 is column 4 % 3 = 1 of row 4 / 3 = 1.
        POINT got = CellOfOrder(word, 4, 3, 2);
        EXPECT_EQ(got.x, 1);
        EXPECT_EQ(got.y, 1);
    }
}

// Runs the placement calls for one sheet and collects the offset each page leaves in cellOffset.
// The order matters: the direction flag is set before the first page only, GetBandInfo stores the
// binding side, GetBandWidth turns side and width into shifts, and SetMultiPageOffset comes last.
// The loop counts in nupPages itself, since the calls take the page index from the PDEV.
void PlaceSheet(PDEV* p, int pages, std::vector<POINTL>& out) {
    out.clear();
    for (p->nupPages = 0; p->nupPages < pages; ++p->nupPages) {
        if (p->nupPages == 0) SetMultiPageDirectionFlag(p);
        GetBandInfo(p);
        GetBandWidth(p, 1);
        SetMultiPageOffset(p);
        out.push_back(p->cellOffset);
    }
}

TEST(RenderNupPlacement, FourUpOrderOneFillsRowsOfHalfCells) {
    auto p = Blank();
    p->nupFlags = NUP_ACTIVE;
    p->dm.dmPrivate.GridColumns = p->dm.dmPrivate.GridRows = 2;
    // Order 1 stands in both halves, so it does not matter which half is used. A cell is 1000 / 2
    // = 500 by 1400 / 2 = 700; page index 2 is cell (0, 1), at (0, 700).
    p->dm.dmPrivate.PageOrder = 0x10001;
    p->nup.gridX = 1000;
    p->nup.gridY = 1400;
    std::vector<POINTL> cells;
    PlaceSheet(p.get(), 4, cells);
    const POINTL want[] = {{0, 0}, {500, 0}, {0, 700}, {500, 700}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(cells[k].x, want[k].x) << k;
        EXPECT_EQ(cells[k].y, want[k].y) << k;
    }
    EXPECT_EQ(p->dm.dmPrivate.RenderOptions & 3, 0);
}

TEST(RenderNupPlacement, TwoUpOnAPortraitSheetStartsAtTheBottomCell) {
    auto p = Blank();
    p->nupFlags = NUP_ACTIVE | NUP_NOT_SQUARE;
    p->dm.dmPrivate.GridColumns = 1;
    p->dm.dmPrivate.GridRows = 2;
    p->dm.dmPrivate.PageOrder = 0x10001;
    p->nup.gridX = 1000;
    p->nup.gridY = 1400;
    EXPECT_TRUE(CellsLandscapeShaped(p.get()));
    std::vector<POINTL> cells;
    PlaceSheet(p.get(), 2, cells);
    // Order 1 from PageOrder would begin at the top. The front layout is order 0x20 in the high
    // half instead, which climbs a column from the bottom, so the first page lands at 1400 / 2 =
    // 700.
    EXPECT_EQ(p->nup.layoutFront, 0x200000u);
    EXPECT_EQ(p->nup.layoutBack, 0x80000u);
    EXPECT_EQ(cells[0].y, 700);  // bottom cell
    EXPECT_EQ(cells[1].y, 0);
    // Landscape-shaped cells with landscape direction 0 are drawn half-turned.
    EXPECT_EQ(p->dm.dmPrivate.RenderOptions & 3, 3);
}

TEST(RenderNupPlacement, BindingSideAndWidth) {
    struct Case {
        SHORT area, margin, duplex, mirror;
        INT layout;
        LONG side, bw;
    };
    // A margin of 100 is 10 mm, and 10 / 25.4 * 600 gives 236 pixels; Layout 1 doubles it to 472.
    // The area's low digit picks side 1 to 4, while 5 gives side 0; without the 0x10 bit the width
    // is 0. In duplex the mirror bit takes the opposite side, 2 to 4 and 3 to 1.
    const Case cases[] = {
        {0x11, 100, 1, 0, 0, 1, 236}, {0x11, 100, 1, 0, 1, 1, 472}, {0x12, 100, 2, 1, 0, 4, 236},
        {0x13, 100, 2, 1, 0, 1, 236}, {0x01, 100, 1, 0, 0, 1, 0},   {0x15, 100, 1, 0, 0, 0, 236},
        {0x14, 100, 1, 1, 0, 4, 236}, // the mirror bit counts only in duplex
    };
    for (const Case& c : cases) {
        auto p = Blank();
        p->dm.dmPrivate.BandArea = c.area;
        p->dm.dmPrivate.BandWidth = c.margin;
        p->dm.dm.dmDuplex = c.duplex;
        p->dm.dmPrivate.Zero668 = c.mirror;
        p->dm.dmPrivate.Layout = c.layout;
        EXPECT_EQ(GetBandInfo(p.get()), c.bw) << std::hex << c.area;
        EXPECT_EQ(p->nup.bindSide, c.side) << std::hex << c.area;
    }
}

TEST(RenderNupPlacement, PageShiftBySideAndSheet) {
    struct Case {
        LONG side;
        SHORT duplex;
        LONG sheet, xs, ys;
    };
    // Sides 1 and 3 bind along x, sides 2 and 4 along y, and the other axis gets the placement of
    // 7; side 0 shifts nothing. In duplex an even sheet binds at the opposite edge, so side 2 goes
    // from 30 to 0 and side 4 from 0 to 30.
    const Case cases[] = {
        {1, 1, 1, 30, 7}, {2, 1, 2, 7, 30}, {2, 2, 1, 7, 30}, {2, 2, 2, 7, 0}, {3, 1, 1, 0, 7},
        {4, 1, 1, 7, 0},  {4, 2, 2, 7, 30}, {4, 2, 3, 7, 0},  {0, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        auto p = Blank();
        p->nup.bindSide = c.side;
        p->nup.bindWidth = 30;
        p->nup.placement = 7;
        p->dm.dm.dmDuplex = c.duplex;
        ASSERT_TRUE(GetBandWidth(p.get(), c.sheet));
        EXPECT_EQ(p->nup.shiftX, c.xs) << c.side << " " << c.duplex << " " << c.sheet;
        EXPECT_EQ(p->nup.shiftY, c.ys) << c.side << " " << c.duplex << " " << c.sheet;
    }
}

TEST(RenderNupPlacement, DuplexSidesAndHalfTurns) {
    for (SHORT duplex : {2, 3}) {
        auto p = Blank();
        p->dm.dm.dmFields = DM_DUPLEX | DM_ORIENTATION;
        p->dm.dm.dmDuplex = duplex;
        p->dm.dmPrivate.PortDirection = 0;  // portrait pages upright
        std::vector<LONG> sides;
        std::vector<int> turns;
        // The three calls share one PDEV, as each moves on from the side the one before it left.
        // The third must also clear the half-turn bits a long-edge back side set.
        for (int i = 0; i < 3; ++i) {
            SetDuplexSurfaceAndRotation(p.get());
            sides.push_back(p->duplexSide);
            turns.push_back(p->dm.dmPrivate.RenderOptions & 3);
        }
        EXPECT_EQ(sides, (std::vector<LONG>{DUPLEX_FRONT, DUPLEX_BACK, DUPLEX_FRONT}));
        // A long-edge back side is turned a half, a short-edge one is not.
        EXPECT_EQ(turns, (std::vector<int>{0, duplex == 2 ? 3 : 0, 0}));
    }
    auto p = Blank();  // simplex: no side at all
    SetDuplexSurfaceAndRotation(p.get());
    EXPECT_EQ(p->duplexSide, 0);
}

TEST(RenderNupPlacement, RectanglesBecomePlaneRectangles) {
    struct Case {
        int turned, half, fine;
        RECTL in, clamped, minus;
    };
    // Page 100 x 200 pixels, cell offset (10, 20).
    const Case cases[] = {
        {0, 0, 0, {1, 2, 30, 40}, {11, 22, 40, 60}, {11, 22, 40, 60}},
        {0, 1, 0, {0, 2, 99, 40}, {10, 179, 109, 217}, {10, 179, 109, 217}},
        {0, 1, 0, {1, 2, 130, 40}, {10, 179, 108, 217}, {-21, 179, 108, 217}},
        {1, 0, 0, {1, 2, 30, 40}, {12, 89, 50, 118}, {12, 89, 50, 118}},
        {1, 1, 0, {1, 2, 30, 250}, {10, 21, 207, 50}, {-41, 21, 207, 50}},
        {0, 0, 1, {1, 2, 30, 40}, {11, 44, 40, 120}, {11, 44, 40, 120}},
    };
    // A half turn mirrors each edge about the last pixel and swaps the pair: right 130 becomes
    // left 99 - 130 + 10 = -21, which the clamping variant raises to the cell's own 10. A turned
    // page takes x from y and mirrors x into y: right 30 becomes top 99 - 30 + 20 = 89. The finer
    // resolution doubles y after the offset is added: (2 + 20) * 2 = 44.
    for (const Case& c : cases) {
        auto p = Blank();
        p->pageSize = SIZEL{100, 200};
        p->iTurned = c.turned;
        p->dm.dmPrivate.RenderOptions = c.half ? 3 : 0;
        p->sResOption = SHORT(c.fine);
        p->cellOffset = POINTL{10, 20};
        RECTL a = c.in, b = c.in;
        TranslateCoordinatesForRECTL(p.get(), &a);
        TranslateCoordinatesForRECTLEnableMinus(p.get(), &b);
        SCOPED_TRACE(testing::Message() << c.turned << c.half << c.fine);
        EXPECT_EQ(a.left, c.clamped.left);
        EXPECT_EQ(a.top, c.clamped.top);
        EXPECT_EQ(a.right, c.clamped.right);
        EXPECT_EQ(a.bottom, c.clamped.bottom);
        EXPECT_EQ(b.left, c.minus.left);
        EXPECT_EQ(b.top, c.minus.top);
    }
}

TEST(RenderNupPlacement, OnePagePerBookletPageOffsets) {
    auto p = Blank();
    p->nupFlags = NUP_ACTIVE | NUP_NOT_SQUARE;
    p->iTurned = 1;
    p->dm.dmPrivate.Layout = 1;
    p->dm.dmPrivate.GridColumns = 1;
    p->dm.dmPrivate.GridRows = 2;
    p->dm.dmPrivate.PageOrder = 0x20001;
    p->dm.dmPrivate.LandDirection = 1;  // keep the half-turn bits clear
    p->pageWidth0 = 4760;
    p->pageLines0 = 6816;
    p->pageSize = SIZEL{3300, 2300};  // P = 2300, Q = 3300 on the turned page
    p->nup.placement = 100;           // xs
    p->nup.bindWidth = 200;           // ys
    p->nup.bookletHalf = 50;
    p->nup.gridX = 2300;
    // Two rows in 6600 put the cells 3300 apart, one page length Q.
    p->nup.gridY = 6600;
    std::vector<POINTL> cells;
    PlaceSheet(p.get(), 2, cells);
    // b = (4760 - 200 - 2300) / 2 = 1130, kept positive (turned, left to right): mx = 100 - 1130.
    // Page 1 (even k): ty = 6816 / 2 - 100 - 3300 = 8 in the bottom cell (y 3300).
    // Page 2 (odd k): (6816 - 6600 - 200) / 2 = 8 < 1130, so ty = ys = 200, top cell.
    EXPECT_EQ(cells[0].x, -1030);
    EXPECT_EQ(cells[0].y, 3308);
    EXPECT_EQ(cells[1].x, -1030);
    EXPECT_EQ(cells[1].y, 200);
    // With the half offset at least ys, both pages sit at it.
    p->nup.bookletHalf = 150;
    p->nup.layoutFront = 0;
    PlaceSheet(p.get(), 2, cells);
    EXPECT_EQ(cells[0].y, 3300 + 150);
    EXPECT_EQ(cells[1].y, 150);
}

TEST(RenderNupPlacement, TwoPagesPerBookletPageOffsets) {
    auto p = Blank();
    p->nupFlags = NUP_ACTIVE;
    p->dm.dmPrivate.Layout = 1;
    p->dm.dmPrivate.LayoutFlags = 0x20;
    p->dm.dmPrivate.GridColumns = 2;
    p->dm.dmPrivate.GridRows = 2;
    p->dm.dmPrivate.PageOrder = 0x20001;
    p->pageWidth0 = 4760;
    p->pageLines0 = 6816;
    p->pageSize = SIZEL{2000, 3000};  // P = 2000, Q = 3000
    p->nup.placement = 60;            // xs
    p->nup.bindWidth = 40;            // ys
    // The grid is exactly two pages each way, so cells step by 2000 and 3000 and the rest of an
    // offset is margin, as in (2000 + 90, 3000 + 40).
    p->nup.gridX = 4000;
    p->nup.gridY = 6000;
    std::vector<POINTL> cells;
    PlaceSheet(p.get(), 4, cells);
    // u = (4760 - 2 * 2060) / 2 = 320; v = (6816 - 6000 - 40) / 4 = 194 <= u: ty = ys for k
    // with bit 1, else 0. mx = (k odd ? 180 : 60) / 2 + (4000 - 4000) >> 2.
    const POINTL want[] = {{30, 0}, {2000 + 90, 0}, {30, 3000 + 40}, {2000 + 90, 3000 + 40}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(cells[k].x, want[k].x) << k;
        EXPECT_EQ(cells[k].y, want[k].y) << k;
    }
}

// A left binding of 10 mm at 600 dpi without N-up shrinks the A4 page and centres it.
class RenderBindingTest : public RenderTest {};

TEST_F(RenderBindingTest, LeftBindingMovesAndCentresThePage) {
    PDEV* p = Enable([](ZXDEVMODE& d) {
        d.dmPrivate.BandArea = 0x11;
        d.dmPrivate.BandWidth = 100;
        d.dm.dmPaperSize = 9;  // A4
        d.dm.dmFields |= DM_PAPERSIZE;
    });
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->sDPI, 600);
    EXPECT_EQ(p->nup.bindWidth, 236);
    EXPECT_EQ(p->sheetWidth, 4760 - 236);
    EXPECT_EQ(p->sheetLength, 6816 * 4524 / 4760);
    // The width is worked back from the truncated length and comes to 4523, one pixel less than
    // the sheet width of 4524.
    EXPECT_EQ(p->pageSize.cx, 2380 * 6478 / 3408);
    EXPECT_EQ(p->pageSize.cy, 6478);
    EXPECT_EQ(p->nup.placement, (6816 - 6478) / 2);
    GetBandWidth(p, 1);
    SetMultiPageOffset(p);
    EXPECT_EQ(p->cellOffset.x, 236);
    EXPECT_EQ(p->cellOffset.y, 169);
    Disable(p);
}

TEST(RenderFrames, DashLengthsPerResolution) {
    struct Case {
        LONG dpi;
        bool vertical;
        DASHLENGTHS want;
    };
    // The horizontal lengths are multiples of 8, which suits HLineTo counting in whole bytes: a
    // dot of 32 pixels is 4 bytes. VerticalInk, with sResOption 0, is expected to show 104, 64 and
    // 32 rows, so the longer vertical set is not the one used there.
    for (Case c : {Case{300, false, {48, 32, 16}}, Case{600, false, {104, 64, 32}}, Case{1200, false, {200, 120, 56}},
                   Case{600, true, {200, 120, 64}}}) {
        DASHLENGTHS d = DashLengths(c.dpi, c.vertical);
        EXPECT_EQ(d.dash, c.want.dash) << c.dpi;
        EXPECT_EQ(d.gap, c.want.gap) << c.dpi;
        EXPECT_EQ(d.dot, c.want.dot) << c.dpi;
    }
}

// The ink of a vertical line at 600 dpi, row by row, for each style.
std::string VerticalInk(LONG style, LONG rows, LONG phase) {
    auto p = Blank();
    p->bytesPerLine = 1;
    p->dm.dmPrivate.PageBorderCopy = SHORT(style);
    std::vector<BYTE> plane(size_t(rows), 0);
    VLineTo(p.get(), plane.data(), rows, phase, 2);
    std::string s;
    for (BYTE b : plane) {
        // Pixel 2 of a byte is 0x80 >> 2 = 0x20; any other value is ink in the wrong column.
        EXPECT_TRUE(b == 0 || b == 0x20);
        s += b ? '#' : '.';
    }
    return s;
}

TEST(RenderFrames, VerticalDashPatterns) {
    // Style 3 at 600 dpi: 32 rows of dot, 64 of gap.
    std::string dots = VerticalInk(3, 192, 0);
    EXPECT_EQ(dots, std::string(32, '#') + std::string(64, '.') + std::string(32, '#') + std::string(64, '.'));
    // Phase 90 is past the 32 dot rows and 58 rows into the gap of 64, so 6 gap rows remain before
    // the next dot.
    EXPECT_EQ(VerticalInk(3, 10, 90), std::string(6, '.') + std::string(4, '#'));  // phase 90 of 96
    EXPECT_EQ(VerticalInk(1, 50, 0), std::string(50, '#'));
    EXPECT_EQ(VerticalInk(2, 200, 0), std::string(104, '#') + std::string(64, '.') + std::string(32, '#'));
    std::string s4 = VerticalInk(4, 264, 0);  // L G D G
    EXPECT_EQ(s4, std::string(104, '#') + std::string(64, '.') + std::string(32, '#') + std::string(64, '.'));
    // Zero rows must write nothing, since the plane is then an empty vector without a byte to
    // write to.
    EXPECT_EQ(VerticalInk(3, 0, 0), "");
}

TEST(RenderFrames, HorizontalLinesOrWholeAndPartBytes) {
    auto p = Blank();
    p->dm.dmPrivate.PageBorderCopy = 1;
    std::vector<BYTE> row(6, 0);
    // The first byte loses its 3 leading pixels, 0xFF >> 3 = 0x1F. The line ends after 3 + 20 = 23
    // pixels, so the third byte keeps 7 of its 8: 0xFE.
    HLineTo(p.get(), row.data(), 20, 3);  // bits 3..22
    EXPECT_EQ(row, (std::vector<BYTE>{0x1F, 0xFF, 0xFE, 0, 0, 0}));
    std::fill(row.begin(), row.end(), 0);
    HLineTo(p.get(), row.data(), 13, 3);  // ends on a byte edge: no trimming
    EXPECT_EQ(row, (std::vector<BYTE>{0x1F, 0xFF, 0, 0, 0, 0}));
    // Style 3 at 600 dpi counts bytes: 4 bytes of dot, 8 of gap.
    p->dm.dmPrivate.PageBorderCopy = 3;
    std::vector<BYTE> line(16, 0);
    HLineTo(p.get(), line.data(), 128, 0);
    EXPECT_EQ(line, (std::vector<BYTE>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(RenderFrames, FrameOfATwoByTwoSheetStaysInsideThePlane) {
    auto p = Blank();
    p->dm.dmPrivate.GridColumns = p->dm.dmPrivate.GridRows = 2;
    p->dm.dmPrivate.PageBorderCopy = 1;
    // Two 16 x 8 cells each way make a 32 x 16 frame. Shifted by (4, 1) it covers columns 4 to 35
    // and rows 1 to 16, and row 16 is the last of the plane's 17.
    p->pageSize = SIZEL{16, 8};
    p->bytesPerLine = 5;  // 40 pixels
    p->pageLines = 17;
    p->nup.shiftX = 4;
    p->nup.shiftY = 1;
    std::vector<BYTE> plane(size_t(5 * 17) + 16, 0);
    DrwMltFrmForBlackPlane(p.get(), plane.data(), 0);
    auto ink = [&](LONG x, LONG y) { return (plane[size_t(y * 5 + x / 8)] >> (7 - x % 8)) & 1; };
    for (LONG x = 4; x < 36; ++x) {
        EXPECT_EQ(ink(x, 1), 1) << x;   // row 0 of the frame
        EXPECT_EQ(ink(x, 8), 1) << x;   // last row of the first cell row (1 + 8 - 1)
        EXPECT_EQ(ink(x, 16), 1) << x;  // last row of the grid
    }
    for (LONG y = 1; y < 17; ++y) {
        EXPECT_EQ(ink(4, y), 1) << y;
        EXPECT_EQ(ink(19, y), 1) << y;  // 4 + 16 - 1
        EXPECT_EQ(ink(35, y), 1) << y;
    }
    EXPECT_EQ(ink(10, 4), 0);
    for (size_t i = 5 * 17; i < plane.size(); ++i) EXPECT_EQ(plane[i], 0) << i;  // nothing past the plane
}

TEST(RenderBandCells, CopyAndEraseStayInsideTheBandBitmap) {
    auto p = Blank();
    // A page of 4 x 3 pixels copied to (4, 2) of a 6 x 4 bitmap leaves just 2 x 2 pixels inside.
    // The expected return of 3 equals the page height, not the two rows that fit.
    p->pageSize = SIZEL{4, 3};
    const LONG cx = 6, cy = 4;
    std::vector<BYTE> bits(size_t(cx * 3 * cy), 0);
    // The values run from 1 to 72, all different and none 0, so a cleared byte and the origin of a
    // copied one both show.
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = BYTE(i + 1);
    SURFOBJ so{};
    so.dhpdev = reinterpret_cast<DHPDEV>(p.get());
    so.sizlBitmap = SIZEL{cx, cy};
    so.pvScan0 = bits.data();
    so.lDelta = cx * 3;
    std::vector<BYTE> before = bits;
    // A destination partly outside: only the part inside is written, the source rows cleared.
    EXPECT_EQ(CopyBitmap24(&so, POINTL{4, 2}, POINTL{0, 0}), 3u);
    EXPECT_EQ(bits[size_t(2 * 18 + 12)], before[0]);     // pixel (0,0) to (4,2)
    EXPECT_EQ(bits[size_t(3 * 18 + 15 + 2)], before[size_t(1 * 18 + 3 + 2)]);  // (1,1) to (5,3)
    EXPECT_EQ(bits[0], 0);                                // source cleared
    // Clipped to the bitmap this is rows 0 and 1 at full width, 2 * 18 = 36 bytes, which the last
    // argument 1 fills with 0xFF.
    RECTL r{-3, -1, 100, 2};
    EXPECT_TRUE(MyEraseSurface(&so, &r, 1));
    for (LONG i = 0; i < 2 * 18; ++i) EXPECT_EQ(bits[size_t(i)], 0xFF);
    RECTL none{2, 10, 3, 20};
    EXPECT_TRUE(MyEraseSurface(&so, &none, 0));
}

TEST(RenderBandCells, PositionOfAPageInTheBand) {
    auto p = Blank();
    p->nupFlags = NUP_ACTIVE;
    p->dm.dmPrivate.GridColumns = p->dm.dmPrivate.GridRows = 2;
    p->dm.dmPrivate.PagesPerSheet = 4;
    // Page 1 is the first of the sheet, k = 0, which order 4 puts at the right of the top row,
    // (100, 0). Page 0 is the fourth, k = 3, at the left of the bottom row, (0, 150). Order 2 from
    // the high half would give (0, 0) and (100, 150).
    p->dm.dmPrivate.PageOrder = 0x20004;  // portrait half: rows right to left
    p->pageSize = SIZEL{100, 150};
    POINTL pt;
    SetPosBmp(p.get(), 1, &pt);
    EXPECT_EQ(pt.x, 100);
    EXPECT_EQ(pt.y, 0);
    SetPosBmp(p.get(), 0, &pt);  // the last page of the sheet
    EXPECT_EQ(pt.x, 0);
    EXPECT_EQ(pt.y, 150);
    // With N-up off the cell order no longer counts, so even page 3 sits at the origin.
    p->nupFlags = 0;
    SetPosBmp(p.get(), 3, &pt);
    EXPECT_EQ(pt.x, 0);
    EXPECT_EQ(pt.y, 0);
}

}  // namespace
}  // namespace zr::test
