// Cells of the banding path's 24-bit band bitmap: where a logical page sits in it, the page
// copy into its cell and the erase. Every access stays inside the band bitmap.
#include <algorithm>
#include <cstring>

#include "renderer.h"

void SetPosBmp(PDEV* p, LONG page, POINTL* out) {
    *out = POINTL{0, 0};
    if (!IsNup(p)) return;
    const ZXPRIVATEDM& pv = p->dm.dmPrivate;
    LONG n = page == 0 ? pv.PagesPerSheet : page;
    ULONG k = ULONG(n - 1);
    ULONG a = ULONG(std::max(pv.GridColumns, 1)), b = ULONG(std::max(pv.GridRows, 1));
    if (p->iTurned) std::swap(a, b);
    DWORD half = p->dm.dm.dmOrientation == DMORIENT_LANDSCAPE ? pv.PageOrder >> 16 : pv.PageOrder & 0xFFFF;
    DWORD order = 1;
    for (DWORD bit = 0; bit < 4; ++bit)
        if (half & (1u << bit)) {
            order = 1u << bit;
            break;
        }
    POINT c = CellOfOrder(order, k, a, b);
    *out = POINTL{c.x * p->pageSize.cx, c.y * p->pageSize.cy};
}

namespace {
// The part of a row span [x, x + w) of the bitmap, in pixels; false when nothing is left.
bool ClipSpan(const SURFOBJ* so, LONG& x, LONG& w) {
    if (x < 0) {
        w += x;
        x = 0;
    }
    w = std::min(w, so->sizlBitmap.cx - x);
    return w > 0;
}
BYTE* Row(SURFOBJ* so, LONG y) { return static_cast<BYTE*>(so->pvScan0) + LONGLONG(y) * so->lDelta; }
bool RowInside(const SURFOBJ* so, LONG y) { return y >= 0 && y < so->sizlBitmap.cy; }
}  // namespace

ULONG CopyBitmap24(SURFOBJ* so, POINTL dst, POINTL src) {
    if (!so || !so->pvScan0) return 0;
    auto* p = reinterpret_cast<PDEV*>(so->dhpdev);
    if (!bValidatePDEV(p)) return 0;
    const LONG pw = p->pageSize.cx;
    WORD rows = 0;
    for (LONG r = 0; r < p->pageSize.cy; ++r, ++rows) {
        LONG sy = src.y + r, dy = dst.y + r;
        if (!RowInside(so, sy)) continue;
        LONG sx = src.x, w = pw, dx = dst.x;
        // Clip the source span, then the destination span, keeping the two aligned.
        LONG cut = sx < 0 ? -sx : 0;
        sx += cut;
        dx += cut;
        w -= cut;
        cut = dx < 0 ? -dx : 0;
        sx += cut;
        dx += cut;
        w -= cut;
        w = std::min({w, so->sizlBitmap.cx - sx, so->sizlBitmap.cx - dx});
        if (w <= 0) continue;
        if (RowInside(so, dy) && (sy != dy || sx != dx))
            std::memmove(Row(so, dy) + 3 * dx, Row(so, sy) + 3 * sx, size_t(3 * w));
        if (sy != dy || sx != dx) std::memset(Row(so, sy) + 3 * sx, 0, size_t(3 * w));
    }
    return rows;
}

BOOL MyEraseSurface(SURFOBJ* so, const RECTL* rc, ULONG color) {
    if (!so || !so->pvScan0 || !rc) return TRUE;
    LONG x = rc->left, w = rc->right - rc->left;
    if (!ClipSpan(so, x, w)) return TRUE;
    for (LONG y = std::max<LONG>(rc->top, 0); y < std::min(rc->bottom, so->sizlBitmap.cy); ++y)
        std::memset(Row(so, y) + 3 * x, color ? 0xFF : 0x00, size_t(3 * w));
    return TRUE;
}
