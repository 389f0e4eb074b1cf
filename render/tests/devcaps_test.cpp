// GDIINFO and DEVINFO of enabled PDEVs, the DEVMODE rules of the device data and the page
// geometry, for the resolutions and colour modes of the sample model (A4: 2380 x 3408
// printable dots at 300 dpi, 50-dot margins, 2480 x 3508 paper).
#include <cstring>

#include "renderfixture.h"
#include "zr/model/lookups.h"
#include "zr/model/renderer.h"

namespace zr::test {
namespace {

// Enables PDEVs from a sample-model DEVMODE and checks what the driver reports back and stores in
// them. Tests pass through EnableAt, which asks Quality for the print-quality code of a
// resolution, fills in colour mode and A4 paper, and lets the test adjust the DEVMODE before
// Enable. The results are then read from the returned PDEV and from gdi_ and dev_, the fixture
// members that are rewritten by each enabling, so they must be checked before the next one. Each
// PDEV is given to Disable before another is enabled.
class RenderDevCapsTest : public RenderTest {
protected:
    // Tries the quality codes -4 to -1 and returns the first whose resolution is dpi and whose
    // option bit 0 agrees with fine. That bit is what tells apart two modes of equal dpi, such as
    // 600 and 600x1200. Valid codes are negative, so 0 can stand for "not found".
    SHORT Quality(INT dpi, bool fine = false) {
        PInfo* info = GetPrinterInfo(u"Z3820");
        if (!info) return 0;
        for (INT q = -4; q <= -1; ++q)
            if (GetInternalDPI(info, q) == dpi && ((GetInternalResOption(info, q, 0) & 1) != 0) == fine) return SHORT(q);
        return 0;
    }
    // The callback more runs last and so overrides anything set here: the geometry test swaps A4
    // for another paper this way, and the DEVMODE rules test clears ColorMode while dmColor stays
    // colour.
    PDEV* EnableAt(INT dpi, bool color, bool fine = false,
                   const std::function<void(ZXDEVMODE&)>& more = {}) {
        Devmode();
        SHORT q = Quality(dpi, fine);
        // An EXPECT, because ASSERT macros cannot be used in a function that returns a value. A
        // missing resolution is therefore recorded as a failure, but Enable still runs with
        // quality 0.
        EXPECT_NE(q, 0) << dpi;
        return Enable([&](ZXDEVMODE& d) {
            d.dm.dmPrintQuality = q;
            d.dm.dmFields |= DM_PRINTQUALITY | DM_COLOR;
            d.dm.dmColor = color ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
            d.dmPrivate.ColorMode = color ? 1 : 0;
            d.dm.dmPaperSize = 9;  // A4
            d.dm.dmFields |= DM_PAPERSIZE;
            if (more) more(d);
        });
    }
};

TEST_F(RenderDevCapsTest, GdiInfoPerResolutionAndColourMode) {
    // The geometry columns scale with dpi: den is dpi / 25, offset is dpi / 6, and the physical
    // size is the printable size plus the offset on both sides. At 600 dpi that gives 24, 100 and
    // 4760 + 2 * 100 = 4960.
    struct Case {
        INT dpi;
        bool color;
        ULONG horzRes, vertRes, bits, colors;
        LONG den, offset, physCx, physCy;
    };
    const Case cases[] = {
        {300, true, 2380, 3408, 24, 8, 12, 50, 2480, 3508},    {300, false, 2380, 3408, 1, 2, 12, 50, 2480, 3508},
        {600, true, 4760, 6816, 24, 8, 24, 100, 4960, 7016},   {600, false, 4760, 6816, 1, 2, 24, 100, 4960, 7016},
        {1200, true, 9520, 13632, 24, 8, 48, 200, 9920, 14032}, {1200, false, 9520, 13632, 1, 2, 48, 200, 9920, 14032},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << (c.color ? " colour" : " mono"));
        PDEV* p = EnableAt(c.dpi, c.color);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->sDPI, c.dpi);
        EXPECT_EQ(gdi_.ulVersion, 0x400u);
        EXPECT_EQ(gdi_.ulTechnology, ULONG(DT_RASPRINTER));
        EXPECT_EQ(gdi_.ulHorzRes, c.horzRes);
        EXPECT_EQ(gdi_.ulVertRes, c.vertRes);
        EXPECT_EQ(p->pageSize.cx, LONG(c.horzRes));
        EXPECT_EQ(gdi_.cBitsPixel, c.bits);
        EXPECT_EQ(gdi_.cPlanes, 1u);
        // The colour count does not follow from the pixel depth: colour rows report 8 colours with
        // 24-bit pixels, mono rows 2 with 1-bit pixels.
        EXPECT_EQ(gdi_.ulNumColors, c.colors);
        EXPECT_EQ(gdi_.ulHorzSize, ULONG(p->form.Extra.Width / 100));
        // Width counts hundredths of a millimetre, as the division by 100 for ulHorzSize shows,
        // and an inch is 254 tenths of one. Multiplying before dividing keeps the precision; the
        // result is truncated.
        EXPECT_EQ(gdi_.ulLogPixelsX, ULONG(LONGLONG(c.horzRes) * 100 * 254 / p->form.Extra.Width / 10));
        EXPECT_EQ(gdi_.ulLogPixelsY, gdi_.ulLogPixelsX);
        EXPECT_EQ(gdi_.ulAspectX, 500u);
        EXPECT_EQ(gdi_.ulAspectY, 500u);
        // The diagonal of the 500 x 500 aspect: 500 * sqrt(2) = 707.1, truncated.
        EXPECT_EQ(gdi_.ulAspectXY, 707u);
        EXPECT_EQ(gdi_.xStyleStep, 1);
        EXPECT_EQ(gdi_.denStyleStep, c.den);
        EXPECT_EQ(gdi_.ptlPhysOffset.x, c.offset);
        EXPECT_EQ(gdi_.ptlPhysOffset.y, c.offset);
        EXPECT_EQ(gdi_.szlPhysSize.cx, c.physCx);
        EXPECT_EQ(gdi_.szlPhysSize.cy, c.physCy);
        EXPECT_EQ(gdi_.ciDevice.Red.x, 6380);
        EXPECT_EQ(gdi_.ciDevice.Blue.y, 932);
        EXPECT_EQ(gdi_.ciDevice.AlignmentWhite.y, 3290);
        EXPECT_EQ(gdi_.ciDevice.GreenGamma, 12500);
        EXPECT_EQ(gdi_.ciDevice.MagentaInCyanDye, 585);
        EXPECT_EQ(gdi_.ciDevice.MagentaInYellowDye, 10000);
        EXPECT_EQ(gdi_.ulHTPatternSize, 5u);
        EXPECT_EQ(gdi_.ulHTOutputFormat, 6u);
        EXPECT_EQ(gdi_.flHTFlags, 2u);
        EXPECT_EQ(gdi_.ulPrimaryOrder, 0u);
        // Only the 0x400 layout is filled.
        EXPECT_EQ(gdi_.xPanningAlignment, 0u);
        // Expected in the mono rows too, where cBitsPixel is 1: the dither format does not follow
        // the surface depth.
        EXPECT_EQ(dev_.iDitherFormat, ULONG(BMF_24BPP));
        EXPECT_EQ(dev_.cxDither, 16);
        EXPECT_EQ(dev_.cyDither, 16);
        Disable(p);
    }
}

