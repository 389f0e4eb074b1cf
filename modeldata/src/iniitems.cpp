// Item parsers of model INI values.
#include <array>

#include "zr/model/iniitems.h"

namespace {

// Parses the items of an INI value in place, so the text must be writable: a ';' and the quotes
// are overwritten with zeros, and returned strings point into the caller's buffer. The item
// parsers take the cursor by reference and leave it on the separator or the closing zero, and the
// caller steps over the separator, as ZXReadUIntList does. Numbers share L_GetNumber, while paper
// type and finisher items run through one mnemonic parser with different tables.
constexpr WCHAR Upper(WCHAR c) { return (c >= u'a' && c <= u'z') ? WCHAR(c - 32) : c; }
constexpr int HexDigit(WCHAR c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

// True when the cursor stands on the end of the item; a ';' is turned into the end of value.
bool L_ItemEnd(LPWSTR p, WCHAR separator) {
    // The zero is permanent, so whatever follows the ';' is cut off for later reads of this text
    // as well.
    if (*p == u';') *p = 0;
    return *p == 0 || *p == separator;
}

// Number item shared by the signed and unsigned parsers.
UINT L_GetNumber(LPWSTR& cursor, WCHAR separator, bool& minus) {
    // Unsigned, so too many digits wrap around instead of being refused.
    UINT value = 0;
    bool hex = false;
    minus = false;
    LPWSTR p = cursor;
    for (; !L_ItemEnd(p, separator); ++p) {
        WCHAR c = *p;
        // A minus counts anywhere in the item, and characters that are neither digit nor minus are
        // passed over: "1 2" gives 12.
        if (c == u'-') minus = true;
        if (hex) {
            int d = HexDigit(c);
            if (d >= 0) value = value * 16 + UINT(d);
        } else if (c >= u'0' && c <= u'9') {
            value = value * 10 + UINT(c - u'0');
            // Switches to base 16 for the rest of the item. "0x1F" runs 0, then 1, then 1 * 16 +
            // 15 = 31.
            if (c == u'0' && (p[1] == u'x' || p[1] == u'X')) {
                hex = true;
                ++p;  // the x itself
            }
        }
    }
    cursor = p;
    return value;
}

// One capability or finisher mnemonic: the letters that introduce it (checked too) and the
// letter of each position with its bit.
struct Position {
    WCHAR letter;
    DWORD bit;
};
struct Mnemonic {
    const char16_t* prefix;
    std::array<Position, 10> positions;
    int count;
    bool fixedLetter[10];  // a position that must hold its letter ('_' is an error there)
};

// What a malformed mnemonic does to the mask: the first two add bits to those already gathered,
// while Replace also drops the bits of earlier mnemonics in the same item.
enum class OnError { OrLowByte, Or, Replace };
struct MnemonicRule {
    Mnemonic m;
    OnError onError;
    DWORD errorBits;
};

// Within a table the first letters of the prefixes must differ, because the parser chooses the
// rule by that letter alone. Example: "EJS2_L_3P_" gives 0x01000000 + 0x08000000 + 0x10000000 =
// 0x19000000.
constexpr std::array<MnemonicRule, 4> kPaperTypeMnemonics{{
    {{u"TRAY.", {{{u'1', 0x1}, {u'2', 0x2}, {u'3', 0x10}, {u'4', 0x20}, {u'5', 0x40}, {u'A', 0x80},
                  {u'M', 0x4}, {u'P', 0x8}, {u'D', 0x100}, {u'F', 0x200}}}, 10, {}},
     OnError::OrLowByte, 0xFF},
    {{u"STK.", {{{u'U', 0x10000}, {u'D', 0x20000}}}, 2, {}}, OnError::Or, 0x30000},
    {{u"FIN.", {{{u'U', 0x40000}, {u'D', 0x80000}}}, 2, {}}, OnError::Or, 0xC0000},
    {{u"EJS", {{{u'2', 0x1000000}, {u'3', 0x4000000}, {u'L', 0}, {u'2', 0x2000000}, {u'3', 0x8000000},
                {u'P', 0x10000000}, {u'S', 0x40000000}}}, 7, {false, false, true}},
     OnError::Replace, 0x5F000000},
}};

// The bits must stay within 16, since GetFinisherItemStr returns a WORD. "PUNCH.2_4" gives 0x1 |
// 0x4 = 0x5.
constexpr std::array<MnemonicRule, 2> kFinisherMnemonics{{
    {{u"PUNCH.", {{{u'2', 0x1}, {u'3', 0x2}, {u'4', 0x4}}}, 3, {}}, OnError::Replace, 0x1},
    {{u"TRAY.", {{{u'1', 0x100}, {u'2', 0x200}, {u'3', 0x400}, {u'4', 0x800}, {u'5', 0x1000}}}, 5, {}},
     OnError::Or, 0x1A00},
}};

// Reads one mnemonic at p (whose first letter matched); returns its bits and sets error.
// Stops early at the end of the item; p is left after the last character read.
DWORD L_ReadMnemonic(const Mnemonic& m, LPWSTR& p, WCHAR separator, bool& error) {
    DWORD bits = 0;
    error = false;
    for (const char16_t* q = m.prefix; *q; ++q, ++p) {
        if (L_ItemEnd(p, separator) || *p == u'"') return bits;
        // A wrong prefix letter is only noted; reading goes on, so that the cursor still passes
        // the whole mnemonic.
        if (Upper(*p) != *q) error = true;
    }
    for (int i = 0; i < m.count; ++i, ++p) {
        // Ending early is no error; the remaining positions count as absent, so "TRAY.1" gives
        // just 0x1.
        if (L_ItemEnd(p, separator) || *p == u'"') return bits;
        WCHAR c = Upper(*p);
        // The place decides the meaning: "TRAY.1_3" sets 0x1 and 0x10, whereas "TRAY.3" has a 3
        // where only 1 or '_' may stand and is an error.
        if (c == m.positions[i].letter) {
            bits |= m.positions[i].bit;
        } else if (c != u'_' || m.fixedLetter[i]) {
            error = true;
        }
    }
    return bits;
}

template <size_t N>
DWORD L_ParseMnemonics(const std::array<MnemonicRule, N>& rules, LPWSTR& cursor, WCHAR separator) {
    DWORD mask = 0;
    LPWSTR p = cursor;
    while (!L_ItemEnd(p, separator)) {
        if (*p == u'"') {
            *p++ = 0;
            continue;
        }
        const MnemonicRule* rule = nullptr;
        for (const auto& r : rules) {
            if (Upper(*p) == r.m.prefix[0]) rule = &r;
        }
        if (!rule) {
            ++p;
            continue;
        }
        bool error = false;
        // Advances at least one character, since the first letter has matched, so the loop ends.
        // All positions are consumed, so a mnemonic followed by another in the same item must be
        // written at full length, with '_' for what is absent.
        mask |= L_ReadMnemonic(rule->m, p, separator, error);
        if (error) {
            switch (rule->onError) {
                case OnError::OrLowByte: mask |= 0xFF; break;
                case OnError::Or: mask |= rule->errorBits; break;
                case OnError::Replace: mask = rule->errorBits; break;
            }
        }
    }
    cursor = p;
    return mask;
}

}  // namespace

UINT GetItemUINT(LPWSTR& cursor, WCHAR separator) {
    // The sign is read but dropped: "-5" gives 5.
    bool minus = false;
    return L_GetNumber(cursor, separator, minus);
}

INT GetItemINT(LPWSTR& cursor, WCHAR separator) {
    bool minus = false;
    UINT v = L_GetNumber(cursor, separator, minus);
    // Negating as unsigned avoids signed overflow; "-12" becomes 0xFFFFFFF4, which is -12.
    return minus ? INT(0u - v) : INT(v);
}

LPWSTR GetItemStr(LPWSTR& cursor, WCHAR separator) {
    LPWSTR entry = cursor;
    LPWSTR p = cursor;
    while (!L_ItemEnd(p, separator) && *p != u'"') ++p;
    if (*p != u'"') {
        cursor = p;
        return entry;  // no quote: the string runs to the next terminating zero
    }
    LPWSTR start = ++p;
    // Decoded characters are stored from the start of the string. An escape takes at least three
    // characters and stores one, so the writer can't overtake the reader.
    LPWSTR write = start;
    bool escaped = false;
    bool closed = false;
    UINT escapeValue = 0;
    while (!L_ItemEnd(p, separator)) {
        // After the closing quote the rest is skipped only to bring the cursor to the end of the
        // item.
        if (closed) {
            ++p;
            continue;
        }
        if (*p == u'"') {
            *p++ = 0;
            closed = true;
            continue;
        }
        // The tests run left to right and stop at the first mismatch, so the closing zero is never
        // passed.
        if (p[0] == u'\\' && (p[1] == u'x' || p[1] == u'X') && HexDigit(p[2]) >= 0) {
            escapeValue = escapeValue * 16 + UINT(HexDigit(p[2]));
            p += 3;
            if (*p != u'\\' && HexDigit(*p) >= 0 && *p != separator) {
                escapeValue = escapeValue * 16 + UINT(HexDigit(*p));
                ++p;
            }
            *write++ = WCHAR(escapeValue & 0xFFFF);
            escaped = true;
            continue;
        }
        ++p;
    }
    if (escaped) *write = 0;
    cursor = p;
    return start;
}

// Returns 1 for yes, 0 for no and 2 for anything else, in either case of letters. The first N or Y
// found decides: "on" stops at its n, has no o after it and gives 2. The cursor stays on that
// letter, or on the end if there is none.
INT StringCheck(LPWSTR& cursor) {
    LPWSTR p = cursor;
    for (;; ++p) {
        if (*p == u';') *p = 0;
        if (*p == 0) break;
        WCHAR c = Upper(*p);
        if (c == u'N') {
            cursor = p;
            return Upper(p[1]) == u'O' ? 0 : 2;
        }
        if (c == u'Y') {
            cursor = p;
            return (Upper(p[1]) == u'E' && p[1] && Upper(p[2]) == u'S') ? 1 : 2;
        }
    }
    cursor = p;
    return 2;
}

DWORD GetPaperTypeItemStr(LPWSTR& cursor, WCHAR separator) {
    return L_ParseMnemonics(kPaperTypeMnemonics, cursor, separator);
}

WORD GetFinisherItemStr(LPWSTR& cursor, WCHAR separator) {
    return WORD(L_ParseMnemonics(kFinisherMnemonics, cursor, separator));
}

int ZXReadUIntList(LPWSTR text, DWORD* out, int max) {
    int count = 0;
    LPWSTR cur = text;
    while (count < max) {
        // An empty item still counts as 0: "600,,300" gives 600, 0, 300 and a count of 3, and an
        // empty text gives a single 0.
        out[count++] = GetItemUINT(cur, u',');
        if (*cur != u',') break;
        ++cur;
    }
    return count;
}
