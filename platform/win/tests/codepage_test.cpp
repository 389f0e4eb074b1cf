/*
 * Checks the conversions between code page bytes and UTF-16, together with the queries for the
 * current code pages and for lead bytes. Tests of content go mostly through ToWide and ToBytes,
 * which ask for the length first and then convert; tests of lengths, buffers and errors call the
 * API directly. The system locale is shared by the process and decides what CP_ACP and CP_OEMCP
 * mean, so tests that rely on it call ZrResetMachine first.
 */
#include <gtest/gtest.h>

#include <string>

#include "zr/error.h"
#include "zr/strings.h"
#include "zr/system.h"

namespace {

// Passes the exact length, so no terminator is converted and the result has none. The second call
// must write just as many characters as the first one promised. A failed call returns 0 and shows
// up as an empty string.
std::u16string ToWide(UINT cp, const std::string& bytes, DWORD flags = 0) {
    int n = MultiByteToWideChar(cp, flags, bytes.data(), int(bytes.size()), nullptr, 0);
    std::u16string out(size_t(n), u'\0');
    if (n > 0) {
        EXPECT_EQ(MultiByteToWideChar(cp, flags, bytes.data(), int(bytes.size()), out.data(), n), n);
    }
    return out;
}

// Works like ToWide in the other direction, with the system's default character for what can't be
// mapped. usedDefault must stay null for UTF-8, which does not accept it.
std::string ToBytes(UINT cp, const std::u16string& wide, BOOL* usedDefault = nullptr) {
    int n = WideCharToMultiByte(cp, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, usedDefault);
    std::string out(size_t(n), '\0');
    if (n > 0) {
        EXPECT_EQ(WideCharToMultiByte(cp, 0, wide.data(), int(wide.size()), out.data(), n, nullptr, usedDefault), n);
    }
    return out;
}

struct Pair {
    UINT cp;
    const char* bytes;
    const char16_t* wide;
};

// Each row converts both ways and back unchanged.
const Pair kRoundTrips[] = {
    {1252, "Z3820 colour", u"Z3820 colour"},
    {1252, "\x80\x85\x8A\x99\x9F", u"\u20AC\u2026\u0160\u2122\u0178"},
    {1252, "\xC4\xE9\xDF\xFF", u"\u00C4\u00E9\u00DF\u00FF"},
    {932, "ABC\\~", u"ABC\\~"},
    {932, "\xB1\xB2\xDF\xA1", u"\uFF71\uFF72\uFF9F\uFF61"},  // half-width katakana
    {932, "\x82\xA0\x82\xF1", u"\u3042\u3093"},              // hiragana a, n
    {932, "\x83\x41\x83\x7E\x83\x80\x83\x94", u"\u30A2\u30DF\u30E0\u30F4"},  // katakana across the 0x7F gap
    {932, "\x81\x40\x81\x5B\x81\x60\x81\x9E", u"\u3000\u30FC\uFF5E\u25C7"},  // row 1 symbols
    {932, "\x82\x4F\x82\x60\x82\x81", u"\uFF10\uFF21\uFF41"},
    {932, "\x83\x9F\x83\xBF\x84\x46\x84\x76", u"\u0391\u03B1\u0401\u0451"},
    {932, "\x93\xFA\x96\x7B\x8C\xEA", u"\u65E5\u672C\u8A9E"},
    {CP_UTF8, "caf\xC3\xA9 \xE2\x82\xAC", u"caf\u00E9 \u20AC"},
    {CP_UTF8, "\xF0\x9F\x96\xA8", u"\U0001F5A8"},  // a surrogate pair
};

TEST(CodePages, RoundTrips) {
    for (const Pair& p : kRoundTrips) {
        SCOPED_TRACE(p.bytes);
        EXPECT_EQ(ToWide(p.cp, p.bytes), std::u16string(p.wide));
        // Starts as TRUE so that the check below proves the call cleared it, not merely left it
        // alone.
        BOOL used = TRUE;
        EXPECT_EQ(ToBytes(p.cp == CP_UTF8 ? p.cp : p.cp, p.wide, p.cp == CP_UTF8 ? nullptr : &used), std::string(p.bytes));
        if (p.cp != CP_UTF8) {
            EXPECT_FALSE(used);
        }
    }
}

// Code page 437 against its published table, byte by byte for the upper half.
TEST(CodePages, OemCodePage437Table) {
    // Each row holds 16 characters, starting at byte 0x80 + 16 * row. Byte 0xE1 is therefore row
    // 6, column 1: U+00DF.
    const char16_t* rows[8] = {
        u"\u00C7\u00FC\u00E9\u00E2\u00E4\u00E0\u00E5\u00E7\u00EA\u00EB\u00E8\u00EF\u00EE\u00EC\u00C4\u00C5",
        u"\u00C9\u00E6\u00C6\u00F4\u00F6\u00F2\u00FB\u00F9\u00FF\u00D6\u00DC\u00A2\u00A3\u00A5\u20A7\u0192",
        u"\u00E1\u00ED\u00F3\u00FA\u00F1\u00D1\u00AA\u00BA\u00BF\u2310\u00AC\u00BD\u00BC\u00A1\u00AB\u00BB",
        u"\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557\u255D\u255C\u255B\u2510",
        u"\u2514\u2534\u252C\u251C\u2500\u253C\u255E\u255F\u255A\u2554\u2569\u2566\u2560\u2550\u256C\u2567",
        u"\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256B\u256A\u2518\u250C\u2588\u2584\u258C\u2590\u2580",
        u"\u03B1\u00DF\u0393\u03C0\u03A3\u03C3\u00B5\u03C4\u03A6\u0398\u03A9\u03B4\u221E\u03C6\u03B5\u2229",
        u"\u2261\u00B1\u2265\u2264\u2320\u2321\u00F7\u2248\u00B0\u2219\u00B7\u221A\u207F\u00B2\u25A0\u00A0",
    };
    std::string upper;
    std::u16string expected;
    // The counter is an int because an unsigned char could never reach 0x100 and the loop would
    // not end.
    for (int b = 0x80; b < 0x100; ++b) upper += char(b);
    for (const char16_t* r : rows) expected += r;
    // Catches a character lost or doubled in the rows, which would shift everything after it and
    // make the comparison below hard to read.
    ASSERT_EQ(expected.size(), 128u);
    EXPECT_EQ(ToWide(437, upper), expected);
    BOOL used = TRUE;
    EXPECT_EQ(ToBytes(437, expected, &used), upper) << "every character maps back to its byte";
    EXPECT_FALSE(used);
    EXPECT_EQ(ToWide(437, "Z3820 ~"), u"Z3820 ~");
    EXPECT_TRUE(IsValidCodePage(437));
    // The OEM code page of the default locale is 437; characters it lacks take the default.
    ZrResetMachine();
    EXPECT_EQ(ToWide(CP_OEMCP, "\x80\xE1"), u"\u00C7\u00DF");
    used = FALSE;
    // U+00C9 is byte 0x90, while the euro sign and U+00C0 are not in the table and give one
    // question mark each.
    EXPECT_EQ(ToBytes(CP_OEMCP, u"\u00C9\u20AC\u00C0", &used), "\x90??");
    EXPECT_TRUE(used);
    EXPECT_FALSE(IsDBCSLeadByteEx(437, 0x82));
}

TEST(CodePages, MinusOneLengthCountsTheTerminator) {
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, nullptr, 0), 4);
    // Two bytes for the hiragana, one for the letter and one for the terminator.
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"\u3042a", -1, nullptr, 0, nullptr, nullptr), 4);
    WCHAR w[4];
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xC3\xA9", -1, w, 4), 2);
    EXPECT_EQ(w[0], u'\u00E9');
    EXPECT_EQ(w[1], 0);
}

