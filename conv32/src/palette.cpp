/*
 * Recolours a table entry by entry in integer arithmetic. Saturate runs first, and only for a
 * nonzero change; GainOffset then treats each channel alone. Nothing carries over between entries,
 * and an entry is read before it is written, so out may be the table itself.
 */
#include "palette.h"

#include <algorithm>
#include <array>

#include "field.h"

namespace zrva32 {
namespace {

struct Rgb {
    LONG r, g, b;
};

LONG Clamp255(LONG v) { return std::clamp<LONG>(v, 0, 255); }

LONG GainOffset(LONG value, SHORT gain, SHORT offset) {
    // Gain and offset are in hundredths: 200 with gain 120 and offset -500 gives 23500 / 100 =
    // 235.
    return Clamp255(static_cast<SHORT>((value * gain + offset) / 100));
}

Rgb Saturate(Rgb c, LONG change) {
    const LONG v = std::max({c.r, c.g, c.b});
    const LONG m = std::min({c.r, c.g, c.b});
    // Black and greys have no hue; leaving here also avoids dividing by zero below.
    if (v == 0 || v == m) return c;
    const LONG delta = v - m;
    const LONG s = delta * 100 / v;
    LONG hue = 0;
    // The added 360 keeps hue positive before the wrap. When two channels tie for the maximum,
    // both formulas give the same hue.
    if (c.r == v) hue = 60 * (c.g - c.b) / delta + 360;
    if (c.g == v) hue = 60 * (c.b - c.r) / delta + 480;
    if (c.b == v) hue = 60 * (c.r - c.g) / delta + 600;
    if (hue >= 360) hue -= 360;
    const LONG s2 = std::clamp<LONG>(s + change, 0, 100);
    if (s2 == 0) return {v, v, v};
    const LONG sector = hue / 60;
    // Position within the sector in hundredths: hue 90 is sector 1, f = 50.
    const LONG f = hue * 100 / 60 - sector * 100;
    const LONG p = (100 - s2) * v / 100;
    const LONG q = (100 - s2 * f / 100) * v / 100;
    const LONG t = (100 - s2 * (100 - f) / 100) * v / 100;
    switch (sector) {
        case 0: return {v, t, p};
        case 1: return {q, v, p};
        case 2: return {p, v, t};
        case 3: return {p, q, v};
        case 4: return {t, p, v};
        default: return {v, p, q};
    }
}

}  // namespace

void AdjustPalette(const BYTE* table, DWORD count, const BYTE* adjust, BYTE* out) {
    std::array<SHORT, 7> a{};
    for (int i = 0; i < 7; ++i) a[i] = GetShort(adjust, 2 * i);
    for (DWORD e = 0; e < count; ++e) {
        const BYTE* in = table + 4 * e;
        Rgb c{in[2], in[1], in[0]};
        if (a[6] != 0) c = Saturate(c, a[6]);
        BYTE* o = out + 4 * e;
        o[2] = static_cast<BYTE>(GainOffset(c.r, a[0], a[1]));
        o[1] = static_cast<BYTE>(GainOffset(c.g, a[2], a[3]));
        o[0] = static_cast<BYTE>(GainOffset(c.b, a[4], a[5]));
        o[3] = in[3];
    }
}

}  // namespace zrva32
