// The colour module stand-in as the renderer and the conversion library see it: loaded by its
// Windows name, entries found by name and by ordinal, planes checked bit by bit against
// hand-computed dither results.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zr/testing.h"
#include "zrmod/calllog.h"
#include "zrmod/cms.h"
#include "zrmod/cmstest.h"

namespace {

using Bytes = std::vector<BYTE>;

// The module's entry points as the tests call them, looked up at run time and not linked. They
// stay null until SetUp has filled them, and may be called only while the module is loaded.
struct Cms {
    HMODULE module = nullptr;
    PFN_CopyColorTransformMToH copy = nullptr;
    PFN_FreeColorTransform free = nullptr;
    PFN_TranslateColors colors = nullptr;
    PFN_TranslateRGBBitmapToBinary raw = nullptr;
    PFN_TranslateStretchRGBBitmapToBinary stretch = nullptr;
    PFN_TranslateStretchRGBBitmapToGrayBinary gray = nullptr;
    PFN_ZrCmsReadCallLog readLog = nullptr;
    PFN_ZrCmsClearCallLog clearLog = nullptr;
    PFN_ZrCmsTransformBlob blobOf = nullptr;
    PFN_ZrCmsTransformSerial serialOf = nullptr;
    PFN_ZrCmsSetRawResult setRaw = nullptr;

    std::string Log() const { return zrmod::ReadCallLog(readLog); }
};

template <typename T>
T Proc(HMODULE module, LPCSTR name) {
    return ZrProc<T>(GetProcAddress(module, name));
}

class CmsTest : public zr::test::RootTest {
protected:
    // The base fixture is set up first, then the module is loaded and each entry looked up by
    // name. A fatal assertion here keeps the test body from running, so the tests can use the
    // pointers without checking them.
    void SetUp() override {
        RootTest::SetUp();
        cms.module = LoadLibraryW(u"ZRVACMSU.DLL");
        ASSERT_NE(cms.module, nullptr);
        cms.copy = Proc<PFN_CopyColorTransformMToH>(cms.module, "CopyColorTransformMToH");
        cms.free = Proc<PFN_FreeColorTransform>(cms.module, "FreeColorTransform");
        cms.colors = Proc<PFN_TranslateColors>(cms.module, "TranslateColors");
        cms.raw = Proc<PFN_TranslateRGBBitmapToBinary>(cms.module, "TranslateRGBBitmapToBinary");
        cms.stretch = Proc<PFN_TranslateStretchRGBBitmapToBinary>(cms.module, "TranslateStretchRGBBitmapToBinary");
        cms.gray = Proc<PFN_TranslateStretchRGBBitmapToGrayBinary>(cms.module, "TranslateStretchRGBBitmapToGrayBinary");
        cms.readLog = Proc<PFN_ZrCmsReadCallLog>(cms.module, "ZrCmsReadCallLog");
        cms.clearLog = Proc<PFN_ZrCmsClearCallLog>(cms.module, "ZrCmsClearCallLog");
        cms.blobOf = Proc<PFN_ZrCmsTransformBlob>(cms.module, "ZrCmsTransformBlob");
        cms.serialOf = Proc<PFN_ZrCmsTransformSerial>(cms.module, "ZrCmsTransformSerial");
        cms.setRaw = Proc<PFN_ZrCmsSetRawResult>(cms.module, "ZrCmsSetRawResult");
        ASSERT_TRUE(cms.copy && cms.free && cms.colors && cms.raw && cms.stretch && cms.gray && cms.readLog &&
                    cms.clearLog && cms.blobOf && cms.serialOf && cms.setRaw);
        // The log belongs to the module, not to the fixture, so it is emptied to let each test
        // find only lines from its own calls.
        cms.clearLog();
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, hence the null check. The module is released
        // before the base fixture goes, the reverse of the order in SetUp.
        if (cms.module) FreeLibrary(cms.module);
        RootTest::TearDown();
    }
    Cms cms;
};

// ---- Binding ---------------------------------------------------------------------------------

TEST_F(CmsTest, BothBuildsExportTheSevenNamesAndTheFourOrdinals) {
    static const char* const kNames[] = {"CopyColorTransformMToH", "FreeColorTransform", "TranslateColors",
                                         "TranslateRGBBitmapBits", "TranslateRGBBitmapToBinary",
                                         "TranslateStretchRGBBitmapToBinary", "TranslateStretchRGBBitmapToGrayBinary"};
    struct Alias {
        WORD ordinal;
        const char* name;
    };
    static const Alias kOrdinals[] = {{1, "TranslateColors"},
                                      {2, "TranslateRGBBitmapToBinary"},
                                      {7, "TranslateStretchRGBBitmapToBinary"},
                                      {9, "TranslateStretchRGBBitmapToGrayBinary"}};
    // The same checks run on both files. Loading ZRVACMSU.DLL here adds a reference to the one the
    // fixture holds, and the FreeLibrary at the end of the loop gives back just that one.
    for (const char16_t* file : {u"ZRVACMSK.DLL", u"ZRVACMSU.DLL"}) {
        HMODULE m = LoadLibraryW(file);
        ASSERT_NE(m, nullptr);
        for (const char* name : kNames) EXPECT_NE(GetProcAddress(m, name), nullptr) << name;
        // Comparing the addresses shows that an ordinal leads to the very function its name does,
        // which a mere non-null check would not.
        for (const Alias& a : kOrdinals)
            EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCEA(a.ordinal)), GetProcAddress(m, a.name)) << a.ordinal;
        // Ordinal 3 is given to no function, so a lookup that answered just any number would be
        // caught here.
        EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCEA(3)), nullptr);
        FreeLibrary(m);
    }
}

