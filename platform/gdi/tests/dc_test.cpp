// The printer DC against a recording test driver: enabling, documents, the clip objects a
// driver receives, banding play-back, text, bitmaps, wide lines and injected failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "zr/gdi.h"
#include "zr/gditest.h"
#include "zr/spooler.h"
#include "zr/testing.h"

namespace {

using zr::test::W;

// Drives a printer DC through public GDI calls and checks the lines that the test driver leaves in
// the GDI log. SetUp registers the printer and fetches the driver's configuration export; Open
// creates the DC, and Begin goes on to a started document and page and then clears the log, so a
// test sees just what it causes itself. Driver and Starting pick the driver's lines out of the
// log. Tests that need another device shape call configure_ before the DC is opened. In banding
// mode drawing is recorded first and reaches the driver during EndPage.
class GdiDcTest : public zr::test::RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        ZrSpoolerReset();
        ZR_PRINTER_SETUP s{};
        s.pPrinterName = name_.c_str();
        s.pDriverPath = u"ZRTSTDRV.DLL";
        s.pPortName = u"LPT1:";
        s.cVersion = 3;
        ASSERT_TRUE(ZrSpoolerAddPrinter(&s));
        // The test loads the same DLL that the printer names, so the exports it calls change the
        // state of the very module that the engine drives.
        module_ = LoadLibraryW(u"ZRTSTDRV.DLL");
        ASSERT_NE(module_, nullptr);
        configure_ = ZrProc<void (*)(int, LONG, LONG, LONG)>(GetProcAddress(module_, "TestDriverConfigure"));
        ASSERT_NE(configure_, nullptr);
        // Arguments are the mode (0 for a device surface, 1 for banding), the page width and
        // height in pixels, and the band height. Setting them here gives each test the same start,
        // whatever the one before it configured.
        configure_(0, 64, 100, 40);
        ZrGdiLogClear();
    }
    void TearDown() override {
        // The DC goes before the driver module and the spooler data it depends on. Tests that
        // delete the DC themselves set hdc_ to null so that it is not deleted twice.
        if (hdc_) DeleteDC(hdc_);
        if (module_) FreeLibrary(module_);
        ZrSpoolerReset();
        RootTest::TearDown();
    }
    HDC Open() {
        hdc_ = CreateDCW(nullptr, name_.c_str(), nullptr, nullptr);
        return hdc_;
    }
    void Begin() {
        ASSERT_NE(Open(), nullptr);
        DOCINFOW di{sizeof(DOCINFOW), u"Doc", nullptr, nullptr, 0};
        job_ = StartDocW(hdc_, &di);
        ASSERT_GT(job_, 0);
        ASSERT_GT(StartPage(hdc_), 0);
        ZrGdiLogClear();
    }
    // Lines the driver recorded, without the "TD " prefix.
    static std::vector<std::string> Driver() {
        std::vector<std::string> out;
        for (ULONG i = 0; i < ZrGdiLogCount(); ++i) {
            std::string s = ZrGdiLogEntry(i);
            // rfind with position 0 matches at the start of the line only; substr(3) then cuts off
            // "TD ".
            if (s.rfind("TD ", 0) == 0) out.push_back(s.substr(3));
        }
        return out;
    }
    // Filters by plain prefix, so a short one gathers more: "StretchBlt" also matches lines that
    // begin with "StretchBltROP".
    static std::vector<std::string> Starting(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& s : Driver())
            if (s.rfind(prefix, 0) == 0) out.push_back(s);
        return out;
    }

    std::u16string name_ = u"TestPrinter";
    HMODULE module_ = nullptr;
    void (*configure_)(int, LONG, LONG, LONG) = nullptr;
    HDC hdc_ = nullptr;
    int job_ = 0;
};

TEST_F(GdiDcTest, CreateEnablesTheDriverInOrderAndDeleteDisablesIt) {
    ASSERT_NE(Open(), nullptr);
    std::vector<std::string> want = {"EnableDriver version=0x20000",
                                     "EnablePDEV device=TestPrinter patterns=6 devmode=0 spooler=1",
                                     "CompletePDEV driver=1", "EnableSurface"};
    // The complete driver log is compared, so an extra or misplaced call fails the test as well as
    // a lacking one.
    EXPECT_EQ(Driver(), want);
    EXPECT_EQ(GetDeviceCaps(hdc_, HORZRES), 64);
    EXPECT_EQ(GetDeviceCaps(hdc_, BITSPIXEL), 24);
    ZrGdiLogClear();
    ASSERT_TRUE(DeleteDC(hdc_));
    hdc_ = nullptr;
    // Shutdown runs the other way round: the surface goes before the PDEV it belongs to.
    EXPECT_EQ(Driver(), (std::vector<std::string>{"DisableSurface", "DisablePDEV"}));
}

