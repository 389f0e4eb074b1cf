// Wide and narrow string functions of the Windows API.
#include <array>
#include <climits>

#include "zr/error.h"
#include "zr/strings.h"

namespace {

// A case pair range: lower = upper + delta for every upper in [first, last] that has the
// given parity step (1 = every code point, 2 = every other code point starting at first).
struct CaseRange {
    char16_t first;
    char16_t last;
    int16_t delta;
    uint8_t step;
};

constexpr std::array<CaseRange, 15> kCaseRanges{{
    {u'A', u'Z', 32, 1},
    {0x00C0, 0x00D6, 32, 1},
    {0x00D8, 0x00DE, 32, 1},
    {0x0100, 0x012E, 1, 2},
    {0x0132, 0x0136, 1, 2},
    {0x0139, 0x0147, 1, 2},
    {0x014A, 0x0176, 1, 2},
    {0x0179, 0x017D, 1, 2},
    {0x0386, 0x0386, 38, 1},
    {0x0388, 0x038A, 37, 1},
    {0x038C, 0x038C, 64, 1},
    {0x038E, 0x038F, 63, 1},
    {0x0391, 0x03AB, 32, 1},  // 0x03A2 is unassigned and handled below
    {0x0400, 0x040F, 80, 1},
    {0x0410, 0x042F, 32, 1},
}};
constexpr CaseRange kFullWidth{0xFF21, 0xFF3A, 32, 1};

bool InRange(const CaseRange& r, char16_t c) { return c >= r.first && c <= r.last && (c - r.first) % r.step == 0; }

char16_t Upper(char16_t c) {
    if (c == 0x00FF) return 0x0178;
    if (c == 0x03C2) return 0x03A3;  // final sigma
    for (const CaseRange& r : kCaseRanges) {
        char16_t u = char16_t(c - r.delta);
        if (c >= r.delta && InRange(r, u) && u != 0x03A2) return u;
    }
    char16_t u = char16_t(c - kFullWidth.delta);
    return InRange(kFullWidth, u) ? u : c;
}

char16_t Lower(char16_t c) {
    if (c == 0x0178) return 0x00FF;
    for (const CaseRange& r : kCaseRanges) {
        if (InRange(r, c) && c != 0x03A2) return char16_t(c + r.delta);
    }
    return InRange(kFullWidth, c) ? char16_t(c + kFullWidth.delta) : c;
}

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

template <typename C>
int Length(const C* s) {
    if (!s) return 0;
    int n = 0;
    while (s[n]) ++n;
    return n;
}

template <typename C>
C* Copy(C* d, const C* s) {
    if (!d || !s) return nullptr;
    C* r = d;
    while ((*d++ = *s++)) {
    }
    return r;
}

// Copies at most max-1 characters and always terminates when max > 0.
template <typename C>
C* CopyN(C* d, const C* s, int max) {
    if (!d || !s) return nullptr;
    if (max <= 0) return d;
    int i = 0;
    for (; i < max - 1 && s[i]; ++i) d[i] = s[i];
    d[i] = 0;
    return d;
}

template <typename C>
C* Cat(C* d, const C* s) {
    if (!d || !s) return nullptr;
    Copy(d + Length(d), s);
    return d;
}

// Word-sort order on folded letters; only when the strings are equal ignoring case does case
// decide, lower case first (as Windows sorts "a" before "A" before "b").
template <typename C, typename Fold>
int Compare(const C* a, const C* b, bool ignoreCase, Fold fold) {
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    int tie = 0;
    for (;; ++a, ++b) {
        char16_t x = fold(*a), y = fold(*b);
        if (x != y) return Sign(int(x) - int(y));
        if (!tie && *a != *b) tie = (Lower(*a) == char16_t(*a)) ? -1 : 1;
        if (!*a) break;
    }
    return ignoreCase ? 0 : tie;
}

char16_t Narrow(char c) { return char16_t(static_cast<unsigned char>(c)); }

}  // namespace

ZRAPI WCHAR ZrUpperW(WCHAR c) { return Upper(c); }
ZRAPI WCHAR ZrLowerW(WCHAR c) { return Lower(c); }

ZRAPI int lstrlenW(LPCWSTR s) { return Length(s); }
ZRAPI LPWSTR lstrcpyW(LPWSTR d, LPCWSTR s) { return Copy(d, s); }
ZRAPI LPWSTR lstrcpynW(LPWSTR d, LPCWSTR s, int max) { return CopyN(d, s, max); }
ZRAPI LPWSTR lstrcatW(LPWSTR d, LPCWSTR s) { return Cat(d, s); }
ZRAPI int lstrcmpW(LPCWSTR a, LPCWSTR b) { return Compare(a, b, false, Lower); }
ZRAPI int lstrcmpiW(LPCWSTR a, LPCWSTR b) { return Compare(a, b, true, Lower); }

