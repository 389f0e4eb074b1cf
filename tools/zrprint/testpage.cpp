// The built-in test page: what the driver draws at this stage, laid out in bands down the page —
// title, colour patches, a grey ramp, hatched fills, frames and lines, a colour picture, and a
// brush through a stencil.
#include <array>
#include <string>
#include <vector>

#include "printhost.h"

namespace zrprint {
namespace {

struct Patch {
    COLORREF color;
    const char16_t* name;
};
constexpr std::array<Patch, 8> kPatches = {{{RGB(0, 255, 255), u"CYAN"},
                                            {RGB(255, 0, 255), u"MAGENTA"},
                                            {RGB(255, 255, 0), u"YELLOW"},
                                            {RGB(255, 0, 0), u"RED"},
                                            {RGB(0, 255, 0), u"GREEN"},
                                            {RGB(0, 0, 255), u"BLUE"},
                                            {RGB(0, 0, 0), u"BLACK"},
                                            {RGB(128, 128, 128), u"GREY"}}};
// Hatch styles 0..5: horizontal, vertical, two diagonals, cross, diagonal cross.
constexpr int kHatchStyles = 6;

struct Layout {
    int width, height, margin, cell, gap;
};

void Text(HDC dc, int x, int y, int height, COLORREF color, const std::u16string& s) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    TextOutW(dc, x, y, s.c_str(), int(s.size()));
    SelectObject(dc, old);
    DeleteObject(font);
}

void Fill(HDC dc, int l, int t, int r, int b, HBRUSH brush) {
    RECT rc{l, t, r, b};
    FillRect(dc, &rc, brush);
}

void Frame(HDC dc, int l, int t, int r, int b, int width, COLORREF color, int style = PS_SOLID) {
    HPEN pen = CreatePen(style, width, color);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, l, t, r, b);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

int ColourPatches(HDC dc, const Layout& L, int y, bool color) {
    Text(dc, L.margin, y, L.cell / 5, RGB(0, 0, 0), color ? u"COLOUR PATCHES" : u"PATCHES (MONO)");
    y += L.cell / 4;
    for (size_t i = 0; i < kPatches.size(); ++i) {
        const int x = L.margin + int(i) * (L.cell + L.gap);
        HBRUSH b = CreateSolidBrush(kPatches[i].color);
        Fill(dc, x, y, x + L.cell, y + L.cell, b);
        DeleteObject(b);
        Text(dc, x, y + L.cell + L.gap / 2, L.cell / 8, RGB(0, 0, 0), kPatches[i].name);
    }
    return y + L.cell + L.cell / 3;
}

int GreyRamp(HDC dc, const Layout& L, int y) {
    Text(dc, L.margin, y, L.cell / 5, RGB(0, 0, 0), u"GREY RAMP");
    y += L.cell / 4;
    const int steps = 16, w = (L.width - 2 * L.margin) / steps;
    for (int i = 0; i < steps; ++i) {
        const BYTE v = BYTE(255 - i * 255 / (steps - 1));
        HBRUSH b = CreateSolidBrush(RGB(v, v, v));
        Fill(dc, L.margin + i * w, y, L.margin + (i + 1) * w, y + L.cell / 2, b);
        DeleteObject(b);
    }
    Frame(dc, L.margin, y, L.margin + steps * w, y + L.cell / 2, 3, RGB(0, 0, 0));
    return y + L.cell / 2 + L.cell / 3;
}

int Hatches(HDC dc, const Layout& L, int y, bool color) {
    Text(dc, L.margin, y, L.cell / 5, RGB(0, 0, 0), u"HATCHED FILLS");
    y += L.cell / 4;
    for (int i = 0; i < kHatchStyles; ++i) {
        const int x = L.margin + i * (L.cell + L.gap);
        HBRUSH b = CreateHatchBrush(i, color ? kPatches[i % 3].color : RGB(0, 0, 0));
        Fill(dc, x, y, x + L.cell, y + L.cell, b);
        DeleteObject(b);
        Frame(dc, x, y, x + L.cell, y + L.cell, 2, RGB(0, 0, 0));
    }
    return y + L.cell + L.cell / 3;
}

int FramesAndLines(HDC dc, const Layout& L, int y, bool color) {
    Text(dc, L.margin, y, L.cell / 5, RGB(0, 0, 0), u"FRAMES AND LINES");
    y += L.cell / 4;
    const int h = L.cell;
    const COLORREF red = color ? RGB(255, 0, 0) : RGB(0, 0, 0), blue = color ? RGB(0, 0, 255) : RGB(0, 0, 0);
    Frame(dc, L.margin, y, L.margin + 2 * h, y + h, 1, RGB(0, 0, 0));
    Frame(dc, L.margin + h / 8, y + h / 8, L.margin + 2 * h - h / 8, y + h - h / 8, 12, red);
    Frame(dc, L.margin + h / 3, y + h / 3, L.margin + 2 * h - h / 3, y + h - h / 3, 1, blue, PS_DASH);
    const int x0 = L.margin + 2 * h + L.gap * 2, x1 = L.width - L.margin;
    HPEN pens[] = {CreatePen(PS_SOLID, 1, RGB(0, 0, 0)), CreatePen(PS_SOLID, 8, red),
                   CreatePen(PS_DOT, 1, blue), CreatePen(PS_DASHDOT, 1, RGB(0, 0, 0))};
    for (int i = 0; i < 4; ++i) {
        HGDIOBJ old = SelectObject(dc, pens[i]);
        MoveToEx(dc, x0, y + i * h / 4, nullptr);
        LineTo(dc, x1, y + i * h / 4 + h / 8);
        SelectObject(dc, old);
        DeleteObject(pens[i]);
    }
    HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
    for (int i = 0; i <= 8; ++i) {  // a fan of thin lines
        MoveToEx(dc, x0, y + h, nullptr);
        LineTo(dc, x0 + (x1 - x0) * i / 8, y + h - h / 6);
    }
    SelectObject(dc, old);
    return y + h + L.cell / 3;
}

// A small 24-bit DIB, top row first, stretched onto the page.
struct SmallDib {
    int width, height, row;
    std::vector<BYTE> bits;
    BITMAPINFO info{};
    SmallDib(int w, int h) : width(w), height(h), row((w * 3 + 3) & ~3), bits(size_t(row) * size_t(h)) {
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
    }
    void Set(int c, int r, int red, int green, int blue) {
        BYTE* px = &bits[size_t(r) * size_t(row) + size_t(c) * 3];
        px[0] = BYTE(blue), px[1] = BYTE(green), px[2] = BYTE(red);
    }
    void Stretch(HDC dc, int x, int y, int w, int h, DWORD rop) const {
        StretchDIBits(dc, x, y, w, h, 0, 0, width, height, bits.data(), &info, DIB_RGB_COLORS, rop);
    }
};

// The hues across, fading to white downwards.
SmallDib Hues() {
    SmallDib d(96, 48);
    for (int r = 0; r < d.height; ++r)
        for (int c = 0; c < d.width; ++c) {
            const int seg = c * 6 / d.width, f = (c * 6 % d.width) * 255 / d.width;
            const int table[6][3] = {{255, f, 0}, {255 - f, 255, 0}, {0, 255, f},
                                     {0, 255 - f, 255}, {f, 0, 255}, {255, 0, 255 - f}};
            int rgb[3];
            for (int k = 0; k < 3; ++k) rgb[k] = table[seg][k] + (255 - table[seg][k]) * r / d.height;
            d.Set(c, r, rgb[0], rgb[1], rgb[2]);
        }
    return d;
}

// A stencil: four black discs on white.
SmallDib Discs() {
    SmallDib d(384, 96);
    for (int r = 0; r < d.height; ++r)
        for (int c = 0; c < d.width; ++c) {
            const int dx = c % 96 - 48, dy = r - 48;
            const int v = dx * dx + dy * dy <= 40 * 40 ? 0 : 255;
            d.Set(c, r, v, v, v);
        }
    return d;
}

// The brush where the source is black, the page where it is white.
constexpr DWORD kBrushThroughStencil = 0x00B8074A;

// A colour picture stretched from a small DIB.
int ColourPicture(HDC dc, const Layout& L, int y) {
    Text(dc, L.margin, y, L.cell / 5, RGB(0, 0, 0), u"COLOUR PICTURE (STRETCHDIBITS)");
    y += L.cell / 4;
    const SmallDib dib = Hues();
    const int dw = L.width - 2 * L.margin, dh = dw * dib.height / dib.width / 2;
    dib.Stretch(dc, L.margin, y, dw, dh, 0x00CC0020);
    Frame(dc, L.margin, y, L.margin + dw, y + dh, 3, RGB(0, 0, 0));
    return y + dh + L.cell / 3;
}

// A stencil stretched with a raster operation that takes the brush: a stretch whose operation
// uses the brush goes to the driver's stretch with raster operation where the build has one
// (the user-mode build); elsewhere the engine stretches the stencil and the driver blits it. The
// brush is solid: the page planes take a pattern brush only without a mask, and this operation
// is drawn as the brush under a mask made from the stencil.
int BrushThroughStencil(HDC dc, const Layout& L, int y, bool color) {
    Text(dc, L.margin, y, L.cell / 5, RGB(0, 0, 0), u"BRUSH THROUGH A STRETCHED STENCIL");
    y += L.cell / 4;
    const SmallDib dib = Discs();
    const int dw = L.width - 2 * L.margin, dh = dw * dib.height / dib.width;
    HBRUSH brush = CreateSolidBrush(color ? RGB(0, 96, 192) : RGB(96, 96, 96));
    HGDIOBJ old = SelectObject(dc, brush);
    dib.Stretch(dc, L.margin, y, dw, dh, kBrushThroughStencil);
    SelectObject(dc, old);
    DeleteObject(brush);
    Frame(dc, L.margin, y, L.margin + dw, y + dh, 3, RGB(0, 0, 0));
    return y + dh + L.cell / 3;
}

}  // namespace

void DrawTestPage(HDC dc, bool color) {
    Layout L{};
    L.width = GetDeviceCaps(dc, HORZRES);
    L.height = GetDeviceCaps(dc, VERTRES);
    L.margin = L.width / 20;
    L.gap = L.width / 80;
    L.cell = (L.width - 2 * L.margin - 7 * L.gap) / 8;
    Frame(dc, L.margin / 2, L.margin / 2, L.width - L.margin / 2, L.height - L.margin / 2, 6, RGB(0, 0, 0));
    int y = L.margin;
    Text(dc, L.margin, y, L.cell / 3, RGB(0, 0, 0), u"Z3820 TEST PAGE");
    y += L.cell / 2;
    y = ColourPatches(dc, L, y, color);
    y = GreyRamp(dc, L, y);
    y = Hatches(dc, L, y, color);
    y = FramesAndLines(dc, L, y, color);
    y = ColourPicture(dc, L, y);
    BrushThroughStencil(dc, L, y, color);
}

}  // namespace zrprint