TEST_F(GdiDcTest, UnknownPrinterAndFailedSurfaceGiveNoDc) {
    EXPECT_EQ(CreateDCW(nullptr, u"Nobody", nullptr, nullptr), nullptr);
    // Makes the next surface creation fail. By then the PDEV is enabled, so CreateDCW has to undo
    // it before returning null, which is why DisablePDEV is the last driver line.
    ZrGdiFailSurface(1);
    EXPECT_EQ(Open(), nullptr);
    std::vector<std::string> d = Driver();
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(d.back(), "DisablePDEV");
    // The injected failure takes effect before the driver's own EnableSurface would be called.
    EXPECT_EQ(Starting("EnableSurface").size(), 0u);
}

TEST_F(GdiDcTest, DocumentReachesTheSpoolerAndAbortTellsTheDriver) {
    Begin();
    EXPECT_EQ(EndPage(hdc_), 1);
    EXPECT_EQ(EndDoc(hdc_), 1);
    DWORD cb = 0;
    const BYTE* data = ZrSpoolerJobData(DWORD(job_), &cb);
    // The job holds exactly the four bytes "PAGE" for the one page sent, which shows that driver
    // output reaches the spooler under the id that StartDocW returned.
    ASSERT_EQ(cb, 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), cb), "PAGE");
    EXPECT_EQ(ZrSpoolerJobState(DWORD(job_)), DWORD(ZR_JOB_COMPLETE));
    EXPECT_EQ(ZrSpoolerJobPages(DWORD(job_)), 1u);
    std::vector<std::string> d = Driver();
    EXPECT_EQ(d, (std::vector<std::string>{"SendPage", "EndDoc flags=0 abort=0"}));

    DOCINFOW di{sizeof(DOCINFOW), u"Second", nullptr, nullptr, 0};
    int second = StartDocW(hdc_, &di);
    // The DC can be used again after EndDoc, and the next document takes the following job id.
    EXPECT_EQ(second, job_ + 1);
    EXPECT_EQ(Starting("StartDoc").back(), "StartDoc job=" + std::to_string(second));
    EXPECT_EQ(AbortDoc(hdc_), 1);
    // An abort ends the document through the driver's EndDoc too, but with flags=1 and the abort
    // state set, against 0 and 0 for the normal end above.
    EXPECT_EQ(Starting("EndDoc").back(), "EndDoc flags=1 abort=1");
    EXPECT_EQ(ZrSpoolerJobState(DWORD(second)), DWORD(ZR_JOB_ABORTED));
}

TEST_F(GdiDcTest, EscapesPassThrough) {
    ASSERT_NE(Open(), nullptr);
    char in[5] = "abcd", out[8] = {};
    // The test driver answers with the escape number plus the input size: 11000 + 5 here, where
    // the 5 counts the string's terminator, and 8 + 4 = 12 for Escape below.
    EXPECT_EQ(ExtEscape(hdc_, 11000, 5, in, 8, out), 11005);
    EXPECT_EQ(Escape(hdc_, 8, 4, in, nullptr), 12);
    std::vector<std::string> e = Starting("Escape");
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0], "Escape esc=11000 in=5 out=8");
    EXPECT_EQ(e[1], "Escape esc=8 in=4 out=0");
}

