// Bitmaps and icons from resources, palettes on the true-colour display, and font families.
#include <algorithm>
#include <cstring>

#include "gdiuser.h"
#include "zr/modules.h"
#include "zrwin.h"

namespace {

using namespace zr::user;

// Builds bitmaps, icons and palettes as UserObj records and answers font queries from a list of
// families held in memory. LoadBitmapW and LoadImageW start from a module's resources, while icons
// and palettes are registered with RegisterObj and found again by handle. Drawing an icon is
// recorded as a call. The family list is shared state behind its own mutex: ZrSetFontFamilies
// replaces it and EnumFontFamiliesW works on a copy. Metrics fills in the text metrics for both
// enumeration and GetTextMetricsW.
std::mutex& FamilyLock() {
    static auto* m = new std::mutex;
    return *m;
}
std::vector<ZrFontFamily>& Families() {
    // Heap-allocated and left alive until the process ends, so fonts can still be enumerated while
    // static objects are destroyed.
    static auto* f = new std::vector<ZrFontFamily>{
        {u"Arial", ANSI_CHARSET, TRUETYPE_FONTTYPE},        {u"Courier New", ANSI_CHARSET, TRUETYPE_FONTTYPE},
        {u"Times New Roman", ANSI_CHARSET, TRUETYPE_FONTTYPE}, {u"Symbol", SYMBOL_CHARSET, TRUETYPE_FONTTYPE},
        {u"@MS Mincho", SHIFTJIS_CHARSET, TRUETYPE_FONTTYPE}, {u"MS Sans Serif", ANSI_CHARSET, RASTER_FONTTYPE},
    };
    return *f;
}

HGDIOBJ NewIcon(int size) {
    auto o = std::make_shared<UserObj>();
    o->kind = UserObj::IconKind;
    o->bitmap = NewSurface(size, size, false, 0);
    return RegisterObj(o);
}

TEXTMETRICW Metrics(int height, int width, BYTE charset, LONG weight) {
    TEXTMETRICW tm{};
    tm.tmHeight = height;
    // Ten thirteenths of the height lie above the baseline; for 16 that is 160 / 13 = 12, and the
    // remaining 4 become the descent, so the two add up to the height.
    tm.tmAscent = height * 10 / 13;
    tm.tmDescent = height - tm.tmAscent;
    tm.tmAveCharWidth = width;
    tm.tmMaxCharWidth = width;
    tm.tmWeight = weight ? weight : FW_NORMAL;
    tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFFFC;
    tm.tmDefaultChar = u'?';
    tm.tmBreakChar = u' ';
    tm.tmCharSet = charset;
    return tm;
}

}  // namespace

void ZrSetFontFamilies(const std::vector<ZrFontFamily>& families) {
    std::lock_guard<std::mutex> g(FamilyLock());
    Families() = families;
}

ZRAPI HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName) {
    HRSRC r = FindResourceW(hInstance, lpBitmapName, RT_BITMAP);
    if (!r) return nullptr;
    const void* data = LockResource(LoadResource(hInstance, r));
    zr::gdi::Dib dib;
    if (!data || !zr::gdi::DibFromPacked(data, dib)) return nullptr;
    const BITMAPINFOHEADER& h = dib.Header();
    // A negative biHeight marks a top-down DIB, so the sign is dropped for the size.
    int height = std::abs(h.biHeight);
    // One-bit images stay monochrome; other depths are widened to 32 bits.
    HBITMAP bm = CreateBitmap(h.biWidth, height, 1, h.biBitCount == 1 ? 1 : 32, nullptr);
    UserObj* o = FindObj(bm);
    if (!o) return nullptr;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < h.biWidth; ++x) o->bitmap->At(x, y) = DibPixel(dib, x, y);
    return bm;
}

ZRAPI HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT) {
    switch (type) {
        case IMAGE_BITMAP: return LoadBitmapW(hInst, name);
        case IMAGE_ICON:
        case IMAGE_CURSOR:
            // With a module, the icon or cursor group must exist; a null hInst skips the lookup.
            if (hInst && !FindResourceW(hInst, name, type == IMAGE_ICON ? RT_GROUP_ICON : RT_GROUP_CURSOR)) return nullptr;
            // The surface is square: 16 by 24 gives 24, and 0 by 0 falls back to 32.
            return NewIcon(std::max(cx, cy) > 0 ? std::max(cx, cy) : 32);
        default: return nullptr;
    }
}

ZRAPI BOOL DestroyIcon(HICON hIcon) {
    UserObj* o = FindObj(hIcon);
    if (!o || o->kind != UserObj::IconKind) return FALSE;
    return ZrUserDeleteObject(hIcon);
}

