// Pictures of windows for tests: each window painted onto its surface, children put in place,
// written as a PNG (deflate in stored blocks: no compression library needed).
#include <array>
#include <cstdio>

#include "gdiuser.h"
#include "zrwin.h"

namespace zr::user {

namespace {

// Turns a window and its visible descendants into an RGB picture and writes it as a PNG. Paint
// first makes the windows draw themselves, then Compose copies their surfaces into one Surface,
// parent before children. WritePng flattens that picture into rows, Zlib wraps them without
// compressing, and Chunk frames the parts with lengths and checksums. The framed variant reserves
// rows above the client area and draws the caption there. ZrWindowPixel reads a window's own
// surface without painting, so a test must paint first.
uint32_t Crc(const uint8_t* p, size_t n, uint32_t crc = 0xFFFFFFFFu) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

void Be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    Be32(out, uint32_t(data.size()));
    // Marks where the type begins: the PNG checksum covers type and data but not the length before
    // them.
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Be32(out, Crc(out.data() + start, out.size() - start) ^ 0xFFFFFFFFu);
}

std::vector<uint8_t> Zlib(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> z{0x78, 0x01};
    size_t at = 0;
    // The do-while matters for empty input: one final block of length 0 is still written, which a
    // deflate stream needs.
    do {
        // A stored block has a 16-bit length, so 70000 bytes become a block of 65535 with header 0
        // and a last one of 4465 with header 1.
        size_t n = std::min<size_t>(65535, raw.size() - at);
        bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(uint8_t(n)), z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n)), z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    // Adler-32 of the uncompressed bytes. b must add the already updated a: the single byte 1
    // gives a = 2, b = 2 and the checksum 0x00020002.
    for (uint8_t c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
    Be32(z, (b << 16) | a);
    return z;
}

void Paint(HWND hwnd) {
    if (!IsWindowVisible(hwnd)) return;
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateWindow(hwnd);
    // The child list is copied under the lock and walked after it is released, so painting code
    // that changes the list cannot upset the loop.
    std::vector<HWND> kids;
    {
        std::lock_guard<std::recursive_mutex> g(Lock());
        if (Window* w = Find(hwnd)) kids = w->children;
    }
    for (HWND k : kids) Paint(k);
}

// ox, oy is where this window's client origin lands in the picture. Children are copied after
// their parent and so cover it; where siblings overlap, the later one in the list wins.
void Compose(HWND hwnd, Surface& out, int ox, int oy) {
    if (!IsWindowVisible(hwnd)) return;
    std::shared_ptr<Surface> s = WindowSurface(hwnd);
    if (!s) return;
    for (int y = 0; y < s->height; ++y)
        for (int x = 0; x < s->width; ++x)
            if (out.Inside(ox + x, oy + y)) out.At(ox + x, oy + y) = s->Get(x, y);
    std::vector<HWND> kids;
    {
        std::lock_guard<std::recursive_mutex> g(Lock());
        if (Window* w = Find(hwnd)) kids = w->children;
    }
    for (HWND k : kids) {
        POINT p{0, 0};
        // Gives the child's client origin in the parent's coordinates: a child at (7, 7) in a
        // window placed at (0, 20) is composed at (7, 27).
        MapWindowPoints(k, hwnd, &p, 1);
        Compose(k, out, ox + p.x, oy + p.y);
    }
}

}  // namespace

}  // namespace zr::user

using namespace zr::user;

