// Source blits and stretches of the plane path through the colour module stand-in (plain
// RGB to CMYK with black generation, a dot where the ink exceeds 127), checked pixel by pixel
// against the colours drawn; engine pieces checked from the engine's call log.
#include <dlfcn.h>

#include <cstring>
#include <regex>
#include <set>

#include "../../platform/gdi/engobj.h"
#include "drawfixture.h"
#include "planerop.h"
#include "platform.h"
#include "stretch.h"
#include "testpictures.h"
#include "zr/gditest.h"
#include "zrmod/cmstest.h"

namespace zr::test {
namespace {

using Pixel = std::pair<LONG, LONG>;

bool Diagonals(LONG x, LONG y) { return (x + y) % 3 == 0; }

gdi::Palette Indexed(std::vector<ULONG> colors) {
    gdi::Palette p;
    p.mode = PAL_INDEXED;
    p.colors = std::move(colors);
    return p;
}
gdi::Palette Bgr() {
    gdi::Palette p;
    p.mode = PAL_BGR;
    return p;
}

class StretchTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        BindColourModule();
        savedDivision_ = Division;
    }
    void TearDown() override {
        Division = savedDivision_;
        DrawTest::TearDown();
    }
    // Every pixel of the page: the inks of colour(x, y) inside r, none outside.
    void ExpectPicture(const RECTL& r, const std::function<ULONG(LONG, LONG)>& colour) {
        for (int i = 0; i < 4; ++i)
            for (LONG y = 0; y < p_->pageLines; ++y)
                for (LONG x = 0; x < p_->pageWidthPx; ++x) {
                    const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                    const bool expect = inside && InksOf(colour(x, y))[size_t(i)];
                    if (Ink(i, x, y) != expect) {
                        ADD_FAILURE() << "plane " << i << " pixel " << x << "," << y;
                        return;
                    }
                }
    }
    DWORD savedDivision_ = 0;
};

TEST(StretchRules, TemporaryCopyClipAndBlackCheck) {
    const struct {
        ULONG format;
        LONG width, step;
        BOOL temp;
    } rows[] = {{BMF_1BPP, 33, 8, FALSE}, {BMF_1BPP, 33, 5, TRUE},  {BMF_1BPP, 33, -8, FALSE},
                {BMF_4BPP, 9, 8, FALSE},  {BMF_4BPP, 9, 5, TRUE},   {BMF_8BPP, 5, 8, FALSE},
                {BMF_16BPP, 3, 8, FALSE}, {BMF_24BPP, 5, 16, FALSE}, {BMF_24BPP, 5, 15, TRUE},
                {BMF_32BPP, 3, 12, FALSE}, {BMF_8RLE, 3, 0, FALSE}, {BMF_8RLE, 3, 4, TRUE}};
    for (auto r : rows) {
        SURFOBJ so{};
        so.iBitmapFormat = r.format;
        so.sizlBitmap = SIZEL{r.width, 4};
        so.lDelta = r.step;
        EXPECT_EQ(IsTempSrcUseInStertchBlt(&so, nullptr), r.temp) << r.format << " " << r.step;
    }
    EXPECT_FALSE(IsTempSrcUseInStertchBlt(nullptr, nullptr));

    RECTL a{30, 40, 10, 5};
    const RECTL bound{20, 50, 100, 0};  // edges in either order
    ASSERT_TRUE(ClipRectChack(&a, &bound));
    EXPECT_EQ((std::array<LONG, 4>{a.left, a.top, a.right, a.bottom}), (std::array<LONG, 4>{20, 5, 30, 40}));
    RECTL b{0, 0, 10, 10};
    EXPECT_FALSE(ClipRectChack(&b, &bound));

    Bitmap24 bw(4, 2, [](LONG x, LONG) -> ULONG { return x % 2 ? 0xFFFFFF : 0; });
    Bitmap24 grey(4, 2, [](LONG x, LONG) -> ULONG { return x == 3 ? 0x808080 : 0; });
    EXPECT_TRUE(CheckBlackToSourceSurface(&bw.so, nullptr));
    EXPECT_FALSE(CheckBlackToSourceSurface(&grey.so, nullptr));
}

