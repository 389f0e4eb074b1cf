// The stretch with a brush and a ROP4: which stretches the engine draws (read from the engine's
// call log), the pictures the colour module stand-in draws for the others (plain RGB to CMYK
// with black generation, a dot where the ink exceeds 127), and the calls that draw nothing.
#include <gtest/gtest.h>

#include <cstdio>

#include "drawfixture.h"
#include "planerop.h"
#include "stretchrop.h"
#include "testpictures.h"
#include "zr/gditest.h"

namespace zr::test {
namespace {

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
    Bitmap24 src(16, 8, Stripes);
    Bitmap24 mask(16, 8, Stripes);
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
    Bitmap24 src(200, 100, Stripes);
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
    Bitmap24 src(16, 8, Stripes);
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
    Bitmap24 src(16, 8, Stripes);
    const PlaneCopy before = StripeThePage();
    const RECTL dst{8, 2, 24, 10};
    ASSERT_TRUE(Stretch(&so_, &src.so, nullptr, dst, RECTL{0, 0, 16, 8}, 0x6666));
    EXPECT_TRUE(EngineCalls().empty());
    for (int i = 0; i < 4; ++i)
        for (LONG y = 0; y < 16; ++y)
            for (LONG x = 0; x < 40; ++x) {
                const bool d = InkIn(before, i, x, y);
                const bool inside = x >= dst.left && x < dst.right && y >= dst.top && y < dst.bottom;
                const bool s = inside && InksOf(Stripes(x - dst.left, y - dst.top))[size_t(i)];
                // XOR of the RGB values: the inks are their complements, so equal inks give ink.
                ASSERT_EQ(Ink(i, x, y), inside ? d == s : d) << "plane " << i << " " << x << "," << y;
            }
}

// A memory bitmap of the plane path is not drawn; one of the banding path is the engine's, with
// the caller's mode.
TEST_F(StretchRopTest, BitmapTargetsDrawNothingOnThePlanePathAndGoToTheEngineWhenBanding) {
    Bitmap24 src(16, 8, Stripes);
    Bitmap24 target(32, 16, [](LONG, LONG) -> ULONG { return 0x5A5A5A; });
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

// On a quarter-turned page the source is turned before the colour module reads it, in the
// rotation buffer this stretch sizes: at most the Division limit, and pieces whose turned source
// fits it. A 64 x 32 24-bpp source turns into 32 x 64 (96-byte rows, 6144 bytes); with a
// Division of 0x600 each turned piece is at most 1536 bytes and the pieces cover the source.
TEST_F(StretchRopTest, TurnedPiecesFitTheRotationBufferTheDivisionLimits) {
    Page(600, 0, 64, 128);
    p_->iTurned = 1;
    p_->pageSize = SIZEL{128, 64};
    so_.sizlBitmap = p_->pageSize;
    Bitmap24 src(64, 32, Stripes);
    Division = 0x600;
    ASSERT_TRUE(Stretch(&so_, &src.so, nullptr, RECTL{0, 0, 64, 32}, RECTL{0, 0, 64, 32}, 0xCCCC));
    EXPECT_TRUE(EngineCalls().empty());
    EXPECT_EQ(p_->rotSize, 0x600u);
    const std::string log = CmsLog();
    long long area = 0;
    size_t pieces = 0;
    for (size_t at = log.find("src=("); at != std::string::npos; at = log.find("src=(", at + 1)) {
        long long l = 0, t = 0, r = 0, b = 0;
        ASSERT_EQ(std::sscanf(log.c_str() + at, "src=(%lld,%lld,%lld,%lld)", &l, &t, &r, &b), 4);
        const long long row = ((r - l) * 3 + 3) / 4 * 4;
        EXPECT_LE(row * (b - t), 0x600) << log.substr(at, 40);
        area += (r - l) * (b - t);
        ++pieces;
    }
    EXPECT_GT(pieces, 1u);
    EXPECT_EQ(area, 64LL * 32);
}

}  // namespace
}  // namespace zr::test