ZRAPI int lstrlenA(LPCSTR s) { return Length(s); }
ZRAPI LPSTR lstrcpyA(LPSTR d, LPCSTR s) { return Copy(d, s); }
ZRAPI LPSTR lstrcpynA(LPSTR d, LPCSTR s, int max) { return CopyN(d, s, max); }
ZRAPI LPSTR lstrcatA(LPSTR d, LPCSTR s) { return Cat(d, s); }

namespace {
// Narrow compares fold through the ANSI code page, so that Latin-1 letters fold in 1252 while
// double-byte pairs of 932 compare as bytes.
char16_t FoldNarrow(char c) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) return Lower(Narrow(c));
    if (GetACP() == 1252) {
        WCHAR w = 0;
        MultiByteToWideChar(1252, 0, &c, 1, &w, 1);
        return Lower(w);
    }
    return Narrow(c);
}
}  // namespace

namespace {
// Compares narrow strings character by character; a double-byte pair compares as its two raw
// bytes, so its trail byte never folds like a letter.
int CompareNarrow(LPCSTR a, LPCSTR b, bool ignoreCase) {
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    int tie = 0;
    for (;;) {
        bool pairA = IsDBCSLeadByte(static_cast<BYTE>(*a)) && a[1];
        bool pairB = IsDBCSLeadByte(static_cast<BYTE>(*b)) && b[1];
        if (pairA || pairB) {
            int x = (static_cast<unsigned char>(a[0]) << 8) | (pairA ? static_cast<unsigned char>(a[1]) : 0);
            int y = (static_cast<unsigned char>(b[0]) << 8) | (pairB ? static_cast<unsigned char>(b[1]) : 0);
            if (x != y) return Sign(x - y);
            a += 2, b += 2;
            continue;
        }
        char16_t x = FoldNarrow(*a), y = FoldNarrow(*b);
        if (x != y) return Sign(int(x) - int(y));
        if (!tie && *a != *b) tie = (Lower(Narrow(*a)) == Narrow(*a)) ? -1 : 1;
        if (!*a) return ignoreCase ? 0 : tie;
        ++a, ++b;
    }
}
}  // namespace

ZRAPI int lstrcmpA(LPCSTR a, LPCSTR b) { return CompareNarrow(a, b, false); }
ZRAPI int lstrcmpiA(LPCSTR a, LPCSTR b) { return CompareNarrow(a, b, true); }

namespace {
// CharUpperW/CharLowerW take one character in the pointer's low word when the high part is 0.
bool IsSingleChar(const void* p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }

template <char16_t (*Map)(char16_t)>
LPWSTR MapString(LPWSTR s) {
    if (IsSingleChar(s)) return reinterpret_cast<LPWSTR>(uintptr_t(Map(char16_t(reinterpret_cast<uintptr_t>(s)))));
    for (LPWSTR p = s; *p; ++p) *p = Map(*p);
    return s;
}

template <char16_t (*Map)(char16_t)>
DWORD MapBuffer(LPWSTR s, DWORD n) {
    if (!s) return 0;
    for (DWORD i = 0; i < n; ++i) s[i] = Map(s[i]);
    return n;
}

template <char16_t (*Map)(char16_t)>
LPSTR MapNarrow(LPSTR s) {
    if (IsSingleChar(s)) {
        char c = char(reinterpret_cast<uintptr_t>(s) & 0xFF);
        return reinterpret_cast<LPSTR>(uintptr_t(static_cast<unsigned char>(c) < 0x80 ? Map(Narrow(c)) : Narrow(c)));
    }
    // Only ASCII letters change: trail bytes of double-byte pairs must stay as they are.
    for (LPSTR p = s; *p; ++p) {
        if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1]) {
            ++p;
        } else if (static_cast<unsigned char>(*p) < 0x80) {
            *p = char(Map(Narrow(*p)));
        }
    }
    return s;
}
}  // namespace

ZRAPI LPWSTR CharUpperW(LPWSTR s) { return s ? MapString<Upper>(s) : nullptr; }
ZRAPI LPWSTR CharLowerW(LPWSTR s) { return s ? MapString<Lower>(s) : nullptr; }
ZRAPI DWORD CharUpperBuffW(LPWSTR s, DWORD n) { return MapBuffer<Upper>(s, n); }
ZRAPI DWORD CharLowerBuffW(LPWSTR s, DWORD n) { return MapBuffer<Lower>(s, n); }
ZRAPI LPSTR CharUpperA(LPSTR s) { return s ? MapNarrow<Upper>(s) : nullptr; }
ZRAPI LPSTR CharLowerA(LPSTR s) { return s ? MapNarrow<Lower>(s) : nullptr; }

