// Placement of logical pages on the sheet: binding side and width, the shrink for a binding
// margin, N-up and booklet cells, the half turns of duplex backs and directions, and the
// translation of logical-page rectangles into plane coordinates.
#include <algorithm>

#include "renderer.h"

namespace {

// Works out where each logical page lands on the sheet and how rectangles are turned to get there.
// BindingGeometry prepares the binding width, fitted size and grid; for each page LogicalPageStart
// then runs GetBandWidth and SetMultiPageOffset in that order, since the second adds the shifts
// the first left in p->nup. The results are cellOffset and the low two bits of RenderOptions,
// which Translate reads for every rectangle. SetDuplexSurfaceAndRotation switches the sheet side
// after a page. Grid counts below 1 are read as 1, so divisions by them cannot hit zero.
ULONG Across(const PDEV* p) { return ULONG(std::max(p->dm.dmPrivate.GridColumns, 1)); }
ULONG Down(const PDEV* p) { return ULONG(std::max(p->dm.dmPrivate.GridRows, 1)); }
bool Booklet(const PDEV* p) { return Layout(p) == 1; }
bool BindingOn(const PDEV* p) { return (p->dm.dmPrivate.BandArea & 0x10) != 0; }
LONG BindingEdge(const PDEV* p) { return p->dm.dmPrivate.BandArea & 0xF; }
bool OddEdge(LONG e) { return e == 1 || e == 3; }
bool OnBackWithLongEdge(const PDEV* p) { return p->duplexSide == DUPLEX_BACK && p->dm.dm.dmDuplex == 2; }

// The page-order half that fills this sheet: the landscape half when the job began landscape.
DWORD SheetOrderHalf(const PDEV* p) {
    DWORD order = p->dm.dmPrivate.PageOrder;
    return (p->nupFlags & NUP_FIRST_LANDSCAPE) ? (order >> 16) : (order & 0xFFFF);
}

// One row per page order. half is both the key and the front word for portrait cells; the words
// are looked up again in kOrders by CellOfOrder.
struct LayoutWords {
    DWORD half, landFront, landBack, portBack;
};
constexpr LayoutWords kLayoutWords[] = {
    {1, 0x200000, 0x80000, 0x30},
    {2, 0x100000, 0x40000, 0x40},
    {4, 0x20000, 0x400000, 0x10},
    {8, 0x10000, 0x300000, 0x20},
};

// Each order has two spellings, high being low shifted left by 16 bits, and both give the same
// cell.
struct Order {
    DWORD low, high;
    bool columns;    // fill column by column
    bool mirrorX;    // right to left
    bool mirrorY;    // bottom to top
};
constexpr Order kOrders[] = {
    {1, 0x10000, false, false, false},   {2, 0x20000, true, false, false},
    {4, 0x40000, false, true, false},    {8, 0x80000, true, true, false},
    {0x10, 0x100000, false, false, true}, {0x20, 0x200000, true, false, true},
    {0x30, 0x300000, false, true, true},  {0x40, 0x400000, true, true, true},
};

}  // namespace

// An unknown word falls back to the first order, row by row from the top left. k must be below a *
// b, or the mirrored subtractions wrap. Example: k 1 in a 2 x 2 grid with 0x200000 gives column 0,
// row 1, and mirrorY turns that into row 0.
POINT CellOfOrder(DWORD word, ULONG k, ULONG a, ULONG b) {
    const Order* o = &kOrders[0];
    for (const Order& c : kOrders)
        if (word == c.low || word == c.high) o = &c;
    ULONG col = o->columns ? k / b : k % a;
    ULONG row = o->columns ? k % b : k / a;
    if (o->mirrorX) col = a - 1 - col;
    if (o->mirrorY) row = b - 1 - row;
    return POINT{LONG(col), LONG(row)};
}

// A square grid keeps the first page's orientation for its cells; NUP_NOT_SQUARE swaps it.
bool CellsLandscapeShaped(const PDEV* p) {
    bool square = !(p->nupFlags & NUP_NOT_SQUARE);
    bool firstLandscape = (p->nupFlags & NUP_FIRST_LANDSCAPE) != 0;
    return firstLandscape == square;
}

