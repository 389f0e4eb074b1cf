// PNG files read back with libpng.
#include <png.h>

#include "zr/pngread.h"

namespace zr::test {

// Decodes a PNG with libpng's simplified calls: the first reads the size, the second fills tightly
// packed RGB rows. Width and height are set only on success.
std::vector<BYTE> ReadPngRgb(const std::string& path, unsigned* width, unsigned* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<BYTE> px(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) return {};
    *width = image.width, *height = image.height;
    return px;
}

}  // namespace zr::test
