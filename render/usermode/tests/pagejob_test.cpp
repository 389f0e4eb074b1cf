// Pages and job texts printed through the printer DC of both builds and both paths: where a
// binding margin puts the page and how a top binding alternates in duplex, the frame's dashes,
// a document after a cancelled banded page, and the PJL texts that come from escapes and the
// document name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "printjob.h"
#include "umfixture.h"
#include "zr/gdi.h"
#include "zr/gditest.h"
#include "zr/jbigdecode.h"
#include "zr/spooler.h"
#include "zrjob/jobparse.h"

namespace zr::test {
namespace {

// A page's planes decoded: JBIG planes by jbgtopbm, raw planes as the stripes hold them.
using Planes = std::vector<zrjob::Bitmap>;

struct Printed {
    zrjob::Job job;
    std::vector<Planes> pages;
    LONG horzRes = 0, vertRes = 0;  // of the printer DC
};

// Ink box of a plane: left, top, right, bottom (exclusive); all 0 without ink.
RECT InkBox(const zrjob::Bitmap& b) {
    RECT r{LONG(b.width), LONG(b.height), 0, 0};
    for (uint32_t y = 0; y < b.height; ++y)
        for (uint32_t x = 0; x < b.width; ++x)
            if (PlaneInk(b, LONG(x), LONG(y))) {
                r.left = std::min(r.left, LONG(x));
                r.top = std::min(r.top, LONG(y));
                r.right = std::max(r.right, LONG(x) + 1);
                r.bottom = std::max(r.bottom, LONG(y) + 1);
            }
    return r.right ? r : RECT{};
}

const zrjob::Bitmap& KPlane(const Planes& planes) { return planes.back(); }

class RenderPageJobTest : public UserModeTest {
protected:
    void SetUp() override {
        UserModeTest::SetUp();
        ZrGdiAbortAt(0);
    }
    void TearDown() override {
        ZrGdiAbortAt(0);
        UserModeTest::TearDown();
    }

    void SetComp(bool compress) {
        const DWORD comp = compress ? 1 : 0;
        SetPrinterDword(u"DrvComp", comp);
        ASSERT_EQ(SetPrinterDataW(umPrinter_, const_cast<LPWSTR>(u"DrvComp"), REG_DWORD,
                                  reinterpret_cast<LPBYTE>(const_cast<DWORD*>(&comp)), sizeof comp),
                  0u);
    }

    ZXDEVMODE PathDevmode(const PathCase& c, const std::function<void(ZXDEVMODE&)>& change = {}) {
        return Devmode([&](ZXDEVMODE& d) {
            UsePath(d, c);
            d.dm.dmPaperSize = 9;  // A4
            d.dm.dmPrintQuality = 600;
            d.dmPrivate.ColorMode = 1;
            if (change) change(d);
        });
    }

    Planes Decode(const zrjob::Page& page) const {
        Planes out;
        for (const zrjob::Plane& plane : page.planes) {
            zrjob::Bitmap b;
            if (page.jbig) {
                PbmImage img;
                EXPECT_TRUE(DecodeWithJbgtopbm(plane.data, RootDir(), img));
                b.width = uint32_t(img.width);
                b.height = uint32_t(img.height);
                b.rowBytes = (b.width + 7) / 8;
                b.bits = img.bits;
            } else {
                zrjob::Fault fault;
                EXPECT_TRUE(zrjob::DecodePlane(plane, b, fault)) << fault.what;
            }
            out.push_back(b);
        }
        return out;
    }

    Printed ReadLastJob() const {
        Printed out;
        DWORD n = 0;
        const BYTE* data = ZrSpoolerJobData(ZrSpoolerLastJobId(), &n);
        zrjob::Fault fault;
        EXPECT_TRUE(data && zrjob::ParseJob(data, n, out.job, fault)) << fault.offset << ": " << fault.what;
        for (const zrjob::Page& page : out.job.pages) out.pages.push_back(Decode(page));
        return out;
    }

    // One document of pages drawn by draw(dc, page); texts(dc) sends escapes at its start.
    Printed Print(const PathCase& c, const ZXDEVMODE& dm, int pages, const std::function<void(HDC, int)>& draw,
                  const char16_t* docName = u"Test", const std::function<void(HDC)>& texts = {}) {
        const PrintedDocument doc = PrintDocument(c.userMode ? kUmPrinter : kPrinter, dm, pages, draw, docName, texts);
        if (!doc.printed) return {};
        Printed job = ReadLastJob();
        job.horzRes = doc.horzRes;
        job.vertRes = doc.vertRes;
        return job;
    }

