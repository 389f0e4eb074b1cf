// One page printed through both builds and both paths: the plane path draws the page planes
// itself, the banding path lets the engine draw bands that go through the colour module. Every
// job is a sound Vorta-C job, its JBIG planes decode with jbgtopbm, and where the drawing has
// nothing to dither (solid primaries, black text, white) the four jobs carry the same ink.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "zr/jbigdecode.h"
#include "printjob.h"
#include "testpictures.h"
#include "umfixture.h"
#include "zr/gdi.h"
#include "zr/gditest.h"
#include "zr/spooler.h"
#include "zrjob/jobparse.h"

namespace zr::test {
namespace {

struct Patch {
    RECT rect;
    COLORREF colour;
};
// Solid boxes of the primaries and black, far enough apart that the dither tiles never matter.
const Patch kPatches[] = {
    {{100, 100, 300, 220}, RGB(255, 0, 0)},   {{400, 100, 600, 220}, RGB(0, 255, 0)},
    {{700, 100, 900, 220}, RGB(0, 0, 255)},   {{100, 300, 300, 420}, RGB(0, 255, 255)},
    {{400, 300, 600, 420}, RGB(255, 0, 255)}, {{700, 300, 900, 420}, RGB(255, 255, 0)},
    {{100, 500, 300, 620}, RGB(0, 0, 0)},
};
constexpr int kTextX = 400, kTextY = 520;
// A red picture stretched: the blit and stretch entries rather than the fills.
constexpr RECT kPicture{1000, 100, 1160, 260};
constexpr RECT kWhite{1200, 100, 1600, 700};

class RenderPathsTest : public UserModeTest {
protected:
    static inline LONG pageWidth_ = 0;  // of the last page drawn, in pixels

    static void DrawPage(HDC dc) {
        for (const Patch& p : kPatches) {
            HBRUSH b = CreateSolidBrush(p.colour);
            EXPECT_TRUE(FillRect(dc, &p.rect, b));
            DeleteObject(b);
        }
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        EXPECT_TRUE(TextOutW(dc, kTextX, kTextY, u"HEH", 3));
        RedDib8 red;
        EXPECT_GT(StretchDIBits(dc, kPicture.left, kPicture.top, kPicture.right - kPicture.left,
                                kPicture.bottom - kPicture.top, 0, 0, 8, 8, red.Pixels(), red.Info(), 0, 0x00CC0020),
                  0);
        pageWidth_ = GetDeviceCaps(dc, HORZRES);
    }

    PrintedJob Print(const PathCase& c, bool compress, int pages = 1, int nup = 1, bool landscape = false) {
        const DWORD comp = compress ? 1 : 0;
        SetPrinterDword(u"DrvComp", comp);
        SetUmDword(u"DrvComp", comp);
        ZXDEVMODE dm = Devmode([&](ZXDEVMODE& d) {
            UsePath(d, c);
            d.dm.dmPaperSize = 9;  // A4
            d.dmPrivate.ColorMode = 1;
            d.dm.dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
            if (nup == 2) {
                d.dmPrivate.GridColumns = 2;
                d.dmPrivate.GridRows = 1;
                d.dmPrivate.PagesPerSheet = 2;
                d.dmPrivate.MultiPageIndex = 1;
            }
        });
        return PrintThroughDc(c.userMode ? kUmPrinter : kPrinter, dm, pages, [](HDC dc, int) { DrawPage(dc); });
    }

    void SetUmDword(const std::u16string& name, DWORD value) {
        ASSERT_EQ(SetPrinterDataW(umPrinter_, const_cast<LPWSTR>(name.c_str()), REG_DWORD,
                                  reinterpret_cast<LPBYTE>(&value), sizeof value),
                  0u);
    }