ZRAPI BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon) {
    UserObj* o = FindObj(hIcon);
    UserDc* dc = FindDc(hDC);
    if (!o || o->kind != UserObj::IconKind || !dc) return FALSE;
    ZrUserCall c;
    c.function = "DrawIcon";
    // X goes into the low 16 bits and Y into the high 16: (5, 2) becomes 0x00020005.
    c.data = UINT_PTR(MAKELONG(X, Y));
    c.result = TRUE;
    Record(c);
    return TRUE;
}

ZRAPI HPALETTE CreatePalette(const LOGPALETTE* plpal) {
    if (!plpal || plpal->palNumEntries == 0) return nullptr;
    auto o = std::make_shared<UserObj>();
    o->kind = UserObj::PaletteKind;
    o->bitmap = NewSurface(plpal->palNumEntries, 1, false, 0);
    for (int i = 0; i < plpal->palNumEntries; ++i) {
        const PALETTEENTRY& e = plpal->palPalEntry[i];
        o->bitmap->At(i, 0) = RGB(e.peRed, e.peGreen, e.peBlue);
    }
    return static_cast<HPALETTE>(RegisterObj(o));
}

ZRAPI HPALETTE SelectPalette(HDC hdc, HPALETTE hPal, BOOL) {
    UserDc* dc = FindDc(hdc);
    std::shared_ptr<UserObj> o = SharedUserObj(hPal);
    // A null hPal passes, but a non-null one must name a palette. Null is also returned when none
    // was selected before.
    if (!dc || (hPal && (!o || o->kind != UserObj::PaletteKind))) return nullptr;
    HPALETTE old = static_cast<HPALETTE>(static_cast<void*>(dc->palette.get()));
    dc->palette = o;
    return old;
}

// No entries are remapped, so a valid context gets 0; UINT(-1) is GDI_ERROR.
ZRAPI UINT RealizePalette(HDC hdc) { return FindDc(hdc) ? 0 : UINT(-1); }

ZRAPI int EnumFontFamiliesW(HDC hdc, LPCWSTR lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam) {
    if (!lpProc) return 0;
    std::vector<ZrFontFamily> families;
    {
        std::lock_guard<std::mutex> g(FamilyLock());
        // The copy lets the callback run without the lock; the mutex is not recursive, so a
        // callback calling ZrSetFontFamilies would otherwise deadlock.
        families = Families();
    }
    (void)hdc;
    int result = 1;
    for (const ZrFontFamily& f : families) {
        if (lpLogfont && _wcsicmp(lpLogfont, f.face.c_str()) != 0) continue;
        ENUMLOGFONTW elf{};
        elf.elfLogFont.lfHeight = 16;
        elf.elfLogFont.lfWidth = 7;
        elf.elfLogFont.lfWeight = FW_NORMAL;
        elf.elfLogFont.lfCharSet = f.charset;
        // At most 31 characters are copied, so the zeroed structure keeps its terminator.
        size_t n = std::min<size_t>(f.face.size(), LF_FACESIZE - 1);
        std::copy_n(f.face.begin(), n, elf.elfLogFont.lfFaceName);
        std::copy_n(f.face.begin(), std::min<size_t>(f.face.size(), 63), elf.elfFullName);
        std::copy_n(u"Regular", 7, elf.elfStyle);
        NEWTEXTMETRICW ntm{};
        ntm.tm = Metrics(16, 7, f.charset, FW_NORMAL);
        ntm.ntmSizeEM = 2048;
        ntm.ntmCellHeight = 16;
        ntm.ntmAvgWidth = 7;
        // The last callback's value is the result; zero ends the enumeration, and 1 is left when
        // no family matches.
        result = lpProc(&elf.elfLogFont, &ntm.tm, f.type, lParam);
        if (!result) break;
    }
    return result;
}

ZRAPI BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm) {
    UserDc* dc = FindDc(hdc);
    if (!dc || !lptm) return FALSE;
    SIZE one{};
    GetTextExtentPoint32W(hdc, u"x", 1, &one);
    LONG weight = FW_NORMAL;
    BYTE charset = ANSI_CHARSET;
    if (dc->st.font && dc->st.font->type == zr::gdi::ObjType::Font) {
        const LOGFONTW& lf = static_cast<zr::gdi::FontObj*>(dc->st.font.get())->lf;
        weight = lf.lfWeight;
        charset = lf.lfCharSet;
    }
    *lptm = Metrics(one.cy, one.cx, charset, weight);
    return TRUE;
}
