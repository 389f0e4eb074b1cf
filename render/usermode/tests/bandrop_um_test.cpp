// The stretch with a brush and a ROP4 on the banding path of the user-mode build: what reaches
// the engine, read from its call log.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "bandrop.h"
#include "stretchrop.h"
#include "testpictures.h"
#include "umfixture.h"
#include "zr/gditest.h"

namespace zr::test {
namespace {

using R = std::array<LONG, 4>;

R RectAfter(const std::string& line, const char* key) {
    R v{-1, -1, -1, -1};
    const size_t at = line.find(key);
    if (at != std::string::npos)
        std::sscanf(line.c_str() + at + std::strlen(key), "%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]);
    return v;
}

// A banding PDEV of the user-mode printer with its band bitmap.
class BandStretchRopTest : public UserModeTest {
protected:
    void SetUp() override {
        UserModeTest::SetUp();
        savedDivision_ = Division;
        ZXDEVMODE dm = Devmode([](ZXDEVMODE& d) { d.dmPrivate.FlagWord |= FW_Rop_MultiColor; });
        p_ = EnableUm(&dm);
        ASSERT_NE(p_, nullptr);
        ASSERT_NE(RasEnableSurface(p_), nullptr);
        ASSERT_NE(BandDeviceOf(p_->psoBand), nullptr);
    }
    void TearDown() override {
        if (p_) RasDisableSurface(p_);
        Disable(p_);
        Division = savedDivision_;
        UserModeTest::TearDown();
    }
    static std::vector<std::string> EngineCalls() {
        std::vector<std::string> out;
        for (ULONG i = 0; i < ZrGdiLogCount(); ++i)
            if (std::string e = ZrGdiLogEntry(i); e.rfind("EngStretchBltROP ", 0) == 0) out.push_back(e);
        return out;
    }
    PDEV* p_ = nullptr;
    DWORD savedDivision_ = 0;
};

// Pieces no larger than the Division limit, each with the brush, the ROP4 and colour-on-colour
// mode; a failing piece ends its row and fails the stretch; a clip off the N-up sheet draws
// nothing and fails.
TEST_F(BandStretchRopTest, StretchIsCutIntoPiecesWithTheBrushAndTheRop) {
    Division = 0x80000;
    Bitmap24 src(200, 100, Stripes);
    BRUSHOBJ red{0x0000FF, nullptr, 0};
    const std::vector<std::pair<R, R>> all = {{{0, 0, 1000, 500}, {0, 0, 100, 50}},
                                              {{1000, 0, 2000, 500}, {100, 0, 200, 50}},
                                              {{0, 500, 1000, 1000}, {0, 50, 100, 100}},
                                              {{1000, 500, 2000, 1000}, {100, 50, 200, 100}}};
    const struct {
        const char* what;
        ROP4 rop4;
        BRUSHOBJ* brush;  // a pattern ROP4 without a brush makes every piece fail in the engine
        bool offSheet;
        BOOL result;
        std::vector<std::pair<R, R>> pieces;
    } rows[] = {
        {"whole", 0xCCCC, &red, false, TRUE, all},
        {"failing", 0xF0F0, nullptr, false, FALSE, {all[0], all[2]}},
        {"off the sheet", 0xCCCC, &red, true, FALSE, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.offSheet) {
            p_->nupScale = 500;
            p_->cellOffset = POINTL{p_->sheetWidth + 1, 0};
        }
        RECTL dst{0, 0, 2000, 1000}, s{0, 0, 200, 100};
        ZrGdiLogClear();
        EXPECT_EQ(DrvStretchBltROP(p_->psoBand, &src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &dst, &s,
                                   nullptr, HALFTONE, r.brush, r.rop4),
                  r.result);
        const auto calls = EngineCalls();
        ASSERT_EQ(calls.size(), r.pieces.size());
        char rop[16];
        std::snprintf(rop, sizeof rop, "rop4=0x%04X", unsigned(r.rop4));
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(RectAfter(calls[i], "trg="), r.pieces[i].first) << calls[i];
            EXPECT_EQ(RectAfter(calls[i], "srcrect="), r.pieces[i].second) << calls[i];
            EXPECT_NE(calls[i].find(rop), std::string::npos) << calls[i];
            EXPECT_NE(calls[i].find("mode=3"), std::string::npos) << calls[i];
            EXPECT_NE(calls[i].find(r.brush ? "brush=solid:0xFF" : "brush=none"), std::string::npos) << calls[i];
        }
    }
}

}  // namespace
}  // namespace zr::test