    static bool Ink(const zrjob::Bitmap& b, LONG x, LONG y) { return PlaneInk(b, x, y); }
    // Ink of plane i over a rectangle: all, none or some.
    enum class Cover { None, All, Some };
    static Cover CoverOf(const zrjob::Bitmap& b, RECT r) {
        size_t on = 0, total = 0;
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x) on += Ink(b, x, y), ++total;
        return on == 0 ? Cover::None : on == total ? Cover::All : Cover::Some;
    }
    // The plane of C, M, Y or K (index 0..3) in a page of four planes.
    static const zrjob::Bitmap& PlaneOf(const PrintedJob& p, int index) { return p.planes.at(size_t(index)); }
};

// A rectangle shrunk by two pixels: the edges of a fill are the engine's or the driver's rounding.
RECT Inside(RECT r) { return RECT{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}; }

// Where a rectangle of the logical page lies on the planes: a landscape page is turned a quarter,
// its right edge at the planes' top.
RECT OnPlanes(RECT r, bool landscape, LONG pageWidth) {
    if (!landscape) return r;
    return RECT{r.top, pageWidth - r.right, r.bottom, pageWidth - r.left};
}

struct InkCase {
    const char* name;
    bool compress;
    bool landscape;
};

TEST_F(RenderPathsTest, FourJobsCarryTheSameSolidInk) {
    for (const InkCase& ic : {InkCase{"raw", false, false}, InkCase{"jbig", true, false},
                              InkCase{"landscape", false, true}}) {
        const bool compress = ic.compress;
        std::array<PrintedJob, 4> jobs;
        for (size_t i = 0; i < 4; ++i) {
            jobs[i] = Print(kPaths[i], compress, 1, 1, ic.landscape);
            ASSERT_EQ(jobs[i].job.pages.size(), 1u) << kPaths[i].name;
            ASSERT_EQ(jobs[i].planes.size(), 4u) << kPaths[i].name;
            EXPECT_EQ(jobs[i].job.pages[0].jbig, compress);
        }
        for (size_t i = 0; i < 4; ++i) {
            const PathCase& c = kPaths[i];
            SCOPED_TRACE(std::string(c.name) + " " + ic.name);
            auto place = [&](RECT r) { return OnPlanes(r, ic.landscape, pageWidth_); };
            std::vector<Patch> patches(std::begin(kPatches), std::end(kPatches));
            patches.push_back(Patch{kPicture, RGB(255, 0, 0)});
            for (const Patch& patch : patches) {
                const ULONG rgb = ULONG(GetRValue(patch.colour)) << 16 | ULONG(GetGValue(patch.colour)) << 8 |
                                  GetBValue(patch.colour);
                const std::array<bool, 4> inks = InksOf(rgb);
                for (int plane = 0; plane < 4; ++plane)
                    EXPECT_EQ(CoverOf(PlaneOf(jobs[i], plane), place(Inside(patch.rect))),
                              inks[size_t(plane)] ? Cover::All : Cover::None)
                        << "colour " << std::hex << rgb << " plane " << plane;
            }
            // White stays white in every plane.
            for (int plane = 0; plane < 4; ++plane)
                EXPECT_EQ(CoverOf(PlaneOf(jobs[i], plane), place(kWhite)), Cover::None) << plane;
            // Black text: black ink only, and the same dots on every path.
            const RECT text = place(RECT{kTextX - 4, kTextY - 4, kTextX + 200, kTextY + 100});
            EXPECT_EQ(CoverOf(PlaneOf(jobs[i], 3), text), Cover::Some);
            for (int plane = 0; plane < 3; ++plane) EXPECT_EQ(CoverOf(PlaneOf(jobs[i], plane), text), Cover::None);
            // The plane path turns a landscape page by its rectangle rule, which puts each logical
            // column one plane row above the exact quarter turn the band conversion makes.
            const LONG shift = ic.landscape && c.banding ? 1 : 0;
            for (LONG y = text.top; y < text.bottom; ++y)
                for (LONG x = text.left; x < text.right; ++x)
                    ASSERT_EQ(Ink(PlaneOf(jobs[i], 3), x, y + shift), Ink(PlaneOf(jobs[0], 3), x, y)) << x << "," << y;
        }
    }
}

TEST_F(RenderPathsTest, JbigPlanesOfEveryPathDecodeWithJbgtopbm) {
    for (const PathCase& c : kPaths) {
        SCOPED_TRACE(c.name);
        PrintedJob p = Print(c, true);
        ASSERT_EQ(p.job.pages.size(), 1u);
        const zrjob::Page& page = p.job.pages[0];
        ASSERT_EQ(page.planes.size(), p.planes.size());
        for (size_t i = 0; i < page.planes.size(); ++i) {
            PbmImage img;
            ASSERT_TRUE(DecodeWithJbgtopbm(page.planes[i].data, RootDir(), img)) << "plane " << i;
            EXPECT_EQ(uint32_t(img.width), p.planes[i].width);
            EXPECT_EQ(uint32_t(img.height), p.planes[i].height);
            EXPECT_EQ(img.bits, p.planes[i].bits) << "plane " << i;
        }
    }
}

std::vector<POINTL> BandOrigins() {
    std::vector<POINTL> out;
    for (ULONG i = 0; i < ZrGdiLogCount(); ++i) {
        const std::string e = ZrGdiLogEntry(i);
        if (e.rfind("Band origin=", 0) != 0) continue;
        POINTL o{};
        std::sscanf(e.c_str(), "Band origin=%d,%d", &o.x, &o.y);
        out.push_back(o);
    }
    return out;
}

// Pages of several bands, each band below the last, and one page end per page whether or not
// a send-page call follows the last band.
TEST_F(RenderPathsTest, BandsRunDownEachPageAndEndItOnce) {
    for (const PathCase& c : {kPaths[1], kPaths[3]}) {
        SCOPED_TRACE(c.name);
        ZrGdiLogClear();
        PrintedJob p = Print(c, false, 3);
        ASSERT_EQ(p.job.pages.size(), 3u);
        for (const zrjob::Page& page : p.job.pages) EXPECT_FALSE(page.cancelled);
        const std::vector<POINTL> origins = BandOrigins();
        ASSERT_GT(origins.size(), 6u);
        ASSERT_EQ(origins.size() % 3, 0u);
        const size_t perPage = origins.size() / 3;
        const LONG h = origins[1].y;
        ASSERT_GT(h, 0);
        for (size_t i = 0; i < origins.size(); ++i) {
            EXPECT_EQ(origins[i].x, 0);
            EXPECT_EQ(origins[i].y, LONG(i % perPage) * h) << i;
        }
        // The bands cover the page's lines exactly once.
        EXPECT_LT(LONG(perPage - 1) * h, LONG(p.planes[3].height));
    }
}

// Two logical pages a sheet: the bands of each go into the sheet's planes, and the sheet is
// written when its second page is done, or at the end of the document.
TEST_F(RenderPathsTest, NupSheetsCollectTheirPagesBands) {
    for (const PathCase& c : {kPaths[0], kPaths[1]}) {
        SCOPED_TRACE(c.name);
        PrintedJob p = Print(c, false, 3, 2);
        ASSERT_EQ(p.job.pages.size(), 2u);
        ASSERT_EQ(p.planes.size(), 4u);
        // Both cells of the first sheet got their page's black patch.
        const zrjob::Bitmap& k = p.planes[3];
        size_t top = 0, bottom = 0;
        for (uint32_t y = 0; y < k.height; ++y)
            for (uint32_t x = 0; x < k.width; ++x)
                ((y < k.height / 2) ? top : bottom) += Ink(k, LONG(x), LONG(y));
        EXPECT_GT(top, 0u);
        EXPECT_GT(bottom, 0u);
    }
}

}  // namespace
}  // namespace zr::test
