/*
 * Writes text for PJL commands into a buffer the caller supplies. VSPRINTF walks the format once
 * and sends each value through the Put helpers, which share one Out as write cursor; SPRINTF only
 * gathers its arguments for it. Out carries no end pointer, so the caller must provide room for
 * the longest result and its final zero.
 */
#include "pjlformat.h"

namespace {

struct Out {
    char* at;
    char* start;
    void Put(char c) { *at++ = c; }
    void Put(const char* s) {
        while (*s) *at++ = *s++;
    }
};

// Digits of v, most significant first, in base 10 or 16.
void PutUnsigned(Out& o, DWORD v, DWORD base, int minDigits) {
    // Ten decimal digits are the longest a DWORD needs. They come out lowest first, and the do
    // loop gives zero its one digit.
    char digits[12];
    int n = 0;
    do {
        digits[n++] = "0123456789ABCDEF"[v % base];
        v /= base;
    } while (v);
    for (int i = n; i < minDigits; ++i) o.Put('0');
    while (n) o.Put(digits[--n]);
}

void PutSigned(Out& o, LONG v, int width) {
    // Negating as unsigned also gives the most negative LONG its magnitude, where -v would
    // overflow.
    DWORD mag = v < 0 ? 0u - DWORD(v) : DWORD(v);
    if (v < 0) o.Put('-');
    // The pad counts digits only; a sign stands in front of it.
    PutUnsigned(o, mag, 10, width);
}

void PutFixed(Out& o, LONG v) {
    DWORD mag = v < 0 ? 0u - DWORD(v) : DWORD(v);
    if (v < 0) o.Put('-');
    PutUnsigned(o, mag >> 8, 10, 0);
    // Rounds 256ths to thousandths: 0x180 leaves 128, which gives 500 and prints as 1.5 once the
    // trailing zeros are cut. The largest remainder, 255, gives 996, so nothing carries into the
    // whole part.
    DWORD thousandths = ((mag & 0xFF) * 1000 + 128) / 256;
    if ((mag & 0xFF) == 0 || thousandths == 0) return;
    char frac[4] = {char('0' + thousandths / 100), char('0' + thousandths / 10 % 10), char('0' + thousandths % 10), 0};
    for (int i = 2; i > 0 && frac[i] == '0'; --i) frac[i] = 0;
    o.Put('.');
    o.Put(frac);
}

}  // namespace

INT VSPRINTF(LPSTR buffer, LPCSTR format, va_list args) {
    Out o{buffer, buffer};
    int width = 0;
    for (const char* f = format; *f; ++f) {
        if (*f != '%') {
            o.Put(*f);
            continue;
        }
        ++f;
        while (*f >= '0' && *f <= '9') width = *f++ - '0';
        if (!*f) break;
        switch (*f) {
        case 'd': PutSigned(o, va_arg(args, LONG), width); break;
        case 'l': PutSigned(o, va_arg(args, LONG), 0); break;
        case 'u': PutUnsigned(o, va_arg(args, DWORD), 10, 0); break;
        case 'x':
        case 'X': PutUnsigned(o, va_arg(args, DWORD), 16, 2); break;
        case 's': {
            const char* s = va_arg(args, const char*);
            if (s) o.Put(s);
            break;
        }
        case 'c': o.Put(char(va_arg(args, int))); break;
        case 'b': o.Put(va_arg(args, int) ? "true" : "false"); break;
        case 'f': PutFixed(o, va_arg(args, LONG)); break;
        // Also the way %% prints one percent sign.
        default: o.Put(*f); break;
        }
    }
    *o.at = 0;
    return INT(o.at - o.start);
}

INT SPRINTF(LPSTR buffer, LPCSTR format, ...) {
    va_list args;
    va_start(args, format);
    INT n = VSPRINTF(buffer, format, args);
    va_end(args);
    return n;
}
