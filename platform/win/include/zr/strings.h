// char16_t strings, code pages and wsprintfW.
//
// The lstr*/Char*/wsprintf* functions and the code-page calls are exported with C linkage.
// The C runtime's wide-string names (wcslen, wcscpy, _wcsicmp, _wtoi, ...) are given here as
// C++ inline overloads taking char16_t: the C library's own wcs* functions take Linux wchar_t
// (32-bit) and keep C linkage, so ours cannot be extern "C" under the same name. Call them
// unqualified (not std::wcslen) so that overload resolution finds the char16_t versions.
#pragma once

#include <cstdarg>

#include "zr/types.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_UTF7 65000
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_COMPOSITECHECK 0x00000200
#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define WC_ERR_INVALID_CHARS 0x00000080

// wsprintf never writes more than this many characters, terminator included.
#define ZR_WSPRINTF_LIMIT 1024

// Wide strings.
ZRAPI int lstrlenW(LPCWSTR lpString);
ZRAPI LPWSTR lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2);
ZRAPI LPWSTR lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength);
ZRAPI LPWSTR lstrcatW(LPWSTR lpString1, LPCWSTR lpString2);
// lstrcmpW/lstrcmpiW return -1, 0 or 1. Characters compare folded to lower case; only strings
// equal but for case are ordered by case, lower case first ("a" < "A" < "b"). Punctuation is
// not reordered the way the Windows word sort does it.
ZRAPI int lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2);
ZRAPI int lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2);

// Case mapping: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic letters.
// CharUpperW/CharLowerW take a string, or a single character in the low word of the
// pointer (high word zero), as Windows does.
ZRAPI LPWSTR CharUpperW(LPWSTR lpsz);
ZRAPI LPWSTR CharLowerW(LPWSTR lpsz);
ZRAPI DWORD CharUpperBuffW(LPWSTR lpsz, DWORD cchLength);
ZRAPI DWORD CharLowerBuffW(LPWSTR lpsz, DWORD cchLength);
ZRAPI LPWSTR CharNextW(LPCWSTR lpsz);
ZRAPI LPWSTR CharPrevW(LPCWSTR lpszStart, LPCWSTR lpszCurrent);
ZRAPI BOOL IsCharAlphaW(WCHAR ch);
ZRAPI BOOL IsCharAlphaNumericW(WCHAR ch);
ZRAPI BOOL IsCharUpperW(WCHAR ch);
ZRAPI BOOL IsCharLowerW(WCHAR ch);

// Narrow (ANSI code page) strings. Case-insensitive compare and CharNextA follow GetACP().
ZRAPI int lstrlenA(LPCSTR lpString);
ZRAPI LPSTR lstrcpyA(LPSTR lpString1, LPCSTR lpString2);
ZRAPI LPSTR lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength);
ZRAPI LPSTR lstrcatA(LPSTR lpString1, LPCSTR lpString2);
ZRAPI int lstrcmpA(LPCSTR lpString1, LPCSTR lpString2);
ZRAPI int lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2);
ZRAPI LPSTR CharNextA(LPCSTR lpsz);
ZRAPI LPSTR CharPrevA(LPCSTR lpszStart, LPCSTR lpszCurrent);
ZRAPI LPSTR CharUpperA(LPSTR lpsz);
ZRAPI LPSTR CharLowerA(LPSTR lpsz);

// Formatting: %s %c %d %i %u %x %X with l/h prefixes, widths, '-' and '0' flags, precision
// for strings, %%. In wsprintfW %s takes a WCHAR string and %S/%hs a narrow one; in wsprintfA
// %s is narrow and %S/%ls wide. Output stops at ZR_WSPRINTF_LIMIT characters (terminator
// included); the return value is the number of characters written without the terminator.
// A null %s argument prints "(null)".
ZRAPI int wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...);
ZRAPI int wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist);
ZRAPI int wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...);
ZRAPI int wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist);

// Code pages: 1252, 932 (ASCII, half-width katakana and the JIS X 0208 rows of symbols,
// digits, Latin, kana, Greek and Cyrillic; other double-byte pairs decode to U+30FB when
// no kanji mapping is known, and unmappable wide characters encode as the default char),
// and UTF-8 (CP_UTF8). CP_ACP/CP_THREAD_ACP mean GetACP(), CP_OEMCP GetOEMCP(). Other code
// pages (the OEM pages 437/850, and 936/949/950 that GetACP reports for Chinese and Korean
// locales) have no table: conversions fail with ERROR_INVALID_PARAMETER, while
// IsDBCSLeadByteEx still knows the lead bytes of 936/949/950.
// cchWideChar/cbMultiByte 0 asks for the size; -1 input length includes the terminator.
// A short output buffer gives 0 with ERROR_INSUFFICIENT_BUFFER, the buffer holding the whole
// characters that fitted (no terminator added, a double-byte character never split).
ZRAPI int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                              LPWSTR lpWideCharStr, int cchWideChar);
ZRAPI int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                              LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                              LPBOOL lpUsedDefaultChar);
ZRAPI BOOL IsDBCSLeadByte(BYTE TestChar);
ZRAPI BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar);
ZRAPI BOOL IsValidCodePage(UINT CodePage);
// The ANSI code page follows the system LCID (see system.h): 932 for Japanese, 1252 for the
// Western European languages, and the LCID table's value otherwise.
ZRAPI UINT GetACP(void);
ZRAPI UINT GetOEMCP(void);