TEST_F(GdiDcTest, ClipObjectsAreTrivialRectangleOrComplex) {
    Begin();
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(hdc_, red);
    // Without a pen Rectangle is only a fill, so a visible call gives a single BitBlt and the
    // lines can be counted.
    SelectObject(hdc_, GetStockObject(NULL_PEN));
    ASSERT_TRUE(Rectangle(hdc_, 10, 10, 20, 20));  // no clip region
    IntersectClipRect(hdc_, 0, 0, 15, 100);
    ASSERT_TRUE(Rectangle(hdc_, 10, 10, 20, 20));  // cut by one rectangle
    ASSERT_TRUE(Rectangle(hdc_, 1, 1, 5, 5));      // wholly inside the clip: trivial again
    HRGN a = CreateRectRgn(0, 0, 12, 12), b = CreateRectRgn(16, 14, 30, 30), c = CreateRectRgn(0, 0, 1, 1);
    // CombineRgn writes into an existing region, so c needs to be created first; its 1 x 1
    // rectangle is replaced by the union.
    CombineRgn(c, a, b, RGN_OR);
    // Replaces the clip left by IntersectClipRect instead of narrowing it. The DC takes a copy, so
    // c stays the test's own to delete.
    SelectClipRgn(hdc_, c);
    ASSERT_TRUE(Rectangle(hdc_, 10, 10, 20, 20));  // two pieces
    ASSERT_TRUE(Rectangle(hdc_, 40, 40, 50, 50));  // nothing visible: the driver is not called
    std::vector<std::string> b2 = Starting("BitBlt");
    // Five rectangles were drawn, but the last lies outside both pieces of the clip and gives no
    // line.
    ASSERT_EQ(b2.size(), 4u);
    EXPECT_EQ(b2[0], "BitBlt trg=10,10,20,20 clip=TRIVIAL rop4=0xF0F0 src=0 brush=solid:0xFF");
    // The clip rectangle is the region cut to the target: 0..15 and 10..20 across leave 10..15.
    // The target itself stays uncut. PATCOPY has ROP byte F0, here in both halves of the ROP4.
    EXPECT_EQ(b2[1], "BitBlt trg=10,10,20,20 clip=RECT:10,10,15,20 rop4=0xF0F0 src=0 brush=solid:0xFF");
    EXPECT_EQ(b2[2], "BitBlt trg=1,1,5,5 clip=TRIVIAL rop4=0xF0F0 src=0 brush=solid:0xFF");
    // Each piece is cut to the target: 0,0,12,12 becomes 10,10,12,12 and 16,14,30,30 becomes
    // 16,14,20,20. Both fit in one batch.
    EXPECT_EQ(b2[3],
              "BitBlt trg=10,10,20,20 clip=COMPLEX rects=10,10,12,12;16,14,20,20; count=2 batches=2, rop4=0xF0F0 "
              "src=0 brush=solid:0xFF");
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(c);
    DeleteObject(red);
}

// The words a driver is handed follow its palette: PAL_BGR words are COLORREFs (red in the
// low byte), PAL_RGB words 0x00RRGGBB. A 24-bit DIB pixel is the bytes blue, green, red.
TEST_F(GdiDcTest, SolidColoursAndDibPixelsArriveInTheDevicePalettesWordOrder) {
    auto palette = ZrProc<void (*)(ULONG)>(GetProcAddress(module_, "TestDriverPalette"));
    ASSERT_NE(palette, nullptr);
    struct Case {
        COLORREF color;
        ULONG bgrWord, rgbWord;
    };
    // The first three cases put 0xFF in one channel each, and green reads the same in both orders.
    // The last has three different bytes, so any swap shows: 0x563412 against 0x123456.
    const Case cases[] = {
        {RGB(255, 0, 0), 0x0000FF, 0xFF0000},
        {RGB(0, 255, 0), 0x00FF00, 0x00FF00},
        {RGB(0, 0, 255), 0xFF0000, 0x0000FF},
        {RGB(0x12, 0x34, 0x56), 0x563412, 0x123456},
    };
    for (ULONG mode : {ULONG(PAL_BGR), ULONG(PAL_RGB)}) {
        SCOPED_TRACE(mode == PAL_BGR ? "PAL_BGR" : "PAL_RGB");
        configure_(0, 64, 100, 40);
        // The palette is chosen before Begin creates the DC, and each pass of the loop opens a new
        // DC for its own mode.
        palette(mode);
        Begin();
        SelectObject(hdc_, GetStockObject(NULL_PEN));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.color);
            char word[16];
            // %X prints no leading zeros, as in the driver's log: green 0x00FF00 is compared as
            // "0xFF00".
            snprintf(word, sizeof word, "0x%X", mode == PAL_BGR ? c.bgrWord : c.rgbWord);
            // Cleared for each colour, so that exactly one BitBlt and one Xlate line are expected
            // further down.
            ZrGdiLogClear();
            HBRUSH brush = CreateSolidBrush(c.color);
            HGDIOBJ old = SelectObject(hdc_, brush);
            ASSERT_TRUE(PatBlt(hdc_, 0, 0, 4, 4, PATCOPY));
            // The brush is selected out before it is deleted, since a brush still selected in a DC
            // must not be deleted.
            SelectObject(hdc_, old);
            DeleteObject(brush);
            std::vector<std::string> b = Starting("BitBlt");
            ASSERT_EQ(b.size(), 1u);
            EXPECT_EQ(b[0].substr(b[0].find("brush=")), std::string("brush=solid:") + word);

            struct {
                BITMAPINFOHEADER h;
                // One 24-bit pixel takes three bytes, and DIB rows are padded to a multiple of
                // four. No colour table is needed at this depth, so the header alone can be passed
                // as the BITMAPINFO.
                BYTE bits[4];
            } dib{};
            dib.h.biSize = sizeof(BITMAPINFOHEADER);
            dib.h.biWidth = 1;
            dib.h.biHeight = 1;
            dib.h.biPlanes = 1;
            dib.h.biBitCount = 24;
            dib.bits[0] = GetBValue(c.color), dib.bits[1] = GetGValue(c.color), dib.bits[2] = GetRValue(c.color);
            auto* info = reinterpret_cast<const BITMAPINFO*>(&dib.h);
            // The return value is the number of scan lines set, here the only one.
            ASSERT_EQ(SetDIBitsToDevice(hdc_, 0, 0, 1, 1, 0, 0, 0, 1, dib.bits, info, DIB_RGB_COLORS), 1);
            std::vector<std::string> x = Starting("Xlate");
            ASSERT_EQ(x.size(), 1u);
            // The pixel has to arrive as the same word as the solid brush of that colour, although
            // it takes another path, through the colour translation.
            EXPECT_EQ(x[0], std::string("Xlate first=") + word);
        }
        EndPage(hdc_);
        EndDoc(hdc_);
        DeleteDC(hdc_);
        hdc_ = nullptr;
    }
}

