// Pictures for the print host: PNG through libpng, and the portable bitmap formats (PBM, PGM,
// PPM, text and binary), each printed on a page of its own, fitted to the page.
#include <png.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "printhost.h"

namespace zrprint {
namespace {

constexpr int kMaxSide = 20000;  // refuses pictures whose rows would not fit in memory sensibly

int RowBytes(int width) { return (width * 3 + 3) & ~3; }

bool SizeOk(int w, int h, std::string& error) {
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return error = "picture size out of range", false;
    return true;
}

bool LoadPng(const std::string& path, Picture& pic, std::string& error) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return error = img.message, false;
    img.format = PNG_FORMAT_BGR;
    if (!SizeOk(int(img.width), int(img.height), error)) {
        png_image_free(&img);
        return false;
    }
    pic.width = int(img.width);
    pic.height = int(img.height);
    pic.bgr.assign(size_t(RowBytes(pic.width)) * size_t(pic.height), 0);
    const png_color white{255, 255, 255};  // transparent parts print as paper
    if (!png_image_finish_read(&img, &white, pic.bgr.data(), RowBytes(pic.width), nullptr)) {
        error = img.message;
        png_image_free(&img);
        return false;
    }
    return true;
}

// Reads the next header number of a portable bitmap, skipping white space and comments.
bool PnmNumber(const std::vector<BYTE>& d, size_t& at, long& v) {
    for (;;) {
        while (at < d.size() && std::isspace(d[at])) ++at;
        if (at < d.size() && d[at] == '#') {
            while (at < d.size() && d[at] != '\n') ++at;
            continue;
        }
        break;
    }
    if (at >= d.size() || !std::isdigit(d[at])) return false;
    v = 0;
    while (at < d.size() && std::isdigit(d[at])) {
        v = v * 10 + (d[at++] - '0');
        if (v > 1000000) return false;
    }
    return true;
}

bool LoadPnm(const std::vector<BYTE>& d, Picture& pic, std::string& error) {
    const int kind = d[1] - '0';  // 1..3 text, 4..6 binary; PBM, PGM, PPM
    size_t at = 2;
    long w = 0, h = 0, maxv = 1;
    if (!PnmNumber(d, at, w) || !PnmNumber(d, at, h)) return error = "bad header", false;
    if (kind % 3 != 1 && (!PnmNumber(d, at, maxv) || maxv < 1 || maxv > 65535)) return error = "bad maximum", false;
    if (!SizeOk(int(w), int(h), error)) return false;
    ++at;  // the single white space before binary data
    pic.width = int(w);
    pic.height = int(h);
    pic.bgr.assign(size_t(RowBytes(pic.width)) * size_t(h), 255);
    const int channels = kind % 3 == 0 ? 3 : 1, bytes = maxv > 255 ? 2 : 1;
    const bool text = kind <= 3;
    size_t textAt = at - 1;
    auto sample = [&](long& v) -> bool {
        if (text) return PnmNumber(d, textAt, v) && v <= maxv;
        if (at + size_t(bytes) > d.size()) return false;
        v = bytes == 2 ? (d[at] << 8 | d[at + 1]) : d[at];
        at += size_t(bytes);
        return v <= maxv;
    };
    for (long y = 0; y < h; ++y) {
        BYTE* row = &pic.bgr[size_t(y) * size_t(RowBytes(pic.width))];
        for (long x = 0; x < w; ++x) {
            BYTE rgb[3];
            if (kind == 4) {  // binary PBM: 8 pixels a byte, rows padded, 1 is black
                const size_t byte = at + size_t(y) * size_t((w + 7) / 8) + size_t(x / 8);
                if (byte >= d.size()) return error = "picture data cut short", false;
                rgb[0] = rgb[1] = rgb[2] = (d[byte] >> (7 - x % 8)) & 1 ? 0 : 255;
            } else {
                for (int c = 0; c < channels; ++c) {
                    long v = 0;
                    if (!sample(v)) return error = "picture data cut short or out of range", false;
                    rgb[c] = kind == 1 ? (v ? 0 : 255) : BYTE(v * 255 / maxv);
                }
                if (channels == 1) rgb[1] = rgb[2] = rgb[0];
            }
            row[3 * x] = rgb[2];
            row[3 * x + 1] = rgb[1];
            row[3 * x + 2] = rgb[0];
        }
    }
    return true;
}

}  // namespace

bool LoadPicture(const std::string& path, Picture& pic, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return error = "cannot open", false;
    const std::vector<BYTE> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (d.size() >= 8 && png_sig_cmp(d.data(), 0, 8) == 0) return LoadPng(path, pic, error);
    if (d.size() >= 3 && d[0] == 'P' && d[1] >= '1' && d[1] <= '6') return LoadPnm(d, pic, error);
    return error = "not a PNG, PPM, PGM or PBM picture", false;
}

BITMAPINFO PictureInfo(const Picture& pic) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = pic.width;
    bi.bmiHeader.biHeight = -pic.height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    return bi;
}

void DrawPicture(HDC dc, const Picture& pic) {
    const int pw = GetDeviceCaps(dc, HORZRES), ph = GetDeviceCaps(dc, VERTRES);
    // Fitted to the page with its proportions kept, centred.
    long long dw = pw, dh = (long long)pw * pic.height / pic.width;
    if (dh > ph) {
        dh = ph;
        dw = (long long)ph * pic.width / pic.height;
    }
    const BITMAPINFO bi = PictureInfo(pic);
    StretchDIBits(dc, int((pw - dw) / 2), int((ph - dh) / 2), int(dw), int(dh), 0, 0, pic.width, pic.height,
                  pic.bgr.data(), &bi, DIB_RGB_COLORS, 0x00CC0020);
}

}  // namespace zrprint
