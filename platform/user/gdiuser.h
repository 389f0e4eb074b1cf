// Internals of the screen half of GDI: surfaces, this side's objects and DCs.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "../gdi/gdiint.h"
#include "userint.h"
#include "zr/usergdi.h"

namespace zr::user {

// A surface: 32-bit colours (COLORREF values), or a monochrome one holding only black and white.
struct Surface {
    int width = 0, height = 0;
    bool mono = false;
    std::vector<COLORREF> px;
    COLORREF& At(int x, int y) { return px[size_t(y) * size_t(width) + size_t(x)]; }
    COLORREF Get(int x, int y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};
std::shared_ptr<Surface> NewSurface(int w, int h, bool mono, COLORREF fill);
// Nearer white than black: white.
COLORREF ToMono(COLORREF c);

// This side's objects: bitmaps and the brushes made from bitmaps or system colours.
struct UserObj {
    ULONG magic = 0x4A42555A;
    enum Kind { BitmapKind, BrushKind, IconKind, PaletteKind } kind;
    std::shared_ptr<Surface> bitmap;  // the bitmap, or a brush's pattern
    COLORREF color = 0;               // a solid brush's colour
    bool stock = false;
    HDC selectedInto = nullptr;
    std::shared_ptr<Surface> mask;  // an icon's: white where the picture is transparent
};
UserObj* FindObj(HGDIOBJ h);
HGDIOBJ RegisterObj(std::shared_ptr<UserObj> o);
std::shared_ptr<UserObj> SharedUserObj(HGDIOBJ h);

// The state SaveDC keeps.
struct DcState {
    std::shared_ptr<zr::gdi::GdiObject> pen, brush, font;
    std::shared_ptr<UserObj> userBrush;
    COLORREF text = 0, bk = 0xFFFFFF;
    int bkMode = OPAQUE, rop2 = R2_COPYPEN;
    UINT align = TA_TOP;
    POINT cur{0, 0};
    std::optional<zr::gdi::Region> clip;  // device coordinates; none: the whole surface
};

struct UserDc {
    ULONG magic = 0x43445A55;
    bool memory = false;
    HWND hwnd = nullptr;
    std::shared_ptr<Surface> surface;
    std::shared_ptr<UserObj> bitmap;  // memory DC: the selected bitmap
    std::shared_ptr<UserObj> palette;
    DcState st;
    std::vector<DcState> saved;
};
UserDc* FindDc(HDC h);
// The window's surface, sized to its client area.
std::shared_ptr<Surface> WindowSurface(HWND hwnd);

// What fills an area: nothing, a solid colour, or a pattern tiled from the surface origin.
struct Fill {
    bool none = true;
    COLORREF solid = 0;
    std::shared_ptr<Surface> pattern;
    std::shared_ptr<zr::gdi::Dib> dib;
    COLORREF At(int x, int y) const;
};
Fill BrushFill(HGDIOBJ brush);
// A DIB's pixel, rows counted from the top of the picture.
COLORREF DibPixel(const zr::gdi::Dib& dib, int x, int y);
Fill SelectedFill(const UserDc& dc);

// Pixel writes through the DC's clip; the colour is folded to black and white on mono surfaces.
bool Visible(const UserDc& dc, int x, int y);
void PutRop2(UserDc& dc, int x, int y, COLORREF pen);
COLORREF Rop3(DWORD rop, COLORREF p, COLORREF s, COLORREF d);
void FillArea(UserDc& dc, const zr::gdi::Region& area, const Fill& fill, DWORD rop3);

}  // namespace zr::user
