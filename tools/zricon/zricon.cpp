// zricon <picture> <out.ico>: writes one 32 x 32 icon (24-bit colour with its transparency mask).
// Pictures: "printer" (the status window class), "error" and "error-flash" (a red disc with a
// white cross and its inverse), "warning" and "warning-flash" (a yellow triangle with a black
// mark and its inverse).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 32;

struct Rgb {
    uint8_t r, g, b;
};
constexpr Rgb kRed{204, 0, 0}, kWhite{255, 255, 255}, kYellow{255, 204, 0}, kBlack{0, 0, 0}, kGrey{128, 128, 128},
    kDark{64, 64, 64}, kPaper{240, 240, 240};

// A picture: colour per pixel and whether the pixel belongs to it (else transparent).
struct Picture {
    Rgb px[kSize][kSize]{};
    bool on[kSize][kSize]{};
    void Set(int x, int y, Rgb c) {
        if (x < 0 || y < 0 || x >= kSize || y >= kSize) return;
        px[y][x] = c;
        on[y][x] = true;
    }
};

bool InDisc(int x, int y) {
    int dx = 2 * x - (kSize - 1), dy = 2 * y - (kSize - 1);
    return dx * dx + dy * dy <= (kSize - 2) * (kSize - 2);
}

// A cross of two diagonal bars through the centre.
bool OnCross(int x, int y) {
    bool inner = x >= 9 && x <= 22 && y >= 9 && y <= 22;
    return inner && (std::abs(x - y) <= 1 || std::abs(x + y - (kSize - 1)) <= 1);
}

// A triangle standing on the bottom edge, its tip at the top centre.
bool InTriangle(int x, int y) {
    if (y < 2 || y > 29) return false;
    int half = (y - 2) * 15 / 27;
    return std::abs(2 * x - (kSize - 1)) <= 2 * half + 1;
}

bool OnMark(int x, int y) { return (x == 15 || x == 16) && ((y >= 11 && y <= 21) || (y >= 24 && y <= 26)); }

Picture Error(bool flash) {
    Picture p;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (InDisc(x, y)) p.Set(x, y, OnCross(x, y) != flash ? kWhite : kRed);
    return p;
}

Picture Warning(bool flash) {
    Picture p;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (InTriangle(x, y)) p.Set(x, y, OnMark(x, y) != flash ? kBlack : kYellow);
    return p;
}

Picture Printer() {
    Picture p;
    for (int y = 4; y < 14; ++y)
        for (int x = 9; x < 23; ++x) p.Set(x, y, kPaper);  // the sheet going in
    for (int y = 12; y < 26; ++y)
        for (int x = 3; x < 29; ++x) p.Set(x, y, y < 14 || y > 23 || x < 5 || x > 26 ? kDark : kGrey);
    for (int y = 22; y < 30; ++y)
        for (int x = 8; x < 24; ++x) p.Set(x, y, kWhite);  // the printed sheet
    for (int x = 23; x < 26; ++x) p.Set(x, 16, kYellow);  // the status lamp
    return p;
}

void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// The icon file: its directory of one image, then the image's DIB (colour rows, then the mask
// rows, both bottom-up, twice the height in the header).
std::vector<uint8_t> IconFile(const Picture& p) {
    const uint32_t colourStride = kSize * 3, maskStride = 4;
    const uint32_t imageSize = 40 + (colourStride + maskStride) * kSize;
    std::vector<uint8_t> f;
    Put16(f, 0), Put16(f, 1), Put16(f, 1);
    f.insert(f.end(), {uint8_t(kSize), uint8_t(kSize), 0, 0});
    Put16(f, 1), Put16(f, 24), Put32(f, imageSize), Put32(f, 6 + 16);
    Put32(f, 40), Put32(f, kSize), Put32(f, 2 * kSize), Put16(f, 1), Put16(f, 24);
    for (int i = 0; i < 6; ++i) Put32(f, 0);
    for (int y = kSize - 1; y >= 0; --y)
        for (int x = 0; x < kSize; ++x) {
            Rgb c = p.on[y][x] ? p.px[y][x] : kBlack;
            f.insert(f.end(), {c.b, c.g, c.r});
        }
    for (int y = kSize - 1; y >= 0; --y) {
        uint32_t bits = 0;
        for (int x = 0; x < kSize; ++x)
            if (!p.on[y][x]) bits |= 0x80000000u >> x;
        f.insert(f.end(), {uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)});
    }
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zricon printer|error|error-flash|warning|warning-flash out.ico\n");
        return 2;
    }
    const std::string kind = argv[1];
    Picture p;
    if (kind == "printer")
        p = Printer();
    else if (kind == "error" || kind == "error-flash")
        p = Error(kind == "error-flash");
    else if (kind == "warning" || kind == "warning-flash")
        p = Warning(kind == "warning-flash");
    else {
        std::fprintf(stderr, "zricon: unknown picture \"%s\"\n", argv[1]);
        return 2;
    }
    const std::vector<uint8_t> file = IconFile(p);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::fprintf(stderr, "zricon: cannot write %s\n", argv[2]);
        return 1;
    }
    bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    return std::fclose(out) == 0 && ok ? 0 : 1;
}
