// GDI objects of the application side: pens, brushes, fonts, regions and DIB copies.
#include <cstring>
#include <mutex>

#include "gdiint.h"
#include "zr/usergdi.h"
#include "zr/error.h"

namespace zr::gdi {
namespace {
// Guards gObjs and is not recursive: code that holds it must not call Register, ObjFromHandle or
// SharedObj, which lock it themselves.
std::mutex gMutex;
// Owns every registered object, keyed by its address, which is also the handle's value. Lookups
// compare the handle with the keys and never dereference it, so an unknown handle simply isn't
// found.
std::map<const GdiObject*, std::shared_ptr<GdiObject>> gObjs;
ULONG gUid = 1;

// The key is the address as a GdiObject pointer while the handle is the address as a T pointer, so
// lookups work only while GdiObject sits at the very start of T.
template <typename T>
HGDIOBJ Register(std::shared_ptr<T> o) {
    std::lock_guard<std::mutex> lock(gMutex);
    gObjs[o.get()] = o;
    return reinterpret_cast<HGDIOBJ>(o.get());
}

// Builds the table on the first call and answers from it afterwards. An index outside
// 0..SYSTEM_FONT gives null, and so does one inside the range that the lambda doesn't fill, such
// as 9 to 12.
HGDIOBJ Stock(int i) {
    static std::once_flag once;
    static std::array<HGDIOBJ, SYSTEM_FONT + 1> stock{};
    // Threads that arrive during the build wait for it to finish. The lambda calls Register, so
    // Stock must not be entered with gMutex held.
    std::call_once(once, [] {
        const COLORREF grays[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
        for (int k = 0; k <= BLACK_BRUSH; ++k) {
            auto b = std::make_shared<BrushObj>();
            b->color = grays[k];
            // The flag makes DeleteObject report success while leaving the object registered, so
            // the handles in the table stay valid.
            b->stock = true;
            stock[k] = Register(b);
        }
        auto nb = std::make_shared<BrushObj>();
        nb->style = BS_NULL;
        nb->stock = true;
        stock[NULL_BRUSH] = Register(nb);
        const COLORREF pens[] = {0xFFFFFF, 0x000000, 0x000000};
        for (int k = WHITE_PEN; k <= NULL_PEN; ++k) {
            auto p = std::make_shared<PenObj>();
            p->color = pens[k - WHITE_PEN];
            p->style = k == NULL_PEN ? PS_NULL : PS_SOLID;
            p->stock = true;
            stock[k] = Register(p);
        }
        auto f = std::make_shared<FontObj>();
        f->stock = true;
        f->lf.lfWeight = FW_NORMAL;
        stock[SYSTEM_FONT] = Register(f);
    });
    return i >= 0 && i <= SYSTEM_FONT ? stock[size_t(i)] : nullptr;
}
}  // namespace

// The counter has its own mutex because objects are constructed before Register takes gMutex.
GdiObject::GdiObject(ObjType t) : type(t) {
    static std::mutex m;
    std::lock_guard<std::mutex> lock(m);
    uid = gUid++;
}
GdiObject::~GdiObject() { magic = 0; }

// The pointer carries no ownership and the lock covers only the search, so it is good only while
// the map or another holder keeps the object.
GdiObject* ObjFromHandle(HGDIOBJ h) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gObjs.find(reinterpret_cast<const GdiObject*>(h));
    return it == gObjs.end() ? nullptr : it->second.get();
}

// The copied shared_ptr keeps the object alive even after DeleteObject has dropped the map's
// reference.
std::shared_ptr<GdiObject> SharedObj(HGDIOBJ h) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gObjs.find(reinterpret_cast<const GdiObject*>(h));
    return it == gObjs.end() ? nullptr : it->second;
}

