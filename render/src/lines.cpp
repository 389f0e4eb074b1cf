// The plane path strokes paths with its own rasteriser: one-pixel lines of the pen's realised
// tiles written straight into the page planes. Filled paths are left to the application side.
#include "lines.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "cliprects.h"
#include "fills.h"
#include "platform.h"

namespace {

constexpr ULONG SOLID_NONE = 0xFFFFFFFF;
constexpr MIX MIX_BLACK = 0x0101, MIX_WHITE = 0x1010, MIX_NOP = 0x0B0B, MIX_MASKPEN = 0x0909;

PDEV* DeviceOf(SURFOBJ* so) {
    if (!so || so->iType != STYPE_DEVICE) return nullptr;
    auto* p = reinterpret_cast<PDEV*>(so->dhpdev);
    return bValidatePDEV(p) ? p : nullptr;
}

// One plane's tile of the pen, addressed by plane coordinates.
struct PenTile {
    const BYTE* bits = nullptr;
    LONG rowBytes = 0;
    LONG rows = 0;
    BYTE Byte(LONG byteIndex, LONG y) const {
        return bits ? bits[(y % rows) * rowBytes + byteIndex % rowBytes] : 0;
    }
    bool Bit(LONG x, LONG y) const { return (Byte(x >> 3, y) >> (7 - (x & 7))) & 1; }
};

struct PenPlanes {
    BYTE* plane[PLANE_COUNT]{};
    PenTile tile[PLANE_COUNT];
    int first = PLANE_K;  // C in colour mode, K alone in mono
    LONG rowBytes = 0;
};

PenPlanes PlanesOf(const PDEV* p, const REALIZEDBRUSH* rb) {
    PenPlanes pp;
    const bool color = IsColorMode(p);
    pp.first = color ? PLANE_C : PLANE_K;
    pp.rowBytes = p->bytesPerLine;
    const DitherRecord& rec = p->dither[color ? DITHER_COLOR : DITHER_MONO];
    const DWORD* times = color ? p->repeatColor : p->repeatMono;
    for (int i = pp.first; i < PLANE_COUNT; ++i) {
        pp.plane[i] = p->planes[i];
        const DitherPlane& dp = rec.plane[i];
        PenTile& t = pp.tile[i];
        if (!rb->level[i]) continue;
        t.rowBytes = LONG((times ? times[i] : 1) * dp.width / 8);
        t.rows = LONG(dp.height);
        if (t.rowBytes > 0 && t.rows > 0) t.bits = reinterpret_cast<const BYTE*>(rb) + rb->tileOffset[i];
    }
    return pp;
}

template <bool Or>
void PutPixel(const PenPlanes& pp, LONG x, LONG y) {
    const BYTE bit = BYTE(0x80 >> (x & 7));
    for (int i = pp.first; i < PLANE_COUNT; ++i) {
        if (!pp.plane[i]) continue;
        BYTE& d = pp.plane[i][int64_t(y) * pp.rowBytes + (x >> 3)];
        const bool on = pp.tile[i].Bit(x, y);
        if (Or) {
            if (on) d |= bit;
        } else {
            d = on ? BYTE(d | bit) : BYTE(d & ~bit);
        }
    }
}

template <bool Or>
void HorizontalRun(const PenPlanes& pp, LONG x1, LONG x2, LONG y) {
    for (int i = pp.first; i < PLANE_COUNT; ++i) {
        if (!pp.plane[i]) continue;
        BYTE* row = pp.plane[i] + int64_t(y) * pp.rowBytes;
        for (LONG b = x1 >> 3; b <= x2 >> 3; ++b) {
            BYTE m = 0xFF;
            if (b == x1 >> 3) m &= BYTE(0xFF >> (x1 & 7));
            if (b == x2 >> 3) m &= BYTE(0xFF << (7 - (x2 & 7)));
            const BYTE t = pp.tile[i].Byte(b, y);
            row[b] = Or ? BYTE(row[b] | (t & m)) : BYTE((row[b] & ~m) | (t & m));
        }
    }
}

// Minor coordinate of major position k of n on a line from a to b: the exact position, in
// tenths plus five, truncated. Rounding the position itself, not its offset from a, keeps
// the end points on the line for falling slopes too; halves go away from zero.
LONG Minor(LONG a, LONG b, int64_t k, int64_t n) {
    if (n == 0) return a;
    const int64_t num = int64_t(a) * n + int64_t(b - a) * k;
    const int64_t mag = ((num < 0 ? -num : num) * 10 / n + 5) / 10;
    return LONG(num < 0 ? -mag : mag);
}

LONG StyleElement(const LINEATTRS* la, LONG index) {
    return la->cstyle ? la->pstyle[ULONG(index) % la->cstyle].l : 0;
}

bool IsStyled(const LINEATTRS* la) { return la && (la->fl & LA_STYLED) && la->cstyle && la->pstyle; }

// The general member: every pixel of the major axis, dashes when the style unit is set.
template <bool Or>
void GeneralLine(const PenPlanes& pp, const POINTL& a, const POINTL& b, bool xMajor, bool reversed,
                 const LINEATTRS* la, LINESTYLE* st) {
    const LONG n = xMajor ? b.x - a.x : b.y - a.y;  // ordered: n >= 0
    auto at = [&](LONG k) {
        const LONG major = reversed ? n - k : k;
        return xMajor ? POINTL{a.x + major, Minor(a.y, b.y, major, n)} : POINTL{Minor(a.x, b.x, major, n), a.y + major};
    };
    auto pixel = [&](LONG k) {
        const POINTL q = at(k);
        PutPixel<Or>(pp, q.x, q.y);
    };
    const bool dashed = st && st->unit > 0 && IsStyled(la);
    if (!dashed) {
        // A slanting line steps to a new row of every plane every pixel or so: the bytes a few
        // pixels on are asked for ahead, so that they are in the cache when drawn.
        constexpr LONG kAhead = 8;
        for (LONG k = 0; k <= n; ++k) {
            if (k + kAhead <= n) {
                const POINTL q = at(k + kAhead);
                for (int i = pp.first; i < PLANE_COUNT; ++i)
                    if (pp.plane[i]) __builtin_prefetch(pp.plane[i] + int64_t(q.y) * pp.rowBytes + (q.x >> 3), 1);
            }
            pixel(k);
        }
        return;
    }
    const LONG unit = st->unit;
    const bool startGap = (la->fl & LA_STARTGAP) != 0;
    LONG count = LONG(int64_t(unit) * st->phase / 100);
    const LONG total = n + 1;
    LONG k = 0;
    auto nextElement = [&] {
        st->index = LONG((ULONG(st->index) + 1) % la->cstyle);
        st->unitsLeft = StyleElement(la, st->index);
    };
    while (k < total) {
        if (st->unitsLeft <= 0) {
            nextElement();
            if (st->unitsLeft <= 0) break;  // a style of zero elements only draws nothing more
            continue;
        }
        const bool gap = ((st->index & 1) != 0) != startGap;
        if (gap) {
            // Skipped a unit at a time; the unit started count pixels ago.
            LONG unitStart = k - count;
            count = 0;
            while (st->unitsLeft > 0) {
                if (unitStart + unit > total) {
                    st->phase = LONG(int64_t(total - unitStart) * 100 / unit);
                    return;
                }
                unitStart += unit;
                --st->unitsLeft;
            }
            k = unitStart;
            continue;
        }
        pixel(k++);
        if (count >= unit) {
            count = 0;
            --st->unitsLeft;
        } else {
            ++count;
        }
    }
    st->phase = LONG(int64_t(count) * 100 / unit);
}

template <bool Or>
void DrawMember(PDEV* p, const POINTL* p1, const POINTL* p2, const REALIZEDBRUSH* rb, BOOL xMajor, BOOL vertical,
                BOOL horizontal, BOOL reversed, LINEATTRS* la, LINESTYLE* st) {
    const PenPlanes pp = PlanesOf(p, rb);
    const bool dashed = st && st->unit > 0 && IsStyled(la);
    if (horizontal && !dashed) {
        HorizontalRun<Or>(pp, std::min(p1->x, p2->x), std::max(p1->x, p2->x), p1->y);
    } else if (vertical && !dashed) {
        for (LONG y = std::min(p1->y, p2->y); y <= std::max(p1->y, p2->y); ++y) PutPixel<Or>(pp, p1->x, y);
    } else {
        GeneralLine<Or>(pp, *p1, *p2, xMajor, reversed, la, st);
    }
}

// The pen's realisation; a solid colour comes from the PDEV's one-brush cache.
const REALIZEDBRUSH* PenRealization(PDEV* p, BRUSHOBJ* pbo) {
    if (pbo->pvRbrush) return static_cast<const REALIZEDBRUSH*>(pbo->pvRbrush);
    if (pbo->iSolidColor == SOLID_NONE) return static_cast<const REALIZEDBRUSH*>(BRUSHOBJ_pvGetRbrush(pbo));
    const ULONG c = pbo->iSolidColor;
    if (p->brushCache && p->brushCacheColor == LONG(c)) return reinterpret_cast<const REALIZEDBRUSH*>(p->brushCache);
    REALIZEDBRUSH* rb = RealizeSolidBrush(p, c | 0x80000000u);
    if (rb) p->brushCacheColor = LONG(c);
    return rb;
}

// Rectangle moved by an offset; an edge at 0 stays, so that copies beside the page's first row
// or column are not cut off there.
RECTL Moved(const RECTL& r, LONG dx, LONG dy) {
    auto mv = [](LONG v, LONG d) { return v == 0 ? v : v + d; };
    return RECTL{mv(r.left, dx), mv(r.top, dy), mv(r.right, dx), mv(r.bottom, dy)};
}

struct Offset {
    LONG dx, dy;
};

// The copies that make a line thicker: 600x1200 lines need a second plane row to look as
// heavy as at 600 dpi, and the thickening option adds one more pixel width.
int ExtraLines(const PDEV* p, const POINTL& a, const POINTL& b, bool xMajor, Offset out[3]) {
    const bool thicken = (Priv(const_cast<PDEV*>(p)).FlagWord & FW_AdjLine) != 0;
    const bool horizontal = a.y == b.y, vertical = a.x == b.x;
    int n = 0;
    if (Is600x1200(p) && xMajor) {
        out[n++] = Offset{0, horizontal && a.y == 0 ? 1 : -1};
        if (thicken) {
            out[n++] = Offset{0, horizontal && a.y <= 1 ? 2 : -2};
            out[n++] = Offset{0, horizontal && a.y <= 2 ? 3 : -3};
        }
    } else if (thicken) {
        if (horizontal && a.y == 0)
            out[n++] = Offset{0, 1};
        else if (vertical && a.x == 0)
            out[n++] = Offset{1, 0};
        else if (xMajor)
            out[n++] = Offset{0, -1};
        else
            out[n++] = Offset{-1, 0};
    }
    return n;
}

// Style unit: 1/25 inch along the line, counted in major-axis pixels.
LONG StyleUnit(const PDEV* p, const POINTL& a, const POINTL& b, bool xMajor) {
    int64_t dx = b.x - a.x, dy = b.y - a.y;
    if (Is600x1200(p)) dy /= 2;
    const int64_t big = std::max(std::llabs(dx), std::llabs(dy));
    int64_t len = big;
    while (len * len < dx * dx + dy * dy) ++len;
    if (len == 0) len = 1;  // a one-row step halved away in 600x1200
    const int64_t major = xMajor ? std::llabs(int64_t(b.x) - a.x) : std::llabs(int64_t(b.y) - a.y);
    const int64_t unit = std::llabs(major * p->sDPI / (len * 25));
    return LONG(std::max<int64_t>(unit, 1));
}

}  // namespace

