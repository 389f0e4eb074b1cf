// Block transfers on window and memory DCs: any ROP3, stretching, DIB sources, single pixels.
#include <algorithm>
#include <cstring>

#include "gdiuser.h"
#include "zrwin.h"

namespace zr::user {

// Draws block transfers one pixel at a time on the surface behind a DC. BitBlt, StretchBlt and
// ZrUserPatBlt go through Blt, and the DIB calls through ZrUserStretchDIBits; both end in Stretch,
// which finds the source pixel for each target pixel and has Put combine it with pattern and
// target by the ROP3. SetDIBits skips the raster operation and writes straight into a bitmap.
// DibPixel reads a DIB with y counted from the top row, whichever way the rows are stored, and
// gives black outside the picture.
COLORREF DibPixel(const zr::gdi::Dib& dib, int x, int y) {
    const BITMAPINFOHEADER& h = dib.Header();
    int height = std::abs(h.biHeight);
    if (x < 0 || y < 0 || x >= h.biWidth || y >= height) return 0;
    // Rows are padded to whole 32-bit units: 10 pixels of 24 bits are 240 bits, which take 8 units
    // or 32 bytes.
    size_t stride = ((size_t(h.biWidth) * h.biBitCount + 31) / 32) * 4;
    // A positive height means the bottom row is stored first, so with 5 rows y = 0 is stored row
    // 4.
    int row = h.biHeight > 0 ? height - 1 - y : y;
    const BYTE* r = dib.bits.data() + size_t(row) * stride;
    auto* colors = reinterpret_cast<const RGBQUAD*>(dib.info.data() + h.biSize);
    auto indexed = [&](unsigned i) {
        // A biClrUsed of 0 stands for a full table, such as 256 entries at 8 bits. An index past
        // the table gives black and reads nothing.
        if (i >= (h.biClrUsed ? h.biClrUsed : (1u << h.biBitCount))) return COLORREF(0);
        return RGB(colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue);
    };
    switch (h.biBitCount) {
        // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted down by 5.
        case 1: return indexed((r[x / 8] >> (7 - x % 8)) & 1);
        case 4: return indexed((r[x / 2] >> (x % 2 ? 0 : 4)) & 15);
        case 8: return indexed(r[x]);
        case 16: {
            // Low byte first, with five bits per colour and red on top. Scaling by 255 / 31 makes
            // 31 full brightness and 16 become 131.
            WORD v = WORD(r[x * 2] | (r[x * 2 + 1] << 8));
            return RGB(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
        }
        // Blue is stored first, so red is the third byte.
        case 24: return RGB(r[x * 3 + 2], r[x * 3 + 1], r[x * 3]);
        case 32: return RGB(r[x * 4 + 2], r[x * 4 + 1], r[x * 4]);
        default: return 0;
    }
}

namespace {

bool UsesSource(DWORD rop) {
    DWORD code = (rop >> 16) & 0xFF;
    // In the ROP3 code, bits 2, 3, 6 and 7 are the results for a set source bit and bits 0, 1, 4
    // and 5 those for a clear one. The source matters only if the two groups differ. SRCCOPY
    // (0xCC) gives 0x33 against 0, so it does; PATCOPY (0xF0) gives 0x30 both times, so it does
    // not.
    return ((code >> 2) & 0x33) != (code & 0x33);
}

// A source pixel as the destination sees it, by the monochrome rules.
COLORREF SourceFor(const UserDc& dst, const UserDc& src, COLORREF s) {
    bool dm = dst.surface->mono, sm = src.surface->mono;
    // Set pixels take the target's background colour and clear ones its text colour. The other way
    // round, only the source DC's exact background colour becomes white.
    if (sm && !dm) return s ? dst.st.bk : dst.st.text;
    if (!sm && dm) return s == src.st.bk ? 0xFFFFFF : 0;
    return s;
}

void Put(UserDc& dc, int x, int y, DWORD rop, COLORREF p, COLORREF s) {
    if (!Visible(dc, x, y)) return;
    COLORREF& d = dc.surface->At(x, y);
    // On a monochrome surface the inputs are reduced before the operation and the result again
    // after it, so that only values from ToMono are stored.
    if (dc.surface->mono) p = ToMono(p), s = ToMono(s);
    d = Rop3(rop, p, s, d);
    if (dc.surface->mono) d = ToMono(d);
}

template <typename Source>
void Stretch(UserDc& dst, int xd, int yd, int wd, int hd, int ws, int hs, DWORD rop, Source source) {
    if (wd == 0 || hd == 0 || ws == 0 || hs == 0) return;
    Fill f = SelectedFill(dst);
    // The picture is mirrored only when one of the two extents is negative; two negative ones
    // cancel out.
    bool flipX = (wd < 0) != (ws < 0), flipY = (hd < 0) != (hs < 0);
    int aw = std::abs(wd), ah = std::abs(hd), sw = std::abs(ws), sh = std::abs(hs);
    // A negative extent runs back from the start point and includes it: xd = 10 with wd = -4
    // covers 7 to 10.
    int x0 = wd < 0 ? xd + wd + 1 : xd, y0 = hd < 0 ? yd + hd + 1 : yd;
    for (int j = 0; j < ah; ++j) {
        // Picks one source row and blends nothing: from 4 rows to 8, row 5 reads row 2. The
        // product is taken in 64 bits so that large extents don't overflow.
        int sy = int((long long)j * sh / ah);
        if (flipY) sy = sh - 1 - sy;
        for (int i = 0; i < aw; ++i) {
            int sx = int((long long)i * sw / aw);
            if (flipX) sx = sw - 1 - sx;
            int x = x0 + i, y = y0 + j;
            Put(dst, x, y, rop, f.none ? 0 : f.At(x, y), source(sx, sy));
        }
    }
}

bool Blt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc, int hSrc,
         DWORD rop) {
    UserDc* dst = FindDc(hdcDest);
    if (!dst || !dst->surface) return false;
    if (!UsesSource(rop)) {
        // No source is looked up, so hdcSrc may be null. The target size stands in for the source
        // size, which keeps Stretch from stopping on a zero extent.
        Stretch(*dst, xDest, yDest, wDest, hDest, wDest, hDest, rop, [](int, int) { return COLORREF(0); });
        return true;
    }
    UserDc* src = FindDc(hdcSrc);
    if (!src || !src->surface) return false;
    std::shared_ptr<Surface> copy = std::make_shared<Surface>(*src->surface);  // source and target may be one
    Stretch(*dst, xDest, yDest, wDest, hDest, wSrc, hSrc, rop, [&](int sx, int sy) {
        // Stretch passes offsets from 0 upwards, so a negative source extent first moves the
        // origin to its lowest column or row, as for the target.
        int x = xSrc + (wSrc < 0 ? wSrc + 1 : 0) + sx, y = ySrc + (hSrc < 0 ? hSrc + 1 : 0) + sy;
        // Pixels outside the source surface count as its background colour.
        COLORREF s = copy->Inside(x, y) ? copy->Get(x, y) : src->st.bk;
        return SourceFor(*dst, *src, s);
    });
    return true;
}

}  // namespace

}  // namespace zr::user