TEST_F(RenderDevCapsTest, DevInfoCapabilitiesByLayout) {
    struct Case {
        INT layout;
        LONG flag180;
        ULONG caps;
    };
    // The expected masks differ only in bit 0x2000, which is present just for layout 0 with
    // Flag180 clear.
    for (Case c : {Case{0, 0, 0x202430}, Case{1, 0, 0x200430}, Case{2, 0, 0x200430}, Case{0, 1, 0x200430}}) {
        PDEV* p = EnableAt(600, true, false, [&](ZXDEVMODE& d) {
            d.dmPrivate.Layout = c.layout;
            d.dmPrivate.Flag180 = c.flag180;
            // Cleared so that the rows differ only in layout and Flag180, whatever the default
            // DEVMODE holds.
            d.dmPrivate.FlagWord &= ~FW_SpoolEMF;
            d.dmPrivate.WmFlags &= ~1;
        });
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(dev_.flGraphicsCaps, c.caps) << c.layout << " " << c.flag180;
        Disable(p);
    }
}

TEST_F(RenderDevCapsTest, CopiesAreCappedByTheCallersSize) {
    PDEV* p = EnableAt(600, true);
    ASSERT_NE(p, nullptr);
    // The 0xEE filler marks bytes the copy has not touched. The buffer is larger than either
    // structure's copied part, so an overrun shows up as a changed filler byte.
    std::vector<BYTE> buf(400, 0xEE);
    RasFillQlDevCaps(p, 20, reinterpret_cast<GDIINFO*>(buf.data()));
    // ulHorzRes occupies bytes 16 to 19 and is 4760 = 0x1298, so its high byte is 0. Byte 20
    // starts ulVertRes and must keep the filler.
    EXPECT_EQ(buf[19], 0x00);  // ulHorzRes' high byte
    EXPECT_EQ(buf[20], 0xEE);
    std::fill(buf.begin(), buf.end(), 0xEE);
    RasFillQlDevCaps(p, 400, reinterpret_cast<GDIINFO*>(buf.data()));
    EXPECT_EQ(buf[263], 0x00);
    EXPECT_EQ(buf[264], 0xEE);  // never beyond the 0x400 layout
    std::fill(buf.begin(), buf.end(), 0xEE);
    // Six bytes end in the middle of the field after flGraphicsCaps: the cap counts bytes, not
    // whole fields.
    ASSERT_TRUE(RasFillQlDevInfo(p, 6, reinterpret_cast<DEVINFO*>(buf.data())));
    EXPECT_EQ(buf[6], 0xEE);
    std::fill(buf.begin(), buf.end(), 0xEE);
    ASSERT_TRUE(RasFillQlDevInfo(p, 400, reinterpret_cast<DEVINFO*>(buf.data())));
    EXPECT_EQ(buf[offsetof(DEVINFO, flGraphicsCaps2)], 0xEE);
    Disable(p);
}