TEST_F(StretchTest, CopyOnAPortraitPageGoesStraightIntoThePagePlanes) {
    Bitmap24 src(16, 8, Stripes);
    RECTL dst{10, 4, 26, 12}, s{0, 0, 16, 8};
    ASSERT_TRUE(DrvStretchBltImpl(&so_, &src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &dst, &s, nullptr, 3));
    ExpectPicture(RECTL{10, 4, 26, 12}, [](LONG x, LONG y) { return Stripes(x - 10, y - 4); });
    EXPECT_NE(CmsLog().find("planes=4 128x256"), std::string::npos) << CmsLog();
    EXPECT_EQ(p_->planeUse & 0x1E, 0x1Eu);
    // Twice the size, nearest neighbour.
    Clear();
    RECTL big{0, 0, 32, 16};
    ASSERT_TRUE(DrvStretchBltImpl(&so_, &src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &big, &s, nullptr, 3));
    ExpectPicture(big, [](LONG x, LONG y) { return Stripes(x / 2, y / 2); });
}

TEST_F(StretchTest, BlitsWithRopsCombineWorkingPlanesWithThePage) {
    Bitmap24 src(16, 8, Stripes);
    const RECTL dst{8, 2, 24, 10};
    for (ROP4 rop4 : {ROP4(0xCCCC), ROP4(0x6666), ROP4(0x8888), ROP4(0xEEEE), ROP4(0x3333), ROP4(0x4444)}) {
        SCOPED_TRACE(testing::Message() << std::hex << rop4);
        Clear();
        // The page before: cyan and black stripes across the blit.
        const PlaneCopy before = StripeThePage();
        RECTL r = dst;
        POINTL org{0, 0};
        ASSERT_TRUE(DrvBitBltImpl(&so_, &src.so, nullptr, nullptr, nullptr, &r, &org, nullptr, nullptr, nullptr, rop4));
        const ULONG rop3 = rop4 & 0xFF;
        for (int i = 0; i < 4; ++i)
            for (LONG y = 0; y < 16; ++y)
                for (LONG x = 0; x < 40; ++x) {
                    const bool d = InkIn(before, i, x, y);
                    bool expect = d;
                    if (x >= dst.left && x < dst.right && y >= dst.top && y < dst.bottom) {
                        bool s = InksOf(Stripes(x - dst.left, y - dst.top))[size_t(i)];
                        const ULONG c = Stripes(x - dst.left, y - dst.top);
                        // SRCPAINT and MERGEPAINT draw the source's black in every ink.
                        if ((rop3 == 0xEE || rop3 == 0xBB) && c == 0) s = true;
                        const int index = (s ? 0 : 2) | (d ? 0 : 1);  // GDI bits are the ink's complement
                        expect = !((rop3 >> index) & 1);
                    }
                    ASSERT_EQ(Ink(i, x, y), expect) << "plane " << i << " " << x << "," << y;
                }
    }
}

TEST_F(StretchTest, MaskChoosesBetweenSourceAndPage) {
    Bitmap24 src(16, 8, Stripes);
    Bitmap1 mask(40, 20, Diagonals);
    for (SHORT res : {SHORT(0), SHORT(1)}) {
        SCOPED_TRACE(res ? "600x1200" : "600");
        Page(600, res, 128, 64);
        for (LONG y = 0; y < 40; ++y)
            for (LONG x = 0; x < 40; ++x) SetInk(PLANE_Y, x, y);
        RECTL r{8, 2, 24, 10};
        POINTL org{0, 0}, mo{3, 1};
        // Foreground SRCCOPY where the mask is set, the page kept where it is clear.
        ASSERT_TRUE(DrvBitBltImpl(&so_, &src.so, &mask.so, nullptr, nullptr, &r, &org, &mo, nullptr, nullptr, 0xAACC));
        const LONG rows = res ? 2 : 1;
        for (int i = 0; i < 4; ++i)
            for (LONG py = 0; py < 40; ++py)
                for (LONG x = 0; x < 40; ++x) {
                    const LONG y = py / rows;
                    bool expect = i == PLANE_Y;
                    if (x >= 8 && x < 24 && y >= 2 && y < 10 && Diagonals(mo.x + x - 8, mo.y + y - 2))
                        expect = InksOf(Stripes(x - 8, y - 2))[size_t(i)];
                    ASSERT_EQ(Ink(i, x, py), expect) << "plane " << i << " " << x << "," << py;
                }
    }
}