LONG GetBandInfo(PDEV* p) {
    LONG e = BindingEdge(p);
    LONG side = (e >= 1 && e <= 4) ? e : 0;
    // Moves the binding to the opposite side in duplex: 1 and 3 swap, and so do 2 and 4. For e = 3
    // this is 4 % 4 + 1 = 1.
    if (side && p->dm.dm.dmDuplex != 1 && (p->dm.dmPrivate.Zero668 & 1)) side = (e + 1) % 4 + 1;
    p->nup.bindSide = side;
    if (!BindingOn(p)) return 0;
    LONG margin = p->dm.dmPrivate.BandWidth;
    // The margin is in tenths of a millimetre: 100 at 600 dpi gives 60000 / 254 = 236 dots. A
    // booklet doubles it before dividing, which gives 472.
    LONG bw = Booklet(p) ? LONG(p->sDPI) * margin * 2 / 254 : LONG(p->sDPI) * margin / 254;
    return SHORT(bw);
}

// Fits the page to the whole sheet first, then, if the binding margin does not fit in the room
// left over, shrinks the sheet size and fits again.
void BindingGeometry(PDEV* p, GDIINFO* a, GDIINFO* b, ULONG capsSize) {
    const LONG ls0 = p->sheetLength, ws0 = p->sheetWidth;
    // A scale the user asked for (set with the device data) applies on top of the fit.
    const LONG request = p->nupScale > 0 ? p->nupScale : 1000;
    // The user's scale was saved before the first run because the product is written back to
    // nupScale. Both are in thousandths: a fit of 700 with a request of 500 gives 350.
    auto scaleSize = [&]() {
        ULONG off = GetScaleSize(p, a, b, ls0);
        p->nupScale = SHORT(LONG(p->nupScale) * request / 1000);
        return off;
    };
    LONG offset = LONG(scaleSize());
    LONG bw = GetBandInfo(p);
    p->nup.bindWidth = bw;
    const bool nup = IsNup(p), turned = p->iTurned != 0, odd = OddEdge(BindingEdge(p));
    LONG pw = p->pageSize.cx, ph = p->pageSize.cy;
    // f is the free room along the binding direction. With N-up it comes from capsSize, capped at
    // 264, instead of from the page size.
    LONG f = nup ? LONG(std::min<ULONG>(capsSize, 264)) : odd ? ws0 - (turned ? ph : pw) : ls0 - (turned ? pw : ph);
    LONG newLs = ls0, newWs = ws0;
    if (bw > 2 * offset || (!Booklet(p) && BindingOn(p) && f < bw)) {
        LONG w = bw;
        if (Booklet(p) && ls0 > 0) {
            // Takes off the part of the margin that the fit's own offset already supplies. With
            // ls0 6600, bw 400 and offset 100 this is 1240000 / 6600 = 187, so w becomes 213.
            LONG reduction = LONG(ULONG(ls0 - bw) * 2 * ULONG(offset) / ULONG(ls0));
            p->nup.bookletReduction = reduction;
            w -= reduction;
        }
        // m is the share of the margin that free room can absorb, so the sheet shrinks by less
        // than w. With ws0 5000, w 300 and f 100, newWs is 4700 * 5000 / 4900 = 4795. The other
        // dimension follows in proportion to keep the shape.
        LONG m = std::min(f, w);
        if (odd) {
            newWs = nup ? ws0 - w : (ws0 - m ? (ws0 - w) * ws0 / (ws0 - m) : ws0);
            newLs = ws0 ? ls0 * newWs / ws0 : ls0;
        } else {
            newLs = nup ? ls0 - w : (ls0 - m ? (ls0 - w) * ls0 / (ls0 - m) : ls0);
            newWs = ls0 ? ws0 * newLs / ls0 : ws0;
        }
        p->sheetLength = newLs;
        p->sheetWidth = newWs;
        // The page size is read again after this second fit; the values taken before it belong to
        // the unshrunk sheet.
        scaleSize();
        pw = p->pageSize.cx;
        ph = p->pageSize.cy;
    }
    // offset still comes from the first fit, before any shrinking.
    if (Booklet(p)) p->nup.bookletHalf = offset >> 1;
    LONG room = odd ? (nup ? ls0 - newLs : ls0 - (turned ? pw : ph)) : (nup ? ws0 - newWs : ws0 - (turned ? ph : pw));
    p->nup.placement = LONG(ULONG(room) >> 1);
    // Centring across the binding applies to booklets and to an active binding margin only.
    if (!Booklet(p) && !(BindingOn(p) && bw != 0)) p->nup.placement = 0;
    p->nup.gridX = (turned ? ph : pw) * LONG(Across(p));
    p->nup.gridY = (turned ? pw : ph) * LONG(Down(p));
}