// ---- Colour translation ----------------------------------------------------------------------

struct ColourCase {
    BYTE r, g, b;
    // The expected inks, worked out by hand. For (200, 100, 50) the complements are 55, 155 and
    // 205; the smallest, 55, becomes K and is taken off the others, which leaves C 0, M 100 and Y
    // 150.
    BYTE c, m, y, k;
};

// Plain conversion with full black generation: K = min(255 - R, 255 - G, 255 - B).
const ColourCase kColours[] = {
    {255, 255, 255, 0, 0, 0, 0},     {0, 0, 0, 0, 0, 0, 255},       {255, 0, 0, 0, 255, 255, 0},
    {0, 255, 255, 255, 0, 0, 0},     {200, 100, 50, 0, 100, 150, 55}, {128, 128, 128, 0, 0, 0, 127},
    {10, 250, 130, 240, 0, 120, 5},
};

TEST_F(CmsTest, TranslateColorsTakesLevelsTimes257AndAnswersInksInTheLowByte) {
    for (const ColourCase& c : kColours) {
        // Multiplying by 257 repeats the level in both bytes: 200 becomes 0xC8C8, whose high byte
        // is 200 again.
        const WORD in[3] = {WORD(c.r * 257), WORD(c.g * 257), WORD(c.b * 257)};
        // The filler's low byte is 238, an ink that no case in the table expects, so a channel
        // left unwritten fails the comparison.
        WORD out[4] = {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE};
        ASSERT_TRUE(cms.colors(nullptr, in, 1, CMS_COLOR_RGB, out, CMS_COLOR_CMYK));
        EXPECT_EQ(out[0] & 0xFF, c.c) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(out[1] & 0xFF, c.m);
        EXPECT_EQ(out[2] & 0xFF, c.y);
        EXPECT_EQ(out[3] & 0xFF, c.k);
    }
    const WORD in[3] = {0, 0, 0};
    WORD out[4] = {};
    // Only RGB in and CMYK out is accepted, so the swapped pair is refused. The null input in the
    // next call is refused before any channel is read.
    EXPECT_FALSE(cms.colors(nullptr, in, 1, CMS_COLOR_CMYK, out, CMS_COLOR_RGB));
    EXPECT_FALSE(cms.colors(nullptr, nullptr, 1, CMS_COLOR_RGB, out, CMS_COLOR_CMYK));
}

// ---- Transforms ------------------------------------------------------------------------------