TEST_F(StretchTest, BlackAndWhiteSourcesWithSrcAndAndSrcPaint) {
    Bitmap1 src(24, 8, Diagonals);
    gdi::Xlate xl;
    gdi::XlateInit(xl, Indexed({0xFFFFFF, 0x000000}), Bgr());  // set bits black
    // SRCAND: the source's black in all four inks, and the page is marked.
    for (LONG y = 0; y < 16; ++y)
        for (LONG x = 0; x < 40; ++x) SetInk(PLANE_M, x, y);
    RECTL r{4, 2, 28, 10};
    POINTL org{0, 0};
    ASSERT_TRUE(DrvBitBltImpl(&so_, &src.so, nullptr, nullptr, &xl.xo, &r, &org, nullptr, nullptr, nullptr, 0x8888));
    EXPECT_EQ(p_->fourColorBlack, 1);
    for (LONG y = 2; y < 10; ++y)
        for (LONG x = 4; x < 28; ++x) {
            const bool black = Diagonals(x - 4, y - 2);
            for (int i : {PLANE_C, PLANE_Y, PLANE_K}) ASSERT_EQ(Ink(i, x, y), black) << i << " " << x << "," << y;
            ASSERT_TRUE(Ink(PLANE_M, x, y));
        }
    // SRCPAINT: the page stays under the black pixels and is cleared under the white ones.
    Clear();
    for (LONG y = 0; y < 16; ++y)
        for (LONG x = 0; x < 40; ++x) SetInk(PLANE_C, x, y), SetInk(PLANE_K, x, y);
    r = RECTL{4, 2, 28, 10};
    ASSERT_TRUE(DrvBitBltImpl(&so_, &src.so, nullptr, nullptr, &xl.xo, &r, &org, nullptr, nullptr, nullptr, 0xEEEE));
    for (LONG y = 2; y < 10; ++y)
        for (LONG x = 4; x < 28; ++x) {
            const bool black = Diagonals(x - 4, y - 2);
            ASSERT_EQ(Ink(PLANE_C, x, y), black) << x << "," << y;
            ASSERT_EQ(Ink(PLANE_K, x, y), black) << x << "," << y;
        }
    EXPECT_TRUE(Ink(PLANE_C, 30, 5));
}

TEST_F(StretchTest, TurnedPagesTurnThePicture) {
    Bitmap24 src(16, 8, Stripes);
    RECTL s{0, 0, 16, 8};
    auto draw = [&](ROP4 rop4) {
        RECTL dst{10, 4, 26, 12}, ss = s;
        ASSERT_TRUE(RasStretchBlt_CMS(&so_, &src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &dst, &ss, nullptr,
                                      3, nullptr, rop4, 0));
    };
    draw(0xCCCC);
    std::array<std::vector<Pixel>, 4> portrait;
    for (int i = 0; i < 4; ++i) portrait[size_t(i)] = Inked(i);
    struct Case {
        INT turned;
        WORD halfBits;
        ROP4 rop4;
    } cases[] = {{1, 0, 0xCCCC}, {1, 0, 0x8888}, {0, 3, 0xCCCC}, {0, 3, 0x8888}, {1, 3, 0xCCCC}, {1, 3, 0x8888}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.turned << " " << c.halfBits << " " << std::hex << c.rop4);
        Page(600, 0, 64, 128);
        p_->iTurned = c.turned;
        Priv(p_).RenderOptions = c.halfBits;
        p_->pageSize = c.turned ? SIZEL{128, 64} : SIZEL{64, 128};
        so_.sizlBitmap = p_->pageSize;
        reinterpret_cast<PFN_ZrCmsClearCallLog>(dlsym(cms_, "ZrCmsClearCallLog"))();
        draw(c.rop4);
        // The source is turned first (16 x 8 becomes 8 x 16 for a quarter turn).
        EXPECT_NE(CmsLog().find(c.turned ? "src=(0,0,8,16)" : "src=(0,0,16,8)"), std::string::npos) << CmsLog();
        for (int i = 0; i < 4; ++i) {
            // A quarter turn takes (x, y) to (y, -x), with both half-turn bits to (-y, x), a half
            // turn alone to (-x, -y); each up to a shift.
            std::set<Pixel> expect, got;
            for (auto [x, y] : portrait[size_t(i)]) {
                if (c.turned && c.halfBits) expect.insert({-y, x});
                else if (c.turned) expect.insert({y, -x});
                else expect.insert({-x, -y});
            }
            for (auto q : Inked(i)) got.insert(q);
            ASSERT_EQ(expect.size(), got.size()) << i;
            if (got.empty()) continue;
            const LONG dx = got.begin()->first - expect.begin()->first;
            const LONG dy = got.begin()->second - expect.begin()->second;
            std::set<Pixel> moved;
            for (auto [x, y] : expect) moved.insert({x + dx, y + dy});
            EXPECT_EQ(moved, got) << "plane " << i;
        }
    }
}