TEST_F(GdiDcTest, ComplexClipIsEnumeratedInBatches) {
    Begin();
    HRGN r = CreateRectRgn(0, 0, 5, 5), t = CreateRectRgn(0, 0, 1, 1);
    // Adds four 5 x 5 squares down the diagonal, at 10, 20, 30 and 40. They never touch, so the
    // region keeps five separate rectangles.
    for (int i = 1; i < 5; ++i) {
        HRGN more = CreateRectRgn(i * 10, i * 10, i * 10 + 5, i * 10 + 5);
        CombineRgn(t, r, more, RGN_OR);
        // Copies the union back to r for the next round. RGN_COPY uses the first source only, so
        // the second may be null.
        CombineRgn(r, t, nullptr, RGN_COPY);
        DeleteObject(more);
    }
    SelectClipRgn(hdc_, r);
    SelectObject(hdc_, GetStockObject(NULL_PEN));
    SelectObject(hdc_, GetStockObject(BLACK_BRUSH));
    ASSERT_TRUE(Rectangle(hdc_, 0, 0, 64, 64));
    std::vector<std::string> b = Starting("BitBlt");
    ASSERT_EQ(b.size(), 1u);
    // The driver takes two rectangles at a time, so five arrive as 2, 2 and 1; a region of one or
    // two would not show that it goes on asking.
    EXPECT_NE(b[0].find("count=5 batches=2,2,1,"), std::string::npos) << b[0];
    DeleteObject(r);
    DeleteObject(t);
}