TEST_F(CmsTest, HandlesNameTheirBlobAndAreFreedOnce) {
    BYTE blobA[16] = {1}, blobB[16] = {2};
    HCOLORTRANSFORM a = cms.copy(blobA);
    HCOLORTRANSFORM b = cms.copy(blobB);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // The addresses are compared, not the contents: a handle must answer with the very blob
    // pointer it was made from.
    EXPECT_EQ(cms.blobOf(a), blobA);
    EXPECT_EQ(cms.blobOf(b), blobB);
    const DWORD sa = cms.serialOf(a), sb = cms.serialOf(b);
    EXPECT_NE(sa, 0u);
    // Only the distance between the serials is checked, as earlier copies may have moved the
    // counter on. Nothing may be copied between a and b, or the numbers would no longer be
    // neighbours.
    EXPECT_EQ(sb, sa + 1);
    EXPECT_EQ(cms.copy(nullptr), nullptr);

    const WORD in[3] = {0, 0, 0};
    WORD out[4];
    // This call is made only for its log line, which must name transform b; the inks it answers
    // are not looked at.
    cms.colors(b, in, 1, CMS_COLOR_RGB, out, CMS_COLOR_CMYK);
    EXPECT_TRUE(cms.free(a));
    EXPECT_FALSE(cms.free(a));  // stale: recognised, not followed
    EXPECT_EQ(cms.blobOf(a), nullptr);
    const std::string log = cms.Log();
    // The space after the number keeps a serial such as #1 from matching the start of #12.
    EXPECT_NE(log.find("TranslateColors #" + std::to_string(sb) + " "), std::string::npos) << log;
    EXPECT_NE(log.find("FreeColorTransform #" + std::to_string(sa) + " -> 1"), std::string::npos) << log;
    // The second free of a finds no live handle, so the log can show only "?" and the result 0.
    EXPECT_NE(log.find("FreeColorTransform ? -> 0"), std::string::npos) << log;
    cms.free(b);
}

TEST_F(CmsTest, OrdinalTwoRecordsItsTenValuesAndAnswersTheScriptedResultWhole) {
    // The ordinal travels in the name argument as a small number made to look like a pointer, so
    // the same lookup helper serves both names and ordinals.
    auto ordinal2 = Proc<PFN_TranslateRGBBitmapToBinary>(cms.module, MAKEINTRESOURCEA(2));
    ASSERT_NE(ordinal2, nullptr);
    // The value has bits set in both halves, so an answer cut to 16 bits or reduced to true or
    // false would not match.
    cms.setRaw(0xABCD1234);
    EXPECT_EQ(ordinal2(1, 2, 3, 4, 5, 6, 7, 8, 9, 0xFFFFFFFF), 0xABCD1234u);
    // The scripted result is module state like the log, so it goes back to 0 for whoever calls
    // next. The line checked below was recorded with the old value and does not change.
    cms.setRaw(0);
    EXPECT_NE(cms.Log().find("TranslateRGBBitmapToBinary 00000001 00000002 00000003 00000004 00000005 00000006 "
                             "00000007 00000008 00000009 FFFFFFFF -> ABCD1234"),
              std::string::npos)
        << cms.Log();
}

// ---- Stretching conversions ------------------------------------------------------------------

// A source image: its header (with palette or masks) and its bits.
struct Image {
    Bytes header;
    Bytes bits;
};

// Builds the header field by field at its byte offsets and leaves the rest zero. A negative height
// keeps its bit pattern through the cast and marks a top-down image. The palette or masks in
// `after` begin directly behind the 40 bytes, where OpenSource looks for them. Rows in `bits` must
// already be padded to four bytes.
Image MakeImage(int width, int height, int bpp, DWORD compression, const Bytes& after, const Bytes& bits) {
    Image img;
    img.header.assign(40, 0);
    auto put32 = [&](size_t at, DWORD v) { std::memcpy(&img.header[at], &v, 4); };
    put32(0, 40);
    put32(4, DWORD(width));
    put32(8, DWORD(height));
    img.header[12] = 1;
    img.header[14] = BYTE(bpp);
    put32(16, compression);
    img.header.insert(img.header.end(), after.begin(), after.end());
    img.bits = bits;
    return img;
}

// Writes each value low byte first, the order in which the module reads masks and pixels: 0xF800
// becomes 00 F8 00 00.
Bytes Le32(std::initializer_list<DWORD> values) {
    Bytes out;
    for (DWORD v : values)
        for (int i = 0; i < 4; ++i) out.push_back(BYTE(v >> (8 * i)));
    return out;
}