TEST_F(RenderDevCapsTest, DevmodeRulesOfTheDeviceData) {
    // A colour DEVMODE whose private colour mode is 0 renders mono.
    PDEV* p = EnableAt(600, true, false, [](ZXDEVMODE& d) { d.dmPrivate.ColorMode = 0; });
    ASSERT_NE(p, nullptr);
    // ColorMode went in as 0 and reads back as 8, so the enabled private data is not a plain copy
    // of the caller's.
    EXPECT_EQ(Priv(p).ColorMode, 8);
    EXPECT_EQ(gdi_.cBitsPixel, 1u);
    Disable(p);
    // A proof job of one copy is a normal job; of two it stays a proof.
    for (SHORT copies : {1, 2}) {
        p = EnableAt(600, true, false, [&](ZXDEVMODE& d) {
            d.dmPrivate.JobType = 1;
            d.dm.dmCopies = copies;
            d.dm.dmFields |= DM_COPIES;
        });
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Priv(p).JobType, copies == 1 ? 0 : 1);
        EXPECT_EQ(p->copies, copies);
        Disable(p);
    }
    // Scaling below 100 with the private scaling flag becomes the N-up scale.
    p = EnableAt(600, true, false, [](ZXDEVMODE& d) {
        d.dmPrivate.Flag706 = 1;
        d.dm.dmScale = 50;
        d.dm.dmFields |= DM_SCALE;
    });
    ASSERT_NE(p, nullptr);
    // The reduction is moved, not duplicated: 50 percent becomes 500 thousandths in nupScale, and
    // the public scale reads 100 afterwards.
    EXPECT_EQ(Pub(p).dmScale, 100);
    EXPECT_EQ(p->nupScale, 500);
    EXPECT_EQ(Pub(p).dmYResolution, 600);
    Disable(p);
}