TEST_F(GdiDcTest, BandingReplaysThePageUntilTheDriverEndsIt) {
    // A page 100 pixels high in bands of 40 needs three bands, at 0, 40 and 80, the last of them
    // only partly covered by the page.
    configure_(1, 64, 100, 40);
    Begin();
    EXPECT_EQ(Starting("StartPage").size(), 0u);  // logged before Begin cleared the log
    SelectObject(hdc_, GetStockObject(NULL_PEN));
    SelectObject(hdc_, GetStockObject(BLACK_BRUSH));
    ASSERT_TRUE(Rectangle(hdc_, 10, 30, 20, 90));  // 10 x 60 pixels over three bands
    EXPECT_TRUE(Driver().empty());                 // recorded, not yet drawn
    ASSERT_EQ(EndPage(hdc_), 1);
    std::vector<std::string> d = Driver();
    // Each replay moves the page up by the top of the band: y 30..90 becomes -10..50 in the second
    // band and -50..10 in the third. The clip keeps what falls inside the band, 10, 40 and 10
    // rows, and at 10 pixels a row this is the ink of 100, 400 and 100.
    std::vector<std::string> want = {
        "StartBanding",
        "BitBlt trg=10,30,20,90 clip=RECT:10,30,20,40 rop4=0xF0F0 src=0 brush=solid:0x0",
        "NextBand y=0 ink=100",
        "BitBlt trg=10,-10,20,50 clip=RECT:10,0,20,40 rop4=0xF0F0 src=0 brush=solid:0x0",
        "NextBand y=40 ink=400",
        "BitBlt trg=10,-50,20,10 clip=RECT:10,0,20,10 rop4=0xF0F0 src=0 brush=solid:0x0",
        "NextBand y=80 ink=100",
    };
    EXPECT_EQ(d, want);
    // With banding the page is finished by the NextBand calls, so SendPage is not called.
    EXPECT_EQ(Starting("SendPage").size(), 0u);
}

TEST_F(GdiDcTest, HatchBrushIsRealisedOnceAndDrawnByTheEngineOnTheBand) {
    // The band is as high as the page, so everything is replayed once and the ink of the whole
    // page stands in a single NextBand line.
    configure_(1, 64, 40, 40);
    Begin();
    HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(0, 0, 255));
    SelectObject(hdc_, hatch);
    SelectObject(hdc_, GetStockObject(NULL_PEN));
    ASSERT_TRUE(Rectangle(hdc_, 0, 0, 8, 8));
    ASSERT_TRUE(Rectangle(hdc_, 8, 0, 16, 8));
    ASSERT_EQ(EndPage(hdc_), 1);
    std::vector<std::string> r = Starting("RealizeBrush");
    // Both rectangles use the same brush, so the second takes the realisation kept from the first.
    ASSERT_EQ(r.size(), 1u);
    // HS_CROSS has the value 4, and blue as a COLORREF word is 0xFF0000.
    EXPECT_EQ(r[0], "RealizeBrush hatch=4 pattern=8x8 xlate0=0xFF0000");
    // A cross of 15 line pixels per 8 x 8 cell, two cells.
    EXPECT_EQ(Starting("NextBand")[0], "NextBand y=0 ink=30");
    DeleteObject(hatch);
}

TEST_F(GdiDcTest, LinesAndWideLines) {
    Begin();
    HPEN thin = CreatePen(PS_DASH, 1, RGB(0, 0, 0));
    SelectObject(hdc_, thin);
    MoveToEx(hdc_, 2, 3, nullptr);
    ASSERT_TRUE(LineTo(hdc_, 12, 3));
    std::vector<std::string> s = Starting("StrokePath");
    ASSERT_EQ(s.size(), 1u);
    // Path points are in 28.4 fixed point, sixteen units to a pixel: 2,3 becomes 32,48. The mix
    // holds R2_COPYPEN, 13 or 0xD, in both of its bytes.
    EXPECT_EQ(s[0], "StrokePath clip=TRIVIAL subpaths=1 points=2 first=32,48 styled=1 mix=0xD0D");
    HPEN wide = CreatePen(PS_SOLID, 6, RGB(0, 0, 0));
    SelectObject(hdc_, wide);
    ZrGdiLogClear();
    MoveToEx(hdc_, 10, 10, nullptr);
    ASSERT_TRUE(LineTo(hdc_, 40, 30));
    std::vector<std::string> p = Starting("Paint");
    ASSERT_EQ(p.size(), 1u);
    EXPECT_NE(p[0].find("clip=COMPLEX"), std::string::npos) << p[0];
    EXPECT_EQ(Starting("StrokePath").size(), 0u);
    DeleteObject(thin);
    DeleteObject(wide);
}