LONG TranslateCoordinatesForPOINTL(PDEV* p, POINTL* pt) {
    RECTL r{pt->x, pt->y, pt->x, pt->y};
    TranslateCoordinatesForRECTLEnableMinus(p, &r);
    *pt = POINTL{r.left, r.top};
    return pt->y;
}

BOOL QelMyLineTo_Check(const RECTL* rc, POINTL* p1, POINTL* p2) {
    const POINTL a = *p1, b = *p2;
    // y on the line through a and b at x, and x at y (64 bits: 1200 dpi pages overflow 32).
    auto yAt = [&](int64_t x) {
        return LONG(((int64_t(a.y) - b.y) * x + int64_t(b.y) * a.x - int64_t(a.y) * b.x) / (int64_t(a.x) - b.x));
    };
    auto xAt = [&](int64_t y) {
        return LONG(((int64_t(a.x) - b.x) * y + int64_t(b.x) * a.y - int64_t(a.x) * b.y) / (int64_t(a.y) - b.y));
    };
    if (a.x != b.x) {
        for (POINTL* e : {p1, p2}) {
            if (e->x < rc->left) *e = POINTL{rc->left, yAt(rc->left)};
            else if (e->x > rc->right) *e = POINTL{rc->right, yAt(rc->right)};
        }
        // Both ends beyond the same horizontal edge: the part inside the columns misses the
        // rectangle. Otherwise an end outside in y is brought in below, so that a segment
        // crossing near a corner keeps its inside part.
        if ((p1->y < rc->top && p2->y < rc->top) || (p1->y > rc->bottom && p2->y > rc->bottom)) return FALSE;
    } else if (a.x < rc->left || a.x > rc->right) {
        return FALSE;
    }
    if (a.y != b.y) {
        for (POINTL* e : {p1, p2}) {
            if (e->y < rc->top) *e = POINTL{std::clamp(xAt(rc->top), rc->left, rc->right), rc->top};
            else if (e->y > rc->bottom) *e = POINTL{std::clamp(xAt(rc->bottom), rc->left, rc->right), rc->bottom};
        }
    } else if (a.y < rc->top || a.y > rc->bottom) {
        return FALSE;
    }
    return !(p1->x == p2->x && p1->y == p2->y);
}

