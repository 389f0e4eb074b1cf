/*
 * Builds and takes down the page that the drawing tests draw on, and gives them ways to put ink on
 * it and read it back. SetUp makes a small page and a brush inking every plane; a test may call
 * Page again for another geometry. Planes hold one bit per pixel, the leftmost in the top bit, in
 * rows of bytesPerLine bytes, and the ink helpers share that layout. The dither records and the
 * brush object point into the fixture itself, whereas planes, cached brush and transforms are
 * released in TearDown.
 */
#include "drawfixture.h"

#include <dlfcn.h>

#include <cstring>

#include "platform.h"
#include "zrmod/cmstest.h"

namespace zr::test {

void DrawTest::SetUp() {
    JobStreamTest::SetUp();
    Page(600, 0, 128, 64);
    Solid(brush_, 0xF, 0x123456);
    bo_ = BRUSHOBJ{0xFFFFFFFF, &brush_.rb, 0};
}

void DrawTest::TearDown() {
    // The transforms must be freed before the module is closed, because the function that frees
    // them lives in it. They stay null when no module was bound, and then that function is not
    // called.
    for (BYTE*& pl : p_->planes) RdFreeMemAndClear(pl);
    RdFreeMemAndClear(p_->rotBuf);  // the PDEV's disable frees it; this PDEV is never enabled
    p_->rotSize = 0;
    FreeBrushCache(p_);
    if (p_->xformA) p_->pfnFreeColorTransform(p_->xformA);
    if (p_->xformB) p_->pfnFreeColorTransform(p_->xformB);
    p_->xformA = p_->xformB = nullptr;
    // The records are blanked and not deleted, since their matrices point at threshold_, a member
    // of the fixture and not an allocation.
    for (DitherRecord& r : p_->dither) r = DitherRecord{};
    JobStreamTest::TearDown();
    if (cms_) dlclose(cms_);
}

void DrawTest::Page(SHORT dpi, SHORT resOption, LONG width, LONG lines) {
    // Frees the planes of an earlier call first, so that Page can be called repeatedly without
    // leaking them.
    for (BYTE*& pl : p_->planes) RdFreeMemAndClear(pl);
    Geometry(dpi, resOption, width, lines);
    p_->pageSize = SIZEL{width, lines};
    for (BYTE*& pl : p_->planes) pl = static_cast<BYTE*>(RdAllocMem(ULONG(p_->pageLines * p_->bytesPerLine)));
    // Eight repeats of the one-pixel matrix make a tile row of exactly one byte.
    p_->repeatColor = p_->repeatMono = kTimes;
    for (DitherRecord& r : p_->dither) {
        r.mode = 1;
        for (DitherPlane& pl : r.plane) {
            pl = DitherPlane{1, 1, 0, 0, 1, 0, threshold_.data()};
        }
    }
    so_ = SURFOBJ{};
    so_.dhpdev = reinterpret_cast<DHPDEV>(p_);
    so_.iType = STYPE_DEVICE;
    so_.sizlBitmap = SIZEL{width, lines};
}

void DrawTest::Clear() {
    for (BYTE* pl : p_->planes) std::memset(pl, 0, size_t(p_->pageLines * p_->bytesPerLine));
}

DrawTest::PlaneCopy DrawTest::StripeThePage() {
    // Ink is added to what the page holds, and the page must be at least 40 x 16. Pixel (0, 0)
    // gets both inks, (1, 0) only black and (3, 1) only cyan.
    for (LONG y = 0; y < 16; ++y)
        for (LONG x = 0; x < 40; ++x) {
            if (x % 3 == 0) SetInk(PLANE_C, x, y);
            if (y % 2 == 0) SetInk(PLANE_K, x, y);
        }
    PlaneCopy copy;
    for (int i = 0; i < 4; ++i) copy[i].assign(p_->planes[i], p_->planes[i] + p_->pageLines * p_->bytesPerLine);
    return copy;
}

// Uses the current bytesPerLine, so a copy can be read only until Page changes the geometry.
// Unlike Ink, it does not check the position.
bool DrawTest::InkIn(const PlaneCopy& planes, int plane, LONG x, LONG y) const {
    return (planes[size_t(plane)][size_t(y * p_->bytesPerLine + x / 8)] >> (7 - x % 8)) & 1;
}

bool DrawTest::Ink(int plane, LONG x, LONG y) const {
    if (x < 0 || y < 0 || x >= p_->pageWidthPx || y >= p_->pageLines) return false;
    return (p_->planes[plane][y * p_->bytesPerLine + x / 8] >> (7 - x % 8)) & 1;
}

void DrawTest::SetInk(int plane, LONG x, LONG y) {
    p_->planes[plane][y * p_->bytesPerLine + x / 8] |= BYTE(0x80 >> (x % 8));
}

std::vector<std::pair<LONG, LONG>> DrawTest::Inked(int plane) const {
    std::vector<std::pair<LONG, LONG>> out;
    for (LONG y = 0; y < p_->pageLines; ++y)
        for (LONG x = 0; x < p_->pageWidthPx; ++x)
            if (Ink(plane, x, y)) out.emplace_back(x, y);
    return out;
}

void DrawTest::Solid(HandBrush& b, unsigned planes, ULONG color) {
    b = HandBrush{};
    b.rb.value = BRUSH_SOLID | color;
    for (int i = 0; i < 4; ++i) {
        // Offsets count from the start of the brush: plane i has its 8 bytes at tiles + 8 * i.
        b.rb.tileOffset[i] = ULONG(offsetof(HandBrush, tiles) + 8 * i);
        b.rb.level[i] = (planes >> i) & 1 ? 255 : 0;
        std::memset(b.tiles[i], (planes >> i) & 1 ? 0xFF : 0x00, 8);
        // The use mask sits one bit above the plane number: planes 0x9, C and K, give 2 + 16 = 18.
        if ((planes >> i) & 1) b.rb.planeUse |= 2u << i;
    }
}

void DrawTest::SeedSolidCache(ULONG c, unsigned planes) {
    FreeBrushCache(p_);
    // Allocated and not taken from a member, because FreeBrushCache will release it.
    auto* b = static_cast<HandBrush*>(RdAllocMem(sizeof(HandBrush)));
    ASSERT_NE(b, nullptr);
    Solid(*b, planes, c);
    p_->brushCache = reinterpret_cast<BYTE*>(b);
    p_->brushCacheSize = sizeof(HandBrush);
    p_->brushCacheColor = LONG(c);
}

void DrawTest::BindColourModule() {
    std::string path = std::string(ZR_BIN_DIR) + "/ZRVACMSK.so";
    cms_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(cms_, nullptr) << dlerror();
    auto sym = [&](const char* n) { return dlsym(cms_, n); };
    p_->pfnTranslateStretchRGBBitmapToBinary =
        reinterpret_cast<PFN_TranslateStretchRGBBitmapToBinary>(sym("TranslateStretchRGBBitmapToBinary"));
    p_->pfnTranslateStretchRGBBitmapToGrayBinary =
        reinterpret_cast<PFN_TranslateStretchRGBBitmapToGrayBinary>(sym("TranslateStretchRGBBitmapToGrayBinary"));
    p_->pfnCopyColorTransformMToH = reinterpret_cast<PFN_CopyColorTransformMToH>(sym("CopyColorTransformMToH"));
    p_->pfnFreeColorTransform = reinterpret_cast<PFN_FreeColorTransform>(sym("FreeColorTransform"));
    ASSERT_TRUE(p_->pfnTranslateStretchRGBBitmapToBinary && p_->pfnCopyColorTransformMToH);
    p_->xformA = p_->pfnCopyColorTransformMToH(blobA_.data());
    p_->xformB = p_->pfnCopyColorTransformMToH(blobB_.data());
    // Clearing the log last keeps the transform copies made above out of what CmsLog returns.
    reinterpret_cast<PFN_ZrCmsClearCallLog>(sym("ZrCmsClearCallLog"))();
}

std::string DrawTest::CmsLog() {
    // Needs BindColourModule to have run, as the reader is looked up in the module it opened.
    auto read = reinterpret_cast<PFN_ZrCmsReadCallLog>(dlsym(cms_, "ZrCmsReadCallLog"));
    std::vector<char> buf(1 << 20);
    read(buf.data(), DWORD(buf.size()));
    return std::string(buf.data());
}

}  // namespace zr::test
