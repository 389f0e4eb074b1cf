// Frames around the N-up cells, drawn into the K plane at the end of a sheet, with the dash
// patterns of the page border styles.
#include <algorithm>

#include "renderer.h"

namespace {
LONG RoundTo8(LONG v) { return (v + 4) & ~7; }
}  // namespace

DASHLENGTHS DashLengths(LONG dpi, bool vertical600x1200) {
    if (vertical600x1200) return DASHLENGTHS{RoundTo8(dpi / 3), RoundTo8(dpi / 5), RoundTo8(dpi / 10)};
    return DASHLENGTHS{RoundTo8(dpi / 6), RoundTo8(dpi / 10), RoundTo8(dpi / 21)};
}

// Whether the pattern of a style has ink at phase c; the period goes to *period (0: solid).
bool DashInk(LONG style, const DASHLENGTHS& d, LONG c, LONG* period) {
    const LONG L = d.dash, G = d.gap, D = d.dot;
    switch (style) {
        case 2: *period = L + G; return c < L;
        case 3: *period = D + G; return c < D;
        case 4: *period = L + 2 * G + D; return c < L || (c >= L + G && c < L + G + D);
        case 5:
            *period = L + 3 * G + 2 * D;
            return c < L || (c >= L + G && c < L + G + D) || (c >= L + 2 * G + D && c < L + 2 * G + 2 * D);
        default: *period = 0; return true;
    }
}

namespace {

// The dash lengths in the units a line counts in: bytes for horizontal lines, rows for
// vertical ones.
DASHLENGTHS InBytes(const DASHLENGTHS& d) { return DASHLENGTHS{d.dash >> 3, d.gap >> 3, d.dot >> 3}; }

LONG Style(const PDEV* p) { return p->dm.dmPrivate.PageBorderCopy; }

}  // namespace

void HLineTo(PDEV* p, BYTE* first, LONG length, LONG offset) {
    if (!first || length <= 0) return;
    const DASHLENGTHS d = InBytes(DashLengths(p->sDPI, false));
    const LONG n = (length + offset + 7) / 8;
    const LONG tail = (length + offset) % 8;
    LONG phase = 0;
    for (LONG i = 0; i < n; ++i) {
        LONG period = 0;
        if (DashInk(Style(p), d, phase, &period)) {
            BYTE mask = 0xFF;
            if (i == 0) mask = BYTE(0xFF >> offset);
            if (i == n - 1 && n > 1 && tail) mask = BYTE(0xFF << (8 - tail));
            first[i] |= mask;
        }
        if (period && ++phase >= period) phase = 0;
    }
}

void VLineTo(PDEV* p, BYTE* first, LONG rows, LONG phase, LONG bit) {
    if (!first || rows <= 0) return;
    const DASHLENGTHS d = DashLengths(p->sDPI, Is600x1200(p));
    LONG period = 0;
    DashInk(Style(p), d, 0, &period);
    LONG c = period ? phase % period : 0;
    if (c < 0) c += period;
    for (LONG r = 0; r < rows; ++r) {
        LONG t = 0;
        if (DashInk(Style(p), d, c, &t)) first[r * p->bytesPerLine] |= BYTE(0x80 >> bit);
        if (t && ++c >= t) c = 0;
    }
}

void DrwMltFrmForBlackPlane(PDEV* p, BYTE* plane, LONG phase) {
    if (!plane || p->bytesPerLine <= 0) return;
    const bool fine = Is600x1200(p);
    const LONG across = std::max(p->dm.dmPrivate.GridColumns, 1), down = std::max(p->dm.dmPrivate.GridRows, 1);
    const LONG cw = p->iTurned ? p->pageSize.cy : p->pageSize.cx;
    LONG ch = p->iTurned ? p->pageSize.cx : p->pageSize.cy;
    if (fine) ch *= 2;
    const LONG start = fine ? 2 * p->nup.shiftY : p->nup.shiftY;
    const LONG xs = p->nup.shiftX, width = across * cw, height = down * ch;
    const LONG planeRows = p->pageLines, planeBits = p->bytesPerLine * 8;
    if (xs < 0 || start < 0) return;

    // Lines are kept inside the plane: a frame never writes past its rows or bytes.
    auto hline = [&](LONG row) {
        LONG y = start + row;
        if (row < 0 || y >= planeRows || xs >= planeBits) return;
        HLineTo(p, plane + y * p->bytesPerLine + xs / 8, std::min(width, planeBits - xs), xs % 8);
    };
    hline(0);
    if (fine) hline(1);
    for (LONG j = 1; j <= down; ++j) {
        hline(j * ch - 1);
        if (fine) hline(j * ch - 2);
    }
    auto vline = [&](LONG x) {
        if (x < 0 || x >= planeBits || start >= planeRows) return;
        VLineTo(p, plane + start * p->bytesPerLine + x / 8, std::min(height, planeRows - start), phase, x % 8);
    };
    vline(xs);
    for (LONG j = 1; j <= across; ++j) vline(xs + j * cw - 1);
}