void QelMyLineTo_Draw(PDEV* p, const POINTL* p1, const POINTL* p2, const REALIZEDBRUSH* rb, BOOL xMajor,
                      BOOL vertical, BOOL horizontal, BOOL reversed, LINEATTRS* la, LINESTYLE* st, ULONG members) {
    if (members == LINE_OR)
        DrawMember<true>(p, p1, p2, rb, xMajor, vertical, horizontal, reversed, la, st);
    else
        DrawMember<false>(p, p1, p2, rb, xMajor, vertical, horizontal, reversed, la, st);
}

BOOL QelMyLineTo(PDEV* p, SURFOBJ*, BRUSHOBJ* pbo, const RECTL* clip, POINTL* p1, POINTL* p2, LINEATTRS* la,
                 LINESTYLE* st, ULONG members) {
    POINTL a = *p1, b = *p2;
    if (a.x == b.x && a.y == b.y) return TRUE;
    bool xMajor = false;
    if (a.x != b.x) {
        const int64_t m = (int64_t(b.y) - a.y) / (int64_t(b.x) - a.x);
        xMajor = m == 0 || (Is600x1200(p) && m >= -1 && m <= 1);
    }
    bool swapped = false;
    if (xMajor ? a.x > b.x : a.y > b.y) {
        std::swap(a, b);
        swapped = true;
    }
    const bool styled = IsStyled(la);
    const bool reversed = swapped && styled;
    // Never outside the page planes, whatever the clip says.
    const RECTL page{0, 0, p->pageWidthPx - 1, p->pageLines - 1};
    auto within = [&](const RECTL& r) {
        return RECTL{std::max(r.left, page.left), std::max(r.top, page.top), std::min(r.right, page.right),
                     std::min(r.bottom, page.bottom)};
    };
    const RECTL cut = within(*clip);
    POINTL ca = a, cb = b;
    if (cut.left > cut.right || cut.top > cut.bottom || !QelMyLineTo_Check(&cut, &ca, &cb)) return TRUE;

    const REALIZEDBRUSH* rb = PenRealization(p, pbo);
    if (!rb) return FALSE;
    p->planeUse |= rb->planeUse;
    if (styled && st) st->unit = StyleUnit(p, a, b, xMajor);
    const LINESTYLE start = st ? *st : LINESTYLE{};

    auto draw = [&](POINTL u, POINTL v) {
        QelMyLineTo_Draw(p, &u, &v, rb, xMajor, u.x == v.x, u.y == v.y, reversed, la, st, members);
    };
    draw(ca, cb);
    const LINESTYLE after = st ? *st : LINESTYLE{};
    Offset extra[3];
    const int n = ExtraLines(p, a, b, xMajor, extra);
    for (int i = 0; i < n; ++i) {
        POINTL u{a.x + extra[i].dx, a.y + extra[i].dy}, v{b.x + extra[i].dx, b.y + extra[i].dy};
        const RECTL moved = within(Moved(*clip, extra[i].dx, extra[i].dy));
        if (moved.left > moved.right || moved.top > moved.bottom || !QelMyLineTo_Check(&moved, &u, &v)) continue;
        if (st) *st = start;
        draw(u, v);
    }
    if (st) *st = after;
    return TRUE;
}

