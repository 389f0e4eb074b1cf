// The inspector's pictures: one PBM per plane, one colour PNG per page.
#include "zrjob/jobparse.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace zrjob {

namespace {

// Writes decoded 1-bit planes as PBM files and merges up to four of them into an RGB PNG, at full
// size or reduced by averaging. Both previews get their size from PageSize and hand WriteRgbPng a
// callback that fills one row at a time, so the whole colour picture is never held in memory. A
// null plane, or the area past a smaller plane's edge, counts as having no ink. The file handle is
// closed on every return path by its owner.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The leftmost pixel is the top bit of its byte: x = 10 is in byte 1 under the mask 0x20. The
// range test lets planes of different sizes share one page.
bool Ink(const Bitmap* b, uint32_t x, uint32_t y) {
    if (!b || x >= b->width || y >= b->height) return false;
    return (b->bits[size_t(y) * b->rowBytes + x / 8] >> (7 - x % 8)) & 1;
}

// White less the inks: cyan takes red, magenta green, yellow blue, black all three.
void PreviewRow(const std::array<const Bitmap*, 4>& planes, uint32_t y, std::vector<png_byte>& row) {
    // The pixel count comes from the buffer, so the row must hold exactly three bytes per pixel of
    // the page.
    const size_t width = row.size() / 3;
    for (uint32_t x = 0; x < width; ++x) {
        const bool k = Ink(planes[3], x, y);
        row[3 * x + 0] = (k || Ink(planes[0], x, y)) ? 0 : 255;
        row[3 * x + 1] = (k || Ink(planes[1], x, y)) ? 0 : 255;
        row[3 * x + 2] = (k || Ink(planes[2], x, y)) ? 0 : 255;
    }
}

}  // namespace