TEST(CodePages, ShortBufferFailsWithoutOverrun) {
    // The array is one element longer than the size passed below, so the last mark shows whether
    // the call wrote past its limit.
    WCHAR w[3] = {u'#', u'#', u'#'};
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abcd", 4, w, 2), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(w[2], u'#');

    // A double-byte character that does not fit is not split.
    char b[4] = {'#', '#', '#', '#'};
    // The letter takes one byte and the hiragana two, so three are needed and two are offered.
    // What the first two bytes hold after the failure is left open; only the third must be
    // untouched.
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"a\u3042", 2, b, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(b[2], '#');
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"a\u3042", 2, b, 3, nullptr, nullptr), 3);
}

TEST(CodePages, BadArgumentsFail) {
    WCHAR w[4];
    char b[4];
    struct Case {
        int result;
        const char* what;
    };
    // The calls run while the array is being filled, and the loop afterwards only compares their
    // stored results.
    const Case cases[] = {
        {MultiByteToWideChar(1252, 0, nullptr, 3, w, 4), "null input"},
        {MultiByteToWideChar(1252, 0, "abc", 0, w, 4), "zero input length"},
        {MultiByteToWideChar(1252, 0, "abc", 3, nullptr, 4), "null output with size"},
        {MultiByteToWideChar(1252, 0, "abc", 3, w, -1), "negative output size"},
        {MultiByteToWideChar(12345, 0, "abc", 3, w, 4), "unknown code page"},
        {WideCharToMultiByte(1252, 0, u"abc", 0, b, 4, nullptr, nullptr), "zero wide length"},
        {WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, b, 4, "?", nullptr), "default char with UTF-8"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, 0) << c.what;
    SetLastError(0);
    // Repeated on its own because the last error after the table would belong to the last row, not
    // to the null input.
    MultiByteToWideChar(1252, 0, nullptr, 3, w, 4);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

TEST(CodePages, UnmappableCharactersUseTheDefault) {
    BOOL used = FALSE;
    EXPECT_EQ(ToBytes(1252, u"a\u3042b", &used), "a?b");
    EXPECT_TRUE(used);
    used = FALSE;
    EXPECT_EQ(ToBytes(932, u"\u00E9", &used), "?");  // Latin-1 letters are not in 932
    EXPECT_TRUE(used);
    char b[8];
    ASSERT_EQ(WideCharToMultiByte(1252, 0, u"x\u4E00", 2, b, 8, "*", &used), 2);
    // The string is built with its length, since an explicit input length writes no terminator.
    EXPECT_EQ(std::string(b, 2), "x*");
    // A lone surrogate becomes U+FFFD in UTF-8.
    EXPECT_EQ(ToBytes(CP_UTF8, std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

// UTF-8 gives one U+FFFD for each byte of an overlong form or an encoded surrogate, but a single
// one for a sequence cut short. Code page 932 answers with U+30FB, and a bad trail byte is kept as
// a character of its own, as the space in the second 932 row shows.
TEST(CodePages, IllFormedInput) {
    struct Case {
        UINT cp;
        const char* bytes;
        const char16_t* wide;
    };
    const Case cases[] = {
        {CP_UTF8, "a\xC3", u"a\uFFFD"},            // truncated sequence
        {CP_UTF8, "\xC0\xAF", u"\uFFFD\uFFFD"},    // overlong
        {CP_UTF8, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {CP_UTF8, "\xFF", u"\uFFFD"},
        {932, "a\x82", u"a\u30FB"},            // lead byte at the end
        {932, "\x82\x20z", u"\u30FB z"},        // lead byte without a valid trail byte
        {932, "\x88\x9F", u"\u30FB"},          // a kanji outside the reduced table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(ToWide(c.cp, c.bytes), std::u16string(c.wide));
    }
    WCHAR w[4];
    SetLastError(0);
    // The same bytes that were replaced in the table above must make the whole call fail once the
    // strict flag is set.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xC3", 2, w, 4), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_UNICODE_TRANSLATION);
    EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "a\x82", 2, w, 4), 0);
}

TEST(CodePages, AnsiCodePageFollowsTheSystemLocale) {
    ZrResetMachine();
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_EQ(GetOEMCP(), 437u);
    EXPECT_FALSE(IsDBCSLeadByte(0x82));
    WCHAR w[2];
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "\x80", 1, w, 2), 1);
    EXPECT_EQ(w[0], u'\u20AC');

    // 1041 is the Japanese row of the locale table, whose ANSI code page is 932. The same byte
    // 0x82, not a lead byte before, now becomes one.
    ZrSetSystemLCID(1041);
    EXPECT_EQ(GetACP(), 932u);
    EXPECT_TRUE(IsDBCSLeadByte(0x82));
    EXPECT_TRUE(IsDBCSLeadByte(0xE0));
    EXPECT_FALSE(IsDBCSLeadByte(0xA1));  // half-width katakana are single bytes
    EXPECT_FALSE(IsDBCSLeadByte('A'));
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "\x82\xA0", 2, w, 2), 1);
    EXPECT_EQ(w[0], u'\u3042');
    // Puts the default locale back so that later tests in this process don't inherit the Japanese
    // one.
    ZrResetMachine();

    // These calls name their code page, so the system locale plays no part. The bytes sit at the
    // edges: 0x9F ends the first lead range of 932, 0xFD lies just past its second, and 0xFE is
    // the last lead byte of 936.
    EXPECT_TRUE(IsDBCSLeadByteEx(932, 0x9F));
    EXPECT_FALSE(IsDBCSLeadByteEx(932, 0xFD));
    EXPECT_TRUE(IsDBCSLeadByteEx(936, 0xFE));
    EXPECT_FALSE(IsDBCSLeadByteEx(1252, 0x82));
}

}  // namespace