BOOL GetBandWidth(PDEV* p, LONG sheet) {
    // The first cell stores the binding side and later cells take it back, so one sheet keeps one
    // side even though GetBandInfo runs again for each page.
    if (IsNup(p)) {
        if (p->nupPages == 0)
            p->nup.sheetBindSide = p->nup.bindSide;
        else
            p->nup.bindSide = p->nup.sheetBindSide;
    }
    const LONG bw = p->nup.bindWidth, pl = p->nup.placement;
    const bool duplex = p->dm.dm.dmDuplex != 1, oddSheet = (sheet & 1) != 0;
    LONG xs = 0, ys = 0;
    if (Booklet(p)) {
        xs = pl;
        ys = bw;
    } else {
        switch (p->nup.bindSide) {
            case 1: xs = bw; ys = pl; break;
            // In duplex, side 2 shifts on odd sheets and side 4 on even ones. In simplex side 2
            // shifts on each sheet and side 4 on none.
            case 2: xs = pl; ys = (!duplex || oddSheet) ? bw : 0; break;
            case 3: xs = 0; ys = pl; break;
            case 4: xs = pl; ys = (!duplex || oddSheet) ? 0 : bw; break;
            default: break;
        }
    }
    p->nup.shiftX = xs;
    p->nup.shiftY = ys;
    return TRUE;
}

// Picks one byte of a packed word, by first-page orientation and grid shape. In the result 0x01
// turns portrait pages and 0x10 landscape ones. Example: word 0x01100000 with a portrait start and
// a non-square grid selects byte 2, which is 0x10.
void SetMultiPageDirectionFlag(PDEV* p) {
    DWORD half = SheetOrderHalf(p);
    DWORD word = (half == 4 || half == 8) ? 0x00000110 : 0x01100000;
    const DWORD flags = p->dm.dmPrivate.LayoutFlags;
    const bool firstLandscape = (p->nupFlags & NUP_FIRST_LANDSCAPE) != 0;
    if (Booklet(p) && (flags & 0x2)) word = (!firstLandscape && (flags & 0x20)) ? 0x11001010 : 0x00110101;
    int byte = (firstLandscape ? 1 : 0) + ((p->nupFlags & NUP_NOT_SQUARE) ? 2 : 0);
    p->nup.fillDirection = LONG((word >> (8 * byte)) & 0x11);
}

DWORD SetMultiPageLayout(PDEV* p) {
    // Zero means not yet chosen; no table word is zero. Once chosen, the words stay, so a later
    // change of page order has no effect until layoutFront is zeroed.
    if (p->nup.layoutFront == 0) {
        DWORD half = SheetOrderHalf(p);
        const LayoutWords* w = &kLayoutWords[0];
        for (const LayoutWords& c : kLayoutWords)
            if (c.half == half) w = &c;
        bool land = CellsLandscapeShaped(p);
        p->nup.layoutFront = land ? w->landFront : w->half;
        p->nup.layoutBack = land ? w->landBack : w->portBack;
        // Reads the rotation bits before SetMultiPageDirection rewrites them, which is why
        // SetMultiPageOffset calls this function first.
        if ((p->dm.dmPrivate.RenderOptions & 3) == 3) std::swap(p->nup.layoutFront, p->nup.layoutBack);
    }
    return OnBackWithLongEdge(p) ? p->nup.layoutBack : p->nup.layoutFront;
}

void SetMultiPageDirection(PDEV* p) {
    LONG d = p->nup.fillDirection;
    if (OnBackWithLongEdge(p)) d ^= 0x11;
    const ZXPRIVATEDM& pv = p->dm.dmPrivate;
    bool land = CellsLandscapeShaped(p);
    WORD t = ((land && pv.LandDirection == 0) || (!land && pv.PortDirection != 0)) ? 3 : 0;
    // The page's own orientation selects the bit, so portrait and landscape pages on one sheet can
    // be turned differently.
    LONG bit = p->dm.dm.dmOrientation == DMORIENT_PORTRAIT ? 0x01 : 0x10;
    if (d & bit) t ^= 3;
    p->dm.dmPrivate.RenderOptions = WORD((pv.RenderOptions & ~3u) | t);
}

