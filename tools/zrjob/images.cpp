// The inspector's pictures: one PBM per plane, one colour PNG per page.
#include "zrjob/jobparse.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace zrjob {

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool Ink(const Bitmap* b, uint32_t x, uint32_t y) {
    if (!b || x >= b->width || y >= b->height) return false;
    return (b->bits[size_t(y) * b->rowBytes + x / 8] >> (7 - x % 8)) & 1;
}

// White less the inks: cyan takes red, magenta green, yellow blue, black all three.
void PreviewRow(const std::array<const Bitmap*, 4>& planes, uint32_t y, std::vector<png_byte>& row) {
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
    std::fprintf(f.get(), "P4\n%u %u\n", bitmap.width, bitmap.height);
    const size_t row = (bitmap.width + 7) / 8;
    for (uint32_t y = 0; y < bitmap.height; ++y)
        std::fwrite(bitmap.bits.data() + size_t(y) * bitmap.rowBytes, 1, row, f.get());
    if (std::ferror(f.get())) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool WritePreviewPng(const std::string& path, const std::array<const Bitmap*, 4>& planes, std::string& error) {
    uint32_t width = 0, height = 0;
    for (const Bitmap* b : planes)
        if (b) width = std::max(width, b->width), height = std::max(height, b->height);
    if (width == 0 || height == 0) {
        error = "nothing to draw for " + path;
        return false;
    }
    File f(std::fopen(path.c_str(), "wb"));
    if (!f) {
        error = "cannot create " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory for " + path;
        return false;
    }
    std::vector<png_byte> row(size_t(width) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "cannot write " + path;
        return false;
    }
    png_init_io(png, f.get());
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y) {
        PreviewRow(planes, y, row);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace zrjob