// Four planes of width x lines, rows of rowSize bytes, filled with a byte.
struct Planes {
    // Rows are rounded up to whole bytes only, with no padding to four as in the source images: 2
    // pixels take 1 byte and 16 take 2.
    Planes(LONG width, LONG lines, BYTE fill = 0) : rowSize((width + 7) / 8) {
        for (auto& p : data) p.assign(size_t(rowSize * lines), fill);
        desc.width = width;
        desc.lines = lines;
        desc.rowSize = rowSize;
        desc.planeCount = 4;
        desc.one = 1;
        // The descriptor points into this object's own vectors. A copied Planes would still draw
        // into the original, so an object is used where it was built.
        for (int i = 0; i < 4; ++i) desc.plane[i] = data[i].data();
    }
    // The leftmost pixel is the highest bit of its byte: x = 5 is byte 0 shifted right by 2.
    bool Bit(int plane, LONG x, LONG y) const {
        return (data[plane][size_t(y * rowSize + x / 8)] >> (7 - x % 8)) & 1;
    }
    // The planes with a dot at (x, y) as a C/M/Y/K letter string.
    std::string Inks(LONG x, LONG y) const {
        std::string s;
        for (int p = 0; p < 4; ++p)
            if (Bit(p, x, y)) s += "CMYK"[p];
        return s;
    }
    LONG rowSize;
    std::array<Bytes, 4> data;
    PlaneDescriptor desc{};
};

// A dither record whose four planes share one matrix.
struct Dither {
    Dither(DWORD width, DWORD height, Bytes thresholds) : matrix(std::move(thresholds)) {
        rec.mode = 1;
        // All four planes read the one matrix held here, with rows exactly `width` bytes long. A
        // copied Dither would go on reading the original's matrix.
        for (auto& p : rec.plane) p = {width, height, 0, 0, width, 0, matrix.data()};
    }
    Bytes matrix;
    DitherRecord rec{};
};

