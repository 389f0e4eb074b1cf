// A page drawn through the application side onto the plane path and read back from the job by
// the job inspector's decoder: lines, text and a picture land where they were drawn.
#include <cstring>

#include "renderfixture.h"
#include "testpictures.h"
#include "zr/gdi.h"
#include "zr/spooler.h"
#include "zrjob/jobparse.h"

namespace zr::test {
namespace {

class DrawPageTest : public RenderTest {
protected:
    // The job's planes of page 1, decoded; K is the last plane.
    std::vector<zrjob::Bitmap> PrintPage(const std::function<void(ZXDEVMODE&)>& change,
                                         const std::function<void(HDC)>& draw) {
        ZXDEVMODE dm = Devmode([&](ZXDEVMODE& d) {
            d.dmPrivate.FlagWord &= ~DWORD(FW_Rop_MultiColor);
            if (change) change(d);
        });
        HDC dc = CreateDCW(nullptr, kPrinter, nullptr, &dm.dm);
        EXPECT_NE(dc, nullptr);
        if (!dc) return {};
        DOCINFOW di{sizeof(DOCINFOW), u"Doc", nullptr, nullptr, 0};
        EXPECT_GT(StartDocW(dc, &di), 0);
        EXPECT_GT(StartPage(dc), 0);
        draw(dc);
        EXPECT_GT(EndPage(dc), 0);
        EXPECT_GT(EndDoc(dc), 0);
        DeleteDC(dc);
        DWORD n = 0;
        const BYTE* data = ZrSpoolerJobData(ZrSpoolerLastJobId(), &n);
        zrjob::Job job;
        zrjob::Fault fault;
        EXPECT_TRUE(data && zrjob::ParseJob(data, n, job, fault)) << fault.offset << ": " << fault.what;
        std::vector<zrjob::Bitmap> out;
        if (job.pages.empty()) return out;
        for (const zrjob::Plane& plane : job.pages[0].planes) {
            zrjob::Bitmap b;
            EXPECT_TRUE(zrjob::DecodePlane(plane, b, fault)) << fault.what;
            out.push_back(b);
        }
        return out;
    }
    static bool Ink(const zrjob::Bitmap& b, LONG x, LONG y) {
        if (x < 0 || y < 0 || uint32_t(x) >= b.width || uint32_t(y) >= b.height) return false;
        return (b.bits[size_t(y) * b.rowBytes + size_t(x) / 8] >> (7 - x % 8)) & 1;
    }
};

// Disabled until the PDEV set-up builds the dither records and tile sizes before the first
// page: without them every pen and brush realises empty tiles and the page stays white.
TEST_F(DrawPageTest, DISABLED_LinesTextAndPictureAppearWhereDrawn) {
    std::vector<zrjob::Bitmap> planes = PrintPage(nullptr, [](HDC dc) {
        HPEN pen = CreatePen(PS_SOLID, 0, 0x000000);
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, 200, 300, nullptr);
        LineTo(dc, 1200, 300);
        SelectObject(dc, old);
        DeleteObject(pen);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, 0x000000);
        TextOutW(dc, 400, 600, u"HH", 2);
        // An 8 x 8 red picture stretched to 80 x 80 at (1000, 1000).
        RedDib8 red;
        StretchDIBits(dc, 1000, 1000, 80, 80, 0, 0, 8, 8, red.Pixels(), red.Info(), 0, 0x00CC0020);
    });
    ASSERT_FALSE(planes.empty());
    const zrjob::Bitmap& k = planes.back();
    EXPECT_TRUE(Ink(k, 200, 300) && Ink(k, 700, 300) && Ink(k, 1200, 300));
    EXPECT_FALSE(Ink(k, 700, 302));
    int text = 0;
    for (LONG y = 560; y < 620; ++y)
        for (LONG x = 390; x < 460; ++x) text += Ink(k, x, y);
    EXPECT_GT(text, 10);
    ASSERT_EQ(planes.size(), 4u);
    const zrjob::Bitmap &c = planes[0], &m = planes[1];
    EXPECT_TRUE(Ink(m, 1040, 1040) && !Ink(c, 1040, 1040) && !Ink(k, 1040, 1040));
    EXPECT_FALSE(Ink(m, 1085, 1040));
}

}  // namespace
}  // namespace zr::test