// Copies header, colour table or masks, and pixel rows into out. Each check runs before the first
// assign, so a false result leaves out unchanged.
bool DibFrom(const BITMAPINFO* bmi, const void* bits, Dib& out) {
    if (!bmi || !bits) return false;
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    // Bounding the height from below also makes the later negation safe, since the most negative
    // LONG never gets that far.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > 1024 || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biWidth > 0x10000 || h.biHeight > 0x10000 || h.biHeight < -0x10000 || h.biPlanes != 1)
        return false;
    WORD bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    size_t colors = 0;
    if (h.biCompression == BI_BITFIELDS) {
        if (bpp != 16 && bpp != 32) return false;
        // A plain header is followed by three DWORD masks, the size of three RGBQUADs; a longer
        // header holds them within biSize, so nothing is added.
        colors = h.biSize == sizeof(BITMAPINFOHEADER) ? 3 : 0;
    } else if (h.biCompression != BI_RGB) {
        return false;
    } else if (bpp <= 8) {
        // A count of zero, or one not below the full size, means a full table: 8 bits with
        // biClrUsed 0 gives 256 entries, with 16 gives 16.
        colors = h.biClrUsed && h.biClrUsed < (1u << bpp) ? h.biClrUsed : (1u << bpp);
    }
    size_t infoSize = h.biSize + colors * sizeof(RGBQUAD);
    // Rows are padded to whole DWORDs: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // DWORDs, 16 bytes.
    size_t stride = ((size_t(h.biWidth) * bpp + 31) / 32) * 4;
    size_t rows = size_t(h.biHeight < 0 ? -h.biHeight : h.biHeight);
    if (stride * rows > (size_t(256) << 20)) return false;
    const BYTE* info = reinterpret_cast<const BYTE*>(bmi);
    out.info.assign(info, info + infoSize);
    auto* copy = reinterpret_cast<BITMAPINFOHEADER*>(out.info.data());
    // From here on biClrUsed is the exact number of table entries copied, which BitmapFromDib uses
    // as its loop limit.
    copy->biClrUsed = bpp <= 8 ? DWORD(colors) : 0;
    const BYTE* b = static_cast<const BYTE*>(bits);
    out.bits.assign(b, b + stride * rows);
    return true;
}

// Finds the pixels directly behind header and table, then lets DibFrom validate and copy. A
// 40-byte header at 4 bits with biClrUsed 0 puts them at 40 + 16 * 4 = 104.
bool DibFromPacked(const void* packed, Dib& out) {
    if (!packed) return false;
    const auto* bmi = static_cast<const BITMAPINFO*>(packed);
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    size_t colors = 0;
    if (h.biCompression == BI_BITFIELDS && h.biSize == sizeof(BITMAPINFOHEADER))
        colors = 3;
    else if (h.biBitCount <= 8)
        colors = h.biClrUsed && h.biClrUsed < (1u << h.biBitCount) ? h.biClrUsed : (size_t(1) << h.biBitCount);
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > 1024) return false;
    return DibFrom(bmi, static_cast<const BYTE*>(packed) + h.biSize + colors * sizeof(RGBQUAD), out);
}

// Expects a Dib filled by DibFrom, whose checks it doesn't repeat. When no surface is found it
// returns null and leaves pal alone.
HSURF BitmapFromDib(const Dib& dib, Palette& pal) {
    const BITMAPINFOHEADER& h = dib.Header();
    ULONG format = h.biBitCount == 1 ? BMF_1BPP : h.biBitCount == 4 ? BMF_4BPP : h.biBitCount == 8 ? BMF_8BPP
                   : h.biBitCount == 16                                                     ? BMF_16BPP
                   : h.biBitCount == 24                                                     ? BMF_24BPP
                                                                                            : BMF_32BPP;
    LONG rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    HSURF hs = NewBitmap(SIZEL{h.biWidth, rows}, format, BMF_TOPDOWN);
    Surface* s = SurfaceFromHandle(hs);
    if (!s) return nullptr;
    size_t stride = ((size_t(h.biWidth) * h.biBitCount + 31) / 32) * 4;
    for (LONG y = 0; y < rows; ++y) {
        // Bottom-up sources are flipped because the target is top-down: with 3 rows, target row 0
        // reads source row 2.
        LONG srcRow = h.biHeight < 0 ? y : rows - 1 - y;
        memcpy(static_cast<BYTE*>(s->so.pvScan0) + size_t(y) * s->so.lDelta, dib.bits.data() + srcRow * stride, stride);
    }
    const BYTE* extra = dib.info.data() + h.biSize;
    pal = Palette{};
    if (h.biBitCount <= 8) {
        pal.mode = PAL_INDEXED;
        const auto* q = reinterpret_cast<const RGBQUAD*>(extra);
        // Entries become 0x00RRGGBB, the reverse of a COLORREF: red 0x12, green 0x34, blue 0x56
        // gives 0x123456.
        for (DWORD i = 0; i < h.biClrUsed; ++i)
            pal.colors.push_back(ULONG(q[i].rgbRed) << 16 | ULONG(q[i].rgbGreen) << 8 | q[i].rgbBlue);
    } else if (h.biCompression == BI_BITFIELDS) {
        pal.mode = PAL_BITFIELDS;
        const DWORD* m = h.biSize == sizeof(BITMAPINFOHEADER)
                             ? reinterpret_cast<const DWORD*>(extra)
                             : reinterpret_cast<const DWORD*>(dib.info.data() + sizeof(BITMAPINFOHEADER));
        pal.masks[0] = m[0];
        pal.masks[1] = m[1];
        pal.masks[2] = m[2];
    } else if (h.biBitCount == 16) {
        pal = DefaultPalette(BMF_16BPP);
    } else {
        pal = DefaultPalette(h.biBitCount == 24 ? BMF_24BPP : BMF_32BPP);  // bytes blue, green, red
    }
    return hs;
}

}  // namespace zr::gdi

