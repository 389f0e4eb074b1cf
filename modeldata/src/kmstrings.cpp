// Wide-string helpers the kernel-mode build uses in place of the Win32 string functions.
#include "zr/model/renderer.h"

// Measures, compares and copies strings without Win32 calls; a null string counts as empty.
INT lstrlenKm(LPCWSTR s) {
    INT n = 0;
    if (s) {
        while (s[n]) ++n;
    }
    return n;
}

// Tells only equal (0) from different (-1), not an order; just a..z are folded.
INT lstrcmpiKm(LPCWSTR a, LPCWSTR b) {
    if (lstrlenKm(a) != lstrlenKm(b)) return -1;
    auto fold = [](WCHAR c) { return (c >= 0x61 && c <= 0x7A) ? WCHAR(c - 0x20) : c; };
    for (INT i = 0, n = lstrlenKm(a); i < n; ++i) {
        if (fold(a[i]) != fold(b[i])) return -1;
    }
    return 0;
}

// Compares bytes exactly, case included, and as signed values.
INT lmemcmpiKm(const void* a, const void* b, ULONG count) {
    auto* x = static_cast<const signed char*>(a);
    auto* y = static_cast<const signed char*>(b);
    for (ULONG i = 0; i < count; ++i) {
        if (x[i] != y[i]) return INT(x[i]) - INT(y[i]);
    }
    return 0;
}

// Cuts to count - 1 characters and fills the whole remainder with zeros.
void CopyStringW(LPWSTR destination, LPCWSTR source, ULONG count) {
    if (count == 0 || !destination) return;
    ULONG i = 0;
    if (source) {
        for (; i + 1 < count && source[i]; ++i) destination[i] = source[i];
    }
    for (; i < count; ++i) destination[i] = 0;
}
