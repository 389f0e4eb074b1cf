// Colour and pixel conversions that feed the colour module.
#include "renderer.h"

void MakeWordToByte_RGBColor(ULONG color, WORD out[3]) {
    out[0] = WORD((color & 0xFF) * 257);
    out[1] = WORD(((color >> 8) & 0xFF) * 257);
    out[2] = WORD(((color >> 16) & 0xFF) * 257);
}

void MakeByteToWord_CMYKColor(BYTE out[4], const WORD in[4]) {
    for (int i = 0; i < 4; ++i) out[i] = BYTE(in[i] & 0xFF);
}

namespace {
ULONG ReadPixel(const BYTE* row, LONG x, ULONG bpp) {
    switch (bpp) {
        case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
        case 4: return (x & 1) ? row[x / 2] & 0xF : row[x / 2] >> 4;
        case 8: return row[x];
        case 16: return ULONG(row[2 * x]) | ULONG(row[2 * x + 1]) << 8;
        case 24: return ULONG(row[3 * x]) | ULONG(row[3 * x + 1]) << 8 | ULONG(row[3 * x + 2]) << 16;
        case 32:
            return ULONG(row[4 * x]) | ULONG(row[4 * x + 1]) << 8 | ULONG(row[4 * x + 2]) << 16 |
                   ULONG(row[4 * x + 3]) << 24;
        default: return 0;
    }
}
}  // namespace

void Make24BPPBitmapFromOtherBPPSurfobj(SURFOBJ* src, BYTE* out, XLATEOBJ* xlo, POINTL pt, ULONG bpp, SIZEL size) {
    if (!src || !out || size.cx <= 0 || size.cy <= 0) return;
    const LONG outDelta = (size.cx * 3 + 3) & ~3;
    for (LONG y = 0; y < size.cy; ++y) {
        const BYTE* row = static_cast<const BYTE*>(src->pvScan0) + LONGLONG(pt.y + y) * src->lDelta;
        BYTE* o = out + LONGLONG(y) * outDelta;
        for (LONG x = 0; x < size.cx; ++x) {
            ULONG v = ReadPixel(row, pt.x + x, bpp);
            // A translated pixel is a device colour, red in the low byte; the 24-bit picture
            // holds blue, green, red. An untranslated pixel already has blue in its low byte.
            if (xlo) v = XLATEOBJ_iXlate(xlo, v), v = (v & 0xFF) << 16 | (v & 0xFF00) | ((v >> 16) & 0xFF);
            o[3 * x] = BYTE(v);
            o[3 * x + 1] = BYTE(v >> 8);
            o[3 * x + 2] = BYTE(v >> 16);
        }
    }
}
