// Window and memory DCs, bitmaps and this side's brushes, DC attributes and saved states.
#include <algorithm>
#include <cstring>
#include <map>

#include "gdiuser.h"
#include "zrwin.h"

namespace zr::user {

namespace {

std::mutex& ObjLock() {
    static auto* m = new std::mutex;
    return *m;
}
std::map<const void*, std::shared_ptr<UserObj>>& Objs() {
    static auto* m = new std::map<const void*, std::shared_ptr<UserObj>>;
    return *m;
}
std::map<const void*, std::unique_ptr<UserDc>>& Dcs() {
    static auto* m = new std::map<const void*, std::unique_ptr<UserDc>>;
    return *m;
}
std::map<HWND, std::shared_ptr<Surface>>& Surfaces() {
    static auto* m = new std::map<HWND, std::shared_ptr<Surface>>;
    return *m;
}

HGDIOBJ Register(std::shared_ptr<UserObj> o) {
    std::lock_guard<std::mutex> g(ObjLock());
    Objs()[o.get()] = o;
    return reinterpret_cast<HGDIOBJ>(o.get());
}

struct SysColor {
    int index;
    COLORREF color;
};
constexpr SysColor kSysColors[] = {
    {COLOR_SCROLLBAR, RGB(200, 200, 200)},    {COLOR_BACKGROUND, RGB(0, 128, 128)},
    {COLOR_ACTIVECAPTION, RGB(0, 0, 128)},    {COLOR_INACTIVECAPTION, RGB(128, 128, 128)},
    {COLOR_MENU, RGB(192, 192, 192)},         {COLOR_WINDOW, RGB(255, 255, 255)},
    {COLOR_WINDOWFRAME, RGB(0, 0, 0)},        {COLOR_MENUTEXT, RGB(0, 0, 0)},
    {COLOR_WINDOWTEXT, RGB(0, 0, 0)},         {COLOR_CAPTIONTEXT, RGB(255, 255, 255)},
    {COLOR_ACTIVEBORDER, RGB(192, 192, 192)}, {COLOR_INACTIVEBORDER, RGB(192, 192, 192)},
    {COLOR_APPWORKSPACE, RGB(128, 128, 128)}, {COLOR_HIGHLIGHT, RGB(0, 0, 128)},
    {COLOR_HIGHLIGHTTEXT, RGB(255, 255, 255)}, {COLOR_BTNFACE, RGB(192, 192, 192)},
    {COLOR_BTNSHADOW, RGB(128, 128, 128)},    {COLOR_GRAYTEXT, RGB(128, 128, 128)},
    {COLOR_BTNTEXT, RGB(0, 0, 0)},            {COLOR_INACTIVECAPTIONTEXT, RGB(192, 192, 192)},
    {COLOR_BTNHIGHLIGHT, RGB(255, 255, 255)}, {COLOR_3DDKSHADOW, RGB(0, 0, 0)},
    {COLOR_3DLIGHT, RGB(223, 223, 223)},      {COLOR_INFOTEXT, RGB(0, 0, 0)},
    {COLOR_INFOBK, RGB(255, 255, 225)},
};

HDC NewDc(std::unique_ptr<UserDc> dc) {
    dc->st.pen = zr::gdi::SharedObj(GetStockObject(BLACK_PEN));
    dc->st.brush = zr::gdi::SharedObj(GetStockObject(WHITE_BRUSH));
    dc->st.font = zr::gdi::SharedObj(GetStockObject(SYSTEM_FONT));
    HDC h = reinterpret_cast<HDC>(dc.get());
    std::lock_guard<std::mutex> g(ObjLock());
    Dcs()[dc.get()] = std::move(dc);
    return h;
}

void FreeDc(HDC h) {
    std::lock_guard<std::mutex> g(ObjLock());
    auto it = Dcs().find(h);
    if (it == Dcs().end()) return;
    if (it->second->bitmap) it->second->bitmap->selectedInto = nullptr;
    Dcs().erase(it);
}

// Unpacks rows of 16-bit aligned words into a surface.
void LoadBits(Surface& s, int bpp, const BYTE* bits) {
    size_t stride = ((size_t(s.width) * size_t(bpp) + 15) / 16) * 2;
    for (int y = 0; y < s.height; ++y) {
        const BYTE* row = bits + size_t(y) * stride;
        for (int x = 0; x < s.width; ++x) {
            if (bpp == 1) {
                s.At(x, y) = (row[x / 8] >> (7 - x % 8)) & 1 ? 0xFFFFFF : 0;
            } else {
                const BYTE* p = row + size_t(x) * 4;
                s.At(x, y) = RGB(p[2], p[1], p[0]);
            }
        }
    }
}

}  // namespace

std::shared_ptr<Surface> NewSurface(int w, int h, bool mono, COLORREF fill) {
    auto s = std::make_shared<Surface>();
    s->width = std::max(0, w);
    s->height = std::max(0, h);
    s->mono = mono;
    s->px.assign(size_t(s->width) * size_t(s->height), mono ? ToMono(fill) : fill);
    return s;
}

COLORREF ToMono(COLORREF c) {
    int sum = GetRValue(c) + GetGValue(c) + GetBValue(c);
    return sum >= 3 * 128 ? 0xFFFFFF : 0;
}

HGDIOBJ RegisterObj(std::shared_ptr<UserObj> o) { return Register(std::move(o)); }

UserObj* FindObj(HGDIOBJ h) {
    std::lock_guard<std::mutex> g(ObjLock());
    auto it = Objs().find(h);
    return it == Objs().end() ? nullptr : it->second.get();
}

std::shared_ptr<UserObj> SharedUserObj(HGDIOBJ h) {
    std::lock_guard<std::mutex> g(ObjLock());
    auto it = Objs().find(h);
    return it == Objs().end() ? nullptr : it->second;
}

UserDc* FindDc(HDC h) {
    std::lock_guard<std::mutex> g(ObjLock());
    auto it = Dcs().find(h);
    return it == Dcs().end() ? nullptr : it->second.get();
}

std::shared_ptr<Surface> WindowSurface(HWND hwnd) {
    RECT rc{};
    if (!GetClientRect(hwnd, &rc)) return nullptr;
    std::lock_guard<std::mutex> g(ObjLock());
    auto& s = Surfaces()[hwnd];
    if (!s || s->width != rc.right || s->height != rc.bottom) {
        auto fresh = NewSurface(rc.right, rc.bottom, false, GetSysColor(COLOR_BTNFACE));
        if (s) {
            for (int y = 0; y < std::min(s->height, fresh->height); ++y)
                for (int x = 0; x < std::min(s->width, fresh->width); ++x) fresh->At(x, y) = s->Get(x, y);
        }
        s = fresh;
    }
    return s;
}

void ForgetSurface(HWND hwnd) {
    std::lock_guard<std::mutex> g(ObjLock());
    Surfaces().erase(hwnd);
}

}  // namespace zr::user

