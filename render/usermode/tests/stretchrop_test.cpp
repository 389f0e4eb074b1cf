// The stretch with a brush and a ROP4: which stretches the engine draws (read from the engine's
// call log), the pictures the colour module stand-in draws for the others (plain RGB to CMYK
// with black generation, a dot where the ink exceeds 127), and the calls that draw nothing.
#include <gtest/gtest.h>

#include <cstdio>

#include "drawfixture.h"
#include "planerop.h"
#include "stretchrop.h"
#include "zr/gditest.h"

namespace zr::test {
namespace {

constexpr ULONG kColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x000000, 0xFFFFFF, 0x00FFFF, 0xFF00FF, 0xFFFF00};
ULONG Stripes(LONG x, LONG y) { return kColours[(x / 2 + y) % 8]; }

// Inks of an RGB colour as the stand-in makes them.
std::array<bool, 4> InksOf(ULONG rgb) {
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    const int c = 255 - r, m = 255 - g, y = 255 - b, k = std::min({c, m, y});
    return {c - k > 127, m - k > 127, y - k > 127, k > 127};
}

// A 24-bpp top-down picture (bytes blue, green, red) whose pixel (x, y) is f(x, y).
struct Picture {
    std::vector<BYTE> bits;
    SURFOBJ so{};
    Picture(LONG w, LONG h, ULONG (*f)(LONG, LONG)) {
        const LONG step = (w * 3 + 3) & ~3;
        bits.assign(size_t(step * h), 0);
        for (LONG y = 0; y < h; ++y)
            for (LONG x = 0; x < w; ++x) {
                const ULONG c = f(x, y);
                BYTE* px = &bits[size_t(y * step + 3 * x)];
                px[0] = BYTE(c), px[1] = BYTE(c >> 8), px[2] = BYTE(c >> 16);
            }
        so.sizlBitmap = SIZEL{w, h};
        so.lDelta = step;
        so.pvBits = so.pvScan0 = bits.data();
        so.cjBits = ULONG(bits.size());
        so.iBitmapFormat = BMF_24BPP;
        so.fjBitmap = BMF_TOPDOWN;
        so.iType = STYPE_BITMAP;
    }
};

class StretchRopTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        BindColourModule();
        savedDivision_ = Division;
        ZrGdiLogClear();
    }
    void TearDown() override {
        Division = savedDivision_;
        DrawTest::TearDown();
    }
    BOOL Stretch(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, RECTL dst, RECTL s, ROP4 rop4, ULONG mode = 3) {
        POINTL mo{0, 0};
        return DrvStretchBltROP(trg, src, mask, nullptr, nullptr, nullptr, nullptr, &dst, &s, mask ? &mo : nullptr,
                                mode, &bo_, rop4);
    }
    // The engine's stretches with a ROP, as "trg=... rop4=..." pieces of their log lines.
    static std::vector<std::string> EngineCalls() {
        std::vector<std::string> out;
        for (ULONG i = 0; i < ZrGdiLogCount(); ++i) {
            const std::string e = ZrGdiLogEntry(i);
            if (e.rfind("EngStretchBltROP ", 0) == 0) out.push_back(e);
        }
        return out;
    }
    DWORD savedDivision_ = 0;
};

// ROP4s the colour module cannot build go to the engine with the brush, the ROP4 and the
// colour-on-colour mode; so do a mask and a mirrored destination whatever the ROP4.
TEST_F(StretchRopTest, EngineDrawsWhatTheColourModuleCannot) {
    Picture src(16, 8, Stripes);
    Picture mask(16, 8, Stripes);
    mask.so.iBitmapFormat = BMF_1BPP;
    mask.so.lDelta = 4;
    const struct {
        ROP4 rop4;
        bool mask;
        RECTL dst;
        bool engine;
    } rows[] = {
        {0xEEEE, false, {8, 4, 40, 20}, true},  {0xBBBB, false, {8, 4, 40, 20}, true},
        {0xB8B8, false, {8, 4, 40, 20}, true},  {0xCCCC, true, {8, 4, 40, 20}, true},
        {0xCCCC, false, {40, 4, 8, 20}, true},  {0xCCCC, false, {8, 4, 40, 20}, false},
        {0x6666, false, {8, 4, 40, 20}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.rop4 << " mask " << r.mask << " left " << r.dst.left);
        ZrGdiLogClear();
        EXPECT_TRUE(Stretch(&so_, &src.so, r.mask ? &mask.so : nullptr, r.dst, RECTL{0, 0, 16, 8}, r.rop4, 4));
        const auto calls = EngineCalls();
        ASSERT_EQ(calls.size(), r.engine ? 1u : 0u);
        if (!r.engine) continue;
        char rop[16];
        std::snprintf(rop, sizeof rop, "rop4=0x%04X", unsigned(r.rop4));
        EXPECT_NE(calls[0].find(rop), std::string::npos) << calls[0];
        EXPECT_NE(calls[0].find("mode=3"), std::string::npos) << calls[0];
    }
}