// The engine draws a cosmetic dashed line in the device's style units: each pixel advances the
// style by the step of the line's major axis (of denStyleStep to a unit). The dash is 3 units on,
// 1 off; without steps a unit is a pixel.
TEST_F(GdiDcTest, DashesFollowTheDevicesStyleSteps) {
    auto steps = ZrProc<void (*)(LONG, LONG, LONG)>(GetProcAddress(module_, "TestDriverStyleSteps"));
    ASSERT_NE(steps, nullptr);
    // With steps 1/6 a pixel moves the style by a sixth of a unit, so 3 units on take 18 pixels
    // and 1 off takes 6. In the vertical row 2/6 gives 9 on and 3 off; 40 pixels hold three
    // periods of 12 and 4 more, so the ink is 3 * 9 + 4 = 31.
    const struct {
        LONG x, y, den;
        bool vertical;
        const char* ink;  // NextBand of the one band
    } rows[] = {
        {0, 0, 0, false, "NextBand y=0 ink=48"},  // 64 pixels: 16 periods of 3 + 1
        {1, 1, 6, false, "NextBand y=0 ink=52"},  // 18 on, 6 off: 18 + 18 + 16
        {1, 2, 6, true, "NextBand y=0 ink=31"},   // 40 pixels down at 2 a pixel: 9 on, 3 off
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x << "," << r.y << "/" << r.den);
        configure_(1, 64, 40, 40);
        steps(r.x, r.y, r.den);
        Begin();
        HPEN dash = CreatePen(PS_DASH, 1, RGB(0, 0, 0));
        SelectObject(hdc_, dash);
        // The line crosses the whole page along its axis. LineTo leaves out the end point, so
        // drawing from 0 to 64 covers the 64 pixels 0 to 63.
        MoveToEx(hdc_, 0, r.vertical ? 0 : 5, nullptr);
        ASSERT_TRUE(r.vertical ? LineTo(hdc_, 0, 40) : LineTo(hdc_, 64, 5));
        ASSERT_EQ(EndPage(hdc_), 1);
        ASSERT_EQ(Starting("NextBand").size(), 1u);
        EXPECT_EQ(Starting("NextBand")[0], r.ink);
        EndDoc(hdc_);
        DeleteDC(hdc_);
        hdc_ = nullptr;
        // The pen is deleted after the DC it was selected into is gone.
        DeleteObject(dash);
    }
}

TEST_F(GdiDcTest, TextReachesTheDriverWithStringAndFont) {
    Begin();
    LOGFONTW lf{};
    // A positive lfHeight asks for the height of the character cell, which the 16 rows of the
    // opaque rectangle below reflect.
    lf.lfHeight = 16;
    HFONT font = CreateFontIndirectW(&lf);
    SelectObject(hdc_, font);
    SetTextColor(hdc_, RGB(0, 128, 255));
    SetBkMode(hdc_, TRANSPARENT);
    const char16_t text[] = u"A longer line of text";
    ASSERT_TRUE(TextOutW(hdc_, 0, 0, text, 21));
    std::vector<std::string> t = Starting("TextOut");
    ASSERT_EQ(t.size(), 1u);
    // Only the start of the line is compared. The string has 21 characters, enough to make the
    // glyphs arrive in more than one batch.
    EXPECT_EQ(t[0].rfind("TextOut glyphs=21 batches=2 bits=21 ", 0), 0u) << t[0];
    // RGB(0, 128, 255) as a COLORREF word has blue on top: 0xFF8000. Transparent mode gives no
    // background rectangle.
    EXPECT_NE(t[0].find("opaque=none fore=0xFF8000"), std::string::npos) << t[0];
    SetBkMode(hdc_, OPAQUE);
    ASSERT_TRUE(TextOutW(hdc_, 0, 0, u"Hi", 2));
    // In opaque mode the driver also gets the background rectangle behind the two glyphs.
    EXPECT_NE(Starting("TextOut").back().find("opaque=0,0,24,16"), std::string::npos) << Starting("TextOut").back();
    DeleteObject(font);
}