using namespace zr::user;

ZRAPI BOOL ZrUserOwnsDc(HDC hdc) { return FindDc(hdc) != nullptr; }
ZRAPI BOOL ZrUserOwnsObject(HGDIOBJ h) { return FindObj(h) != nullptr; }

ZRAPI HDC GetDC(HWND hWnd) {
    if (hWnd && !IsWindow(hWnd)) return nullptr;
    auto dc = std::make_unique<UserDc>();
    dc->hwnd = hWnd;
    dc->surface = hWnd ? WindowSurface(hWnd) : NewSurface(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), false, 0);
    HFONT font = hWnd ? reinterpret_cast<HFONT>(SendMessageW(hWnd, WM_GETFONT, 0, 0)) : nullptr;
    HDC h = NewDc(std::move(dc));
    if (font) SelectObject(h, font);
    return h;
}

ZRAPI HDC GetWindowDC(HWND hWnd) { return GetDC(hWnd); }

ZRAPI int ReleaseDC(HWND, HDC hDC) {
    UserDc* dc = FindDc(hDC);
    if (!dc || dc->memory) return 0;
    FreeDc(hDC);
    return 1;
}

ZRAPI HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
    HDC h = GetDC(hWnd);
    if (!h) return nullptr;
    ValidateWindow(hWnd);
    // The background is erased first; a window that erases it itself answers nonzero.
    BOOL erased = SendMessageW(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(h), 0) != 0;
    if (lpPaint) {
        *lpPaint = PAINTSTRUCT{};
        lpPaint->hdc = h;
        GetClientRect(hWnd, &lpPaint->rcPaint);
        lpPaint->fErase = !erased;
    }
    return h;
}

