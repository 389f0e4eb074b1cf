/*
 * Checks the wide and narrow printf-style formatters against exact expected text. Most wide cases
 * go through Fmt, which formats into a local buffer, compares the returned count with the string's
 * real length and hands back a string for the tables to compare. Tests that need the raw buffer,
 * narrow output or a va_list call the formatters directly. The code page tests change the system
 * language first and call ZrResetMachine at the end, after the checks that rely on that language.
 */
#include <gtest/gtest.h>

#include <string>

#include "zr/strings.h"
#include "zr/system.h"

namespace {

std::u16string W(const char16_t* s) { return std::u16string(s); }

// The count check in here runs for every table row, since the rows are formatted while the table
// is being built.
template <typename... Args>
std::u16string Fmt(const char16_t* fmt, Args... args) {
    char16_t buf[ZR_WSPRINTF_LIMIT + 8];
    int n = wsprintfW(buf, fmt, args...);
    EXPECT_EQ(n, lstrlenW(buf));
    return std::u16string(buf);
}

TEST(Wsprintf, IntegerFormats) {
    // Zero padding goes between sign and digits, and the sign counts towards the width: -42 at
    // width 5 gives -0042.
    struct Case {
        std::u16string got;
        const char16_t* expect;
    };
    const Case cases[] = {
        {Fmt(u"%d", 42), u"42"},
        {Fmt(u"%d", -42), u"-42"},
        {Fmt(u"%i", -2147483647 - 1), u"-2147483648"},
        {Fmt(u"%u", 4294967295u), u"4294967295"},
        {Fmt(u"%ld|%lu", LONG(-7), ULONG(7)), u"-7|7"},
        {Fmt(u"%x|%X|%lx", 0xBEEFu, 0xBEEFu, ULONG(0xABCDEF01)), u"beef|BEEF|abcdef01"},
        {Fmt(u"%5d|%-5d|%05d", 42, 42, 42), u"   42|42   |00042"},
        {Fmt(u"%05d", -42), u"-0042"},
        {Fmt(u"%02d:%02d:%02d", 9, 5, 0), u"09:05:00"},
        {Fmt(u"%04d/%02d/%02d", 2026, 12, 18), u"2026/12/18"},
        {Fmt(u"%4d PERMANENT=%s", 123, u"ON"), u" 123 PERMANENT=ON"},
        {Fmt(u"%04X", 0x1Fu), u"001F"},
        {Fmt(u"%#x", 255u), u"0xff"},
        {Fmt(u"%.3d", 7), u"007"},
        {Fmt(u"%hd", 0x12345), u"9029"},  // short: 0x2345
        {Fmt(u"%I64d", int64_t(-5000000000)), u"-5000000000"},
        {Fmt(u"%d%%", 50), u"50%"},
        {Fmt(u"%1d", 12345), u"12345"},  // width never truncates
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, W(c.expect));
}

TEST(Wsprintf, StringsAndCharacters) {
    // In a wide format %s takes wide text and %S narrow text, while an h or l prefix settles the
    // width whatever the letter's case.
    struct Case {
        std::u16string got;
        const char16_t* expect;
    };
    const Case cases[] = {
        {Fmt(u"ZRVAS%s.DLL", u"JPN"), u"ZRVASJPN.DLL"},
        {Fmt(u"%s %s x %smm", u"A4", u"210.0", u"297.0"), u"A4 210.0 x 297.0mm"},
        {Fmt(u"[%6s|%-6s]", u"ab", u"ab"), u"[    ab|ab    ]"},
        {Fmt(u"[%.2s]", u"abcdef"), u"[ab]"},
        {Fmt(u"%S|%hs|%ls", "narrow", "hs", u"ls"), u"narrow|hs|ls"},
        {Fmt(u"%S", "\xE9t\xE9"), u"\u00E9t\u00E9"},  // through the ANSI code page
        {Fmt(u"%c%c%C", u'A', u'\u3042', 'z'), u"A\u3042z"},
        {Fmt(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)"},
        {Fmt(u"%s!%s!%u!%s", u"Name", u"1,2", 3u, u""), u"Name!1,2!3!"},
        {Fmt(u"no args"), u"no args"},
        {Fmt(u"%q"), u"q"},  // unknown types print as themselves
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, W(c.expect));
}

TEST(Wsprintf, NarrowStringsInTheJapaneseCodePage) {
    ZrSetSystemLCID(1041);
    // The four bytes form two double-byte characters, so the result has two characters, not four.
    EXPECT_EQ(Fmt(u"%S", "\x93\xFA\x96\x7B"), W(u"\u65E5\u672C"));
    char out[32];
    // In the narrow formatter the letters swap roles: %S takes the wide argument and is converted,
    // %s copies its bytes as they are.
    wsprintfA(out, "%S/%s", u"\u65E5", "\x96\x7B");
    EXPECT_STREQ(out, "\x93\xFA/\x96\x7B");
    ZrResetMachine();
}

TEST(Wsprintf, CodePageWithoutTableKeepsTheText) {
    ZrSetSystemLCID(2052);  // ANSI code page 936 has no conversion table here
    // When the conversion yields nothing, the formatter widens the bytes one by one; in the narrow
    // direction below it keeps characters under 0x80.
    EXPECT_EQ(Fmt(u"%S", "abc"), W(u"abc"));
    char out[16];
    wsprintfA(out, "%S", u"abc");
    EXPECT_STREQ(out, "abc");
    ZrResetMachine();
}

TEST(Wsprintf, OutputStopsAt1024Characters) {
    std::u16string longArg(3000, u'x');
    char16_t buf[ZR_WSPRINTF_LIMIT + 8];
    // The # filler shows where writing stopped: the slot just after the terminator must still hold
    // it.
    std::fill(std::begin(buf), std::end(buf), u'#');
    int n = wsprintfW(buf, u"%s-%d", longArg.c_str(), 5);
    // The 3000 characters use up all the room, so "-5" never appears and the count is what was
    // stored, not what was asked for.
    EXPECT_EQ(n, ZR_WSPRINTF_LIMIT - 1);
    EXPECT_EQ(buf[ZR_WSPRINTF_LIMIT - 1], 0);
    EXPECT_EQ(buf[ZR_WSPRINTF_LIMIT], u'#');

    std::fill(std::begin(buf), std::end(buf), u'#');
    n = wsprintfW(buf, u"%5000d", 1);  // a huge width is bounded the same way
    EXPECT_EQ(n, ZR_WSPRINTF_LIMIT - 1);
    EXPECT_EQ(buf[ZR_WSPRINTF_LIMIT], u'#');
}

TEST(Wsprintf, NarrowFormatter) {
    char out[64];
    // 33 characters up to the equals sign, 3 digits and the newline make 37.
    EXPECT_EQ(wsprintfA(out, "@PJL SET QELXDIMENSIONMILLIMETER=%d\n", 210), 37);
    EXPECT_STREQ(out, "@PJL SET QELXDIMENSIONMILLIMETER=210\n");
    wsprintfA(out, "%s|%S|%ls|%c|%-4u|%08lX", "a", u"\u00E9", u"w", 'c', 7u, ULONG(0xC0FFEE));
    EXPECT_STREQ(out, "a|\xE9|w|c|7   |00C0FFEE");
}

// Turns a variable argument list into the va_list that wvsprintfW takes.
int CallV(char16_t* buf, const char16_t* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = wvsprintfW(buf, fmt, ap);
    va_end(ap);
    return n;
}

TEST(Wsprintf, VaListForm) {
    char16_t buf[32];
    EXPECT_EQ(CallV(buf, u"%s%d,", u"", 17), 3);
    EXPECT_EQ(W(buf), W(u"17,"));
}

}  // namespace