BOOL QelMyLineToComplexClip(PDEV* p, SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, RECTL* scratch, POINTL* p1,
                            POINTL* p2, LINEATTRS* la, LINESTYLE* st, ULONG members) {
    BOOL result = TRUE;
    ForEachClipRect(pco, CD_ANY, [&](const RECTL& r) {
        const RECTL c = RectCut(r, pco->rclBounds);
        if (c.left >= c.right || c.top >= c.bottom) return TRUE;
        // Exclusive surface edges to inclusive plane edges.
        POINTL lo{c.left, c.top}, hi{c.right - 1, c.bottom - 1};
        TranslateCoordinatesForPOINTL(p, &lo);
        TranslateCoordinatesForPOINTL(p, &hi);
        *scratch = RECTL{std::min(lo.x, hi.x), std::min(lo.y, hi.y), std::max(lo.x, hi.x), std::max(lo.y, hi.y)};
        if (Is600x1200(p)) scratch->bottom += 1;
        result = QelMyLineTo(p, pso, pbo, scratch, p1, p2, la, st, members);
        return TRUE;
    });
    return result;
}

BOOL RasStrokePath3(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* brushOrg,
                    LINEATTRS* la, MIX mix) {
    if (!pbo) return FALSE;
    if (mix == MIX_NOP) return TRUE;
    PDEV* p = DeviceOf(pso);
    if (!p || !ppo) return EngStrokePath(pso, ppo, pco, pxo, pbo, brushOrg, la, mix);
    const ULONG members = mix == MIX_MASKPEN ? LINE_OR : LINE_REPLACE;
    const ULONG savedColor = pbo->iSolidColor;
    PVOID savedRbrush = pbo->pvRbrush;
    if (mix == MIX_BLACK || mix == MIX_WHITE) {
        pbo->iSolidColor = mix == MIX_BLACK ? 0 : 0xFFFFFF;
        pbo->pvRbrush = nullptr;
    }

    const bool complex = pco && pco->iDComplexity == DC_COMPLEX;
    RECTL clip{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};
    if (pco && pco->iDComplexity != DC_TRIVIAL) clip = pco->rclBounds;
    RECTL planeClip{};
    {
        POINTL lo{clip.left, clip.top}, hi{clip.right - 1, clip.bottom - 1};
        TranslateCoordinatesForPOINTL(p, &lo);
        TranslateCoordinatesForPOINTL(p, &hi);
        planeClip = RECTL{std::min(lo.x, hi.x), std::min(lo.y, hi.y), std::max(lo.x, hi.x), std::max(lo.y, hi.y)};
        if (Is600x1200(p)) planeClip.bottom += 1;
    }

    LINESTYLE st{0, IsStyled(la) ? la->pstyle[0].l : 0, 0, 0};
    BOOL result = TRUE;
    RECTL scratch{};
    auto segment = [&](POINTL a, POINTL b) {
        result = complex ? QelMyLineToComplexClip(p, pso, pco, pbo, &scratch, &a, &b, la, &st, members)
                         : QelMyLineTo(p, pso, pbo, &planeClip, &a, &b, la, &st, members);
    };
    auto toPlane = [&](const POINTFIX& f) {
        POINTL pt{FixToPixel(f.x), FixToPixel(f.y)};
        TranslateCoordinatesForPOINTL(p, &pt);
        return pt;
    };

    PATHOBJ_vEnumStart(ppo);
    bool open = false;
    POINTL current{}, figureStart{};
    BOOL more;
    do {
        PATHDATA pd{};
        more = PATHOBJ_bEnum(ppo, &pd);
        if (!pd.count || !pd.pptfx) continue;
        ULONG i = 0;
        if (!open || (pd.flags & PD_BEGINSUBPATH)) {
            current = figureStart = toPlane(pd.pptfx[0]);
            open = true;
            i = 1;
        }
        for (; i < pd.count; ++i) {
            const POINTL next = toPlane(pd.pptfx[i]);
            segment(current, next);
            current = next;
        }
        if (pd.flags & PD_CLOSEFIGURE) segment(figureStart, current);
        if (pd.flags & PD_ENDSUBPATH) open = false;
    } while (more);

    pbo->iSolidColor = savedColor;
    pbo->pvRbrush = savedRbrush;
    return result;
}