namespace {

constexpr int kCaptionHeight = 20;
constexpr int kCaptionIcon = 16;

bool WritePng(const Surface& pic, const std::string& path) {
    std::vector<uint8_t> raw;
    raw.reserve(size_t(pic.height) * (size_t(pic.width) * 3 + 1));
    for (int y = 0; y < pic.height; ++y) {
        // Each PNG row starts with a filter byte, 0 for unfiltered, which is the +1 in the reserve
        // above.
        raw.push_back(0);
        for (int x = 0; x < pic.width; ++x) {
            COLORREF c = pic.Get(x, y);
            raw.push_back(GetRValue(c)), raw.push_back(GetGValue(c)), raw.push_back(GetBValue(c));
        }
    }
    std::vector<uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    Be32(ihdr, uint32_t(pic.width)), Be32(ihdr, uint32_t(pic.height));
    // Eight bits per channel, colour type 2 (RGB without alpha), then the standard compression and
    // filter methods and no interlacing.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    Chunk(file, "IHDR", ihdr);
    Chunk(file, "IDAT", Zlib(raw));
    Chunk(file, "IEND", {});
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose comes first in the test so that the file is closed even after a short write; it can
    // also report a failure to flush buffered data.
    return std::fclose(f) == 0 && ok;
}

// The window's client area, painted and put together with its children, at (0, top) of a
// picture `top` rows taller.
Surface ClientPicture(HWND hwnd, int top) {
    Paint(hwnd);
    RECT rc;
    GetClientRect(hwnd, &rc);
    Surface pic;
    pic.width = rc.right, pic.height = rc.bottom + top;
    pic.px.assign(size_t(pic.width) * size_t(pic.height), 0);
    Compose(hwnd, pic, 0, top);
    return pic;
}

// The class icon at caption size, its transparent pixels left as they are.
void DrawCaptionIcon(HWND hwnd, Surface& pic, int x0, int y0) {
    HGDIOBJ icon = reinterpret_cast<HGDIOBJ>(GetClassLongPtrW(hwnd, GCLP_HICON));
    std::shared_ptr<UserObj> o = icon ? SharedUserObj(icon) : nullptr;
    if (!o || o->kind != UserObj::IconKind || !o->bitmap || o->bitmap->width <= 0) return;
    const Surface& b = *o->bitmap;
    for (int y = 0; y < kCaptionIcon; ++y)
        for (int x = 0; x < kCaptionIcon; ++x) {
            // Nearest-pixel scaling: with a 32-pixel-wide icon, x = 5 reads column 10 and x = 15
            // reads column 30.
            int sx = x * b.width / kCaptionIcon, sy = y * b.height / kCaptionIcon;
            if (o->mask && o->mask->Inside(sx, sy) && o->mask->Get(sx, sy) != 0) continue;
            if (pic.Inside(x0 + x, y0 + y)) pic.At(x0 + x, y0 + y) = b.Get(sx, sy);
        }
}

// The title in the caption's text colour, drawn through a memory DC.
void DrawCaptionTitle(HWND hwnd, Surface& pic, int x0) {
    const int width = pic.width - x0;
    if (width <= 0) return;
    char16_t title[512];
    int n = GetWindowTextW(hwnd, title, 512);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(nullptr, width, kCaptionHeight);  // a colour bitmap, as the screen's
    HGDIOBJ old = ZrUserSelectObject(dc, bm);
    if (HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0))) ZrUserSelectObject(dc, font);
    RECT all{0, 0, width, kCaptionHeight};
    ZrUserFillRect(dc, &all, GetSysColorBrush(COLOR_ACTIVECAPTION));
    ZrUserSetBkMode(dc, TRANSPARENT);
    ZrUserSetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
    ZrUserTextOutW(dc, 0, 3, title, n);
    for (int y = 0; y < kCaptionHeight; ++y)
        for (int x = 0; x < width; ++x) pic.At(x0 + x, y) = GetPixel(dc, x, y);
    // GDI will not delete a bitmap that is still selected into a DC, so the old one goes back
    // first.
    ZrUserSelectObject(dc, old);
    ZrUserDeleteObject(bm);
    ZrUserDeleteDC(dc);
}

}  // namespace

bool ZrWriteWindowPng(HWND hwnd, const std::string& path) {
    if (!IsWindow(hwnd)) return false;
    return WritePng(ClientPicture(hwnd, 0), path);
}

bool ZrWriteFramedWindowPng(HWND hwnd, const std::string& path) {
    if (!IsWindow(hwnd)) return false;
    // WS_CAPTION consists of two style bits; comparing with the whole value keeps a window with
    // just a border from counting as captioned.
    const bool caption = (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
    const int top = caption ? kCaptionHeight : 0;
    Surface pic = ClientPicture(hwnd, top);
    if (caption) {
        const COLORREF back = GetSysColor(COLOR_ACTIVECAPTION);
        // The strip is filled before the icon is drawn, because the icon's transparent pixels let
        // this colour show through.
        for (int y = 0; y < top; ++y)
            for (int x = 0; x < pic.width; ++x) pic.At(x, y) = back;
        DrawCaptionIcon(hwnd, pic, 2, (top - kCaptionIcon) / 2);
        DrawCaptionTitle(hwnd, pic, 2 + kCaptionIcon + 4);
    }
    return WritePng(pic, path);
}

COLORREF ZrWindowPixel(HWND hwnd, int x, int y) {
    std::shared_ptr<Surface> s = WindowSurface(hwnd);
    return s && s->Inside(x, y) ? s->Get(x, y) : 0xFFFFFFFF;
}
