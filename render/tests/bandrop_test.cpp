// Raster operations of the banding path: what the driver hands to the engine (read from the
// engine's call log) and what the engine then drew into the band bitmap.
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../../platform/gdi/engobj.h"
#include "bandrop.h"
#include "planerop.h"
#include "renderfixture.h"
#include "testpictures.h"
#include "zr/gditest.h"
#include "zr/gditypes.h"

namespace zr::test {
namespace {

constexpr ULONG kGrey = 0x808080;

std::array<LONG, 4> Edges(const RECTL& r) { return {r.left, r.top, r.right, r.bottom}; }

// The rectangle of a log line that follows key ("trg=", "srcrect=", "bounds=").
std::array<LONG, 4> RectAfter(const std::string& line, const char* key) {
    std::array<LONG, 4> v{-1, -1, -1, -1};
    const size_t at = line.find(key);
    if (at != std::string::npos)
        std::sscanf(line.c_str() + at + std::strlen(key), "%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]);
    return v;
}

std::vector<std::string> EngineCalls(const char* name) {
    const std::string prefix = std::string(name) + " ";
    std::vector<std::string> out;
    for (ULONG i = 0; i < ZrGdiLogCount(); ++i)
        if (std::string e = ZrGdiLogEntry(i); e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
}

bool Thirds(LONG x, LONG y) { return (x + y) % 3 == 0; }

// A banding PDEV enabled from the model's DEVMODE, drawing into a band bitmap of the test's size
// in place of the one its surface would allocate.
class BandRopTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        savedDivision_ = Division;
        p_ = Enable([](ZXDEVMODE& d) {
            d.dmPrivate.FlagWord |= FW_Rop_MultiColor;
            d.dm.dmColor = DMCOLOR_COLOR;
            d.dmPrivate.ColorMode = 1;
        });
        ASSERT_NE(p_, nullptr);
        ASSERT_TRUE(IsBandingPath(p_));
        ZrGdiLogClear();
    }
    void TearDown() override {
        DropBand();
        Disable(p_);
        Division = savedDivision_;
        RenderTest::TearDown();
    }
    void UseBand(LONG cx, LONG cy) {
        HBITMAP bm = EngCreateBitmap(SIZEL{cx, cy}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
        ASSERT_NE(bm, nullptr);
        band_ = EngLockSurface(reinterpret_cast<HSURF>(bm));
        ASSERT_NE(band_, nullptr);
        band_->dhpdev = reinterpret_cast<DHPDEV>(p_);
        p_->hSurface = reinterpret_cast<HSURF>(bm);
        p_->psoBand = band_;
        Fill(kGrey);
        ZrGdiLogClear();
    }
    void DropBand() {
        if (!band_) return;
        HSURF h = band_->hsurf;
        EngUnlockSurface(band_);
        EngDeleteSurface(h);
        band_ = nullptr;
        if (p_) {
            p_->hSurface = nullptr;
            p_->psoBand = nullptr;
        }
    }
    void Fill(ULONG c) {
        for (LONG y = 0; y < band_->sizlBitmap.cy; ++y)
            for (LONG x = 0; x < band_->sizlBitmap.cx; ++x) Set(x, y, c);
    }
    ULONG At(LONG x, LONG y) const {
        const BYTE* px = static_cast<const BYTE*>(band_->pvScan0) + y * band_->lDelta + 3 * x;
        return ULONG(px[0]) | ULONG(px[1]) << 8 | ULONG(px[2]) << 16;
    }
    void Set(LONG x, LONG y, ULONG c) {
        BYTE* px = static_cast<BYTE*>(band_->pvScan0) + y * band_->lDelta + 3 * x;
        px[0] = BYTE(c), px[1] = BYTE(c >> 8), px[2] = BYTE(c >> 16);
    }
    // The first pixel of the band that differs from expect(x, y), or none.
    template <class F>
    void ExpectBand(F expect) {
        for (LONG y = 0; y < band_->sizlBitmap.cy; ++y)
            for (LONG x = 0; x < band_->sizlBitmap.cx; ++x)
                if (At(x, y) != expect(x, y)) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << At(x, y) << " not "
                                  << expect(x, y);
                    return;
                }
    }
    void Sheet(SHORT scale, POINTL offset, LONG width, LONG length) {
        p_->nupScale = scale;
        p_->cellOffset = offset;
        p_->sheetWidth = width;
        p_->sheetLength = length;
    }

    PDEV* p_ = nullptr;
    SURFOBJ* band_ = nullptr;
    DWORD savedDivision_ = 0;
};

ULONG Gradient(LONG x, LONG y) { return ULONG(x) | ULONG(y) << 12; }

// 2000 x 1000 pixels at a Division of 0x80000 reach the engine as 2 x 2 pieces of 1000 x 500,
// each with the source origin moved by its offset: the band shows the source unbroken.
TEST_F(BandRopTest, LargeBlitIsCutIntoPiecesThatCarryTheSourceAlong) {
    UseBand(2000, 1000);
    Division = 0x80000;
    Bitmap24 src(2100, 1050, Gradient);
    RECTL rect{0, 0, 2000, 1000};
    POINTL org{100, 50};
    ASSERT_TRUE(DrvBitBltImpl(band_, &src.so, nullptr, nullptr, nullptr, &rect, &org, nullptr, nullptr, nullptr,
                              0xCCCC));
    const auto calls = EngineCalls("EngBitBlt");
    const std::vector<std::array<LONG, 4>> pieces = {
        {0, 0, 1000, 500}, {1000, 0, 2000, 500}, {0, 500, 1000, 1000}, {1000, 500, 2000, 1000}};
    ASSERT_EQ(calls.size(), pieces.size());
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(RectAfter(calls[i], "trg="), pieces[i]) << calls[i];
    ExpectBand([](LONG x, LONG y) { return Gradient(x + 100, y + 50); });
    EXPECT_EQ(Edges(rect), (std::array<LONG, 4>{0, 0, 2000, 1000}));
    EXPECT_EQ(org.x, 100);
    EXPECT_EQ(org.y, 50);
}

// The clip is kept on the sheet: a blit whose place on the sheet (N-up scale, cell offset) lies
// off it draws nothing and fails; one that reaches over an edge is cut at that edge. A clip of
// the caller's is narrowed for the engine and gets its bounds back afterwards.
TEST_F(BandRopTest, ClipIsKeptOnTheSheetOfTheCell) {
    UseBand(64, 64);
    const struct {
        POINTL offset;
        RECTL rect;
        bool callerClip;  // a DC_RECT clip with the rectangle as bounds
        BOOL result;
        std::array<LONG, 4> drawn;
    } rows[] = {
        {{2400, 0}, {4802, 0, 4900, 10}, false, FALSE, {}},      // left beyond the sheet width
        {{2400, 0}, {4802, 0, 4900, 10}, true, FALSE, {}},
        {{0, 3300}, {0, 202, 10, 300}, false, FALSE, {}},        // top beyond the sheet length
        {{-100, 0}, {0, 0, 200, 10}, false, FALSE, {}},          // right at 0
        {{0, -100}, {0, 0, 10, 200}, false, FALSE, {}},          // bottom at 0
        {{2400, 0}, {10, 0, 100, 10}, false, TRUE, {10, 0, 100, 10}},
        {{2400, 0}, {4000, 0, 6000, 10}, false, TRUE, {4000, 0, 4800, 10}},
        {{2400, 0}, {4000, 0, 6000, 10}, true, TRUE, {4000, 0, 4800, 10}},
        {{-100, -50}, {0, 0, 400, 200}, false, TRUE, {200, 100, 400, 200}},
        {{0, 3000}, {0, 0, 10, 1000}, true, TRUE, {0, 0, 10, 800}},
    };
    Sheet(500, POINTL{}, 4800, 3400);
    BRUSHOBJ blue{0x0000FF, nullptr, 0};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.offset.x << "," << r.offset.y << " rect " << r.rect.left << ","
                                        << r.rect.top << " clip " << r.callerClip);
        p_->cellOffset = r.offset;
        CLIPOBJ* clip = nullptr;
        if (r.callerClip) {
            clip = EngCreateClip();
            ASSERT_NE(clip, nullptr);
            clip->iDComplexity = DC_RECT;
            clip->rclBounds = r.rect;
        }
        RECTL rect = r.rect;
        ZrGdiLogClear();
        EXPECT_EQ(DrvBitBltImpl(band_, nullptr, nullptr, clip, nullptr, &rect, nullptr, nullptr, &blue, nullptr,
                                0xF0F0),
                  r.result);
        const auto calls = EngineCalls("EngBitBlt");
        ASSERT_EQ(calls.size(), r.result ? 1u : 0u);
        if (r.result) {
            EXPECT_EQ(RectAfter(calls[0], "trg="), r.drawn) << calls[0];
            if (clip) {
                EXPECT_EQ(RectAfter(calls[0], "bounds="), r.drawn) << calls[0];
            }
        }
        if (clip) {
            EXPECT_EQ(Edges(clip->rclBounds), Edges(r.rect));
            EngDeleteClip(clip);
        }
    }
}