TEST_F(StretchTest, ComplexClipOnAQuarterTurnedPageDrawsByColumns) {
    Page(600, 0, 64, 128);
    p_->iTurned = 1;
    p_->pageSize = SIZEL{128, 64};
    so_.sizlBitmap = p_->pageSize;
    Bitmap24 src(16, 8, Stripes);
    auto draw = [&](CLIPOBJ* clip) {
        RECTL dst{10, 4, 26, 12}, s{0, 0, 16, 8};
        return RasStretchBlt_CMS(&so_, &src.so, nullptr, clip, nullptr, nullptr, nullptr, &dst, &s, nullptr, 3,
                                 nullptr, 0xCCCC, 0);
    };
    // The reference: the two visible parts each drawn under a rectangle clip.
    CLIPOBJ* rect = EngCreateClip();
    rect->iDComplexity = DC_RECT;
    for (RECTL r : {RECTL{0, 0, 18, 30}, RECTL{20, 0, 40, 30}}) {
        rect->rclBounds = r;
        ASSERT_TRUE(draw(rect));
    }
    EngDeleteClip(rect);
    std::array<std::vector<Pixel>, 4> expect;
    for (int i = 0; i < 4; ++i) expect[size_t(i)] = Inked(i);
    // Three rectangles; the left two meet and merge into one run down each of their columns.
    CLIPOBJ* clip = EngCreateClip();
    gdi::ClipFromObj(clip)->rects = {RECTL{0, 0, 18, 8}, RECTL{20, 0, 40, 30}, RECTL{0, 8, 18, 30}};
    clip->iDComplexity = DC_COMPLEX;
    clip->rclBounds = RECTL{0, 0, 40, 30};
    Clear();
    reinterpret_cast<PFN_ZrCmsClearCallLog>(dlsym(cms_, "ZrCmsClearCallLog"))();
    ASSERT_TRUE(draw(clip));
    EngDeleteClip(clip);
    const std::string log = CmsLog();
    size_t calls = 0;
    for (size_t at = log.find("TranslateStretch"); at != std::string::npos; at = log.find("TranslateStretch", at + 1))
        ++calls;
    EXPECT_EQ(calls, 14u) << log;  // columns 10..17 and 20..25, one run each
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Inked(i), expect[size_t(i)]) << "plane " << i;
}

