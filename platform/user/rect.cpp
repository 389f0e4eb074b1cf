// Rectangle arithmetic and MulDiv.
#include <algorithm>

#include "zr/user.h"

// Plain integer rectangle helpers plus a rounding multiply-divide. Rectangles are half-open: left
// and top belong to them, right and bottom do not, so one with right <= left or bottom <= top is
// empty. Null pointers yield FALSE, except that IsRectEmpty calls a null rectangle empty.
ZRAPI BOOL SetRect(LPRECT r, int l, int t, int rt, int b) {
    if (!r) return FALSE;
    *r = RECT{l, t, rt, b};
    return TRUE;
}

ZRAPI BOOL SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }

ZRAPI BOOL CopyRect(LPRECT d, const RECT* s) {
    if (!d || !s) return FALSE;
    *d = *s;
    return TRUE;
}

ZRAPI BOOL InflateRect(LPRECT r, int dx, int dy) {
    if (!r) return FALSE;
    r->left -= dx, r->right += dx, r->top -= dy, r->bottom += dy;
    return TRUE;
}

ZRAPI BOOL OffsetRect(LPRECT r, int dx, int dy) {
    if (!r) return FALSE;
    r->left += dx, r->right += dx, r->top += dy, r->bottom += dy;
    return TRUE;
}

ZRAPI BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }

ZRAPI BOOL EqualRect(const RECT* a, const RECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

ZRAPI BOOL PtInRect(const RECT* r, POINT p) {
    return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

ZRAPI BOOL IntersectRect(LPRECT d, const RECT* a, const RECT* b) {
    if (!d || !a || !b) return FALSE;
    // Built in a local, so d may be the same rectangle as a or b. Spans 0..10 and 10..20 give left
    // = right = 10, which is empty.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        SetRectEmpty(d);
        return FALSE;
    }
    *d = r;
    return TRUE;
}

ZRAPI BOOL UnionRect(LPRECT d, const RECT* a, const RECT* b) {
    if (!d || !a || !b) return FALSE;
    // An empty rectangle adds nothing to the union, wherever it lies.
    if (IsRectEmpty(a)) return IsRectEmpty(b) ? (SetRectEmpty(d), FALSE) : CopyRect(d, b);
    if (IsRectEmpty(b)) return CopyRect(d, a);
    *d = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
              std::max(a->bottom, b->bottom)};
    return TRUE;
}

ZRAPI int MulDiv(int nNumber, int nNumerator, int nDenominator) {
    if (nDenominator == 0) return -1;
    long long p = (long long)nNumber * nNumerator;
    long long d = nDenominator;
    bool negative = (p < 0) != (d < 0);
    long long ap = p < 0 ? -p : p, ad = d < 0 ? -d : d;
    // Rounds halves away from zero by working on magnitudes: 7 * 3 / 2 gives (21 + 1) / 2 = 11,
    // and -7 * 3 / 2 gives -11.
    long long q = (ap + ad / 2) / ad;
    long long r = negative ? -q : q;
    // Out of range reports -1, which a valid division can also return.
    if (r > 0x7FFFFFFFLL || r < -0x80000000LL) return -1;
    return int(r);
}