// A 1-bpp source copied without a translation prints its set bits black and its clear bits white,
// and nothing changes outside the pixels the copy wrote: the rectangle, cut to the clip, to the
// band and to the source. A translated source keeps the engine's colours.
TEST_F(BandRopTest, OneBitCopyBecomesBlackAndWhiteOnlyWhereItWasCopied) {
    UseBand(64, 32);
    Bitmap1 src(24, 12, Thirds);
    XLATEOBJ trivial{};
    trivial.flXlate = XO_TRIVIAL;
    ULONG table[2] = {0x00FF00, 0x0000FF};
    XLATEOBJ coloured{};
    coloured.flXlate = XO_TABLE;
    coloured.cEntries = 2;
    coloured.pulXlate = table;
    enum Clip { NONE, RECT, COMPLEX };
    const struct {
        RECTL rect;
        POINTL org;
        Clip clip;
        XLATEOBJ* pxlo;
    } rows[] = {
        {{10, 5, 30, 15}, {2, 1}, NONE, &trivial},
        {{10, 5, 30, 15}, {2, 1}, NONE, nullptr},
        {{10, 5, 30, 15}, {2, 1}, RECT, &trivial},
        {{10, 5, 30, 15}, {2, 1}, COMPLEX, &trivial},
        {{50, 20, 80, 40}, {0, 0}, NONE, &trivial},  // reaches past the band
        {{0, 0, 40, 20}, {0, 0}, NONE, &trivial},    // larger than the source
        {{10, 5, 30, 15}, {2, 1}, NONE, &coloured},
    };
    const RECTL bounds{15, 0, 25, 10};
    const std::vector<RECTL> parts = {{10, 5, 14, 15}, {20, 5, 30, 8}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "rect " << r.rect.left << "," << r.rect.top << " clip " << r.clip);
        Fill(kGrey);
        CLIPOBJ* clip = nullptr;
        if (r.clip != NONE) {
            clip = EngCreateClip();
            ASSERT_NE(clip, nullptr);
            clip->iDComplexity = r.clip == RECT ? DC_RECT : DC_COMPLEX;
            clip->rclBounds = r.clip == RECT ? bounds : RECTL{10, 5, 30, 15};
            if (r.clip == COMPLEX) gdi::ClipFromObj(clip)->rects = parts;
        }
        auto visible = [&](LONG x, LONG y) {
            const RECTL& q = r.rect;
            if (x < q.left || x >= q.right || y < q.top || y >= q.bottom) return false;
            const LONG sx = x - q.left + r.org.x, sy = y - q.top + r.org.y;
            if (sx >= 24 || sy >= 12) return false;
            if (r.clip == RECT) return x >= bounds.left && x < bounds.right && y >= bounds.top && y < bounds.bottom;
            if (r.clip == NONE) return true;
            for (const RECTL& c : parts)
                if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) return true;
            return false;
        };
        RECTL rect = r.rect;
        POINTL org = r.org;
        ASSERT_TRUE(DrvCopyBitsImpl(band_, &src.so, clip, r.pxlo, &rect, &org));
        ExpectBand([&](LONG x, LONG y) -> ULONG {
            if (!visible(x, y)) return kGrey;
            const bool set = Thirds(x - r.rect.left + r.org.x, y - r.rect.top + r.org.y);
            if (r.pxlo == &coloured) return table[set];
            return set ? 0x000000 : 0xFFFFFF;
        });
        if (clip) EngDeleteClip(clip);
    }
}