using namespace zr::user;

ZRAPI BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    return Blt(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop);
}

ZRAPI BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                      int wSrc, int hSrc, DWORD rop) {
    return Blt(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, rop);
}

ZRAPI BOOL ZrUserPatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    // There is no source DC to read here, so an operation that needs one is refused.
    if (UsesSource(rop)) return FALSE;
    return Blt(hdc, x, y, w, h, nullptr, 0, 0, w, h, rop);
}

ZRAPI COLORREF GetPixel(HDC hdc, int x, int y) {
    UserDc* dc = FindDc(hdc);
    if (!dc || !dc->surface || !dc->surface->Inside(x, y)) return 0xFFFFFFFF;
    return dc->surface->Get(x, y);
}

ZRAPI COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    UserDc* dc = FindDc(hdc);
    if (!dc || !Visible(*dc, x, y)) return 0xFFFFFFFF;
    // The colour returned is the one stored, which on a monochrome surface may differ from the one
    // asked for.
    COLORREF c = dc->surface->mono ? ToMono(color) : color;
    dc->surface->At(x, y) = c;
    return c;
}

ZRAPI int ZrUserStretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                              int SrcWidth, int SrcHeight, const VOID* lpBits, const BITMAPINFO* lpbmi, UINT,
                              DWORD rop) {
    UserDc* dc = FindDc(hdc);
    zr::gdi::Dib dib;
    if (!dc || !zr::gdi::DibFrom(lpbmi, lpBits, dib)) return 0;
    // With 100 rows, ySrc = 0 and SrcHeight = 10, a bottom-up DIB starts at row 90 from the top,
    // its lowest ten lines.
    int height = std::abs(dib.Header().biHeight);
    // Source rectangles of a bottom-up DIB count their y from the bottom row.
    int top = dib.Header().biHeight > 0 ? height - ySrc - std::abs(SrcHeight) : ySrc;
    Stretch(*dc, xDest, yDest, DestWidth, DestHeight, SrcWidth, SrcHeight, rop, [&](int sx, int sy) {
        COLORREF s = DibPixel(dib, xSrc + sx, top + sy);
        return dc->surface->mono ? ToMono(s) : s;
    });
    return height;
}