TEST_F(RenderDevCapsTest, PageSizeForEveryLayout) {
    // cx and cy are the logical page, gdiCx and gdiCy the size reported to the engine, and scale
    // is in thousandths. For 1x2 the width is 2380 * 4760 / 3408 = 3324 and the scale 3324 * 1000
    // / 4760 = 698, both truncated.
    struct Case {
        const char* name;
        INT layout, columns, rows, index;
        SHORT orientation;
        LONG cx, cy;
        DWORD nupFlags;
        INT turned;
        LONG gdiCx, gdiCy;
        SHORT scale;
    };
    // A4 at 600 dpi: the sheet is 4760 x 6816 pixels. The default DEVMODE asks the driver to
    // fit the page (flag word bit 0), so the engine is given the whole printable page and the
    // logical page is drawn at the N-up scale.
    const Case cases[] = {
        {"normal", 0, 1, 1, 0, DMORIENT_PORTRAIT, 4760, 6816, 0, 0, 4760, 6816, 1000},
        {"landscape", 0, 1, 1, 0, DMORIENT_LANDSCAPE, 6816, 4760, 0, 1, 6816, 4760, 1000},
        {"2x2", 0, 2, 2, 2, DMORIENT_PORTRAIT, 2380, 3408, NUP_ACTIVE, 0, 4760, 6816, 500},
        // Two portrait pages turned into the halves: 2380 x 3408 scaled to the 4760 height.
        {"1x2", 0, 1, 2, 1, DMORIENT_PORTRAIT, 2380 * 4760 / 3408, 4760, NUP_ACTIVE | NUP_NOT_SQUARE, 1, 4760,
         6816, 3324 * 1000 / 4760},
        {"poster", 2, 1, 1, 0, DMORIENT_PORTRAIT, 4760, 6816, 0, 0, 4760, 6816, 1000},
        {"booklet", 1, 1, 2, 1, DMORIENT_PORTRAIT, 2380 * 4760 / 3408, 4760, NUP_ACTIVE | NUP_NOT_SQUARE, 1, 4760,
         6816, 3324 * 1000 / 4760},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDEV* p = EnableAt(600, true, false, [&](ZXDEVMODE& d) {
            d.dmPrivate.Layout = c.layout;
            d.dmPrivate.GridColumns = c.columns;
            d.dmPrivate.GridRows = c.rows;
            d.dmPrivate.PagesPerSheet = c.columns * c.rows;
            d.dmPrivate.MultiPageIndex = c.index;
            d.dm.dmOrientation = c.orientation;
            d.dm.dmFields |= DM_ORIENTATION;
        });
        ASSERT_NE(p, nullptr);
        // The gdiCx and gdiCy columns rest on this flag, so a changed default stops the test here
        // instead of appearing as a size mismatch.
        ASSERT_TRUE(Priv(p).FlagWord & FW_DriverExpand);
        EXPECT_EQ(LONG(gdi_.ulHorzRes), c.gdiCx);
        EXPECT_EQ(LONG(gdi_.ulVertRes), c.gdiCy);
        EXPECT_EQ(p->pageSize.cx, c.cx);
        EXPECT_EQ(p->pageSize.cy, c.cy);
        EXPECT_EQ(p->nupScale, c.scale);
        EXPECT_EQ(p->nupFlags, c.nupFlags);
        EXPECT_EQ(p->iTurned, c.turned);
        EXPECT_EQ(gdi_.ptlPhysOffset.x, 100);
        // With a page width of 3324 the booklet value is (6816 - 6648) >> 1 = 84, then 84 >> 1 =
        // 42.
        if (c.layout == 1) {
            EXPECT_EQ(Pub(p).dmDuplex, 3);
            // Booklet offset (6816 - 2 x page width) / 2, halved again.
            EXPECT_EQ(p->nup.bookletHalf, LONG((6816 - 2 * c.cx) >> 1) >> 1);
        }
        Disable(p);
    }
}

TEST_F(RenderDevCapsTest, PageGeometryRoundsWidthToBytesAndLinesToStripes) {
    struct Case {
        SHORT paper;
        INT dpi;
        bool fine;
        LONG width, bytes, lines;
    };
    // Widths round up to a multiple of 8 and bytes is width / 8: 2450 becomes 2456, or 307 bytes.
    // Lines round up to whole stripes of 256: 6816 needs 27 stripes, 6912 lines, and the doubled
    // 13632 needs 54, 13824 lines.
    const Case cases[] = {
        {9, 300, false, 2384, 298, 3584},   // 2380 -> 2384, 3408 -> 3584
        {1, 300, false, 2456, 307, 3328},   // Letter 2450 is 2 past a multiple of 8
        {9, 600, false, 4760, 595, 6912},
        {9, 600, true, 4760, 595, 13824},   // 600x1200: the rows doubled
        {9, 1200, false, 9520, 1190, 13824},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.paper << " " << c.dpi << " " << c.fine);
        PDEV* p = EnableAt(c.dpi, true, c.fine, [&](ZXDEVMODE& d) {
            d.dm.dmPaperSize = c.paper;
            d.dm.dmFields |= DM_PAPERSIZE;
        });
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->pageWidthPx, c.width);
        EXPECT_EQ(p->bytesPerLine, c.bytes);
        EXPECT_EQ(p->pageLines, c.lines);
        EXPECT_EQ(p->stripeLines, 256);
        EXPECT_EQ(p->pageWidthPx % 8, 0);
        EXPECT_EQ(p->pageLines % 256, 0);
        // The fine mode doubles the dither width as well, from the 16 that the plain resolutions
        // report.
        if (c.fine) {
            EXPECT_EQ(dev_.cxDither, 32);
        }
        Disable(p);
    }
}

}  // namespace
}  // namespace zr::test
