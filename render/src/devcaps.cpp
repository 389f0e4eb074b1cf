// GDIINFO: the device capabilities the engine asks for at enable, with the page size the PDEV
// keeps.
#include <algorithm>
#include <cstring>

#include "platform.h"
#include "renderer.h"

namespace {

constexpr COLORINFO kColorInfo = {
    {6380, 3350, 0}, {2345, 6075, 0}, {1410, 932, 0},  {2000, 2450, 0}, {5210, 2100, 0},
    {4750, 5100, 0}, {3127, 3290, 0}, 12500,           12500,           12500,
    585,             120,             0,               0,               0,
    10000,
};

// The logical page's size in device pixels on the sheet.
SIZEL PageSize(PDEV* p, GDIINFO* gdi, const FORMRECORD* form, BOOL fit) {
    const ZXPRIVATEDM& pv = Priv(p);
    LONG dpi = p->sDPI;
    LONG ow = form->Orient.PrintableWidth, ol = form->Orient.PrintableLength;
    LONG tw = form->Turned.PrintableWidth, tl = form->Turned.PrintableLength;
    LONG sw = p->sheetWidth, sl = p->sheetLength;
    ULONG cols = ULONG(std::max(pv.GridColumns, 1)), rows = ULONG(std::max(pv.GridRows, 1));
    SIZEL c0{dpi * ow / 300, dpi * ol / 300};
    if (ow <= 0 || ol <= 0 || tw <= 0 || tl <= 0) return c0;
    if (fit) return c0;
    bool booklet = pv.Layout == 1;
    if (IsNup(p)) {
        LONG w = p->iTurned ? LONG(ULONG(sl) / rows) : LONG(ULONG(sw) / cols);
        LONG h = p->iTurned ? LONG(ULONG(sw) / cols) : LONG(ULONG(sl) / rows);
        if (cols != rows || booklet) {
            bool first = w * 100 / ow > h * 100 / ol;
            if (first)
                w = ow * h / ol;
            else
                h = ol * w / ow;
            if (booklet && (pv.LayoutFlags & 1)) {
                ULONG kept = ULONG(first ? h : w) * 300, div = ULONG(dpi) * ULONG(first ? ol : ow);
                if (div) {
                    gdi->ulHorzSize = gdi->ulHorzSize * kept / div;
                    gdi->ulVertSize = gdi->ulVertSize * kept / div;
                }
            }
            if (booklet && w > c0.cx) {
                w = c0.cx;
                h = c0.cy;
            }
        }
        return SIZEL{w, h};
    }
    if (pv.Layout == 2) return p->iTurned ? SIZEL{sl, sw} : SIZEL{sw, sl};
    LONG a = p->iTurned ? sl : sw, b = p->iTurned ? sw : sl;
    LONG w, h;
    if (ULONG(a) * 100 / ULONG(tw) < ULONG(b) * 100 / ULONG(tl)) {
        w = a;
        h = tl * a / tw;
    } else {
        w = tw * b / tl;
        h = b;
    }
    return SIZEL{std::min(w, a), std::min(h, b)};
}

}  // namespace

void SetFillQlDevCaps(PDEV* p, GDIINFO* gdi, const FORMRECORD* form, BOOL fit) {
    const DEVMODEW& dm = Pub(p);
    LONG scale = dm.dmScale > 0 ? dm.dmScale : 100;
    bool color = IsColorMode(p);
    gdi->ulVersion = kGdiInfoVersion;
    gdi->ulTechnology = DT_RASPRINTER;
    gdi->ulHorzSize = ULONG(form->Extra.Width / scale);
    gdi->ulVertSize = ULONG(form->Extra.Length / scale);
    SIZEL page = PageSize(p, gdi, form, fit);
    gdi->ulHorzRes = ULONG(page.cx);
    gdi->ulVertRes = ULONG(page.cy);
    gdi->cBitsPixel = color ? 24 : 1;
    gdi->cPlanes = 1;
    gdi->ulNumColors = color ? 8 : 2;
    gdi->flRaster = 0;
    LONG logPixels = form->Extra.Width ? LONG(LONGLONG(page.cx) * scale * 254 / form->Extra.Width / 10) : p->sDPI;
    gdi->ulLogPixelsX = gdi->ulLogPixelsY = ULONG(logPixels);
    gdi->flTextCaps = gdi->ulDACRed = gdi->ulDACGreen = gdi->ulDACBlue = 0;
    gdi->ulAspectX = 500;
    gdi->ulAspectY = 500;
    gdi->ulAspectXY = 707;
    gdi->xStyleStep = 1;
    gdi->yStyleStep = 1;
    gdi->denStyleStep = p->sDPI / 25;
    LONG ol = form->Orient.PrintableLength ? form->Orient.PrintableLength : 1;
    gdi->ptlPhysOffset = POINTL{form->Turned.LeftMargin * page.cy / ol, form->Turned.TopMargin * page.cy / ol};
    gdi->szlPhysSize = SIZEL{form->PaperWidth * page.cy / ol, form->PaperLength * page.cy / ol};
    gdi->ciDevice = kColorInfo;
    gdi->ulDevicePelsDPI = 0;
}

ULONG GetScaleSize(PDEV* p, GDIINFO* a, GDIINFO* b, LONG sheetLength) {
    SetFillQlDevCaps(p, a, &p->form, (Priv(p).FlagWord & FW_DriverExpand) ? TRUE : FALSE);
    SetFillQlDevCaps(p, b, &p->form, FALSE);
    p->pageSize = SIZEL{LONG(b->ulHorzRes), LONG(b->ulVertRes)};
    p->band.pageCx = p->pageSize.cx;
    p->band.pageCy = p->pageSize.cy;
    if (a->ulHorzRes && a->ulVertRes)
        p->nupScale = SHORT(std::min(b->ulHorzRes * 1000 / a->ulHorzRes, b->ulVertRes * 1000 / a->ulVertRes));
    if (Layout(p) != 1) return 0;
    bool two = (Priv(p).LayoutFlags & 0x20) != 0;
    SHORT orient = Pub(p).dmOrientation;
    ULONG e = ((orient == DMORIENT_PORTRAIT && two) || (orient == DMORIENT_LANDSCAPE && !two)) ? b->ulVertRes
                                                                                                : b->ulHorzRes;
    return (ULONG(sheetLength) - 2 * e) >> 1;
}

void RasFillQlDevCaps(PDEV* p, ULONG size, GDIINFO* out) {
    GDIINFO a{}, b{};
    p->nup.bookletReduction = -1;
    BindingGeometry(p, &a, &b, size);
    a.ulPrimaryOrder = PRIMARY_ORDER_ABC;
    a.ulHTPatternSize = HT_PATSIZE_6x6_M;
    a.ulHTOutputFormat = HT_FORMAT_24BPP;
    a.flHTFlags = HT_FLAG_HAS_BLACK_DYE;
    if (out) std::memcpy(out, &a, std::min<ULONG>(size, kGdiInfoSize));
}