ZRAPI int ZrUserSetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                                  UINT StartScan, UINT cLines, const VOID* lpvBits, const BITMAPINFO* lpbmi, UINT use) {
    if (!lpbmi) return 0;
    // The bits hold scan lines StartScan .. StartScan + cLines - 1 of the whole picture.
    BITMAPINFOHEADER hdr = lpbmi->bmiHeader;
    // The header and colour table are copied because the height is changed below and the caller's
    // structure is const. Up to 8 bits a table of 4-byte entries follows the header.
    std::vector<BYTE> info(reinterpret_cast<const BYTE*>(lpbmi),
                           reinterpret_cast<const BYTE*>(lpbmi) + hdr.biSize + (hdr.biBitCount <= 8 ? (hdr.biClrUsed ? hdr.biClrUsed : 1u << hdr.biBitCount) * 4 : 0));
    auto* part = reinterpret_cast<BITMAPINFO*>(info.data());
    LONG full = std::abs(hdr.biHeight);
    // The height becomes the number of lines supplied, so DibFrom and DibPixel work with the band
    // alone; the sign keeps the row order.
    part->bmiHeader.biHeight = hdr.biHeight > 0 ? LONG(cLines) : -LONG(cLines);
    int partY = hdr.biHeight > 0 ? ySrc - int(StartScan) : ySrc - int(StartScan);
    (void)full;
    return ZrUserStretchDIBits(hdc, xDest, yDest, int(w), int(h), xSrc, partY, int(w), int(h), lpvBits, part, use,
                               SRCCOPY)
               ? int(cLines)
               : 0;
}

ZRAPI int SetDIBits(HDC, HBITMAP hbm, UINT start, UINT cLines, const VOID* lpBits, const BITMAPINFO* lpbmi, UINT) {
    UserObj* o = FindObj(hbm);
    if (!o || o->kind != UserObj::BitmapKind || !lpbmi) return 0;
    std::vector<BYTE> info(reinterpret_cast<const BYTE*>(lpbmi),
                           reinterpret_cast<const BYTE*>(lpbmi) + lpbmi->bmiHeader.biSize +
                               (lpbmi->bmiHeader.biBitCount <= 8 ? (lpbmi->bmiHeader.biClrUsed ? lpbmi->bmiHeader.biClrUsed : 1u << lpbmi->bmiHeader.biBitCount) * 4 : 0));
    auto* part = reinterpret_cast<BITMAPINFO*>(info.data());
    bool bottomUp = lpbmi->bmiHeader.biHeight > 0;
    part->bmiHeader.biHeight = bottomUp ? LONG(cLines) : -LONG(cLines);
    zr::gdi::Dib dib;
    if (!zr::gdi::DibFrom(part, lpBits, dib)) return 0;
    Surface& s = *o->bitmap;
    int lines = 0;
    for (UINT i = 0; i < cLines; ++i) {
        // Scan line start + i: from the bottom in a bottom-up DIB, from the top otherwise.
        int row = bottomUp ? s.height - 1 - int(start + i) : int(start + i);
        int dibRow = bottomUp ? int(cLines) - 1 - int(i) : int(i);
        // Lines that fall outside the bitmap are skipped and left out of the returned count.
        if (row < 0 || row >= s.height) continue;
        for (int x = 0; x < s.width && x < dib.Header().biWidth; ++x) {
            COLORREF c = DibPixel(dib, x, dibRow);
            s.At(x, row) = s.mono ? ToMono(c) : c;
        }
        ++lines;
    }
    return lines;
}
