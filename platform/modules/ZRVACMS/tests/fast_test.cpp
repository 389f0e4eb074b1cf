// The module's stretching conversions against the reference they were first written as
// (reference.cpp, pixel by pixel): on every source format, stretch, mirror and clip case, every
// dither layout and both conversions, the planes and the ink mask come out bit for bit the same.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "reference.h"
#include "zr/testing.h"
#include "zrmod/cms.h"

namespace {

using Bytes = std::vector<BYTE>;

// One source layout for MakeImage: bpp sizes the palette and the rows, and the masks go into the
// header only when compression is CMS_BI_BITFIELDS.
struct Format {
    const char* name;
    int bpp;
    DWORD compression;
    std::array<DWORD, 3> masks;  // bit fields only
};

const Format kFormats[] = {
    {"1bpp", 1, CMS_BI_RGB, {}},
    {"4bpp", 4, CMS_BI_RGB, {}},
    {"8bpp", 8, CMS_BI_RGB, {}},
    {"8bpp marked", 8, CMS_BI_RGB_MARKED, {}},
    {"16bpp 555", 16, CMS_BI_RGB, {}},
    {"16bpp 565", 16, CMS_BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
    {"16bpp 4-4-4 fields", 16, CMS_BI_BITFIELDS, {0x0F00, 0x00F0, 0x000F}},
    {"24bpp", 24, CMS_BI_RGB, {}},
    {"24bpp marked", 24, CMS_BI_RGB_MARKED, {}},
    {"32bpp", 32, CMS_BI_RGB, {}},
    {"32bpp 10-bit fields", 32, CMS_BI_BITFIELDS, {0x3FF00000, 0x000FFC00, 0x000003FF}},
    {"32bpp fields, no blue", 32, CMS_BI_BITFIELDS, {0x000000FF, 0x0000FF00, 0}},
};

// A source image of random pixels, with a random palette where it has one. Few distinct values
// in some rows, so that runs of one colour occur as in real pictures.
struct Image {
    Bytes header;
    Bytes bits;
};

// Lays out the header as 40 fixed bytes, then either a palette or three masks, never both, since
// the bit field formats here have 16 or 32 bits per pixel.
Image MakeImage(const Format& f, LONG width, LONG height, std::mt19937& rng) {
    Image img;
    img.header.assign(40, 0);
    auto put32 = [&](size_t at, DWORD v) { std::memcpy(&img.header[at], &v, 4); };
    put32(0, 40);
    put32(4, DWORD(width));
    // A negative height keeps its two's complement bits through the cast, so it reads back
    // negative and marks the rows as stored top-down.
    put32(8, DWORD(height));
    img.header[12] = 1;
    img.header[14] = BYTE(f.bpp);
    put32(16, f.compression);
    // A palette has 2^bpp entries of four bytes: 4 << 8 makes 1024 bytes at 8bpp.
    if (f.bpp <= 8)
        for (int i = 0; i < (4 << f.bpp); ++i) img.header.push_back(BYTE(rng()));
    if (f.compression == CMS_BI_BITFIELDS)
        for (DWORD m : f.masks)
            for (int i = 0; i < 4; ++i) img.header.push_back(BYTE(m >> (8 * i)));
    const LONG rows = height < 0 ? -height : height;
    // Rows are padded to whole 32-bit units: 13 pixels at 24bpp are 312 bits, (312 + 31) / 32 = 10
    // units, so 40 bytes.
    const size_t rowSize = (size_t(width) * size_t(f.bpp) + 31) / 32 * 4;
    img.bits.resize(rowSize * size_t(rows));
    for (LONG y = 0; y < rows; ++y) {
        // Rows 1, 4, 7 and so on repeat one byte, which at 8, 16, 24 and 32 bits makes every pixel
        // of the row alike.
        const bool flat = y % 3 == 1;
        const BYTE run = BYTE(rng());
        for (size_t i = 0; i < rowSize; ++i) img.bits[size_t(y) * rowSize + i] = flat ? run : BYTE(rng());
    }
    return img;
}

// Right and bottom edges are exclusive, and a rectangle with its edges swapped asks for a mirrored
// picture. With rowSize 3 and width 40, a row has room for only 24 pixels.
struct Geometry {
    const char* name;
    RECTL src, dst;
    bool hasClip;
    RECTL clip;
    LONG width, lines, rowSize;  // planes; rowSize 0: (width + 7) / 8
};

// Source images are 13 x 9 pixels.
const Geometry kGeometries[] = {
    {"same size", {0, 0, 13, 9}, {0, 0, 13, 9}, true, {0, 0, 13, 9}, 16, 9, 0},
    {"enlarged 4x from an odd column", {0, 0, 13, 9}, {3, 1, 55, 37}, true, {3, 1, 55, 37}, 64, 40, 0},
    {"enlarged by 7/3", {0, 0, 13, 9}, {5, 2, 35, 23}, false, {}, 40, 24, 0},
    {"shrunk", {0, 0, 13, 9}, {1, 0, 6, 4}, true, {1, 0, 6, 4}, 8, 4, 0},
    {"mirrored across", {0, 0, 13, 9}, {45, 0, 1, 30}, true, {0, 0, 64, 30}, 64, 30, 0},
    {"mirrored down", {0, 0, 13, 9}, {2, 30, 40, 0}, true, {0, 0, 48, 30}, 48, 30, 0},
    {"source reversed both ways", {13, 9, 0, 0}, {0, 0, 26, 18}, true, {0, 0, 26, 18}, 32, 18, 0},
    {"source part of the image", {4, 2, 10, 7}, {7, 3, 31, 23}, true, {7, 3, 31, 23}, 40, 24, 0},
    {"source beyond the image", {-3, -2, 16, 12}, {0, 0, 38, 28}, true, {0, 0, 38, 28}, 40, 28, 0},
    {"clip inside", {0, 0, 13, 9}, {0, 0, 52, 36}, true, {9, 5, 43, 30}, 56, 36, 0},
    {"clip beyond the destination", {0, 0, 13, 9}, {10, 4, 40, 20}, true, {2, 0, 60, 26}, 64, 26, 0},
    {"clip reversed", {0, 0, 13, 9}, {0, 0, 40, 20}, true, {33, 17, 6, 3}, 40, 20, 0},
    {"destination off every edge", {0, 0, 13, 9}, {-9, -5, 70, 44}, true, {-20, -20, 90, 90}, 61, 37, 0},
    {"row holds fewer pixels than the width", {0, 0, 13, 9}, {0, 0, 40, 12}, false, {}, 40, 12, 3},
    {"wide rows", {0, 0, 13, 9}, {0, 0, 200, 3}, true, {0, 0, 200, 3}, 203, 3, 0},
    {"empty clip", {0, 0, 13, 9}, {0, 0, 26, 18}, true, {5, 5, 5, 9}, 32, 18, 0},
};

// Where rowSize exceeds width, the bytes past width are padding; MakeDither fills them with random
// values too, so reading one as a threshold would change the output.
struct DitherLayout {
    const char* name;
    DWORD width, height, rowSize;
    bool oneUnused;  // plane M without a matrix
};

const DitherLayout kDithers[] = {
    {"1x1", 1, 1, 1, false},
    {"5x3 in rows of 7", 5, 3, 7, true},
    {"16x16", 16, 16, 16, false},
    {"3x40", 3, 40, 3, false},
};

// rec points into matrices. Moving a Dither keeps those buffers, but a copy's rec would still
// point into the original.
struct Dither {
    std::array<Bytes, 4> matrices;
    DitherRecord rec{};
};

Dither MakeDither(const DitherLayout& l, std::mt19937& rng) {
    Dither d;
    d.rec.mode = 1;
    for (int p = 0; p < 4; ++p) {
        Bytes& m = d.matrices[size_t(p)];
        m.resize(size_t(l.rowSize) * l.height);
        for (BYTE& t : m) t = BYTE(rng());
        // Dots need ink > threshold, so at 0 any ink at all makes a dot and at 255 none does. In
        // the 1x1 layout both writes hit the same byte, which ends at 255, so that layout never
        // inks.
        m[0] = 0;  // the extremes, which decide every pixel alone
        m.back() = 255;
        // Phases run from 0 to 49, beyond the width and height of every matrix in kDithers, so the
        // wrap-around is exercised as well.
        d.rec.plane[p] = {l.width, l.height, DWORD(rng() % 50), DWORD(rng() % 50), l.rowSize, 0, m.data()};
        if (l.oneUnused && p == CMS_PLANE_M) d.rec.plane[p] = {};
    }
    return d;
}

// Planes full of random bits, so that a bit written or left alone wrongly shows.
struct Planes {
    // All four buffers are allocated and filled even when count is 1; only K's pointer is then
    // handed out, and the other three buffers must come back unchanged.
    Planes(const Geometry& g, int count, std::mt19937& rng) {
        const LONG rowSize = g.rowSize ? g.rowSize : (g.width + 7) / 8;
        for (Bytes& p : data) {
            p.resize(size_t(rowSize) * size_t(g.lines));
            for (BYTE& b : p) b = BYTE(rng());
        }
        desc = {g.width, g.lines, rowSize, count, 1, {}};
        for (int p = 0; p < 4; ++p)
            desc.plane[p] = count == 4 || p == CMS_PLANE_K ? data[size_t(p)].data() : nullptr;
    }
    std::array<Bytes, 4> data;
    // Its pointers refer to this object's data. A copied Planes still points at the original's
    // buffers until its user redirects them.
    PlaneDescriptor desc{};
};

// kColourIntoK runs the colour conversion with a single plane, which gets just the black share of
// the CMYK split; kGray fills that same plane from the weighted gray value instead.
enum class Mode { kColour, kColourIntoK, kColourWithoutY, kGray };
struct ModeCase {
    const char* name;
    Mode mode;
};
const ModeCase kModes[] = {{"colour", Mode::kColour},
                           {"colour into K alone", Mode::kColourIntoK},
                           {"colour, no Y plane", Mode::kColourWithoutY},
                           {"gray", Mode::kGray}};

// Reaches both conversions through the loaded module's exports, so the function pointers hold only
// from SetUp until FreeLibrary in TearDown.
class FastConversionTest : public zr::test::RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        module = LoadLibraryW(u"ZRVACMSK.DLL");
        ASSERT_NE(module, nullptr);
        stretch = ZrProc<PFN_TranslateStretchRGBBitmapToBinary>(
            GetProcAddress(module, "TranslateStretchRGBBitmapToBinary"));
        gray = ZrProc<PFN_TranslateStretchRGBBitmapToGrayBinary>(
            GetProcAddress(module, "TranslateStretchRGBBitmapToGrayBinary"));
        ASSERT_TRUE(stretch && gray);
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when module may still be null.
        if (module) FreeLibrary(module);
        RootTest::TearDown();
    }
    HMODULE module = nullptr;
    PFN_TranslateStretchRGBBitmapToBinary stretch = nullptr;
    PFN_TranslateStretchRGBBitmapToGrayBinary gray = nullptr;
};