TEST_F(GdiDcTest, BitmapsGoToCopyBitsOrStretchBltWithMirroring) {
    configure_(1, 64, 40, 40);
    Begin();
    struct {
        BITMAPINFOHEADER h;
        // A 1-bit DIB has two colours, while BITMAPINFO declares room for just one, so the header
        // and table are laid out by hand.
        RGBQUAD pal[2];
    } bmi{};
    bmi.h.biSize = sizeof(BITMAPINFOHEADER);
    bmi.h.biWidth = 8;
    bmi.h.biHeight = 2;  // bottom-up
    bmi.h.biPlanes = 1;
    bmi.h.biBitCount = 1;
    // Entry 0 stays zero and is therefore black, so the zero bits of the bitmap are the ones that
    // count as ink.
    bmi.pal[1] = RGBQUAD{255, 255, 255, 0};
    // Rows are padded to four bytes and only the first byte carries pixels. 0x0F is four black and
    // then four white pixels, 0xF0 the reverse.
    const BYTE bits[8] = {0x0F, 0, 0, 0, 0xF0, 0, 0, 0};  // bottom row, then top row
    auto* info = reinterpret_cast<const BITMAPINFO*>(&bmi);
    ASSERT_EQ(StretchDIBits(hdc_, 0, 0, 8, 2, 0, 0, 8, 2, bits, info, DIB_RGB_COLORS, SRCCOPY), 2);
    // A negative width mirrors the image: it runs from x 30 leftwards to 14. The return value
    // counts source rows, hence 2 and not the 4 rows drawn.
    ASSERT_EQ(StretchDIBits(hdc_, 30, 0, -16, 4, 0, 0, 8, 2, bits, info, DIB_RGB_COLORS, SRCCOPY), 2);
    ASSERT_EQ(EndPage(hdc_), 1);
    std::vector<std::string> c = Starting("CopyBits");
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0], "CopyBits trg=0,0,8,2 clip=TRIVIAL srcformat=1");
    std::vector<std::string> s = Starting("StretchBlt");
    ASSERT_EQ(s.size(), 1u);
    // The target keeps its left edge of 30 beyond its right edge of 14, and this order is how the
    // driver learns of the mirroring.
    EXPECT_EQ(s[0], "StretchBlt trg=30,0,14,4 srcrect=0,0,8,2 clip=TRIVIAL mode=3");
    // Ink: the copy has 4 black pixels per row (8); the mirrored stretch 8 per row over 4 rows.
    EXPECT_EQ(Starting("NextBand")[0], "NextBand y=0 ink=40");
}

TEST_F(GdiDcTest, RopStretchGoesToStretchBltRopOrThroughAStretchedCopy) {
    struct {
        BITMAPINFOHEADER h;
    } bmi{};
    bmi.h.biSize = sizeof(BITMAPINFOHEADER);
    bmi.h.biWidth = 2;
    bmi.h.biHeight = -2;  // top-down
    bmi.h.biPlanes = 1;
    bmi.h.biBitCount = 24;
    // Two pixels of three bytes make 6, padded to 8 a row, so two rows take 16 bytes. All of them
    // are black.
    const BYTE bits[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    auto* info = reinterpret_cast<const BITMAPINFO*>(&bmi);
    // The device surface hooks the stretch with a ROP.
    Begin();
    ASSERT_EQ(StretchDIBits(hdc_, 0, 0, 4, 4, 0, 0, 2, 2, bits, info, DIB_RGB_COLORS, SRCAND), 2);
    std::vector<std::string> r = Starting("StretchBltROP");
    ASSERT_EQ(r.size(), 1u);
    // SRCAND has ROP byte 88, repeated in both halves of the ROP4.
    EXPECT_EQ(r[0], "StretchBltROP trg=0,0,4,4 srcrect=0,0,2,2 rop4=0x8888");
    // The first DC is deleted here because the next Begin stores a new one in hdc_, and the
    // changed configuration is meant for that new DC.
    EXPECT_TRUE(DeleteDC(hdc_));
    hdc_ = nullptr;
    // The banding surface does not: the engine stretches a copy that the driver blits.
    configure_(1, 64, 40, 40);
    Begin();
    ASSERT_EQ(StretchDIBits(hdc_, 0, 0, 4, 4, 0, 0, 2, 2, bits, info, DIB_RGB_COLORS, SRCAND), 2);
    ASSERT_EQ(EndPage(hdc_), 1);
    std::vector<std::string> b = Starting("BitBlt");
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0], "BitBlt trg=0,0,4,4 clip=TRIVIAL rop4=0x8888 src=1 brush=none");
    // Black ANDed with anything is black, so all 4 x 4 = 16 target pixels become ink.
    EXPECT_EQ(Starting("NextBand")[0], "NextBand y=0 ink=16");
}

