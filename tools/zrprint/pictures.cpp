// Pictures for the print host: PNG through libpng, and the portable bitmap formats (PBM, PGM,
// PPM, text and binary), each printed on a page of its own, fitted to the page.
#include <png.h>

#include <cctype>
#include <cstdio>

#include "printhost.h"
#include "zrjob/inputfile.h"

namespace zrprint {
namespace {

constexpr int kMaxSide = 20000;  // refuses pictures whose rows would not fit in memory sensibly

int RowBytes(int width) { return (width * 3 + 3) & ~3; }

bool SizeOk(long w, long h, std::string& error) {
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return error = "picture size out of range", false;
    return true;
}

// The picture's data must be there before its memory is taken: a header may announce far more
// than the file holds.
bool DataPresent(long w, long h, unsigned long long needed, size_t present, std::string& error) {
    if (needed <= present) return true;
    error = "picture data cut short: " + std::to_string(w) + " x " + std::to_string(h) + " pixels need at least " +
            std::to_string(needed) + " bytes, " + std::to_string(present) + " are there";
    return false;
}

// Deflate packs at most 1032 bytes into one; a PNG's rows take at least a filter byte and a bit a
// pixel, so its file bounds the size it can hold.
constexpr unsigned long long kDeflateRatio = 1032;

bool LoadPng(const std::vector<BYTE>& d, Picture& pic, std::string& error) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, d.data(), d.size())) return error = img.message, false;
    img.format = PNG_FORMAT_BGR;
    const unsigned long long leastRaw = (unsigned long long)img.height * (1 + (img.width + 7ull) / 8);
    if (!SizeOk(long(img.width), long(img.height), error) ||
        !DataPresent(long(img.width), long(img.height), (leastRaw + kDeflateRatio - 1) / kDeflateRatio, d.size(), error)) {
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

// Skips the white space and comments of a portable bitmap.
void SkipBlanks(const std::vector<BYTE>& d, size_t& at) {
    for (;;) {
        while (at < d.size() && std::isspace(d[at])) ++at;
        if (at >= d.size() || d[at] != '#') return;
        while (at < d.size() && d[at] != '\n') ++at;
    }
}

// Reads the next header number of a portable bitmap, skipping white space and comments.
bool PnmNumber(const std::vector<BYTE>& d, size_t& at, long& v) {
    SkipBlanks(d, at);
    if (at >= d.size() || !std::isdigit(d[at])) return false;
    v = 0;
    while (at < d.size() && std::isdigit(d[at])) {
        v = v * 10 + (d[at++] - '0');
        if (v > 1000000) return false;
    }
    return true;
}

// Reads the next bit of a plain PBM: one character, 0 or 1, after white space and comments.
bool PnmBit(const std::vector<BYTE>& d, size_t& at, long& v) {
    SkipBlanks(d, at);
    if (at >= d.size() || (d[at] != '0' && d[at] != '1')) return false;
    v = d[at++] - '0';
    return true;
}

// The fewest bytes the samples of a w x h picture take: binary rows as they stand; plain text a
// character a bit, or a digit and a blank a sample (the last needs no blank).
unsigned long long LeastDataBytes(int kind, long w, long h, int channels, int bytes) {
    const unsigned long long pixels = (unsigned long long)w * (unsigned long long)h;
    if (kind == 4) return (unsigned long long)h * (((unsigned long long)w + 7) / 8);
    if (kind > 4) return pixels * (unsigned long long)channels * (unsigned long long)bytes;
    if (kind == 1) return pixels;
    return pixels * (unsigned long long)channels * 2 - 1;
}

bool LoadPnm(const std::vector<BYTE>& d, Picture& pic, std::string& error) {
    const int kind = d[1] - '0';  // 1..3 text, 4..6 binary; PBM, PGM, PPM
    size_t at = 2;
    long w = 0, h = 0, maxv = 1;
    if (!PnmNumber(d, at, w) || !PnmNumber(d, at, h)) return error = "bad header", false;
    if (kind % 3 != 1 && (!PnmNumber(d, at, maxv) || maxv < 1 || maxv > 65535)) return error = "bad maximum", false;
    if (!SizeOk(w, h, error)) return false;
    ++at;  // the single white space before binary data (text samples skip it as blank)
    const int channels = kind % 3 == 0 ? 3 : 1, bytes = maxv > 255 ? 2 : 1;
    const bool text = kind <= 3;
    if (!DataPresent(w, h, LeastDataBytes(kind, w, h, channels, bytes), d.size() > at ? d.size() - at : 0, error))
        return false;
    pic.width = int(w);
    pic.height = int(h);
    pic.bgr.assign(size_t(RowBytes(pic.width)) * size_t(h), 255);
    size_t textAt = at - 1;
    auto sample = [&](long& v) -> bool {
        if (kind == 1) return PnmBit(d, textAt, v);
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
    std::vector<BYTE> d;
    if (zrjob::ReadInputFile(path, zrjob::kMaxInputFile, d, error) != zrjob::InputResult::kRead) return false;
    if (d.size() >= 8 && png_sig_cmp(d.data(), 0, 8) == 0) return LoadPng(d, pic, error);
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