// In AND-blit mode a blit into a memory bitmap reaches the engine with 0xA8A8 in colour mode and
// with its own ROP4 in mono mode; the band itself always gets the ROP4 as given.
TEST_F(BandRopTest, AndBlitIntoAMemoryBitmapTakesA8A8InColour) {
    UseBand(16, 8);
    Bitmap24 src(16, 8, Stripes);
    Bitmap24 bitmap(16, 8, [](LONG, LONG) -> ULONG { return kGrey; });
    bitmap.so.dhpdev = reinterpret_cast<DHPDEV>(p_);
    p_->flags |= PF_AND_BLIT;
    BRUSHOBJ black{0x000000, nullptr, 0};
    const struct {
        bool band;
        BYTE colorMode;
        const char* rop4;
    } rows[] = {{false, 1, "rop4=0xA8A8"}, {false, 0, "rop4=0xCCCC"}, {true, 1, "rop4=0xCCCC"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "band " << r.band << " colour mode " << int(r.colorMode));
        p_->dm.dmPrivate.ColorMode = r.colorMode;
        RECTL rect{0, 0, 16, 8};
        POINTL org{0, 0};
        ZrGdiLogClear();
        EXPECT_TRUE(DrvBitBltImpl(r.band ? band_ : &bitmap.so, &src.so, nullptr, nullptr, nullptr, &rect, &org,
                                  nullptr, &black, nullptr, 0xCCCC));
        const auto calls = EngineCalls("EngBitBlt");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_NE(calls[0].find(r.rop4), std::string::npos) << calls[0];
    }
}