TEST_F(GdiDcTest, DibPatternBrushIsHandedToTheDriversRealisation) {
    Begin();
    // CreateDIBPatternBrushPt takes a packed DIB: header, colour table and bits must follow one
    // another in memory. Each of the four 1-bit rows takes four bytes.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD pal[2];
        BYTE bits[4 * 4];
    } dib{};
    dib.h.biSize = sizeof(BITMAPINFOHEADER);
    dib.h.biWidth = 4;
    dib.h.biHeight = 4;
    dib.h.biPlanes = 1;
    dib.h.biBitCount = 1;
    // The bits are all zero, so each pixel of the pattern uses this entry. RGBQUAD lists blue
    // first, which puts red in the third place.
    dib.pal[0] = RGBQUAD{0, 0, 255, 0};  // red
    dib.pal[1] = RGBQUAD{255, 255, 255, 0};
    HBRUSH pattern = CreateDIBPatternBrushPt(&dib, DIB_RGB_COLORS);
    ASSERT_NE(pattern, nullptr);
    SelectObject(hdc_, pattern);
    ASSERT_TRUE(PatBlt(hdc_, 0, 0, 8, 8, PATCOPY));
    // The same brush with another ROP needs no second realisation: PATINVERT shows only as 0x5A5A
    // in the BitBlt line.
    ASSERT_TRUE(PatBlt(hdc_, 8, 0, 8, 8, PATINVERT));
    std::vector<std::string> r = Starting("RealizeBrush");
    ASSERT_EQ(r.size(), 1u);
    // 6 lies past the standard hatch styles, 0 to 5, so the driver can tell that this brush comes
    // from a bitmap.
    EXPECT_EQ(r[0], "RealizeBrush hatch=6 pattern=4x4 xlate0=0xFF");
    std::vector<std::string> b = Starting("BitBlt");
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[1], "BitBlt trg=8,0,16,8 clip=TRIVIAL rop4=0x5A5A src=0 brush=pattern+realized");
    DeleteObject(pattern);
}

TEST_F(GdiDcTest, InjectedAbortAndRealisationFailureReachTheDriver) {
    Begin();
    HBRUSH hatch = CreateHatchBrush(HS_VERTICAL, RGB(0, 0, 0));
    SelectObject(hdc_, hatch);
    ZrGdiFailAlloc(1);  // the driver's BRUSHOBJ_pvAllocRbrush
    // A failed realisation does not fail the drawing call: the driver still gets the BitBlt, with
    // a pattern brush that has no realisation.
    ASSERT_TRUE(PatBlt(hdc_, 0, 0, 8, 8, PATCOPY));
    ASSERT_TRUE(PatBlt(hdc_, 0, 0, 8, 8, PATCOPY));  // not cached: realised again, now with memory
    std::vector<std::string> b = Starting("BitBlt");
    ASSERT_EQ(b.size(), 2u);
    EXPECT_NE(b[0].find("brush=pattern+none"), std::string::npos) << b[0];
    EXPECT_NE(b[1].find("brush=pattern+realized"), std::string::npos) << b[1];
    ZrGdiSetAbort(nullptr, TRUE);
    // The application still gets success from EndPage and EndDoc. Only the driver sees the abort
    // state, so its line has flags=0 with abort=1, unlike AbortDoc, which sets both.
    EXPECT_EQ(EndPage(hdc_), 1);
    EXPECT_EQ(EndDoc(hdc_), 1);
    // Set back because the switch was thrown without naming a DC and so is not tied to this test's
    // hdc_.
    ZrGdiSetAbort(nullptr, FALSE);
    EXPECT_EQ(Starting("EndDoc").back(), "EndDoc flags=0 abort=1");
    DeleteObject(hatch);
}

TEST_F(GdiDcTest, ResetKeepsTheDocumentWithANewPdev) {
    Begin();
    // The page is ended first, since ResetDC is not allowed between StartPage and EndPage.
    ASSERT_EQ(EndPage(hdc_), 1);
    ZrGdiLogClear();
    EXPECT_EQ(ResetDCW(hdc_, nullptr), hdc_);
    std::vector<std::string> d = Driver();
    // The new PDEV is enabled before the old one goes, because ResetPDEV needs both to carry the
    // document's state across. Then the old surface and PDEV are disabled, and the new surface
    // comes last.
    std::vector<std::string> want = {"EnablePDEV device=TestPrinter patterns=6 devmode=0 spooler=1",
                                     "CompletePDEV driver=1", "ResetPDEV", "DisableSurface", "DisablePDEV",
                                     "EnableSurface"};
    EXPECT_EQ(d, want);
    // The document is still open after the reset, so a new page starts without another StartDocW.
    EXPECT_GT(StartPage(hdc_), 0);
    EXPECT_EQ(EndPage(hdc_), 1);
    EXPECT_EQ(EndDoc(hdc_), 1);
}

}  // namespace