TEST_F(CmsTest, DotsWhereTheInkExceedsThePhasedThreshold) {
    // One cyan-only colour of ink 100 over a 4 x 2 area; matrix 4 x 2, phases (2, 1):
    // threshold of (x, y) = matrix[(1 + y) % 2][(2 + x) % 4].
    Dither d(4, 2, {0, 100, 99, 255, 101, 50, 150, 1});
    for (auto& p : d.rec.plane) p.xPhase = 2, p.yPhase = 1;
    // R = 155 gives C 100; G = B = 255 gives no M, Y and no K.
    Image img = MakeImage(1, -1, 24, CMS_BI_RGB, {}, {255, 255, 155, 0});
    // Starting from all ones shows two things at once: covered pixels without a dot are cleared,
    // and pixels outside the destination keep their bits.
    Planes planes(8, 2, 0xFF);
    RECTL src{0, 0, 1, 1}, dst{0, 0, 4, 2}, clip{0, 0, 4, 2};
    // Pixel (0, 0) reads row (1 + 0) % 2 = 1 and column (2 + 0) % 4 = 2, the threshold 150, so ink
    // 100 leaves no dot there.
    const DWORD mask = cms.stretch(nullptr, img.bits.data(), img.header.data(), &src, &dst, &planes.desc, &clip,
                                   &d.rec, 0);
    EXPECT_EQ(mask, DWORD(CMS_INK_C));
    // Row 0 reads matrix row 1 from column 2: 150 1 101 50 -> dots where 100 > t: no yes no yes.
    // Row 1 reads matrix row 0 from column 2: 99 255 0 100 -> yes no yes no.
    EXPECT_EQ(planes.data[0][0], 0b0101'1111);  // pixels 4-7 lie outside the clip and keep their ink
    EXPECT_EQ(planes.data[0][1], 0b1010'1111);
    for (int p = 1; p < 4; ++p) EXPECT_EQ(planes.data[p][0], 0x0F) << p;  // covered, no ink: cleared
}

TEST_F(CmsTest, ThePhaseBelongsToTheClipRectanglesTopLeft) {
    // Threshold row 0..7; ink 4 (K only, from gray 251): dots where column index < 4.
    Dither d(8, 1, {0, 1, 2, 3, 4, 5, 6, 7});
    for (auto& p : d.rec.plane) p.xPhase = 1;
    Image img = MakeImage(1, -1, 24, CMS_BI_RGB, {}, {251, 251, 251, 0});
    Planes planes(16, 1);
    // The clip starts at 5 while the destination starts at 0, which tells the two origins apart: a
    // phase counted from the destination would put the dots at 7 to 10 and 15.
    RECTL src{0, 0, 1, 1}, dst{0, 0, 16, 1}, clip{5, 0, 16, 1};
    cms.stretch(nullptr, img.bits.data(), img.header.data(), &src, &dst, &planes.desc, &clip, &d.rec, 0);
    // Pixel 5 is the clip's first: column 1; pixel x reads column (1 + x - 5) % 8: dots at 5, 6, 7 (1..3)
    // and 12, 13, 14, 15 (0..3).
    std::string ks;
    for (int x = 0; x < 16; ++x) ks += planes.Bit(3, x, 0) ? '1' : '0';
    EXPECT_EQ(ks, "0000011100001111");
}

TEST_F(CmsTest, InkMaskNamesThePlanesThatGotDots) {
    struct Case {
        BYTE r, g, b;
        DWORD mask;
    };
    const Case cases[] = {{255, 255, 255, 0},
                          {0, 0, 0, CMS_INK_K},
                          {255, 0, 0, CMS_INK_M | CMS_INK_Y},
                          {0, 0, 255, CMS_INK_C | CMS_INK_M},
                          {200, 100, 50, CMS_INK_M | CMS_INK_Y | CMS_INK_K}};
    // With threshold 0 any ink of 1 or more makes a dot, so the mask lists exactly the inks that
    // are not zero. For (200, 100, 50) that leaves out C.
    Dither zero(1, 1, {0});
    for (const Case& c : cases) {
        Image img = MakeImage(1, -1, 24, CMS_BI_RGB, {}, {c.b, c.g, c.r, 0});
        Planes planes(8, 1);
        RECTL src{0, 0, 1, 1}, dst{0, 0, 8, 1};
        EXPECT_EQ(cms.stretch(nullptr, img.bits.data(), img.header.data(), &src, &dst, &planes.desc, &dst,
                              &zero.rec, 0),
                  c.mask)
            << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
    // Threshold 255 never yields a dot, even for full ink.
    Dither full(1, 1, {255});
    // Black gives K 255, the highest ink there is, and it still does not exceed 255, since a dot
    // needs more than the threshold and not as much.
    Image black = MakeImage(1, -1, 24, CMS_BI_RGB, {}, {0, 0, 0, 0});
    Planes planes(8, 1);
    RECTL src{0, 0, 1, 1}, dst{0, 0, 8, 1};
    EXPECT_EQ(cms.stretch(nullptr, black.bits.data(), black.header.data(), &src, &dst, &planes.desc, &dst,
                          &full.rec, 0),
              0u);
}

// Every source format: red, green / blue, white, in the format's own encoding; bottom-up where the
// height is positive.
struct FormatCase {
    const char* name;
    Image image;
};

std::vector<FormatCase> FormatCases() {
    const Bytes pal4 = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};  // red green blue white
    Bytes pal16 = pal4;
    // The tables are filled up to the 16 and 256 entries of their depths, four bytes each, though
    // the pixels use only indexes 0 to 3.
    pal16.resize(64, 0);
    Bytes pal256 = pal4;
    pal256.resize(1024, 0);
    const Bytes pal2 = {0, 0, 255, 0, 255, 255, 255, 0};  // red, white
    std::vector<FormatCase> cases;
    // 1 bpp cannot hold four colours: red white / white red.
    cases.push_back({"1bpp", MakeImage(2, -2, 1, CMS_BI_RGB, pal2, {0b0100'0000, 0, 0, 0, 0b1000'0000, 0, 0, 0})});
    // Two pixels share a byte, the left one in the high half: 0x01 is red then green, 0x23 blue
    // then white. Three bytes pad each row to four.
    cases.push_back({"4bpp", MakeImage(2, -2, 4, CMS_BI_RGB, pal16, {0x01, 0, 0, 0, 0x23, 0, 0, 0})});
    cases.push_back({"8bpp", MakeImage(2, -2, 8, CMS_BI_RGB, pal256, {0, 1, 0, 0, 2, 3, 0, 0})});
    // The same picture as the case before, with a positive height and its rows swapped in storage,
    // so the same colours are expected.
    cases.push_back({"8bpp bottom-up", MakeImage(2, 2, 8, CMS_BI_RGB, pal256, {2, 3, 0, 0, 0, 1, 0, 0})});
    // Without masks the fields are five bits each: the bytes 00 7C are 0x7C00, full red, and FF 7F
    // are 0x7FFF, white.
    cases.push_back({"16bpp 555", MakeImage(2, -2, 16, CMS_BI_RGB, {},
                                            {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xFF, 0x7F})});
    // Here green has six bits, so full green is 0x07E0; read with the default five-bit fields, the
    // colours would come out differently.
    cases.push_back({"16bpp 565", MakeImage(2, -2, 16, CMS_BI_BITFIELDS, Le32({0xF800, 0x07E0, 0x001F}),
                                            {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF})});
    // Two pixels of three bytes make six, so two zero bytes end each row. The marked compression
    // value must be read just like the plain one.
    cases.push_back({"24bpp", MakeImage(2, -2, 24, CMS_BI_RGB_MARKED, {},
                                        {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0})});
    cases.push_back({"32bpp", MakeImage(2, -2, 32, CMS_BI_RGB, {},
                                        Le32({0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}))});
    // The masks put red in the low byte, the reverse of the default order. Were they ignored, red
    // and blue would change places.
    cases.push_back({"32bpp fields", MakeImage(2, -2, 32, CMS_BI_BITFIELDS, Le32({0xFF, 0xFF00, 0xFF0000}),
                                               Le32({0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF}))});
    return cases;
}

TEST_F(CmsTest, EverySourceFormatReachesThePlanes) {
    Dither zero(1, 1, {0});
    // The reference is not const because the conversion takes its bits and header through plain,
    // non-const pointers.
    for (FormatCase& c : FormatCases()) {
        Planes planes(2, 2);
        RECTL src{0, 0, 2, 2}, dst{0, 0, 2, 2};
        cms.stretch(nullptr, c.image.bits.data(), c.image.header.data(), &src, &dst, &planes.desc, &dst, &zero.rec,
                    0);
        const bool mono = c.image.header[14] == 1;
        // Full red has the complements 0, 255 and 255, so K is 0 and only M and Y remain. Index 0
        // is red in the two-colour palette as well, so this line needs no special case.
        EXPECT_EQ(planes.Inks(0, 0), "MY") << c.name;            // red
        EXPECT_EQ(planes.Inks(1, 0), mono ? "" : "CY") << c.name;  // green (white in 1 bpp)
        EXPECT_EQ(planes.Inks(0, 1), mono ? "" : "CM") << c.name;  // blue
        EXPECT_EQ(planes.Inks(1, 1), mono ? "MY" : "") << c.name;  // white (red in 1 bpp)
    }
}

TEST_F(CmsTest, StretchIsNearestNeighbourAndReversedEdgesMirror) {
    Dither zero(1, 1, {0});
    // Red, blue.
    Image img = MakeImage(2, -1, 24, CMS_BI_RGB, {}, {0, 0, 255, 255, 0, 0, 0, 0});
    // Draws the two-pixel image into fresh planes and names each pixel by its inks: M with Y is
    // red, any other ink counts as blue, and a dot means that nothing was drawn. The clip is null,
    // so only the plane's edges limit the drawing.
    auto row = [&](RECTL src, RECTL dst, LONG width) {
        Planes planes(width, 1);
        cms.stretch(nullptr, img.bits.data(), img.header.data(), &src, &dst, &planes.desc, nullptr, &zero.rec, 0);
        std::string s;
        for (LONG x = 0; x < width; ++x) s += planes.Inks(x, 0).empty() ? '.' : planes.Bit(1, x, 0) && planes.Bit(2, x, 0) ? 'r' : 'b';
        return s;
    };
    EXPECT_EQ(row({0, 0, 2, 1}, {0, 0, 4, 1}, 4), "rrbb");
    EXPECT_EQ(row({0, 0, 2, 1}, {0, 0, 5, 1}, 5), "rrbbb");   // centres fall on 0.2 0.6 1.0 1.4 1.8 of the source
    // With the edges at 4 and 0, pixel 0 gives -14 / -8 = 1.75 and so shows source column 1, blue.
    EXPECT_EQ(row({0, 0, 2, 1}, {4, 0, 0, 1}, 4), "bbrr");    // destination reversed
    EXPECT_EQ(row({2, 0, 0, 1}, {0, 0, 4, 1}, 4), "bbrr");    // source reversed
    // The destination still starts at -2 for the mapping, although drawing starts at 0: pixel 0
    // gives 10 / 8 = 1.25, the blue column. Clipping must not shift the picture.
    EXPECT_EQ(row({0, 0, 2, 1}, {-2, 0, 2, 1}, 4), "bb..");   // left half falls off the plane
    EXPECT_EQ(row({0, 0, 2, 1}, {2, 0, 6, 1}, 4), "..rr");    // right half falls off the plane
    EXPECT_EQ(row({0, 0, 2, 1}, {0, 0, 1, 1}, 4), "b...");    // shrink: the centre 1.0 lies on the second pixel
    // Pixels 0 and 1 map to source column 1. Pixels 2 and 3 map to column 2, which a two-pixel
    // image does not have, so they are skipped and not filled with the edge colour.
    EXPECT_EQ(row({1, 0, 3, 1}, {0, 0, 4, 1}, 4), "bb..");    // source rectangle beyond the image draws nothing there
}

TEST_F(CmsTest, VerticalStretchAndMirrorFollowTheRows) {
    Dither zero(1, 1, {0});
    // Top row red, bottom row blue, stored bottom-up.
    Image img = MakeImage(1, 2, 24, CMS_BI_RGB, {}, {255, 0, 0, 0, 0, 0, 255, 0});
    // The vertical counterpart of the row helper: it reads only the first pixel of each of four
    // lines. K is tested first, so unexpected black would show as its own letter and not pass for
    // a colour.
    auto column = [&](RECTL dst) {
        Planes planes(8, 4);
        RECTL src{0, 0, 1, 2};
        cms.stretch(nullptr, img.bits.data(), img.header.data(), &src, &dst, &planes.desc, nullptr, &zero.rec, 0);
        std::string s;
        for (LONG y = 0; y < 4; ++y) s += planes.Bit(3, 0, y) ? 'K' : planes.Bit(1, 0, y) && planes.Bit(2, 0, y) ? 'r' : planes.Bit(0, 0, y) ? 'b' : '.';
        return s;
    };
    EXPECT_EQ(column({0, 0, 1, 4}), "rrbb");
    EXPECT_EQ(column({0, 4, 1, 0}), "bbrr");
}

TEST_F(CmsTest, GrayConversionFillsKAloneFromTheLuminance) {
    // Gray 128 gives ink 127: a dot over threshold 126, none over 127.
    Dither d(2, 1, {126, 127});
    // The weights 77, 151 and 28 add up to 256, so an even gray keeps its level: 128 stays 128 and
    // the ink is 255 - 128 = 127.
    Image img = MakeImage(1, -1, 24, CMS_BI_RGB, {}, {128, 128, 128, 0});
    Planes planes(8, 1);
    planes.desc.planeCount = 1;
    // With one plane, K still sits at index 3, not at 0. The other pointers are null to show that
    // the gray conversion does not need them.
    for (int p = 0; p < 3; ++p) planes.desc.plane[p] = nullptr;
    RECTL src{0, 0, 1, 1}, dst{0, 0, 4, 1};
    cms.gray(nullptr, img.bits.data(), img.header.data(), &src, &dst, &planes.desc, &dst, &d.rec, 0);
    // The matrix alternates 126 and 127, so pixels 0 and 2 get a dot. Pixels 4 to 7 lie outside
    // the four-pixel destination and stay 0.
    EXPECT_EQ(planes.data[3][0], 0b1010'0000);
    // Pure red: gray (77 x 255) >> 8 = 76, ink 179.
    Dither d2(2, 1, {178, 179});
    Image red = MakeImage(1, -1, 24, CMS_BI_RGB, {}, {0, 0, 255, 0});
    Planes p2(8, 1);
    p2.desc.planeCount = 1;
    // Unlike in the first half, the C, M and Y pointers stay set, so the check that they are
    // untouched below has something to prove.
    EXPECT_EQ(cms.gray(nullptr, red.bits.data(), red.header.data(), &src, &dst, &p2.desc, &dst, &d2.rec, 0),
              DWORD(CMS_INK_K));
    EXPECT_EQ(p2.data[3][0], 0b1010'0000);
    EXPECT_EQ(p2.data[0][0], 0);  // gray never touches C, M, Y
}

TEST_F(CmsTest, UnusableCallsDrawNothingAndAnswerNoInk) {
    Dither zero(1, 1, {0});
    // The image is black and the threshold 0, so any of these calls that did draw would leave K
    // dots for the last check to find.
    Image img = MakeImage(1, -1, 24, CMS_BI_RGB, {}, {0, 0, 0, 0});
    Image badDepth = MakeImage(1, -1, 2, CMS_BI_RGB, {}, {0, 0, 0, 0});
    Image badCompression = MakeImage(1, -1, 24, 1 /* run-length */, {}, {0, 0, 0, 0});
    Planes planes(8, 1);
    // `empty` has equal left and right edges and so covers no pixel.
    RECTL src{0, 0, 1, 1}, dst{0, 0, 8, 1}, empty{3, 0, 3, 1};
    EXPECT_EQ(cms.stretch(nullptr, img.bits.data(), img.header.data(), &src, &dst, nullptr, &dst, &zero.rec, 0), 0u);
    EXPECT_EQ(cms.stretch(nullptr, img.bits.data(), img.header.data(), &src, &dst, &planes.desc, &dst, nullptr, 0), 0u);
    EXPECT_EQ(cms.stretch(nullptr, nullptr, img.header.data(), &src, &dst, &planes.desc, &dst, &zero.rec, 0), 0u);
    EXPECT_EQ(cms.stretch(nullptr, img.bits.data(), nullptr, &src, &dst, &planes.desc, &dst, &zero.rec, 0), 0u);
    EXPECT_EQ(cms.stretch(nullptr, badDepth.bits.data(), badDepth.header.data(), &src, &dst, &planes.desc, &dst,
                          &zero.rec, 0),
              0u);
    EXPECT_EQ(cms.stretch(nullptr, badCompression.bits.data(), badCompression.header.data(), &src, &dst,
                          &planes.desc, &dst, &zero.rec, 0),
              0u);
    EXPECT_EQ(cms.stretch(nullptr, img.bits.data(), img.header.data(), &src, &empty, &planes.desc, &dst, &zero.rec, 0),
              0u);
    // A row size smaller than the width says: only the pixels the row holds are written.
    Planes narrow(16, 2);
    narrow.desc.rowSize = 1;
    RECTL wide{0, 0, 16, 2};
    cms.stretch(nullptr, img.bits.data(), img.header.data(), &src, &wide, &narrow.desc, nullptr, &zero.rec, 0);
    EXPECT_EQ(narrow.data[3][0], 0xFF);
    EXPECT_EQ(narrow.data[3][1], 0xFF);  // row 1 of a 1-byte row
    EXPECT_EQ(narrow.data[3][2], 0x00);
    // Checked after all the refused calls, which share these planes: none of them may have left a
    // dot.
    for (auto& p : planes.data) EXPECT_EQ(p[0], 0);
}

TEST_F(CmsTest, TheLogRecordsEachConversion) {
    BYTE blob[4] = {};
    HCOLORTRANSFORM t = cms.copy(blob);
    Dither zero(1, 1, {0});
    Image img = MakeImage(1, -1, 24, CMS_BI_RGB, {}, {0, 0, 255, 0});
    Planes planes(8, 2);
    RECTL src{0, 0, 1, 1}, dst{0, 0, 8, 2};
    cms.stretch(t, img.bits.data(), img.header.data(), &src, &dst, &planes.desc, &dst, &zero.rec, 0);
    // The serial is asked from the module because its value depends on earlier copies. Red puts
    // dots in M and Y only, whose bits together make 0x0C.
    const std::string expected = "TranslateStretchRGBBitmapToBinary #" + std::to_string(cms.serialOf(t)) +
                                 " bpp=24 src=(0,0,1,1) dst=(0,0,8,2) clip=(0,0,8,2) planes=4 8x2 row=1 -> mask=0x0C";
    // The text is searched for within the whole log, so lines added by other calls do not matter.
    EXPECT_NE(cms.Log().find(expected), std::string::npos) << cms.Log();
    cms.free(t);
}

}  // namespace