#ifdef __cplusplus
#include <cstddef>
#include <cwchar>

// C runtime wide-string functions over char16_t. See the note at the top of this file.
namespace zr_detail {
constexpr char16_t AsciiFold(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }
}  // namespace zr_detail

inline size_t wcslen(const char16_t* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}
inline char16_t* wcscpy(char16_t* d, const char16_t* s) {
    char16_t* r = d;
    while ((*d++ = *s++)) {
    }
    return r;
}
// As the CRT: copies at most n characters, pads with zeros, does not terminate when s is long.
inline char16_t* wcsncpy(char16_t* d, const char16_t* s, size_t n) {
    size_t i = 0;
    for (; i < n && s[i]; ++i) d[i] = s[i];
    for (; i < n; ++i) d[i] = 0;
    return d;
}
inline char16_t* wcscat(char16_t* d, const char16_t* s) {
    wcscpy(d + wcslen(d), s);
    return d;
}
inline char16_t* wcsncat(char16_t* d, const char16_t* s, size_t n) {
    char16_t* p = d + wcslen(d);
    size_t i = 0;
    for (; i < n && s[i]; ++i) p[i] = s[i];
    p[i] = 0;
    return d;
}
inline int wcscmp(const char16_t* a, const char16_t* b) {
    while (*a && *a == *b) ++a, ++b;
    return int(*a) - int(*b);
}
inline int wcsncmp(const char16_t* a, const char16_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i] || !a[i]) return int(a[i]) - int(b[i]);
    }
    return 0;
}
inline const char16_t* wcschr(const char16_t* s, char16_t c) {
    for (;; ++s) {
        if (*s == c) return s;
        if (!*s) return nullptr;
    }
}
inline char16_t* wcschr(char16_t* s, char16_t c) { return const_cast<char16_t*>(wcschr(const_cast<const char16_t*>(s), c)); }
inline const char16_t* wcsrchr(const char16_t* s, char16_t c) {
    const char16_t* r = nullptr;
    for (;; ++s) {
        if (*s == c) r = s;
        if (!*s) return r;
    }
}
inline char16_t* wcsrchr(char16_t* s, char16_t c) { return const_cast<char16_t*>(wcsrchr(const_cast<const char16_t*>(s), c)); }
inline const char16_t* wcsstr(const char16_t* s, const char16_t* f) {
    size_t n = wcslen(f);
    for (; *s; ++s) {
        if (wcsncmp(s, f, n) == 0) return s;
    }
    return n == 0 ? s : nullptr;
}
inline char16_t* wcsstr(char16_t* s, const char16_t* f) { return const_cast<char16_t*>(wcsstr(const_cast<const char16_t*>(s), f)); }
// The CRT's _wcsicmp folds ASCII only (C locale); lstrcmpiW folds beyond it.
inline int _wcsicmp(const char16_t* a, const char16_t* b) {
    using zr_detail::AsciiFold;
    while (*a && AsciiFold(*a) == AsciiFold(*b)) ++a, ++b;
    return int(AsciiFold(*a)) - int(AsciiFold(*b));
}
inline int _wcsnicmp(const char16_t* a, const char16_t* b, size_t n) {
    using zr_detail::AsciiFold;
    for (size_t i = 0; i < n; ++i) {
        if (AsciiFold(a[i]) != AsciiFold(b[i]) || !a[i]) return int(AsciiFold(a[i])) - int(AsciiFold(b[i]));
    }
    return 0;
}
// Number parsing as the CRT: leading blanks, sign, digits in the base (0 = by prefix).
// The result is 32-bit LONG/ULONG, as on Windows; overflow clamps and stops.
ZRAPI LONG ZrWcsToL(LPCWSTR s, LPWSTR* end, int base);
ZRAPI ULONG ZrWcsToUL(LPCWSTR s, LPWSTR* end, int base);
inline LONG wcstol(const char16_t* s, char16_t** end, int base) { return ZrWcsToL(s, end, base); }
inline ULONG wcstoul(const char16_t* s, char16_t** end, int base) { return ZrWcsToUL(s, end, base); }
inline int _wtoi(const char16_t* s) { return ZrWcsToL(s, nullptr, 10); }
inline LONG _wtol(const char16_t* s) { return ZrWcsToL(s, nullptr, 10); }
// _itow/_ltow/_ultow: radix 2..36, lower-case digits; buffer must hold 33 characters.
ZRAPI LPWSTR ZrUlToW(ULONG value, LPWSTR buf, int radix, BOOL negative);
inline char16_t* _itow(int v, char16_t* buf, int radix) {
    bool neg = radix == 10 && v < 0;
    return ZrUlToW(neg ? 0u - ULONG(v) : ULONG(v), buf, radix, neg);
}
inline char16_t* _ltow(LONG v, char16_t* buf, int radix) { return _itow(v, buf, radix); }
inline char16_t* _ultow(ULONG v, char16_t* buf, int radix) { return ZrUlToW(v, buf, radix, FALSE); }
// Upper/lower case of one character, with the same table as CharUpperW. (No towupper
// overload: it would make towupper(int) ambiguous against the C library's.)
ZRAPI WCHAR ZrUpperW(WCHAR c);
ZRAPI WCHAR ZrLowerW(WCHAR c);
inline char16_t* _wcsupr(char16_t* s) { return CharUpperW(s); }
inline char16_t* _wcslwr(char16_t* s) { return CharLowerW(s); }
#endif