// Runs 12 formats x 2 row orders x 16 geometries x 4 dither layouts x 4 modes, 6144 cases, and
// stops at the first mismatch, whose message names the case.
TEST_F(FastConversionTest, EveryFormatStretchClipAndDitherMatchesTheReferenceBitForBit) {
    // One fixed seed makes failures repeatable. The cases share the generator in loop order, so
    // inserting one changes the random data of all that follow.
    std::mt19937 rng(20240611);
    int compared = 0, inked = 0;
    for (const Format& f : kFormats)
        for (LONG height : {9, -9})
            for (const Geometry& g : kGeometries)
                for (const DitherLayout& l : kDithers)
                    for (const ModeCase& m : kModes) {
                        const std::string what = std::string(f.name) + (height < 0 ? " top-down, " : " bottom-up, ") +
                                                 g.name + ", " + l.name + ", " + m.name;
                        Image img = MakeImage(f, 13, height, rng);
                        Dither d = MakeDither(l, rng);
                        const int count = m.mode == Mode::kColour || m.mode == Mode::kColourWithoutY ? 4 : 1;
                        Planes fast(g, count, rng);
                        // Must come before the copy below, so that both sides lack the Y plane.
                        if (m.mode == Mode::kColourWithoutY) fast.desc.plane[CMS_PLANE_Y] = nullptr;
                        Planes ref = fast;
                        // The copy's descriptor still points into fast's buffers; without this
                        // both conversions would draw on the same memory and always agree. Null
                        // planes stay null.
                        for (int p = 0; p < 4; ++p)
                            if (fast.desc.plane[p]) ref.desc.plane[p] = ref.data[size_t(p)].data();
                        RECTL src = g.src, dst = g.dst, clip = g.clip;
                        RECTL* clipArg = g.hasClip ? &clip : nullptr;
                        const bool isGray = m.mode == Mode::kGray;
                        const DWORD got = isGray ? gray(nullptr, img.bits.data(), img.header.data(), &src, &dst,
                                                        &fast.desc, clipArg, &d.rec, 0)
                                                 : stretch(nullptr, img.bits.data(), img.header.data(), &src, &dst,
                                                           &fast.desc, clipArg, &d.rec, 0);
                        const DWORD want = cmsref::Stretch(img.bits.data(), img.header.data(), &g.src, &g.dst,
                                                           &ref.desc, clipArg, &d.rec, isGray);
                        ASSERT_EQ(got, want) << what;
                        // Compares buffers whose pointer was withheld too: they started equal, so
                        // any stray write by the module shows.
                        for (int p = 0; p < 4; ++p) ASSERT_EQ(fast.data[size_t(p)], ref.data[size_t(p)]) << what << ", plane " << p;
                        ++compared;
                        // The 1x1 layout and the empty clip always give 0, so at most 6144 x 3/4 x
                        // 15/16 = 4320 cases can count, still above the half asked for below.
                        inked += want != 0;
                    }
    // The cases drew something, not only nothing alike.
    EXPECT_GT(inked, compared / 2);
}