BOOL DrvStrokePathImpl(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* brushOrg,
                       LINEATTRS* pla, MIX mix) {
    auto* p = pso ? reinterpret_cast<PDEV*>(pso->dhpdev) : nullptr;
    if (!bValidatePDEV(p) || IsBandingPath(p)) return EngStrokePath(pso, ppo, pco, pxo, pbo, brushOrg, pla, mix);
    return RasStrokePath3(pso, ppo, pco, pxo, pbo, brushOrg, pla, mix);
}

BOOL DrvFillPathImpl(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* brushOrg, MIX mix,
                     FLONG options) {
    auto* p = pso ? reinterpret_cast<PDEV*>(pso->dhpdev) : nullptr;
    if (!bValidatePDEV(p) || IsBandingPath(p)) return EngFillPath(pso, ppo, pco, pbo, brushOrg, mix, options);
    return FALSE;  // the application side fills the area through the raster entries instead
}

BOOL DrvStrokeAndFillPathImpl(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                              LINEATTRS* pla, BRUSHOBJ* pboFill, POINTL* brushOrg, MIX mix, FLONG options) {
    auto* p = pso ? reinterpret_cast<PDEV*>(pso->dhpdev) : nullptr;
    if (!bValidatePDEV(p) || IsBandingPath(p))
        return EngStrokeAndFillPath(pso, ppo, pco, pxo, pboStroke, pla, pboFill, brushOrg, mix, options);
    return FALSE;
}