ZRAPI BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
    if (lpPaint) ReleaseDC(hWnd, lpPaint->hdc);
    return TRUE;
}

ZRAPI HDC CreateCompatibleDC(HDC) {
    auto dc = std::make_unique<UserDc>();
    dc->memory = true;
    // Every memory DC starts with the one stock 1x1 monochrome bitmap, a registered object so
    // that selecting it back (to free the caller's bitmap) works.
    static const std::shared_ptr<UserObj> kDefaultBitmap = [] {
        auto bm = std::make_shared<UserObj>();
        bm->kind = UserObj::BitmapKind;
        bm->bitmap = NewSurface(1, 1, true, 0);
        bm->stock = true;
        Register(bm);
        return bm;
    }();
    const std::shared_ptr<UserObj>& bm = kDefaultBitmap;
    dc->bitmap = bm;
    dc->surface = bm->bitmap;
    return NewDc(std::move(dc));
}

ZRAPI HBITMAP CreateBitmap(int nWidth, int nHeight, UINT, UINT nBitCount, const void* lpBits) {
    if (nWidth < 0 || nHeight < 0 || size_t(nWidth) * size_t(nHeight) > (size_t(64) << 20)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto o = std::make_shared<UserObj>();
    o->kind = UserObj::BitmapKind;
    bool mono = nBitCount == 1;
    o->bitmap = NewSurface(nWidth, nHeight, mono, 0);
    if (lpBits) LoadBits(*o->bitmap, mono ? 1 : 32, static_cast<const BYTE*>(lpBits));
    return reinterpret_cast<HBITMAP>(Register(o));
}

ZRAPI HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
    UserDc* dc = FindDc(hdc);
    bool mono = dc && dc->memory && dc->surface && dc->surface->mono;
    return CreateBitmap(cx, cy, 1, mono ? 1 : 32, nullptr);
}

ZRAPI int GetObjectW(HANDLE h, int c, LPVOID pv) {
    if (UserObj* o = FindObj(h)) {
        if (o->kind == UserObj::BitmapKind) {
            BITMAP bm{0, o->bitmap->width, o->bitmap->height, 0, 1, WORD(o->bitmap->mono ? 1 : 32), nullptr};
            bm.bmWidthBytes = o->bitmap->mono ? ((o->bitmap->width + 15) / 16) * 2 : o->bitmap->width * 4;
            if (!pv) return sizeof bm;
            int n = std::min<int>(c, sizeof bm);
            memcpy(pv, &bm, size_t(std::max(0, n)));
            return n;
        }
        LOGBRUSH lb{o->bitmap ? UINT(BS_PATTERN) : UINT(BS_SOLID), o->color, 0};
        if (!pv) return sizeof lb;
        int n = std::min<int>(c, sizeof lb);
        memcpy(pv, &lb, size_t(std::max(0, n)));
        return n;
    }
    zr::gdi::GdiObject* g = zr::gdi::ObjFromHandle(h);
    if (!g) return 0;
    auto copy = [&](const void* src, int size) {
        if (!pv) return size;
        int n = std::min(c, size);
        memcpy(pv, src, size_t(std::max(0, n)));
        return n;
    };
    switch (g->type) {
        case zr::gdi::ObjType::Pen: {
            auto* p = static_cast<zr::gdi::PenObj*>(g);
            LOGPEN lp{UINT(p->style), {p->width, 0}, p->color};
            return copy(&lp, sizeof lp);
        }
        case zr::gdi::ObjType::Brush: {
            auto* b = static_cast<zr::gdi::BrushObj*>(g);
            LOGBRUSH lb{UINT(b->style), b->color, ULONG_PTR(b->hatch)};
            return copy(&lb, sizeof lb);
        }
        case zr::gdi::ObjType::Font: return copy(&static_cast<zr::gdi::FontObj*>(g)->lf, sizeof(LOGFONTW));
        default: return 0;
    }
}