bool WritePbm(const std::string& path, const Bitmap& bitmap, std::string& error) {
    File f(std::fopen(path.c_str(), "wb"));
    if (!f) {
        error = "cannot create " + path;
        return false;
    }
    // P4 packs pixels from the top bit down with 1 as black, the same as Bitmap, so the rows go
    // out without conversion.
    std::fprintf(f.get(), "P4\n%u %u\n", bitmap.width, bitmap.height);
    // P4 rows have no padding beyond the last byte (13 pixels take 2 bytes), while rowBytes is
    // only the step from row to row in memory.
    const size_t row = (bitmap.width + 7) / 8;
    for (uint32_t y = 0; y < bitmap.height; ++y)
        std::fwrite(bitmap.bits.data() + size_t(y) * bitmap.rowBytes, 1, row, f.get());
    if (std::ferror(f.get())) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

namespace {

// Writes a PNG of 8-bit RGB rows, each made by row(y, bytes), with the fastest deflate: previews
// are looked at, not archived, and a page at full resolution is tens of megapixels.
template <class RowMaker>
bool WriteRgbPng(const std::string& path, uint32_t width, uint32_t height, RowMaker&& makeRow, std::string& error) {
    File f(std::fopen(path.c_str(), "wb"));
    if (!f) {
        error = "cannot create " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // If the first allocation failed, info is null too, so one test covers both.
    // png_destroy_write_struct accepts a pointer to a null struct.
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory for " + path;
        return false;
    }
    // The buffer is built before setjmp: libpng reports errors by longjmp, which must not jump
    // over the destructor of an object created after that point.
    std::vector<png_byte> row(size_t(width) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "cannot write " + path;
        return false;
    }
    png_init_io(png, f.get());
    png_set_compression_level(png, 1);
    // Naming a single filter spares libpng from choosing one for each row. Sub stores the
    // difference from the pixel to the left, so flat areas become runs of zeros that even level 1
    // packs well.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y) {
        makeRow(y, row);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The page's size: that of its largest plane.
bool PageSize(const std::array<const Bitmap*, 4>& planes, const std::string& path, uint32_t& width,
              uint32_t& height, std::string& error) {
    // Planes of 4960 x 7016 and 4960 x 7168 give a page of 4960 x 7168. A zero side is refused
    // because PNG does not allow one.
    width = height = 0;
    for (const Bitmap* b : planes)
        if (b) width = std::max(width, b->width), height = std::max(height, b->height);
    if (width == 0 || height == 0) {
        error = "nothing to draw for " + path;
        return false;
    }
    return true;
}

// Byte j of row y of a plane, with the bits beyond its width or height clear.
uint8_t PlaneByte(const Bitmap* b, uint32_t y, size_t j) {
    // The test on j also keeps the subtraction below from wrapping. With a width of 13, byte 1 has
    // 5 used bits and is masked with 0xF8.
    if (!b || y >= b->height || j >= (size_t(b->width) + 7) / 8) return 0;
    uint8_t v = b->bits[size_t(y) * b->rowBytes + j];
    const uint32_t used = b->width - uint32_t(j) * 8;
    if (used < 8) v &= uint8_t(0xFF << (8 - used));
    return v;
}

// Built at compile time: the entry for 0xB0 is 3.
constexpr std::array<uint8_t, 256> kBitCount = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[size_t(i)] = uint8_t((i & 1) + ((i >> 1) & 1) + ((i >> 2) & 1) + ((i >> 3) & 1) +
                                                       ((i >> 4) & 1) + ((i >> 5) & 1) + ((i >> 6) & 1) + ((i >> 7) & 1));
    return t;
}();

// Set bits of row bits [x0, x1).
uint32_t CountBits(const std::vector<uint8_t>& row, uint32_t x0, uint32_t x1) {
    // Goes byte by byte, masking the ends. For [5, 18) the masks are 0x07, 0xFF and 0xC0.
    uint32_t n = 0;
    while (x0 < x1) {
        const uint32_t j = x0 / 8, first = x0 % 8, end = std::min<uint32_t>(8, first + (x1 - x0));
        const uint8_t mask = uint8_t((0xFF >> first) & (0xFF << (8 - end)));
        n += kBitCount[row[j] & mask];
        x0 += end - first;
    }
    return n;
}

}  // namespace

bool WritePreviewPng(const std::string& path, const std::array<const Bitmap*, 4>& planes, std::string& error) {
    uint32_t width = 0, height = 0;
    if (!PageSize(planes, path, width, height, error)) return false;
    return WriteRgbPng(
        path, width, height, [&](uint32_t y, std::vector<png_byte>& row) { PreviewRow(planes, y, row); }, error);
}

bool WriteReducedPreviewPng(const std::string& path, const std::array<const Bitmap*, 4>& planes, uint32_t boxX,
                            uint32_t boxY, std::string& error) {
    uint32_t width = 0, height = 0;
    if (!PageSize(planes, path, width, height, error)) return false;
    // A box side of 0 becomes 1, as both are divisors below.
    boxX = std::max(boxX, 1u), boxY = std::max(boxY, 1u);
    // Rounded up so that a partial block still gets a pixel: 4961 pixels in boxes of 8 give 621,
    // the last covering a single column.
    const uint32_t outWidth = (width + boxX - 1) / boxX, outHeight = (height + boxY - 1) / boxY;
    const size_t bytes = (size_t(width) + 7) / 8;
    // Per channel, a row of the page with a bit set where the channel is dark there.
    std::array<std::vector<uint8_t>, 3> dark;
    for (auto& d : dark) d.assign(bytes + 1, 0);
    std::vector<uint32_t> count(size_t(outWidth) * 3);
    return WriteRgbPng(
        path, outWidth, outHeight,
        [&](uint32_t oy, std::vector<png_byte>& row) {
            // The counts live outside the callback and are reused, so each output row must start
            // from zero.
            std::fill(count.begin(), count.end(), 0u);
            const uint32_t y0 = oy * boxY, y1 = std::min(height, y0 + boxY);
            for (uint32_t y = y0; y < y1; ++y) {
                for (size_t j = 0; j < bytes; ++j) {
                    const uint8_t k = PlaneByte(planes[3], y, j);
                    // Black is merged by OR before counting, so a pixel with both black and cyan
                    // ink counts once as dark in red.
                    for (int c = 0; c < 3; ++c) dark[size_t(c)][j] = uint8_t(k | PlaneByte(planes[size_t(c)], y, j));
                }
                // True for box widths 1, 2, 4 and 8, where no block straddles two bytes.
                if (8 % boxX == 0) {
                    // Blocks that share out whole bytes: each byte's groups of bits counted by table
                    // (bits beyond the page are clear, so the last byte needs no care).
                    const uint32_t perByte = 8 / boxX, groupMask = (1u << boxX) - 1;
                    // With boxX 2 a byte has four groups: 0xB4 (10 11 01 00) adds 1, 2, 1 and 0.
                    // The test on ox drops groups that lie wholly past the page's right edge.
                    for (size_t j = 0; j < bytes; ++j)
                        for (uint32_t g = 0, ox = uint32_t(j) * perByte; g < perByte && ox < outWidth; ++g, ++ox)
                            for (int c = 0; c < 3; ++c)
                                count[3 * size_t(ox) + size_t(c)] +=
                                    kBitCount[(dark[size_t(c)][j] >> (8 - (g + 1) * boxX)) & groupMask];
                } else {
                    // Other widths, such as 3 or 16, have blocks that cross byte borders, so each
                    // block's bits are counted as a range.
                    for (uint32_t ox = 0; ox < outWidth; ++ox) {
                        const uint32_t x0 = ox * boxX, x1 = std::min(width, x0 + boxX);
                        for (int c = 0; c < 3; ++c)
                            count[3 * size_t(ox) + size_t(c)] += CountBits(dark[size_t(c)], x0, x1);
                    }
                }
            }
            for (uint32_t ox = 0; ox < outWidth; ++ox) {
                // Edge blocks divide by the pixels they really have: a 10-pixel row in boxes of 4
                // ends with a block 2 wide. n is at least 1, since each block starts inside the
                // page.
                const uint32_t n = (std::min(width, ox * boxX + boxX) - ox * boxX) * (y1 - y0);
                for (int c = 0; c < 3; ++c) {
                    const uint32_t light = n - count[3 * size_t(ox) + size_t(c)];
                    // Adding n / 2 rounds to nearest: 16 dark pixels of 64 leave 48 light, and
                    // (12240 + 32) / 64 gives 191.
                    row[3 * size_t(ox) + size_t(c)] = png_byte((255 * light + n / 2) / n);
                }
            }
        },
        error);
}

}  // namespace zrjob