namespace {

// The booklet's offset of a cell: x margin and y position of page k.
POINTL BookletOffset(PDEV* p, LONG k) {
    const NUPPLACEMENT& n = p->nup;
    const bool turned = p->iTurned != 0, rtl = (p->dm.dmPrivate.LayoutFlags & 0x2) != 0;
    const bool firstLandscape = (p->nupFlags & NUP_FIRST_LANDSCAPE) != 0;
    const LONG xs = n.shiftX, ys = n.shiftY, gx = n.gridX, gy = n.gridY;
    const LONG P = turned ? p->pageSize.cy : p->pageSize.cx, Q = turned ? p->pageSize.cx : p->pageSize.cy;
    const LONG W = p->pageWidth0, H = p->pageLines0;
    LONG mx, ty;
    if (p->dm.dmPrivate.LayoutFlags & 0x20) {
        LONG u = (W - 2 * (xs + P)) / 2, v = (H - 2 * Q - ys) / 4;
        // Bit 2 of o picks the row pair and bit 1 of a the column. The right-to-left landscape
        // case swaps rows (0 with 2, 1 with 3); a = k + 1 only flips the column.
        LONG o = k, a = k;
        if (firstLandscape && rtl) {
            o = (k & 2) ? k - 2 : k + 2;
        } else if (firstLandscape) {
            a = k + 1;
        }
        if (v <= u) {
            ty = (o & 2) ? ys : 0;
        } else {
            // If a quarter of the free height exceeds half the binding width, all cells share one
            // offset. Otherwise the row pairs move apart: with H 6600, Q 3000, gy 6000 and ys 400,
            // the offsets are 100 and 500, leaving a gap of exactly 400 between the rows.
            LONG e = (H - 2 * Q) / 4, c = ys / 2;
            bool g = e > c;
            if (turned && rtl)
                ty = g ? -e : ((o & 2) ? H - gy - 2 * e + c : -((ys - H + gy) / 2));
            else
                ty = g ? e : ((o & 2) ? (ys - gy + H) / 2 : 2 * e - c);
        }
        mx = ((a & 1) ? 3 * xs : xs) / 2 + ((gx - 2 * P) >> 2);
    } else {
        LONG b = (W - 2 * xs - P) / 2;
        // The gap from centring is already as wide as the binding, so both pages use the same
        // offset.
        if (2 * n.bookletHalf >= ys) {
            ty = n.bookletHalf;
        } else if (k & 1) {
            if (n.bookletReduction != 0)
                ty = ys - (n.bookletReduction >> 1);
            else
                ty = (H - 2 * Q - ys) / 2 >= b ? ys / 2 : ys;
        } else {
            // Ends this page half the binding width before the middle of the sheet: with H 6600,
            // ys 400 and Q 3000 it starts at 100 and ends at 3100.
            ty = H / 2 - (ys >> 1) - Q;
        }
        // Mirrors the position top to bottom for right-to-left booklets; in the case above, with
        // gy 6000, 100 becomes 500.
        if (rtl) ty = H - gy - ty;
        if ((turned && rtl) || (!turned && !rtl)) b = -b;
        mx = xs - b;
    }
    return POINTL{mx, ty};
}

}  // namespace