// Brush origins follow the band: the driver's own dither tile starts at the piece's place on the
// page, a pattern surface moves against the band once banding has progressed. Seen through an
// engine brush of 16 x 16 pixels whose only black pixel marks the origin.
TEST_F(BandRopTest, BrushOriginFollowsTheBand) {
    UseBand(64, 48);
    gdi::Brush brush;
    brush.cx = brush.cy = 16;
    brush.patternDst.assign(16 * 16, 0xFFFFFF);
    brush.patternDst[0] = 0x000000;
    SURFOBJ patternSurface{};
    REALIZEDBRUSH solid{}, pattern{};
    pattern.pattern = &patternSurface;
    p_->monoCx = 6;
    p_->monoCy = 5;
    p_->band.originX = 0;
    p_->band.originY = 100;
    const struct {
        REALIZEDBRUSH* rb;
        LONG progress;
        POINTL origin;
    } rows[] = {
        {&solid, 2, {(13 + 0) % 6, (100 + 7) % 5}},
        {&solid, 0, {(13 + 0) % 6, (100 + 7) % 5}},
        {&pattern, 2, {3, 4 - 100}},
        {&pattern, 0, {3, 4}},
        {nullptr, 2, {3, 4}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "pattern " << (r.rb == &pattern) << " progress " << r.progress);
        Fill(kGrey);
        brush.bo.pvRbrush = r.rb;
        p_->band.progress = r.progress;
        RECTL rect{13, 7, 45, 39};
        POINTL org{3, 4};
        ASSERT_TRUE(DrvBitBltImpl(band_, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, &brush.bo, &org,
                                  0xF0F0));
        EXPECT_EQ(org.x, 3);
        EXPECT_EQ(org.y, 4);
        auto mod16 = [](LONG v) { return ((v % 16) + 16) % 16; };
        ExpectBand([&](LONG x, LONG y) -> ULONG {
            if (x < 13 || x >= 45 || y < 7 || y >= 39) return kGrey;
            return mod16(x - r.origin.x) == 0 && mod16(y - r.origin.y) == 0 ? 0x000000 : 0xFFFFFF;
        });
    }
    brush.bo.pvRbrush = nullptr;
}

// A large stretch reaches the engine in pieces in colour-on-colour mode with the source mapped
// onto each; a stretch whose pieces fail reports failure, each failure ending its row.
TEST_F(BandRopTest, StretchPiecesAndTheirFailures) {
    UseBand(64, 64);
    Division = 0x80000;
    Bitmap24 src(200, 100, Stripes);
    Bitmap24 wrongMask(200, 100, Stripes);  // the engine takes 1-bpp masks only
    using R = std::array<LONG, 4>;
    const struct {
        RECTL dst;
        bool failing;
        BOOL result;
        std::vector<std::pair<R, R>> pieces;  // destination, source
    } rows[] = {
        {{0, 0, 2000, 1000}, false, TRUE,
         {{{0, 0, 1000, 500}, {0, 0, 100, 50}},
          {{1000, 0, 2000, 500}, {100, 0, 200, 50}},
          {{0, 500, 1000, 1000}, {0, 50, 100, 100}},
          {{1000, 500, 2000, 1000}, {100, 50, 200, 100}}}},
        {{0, 0, 2000, 1000}, true, FALSE,
         {{{0, 0, 1000, 500}, {0, 0, 100, 50}}, {{0, 500, 1000, 1000}, {0, 50, 100, 100}}}},
        {{0, 0, 64, 64}, true, FALSE, {{{0, 0, 64, 64}, {0, 0, 200, 100}}}},
        {{0, 0, 64, 64}, false, TRUE, {{{0, 0, 64, 64}, {0, 0, 200, 100}}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "right " << r.dst.right << " failing " << r.failing);
        RECTL dst = r.dst, s{0, 0, 200, 100};
        POINTL mo{0, 0};
        ZrGdiLogClear();
        EXPECT_EQ(DrvStretchBltImpl(band_, &src.so, r.failing ? &wrongMask.so : nullptr, nullptr, nullptr, nullptr,
                                    nullptr, &dst, &s, &mo, HALFTONE),
                  r.result);
        const auto calls = EngineCalls("EngStretchBlt");
        ASSERT_EQ(calls.size(), r.pieces.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(RectAfter(calls[i], "trg="), r.pieces[i].first) << calls[i];
            EXPECT_EQ(RectAfter(calls[i], "srcrect="), r.pieces[i].second) << calls[i];
            EXPECT_NE(calls[i].find("mode=3"), std::string::npos) << calls[i];
        }
    }
}

}  // namespace
}  // namespace zr::test