ZRAPI HBRUSH CreatePatternBrush(HBITMAP hbm) {
    UserObj* b = FindObj(hbm);
    if (!b || b->kind != UserObj::BitmapKind) return nullptr;
    auto o = std::make_shared<UserObj>();
    o->kind = UserObj::BrushKind;
    o->bitmap = std::make_shared<Surface>(*b->bitmap);  // the brush keeps its own copy
    return reinterpret_cast<HBRUSH>(Register(o));
}

ZRAPI COLORREF GetSysColor(int nIndex) {
    for (const SysColor& s : kSysColors) {
        if (s.index == nIndex) return s.color;
    }
    return 0;
}

ZRAPI HBRUSH GetSysColorBrush(int nIndex) {
    static std::map<int, HGDIOBJ>* brushes = new std::map<int, HGDIOBJ>;
    std::lock_guard<std::recursive_mutex> g(Lock());
    auto& h = (*brushes)[nIndex];
    if (!h) {
        auto o = std::make_shared<UserObj>();
        o->kind = UserObj::BrushKind;
        o->color = GetSysColor(nIndex);
        o->stock = true;
        h = Register(o);
    }
    return reinterpret_cast<HBRUSH>(h);
}

ZRAPI HGDIOBJ ZrUserSelectObject(HDC hdc, HGDIOBJ h) {
    UserDc* dc = FindDc(hdc);
    if (!dc) return nullptr;
    if (std::shared_ptr<UserObj> o = SharedUserObj(h)) {
        if (o->kind == UserObj::IconKind || o->kind == UserObj::PaletteKind) return nullptr;
        if (o->kind == UserObj::BitmapKind) {
            if (!dc->memory || (o->selectedInto && o->selectedInto != hdc)) return nullptr;
            HGDIOBJ old = dc->bitmap.get();
            if (dc->bitmap) dc->bitmap->selectedInto = nullptr;
            dc->bitmap = o;
            if (!o->stock) o->selectedInto = hdc;  // the stock bitmap sits in many DCs at once
            dc->surface = o->bitmap;
            return old;
        }
        HGDIOBJ old = dc->st.userBrush ? static_cast<HGDIOBJ>(dc->st.userBrush.get()) : dc->st.brush.get();
        dc->st.userBrush = o;
        dc->st.brush.reset();
        return old;
    }
    std::shared_ptr<zr::gdi::GdiObject> g = zr::gdi::SharedObj(h);
    if (!g) return nullptr;
    HGDIOBJ old = nullptr;
    switch (g->type) {
        case zr::gdi::ObjType::Pen: old = dc->st.pen.get(), dc->st.pen = g; break;
        case zr::gdi::ObjType::Brush:
            old = dc->st.userBrush ? static_cast<HGDIOBJ>(dc->st.userBrush.get()) : dc->st.brush.get();
            dc->st.brush = g;
            dc->st.userBrush.reset();
            break;
        case zr::gdi::ObjType::Font: old = dc->st.font.get(), dc->st.font = g; break;
        case zr::gdi::ObjType::Region:
            return reinterpret_cast<HGDIOBJ>(intptr_t(ZrUserSelectClipRgn(hdc, reinterpret_cast<HRGN>(h))));
    }
    return old;
}

ZRAPI BOOL ZrUserDeleteObject(HGDIOBJ h) {
    std::lock_guard<std::mutex> g(ObjLock());
    auto it = Objs().find(h);
    if (it == Objs().end()) return FALSE;
    if (it->second->stock) return TRUE;
    if (it->second->selectedInto) return FALSE;  // a bitmap in a DC cannot go
    Objs().erase(it);  // a DC that still uses the brush keeps it alive
    return TRUE;
}

ZRAPI BOOL ZrUserDeleteDC(HDC hdc) {
    UserDc* dc = FindDc(hdc);
    if (!dc) return FALSE;
    FreeDc(hdc);
    return TRUE;
}