TEST_F(StretchTest, EnginePiecesTileTheDestination) {
    Bitmap24 src(300, 200, Stripes);
    Bitmap1 mask(300, 200, Diagonals);
    Division = 0x80000;
    ZrGdiLogClear();
    RECTL dst{100, 50, 3100, 2050}, s{0, 0, 300, 200};
    POINTL mo{0, 0};
    ASSERT_TRUE(RasStretchBlt2(&so_, &src.so, &mask.so, nullptr, nullptr, nullptr, nullptr, nullptr, &dst, &s, &mo, 3));
    const std::regex line(R"(EngStretchBlt .*trg=(-?\d+),(-?\d+),(-?\d+),(-?\d+) srcrect=(-?\d+),(-?\d+),(-?\d+),(-?\d+))");
    std::vector<std::array<LONG, 8>> pieces;
    for (ULONG i = 0; i < ZrGdiLogCount(); ++i) {
        std::cmatch m;
        const char* e = ZrGdiLogEntry(i);
        if (!std::regex_search(e, m, line)) continue;
        std::array<LONG, 8> v;
        for (int k = 0; k < 8; ++k) v[size_t(k)] = std::stol(m[k + 1]);
        pieces.push_back(v);
    }
    ASSERT_EQ(pieces.size(), 12u);  // 4 columns, 3 rows
    long long area = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const auto& v = pieces[i];
        const long long w = v[2] - v[0], h = v[3] - v[1];
        EXPECT_LE(w * h, 0x80000);
        EXPECT_TRUE(v[0] >= dst.left && v[2] <= dst.right && v[1] >= dst.top && v[3] <= dst.bottom);
        area += w * h;
        const size_t col = i % 4, row = i / 4;
        if (col) {
            EXPECT_EQ(v[0], pieces[i - 1][2]);  // no gap, no overlap
            EXPECT_EQ(v[4], pieces[i - 1][6]);  // source runs on
            EXPECT_EQ(v[1], pieces[i - 1][1]);
        }
        if (row) {
            EXPECT_EQ(v[1], pieces[i - 4][3]);
            EXPECT_EQ(v[5], pieces[i - 4][7]);
        }
    }
    EXPECT_EQ(area, 3000LL * 2000);
    EXPECT_EQ(pieces.front()[4], 0);
    EXPECT_EQ(pieces.back()[6], 300);
    EXPECT_EQ(pieces.back()[7], 200);

    // Mirrored destinations and AND-blit mode go to the engine as well.
    ZrGdiLogClear();
    RECTL mirrored{50, 0, 10, 8};
    RECTL small{0, 0, 16, 8};
    ASSERT_TRUE(RasStretchBlt2(&so_, &src.so, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &mirrored, &small,
                               nullptr, 3));
    EXPECT_EQ(ZrGdiLogCount(), 1u);
    EXPECT_EQ(InkCount(PLANE_K), 0u);
}

TEST_F(StretchTest, VisiblePartsAndFailures) {
    Bitmap24 src(16, 8, Stripes);
    RECTL s{0, 0, 16, 8};
    CLIPOBJ* clip = EngCreateClip();
    clip->iDComplexity = DC_RECT;
    clip->rclBounds = RECTL{80, 40, 90, 50};
    RECTL dst{0, 0, 16, 8};
    EXPECT_FALSE(RasStretchBlt_CMS(&so_, &src.so, nullptr, clip, nullptr, nullptr, nullptr, &dst, &s, nullptr, 3,
                                   nullptr, 0xCCCC, 0));
    auto* c = gdi::ClipFromObj(clip);
    c->rects = {RECTL{80, 40, 90, 50}};
    clip->iDComplexity = DC_COMPLEX;
    EXPECT_TRUE(RasStretchBlt_CMS(&so_, &src.so, nullptr, clip, nullptr, nullptr, nullptr, &dst, &s, nullptr, 3,
                                  nullptr, 0xCCCC, 0));
    EngDeleteClip(clip);
    EXPECT_EQ(InkCount(PLANE_K) + InkCount(PLANE_C), 0u);

    // The temporary copy or the working planes cannot be had: the call says so.
    Bitmap24 odd(16, 8, Stripes, 1);  // rows one byte longer than natural
    for (ROP4 rop4 : {ROP4(0xCCCC), ROP4(0x6666)}) {
        RECTL d = dst;
        ZrGdiFailAlloc(1);
        EXPECT_FALSE(RasStretchBlt_CMS(&so_, &odd.so, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, 3,
                                       nullptr, rop4, 0))
            << std::hex << rop4;
        ZrGdiFailAlloc(0);
    }
    RECTL d = dst;
    ZrGdiFailAlloc(1);
    EXPECT_FALSE(RasStretchBlt_CMS(&so_, &src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, 3,
                                   nullptr, 0x6666, 0));
    ZrGdiFailAlloc(0);
    // With the copy the same picture as without.
    d = dst;
    ASSERT_TRUE(RasStretchBlt_CMS(&so_, &odd.so, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, 3,
                                  nullptr, 0xCCCC, 0));
    ExpectPicture(dst, [](LONG x, LONG y) { return Stripes(x, y); });
}

