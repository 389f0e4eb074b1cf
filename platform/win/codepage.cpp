// Code-page conversions: 1252, 437 (the OEM code page of the default locale), a reduced 932 and
// UTF-8.
//
// The 932 table holds ASCII, half-width katakana and the JIS X 0208 rows of symbols, full-width
// digits and Latin letters, hiragana, katakana, Greek and Cyrillic, and a few kanji of printing
// vocabulary. Other well-formed double-byte pairs decode to U+30FB (the code page's default
// wide character); wide characters outside the table encode as the default character.
#include <algorithm>
#include <array>
#include <vector>

#include "zr/error.h"
#include "zr/strings.h"
#include "zr/system.h"

namespace {

// Converts between byte strings and UTF-16 one character at a time. kCodePages pairs a decoder
// with an encoder for each code page; the two conversion calls pick a row through Find and loop
// over the input. The decoders and encoders only map characters, while the loops handle sizes,
// buffer limits, error flags and the default character. Code page 932 searches a sorted table
// built on first use, 1252 and 437 use small arrays, and UTF-8 is computed.
constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kDefault932 = 0x30FB;

// Indexed by byte minus 0x80. Bytes without a character of their own, such as 0x81, map to the
// code point of the same value, so they survive a round trip.
constexpr std::array<char16_t, 32> k1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Row 1 of JIS X 0208 (Shift-JIS 0x8140..0x819E) as code page 932 maps it.
constexpr std::array<char16_t, 94> k932Row1{
    0x3000, 0x3001, 0x3002, 0xFF0C, 0xFF0E, 0x30FB, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF01, 0x309B, 0x309C,
    0x00B4, 0xFF40, 0x00A8, 0xFF3E, 0xFFE3, 0xFF3F, 0x30FD, 0x30FE, 0x309D, 0x309E, 0x3003, 0x4EDD,
    0x3005, 0x3006, 0x3007, 0x30FC, 0x2015, 0x2010, 0xFF0F, 0xFF3C, 0xFF5E, 0x2225, 0xFF5C, 0x2026,
    0x2025, 0x2018, 0x2019, 0x201C, 0x201D, 0xFF08, 0xFF09, 0x3014, 0x3015, 0xFF3B, 0xFF3D, 0xFF5B,
    0xFF5D, 0x3008, 0x3009, 0x300A, 0x300B, 0x300C, 0x300D, 0x300E, 0x300F, 0x3010, 0x3011, 0xFF0B,
    0xFF0D, 0x00B1, 0x00D7, 0x00F7, 0xFF1D, 0x2260, 0xFF1C, 0xFF1E, 0x2266, 0x2267, 0x221E, 0x2234,
    0x2642, 0x2640, 0x00B0, 0x2032, 0x2033, 0x2103, 0xFFE5, 0xFF04, 0xFFE0, 0xFFE1, 0xFF05, 0xFF03,
    0xFF06, 0xFF0A, 0xFF20, 0x00A7, 0x2606, 0x2605, 0x25CB, 0x25CF, 0x25CE, 0x25C7};

// Runs of consecutive double-byte codes (trail byte 0x7F skipped) and code points.
struct Run932 {
    uint16_t sjis;
    char16_t first;
    // Counts characters, not code values, so a run may cross the gap at 0x7F. The 86 katakana from
    // 0x8340 fill 0x8340..0x837E (63), then 0x8380..0x8396 (23).
    uint16_t count;
};
// The order of the runs does not matter, as Table932 sorts them. A code or wide character must not
// appear twice, here or in k932Row1: std::sort is not stable, so which entry a lookup found would
// be left open.
constexpr std::array<Run932, 24> k932Runs{{
    {0x824F, 0xFF10, 10},  // full-width digits
    {0x8260, 0xFF21, 26},  // full-width A-Z
    {0x8281, 0xFF41, 26},  // full-width a-z
    {0x829F, 0x3041, 83},  // hiragana
    {0x8340, 0x30A1, 86},  // katakana
    {0x839F, 0x0391, 17},  // Greek capitals Alpha..Rho
    {0x83B0, 0x03A3, 7},   // Sigma..Omega
    {0x83BF, 0x03B1, 17},
    {0x83D0, 0x03C3, 7},
    {0x8440, 0x0410, 6},  // Cyrillic capitals A..IE, then IO, then ZHE..YA
    {0x8446, 0x0401, 1},
    {0x8447, 0x0416, 26},
    {0x8470, 0x0430, 6},
    {0x8476, 0x0451, 1},
    {0x8477, 0x0436, 26},
    {0x88F3, 0x5370, 1},  // kanji of printing vocabulary
    {0x8ABF, 0x6F22, 1},
    {0x8CEA, 0x8A9E, 1},
    {0x8DFC, 0x5237, 1},
    {0x8E86, 0x7D19, 1},
    {0x8E9A, 0x5B57, 1},
    {0x93FA, 0x65E5, 1},
    {0x967B, 0x672C, 1},
    {0x9770, 0x7528, 1},
}};

// The gap between the two ranges holds the single-byte half-width katakana, 0xA1..0xDF.
bool Is932Lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool Is932Trail(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// Steps to the next double-byte code in table order: 0x817E goes to 0x8180, 0x81FC to 0x8240, and
// 0x9FFC to 0xE040, jumping over the single-byte katakana.
uint16_t NextSjis(uint16_t code) {
    unsigned lead = code >> 8, trail = code & 0xFF;
    if (trail == 0xFC) return uint16_t(((lead == 0x9F ? 0xE0 : lead + 1) << 8) | 0x40);
    ++trail;
    if (trail == 0x7F) ++trail;
    return uint16_t((lead << 8) | trail);
}

struct Pair {
    uint16_t sjis;
    char16_t wide;
};

// Both directions of the double-byte table, built once.
struct Table932 {
    // Sorted by code for Decode932; byWide holds the same pairs sorted by character for Encode932.
    // Both use a binary search, which needs this order.
    std::vector<Pair> bySjis;
    std::vector<Pair> byWide;
    Table932() {
        uint16_t code = 0x8140;
        for (char16_t w : k932Row1) {
            bySjis.push_back({code, w});
            code = NextSjis(code);
        }
        for (const Run932& r : k932Runs) {
            code = r.sjis;
            for (unsigned i = 0; i < r.count; ++i, code = NextSjis(code)) bySjis.push_back({code, char16_t(r.first + i)});
        }
        std::sort(bySjis.begin(), bySjis.end(), [](Pair a, Pair b) { return a.sjis < b.sjis; });
        byWide = bySjis;
        std::sort(byWide.begin(), byWide.end(), [](Pair a, Pair b) { return a.wide < b.wide; });
    }
};

const Table932& Get932() {
    // A local static is built on the first call, and the language makes that safe when several
    // threads arrive together.
    static const Table932 table;
    return table;
}

// The upper half of code page 437: accented letters, box drawing, Greek and mathematical signs.
// Bytes below 0x80 are ASCII, as the conversion calls treat them without glyph characters.
constexpr std::array<char16_t, 128> k437High{
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// One decoded character: up to two UTF-16 units, and whether the input was ill-formed.
struct Decoded {
    char16_t units[2];
    int count;
    // At least 1 even for ill-formed input; otherwise the loop in MultiByteToWideChar would not
    // advance.
    int consumed;
    bool invalid;
};

// Like the other decoders, reads s[0] unchecked, so the caller must have at least one byte left.
// The length is not needed for a single-byte page.
Decoded Decode1252(const unsigned char* s, int) {
    unsigned char b = s[0];
    char16_t w = (b >= 0x80 && b < 0xA0) ? k1252High[b - 0x80] : char16_t(b);
    return {{w, 0}, 1, 1, false};
}

Decoded Decode437(const unsigned char* s, int) {
    unsigned char b = s[0];
    return {{b < 0x80 ? char16_t(b) : k437High[b - 0x80], 0}, 1, 1, false};
}

Decoded Decode932(const unsigned char* s, int n) {
    unsigned char b = s[0];
    if (b < 0x80) return {{char16_t(b), 0}, 1, 1, false};
    // Half-width katakana lie in the same order in both sets: 0xB1 becomes 0xFF61 + 0x10 = U+FF71.
    if (b >= 0xA1 && b <= 0xDF) return {{char16_t(0xFF61 + (b - 0xA1)), 0}, 1, 1, false};
    // This byte, 0xA0 and 0xFD..0xFF are neither lead bytes nor katakana. Each gets a code point
    // of its own that Encode932 turns back into the same byte. Once they are handled, what remains
    // must be a lead byte.
    if (b == 0x80) return {{0x0080, 0}, 1, 1, false};
    if (b == 0xA0) return {{0xF8F0, 0}, 1, 1, false};
    if (b >= 0xFD) return {{char16_t(0xF8F1 + (b - 0xFD)), 0}, 1, 1, false};
    // A lead byte: without a valid trail byte it stands alone as the default character.
    if (n < 2 || !Is932Trail(s[1])) return {{kDefault932, 0}, 1, 1, true};
    uint16_t code = uint16_t((b << 8) | s[1]);
    const auto& t = Get932().bySjis;
    auto it = std::lower_bound(t.begin(), t.end(), code, [](Pair p, uint16_t c) { return p.sjis < c; });
    if (it != t.end() && it->sjis == code) return {{it->wide, 0}, 1, 2, false};
    // A well-formed pair that the table lacks uses up both bytes and is not marked invalid, so
    // MB_ERR_INVALID_CHARS does not reject it.
    return {{kDefault932, 0}, 1, 2, false};
}

Decoded DecodeUtf8(const unsigned char* s, int n) {
    unsigned char b = s[0];
    if (b < 0x80) return {{char16_t(b), 0}, 1, 1, false};
    // 0xC0 and 0xC1 could only start overlong forms, and 0xF5 and above would pass U+10FFFF, so
    // they get length 0, as do stray continuation bytes.
    int len = (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3 : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
    // Only one byte is consumed, so decoding resumes right after the bad lead. E3 81 41 gives
    // U+FFFD twice, then "A".
    const Decoded bad{{kReplacement, 0}, 1, 1, true};
    if (len == 0 || n < len) return bad;
    // Keeps the payload bits of the lead byte: for length 3 the mask is 0x0F. E3 81 82 starts with
    // 3, grows to 0xC1 and ends as U+3042.
    char32_t cp = b & (0xFF >> (len + 1));
    for (int i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) return bad;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are ill-formed.
    static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    // kMin is indexed by sequence length. E0 80 80 decodes to 0, which is below 0x800 and
    // therefore overlong.
    if (cp < kMin[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return bad;
    if (cp < 0x10000) return {{char16_t(cp), 0}, 1, len, false};
    cp -= 0x10000;
    // Splits the 20-bit offset into two halves of ten bits: U+1F600 leaves 0xF600, giving D83D and
    // DE00.
    return {{char16_t(0xD800 + (cp >> 10)), char16_t(0xDC00 + (cp & 0x3FF))}, 2, len, false};
}

using Decoder = Decoded (*)(const unsigned char*, int);

// Encodes one code point; returns the byte count, 0 when the code page has no such character.
int Encode1252(char32_t c, unsigned char* out) {
    // Code points 0x80..0x9F are left out on purpose: they must go through the table, where U+0081
    // is found but U+0080 is not.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    for (size_t i = 0; i < k1252High.size(); ++i) {
        if (k1252High[i] == c) {
            out[0] = static_cast<unsigned char>(0x80 + i);
            return 1;
        }
    }
    return 0;
}

int Encode437(char32_t c, unsigned char* out) {
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    // A linear search, since the array is ordered by byte and not by code point.
    auto it = std::find(k437High.begin(), k437High.end(), c);
    if (it == k437High.end()) return 0;
    out[0] = static_cast<unsigned char>(0x80 + (it - k437High.begin()));
    return 1;
}

int Encode932(char32_t c, unsigned char* out) {
    // The single-byte cases mirror those of Decode932 and come first, because the table holds only
    // double-byte codes.
    if (c < 0x80 || c == 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c >= 0xFF61 && c <= 0xFF9F) {
        out[0] = static_cast<unsigned char>(0xA1 + (c - 0xFF61));
        return 1;
    }
    if (c == 0xF8F0) {
        out[0] = 0xA0;
        return 1;
    }
    if (c >= 0xF8F1 && c <= 0xF8F3) {
        out[0] = static_cast<unsigned char>(0xFD + (c - 0xF8F1));
        return 1;
    }
    const auto& t = Get932().byWide;
    // The comparison is made in 32 bits, so a code point above U+FFFF sorts after every entry and
    // ends as not found instead of being cut to 16 bits.
    auto it = std::lower_bound(t.begin(), t.end(), c, [](Pair p, char32_t w) { return p.wide < w; });
    if (it == t.end() || it->wide != c) return 0;
    out[0] = static_cast<unsigned char>(it->sjis >> 8);
    out[1] = static_cast<unsigned char>(it->sjis & 0xFF);
    return 2;
}

// Does not return 0, so the default character is never used for UTF-8. It does not check for
// surrogates; WideCharToMultiByte has replaced them by then. U+20AC becomes E2 82 AC.
int EncodeUtf8(char32_t c, unsigned char* out) {
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 4;
}

using Encoder = int (*)(char32_t, unsigned char*);

struct CodePage {
    UINT id;
    Decoder decode;
    Encoder encode;
};
// A new row is enough for Find and IsValidCodePage, but a double-byte page also needs its lead
// bytes in IsDBCSLeadByteEx.
constexpr std::array<CodePage, 4> kCodePages{{
    {1252, Decode1252, Encode1252},
    {437, Decode437, Encode437},
    {932, Decode932, Encode932},
    {CP_UTF8, DecodeUtf8, EncodeUtf8},
}};

// Turns the symbolic ids into real ones. The thread code page is treated as the ANSI one.
UINT Resolve(UINT cp) {
    if (cp == CP_ACP || cp == CP_THREAD_ACP) return GetACP();
    if (cp == CP_OEMCP) return GetOEMCP();
    return cp;
}

const CodePage* Find(UINT cp) {
    cp = Resolve(cp);
    for (const CodePage& p : kCodePages) {
        if (p.id == cp) return &p;
    }
    return nullptr;
}

UINT LocaleCodePage(LCTYPE type, UINT fallback) {
    WCHAR buf[8];
    if (GetLocaleInfoW(GetSystemDefaultLCID(), type, buf, 8) == 0) return fallback;
    UINT v = UINT(_wtoi(buf));
    // Text that does not start with a number parses as 0, which is also the value of CP_ACP; the
    // fallback keeps GetACP from returning that.
    return v ? v : fallback;
}

int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

}  // namespace

ZRAPI UINT GetACP(void) { return LocaleCodePage(LOCALE_IDEFAULTANSICODEPAGE, 1252); }
ZRAPI UINT GetOEMCP(void) { return LocaleCodePage(LOCALE_IDEFAULTCODEPAGE, 437); }

// Compares the id as given, without Resolve, so symbolic ids such as CP_ACP are not valid here
// although the conversion calls accept them.
ZRAPI BOOL IsValidCodePage(UINT cp) {
    for (const CodePage& p : kCodePages) {
        if (p.id == cp) return TRUE;
    }
    return FALSE;
}

ZRAPI BOOL IsDBCSLeadByteEx(UINT cp, BYTE b) {
    switch (Resolve(cp)) {
        case 932:
            return Is932Lead(b);
        // Lead bytes are known for these three pages although kCodePages has no converter for
        // them.
        case 936:
        case 949:
        case 950:
            return b >= 0x81 && b <= 0xFE;
        default:
            return FALSE;
    }
}

ZRAPI BOOL IsDBCSLeadByte(BYTE b) { return IsDBCSLeadByteEx(CP_ACP, b); }

ZRAPI int MultiByteToWideChar(UINT cp, DWORD flags, LPCSTR src, int cb, LPWSTR dst, int cch) {
    const CodePage* page = Find(cp);
    // A null destination is allowed only with cch 0, which asks for the size. The one negative
    // length accepted is -1.
    if (!page || !src || cb == 0 || cb < -1 || cch < 0 || (cch > 0 && !dst)) return Fail(ERROR_INVALID_PARAMETER);
    // The terminator is counted as input, so it is converted and included in the result. With an
    // explicit length no terminator is added.
    if (cb == -1) cb = lstrlenA(src) + 1;
    const auto* s = reinterpret_cast<const unsigned char*>(src);
    int written = 0;
    for (int i = 0; i < cb;) {
        Decoded d = page->decode(s + i, cb - i);
        if (d.invalid && (flags & MB_ERR_INVALID_CHARS)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
        if (cch > 0) {
            // Checked for the whole character before writing, so a surrogate pair is never split.
            // Characters written earlier stay in the buffer when the call fails.
            if (written + d.count > cch) return Fail(ERROR_INSUFFICIENT_BUFFER);
            for (int k = 0; k < d.count; ++k) dst[written + k] = d.units[k];
        }
        written += d.count;
        i += d.consumed;
    }
    return written;
}

namespace {
// The caller's default character in the target code page: its first (possibly double-byte)
// character, or '?'.
int DefaultBytes(UINT cp, LPCSTR def, unsigned char* out) {
    if (!def || !*def) {
        out[0] = '?';
        return 1;
    }
    out[0] = static_cast<unsigned char>(def[0]);
    // The second byte is taken only after a lead byte and only if it is not the terminator, so
    // nothing past the end of def is read.
    if (IsDBCSLeadByteEx(cp, out[0]) && def[1]) {
        out[1] = static_cast<unsigned char>(def[1]);
        return 2;
    }
    return 1;
}
}  // namespace

ZRAPI int WideCharToMultiByte(UINT cp, DWORD flags, LPCWSTR src, int cch, LPSTR dst, int cb, LPCSTR def, LPBOOL usedDef) {
    (void)flags;
    const CodePage* page = Find(cp);
    if (!page || !src || cch == 0 || cch < -1 || cb < 0 || (cb > 0 && !dst)) return Fail(ERROR_INVALID_PARAMETER);
    // UTF-8 encodes every character, so a default character makes no sense there.
    if (page->id == CP_UTF8 && (def || usedDef)) return Fail(ERROR_INVALID_PARAMETER);
    if (cch == -1) cch = lstrlenW(src) + 1;
    unsigned char defBytes[2];
    // Uses page->id, which is already resolved, and prepares the bytes once for all characters
    // that cannot be encoded.
    int defLen = DefaultBytes(page->id, def, defBytes);
    bool used = false;
    int written = 0;
    for (int i = 0; i < cch;) {
        char32_t c = src[i++];
        // i already points past the first unit, so i < cch must be tested before src[i] is read.
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i < cch && src[i] >= 0xDC00 && src[i] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (src[i++] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // UTF-8 encodes this as EF BF BD; the other pages do not have it and fall back to the
            // default character.
            c = kReplacement;  // a lone surrogate
        }
        unsigned char bytes[4];
        int n = page->encode(c, bytes);
        const unsigned char* out = bytes;
        if (n == 0) {
            used = true;
            out = defBytes;
            n = defLen;
        }
        if (cb > 0) {
            // In a sizing call (cb 0) this is skipped and only the count grows, by the same steps,
            // so the size returned matches a later real conversion.
            if (written + n > cb) return Fail(ERROR_INSUFFICIENT_BUFFER);
            for (int k = 0; k < n; ++k) dst[written + k] = static_cast<char>(out[k]);
        }
        written += n;
    }
    // Written only on success, and also by a sizing call; the failing returns above leave it
    // unchanged.
    if (usedDef) *usedDef = used ? TRUE : FALSE;
    return written;
}