void SetMultiPageOffset(PDEV* p) {
    if (!IsNup(p)) {
        p->cellOffset = POINTL{p->nup.shiftX, p->nup.shiftY};
        return;
    }
    // Zero-based, since LogicalPageStart raises nupPages only after this call.
    LONG k = p->nupPages;
    const DWORD flags = p->dm.dmPrivate.LayoutFlags;
    const bool firstLandscape = (p->nupFlags & NUP_FIRST_LANDSCAPE) != 0;
    if (Booklet(p) && (flags & 0x2)) {
        // Reverses the page sequence within the booklet sheet: 0 to 3 becomes 3 to 0 with four
        // cells, and the next line swaps 0 and 1 with two.
        if ((flags & 0x20) && !firstLandscape) k = 3 - k;
        if (!(flags & 0x20) && firstLandscape) k = 1 - k;
    }
    const ULONG a = Across(p), b = Down(p);
    const LONG cw = LONG(ULONG(p->nup.gridX) / a), ch = LONG(ULONG(p->nup.gridY) / b);
    DWORD word = SetMultiPageLayout(p);
    SetMultiPageDirection(p);
    POINT cell = CellOfOrder(word, ULONG(k), a, b);
    LONG x = cell.x * cw, y = cell.y * ch;
    if (!Booklet(p)) {
        p->cellOffset = POINTL{x + p->nup.shiftX, y + p->nup.shiftY};
        return;
    }
    POINTL o = BookletOffset(p, k);
    p->cellOffset = POINTL{x + o.x, y + o.y};
}

void SetDuplexSurfaceAndRotation(PDEV* p) {
    ZXPRIVATEDM& pv = p->dm.dmPrivate;
    const DEVMODEW& dm = p->dm.dm;
    bool landscape = IsNup(p) ? CellsLandscapeShaped(p) : dm.dmOrientation != DMORIENT_PORTRAIT;
    // The rotation is rebuilt from the settings on each call, so the extra half turn for a back
    // does not pile up from sheet to sheet.
    bool r = landscape ? pv.LandDirection == 0 : pv.PortDirection == 1;
    if (p->form.TypeBits & 2) r = !r;
    pv.RenderOptions = WORD(r ? (pv.RenderOptions | 3) : (pv.RenderOptions & ~3u));
    if (!(dm.dmFields & DM_DUPLEX) || dm.dmDuplex == 1) return;
    if (p->duplexSide == DUPLEX_FRONT) {
        p->duplexSide = DUPLEX_BACK;
        // Only long-edge duplex turns the back; with short-edge binding it keeps the front's
        // rotation.
        if (dm.dmDuplex == 2) pv.RenderOptions ^= 3;
    } else {
        p->duplexSide = DUPLEX_FRONT;
    }
}

namespace {

void Translate(PDEV* p, RECTL* rc, bool clamp) {
    const bool h = (p->dm.dmPrivate.RenderOptions & 3) == 3;
    LONG X, Y;
    if (IsNup(p)) {
        X = p->sheetWidth / LONG(Across(p));
        Y = p->sheetLength / LONG(Down(p));
    } else if (p->iTurned) {
        X = p->pageSize.cy;
        Y = p->pageSize.cx;
    } else {
        X = p->pageSize.cx;
        Y = p->pageSize.cy;
    }
    RECTL r = *rc;
    if (p->iTurned && !h) {
        // Edges are inclusive, hence the - 1. With Y 1000, left 10 and right 19 become top 980 and
        // bottom 989, still ten lines.
        r = RECTL{rc->top, Y - rc->right - 1, rc->bottom, Y - rc->left - 1};
        if (clamp && r.top < 0) r.top = 0;
    } else if (p->iTurned) {
        r = RECTL{X - rc->bottom - 1, rc->left, X - rc->top - 1, rc->right};
        if (clamp && r.left < 0) r.left = 0;
    } else if (h) {
        r = RECTL{X - rc->right - 1, Y - rc->bottom - 1, X - rc->left - 1, Y - rc->top - 1};
        if (clamp && r.left < 0) r.left = 0;
        if (clamp && r.top < 0) r.top = 0;
    }
    r.left += p->cellOffset.x;
    r.right += p->cellOffset.x;
    r.top += p->cellOffset.y;
    r.bottom += p->cellOffset.y;
    // Doubling comes after the offset is added, so the cell position is scaled to the doubled
    // lines too.
    if (Is600x1200(p)) {
        r.top *= 2;
        r.bottom *= 2;
    }
    *rc = r;
}

}  // namespace

void TranslateCoordinatesForRECTL(PDEV* p, RECTL* rc) { Translate(p, rc, true); }
// Keeps negative edges, so the rectangle's full size survives even where it starts before the
// cell.
void TranslateCoordinatesForRECTLEnableMinus(PDEV* p, RECTL* rc) { Translate(p, rc, false); }
