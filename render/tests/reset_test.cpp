// A device context reset between the pages of a running job: the job goes on in the new PDEV,
// and the stream that reaches the spooler is one sound job with every page drawn.
#include <string>
#include <vector>

#include "pagectl.h"
#include "printjob.h"
#include "renderfixture.h"
#include "zr/gdi.h"
#include "zrjob/jobparse.h"

namespace zr::test {
namespace {

struct ResetCase {
    const char* name;
    bool nup;           // 2-up sheets, the reset falls between the two halves of the first sheet
    bool otherPaper;    // the reset changes the paper size
    size_t sheets;      // sheets in the job
    size_t settings;    // times the job settings are sent
    bool banding = false;  // the engine draws the pages in bands
};

const ResetCase kCases[] = {
    {"SamePaper", false, false, 2, 1},
    {"OtherPaper", false, true, 2, 2},
    {"NupSheetGoesOn", true, false, 1, 1},
    {"NupSheetPrintedBeforeOtherPaper", true, true, 2, 2},
    {"BandingSamePaper", false, false, 2, 1, true},
    {"BandingOtherPaper", false, true, 2, 2, true},
    {"BandingNupSheetGoesOn", true, false, 1, 1, true},
    {"BandingNupSheetPrintedBeforeOtherPaper", true, true, 2, 2, true},
};

void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.name; }

class RenderResetTest : public RenderTest, public ::testing::WithParamInterface<ResetCase> {
protected:
    // A magenta bar, a black bar below it: both must reach the page.
    static void DrawPage(HDC dc) {
        HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
        RECT bar{100, 100, 400, 200};
        EXPECT_TRUE(FillRect(dc, &bar, magenta));
        DeleteObject(magenta);
        HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_BRUSH));
        EXPECT_TRUE(PatBlt(dc, 100, 300, 300, 100, PATCOPY));
        SelectObject(dc, old);
    }
};

// The density block the printer interface sends at the first page: straight curves for C, M, Y
// and K. The renderer builds its dither matrices from it, without it nothing gets ink.
// Ink in the 8 x 8 pixels from (x, y) on.
int InkAt(const zrjob::Bitmap& b, uint32_t x, uint32_t y) {
    int ink = 0;
    for (uint32_t row = y; row < y + 8 && row < b.height; ++row)
        for (uint32_t col = x; col < x + 8 && col < b.width; ++col)
            ink += (b.bits[row * b.rowBytes + col / 8] >> (7 - col % 8)) & 1;
    return ink;
}

size_t Count(const std::vector<std::string>& lines, const std::string& prefix) {
    size_t n = 0;
    for (const std::string& l : lines) n += l.find(prefix) != std::string::npos;
    return n;
}

TEST_P(RenderResetTest, JobGoesOnInTheNewPdev) {
    const ResetCase& c = GetParam();
    const int before = ZrGdiLiveEngAllocs();
    ZXDEVMODE dm = Devmode([&](ZXDEVMODE& d) {
        d.dm.dmPaperSize = 9;  // A4
        if (c.banding) d.dmPrivate.FlagWord |= FW_Rop_MultiColor;
        if (c.nup) {
            d.dmPrivate.GridColumns = 2;
            d.dmPrivate.GridRows = 1;
            d.dmPrivate.PagesPerSheet = 2;
            d.dmPrivate.MultiPageIndex = 1;
        }
    });
    HDC dc = CreateDCW(nullptr, kPrinter, nullptr, &dm.dm);
    ASSERT_NE(dc, nullptr);
    DOCINFOW di{sizeof(DOCINFOW), u"Reset", nullptr, nullptr, 0};
    const int job = StartDocW(dc, &di);
    ASSERT_GT(job, 0);
    SendDensity(dc);
    if (c.banding) SendTransforms(dc);
    ASSERT_GT(StartPage(dc), 0);
    DrawPage(dc);
    EXPECT_GT(EndPage(dc), 0);
    if (c.otherPaper) dm.dm.dmPaperSize = 1;  // Letter
    dm.dm.dmFields |= DM_PAPERSIZE;
    ASSERT_NE(ResetDCW(dc, &dm.dm), nullptr);
    ASSERT_GT(StartPage(dc), 0);
    DrawPage(dc);
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_EQ(ZrGdiLiveEngAllocs(), before);

    DWORD size = 0;
    const BYTE* data = ZrSpoolerJobData(DWORD(job), &size);
    ASSERT_NE(data, nullptr);
    zrjob::Job parsed;
    zrjob::Fault fault;
    ASSERT_TRUE(zrjob::ParseJob(data, size, parsed, fault)) << fault.offset << ": " << fault.what;
    EXPECT_TRUE(parsed.trailer);
    EXPECT_EQ(Count(parsed.pjl, "@PJL JOB NAME"), 1u);
    EXPECT_EQ(Count(parsed.pjl, "@PJL ENTER LANGUAGE=VORTAC"), c.settings);
    EXPECT_EQ(Count(parsed.pjl, "@PJL SET QELPAPERSIZECHECK="), c.settings);
    ASSERT_EQ(parsed.pages.size(), c.sheets);
    for (const zrjob::Page& page : parsed.pages) {
        EXPECT_FALSE(page.cancelled);
        ASSERT_EQ(page.planeCount, 4) << page.number;  // the magenta bar is on every sheet
        for (int i : {PLANE_M, PLANE_K}) {
            zrjob::Bitmap plane;
            ASSERT_TRUE(zrjob::DecodePlane(page.planes[i], plane, fault)) << fault.what;
            size_t ink = 0;
            for (BYTE b : plane.bits) ink += b != 0;
            EXPECT_GT(ink, 0u) << "plane " << i << " of sheet " << page.number << " lost its bar";
            // Sheets of one page each keep the bars where they were drawn.
            if (!c.nup) {
                EXPECT_GT(InkAt(plane, 250, i == PLANE_M ? 150 : 350), 0) << "plane " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderResetTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The last PDEV of a job disabled before the document ends keeps nothing alive.
TEST_F(RenderTest, PdevDisabledMidDocumentLeaksNothing) {
    const int before = ZrGdiLiveEngAllocs();
    PDEV* p = Enable();
    ASSERT_NE(p, nullptr);
    SURFOBJ so{};
    so.dhpdev = reinterpret_cast<DHPDEV>(p);
    p->drvComp = 0;  // stripe buffers as well as the output buffer
    ASSERT_TRUE(DrvStartDocImpl(&so, const_cast<LPWSTR>(u"Doc"), 3));
    EXPECT_NE(p->outBuf, nullptr);
    EXPECT_NE(p->stripes[PLANE_K].base, nullptr);
    Disable(p);
    EXPECT_EQ(ZrGdiLiveEngAllocs(), before);
}

}  // namespace
}  // namespace zr::test