ZRAPI LPWSTR CharNextW(LPCWSTR s) {
    if (!s) return nullptr;
    return const_cast<LPWSTR>(*s ? s + 1 : s);
}

ZRAPI LPWSTR CharPrevW(LPCWSTR start, LPCWSTR cur) {
    if (!start || !cur) return nullptr;
    return const_cast<LPWSTR>(cur > start ? cur - 1 : start);
}

ZRAPI LPSTR CharNextA(LPCSTR s) {
    if (!s) return nullptr;
    if (!*s) return const_cast<LPSTR>(s);
    if (IsDBCSLeadByte(static_cast<BYTE>(*s)) && s[1]) return const_cast<LPSTR>(s + 2);
    return const_cast<LPSTR>(s + 1);
}

ZRAPI LPSTR CharPrevA(LPCSTR start, LPCSTR cur) {
    if (!start || !cur) return nullptr;
    if (cur <= start) return const_cast<LPSTR>(start);
    // Walk from the start: a byte before cur can only be classified by what precedes it.
    LPCSTR p = start, prev = start;
    while (p < cur && *p) {
        prev = p;
        p = CharNextA(p);
    }
    return const_cast<LPSTR>(prev);
}

ZRAPI BOOL IsCharUpperW(WCHAR c) { return Lower(c) != c; }
ZRAPI BOOL IsCharLowerW(WCHAR c) { return Upper(c) != c || c == 0x00DF; }
ZRAPI BOOL IsCharAlphaW(WCHAR c) { return IsCharUpperW(c) || IsCharLowerW(c) || (c >= 0x3041 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xFF66 && c <= 0xFF9D); }
ZRAPI BOOL IsCharAlphaNumericW(WCHAR c) { return IsCharAlphaW(c) || (c >= u'0' && c <= u'9') || (c >= 0xFF10 && c <= 0xFF19); }

// CRT-style number parsing and formatting over char16_t.
namespace {
int DigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'z') return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
    return 99;
}

bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Parses the magnitude; returns false when no digit was read (end then points at s).
bool ParseMagnitude(LPCWSTR s, LPWSTR* end, int base, ULONG limit, ULONG* out, bool* negative) {
    LPCWSTR p = s;
    while (IsBlank(*p)) ++p;
    *negative = false;
    if (*p == u'-' || *p == u'+') *negative = (*p++ == u'-');
    if ((base == 0 || base == 16) && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && DigitValue(p[2]) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = (p[0] == u'0') ? 8 : 10;
    }
    ULONG value = 0;
    bool any = false, overflow = false;
    for (; base >= 2 && base <= 36 && DigitValue(*p) < base; ++p) {
        any = true;
        uint64_t next = uint64_t(value) * unsigned(base) + unsigned(DigitValue(*p));
        if (next > limit) overflow = true;
        value = overflow ? limit : ULONG(next);
    }
    if (end) *end = const_cast<LPWSTR>(any ? p : s);
    *out = value;
    return any;
}
}  // namespace

ZRAPI LONG ZrWcsToL(LPCWSTR s, LPWSTR* end, int base) {
    if (!s) return 0;
    ULONG mag = 0;
    bool negative = false;
    if (!ParseMagnitude(s, end, base, ULONG(INT32_MAX) + 1u, &mag, &negative)) return 0;
    if (negative) return mag >= ULONG(INT32_MAX) + 1u ? LONG(INT32_MIN) : -LONG(mag);
    return mag > ULONG(INT32_MAX) ? INT32_MAX : LONG(mag);
}

ZRAPI ULONG ZrWcsToUL(LPCWSTR s, LPWSTR* end, int base) {
    if (!s) return 0;
    ULONG mag = 0;
    bool negative = false;
    if (!ParseMagnitude(s, end, base, UINT32_MAX, &mag, &negative)) return 0;
    return negative && mag != UINT32_MAX ? 0u - mag : mag;
}

ZRAPI LPWSTR ZrUlToW(ULONG value, LPWSTR buf, int radix, BOOL negative) {
    if (!buf) return nullptr;
    if (radix < 2 || radix > 36) radix = 10;
    char16_t tmp[33];
    int n = 0;
    do {
        unsigned d = value % unsigned(radix);
        tmp[n++] = char16_t(d < 10 ? u'0' + d : u'a' + d - 10);
        value /= unsigned(radix);
    } while (value);
    LPWSTR p = buf;
    if (negative) *p++ = u'-';
    while (n) *p++ = tmp[--n];
    *p = 0;
    return buf;
}
