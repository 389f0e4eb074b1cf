// Fixed-point size texts of the pages and decimal helpers.
#include "zr/model/services.h"

// Value 2159 with one decimal gives "215.9", and 5 with two gives "0.05". Values outside 0 to
// 99999 are written as zero. The longest result is six digits and a point, so out needs eight
// characters with the terminator.
void MakeSizeText(LPWSTR out, INT value, INT decimals) {
    if (value < 0 || value >= 100000) value = 0;
    if (decimals < 0) decimals = 0;
    if (decimals > 5) decimals = 5;
    WCHAR digits[8];
    int n = 0;
    do {
        digits[n++] = WCHAR(u'0' + value % 10);
        value /= 10;
    } while (value);
    while (n <= decimals) digits[n++] = u'0';  // a leading '.' gets a "0" before it
    int o = 0;
    for (int i = n - 1; i >= 0; --i) {
        out[o++] = digits[i];
        if (i == decimals && decimals > 0) out[o++] = u'.';
    }
    out[o] = 0;
}

namespace {
// Returns 0 on success and 1 on a second point or a foreign character, leaving *out unchanged
// then. "215.9" with two decimals gives 21590; an empty text gives 0.
template <class T>
INT L_MakeSize(LPCWSTR text, INT decimals, T* out) {
    long long v = 0;
    int after = -1;  // decimals read after the '.'
    for (; *text; ++text) {
        if (*text == u'.') {
            if (after >= 0) return 1;
            after = 0;
        } else if (*text >= u'0' && *text <= u'9') {
            if (after >= decimals) continue;  // further decimals are ignored
            // Digits are dropped once v reaches 100000000, which keeps a long input from
            // overflowing it.
            if (v < 100000000) v = v * 10 + (*text - u'0');
            if (after >= 0) ++after;
        } else {
            return 1;
        }
    }
    // Pads the decimals that were not typed, so "8.5" and "8.50" give the same number.
    for (int i = after < 0 ? 0 : after; i < decimals; ++i) v *= 10;
    *out = T(v);
    return 0;
}
}  // namespace

INT MakeSizeInt(LPCWSTR text, INT decimals, INT* out) { return L_MakeSize(text, decimals, out); }
INT MakeSizeShort(LPCWSTR text, INT decimals, SHORT* out) { return L_MakeSize(text, decimals, out); }

INT ZX_itoa(INT value, LPWSTR out) {
    // The wider type lets the smallest INT be negated without overflow.
    long long v = value;
    int n = 0;
    if (v < 0) {
        out[n++] = u'-';
        v = -v;
    }
    int start = n;
    do {
        out[n++] = WCHAR(u'0' + v % 10);
        v /= 10;
    } while (v);
    out[n] = 0;
    // Digits were produced lowest first; reversing from start leaves the minus sign in front.
    reverse(out + start);
    return n;
}

INT ZX_atoi(LPCWSTR text) {
    while (*text == u' ' || *text == u'\t') ++text;
    bool negative = false;
    if (*text == u'-' || *text == u'+') negative = *text++ == u'-';
    long long v = 0;
    for (; *text >= u'0' && *text <= u'9'; ++text) {
        // The limit keeps v from overflowing on long digit runs.
        if (v < 0x80000000LL) v = v * 10 + (*text - u'0');
    }
    return INT(negative ? -v : v);
}

void reverse(LPWSTR text) {
    int n = 0;
    while (text[n]) ++n;
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        WCHAR c = text[i];
        text[i] = text[j];
        text[j] = c;
    }
}