    static void BlackBox(HDC dc, int = 0) {
        const RECT r{300, 400, 700, 900};
        HBRUSH b = CreateSolidBrush(RGB(0, 0, 0));
        EXPECT_TRUE(FillRect(dc, &r, b));
        DeleteObject(b);
    }

    // The PJL lines of a job printed with the texts sent before its document starts.
    std::vector<std::string> PjlOf(const PathCase& c, const char16_t* docName, const std::function<void(HDC)>& texts) {
        SetComp(false);
        return Print(c, PathDevmode(c), 1, BlackBox, docName, texts).job.pjl;
    }
};

// A 10 mm left binding at 600 dpi is 236 pixels: the page moves that far right, and the
// shortened page is centred along the binding edge.
TEST_F(RenderPageJobTest, LeftBindingMovesThePageRight) {
    SetComp(true);
    for (const PathCase& c : kPaths) {
        SCOPED_TRACE(c.name);
        const Printed free = Print(c, PathDevmode(c), 1, BlackBox);
        const Printed bound = Print(c, PathDevmode(c, [](ZXDEVMODE& d) {
                                        d.dmPrivate.BandArea = 0x11;
                                        d.dmPrivate.BandWidth = 100;
                                    }),
                                    1, BlackBox);
        ASSERT_EQ(free.pages.size(), 1u);
        ASSERT_EQ(bound.pages.size(), 1u);
        const zrjob::Bitmap& k = KPlane(bound.pages[0]);
        const RECT a = InkBox(KPlane(free.pages[0])), b = InkBox(k);
        EXPECT_EQ(a.left, 300);
        EXPECT_EQ(a.top, 400);
        EXPECT_EQ(b.left - a.left, 236);
        EXPECT_EQ(b.right - b.left, a.right - a.left);
        EXPECT_EQ(b.bottom - b.top, a.bottom - a.top);
        // The page shrinks to the width left, 4760 - 236 of A4's 4760 printable pixels (the JBIG
        // image has the sheet's whole height H), and is centred along the binding:
        // (H - H x 4524 / 4760) / 2 above it.
        const double H = k.height, room = (H - H * 4524.0 / 4760.0) / 2;
        EXPECT_EQ(k.width, 4760u);
        EXPECT_NEAR(double(b.top - a.top), room, 1.5);
    }
}

// A top binding in duplex: the front sides move down by the binding width, the backs do not.
TEST_F(RenderPageJobTest, TopBindingAlternatesWithTheDuplexSide) {
    SetComp(false);
    for (const PathCase& c : kPaths) {
        SCOPED_TRACE(c.name);
        const ZXDEVMODE dm = PathDevmode(c, [](ZXDEVMODE& d) {
            d.dmPrivate.BandArea = 0x12;
            d.dmPrivate.BandWidth = 100;
            d.dm.dmFields |= DM_DUPLEX;
            d.dm.dmDuplex = 3;  // short edge: the backs are not half turned
        });
        const Printed p = Print(c, dm, 3, BlackBox);
        ASSERT_EQ(p.pages.size(), 3u);
        EXPECT_EQ(p.job.pages[0].side, 1);
        EXPECT_EQ(p.job.pages[1].side, 2);
        const RECT front = InkBox(KPlane(p.pages[0])), back = InkBox(KPlane(p.pages[1])),
                   front2 = InkBox(KPlane(p.pages[2]));
        EXPECT_EQ(back.top, 400);
        EXPECT_EQ(front.top - back.top, 236);
        EXPECT_EQ(front.left, back.left);
        EXPECT_GT(front.left, 300);  // centred across the sheet
        EXPECT_EQ(front2.top, front.top);
        EXPECT_EQ(front2.left, front.left);
    }
}

// 2-up frames of style 2 at 600 dpi: dashes of 104 rows and gaps of 64 (a period of 168). The
// vertical lines start their pattern at the sheet width before rounding, 4900 on Letter: phase
// 4900 mod 168 = 28, so the first dash of column 0 has 104 - 28 = 76 rows.
TEST_F(RenderPageJobTest, FrameVerticalDashesStartAtTheSheetWidthPhase) {
    SetComp(false);
    for (const PathCase& c : {kPaths[0], kPaths[3]}) {
        SCOPED_TRACE(c.name);
        const ZXDEVMODE dm = PathDevmode(c, [](ZXDEVMODE& d) {
            d.dmPrivate.GridColumns = 2;
            d.dmPrivate.GridRows = 1;
            d.dmPrivate.PagesPerSheet = 2;
            d.dmPrivate.MultiPageIndex = 1;
            d.dmPrivate.PageBorder = 2;
            d.dmPrivate.PageBorderCopy = 2;
            d.dm.dmPaperSize = 1;  // Letter
        });
        const Printed p = Print(c, dm, 2, [](HDC, int) {});
        ASSERT_EQ(p.pages.size(), 1u);
        const zrjob::Bitmap& k = KPlane(p.pages[0]);
        ASSERT_EQ(k.width, 4904u);  // 4900 rounded up to whole bytes
        // Column 0 from the top: ink runs, the first 76 rows, then a 64-row gap and a full dash.
        std::vector<LONG> runs;
        bool ink = PlaneInk(k, 0, 0);
        ASSERT_TRUE(ink);
        LONG run = 0;
        for (uint32_t y = 0; y < k.height && runs.size() < 3; ++y) {
            if (PlaneInk(k, 0, LONG(y)) == ink) {
                ++run;
                continue;
            }
            runs.push_back(run);
            ink = !ink;
            run = 1;
        }
        ASSERT_EQ(runs.size(), 3u);
        EXPECT_EQ(runs[0], 76);
        EXPECT_EQ(runs[1], 64);
        EXPECT_EQ(runs[2], 104);
    }
}

// A banded JBIG page cancelled in its middle, then a second document on the same DC: its page
// is whole and decodes to the same planes as the page printed alone.
TEST_F(RenderPageJobTest, DocumentAfterACancelledBandedPageIsWhole) {
    SetComp(true);
    for (const PathCase& c : {kPaths[1], kPaths[3]}) {
        SCOPED_TRACE(c.name);
        const ZXDEVMODE dm = PathDevmode(c);
        const Printed alone = Print(c, dm, 1, BlackBox);
        ASSERT_EQ(alone.pages.size(), 1u);

        HDC dc = CreateDCW(nullptr, c.userMode ? kUmPrinter : kPrinter, nullptr, &dm.dm);
        ASSERT_NE(dc, nullptr);
        DOCINFOW di{sizeof(DOCINFOW), u"Test", nullptr, nullptr, 0};
        ASSERT_GT(StartDocW(dc, &di), 0);
        ASSERT_GT(StartPage(dc), 0);
        SendTransforms(dc);
        SendDensity(dc);
        BlackBox(dc);
        // The third band sees the abort: two bands went into the encoders.
        ZrGdiAbortAt(3);
        EXPECT_LE(EndPage(dc), 0);
        AbortDoc(dc);

        // The printer interface sends the colour data of every job anew.
        ASSERT_GT(StartDocW(dc, &di), 0);
        ASSERT_GT(StartPage(dc), 0);
        SendTransforms(dc);
        SendDensity(dc);
        BlackBox(dc);
        EXPECT_GT(EndPage(dc), 0);
        EXPECT_GT(EndDoc(dc), 0);
        DeleteDC(dc);
        const Printed second = ReadLastJob();
        ASSERT_EQ(second.pages.size(), 1u);
        EXPECT_FALSE(second.job.pages[0].cancelled);
        ASSERT_EQ(second.pages[0].size(), alone.pages[0].size());
        for (size_t i = 0; i < alone.pages[0].size(); ++i) {
            EXPECT_EQ(second.pages[0][i].height, alone.pages[0][i].height) << i;
            EXPECT_TRUE(second.pages[0][i].bits == alone.pages[0][i].bits) << "plane " << i;
        }
    }
}

bool HasLine(const std::vector<std::string>& pjl, const std::string& line) {
    return std::find(pjl.begin(), pjl.end(), line) != pjl.end();
}

// The account id stands unquoted on its line: a blank or "=" in it cannot add attributes.
TEST_F(RenderPageJobTest, AccountIdCannotAddAttributes) {
    for (const PathCase& c : {kPaths[0], kPaths[3]}) {
        SCOPED_TRACE(c.name);
        const auto pjl = PjlOf(c, u"Test", [](HDC dc) {
            const std::string id = "ACC USERID=root JOBNAME=X\"\xE4";
            EXPECT_EQ(ExtEscape(dc, 11020, int(id.size()), id.c_str(), 0, nullptr), 1);
        });
        EXPECT_TRUE(HasLine(pjl, "@PJL QELJOBACCOUNTJOB JOBACCOUNTID=ACC_USERID_root_JOBNAME_X__")) << pjl.size();
        const std::string keep = "a-Z_0.9";
        const auto kept = PjlOf(c, u"Test", [&](HDC dc) {
            EXPECT_EQ(ExtEscape(dc, 11020, int(keep.size()), keep.c_str(), 0, nullptr), 1);
            EXPECT_EQ(ExtEscape(dc, 11025, 3, "bob", 0, nullptr), 1);
        });
        EXPECT_TRUE(HasLine(kept, "@PJL QELJOBACCOUNTJOB JOBACCOUNTID=a-Z_0.9 USERID=\"bob\" JOBNAME=\"\""));
    }
}

// Texts of any length from the escapes: no PJL line the job carries is longer than 4096 bytes
// with its line end, the longest line a PJL reader of the printer takes.
TEST_F(RenderPageJobTest, JobTextsNeverMakeALineLongerThan4096Bytes) {
    const std::string huge(4u << 20, 'x');
    for (const PathCase& c : {kPaths[0], kPaths[3]}) {
        SCOPED_TRACE(c.name);
        const auto pjl = PjlOf(c, u"Test", [&](HDC dc) {
            for (int code : {11020, 11021, 11024, 11030, 11034})
                EXPECT_EQ(ExtEscape(dc, code, int(huge.size()), huge.c_str(), 0, nullptr), 1) << code;
        });
        ASSERT_FALSE(pjl.empty());
        size_t longest = 0;
        for (const std::string& line : pjl) longest = std::max(longest, line.size() + 1);
        EXPECT_EQ(longest, 4096u);
        // Each auxiliary line is its text cut to fill the line.
        const std::string doc = "@PJL QELAUXJOBINFO DATA=\"DocumentName=";
        const std::string port = "@PJL QELAUXJOBINFO DATA=\"PortName=";
        EXPECT_TRUE(HasLine(pjl, doc + std::string(4095 - doc.size() - 1, 'x') + "\""));
        EXPECT_TRUE(HasLine(pjl, port + std::string(4095 - port.size() - 1, 'x') + "\""));
        // The accounting line keeps all three of its texts.
        const auto acc = std::find_if(pjl.begin(), pjl.end(), [](const std::string& l) {
            return l.rfind("@PJL QELJOBACCOUNTJOB JOBACCOUNTID=x", 0) == 0;
        });
        ASSERT_NE(acc, pjl.end());
        EXPECT_NE(acc->find(" USERID=\"xxx"), std::string::npos);
        EXPECT_NE(acc->find(" JOBNAME=\"xxx"), std::string::npos);
        EXPECT_EQ(acc->back(), '"');
    }
}

// A job text whose copy cannot be made leaves its slot empty: the earlier text is not printed.
TEST_F(RenderPageJobTest, FailedTextCopyLeavesTheSlotEmpty) {
    const PathCase& c = kPaths[0];
    const auto pjl = PjlOf(c, u"Test", [](HDC dc) {
        EXPECT_EQ(ExtEscape(dc, 11031, 5, "alice", 0, nullptr), 1);
        EXPECT_EQ(ExtEscape(dc, 11032, 4, "host", 0, nullptr), 1);
        ZrGdiFailAlloc(1);
        EXPECT_EQ(ExtEscape(dc, 11031, 3, "bob", 0, nullptr), 1);
    });
    EXPECT_TRUE(HasLine(pjl, "@PJL QELAUXJOBINFO DATA=\"ComputerName=host\""));
    for (const std::string& line : pjl) EXPECT_EQ(line.find("UserName="), std::string::npos) << line;
}

// PASSTHROUGH before the document starts is taken (1) and its bytes go nowhere: the job
// begins with its own PJL.
TEST_F(RenderPageJobTest, PassThroughBeforeTheDocumentIsDropped) {
    for (const PathCase& c : {kPaths[0], kPaths[3]}) {
        SCOPED_TRACE(c.name);
        const auto pjl = PjlOf(c, u"Test", [](HDC dc) {
            const char in[] = "\x04\x00@PJL";
            EXPECT_EQ(ExtEscape(dc, PASSTHROUGH, 6, in, 0, nullptr), 1);
        });
        ASSERT_GE(pjl.size(), 2u);
        EXPECT_EQ(pjl[0], "<ESC>%-12345X@PJL");
        EXPECT_EQ(std::count(pjl.begin(), pjl.end(), "@PJL"), 0);
    }
}

// The document name reaches the trailer through the ANSI code page (1252 here): characters it
// has take their code (u umlaut 0xFC, sharp s 0xDF, the euro sign 0x80), others become "?".
// The job reader shows bytes above 0x7E as <xNN>.
TEST_F(RenderPageJobTest, DocumentNameGoesThroughTheAnsiCodePage) {
    for (const PathCase& c : {kPaths[0], kPaths[3]}) {
        SCOPED_TRACE(c.name);
        const auto pjl = PjlOf(c, u"Grüße Ω €", {});
        EXPECT_TRUE(HasLine(pjl, "@PJL EOJ NAME = \"End Gr<xFC><xDF>e ? <x80>\"")) << pjl.back();
    }
}

// A model whose paper table could not be read, or whose paper rows are damaged, has no page the
// printer could print: the DC is refused and no job reaches the spooler.
class RenderUnprintableTest : public RenderPageJobTest {
protected:
    std::string SystemDir() const { return RootDir() + "/C/WINDOWS/SYSTEM32/"; }
    void ExpectNoDcAndNoJob() {
        for (const PathCase& c : {kPaths[0], kPaths[3]}) {
            SCOPED_TRACE(c.name);
            const DWORD jobs = ZrSpoolerLastJobId();
            const ZXDEVMODE dm = PathDevmode(c);
            HDC dc = CreateDCW(nullptr, c.userMode ? kUmPrinter : kPrinter, nullptr, &dm.dm);
            EXPECT_EQ(dc, nullptr);
            if (dc) {
                DOCINFOW di{sizeof(DOCINFOW), u"Test", nullptr, nullptr, 0};
                if (StartDocW(dc, &di) > 0) {
                    StartPage(dc);
                    EndPage(dc);
                    EndDoc(dc);
                }
                DeleteDC(dc);
            }
            EXPECT_EQ(ZrSpoolerLastJobId(), jobs);
        }
    }
};

TEST_F(RenderUnprintableTest, CommonDataFileMissing) {
    std::filesystem::remove(SystemDir() + "spool/drivers/w32x86/ZRVACOM.INI");
    std::filesystem::remove(SystemDir() + "ZRVACOM.cah");
    std::filesystem::remove(SystemDir() + "ZR3820.cah");
    WriteModelCaches();
    ExpectNoDcAndNoJob();
}

TEST_F(RenderUnprintableTest, CommonCacheDamaged) {
    // Every byte after the cache's size word and versions: papers of 0xFFFF pixels.
    std::fstream f(SystemDir() + "ZRVACOM.cah", std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(f);
    f.seekp(0, std::ios::end);
    const std::streamoff size = f.tellp();
    ASSERT_GT(size, 16);
    f.seekp(16);
    const std::string ff(size_t(size - 16), '\xFF');
    f.write(ff.data(), std::streamsize(ff.size()));
    f.close();
    ExpectNoDcAndNoJob();
}

// A fit-to paper the model does not offer (A3, id 8) prints on the model's default paper, the
// one its default DEVMODE names: Letter here, 2450 x 3200 printable dots at 300 dpi, 4900
// (4904 in whole bytes) x 6400 pixels at 600.
TEST_F(RenderPageJobTest, PaperTheModelLacksPrintsOnItsDefaultPaper) {
    ASSERT_EQ(Devmode().dm.dmPaperSize, 1);
    SetComp(true);
    for (const PathCase& c : {kPaths[0], kPaths[3]}) {
        SCOPED_TRACE(c.name);
        const Printed p = Print(c, PathDevmode(c, [](ZXDEVMODE& d) {
                                    d.dmPrivate.FitToFlags |= 1;
                                    d.dmPrivate.FitToPaper = 8;
                                }),
                                1, BlackBox);
        ASSERT_EQ(p.pages.size(), 1u);
        const zrjob::Bitmap& k = KPlane(p.pages[0]);
        EXPECT_EQ(k.width, 4904u);
        EXPECT_EQ(k.height, 6400u);
    }
}

}  // namespace
}  // namespace zr::test
