// Settings from an application that the renderer takes as they stand, printed through the
// printer DC: out of range they are replaced before they reach the job, which stays well formed
// and is the job of the replacement.
#include <string>
#include <vector>

#include "printjob.h"
#include "renderfixture.h"

namespace zr::test {
namespace {

class DevmodeBoundsTest : public RenderTest {
protected:
    // One page with a line on it, on the plane path.
    PrintedJob Print(const std::function<void(ZXDEVMODE&)>& change) {
        ZXDEVMODE dm = Devmode([&](ZXDEVMODE& d) {
            d.dmPrivate.FlagWord &= ~DWORD(FW_Rop_MultiColor);
            change(d);
        });
        return PrintThroughDc(kPrinter, dm, 1, [](HDC dc, int) {
            MoveToEx(dc, 100, 100, nullptr);
            LineTo(dc, 600, 100);
        });
    }
    // The job has one page whose planes have a width.
    static void ExpectOnePage(const PrintedJob& job) {
        ASSERT_EQ(job.job.pages.size(), 1u);
        ASSERT_FALSE(job.job.pages[0].planes.empty());
        for (const zrjob::Plane& plane : job.job.pages[0].planes) EXPECT_GT(plane.width, 0u);
        EXPECT_TRUE(job.job.trailer);
    }
    // Both jobs carry the same PJL and the same page.
    static void ExpectSameJob(const PrintedJob& got, const PrintedJob& want) {
        EXPECT_EQ(got.job.pjl, want.job.pjl);
        ASSERT_EQ(got.planes.size(), want.planes.size());
        for (size_t i = 0; i < got.planes.size(); ++i) {
            EXPECT_EQ(got.planes[i].width, want.planes[i].width) << i;
            EXPECT_EQ(got.planes[i].height, want.planes[i].height) << i;
            EXPECT_TRUE(got.planes[i].bits == want.planes[i].bits) << i;
        }
    }
    static std::vector<std::string> LinesStarting(const PrintedJob& job, const std::string& head) {
        std::vector<std::string> out;
        for (const std::string& line : job.job.pjl) {
            if (line.rfind(head, 0) == 0) out.push_back(line);
        }
        return out;
    }
};

// A secure job's PIN is 0..9999, printed as four digits; any other PIN is 0.
TEST_F(DevmodeBoundsTest, APinOutOfRangeIsPrintedAsZero) {
    auto secure = [](DWORD pin) {
        return [=](ZXDEVMODE& d) {
            d.dmPrivate.JobType = 2;
            d.dmPrivate.JobPin = pin;
        };
    };
    const std::vector<std::string> zero = LinesStarting(Print(secure(0)), "@PJL QELSECURE PASSWORD=");
    ASSERT_EQ(zero.size(), 1u);
    EXPECT_EQ(zero[0].find('-'), std::string::npos);
    EXPECT_EQ(zero[0].size(), std::string("@PJL QELSECURE PASSWORD=0000 PERMANENT=ONCE").size());
    for (DWORD pin : {DWORD(0xFFFFFFFF), DWORD(10000), DWORD(0x80000000)}) {
        PrintedJob job = Print(secure(pin));
        ExpectOnePage(job);
        EXPECT_EQ(LinesStarting(job, "@PJL QELSECURE PASSWORD="), zero) << pin;
    }
    EXPECT_EQ(LinesStarting(Print(secure(9999)), "@PJL QELSECURE PASSWORD="),
              std::vector<std::string>{"@PJL QELSECURE PASSWORD=9999 PERMANENT=ONCE"});
}

// Fitted to a free size, the sheet takes the last free size. Outside the model's free-size
// limits (762..2159 x 1270..3556) that size is A4 portrait, 2100 x 2970, as if the application
// had asked for it.
TEST_F(DevmodeBoundsTest, ALastFreeSizeOutsideTheLimitsPrintsAsA4) {
    auto fitTo = [](SHORT width, SHORT length) {
        return [=](ZXDEVMODE& d) {
            d.dmPrivate.FitToFlags |= 1;
            d.dmPrivate.FitToPaper = 263;
            d.dmPrivate.LastFreeWidth = width;
            d.dmPrivate.LastFreeLength = length;
        };
    };
    PrintedJob a4 = Print(fitTo(2100, 2970));
    ExpectOnePage(a4);
    EXPECT_EQ(LinesStarting(a4, "@PJL SET QELXDIMENSIONMILLIMETER="),
              std::vector<std::string>{"@PJL SET QELXDIMENSIONMILLIMETER=210"});
    EXPECT_EQ(LinesStarting(a4, "@PJL SET QELYDIMENSIONMILLIMETER="),
              std::vector<std::string>{"@PJL SET QELYDIMENSIONMILLIMETER=297"});
    struct Size {
        SHORT width, length;
    };
    for (Size s : {Size{20000, 2970}, Size{-2100, 2970}, Size{2100, 32000}, Size{2100, 1269}}) {
        PrintedJob job = Print(fitTo(s.width, s.length));
        ExpectOnePage(job);
        ExpectSameJob(job, a4);
        if (HasFailure()) {
            ADD_FAILURE() << s.width << " x " << s.length;
            break;
        }
    }
}

// The fit-to paper is a paper of the model: A3, which the Z3820 does not offer, gives way to the
// model's default paper. The caches were written in a US locale, whose paper order is the inch
// order with Letter as its default.
TEST_F(DevmodeBoundsTest, AFitToPaperTheModelDoesNotOfferPrintsOnTheDefaultPaper) {
    auto fitTo = [](INT paper) {
        return [=](ZXDEVMODE& d) {
            d.dmPrivate.FitToFlags |= 1;
            d.dmPrivate.FitToPaper = paper;
        };
    };
    PrintedJob letter = Print(fitTo(1));
    ExpectOnePage(letter);
    EXPECT_EQ(LinesStarting(letter, "@PJL SET PAPER="), std::vector<std::string>{"@PJL SET PAPER=LETTER"});
    for (INT paper : {8, 0, -1, 30000}) {
        PrintedJob job = Print(fitTo(paper));
        ExpectOnePage(job);
        ExpectSameJob(job, letter);
        if (HasFailure()) {
            ADD_FAILURE() << paper;
            break;
        }
    }
}

}  // namespace
}  // namespace zr::test
