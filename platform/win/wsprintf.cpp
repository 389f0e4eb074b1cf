// wsprintfW / wsprintfA: the Windows formatter, with its 1024-character output limit.
#include <cstdarg>
#include <cstdint>
#include <type_traits>

#include "zr/strings.h"

namespace {

constexpr int kMaxOut = ZR_WSPRINTF_LIMIT - 1;  // characters before the terminator

// Output buffer that silently stops at the limit, as wsprintf does.
template <typename C>
struct Out {
    C* buf;
    int n = 0;
    void Put(char16_t c) {
        if (n < kMaxOut) buf[n++] = C(c);
    }
    void Repeat(char16_t c, int count) {
        for (int i = 0; i < count; ++i) Put(c);
    }
};

struct Spec {
    bool left = false;
    bool zero = false;
    bool alt = false;
    int width = 0;
    int precision = -1;
    enum Size { kDefault, kShort, kLong, kWide64 } size = kDefault;
};

// Reads the flags, width, precision and size prefix; returns the position of the type letter.
template <typename F>
const F* ParseSpec(const F* p, Spec* s) {
    for (;; ++p) {
        if (*p == F('-')) s->left = true;
        else if (*p == F('0')) s->zero = true;
        else if (*p == F('#')) s->alt = true;
        else break;
    }
    while (*p >= F('0') && *p <= F('9')) s->width = s->width * 10 + (*p++ - F('0'));
    if (*p == F('.')) {
        s->precision = 0;
        ++p;
        while (*p >= F('0') && *p <= F('9')) s->precision = s->precision * 10 + (*p++ - F('0'));
    }
    if (*p == F('h')) {
        s->size = Spec::kShort;
        ++p;
    } else if (*p == F('l') || *p == F('w')) {
        s->size = Spec::kLong;
        ++p;
    } else if (p[0] == F('I') && p[1] == F('6') && p[2] == F('4')) {
        s->size = Spec::kWide64;
        p += 3;
    }
    if (s->width > kMaxOut) s->width = kMaxOut;
    return p;
}

// Pads a field of `len` characters produced by `emit`.
template <typename C, typename Emit>
void Field(Out<C>& out, const Spec& s, int len, Emit emit) {
    int pad = s.width > len ? s.width - len : 0;
    if (!s.left) out.Repeat(u' ', pad);
    emit();
    if (s.left) out.Repeat(u' ', pad);
}

template <typename C>
void Number(Out<C>& out, const Spec& s, uint64_t mag, bool negative, unsigned base, bool upper) {
    char16_t digits[24];
    int n = 0;
    do {
        unsigned d = unsigned(mag % base);
        digits[n++] = char16_t(d < 10 ? u'0' + d : (upper ? u'A' : u'a') + d - 10);
        mag /= base;
    } while (mag);
    if (s.precision == 0 && n == 1 && digits[0] == u'0') n = 0;
    int minDigits = s.precision > n ? (s.precision > kMaxOut ? kMaxOut : s.precision) : n;
    int prefix = negative ? 1 : ((s.alt && base == 16) ? 2 : 0);
    int len = prefix + minDigits;
    int zeros = minDigits - n;
    bool zeroPad = s.zero && !s.left && s.precision < 0;
    if (zeroPad && s.width > len) {
        zeros += s.width - len;
        len = s.width;
    }
    Field(out, s, len, [&] {
        if (negative) out.Put(u'-');
        if (!negative && prefix == 2) {
            out.Put(u'0');
            out.Put(upper ? u'X' : u'x');
        }
        out.Repeat(u'0', zeros);
        while (n) out.Put(digits[--n]);
    });
}

// A string argument, wide or narrow; narrow text in a wide output goes through the ANSI code
// page and back, so that double-byte text survives either way.
template <typename C>
void String(Out<C>& out, const Spec& s, const void* arg, bool wideArg) {
    static const char16_t kNull[] = u"(null)";
    char16_t conv[ZR_WSPRINTF_LIMIT];
    const char16_t* w = kNull;
    int len = 6;
    if (arg && wideArg) {
        w = static_cast<const char16_t*>(arg);
        len = lstrlenW(w);
    } else if (arg) {
        int bytes = lstrlenA(static_cast<const char*>(arg));
        if (bytes > kMaxOut) bytes = kMaxOut;
        const char* a = static_cast<const char*>(arg);
        len = bytes ? MultiByteToWideChar(CP_ACP, 0, a, bytes, conv, kMaxOut) : 0;
        if (len == 0) {
            // An ANSI code page without a conversion table: show the bytes rather than nothing.
            for (len = 0; len < bytes; ++len) conv[len] = char16_t(static_cast<unsigned char>(a[len]));
        }
        w = conv;
    }
    if (s.precision >= 0 && s.precision < len) len = s.precision;
    if constexpr (sizeof(C) == 1) {
        // Narrow output: convert the field's text to bytes of the ANSI code page.
        char bytes[ZR_WSPRINTF_LIMIT * 2];
        int nb = len ? WideCharToMultiByte(CP_ACP, 0, w, len, bytes, sizeof bytes, nullptr, nullptr) : 0;
        if (nb == 0) {
            for (nb = 0; nb < len; ++nb) bytes[nb] = w[nb] < 0x80 ? char(w[nb]) : '?';
        }
        if (arg && !wideArg) {
            // Narrow into narrow: take the bytes as they are.
            const char* a = static_cast<const char*>(arg);
            nb = 0;
            int limit = s.precision >= 0 ? s.precision : kMaxOut;
            while (nb < limit && a[nb]) {
                bytes[nb] = a[nb];
                ++nb;
            }
        }
        Field(out, s, nb, [&] {
            for (int i = 0; i < nb; ++i) out.Put(char16_t(static_cast<unsigned char>(bytes[i])));
        });
    } else {
        Field(out, s, len, [&] {
            for (int i = 0; i < len; ++i) out.Put(w[i]);
        });
    }
}

// Whether a string or character argument is wide: 's' and 'c' are the output's own kind, 'S' and
// 'C' the other kind, unless h or l say which.
bool WideArgument(const Spec& s, bool ownKindLetter, bool wideOutput) {
    if (s.size == Spec::kShort) return false;
    if (s.size == Spec::kLong) return true;
    return ownKindLetter == wideOutput;
}

template <typename C>
void Char(Out<C>& out, const Spec& s, int arg, bool wideArg) {
    char16_t w[2] = {char16_t(arg), 0};
    if (wideArg) {
        String(out, s, w, true);
        return;
    }
    char a[2] = {char(arg), 0};
    String(out, s, a, false);
}

// The format and the output have the same character type; %s means that type's strings.
template <typename C>
int Format(C* lpOut, const C* fmt, va_list ap) {
    if (!lpOut || !fmt) return 0;
    constexpr bool kWide = sizeof(C) == 2;
    Out<C> out{lpOut};
    for (const C* p = fmt; *p && out.n < kMaxOut; ++p) {
        if (*p != C('%')) {
            out.Put(char16_t(static_cast<std::make_unsigned_t<C>>(*p)));
            continue;
        }
        Spec s;
        p = ParseSpec(p + 1, &s);
        if (!*p) break;
        switch (*p) {
            case C('d'):
            case C('i'): {
                int64_t v = s.size == Spec::kWide64 ? va_arg(ap, int64_t) : int64_t(va_arg(ap, int32_t));
                if (s.size == Spec::kShort) v = int16_t(v);
                Number(out, s, v < 0 ? 0 - uint64_t(v) : uint64_t(v), v < 0, 10, false);
                break;
            }
            case C('u'):
            case C('x'):
            case C('X'): {
                uint64_t v = s.size == Spec::kWide64 ? va_arg(ap, uint64_t) : uint64_t(va_arg(ap, uint32_t));
                if (s.size == Spec::kShort) v = uint16_t(v);
                Number(out, s, v, false, *p == C('u') ? 10 : 16, *p == C('X'));
                break;
            }
            case C('p'): {
                Spec ps = s;
                ps.zero = true;
                ps.width = ps.width > int(2 * sizeof(void*)) ? ps.width : int(2 * sizeof(void*));
                Number(out, ps, uint64_t(reinterpret_cast<uintptr_t>(va_arg(ap, void*))), false, 16, true);
                break;
            }
            case C('s'):
            case C('S'): {
                String(out, s, va_arg(ap, const void*), WideArgument(s, *p == C('s'), kWide));
                break;
            }
            case C('c'):
            case C('C'): {
                Char(out, s, va_arg(ap, int), WideArgument(s, *p == C('c'), kWide));
                break;
            }
            default:
                // Unknown types, '%' among them, print as themselves.
                out.Put(char16_t(static_cast<std::make_unsigned_t<C>>(*p)));
                break;
        }
    }
    lpOut[out.n] = 0;
    return out.n;
}

}  // namespace

ZRAPI int wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list ap) { return Format(lpOut, lpFmt, ap); }

ZRAPI int wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...) {
    va_list ap;
    va_start(ap, lpFmt);
    int n = Format(lpOut, lpFmt, ap);
    va_end(ap);
    return n;
}

ZRAPI int wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list ap) { return Format(lpOut, lpFmt, ap); }

ZRAPI int wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...) {
    va_list ap;
    va_start(ap, lpFmt);
    int n = Format(lpOut, lpFmt, ap);
    va_end(ap);
    return n;
}
