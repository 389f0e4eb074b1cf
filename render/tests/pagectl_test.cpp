// Whole plane-path jobs through the document and page entries, read back by the job parser:
// what was drawn is what the printer gets, raw or JBIG, four planes or K alone.
#include <algorithm>
#include <cstring>

#include "escape.h"
#include "fills.h"
#include "jobstreamfixture.h"
#include "pagectl.h"
#include "planerop.h"
#include "platform.h"
#include "zr/gditest.h"
#include "zr/jbigdecode.h"
#include "zr/spooler.h"
#include "zrjob/jobparse.h"

namespace zr::test {
namespace {

// Runs whole documents through the driver's start-document, start-page, blit, send-page and
// end-document entries, then reads back the spooled bytes. The fixture prepares one small page and
// its ink planes; Brush builds a brush with known stripes, Fill draws it while keeping an
// independent model of the ink, and Parse turns the finished stream into pages and planes to
// compare with that model. Some tests instead arm spooler faults or the abort flag between
// entries, or read the planes directly without a document. Entries must be called in document
// order, and whatever shapes the planes must be set before they are allocated.
struct TestBrush {
    REALIZEDBRUSH rb;
    BYTE tiles[4][8];
};

// The tests change p_ between SetUp and the start of the document. Several call TearDown and SetUp
// themselves to run a second mode on fresh state, so both must stand being run repeatedly within
// one test.
class PageTest : public JobStreamTest {
protected:
    void SetUp() override {
        JobStreamTest::SetUp();
        const std::u16string dir = u"C:\\WINDOWS\\SYSTEM32\\SPOOL\\DRIVERS\\W32X86\\3";
        for (const char* m : {"ZRVACMSK.so", "ZRVASQMK.so"}) LinkModule(m, dir);
        const std::u16string driver = dir + u"\\ZRVA_KM.DLL";
        // The copy below brings no terminating zero, so the cleared buffer supplies it.
        std::memset(gDriverPath, 0, sizeof gDriverPath);
        std::copy(driver.begin(), driver.end(), gDriverPath);
        std::u16string cms = u"ZRVACMSK.DLL", sqm = u"ZRVASQMK.DLL";
        std::copy(cms.begin(), cms.end(), p_->colorModule);
        std::copy(sqm.begin(), sqm.end(), p_->compressModule);
        Pub(p_).dmOrientation = 1;
        Pub(p_).dmDuplex = 1;
        Pub(p_).dmPaperSize = 9;
        // 64 pixels make 8 bytes per row, and 300 lines make one full stripe of 256 plus 44 lines,
        // so the page exercises a partly filled stripe. MakePlanes reads these sizes and has to
        // follow.
        Geometry(300, 0, 64, 300);
        MakePlanes();
        so_.dhpdev = reinterpret_cast<DHPDEV>(p_);
        // A device surface has no bitmap bits for the drawing code to use; the ink goes into the
        // planes reached through dhpdev.
        so_.iType = STYPE_DEVICE;
        so_.sizlBitmap = SIZEL{64, 300};
    }
    // Frees the earlier planes first, so a test can call it again after changing the geometry or
    // the colour mode.
    void MakePlanes() {
        FreePagePlanes(p_);
        p_->pageSize = SIZEL{p_->pageWidthPx, p_->pageLines};
        for (int d : {DITHER_COLOR, DITHER_MONO})
            for (DitherPlane& pl : p_->dither[d].plane) pl.width = pl.height = 8;
        p_->repeatColor = p_->repeatMono = kTimes;
        ASSERT_TRUE(AllocPagePlanes(p_));
    }
    void TearDown() override {
        // A test that stops at a failed assertion may leave the abort flag set, and the next one
        // would then fail for no reason of its own.
        ZrGdiSetAbort(nullptr, FALSE);
        FreePagePlanes(p_);
        // Closes the document only if a module handle is still open, as after a test that never
        // reached end-document. This needs p_, so it comes before the base TearDown.
        if (p_->hJbig || p_->hColor) RasEndDoc2(&so_, p_);
        JobStreamTest::TearDown();
    }
    // A solid brush whose ink lies in the given planes, as a tile of stripes.
    BRUSHOBJ Brush(TestBrush& b, DWORD planes) {
        // Starting from zero lets one TestBrush serve several pages. The returned object points
        // into b, so b must outlive it, and building a new brush in b also changes what earlier
        // ones refer to.
        b = TestBrush{};
        b.rb.value = BRUSH_SOLID | 0x101010;
        for (int i = 0; i < 4; ++i) {
            // Offsets count from the start of the realized brush, which is the first member, so
            // plane 2's tile lies 16 bytes after plane 0's. An unused plane gets its offset too,
            // but its level stays 0 and marks it as without ink.
            b.rb.tileOffset[i] = ULONG(offsetof(TestBrush, tiles) + 8 * i);
            if (!(planes & (1u << i))) continue;
            b.rb.level[i] = 200;
            // The stripe shifts with both row and plane: row 0 is 0xF0 in plane 0 and 0x1E in
            // plane 3, and row 3 of plane 3 is 0x03. Swapped planes or shifted rows therefore show
            // up in the comparison.
            for (int r = 0; r < 8; ++r) b.tiles[i][r] = BYTE(0xF0 >> (r % 4 + i));
        }
        static constexpr DWORD kUse[4] = {PLANEUSE_C, PLANEUSE_M, PLANEUSE_Y, PLANEUSE_K};
        // Bit i of the argument selects plane i in the order C, M, Y, K, so 0xB means C, M and K
        // without Y.
        for (int i = 0; i < 4; ++i)
            if (planes & (1u << i)) b.rb.planeUse |= kUse[i];
        return BRUSHOBJ{0x101010, &b.rb, 0};
    }
    // Draws the rectangle with PATCOPY and records the ink it should leave.
    void Fill(BRUSHOBJ& bo, const TestBrush& b, RECTL r, std::array<std::vector<BYTE>, 4>& expect) {
        // The entry takes a writable rectangle; the copy keeps r intact for the model below.
        RECTL c = r;
        ASSERT_TRUE(DrvBitBltImpl(&so_, nullptr, nullptr, nullptr, nullptr, &c, nullptr, nullptr, &bo, nullptr, 0xF0F0));
        for (int i = 0; i < 4; ++i) {
            // Growing an empty vector fills it with zeros, while one already sized keeps its ink,
            // so successive fills can build on the same model.
            expect[i].resize(size_t(p_->pageLines0) * p_->bytesPerLine);
            for (LONG y = r.top; y < r.bottom; ++y)
                for (LONG x = r.left; x < r.right; ++x) {
                    // Pixels run from the high bit down: x = 10 is byte 1, mask 0x20.
                    BYTE& e = expect[i][size_t(y) * p_->bytesPerLine + x / 8];
                    const BYTE bit = BYTE(0x80 >> (x % 8));
                    // The tile is anchored to the page, not to the rectangle: row y uses tile row
                    // y % 8. PATCOPY replaces what was there, so a plane without ink, or a gap in
                    // the stripe, clears the bit.
                    if (b.rb.level[i] && (b.tiles[i][y % 8] & bit)) e |= bit;
                    else e &= BYTE(~bit);
                }
        }
    }
    zrjob::Job Parse() {
        DWORD n = 0;
        const BYTE* d = ZrSpoolerJobData(job_, &n);
        zrjob::Job job;
        zrjob::Fault fault;
        // A fatal assertion can't be used in a function that returns a value. A failed parse is
        // reported here and the job still returned, so callers check page counts before indexing.
        EXPECT_TRUE(zrjob::ParseJob(d, n, job, fault)) << fault.offset << ": " << fault.what;
        return job;
    }
    static constexpr DWORD kTimes[4] = {1, 1, 1, 1};
    SURFOBJ so_{};
};

TEST_F(PageTest, ColourJobSendsKAloneUntilColourInkAppears) {
    for (int compress : {0, 1}) {
        SCOPED_TRACE(compress ? "JBIG" : "raw");
        // Discards the state from the framework's own SetUp or the previous mode, so that the
        // compression choice is made on a fresh device before the document starts.
        TearDown();
        SetUp();
        p_->drvComp = compress;
        ASSERT_TRUE(DrvStartDocImpl(&so_, const_cast<LPWSTR>(u"Doc"), 5));
        EXPECT_EQ(p_->jobId, 5u);
        // The raw path has its stripe buffer as soon as the document starts; the JBIG path leaves
        // it null.
        EXPECT_EQ(p_->stripes[0].base != nullptr, !compress);
        std::array<std::array<std::vector<BYTE>, 4>, 2> expect;
        TestBrush b;
        ASSERT_TRUE(DrvStartPageImpl(&so_));
        BRUSHOBJ k = Brush(b, 1u << PLANE_K);
        // Both side edges fall inside a byte, which tests the edge masks, and rows 10 to 290 cross
        // the stripe boundary at 256.
        Fill(k, b, RECTL{3, 10, 61, 290}, expect[0]);
        ASSERT_TRUE(DrvSendPageImpl(&so_));
        ASSERT_TRUE(DrvStartPageImpl(&so_));
        BRUSHOBJ cmk = Brush(b, 0xB);
        // The model for this page starts empty, so any ink left over from the first page would be
        // found as a difference.
        Fill(cmk, b, RECTL{8, 250, 40, 300}, expect[1]);
        ASSERT_TRUE(DrvSendPageImpl(&so_));
        ASSERT_TRUE(DrvEndDocImpl(&so_, 0));
        zrjob::Job job = Parse();
        EXPECT_TRUE(job.trailer);
        ASSERT_EQ(job.pages.size(), 2u);
        EXPECT_EQ(job.pages[0].planeCount, 1);
        // Y has no ink on this page, yet it is sent: one colour plane with ink brings all four.
        EXPECT_EQ(job.pages[1].planeCount, 4);
        for (int pg = 0; pg < 2; ++pg) {
            for (const zrjob::Plane& plane : job.pages[pg].planes) {
                zrjob::Bitmap bm;
                zrjob::Fault fault;
                ASSERT_TRUE(zrjob::DecodePlane(plane, bm, fault)) << fault.what;
                // The decoded plane may be longer because of padding, but it must not be shorter,
                // or the comparison below would read past its end.
                ASSERT_GE(bm.bits.size(), expect[pg][plane.index].size());
                EXPECT_TRUE(std::equal(expect[pg][plane.index].begin(), expect[pg][plane.index].end(), bm.bits.begin()))
                    << "page " << pg << " plane " << plane.index;
                // The rows past the page's lines are white padding.
                EXPECT_TRUE(std::all_of(bm.bits.begin() + expect[pg][plane.index].size(), bm.bits.end(),
                                        [](BYTE v) { return v == 0; }));
            }
        }
        EXPECT_NE(std::find(job.pjl.begin(), job.pjl.end(), "@PJL EOJ NAME = \"End Doc\""), job.pjl.end());
    }
}

TEST_F(PageTest, MonoJobIsKOnly) {
    Priv(p_).ColorMode = 8;
    // SetUp allocated the planes for colour, so they are made again under the changed mode.
    MakePlanes();
    ASSERT_TRUE(DrvStartDocImpl(&so_, nullptr, 1));
    ASSERT_TRUE(DrvStartPageImpl(&so_));
    TestBrush b;
    // The brush has ink in all four planes, so the single K plane in the result comes from the
    // mode and not from a lack of colour.
    BRUSHOBJ bo = Brush(b, 0xF);
    std::array<std::vector<BYTE>, 4> expect;
    Fill(bo, b, RECTL{0, 0, 64, 20}, expect);
    ASSERT_TRUE(DrvSendPageImpl(&so_));
    ASSERT_TRUE(DrvEndDocImpl(&so_, 0));
    zrjob::Job job = Parse();
    ASSERT_EQ(job.pages.size(), 1u);
    ASSERT_EQ(job.pages[0].planes.size(), 1u);
    EXPECT_EQ(job.pages[0].planes[0].index, 3);
    EXPECT_EQ(job.pages[0].planes[0].blocks.size(), 2u);  // 300 lines: two stripes, the last padded
}

TEST_F(PageTest, AbortGivesACancelBlock) {
    ASSERT_TRUE(DrvStartDocImpl(&so_, nullptr, 1));
    ASSERT_TRUE(DrvStartPageImpl(&so_));
    ZrGdiSetAbort(nullptr, TRUE);
    EXPECT_FALSE(DrvSendPageImpl(&so_));
    // Lifted before end-document, which must still succeed after the failed page.
    ZrGdiSetAbort(nullptr, FALSE);
    ASSERT_TRUE(DrvEndDocImpl(&so_, 0));
    DWORD n = 0;
    const BYTE* d = ZrSpoolerJobData(job_, &n);
    // Guards the eight-byte range read below.
    ASSERT_GE(n, 8u);
    // Nothing of the page had been written: the cancel block is all of the raster part.
    EXPECT_EQ(std::vector<BYTE>(d, d + 8), (std::vector<BYTE>{0, 0, 0, 8, 0, 0, 0, 0x7F}));
}

TEST_F(PageTest, CancelAfterTheFirstPage) {
    ASSERT_TRUE(DrvStartDocImpl(&so_, nullptr, 1));
    ASSERT_TRUE(DrvStartPageImpl(&so_));
    ASSERT_TRUE(DrvSendPageImpl(&so_));
    ASSERT_TRUE(DrvStartPageImpl(&so_));
    // Set only after one page has gone out whole: the abort must not mark that page as cancelled
    // or cost the job its trailer.
    ZrGdiSetAbort(nullptr, TRUE);
    EXPECT_FALSE(DrvSendPageImpl(&so_));
    ZrGdiSetAbort(nullptr, FALSE);
    ASSERT_TRUE(DrvEndDocImpl(&so_, 0));
    zrjob::Job job = Parse();
    // Only the completed page is required; whether the aborted one is listed too is left open.
    ASSERT_GE(job.pages.size(), 1u);
    EXPECT_FALSE(job.pages[0].cancelled);
    EXPECT_TRUE(job.trailer);
}

TEST_F(PageTest, WriteFailureFailsThePageAndTheNextStart) {
    ASSERT_TRUE(DrvStartDocImpl(&so_, nullptr, 1));
    ASSERT_TRUE(DrvStartPageImpl(&so_));
    // Armed after start-page, so the failure falls within send-page. Nothing is armed again, so
    // the two failures after it show that the error sticks to the document.
    ZrSpoolerFailWrite(1);
    EXPECT_FALSE(DrvSendPageImpl(&so_));
    EXPECT_FALSE(DrvStartPageImpl(&so_));
    EXPECT_FALSE(DrvEndDocImpl(&so_, 0));
}

TEST_F(PageTest, ShortWriteOfTheJbigCallbackFailsThePage) {
    p_->drvComp = 1;
    ASSERT_TRUE(DrvStartDocImpl(&so_, nullptr, 1));
    ASSERT_TRUE(DrvStartPageImpl(&so_));
    TestBrush b;
    BRUSHOBJ bo = Brush(b, 1u << PLANE_K);
    std::array<std::vector<BYTE>, 4> expect;
    Fill(bo, b, RECTL{0, 0, 64, 300}, expect);
    // Header text and plane header go first (one flush); the next write is the encoder's.
    ZrSpoolerShortWrite(2, 3);
    EXPECT_FALSE(DrvSendPageImpl(&so_));
    // The error stays recorded in the flags. The test ends without end-document, leaving any open
    // handles to TearDown.
    EXPECT_TRUE(p_->flags & PF_WRITE_ERROR);
}

TEST_F(PageTest, Raw600x1200) {
    Geometry(600, 1, 64, 300);
    // The planes from SetUp fit the old geometry and must be replaced before the document starts.
    MakePlanes();
    ASSERT_TRUE(DrvStartDocImpl(&so_, nullptr, 1));
    ASSERT_TRUE(DrvStartPageImpl(&so_));
    ASSERT_TRUE(DrvSendPageImpl(&so_));
    ASSERT_TRUE(DrvEndDocImpl(&so_, 0));
    zrjob::Job job = Parse();
    ASSERT_EQ(job.pages.size(), 1u);
    const zrjob::Plane& k = job.pages[0].planes.at(0);
    // Rounding 600 rows up to whole stripes would give 768. The declared 1024 matches 300 lines
    // rounded up to 512 and then doubled.
    EXPECT_EQ(k.height, 1024u);
    // 600 plane rows fill three stripes; the plane header declares 1024 lines, so a fourth,
    // blank stripe follows.
    ASSERT_EQ(k.blocks.size(), 4u);
    // Raw data can be indexed directly: three stripes of 256 rows at 8 bytes end at byte 6144,
    // where the extra stripe begins.
    EXPECT_TRUE(std::all_of(k.data.begin() + 3 * 256 * 8, k.data.end(), [](uint8_t v) { return v == 0; }));
}

// Raw and JBIG planes of one page are not always equal: the page writers run the four-colour
// black clean-up over each 256-line slice when raw and over the whole plane with JBIG. A lone
// four-colour dot on row 255 above another on row 256 keeps its colour raw (its slice ends below
// it) and loses it with JBIG; row 256's dot, with nothing below, keeps its colour either way.
TEST_F(PageTest, RawAndJbigPlanesDifferOnTheLastRowOfASlice) {
    for (int compress : {0, 1}) {
        SCOPED_TRACE(compress ? "JBIG" : "raw");
        TearDown();
        SetUp();
        p_->drvComp = compress;
        ASSERT_TRUE(DrvStartDocImpl(&so_, nullptr, 1));
        ASSERT_TRUE(DrvStartPageImpl(&so_));
        // Writes the leftmost pixel of both rows straight into each plane, after start-page so
        // that the page start can't wipe it.
        for (BYTE* plane : p_->planes)
            for (LONG row : {255, 256}) plane[size_t(row) * p_->bytesPerLine] = 0x80;
        // Direct writes bypass the fill, so the record of inked planes is set by hand; the test
        // needs all four planes sent.
        p_->planeUse |= PLANEUSE_C | PLANEUSE_M | PLANEUSE_Y | PLANEUSE_K;
        p_->fourColorBlack = 1;
        ASSERT_TRUE(DrvSendPageImpl(&so_));
        ASSERT_TRUE(DrvEndDocImpl(&so_, 0));
        const zrjob::Job job = Parse();
        ASSERT_EQ(job.pages.size(), 1u);
        ASSERT_EQ(job.pages[0].planes.size(), 4u);
        for (const zrjob::Plane& plane : job.pages[0].planes) {
            std::vector<BYTE> bits;
            if (compress) {
                PbmImage img;
                ASSERT_TRUE(DecodeWithJbgtopbm(plane.data, RootDir(), img));
                bits = img.bits;
            } else {
                zrjob::Bitmap bm;
                zrjob::Fault fault;
                ASSERT_TRUE(zrjob::DecodePlane(plane, bm, fault)) << fault.what;
                bits = bm.bits;
            }
            // Looks at the leftmost pixel of a row of 8 bytes; at() throws if the decoded plane is
            // too short.
            auto dot = [&](LONG row) { return (bits.at(size_t(row) * 8) & 0x80) != 0; };
            const bool k = plane.index == PLANE_K;
            // K keeps its dot in both modes; C, M and Y keep theirs on row 255 only when raw.
            EXPECT_EQ(dot(255), k || !compress) << "plane " << plane.index;
            EXPECT_TRUE(dot(256)) << "plane " << plane.index;
        }
    }
}

TEST_F(PageTest, EscapeTextsReachThePjlSanitised) {
    SURFOBJ* so = &so_;
    auto esc = [&](ULONG code, const char* text) {
        // The length leaves out the terminating zero, so the handler has to go by the count.
        return DrvEscapeImpl(so, code, ULONG(std::strlen(text)), const_cast<char*>(text), 0, nullptr);
    };
    Priv(p_).JobType = 2;
    Priv(p_).JobPin = 42;
    // The texts must arrive before the document starts, because its header carries them. Quote,
    // carriage return and line feed each turn into one space, giving two spaces before "report".
    ASSERT_EQ(esc(11000, "Q\"4\r\nreport"), 1u);
    // The account id is printed without quotes, so its bad character becomes an underscore; a
    // space would end the value early.
    ASSERT_EQ(esc(11020, "ACC\"1"), 1u);
    ASSERT_EQ(esc(11025, "bob"), 1u);
    ASSERT_EQ(esc(11034, "LPT1:\x07"), 1u);
    ASSERT_TRUE(DrvStartDocImpl(&so_, nullptr, 1));
    ASSERT_TRUE(DrvStartPageImpl(&so_));
    ASSERT_TRUE(DrvSendPageImpl(&so_));
    ASSERT_TRUE(DrvEndDocImpl(&so_, 0));
    zrjob::Job job = Parse();
    auto has = [&](const std::string& line) {
        return std::find(job.pjl.begin(), job.pjl.end(), line) != job.pjl.end();
    };
    EXPECT_TRUE(has("@PJL QELSECURE PASSWORD=0042 PERMANENT=ONCE"));
    EXPECT_TRUE(has("@PJL JOB NAME = \"Q 4  report\""));
    EXPECT_TRUE(has("@PJL QELJOBACCOUNTJOB JOBACCOUNTID=ACC_1 USERID=\"bob\" JOBNAME=\"\""));
    EXPECT_TRUE(has("@PJL QELAUXJOBINFO DATA=\"PortName=LPT1: \""));
}

TEST_F(PageTest, DuplexSidesAndCoverPage) {
    // The duplex value needs its field bit as well.
    Pub(p_).dmFields |= DM_DUPLEX;
    Pub(p_).dmDuplex = 2;
    Priv(p_).CoverPrint = 1;
    Priv(p_).CoverSource = 259;
    ASSERT_TRUE(DrvStartDocImpl(&so_, nullptr, 1));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(DrvStartPageImpl(&so_));
        ASSERT_TRUE(DrvSendPageImpl(&so_));
    }
    ASSERT_TRUE(DrvEndDocImpl(&so_, 0));
    zrjob::Job job = Parse();
    ASSERT_EQ(job.pages.size(), 3u);
    // The cover is a front side; the page after it starts a new front side, then its back.
    EXPECT_EQ(job.pages[0].side, 1);
    EXPECT_EQ(job.pages[1].side, 1);
    EXPECT_EQ(job.pages[2].side, 2);
    const auto count = [&](const std::string& line) { return std::count(job.pjl.begin(), job.pjl.end(), line); };
    // Only the cover draws from TRAY2. The pages after it get a second block of settings, opened
    // by the one reset, which is why the language is entered twice.
    EXPECT_EQ(count("@PJL SET QELPAPERFEED=TRAY2"), 1);
    EXPECT_EQ(count("@PJL RESET"), 1);
    EXPECT_EQ(count("@PJL ENTER LANGUAGE=VORTAC"), 2);
}

// A pattern brush through the colour module: black pattern pixels become K ink, white ones
// leave every plane empty, tile after tile across the rectangle.
TEST_F(PageTest, PatternBrushThroughTheColourModule) {
    // Loads the colour module, whose function pointers in p_ create and free the transform used
    // below.
    ASSERT_TRUE(LoadQelColor2(p_));
    static const char blob[] = "pattern-transform";
    p_->xformA = p_->pfnCopyColorTransformMToH(const_cast<char*>(blob));
    ASSERT_NE(p_->xformA, nullptr);
    for (DitherPlane& pl : p_->dither[DITHER_COLOR].plane) {
        pl.rowSize = 8;
        pl.matrix = static_cast<BYTE*>(RdAllocMem(64));  // thresholds 0: any ink is a dot
    }
    std::vector<BYTE> bits(8 * 24, 0xFF);
    for (LONG y = 0; y < 8; ++y)
        for (LONG x = 0; x < 8; ++x)
            if (x == y || x == 2) std::memset(&bits[size_t(y * 24 + x * 3)], 0, 3);
    SURFOBJ pat{};
    pat.sizlBitmap = SIZEL{8, 8};
    pat.lDelta = 24;
    pat.pvBits = pat.pvScan0 = bits.data();
    pat.iBitmapFormat = BMF_24BPP;
    REALIZEDBRUSH rb{};
    // The brush refers to pat itself, so the later changes to its size and bits reach the brush
    // through this pointer.
    rb.pattern = &pat;
    rb.value = HS_CROSS;
    rb.patternCx = rb.patternCy = 8;
    rb.patternFormat = BMF_24BPP;
    rb.patternDelta = 24;
    // The colour value 0xFFFFFFFF tells the driver that the brush is not solid.
    BRUSHOBJ bo{0xFFFFFFFF, &rb, 0};
    // Starts inside both a byte and a tile and spans several tiles, with partial ones at the
    // edges.
    const RECTL r{3, 2, 45, 20};
    RECTL c = r;
    ASSERT_TRUE(DrvBitBltImpl(&so_, nullptr, nullptr, nullptr, nullptr, &c, nullptr, nullptr, &bo, nullptr, 0xF0F0));
    for (LONG y = 0; y < 40; ++y)
        for (LONG x = 0; x < 64; ++x) {
            const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            // The pattern is expected to line up with the page origin, not with the rectangle's
            // corner.
            const bool black = inside && (x % 8 == y % 8 || x % 8 == 2);
            const bool k = (p_->planes[PLANE_K][y * p_->bytesPerLine + x / 8] >> (7 - x % 8)) & 1;
            ASSERT_EQ(k, black) << x << "," << y;
            // Colour planes are checked only where no black is due; on black pixels just the K ink
            // is required.
            if (!black) {
                for (int i = 0; i < 3; ++i)
                    ASSERT_FALSE((p_->planes[i][y * p_->bytesPerLine + x / 8] >> (7 - x % 8)) & 1) << i;
            }
        }
    // A black pattern 6 pixels wide (a hatch value: kept at its size): every pixel of the
    // rectangle is inked, also where a piece starts inside a plane byte and runs past the
    // tile's width from there.
    std::vector<BYTE> six(6 * 20, 0x00);  // rows of 18 pixel bytes padded to 20
    pat.sizlBitmap = SIZEL{6, 6};
    pat.lDelta = 20;
    pat.pvBits = pat.pvScan0 = six.data();
    rb.patternCx = rb.patternCy = 6;
    rb.patternDelta = 20;
    for (RECTL fill : {RECTL{6, 2, 10, 6}, RECTL{3, 1, 50, 9}}) {
        SCOPED_TRACE(testing::Message() << fill.left << "," << fill.top << "-" << fill.right << "," << fill.bottom);
        // No page start comes between these fills, so the planes are cleared by hand.
        for (BYTE* pl : p_->planes) std::memset(pl, 0, size_t(p_->pageLines * p_->bytesPerLine));
        c = fill;
        ASSERT_TRUE(DrvBitBltImpl(&so_, nullptr, nullptr, nullptr, nullptr, &c, nullptr, nullptr, &bo, nullptr, 0xF0F0));
        LONG inked = 0;
        for (LONG y = 0; y < 40; ++y)
            for (LONG x = 0; x < 64; ++x) {
                const bool inside = x >= fill.left && x < fill.right && y >= fill.top && y < fill.bottom;
                const bool k = (p_->planes[PLANE_K][y * p_->bytesPerLine + x / 8] >> (7 - x % 8)) & 1;
                EXPECT_EQ(k, inside) << x << "," << y;
                inked += k;
            }
        EXPECT_EQ(inked, (fill.right - fill.left) * (fill.bottom - fill.top));  // 16 for the first
    }
    // Without its transform the fill fails instead of passing with nothing drawn.
    p_->pfnFreeColorTransform(p_->xformA);
    p_->xformA = nullptr;
    c = r;
    EXPECT_FALSE(DrvBitBltImpl(&so_, nullptr, nullptr, nullptr, nullptr, &c, nullptr, nullptr, &bo, nullptr, 0xF0F0));
}

struct BlackCase {
    const char* name;
    std::vector<BYTE> k;  // all four planes hold these bytes
    // The expected bytes of C, M and Y alike; K must come through unchanged.
    std::vector<BYTE> cmyAfter;
};

// Where K is wide enough, the colour ink under it is removed, while the single dot 0x10 keeps its
// colour. Lengths of 3, 4 and 6 bytes cover input shorter than, equal to and longer than a
// four-byte word.
TEST(FourColourBlack, WideRunsLoseTheirColourInk) {
    const BlackCase cases[] = {
        {"wide run", {0xFF, 0xFF, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00}},
        {"lone dot keeps colour", {0x00, 0x00, 0x00, 0x10}, {0x00, 0x00, 0x00, 0x10}},
        {"tail bytes", {0x00, 0x00, 0x00, 0x00, 0x3C, 0x81}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"three bytes only", {0xF0, 0x0F, 0xFF}, {0x00, 0x00, 0x00}},
    };
    for (const BlackCase& c : cases) {
        SCOPED_TRACE(c.name);
        PDEV p{};
        // The whole buffer is one row, so there is no row below to influence the result.
        p.bytesPerLine = LONG(c.k.size());
        // Exact-size blocks: a read past the planes is caught by the sanitizer build.
        std::array<std::unique_ptr<BYTE[]>, 4> planes;
        for (auto& pl : planes) {
            pl.reset(new BYTE[c.k.size()]);
            std::memcpy(pl.get(), c.k.data(), c.k.size());
        }
        CheckCMYKBlackAndCMYBitOFF(&p, planes[0].get(), planes[1].get(), planes[2].get(), planes[3].get(),
                                   DWORD(c.k.size()));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(std::vector<BYTE>(planes[i].get(), planes[i].get() + c.k.size()), c.cmyAfter) << i;
        EXPECT_EQ(std::vector<BYTE>(planes[3].get(), planes[3].get() + c.k.size()), c.k);
    }
}

}  // namespace
}  // namespace zr::test