// A page-sized picture as the renderer hands it: 24 bits, enlarged four times, in bands of the
// page with their own clip, phases that differ per plane; with a small matrix and with one taller
// than the module keeps laid out whole.
TEST_F(FastConversionTest, APageInBandsMatchesTheReference) {
    const DitherLayout layouts[] = {{"64x64", 64, 64, 64, false}, {"48x1000 in rows of 50", 48, 1000, 50, true}};
    for (const DitherLayout& l : layouts) {
        std::mt19937 rng(7);
        const Format f{"24bpp", 24, CMS_BI_RGB_MARKED, {}};
        Image img = MakeImage(f, 301, -211, rng);
        Dither d = MakeDither(l, rng);
        // The destination is 1204 x 844, exactly four times the image. The planes are larger, so
        // three columns on either side and six lines at the bottom must keep their random bits.
        // The clip here stays empty because each band passes its own.
        const Geometry g{"page", {0, 0, 301, 211}, {3, 0, 1207, 844}, true, {}, 1210, 850, 0};
        Planes fast(g, 4, rng), ref = fast;
        for (int p = 0; p < 4; ++p) ref.desc.plane[p] = ref.data[size_t(p)].data();
        // Seven bands, the last from 768 to 896, past the 850 lines, so the plane's end has to cut
        // it. The dither phase counts from each band's top, so the matrix starts anew with every
        // band.
        for (LONG top = 0; top < 850; top += 128) {
            RECTL src = g.src, dst = g.dst, band{0, top, 1210, top + 128};
            const DWORD got =
                stretch(nullptr, img.bits.data(), img.header.data(), &src, &dst, &fast.desc, &band, &d.rec, 0);
            EXPECT_EQ(got, cmsref::Stretch(img.bits.data(), img.header.data(), &g.src, &g.dst, &ref.desc, &band,
                                           &d.rec, false))
                << l.name << ", band at " << top;
        }
        // The planes are compared once after all bands, so a difference here does not tell which
        // band caused it; the masks checked above are per band.
        for (int p = 0; p < 4; ++p) EXPECT_EQ(fast.data[size_t(p)], ref.data[size_t(p)]) << l.name << ", plane " << p;
    }
}

}  // namespace
