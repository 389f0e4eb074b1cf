// Regions behind the DC's clip: boolean operations give banded, coalesced rectangles.
#include <gtest/gtest.h>

#include <string>

#include "region.h"
#include "zr/gdi.h"

namespace {

using zr::gdi::Region;

// Checks region results as text, since Region keeps its rectangles in a fixed order, top to bottom
// and then left to right, and equal areas therefore give equal strings. Text writes each rectangle
// as left,top,right,bottom. The last test goes through GDI handles instead and checks the kind
// that each call returns.
std::string Text(const Region& r) {
    std::string s;
    for (const RECTL& x : r.Rects())
        s += std::to_string(x.left) + "," + std::to_string(x.top) + "," + std::to_string(x.right) + "," +
             std::to_string(x.bottom) + ";";
    return s;
}

TEST(GdiRegion, CombineModes) {
    Region a = Region::FromRect(RECTL{0, 0, 10, 10});
    Region b = Region::FromRect(RECTL{5, 5, 15, 15});
    struct Case {
        int mode;
        const char* rects;
    };
    // The two squares cut the plane at y = 5 and y = 10, so OR yields three bands. In XOR the
    // middle band splits in two around the shared square.
    const Case cases[] = {
        {RGN_AND, "5,5,10,10;"},
        {RGN_OR, "0,0,10,5;0,5,15,10;5,10,15,15;"},
        {RGN_DIFF, "0,0,10,5;0,5,5,10;"},
        {RGN_XOR, "0,0,10,5;0,5,5,10;10,5,15,10;5,10,15,15;"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(Region::Combine(a, b, c.mode)), c.rects) << "mode " << c.mode;
}

TEST(GdiRegion, TouchingPiecesMergeAndEmptyStaysEmpty) {
    Region a = Region::FromRect(RECTL{0, 0, 5, 5});
    Region right = Region::Combine(a, Region::FromRect(RECTL{5, 0, 9, 5}), RGN_OR);
    EXPECT_EQ(Text(right), "0,0,9,5;");
    // Two bands with the same columns, 0 to 9, join into one rectangle.
    Region below = Region::Combine(right, Region::FromRect(RECTL{0, 5, 9, 8}), RGN_OR);
    EXPECT_EQ(Text(below), "0,0,9,8;");
    EXPECT_TRUE(Region::Combine(a, Region::FromRect(RECTL{6, 6, 7, 7}), RGN_AND).Empty());
    EXPECT_TRUE(Region::FromRect(RECTL{3, 3, 3, 9}).Empty());
    RECTL box = below.Offset(2, -1).Bounds();
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.top, -1);
    EXPECT_EQ(box.right, 11);
    EXPECT_EQ(box.bottom, 7);
}

TEST(GdiRegion, RowsBecomeBands) {
    // Rows may come in any order. Rows 0 and 1 match and form one band; in row 2 the spans 0-4 and
    // 3-6 overlap and become 0-6.
    Region r = Region::FromRows({{2, {0, 4}}, {0, {1, 3}}, {1, {1, 3}}, {2, {3, 6}}});
    EXPECT_EQ(Text(r), "1,0,3,2;0,2,6,3;");
}

TEST(GdiRegion, HandlesReportTheirKind) {
    // CombineRgn writes into an existing region, so c is created empty first.
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(20, 0, 30, 10), c = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(c, a, b, RGN_OR), COMPLEXREGION);
    RECT box;
    EXPECT_EQ(GetRgnBox(c, &box), COMPLEXREGION);
    EXPECT_EQ(box.right, 30);
    EXPECT_EQ(CombineRgn(c, a, b, RGN_AND), NULLREGION);
    EXPECT_EQ(CombineRgn(c, a, nullptr, RGN_COPY), SIMPLEREGION);
    // An unknown mode is refused with ERROR.
    EXPECT_EQ(CombineRgn(c, a, b, 9), ERROR);
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(c);
}

}  // namespace