// 2000 x 1000 at a Division of 0x80000 is cut into 2 x 2 pieces that tile the destination, except
// for 0xB8B8, which the engine always gets whole.
TEST_F(StretchRopTest, LargeEngineStretchIsCutExceptForB8B8) {
    Picture src(200, 100, Stripes);
    Division = 0x80000;
    for (ROP4 rop4 : {ROP4(0xEEEE), ROP4(0xB8B8)}) {
        SCOPED_TRACE(testing::Message() << std::hex << rop4);
        ZrGdiLogClear();
        ASSERT_TRUE(Stretch(&so_, &src.so, nullptr, RECTL{0, 0, 2000, 1000}, RECTL{0, 0, 200, 100}, rop4));
        const auto calls = EngineCalls();
        ASSERT_EQ(calls.size(), rop4 == 0xB8B8 ? 1u : 4u);
        long long area = 0, srcArea = 0;
        for (const std::string& c : calls) {
            std::array<long long, 8> v{};
            const size_t at = c.find("trg=");
            ASSERT_NE(at, std::string::npos) << c;
            ASSERT_EQ(std::sscanf(c.c_str() + at, "trg=%lld,%lld,%lld,%lld srcrect=%lld,%lld,%lld,%lld", &v[0], &v[1],
                                  &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]),
                      8)
                << c;
            area += (v[2] - v[0]) * (v[3] - v[1]);
            srcArea += (v[6] - v[4]) * (v[7] - v[5]);
            if (rop4 != 0xB8B8) {
                EXPECT_LE((v[2] - v[0]) * (v[3] - v[1]), 0x80000) << c;
            }
        }
        EXPECT_EQ(area, 2000LL * 1000);
        EXPECT_EQ(srcArea, 200LL * 100);
    }
}

// Red stays red: the source's bytes are blue, green, red and the translation keeps them, so the
// colour module is told the RGB order is not inverted.
TEST_F(StretchRopTest, CopyIsDrawnThroughTheColourModuleInSourceColours) {
    Picture src(16, 8, Stripes);
    ASSERT_TRUE(Stretch(&so_, &src.so, nullptr, RECTL{8, 4, 40, 20}, RECTL{0, 0, 16, 8}, 0xCCCC));
    EXPECT_TRUE(EngineCalls().empty());
    for (int i = 0; i < 4; ++i)
        for (LONG y = 0; y < 24; ++y)
            for (LONG x = 0; x < 48; ++x) {
                const bool inside = x >= 8 && x < 40 && y >= 4 && y < 20;
                const bool expect = inside && InksOf(Stripes((x - 8) / 2, (y - 4) / 2))[size_t(i)];
                ASSERT_EQ(Ink(i, x, y), expect) << "plane " << i << " " << x << "," << y;
            }
}

// SRCINVERT with a brush in the call: the source is combined with what the page holds.
TEST_F(StretchRopTest, SourceInvertCombinesWithThePage) {
    Picture src(16, 8, Stripes);
    for (LONG y = 0; y < 16; ++y)
        for (LONG x = 0; x < 40; ++x) {
            if (x % 3 == 0) SetInk(PLANE_C, x, y);
            if (y % 2 == 0) SetInk(PLANE_K, x, y);
        }
    std::array<std::vector<BYTE>, 4> before;
    for (int i = 0; i < 4; ++i) before[i].assign(p_->planes[i], p_->planes[i] + p_->pageLines * p_->bytesPerLine);
    const RECTL dst{8, 2, 24, 10};
    ASSERT_TRUE(Stretch(&so_, &src.so, nullptr, dst, RECTL{0, 0, 16, 8}, 0x6666));
    EXPECT_TRUE(EngineCalls().empty());
    for (int i = 0; i < 4; ++i)
        for (LONG y = 0; y < 16; ++y)
            for (LONG x = 0; x < 40; ++x) {
                const bool d = (before[i][y * p_->bytesPerLine + x / 8] >> (7 - x % 8)) & 1;
                const bool inside = x >= dst.left && x < dst.right && y >= dst.top && y < dst.bottom;
                const bool s = inside && InksOf(Stripes(x - dst.left, y - dst.top))[size_t(i)];
                // XOR of the RGB values: the inks are their complements, so equal inks give ink.
                ASSERT_EQ(Ink(i, x, y), inside ? d == s : d) << "plane " << i << " " << x << "," << y;
            }
}

// A memory bitmap of the plane path is not drawn; one of the banding path is the engine's, with
// the caller's mode.
TEST_F(StretchRopTest, BitmapTargetsDrawNothingOnThePlanePathAndGoToTheEngineWhenBanding) {
    Picture src(16, 8, Stripes);
    Picture target(32, 16, [](LONG, LONG) -> ULONG { return 0x5A5A5A; });
    target.so.dhpdev = reinterpret_cast<DHPDEV>(p_);
    const std::vector<BYTE> untouched = target.bits;
    EXPECT_TRUE(Stretch(&target.so, &src.so, nullptr, RECTL{0, 0, 32, 16}, RECTL{0, 0, 16, 8}, 0xCCCC));
    EXPECT_EQ(target.bits, untouched);
    EXPECT_TRUE(EngineCalls().empty());
    EXPECT_EQ(InkCount(PLANE_K) + InkCount(PLANE_C), 0u);

    p_->dm.dmPrivate.FlagWord |= FW_Rop_MultiColor;
    EXPECT_TRUE(Stretch(&target.so, &src.so, nullptr, RECTL{0, 0, 32, 16}, RECTL{0, 0, 16, 8}, 0xCCCC, 4));
    const auto calls = EngineCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find("mode=4"), std::string::npos) << calls[0];
    EXPECT_NE(target.bits, untouched);
}

}  // namespace
}  // namespace zr::test