ZRAPI int ZrUserGetDeviceCaps(HDC hdc, int index) {
    UserDc* dc = FindDc(hdc);
    if (!dc) return 0;
    bool mono = dc->surface && dc->surface->mono;
    switch (index) {
        case TECHNOLOGY: return 1;  // raster display
        case HORZRES: return dc->memory ? dc->surface->width : GetSystemMetrics(SM_CXSCREEN);
        case VERTRES: return dc->memory ? dc->surface->height : GetSystemMetrics(SM_CYSCREEN);
        case HORZSIZE: return GetSystemMetrics(SM_CXSCREEN) * 254 / 960;
        case VERTSIZE: return GetSystemMetrics(SM_CYSCREEN) * 254 / 960;
        case BITSPIXEL: return mono ? 1 : 32;
        case PLANES: return 1;
        case NUMCOLORS: return mono ? 2 : -1;
        case RASTERCAPS: return 0x0001 | 0x0008 | 0x0800 | 0x0200;  // bitblt, bitmap64, stretchblt, dibtodev
        case LOGPIXELSX:
        case LOGPIXELSY: return 96;
        case ASPECTX:
        case ASPECTY: return 36;
        case ASPECTXY: return 51;
        default: return 0;
    }
}

ZRAPI COLORREF ZrUserSetTextColor(HDC hdc, COLORREF color) {
    UserDc* dc = FindDc(hdc);
    if (!dc) return 0xFFFFFFFF;
    return std::exchange(dc->st.text, color);
}

ZRAPI COLORREF ZrUserSetBkColor(HDC hdc, COLORREF color) {
    UserDc* dc = FindDc(hdc);
    if (!dc) return 0xFFFFFFFF;
    return std::exchange(dc->st.bk, color);
}

ZRAPI int ZrUserSetBkMode(HDC hdc, int mode) {
    UserDc* dc = FindDc(hdc);
    if (!dc || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
    return std::exchange(dc->st.bkMode, mode);
}

ZRAPI int ZrUserSetROP2(HDC hdc, int rop2) {
    UserDc* dc = FindDc(hdc);
    if (!dc || rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
    return std::exchange(dc->st.rop2, rop2);
}

ZRAPI UINT ZrUserSetTextAlign(HDC hdc, UINT align) {
    UserDc* dc = FindDc(hdc);
    if (!dc) return 0xFFFFFFFF;
    return std::exchange(dc->st.align, align);
}

ZRAPI int ZrUserSelectClipRgn(HDC hdc, HRGN hrgn) {
    UserDc* dc = FindDc(hdc);
    if (!dc) return ERROR;
    if (!hrgn) {
        dc->st.clip.reset();
        return SIMPLEREGION;
    }
    auto* r = zr::gdi::Obj<zr::gdi::RgnObj>(hrgn, zr::gdi::ObjType::Region);
    if (!r) return ERROR;
    dc->st.clip = r->rgn;
    size_t n = r->rgn.Rects().size();
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

ZRAPI int ZrUserIntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    UserDc* dc = FindDc(hdc);
    if (!dc) return ERROR;
    zr::gdi::Region cut = zr::gdi::Region::FromRect(RECTL{left, top, right, bottom});
    zr::gdi::Region base = dc->st.clip ? *dc->st.clip
                                       : zr::gdi::Region::FromRect(RECTL{0, 0, dc->surface->width, dc->surface->height});
    dc->st.clip = zr::gdi::Region::Combine(base, cut, RGN_AND);
    size_t n = dc->st.clip->Rects().size();
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

ZRAPI int SaveDC(HDC hdc) {
    UserDc* dc = FindDc(hdc);
    if (!dc) return 0;
    dc->saved.push_back(dc->st);
    return int(dc->saved.size());
}

ZRAPI BOOL RestoreDC(HDC hdc, int nSavedDC) {
    UserDc* dc = FindDc(hdc);
    if (!dc) return FALSE;
    int n = int(dc->saved.size());
    int level = nSavedDC < 0 ? n + 1 + nSavedDC : nSavedDC;
    if (level < 1 || level > n) return FALSE;
    dc->st = dc->saved[size_t(level - 1)];
    dc->saved.resize(size_t(level - 1));
    return TRUE;
}