using namespace zr::gdi;

ZRAPI HPEN CreatePen(int iStyle, int cWidth, COLORREF color) {
    auto p = std::make_shared<PenObj>();
    p->style = iStyle & PS_STYLE_MASK;
    p->width = cWidth < 0 ? 0 : cWidth;
    p->color = color & 0xFFFFFF;
    return reinterpret_cast<HPEN>(Register(p));
}

ZRAPI HBRUSH CreateSolidBrush(COLORREF color) {
    auto b = std::make_shared<BrushObj>();
    b->color = color & 0xFFFFFF;
    return reinterpret_cast<HBRUSH>(Register(b));
}

ZRAPI HBRUSH CreateHatchBrush(int iHatch, COLORREF color) {
    if (iHatch < 0 || iHatch >= HS_DDI_MAX) return nullptr;
    auto b = std::make_shared<BrushObj>();
    b->style = BS_HATCHED;
    b->hatch = iHatch;
    b->color = color & 0xFFFFFF;
    return reinterpret_cast<HBRUSH>(Register(b));
}

// Only tables of real colours are accepted, not palette indexes. The brush keeps its own copy, so
// the caller may free the packed DIB afterwards.
ZRAPI HBRUSH CreateDIBPatternBrushPt(const void* lpPackedDIB, UINT iUsage) {
    if (iUsage != DIB_RGB_COLORS) return nullptr;
    auto dib = std::make_shared<Dib>();
    if (!DibFromPacked(lpPackedDIB, *dib)) return nullptr;
    auto b = std::make_shared<BrushObj>();
    b->style = BS_DIBPATTERN;
    b->dib = dib;
    return reinterpret_cast<HBRUSH>(Register(b));
}

ZRAPI HFONT CreateFontIndirectW(const LOGFONTW* lplf) {
    if (!lplf) return nullptr;
    auto f = std::make_shared<FontObj>();
    f->lf = *lplf;
    return reinterpret_cast<HFONT>(Register(f));
}

ZRAPI HGDIOBJ GetStockObject(int i) { return Stock(i); }

ZRAPI BOOL DeleteObject(HGDIOBJ ho) {
    if (ZrUserOwnsObject(ho)) return ZrUserDeleteObject(ho);
    GdiObject* o = ObjFromHandle(ho);
    if (!o) return FALSE;
    if (o->stock) return TRUE;
    // Taken only now because ObjFromHandle above locks the same mutex.
    std::lock_guard<std::mutex> lock(gMutex);
    gObjs.erase(o);  // a DC that still has it selected keeps it alive until it lets go
    return TRUE;
}

ZRAPI HRGN CreateRectRgn(int x1, int y1, int x2, int y2) {
    auto r = std::make_shared<RgnObj>();
    r->rgn = Region::FromRect(RECTL{x1, y1, x2, y2});
    return reinterpret_cast<HRGN>(Register(r));
}

ZRAPI int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode) {
    auto* d = Obj<RgnObj>(hrgnDst, ObjType::Region);
    auto* a = Obj<RgnObj>(hrgnSrc1, ObjType::Region);
    // A copy ignores hrgnSrc2; reusing a lets the shared null check below pass.
    auto* b = iMode == RGN_COPY ? a : Obj<RgnObj>(hrgnSrc2, ObjType::Region);
    if (!d || !a || !b || iMode < RGN_AND || iMode > RGN_COPY) return ERROR;
    d->rgn = iMode == RGN_COPY ? a->rgn : Region::Combine(a->rgn, b->rgn, iMode);
    size_t n = d->rgn.Rects().size();
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

ZRAPI int GetRgnBox(HRGN hrgn, LPRECT lprc) {
    auto* r = Obj<RgnObj>(hrgn, ObjType::Region);
    if (!r || !lprc) return ERROR;
    *lprc = r->rgn.Bounds();
    size_t n = r->rgn.Rects().size();
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}