TEST_F(StretchTest, FailingPieceAmongSeveralIsReported) {
    // A source whose rows need a temporary copy, and a rotation buffer of a quarter of it:
    // the stretch is drawn in pieces.
    Bitmap24 odd(64, 32, Stripes, 1);
    Division = 0x10000;
    RECTL dst{0, 0, 64, 32}, s{0, 0, 64, 32};
    p_->rotSize = 0;
    Division = 0x600;  // smaller than the 24-bpp copy of 64 x 32 pixels
    ASSERT_TRUE(RasStretchBlt2(&so_, &odd.so, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dst, &s, nullptr, 3));
    ExpectPicture(dst, [](LONG x, LONG y) { return Stripes(x, y); });
    Clear();
    ZrGdiFailAlloc(2);  // the second piece's copy
    EXPECT_FALSE(RasStretchBlt2(&so_, &odd.so, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dst, &s, nullptr, 3));
    ZrGdiFailAlloc(0);
    EXPECT_GT(InkCount(PLANE_K), 0u);  // the other pieces are drawn
}

TEST_F(StretchTest, SwappedPaletteAndMono) {
    Bitmap1 src(16, 4, [](LONG, LONG) { return true; });
    src.so.iBitmapFormat = BMF_4BPP;  // every pixel index 0xF... of a 4-bpp picture 4 pixels wide
    src.so.sizlBitmap = SIZEL{4, 4};
    std::vector<ULONG> pal(16, 0xFF0000);  // red
    gdi::Xlate xl;
    gdi::XlateInit(xl, Indexed(pal), Bgr());
    for (DWORD flags : {DWORD(0), DWORD(OPF_SWAP_RB)}) {
        Clear();
        RECTL d{0, 0, 4, 4}, s{0, 0, 4, 4};
        ASSERT_TRUE(RasStretchBlt_CMS(&so_, &src.so, nullptr, nullptr, &xl.xo, nullptr, nullptr, &d, &s, nullptr, 3,
                                      nullptr, 0xCCCC, flags));
        const ULONG seen = flags ? 0x0000FF : 0xFF0000;
        ExpectPicture(RECTL{0, 0, 4, 4}, [&](LONG, LONG) { return seen; });
    }
    // Mono: the K plane from the gray level only.
    Priv(p_).ColorMode = 0;
    Clear();
    Bitmap24 grey(16, 8, Stripes);
    RECTL d{0, 0, 16, 8}, s{0, 0, 16, 8};
    ASSERT_TRUE(DrvStretchBltImpl(&so_, &grey.so, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, 3));
    for (LONG y = 0; y < 8; ++y)
        for (LONG x = 0; x < 16; ++x) {
            const ULONG c = Stripes(x, y);
            const int gray = (77 * int(c >> 16) + 151 * int((c >> 8) & 0xFF) + 28 * int(c & 0xFF)) >> 8;
            ASSERT_EQ(Ink(PLANE_K, x, y), 255 - gray > 127) << x << "," << y;
            ASSERT_FALSE(Ink(PLANE_C, x, y));
        }
}

// A picture hanging off the right edge of a landscape page, its source turned first: the
// colour member keeps the destination's part off the planes, so only the part on the page is
// drawn (here the white half); the mono member has it cut at the edge, so the whole picture,
// the black half too, is squeezed into the part on the page.
TEST_F(StretchTest, OffThePageDestinationOfATurnedSourcePerMember) {
    Bitmap24 src(16, 8, [](LONG x, LONG) -> ULONG { return x < 8 ? 0xFFFFFF : 0x000000; });
    for (bool mono : {false, true}) {
        SCOPED_TRACE(mono ? "mono" : "colour");
        Page(600, 0, 64, 128);
        p_->iTurned = 1;
        p_->pageSize = SIZEL{128, 64};
        so_.sizlBitmap = p_->pageSize;
        Priv(p_).ColorMode = mono ? 0 : 1;
        RECTL dst{120, 4, 136, 12}, s{0, 0, 16, 8};
        ASSERT_TRUE(DrvStretchBltImpl(&so_, &src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &dst, &s, nullptr, 3));
        if (!mono) {
            EXPECT_EQ(InkCount(PLANE_K), 0u);
            continue;
        }
        // Page columns 4..11 are the picture's rows; page rows 0..6 its part on the page, the
        // black half towards row 0.
        for (auto [x, y] : Inked(PLANE_K)) {
            EXPECT_TRUE(x >= 4 && x < 12 && y >= 0 && y < 7) << x << "," << y;
            EXPECT_LT(y, 4) << x;
        }
        for (LONG y = 0; y < 3; ++y)
            for (LONG x = 4; x < 12; ++x) EXPECT_TRUE(Ink(PLANE_K, x, y)) << x << "," << y;
    }
}

// SRCPAINT over a page inked in all four planes: the page keeps its ink exactly under the
// source's black pixels (marked in all four inks) and loses it under the white ones. Where
// they lie, and where the picture lies, is taken from SRCCOPY blits of the same source and of
// an all-black one, which the module places on its own; in the 600x1200 mode each source pixel
// covers two plane pixels along the planes' vertical axis, also on turned pages.
TEST_F(StretchTest, PaintMarksBlackWhereTheModulePlacesIt) {
    Bitmap24 src(16, 8, [](LONG x, LONG y) -> ULONG { return Diagonals(x, y) ? 0x000000 : 0xFFFFFF; });
    Bitmap24 black(16, 8, [](LONG, LONG) -> ULONG { return 0x000000; });
    const struct {
        SHORT res;
        INT turned;
        WORD halfBits;
    } cases[] = {{1, 0, 0}, {1, 1, 0}, {1, 0, 3}, {1, 1, 3}, {0, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "res " << c.res << " turned " << c.turned << " half " << c.halfBits);
        Page(600, c.res, 64, 128);
        p_->iTurned = c.turned;
        Priv(p_).RenderOptions = c.halfBits;
        p_->pageSize = c.turned ? SIZEL{128, 64} : SIZEL{64, 128};
        so_.sizlBitmap = p_->pageSize;
        auto blit = [&](Bitmap24& b, ROP4 rop4) {
            RECTL dst{10, 4, 26, 12}, s{0, 0, 16, 8};
            ASSERT_TRUE(RasStretchBlt_CMS(&so_, &b.so, nullptr, nullptr, nullptr, nullptr, nullptr, &dst, &s, nullptr,
                                          3, nullptr, rop4, 0));
        };
        Clear();
        blit(black, 0xCCCC);
        const std::vector<Pixel> placed = Inked(PLANE_K);
        ASSERT_EQ(placed.size(), size_t(16 * 8 * (c.res ? 2 : 1)));
        Clear();
        blit(src, 0xCCCC);
        const std::vector<Pixel> blackAt = Inked(PLANE_K);
        ASSERT_FALSE(blackAt.empty());
        for (BYTE* pl : p_->planes) std::memset(pl, 0xFF, size_t(p_->pageLines * p_->bytesPerLine));
        blit(src, 0xEEEE);
        const std::set<Pixel> inPicture(placed.begin(), placed.end()), inBlack(blackAt.begin(), blackAt.end());
        for (int i = 0; i < 4; ++i)
            for (LONG y = 0; y < p_->pageLines; ++y)
                for (LONG x = 0; x < p_->pageWidthPx; ++x) {
                    const bool expect = !inPicture.count({x, y}) || inBlack.count({x, y});
                    ASSERT_EQ(Ink(i, x, y), expect) << "plane " << i << " at " << x << "," << y;
                }
    }
}

}  // namespace
}  // namespace zr::test
