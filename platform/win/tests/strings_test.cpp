/*
 * Tests the string calls in three groups: the wide ones, the narrow ones that depend on the ANSI
 * code page, and the C library names overloaded for char16_t. Most checks run over tables whose
 * rows hold input and expected result. The lstrcmp family is held to exactly -1, 0 or 1, while the
 * C library comparisons are checked only by sign or equality. One test changes the system locale
 * and resets it, since later tests rely on the default code page.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "zr/error.h"
#include "zr/strings.h"
#include "zr/system.h"

namespace {

// Copies the text so that comparisons look at characters and not addresses, and turns a null
// result into a readable mismatch instead of a crash.
std::u16string Str(const char16_t* s) { return s ? std::u16string(s) : std::u16string(u"<null>"); }

TEST(WideStrings, LengthCopyAndConcatenate) {
    EXPECT_EQ(lstrlenW(u""), 0);
    EXPECT_EQ(lstrlenW(u"Z3820"), 5);
    EXPECT_EQ(lstrlenW(nullptr), 0);
    char16_t buf[16] = u"abc";
    EXPECT_EQ(lstrcatW(buf, u"def"), buf);
    EXPECT_EQ(Str(buf), u"abcdef");
    // The shorter text overwrites a longer one, so the result is right only if the terminator is
    // copied as well.
    EXPECT_EQ(lstrcpyW(buf, u"xy"), buf);
    EXPECT_EQ(Str(buf), u"xy");
}

TEST(WideStrings, CopyNTruncatesAndAlwaysTerminates) {
    struct Case {
        const char16_t* src;
        int max;
        const char16_t* expect;
    };
    const Case cases[] = {
        {u"abcdef", 4, u"abc"},  // max counts the terminator
        {u"abc", 4, u"abc"},
        {u"abc", 10, u"abc"},
        {u"abc", 1, u""},
    };
    for (const Case& c : cases) {
        char16_t buf[8];
        // The filler makes stray writes visible. Even with max 10 on this 8-slot buffer only four
        // slots may change, because the copy stops at the source's terminator and does not pad.
        std::fill(std::begin(buf), std::end(buf), u'#');
        lstrcpynW(buf, c.src, c.max);
        EXPECT_EQ(Str(buf), Str(c.expect)) << "max " << c.max;
        EXPECT_EQ(buf[7], u'#') << "wrote past the buffer";
    }
    char16_t untouched[2] = {u'#', u'#'};
    // A maximum of 0 leaves no room even for a terminator, so the buffer must stay as it was.
    lstrcpynW(untouched, u"abc", 0);
    EXPECT_EQ(untouched[0], u'#');
}

TEST(WideStrings, CompareOrdersByLetterThenCase) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int cmp;
        int cmpi;
    };
    // The columns are the lstrcmpW and lstrcmpiW results. Plain code order would put "ABC" before
    // "abc"; here case only breaks ties, with lower case first, so "abc" against "ABC" gives -1.
    const Case cases[] = {
        {u"abc", u"abc", 0, 0},
        {u"abc", u"ABC", -1, 0},   // lower case sorts first, case ignored by lstrcmpiW
        {u"ABC", u"abd", -1, -1},  // the letter decides before the case
        {u"abd", u"ABC", 1, 1},
        {u"ab", u"abc", -1, -1},
        {u"", u"a", -1, -1},
        {u"Paper_A4", u"PAPER_a4", -1, 0},
        {u"\u00C4PFEL", u"\u00E4pfel", 1, 0},  // Latin-1
        {u"\u0160KODA", u"\u0161koda", 1, 0},  // Latin Extended-A
        {u"\u041C\u0418\u0420", u"\u043C\u0438\u0440", 1, 0},  // Cyrillic
        {u"\u00FF", u"\u0178", -1, 0},  // y with diaeresis pairs across blocks
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lstrcmpW(c.a, c.b), c.cmp) << &c - cases;
        EXPECT_EQ(lstrcmpiW(c.a, c.b), c.cmpi);
        // Swapping the arguments must flip the sign, which catches a comparison that favours one
        // side.
        EXPECT_EQ(lstrcmpiW(c.b, c.a), -c.cmpi);
    }
}

TEST(WideStrings, CaseMappingBeyondAscii) {
    struct Case {
        const char16_t* lower;
        const char16_t* upper;
    };
    const Case cases[] = {
        {u"printer", u"PRINTER"},
        {u"\u00E0\u00E9\u00EE\u00F5\u00FC\u00E7\u00F8\u00FE", u"\u00C0\u00C9\u00CE\u00D5\u00DC\u00C7\u00D8\u00DE"},
        {u"\u0101\u010D\u0142\u0144\u0151\u017E", u"\u0100\u010C\u0141\u0143\u0150\u017D"},
        {u"\u03B1\u03C9\u03AC", u"\u0391\u03A9\u0386"},
        {u"\u0430\u044F\u0451", u"\u0410\u042F\u0401"},
        {u"\uFF41\uFF5A", u"\uFF21\uFF3A"},
        {u"1-2_3 \u00F7\u00DF", u"1-2_3 \u00F7\u00DF"},  // no case: division sign, sharp s
    };
    for (const Case& c : cases) {
        // Both calls convert in place, so they work on copies. Each row must map in both
        // directions.
        std::u16string up(c.lower), down(c.upper);
        EXPECT_EQ(Str(CharUpperW(up.data())), Str(c.upper));
        EXPECT_EQ(Str(CharLowerW(down.data())), Str(c.lower));
    }
    std::u16string buf = u"abcdef";
    // The buffer form goes by count and not by terminator: three characters change and the rest
    // stay.
    EXPECT_EQ(CharUpperBuffW(buf.data(), 3), 3u);
    EXPECT_EQ(buf, u"ABCdef");
}

TEST(WideStrings, CharUpperTakesOneCharacterInThePointer) {
    // A pointer value that fits in 16 bits is taken as a character rather than an address, and the
    // converted character comes back the same way.
    auto single = [](char16_t c) { return reinterpret_cast<LPWSTR>(uintptr_t(c)); };
    EXPECT_EQ(uintptr_t(CharUpperW(single(u'q'))), uintptr_t(u'Q'));
    EXPECT_EQ(uintptr_t(CharLowerW(single(u'\u00C9'))), uintptr_t(u'\u00E9'));
}

TEST(NarrowStrings, DoubleByteTrailBytesStayIntact) {
    ZrSetSystemLCID(1041);
    // 0x83 0x41 is katakana A: its trail byte 'A' must not be lowered, nor treated as a letter.
    char s[] = "\x83\x41" "aB";
    CharLowerA(s);
    // The literal is split because a hex escape takes in all hex digits that follow, and the a and
    // b would become part of it.
    EXPECT_STREQ(s, "\x83\x41" "ab");
    EXPECT_EQ(CharNextA(s), s + 2);
    EXPECT_EQ(CharPrevA(s, s + 2), s);
    // Stepping back needs the start of the string: from s + 3 the previous character is the single
    // byte at s + 2, while from s + 2 it is the two-byte pair at s.
    EXPECT_EQ(CharPrevA(s, s + 3), s + 2);
    // Folding byte by byte would turn 0x41 into 0x61 and wrongly make these equal.
    EXPECT_EQ(lstrcmpiA("\x83\x41" "X", "\x83\x61" "x"), -1);  // different pairs, not a case pair
    // Without the reset the double-byte code page would stay in force for the next test, which
    // reads 0xC4 and 0xE4 as Latin letters.
    ZrResetMachine();
}

TEST(NarrowStrings, CompareFoldsLatinLettersOfTheAnsiCodePage) {
    EXPECT_EQ(lstrcmpiA("\xC4pfel", "\xE4PFEL"), 0);
    EXPECT_EQ(lstrcmpA("abc", "ABC"), -1);
    EXPECT_EQ(lstrcmpA("abc", "abd"), -1);
    char buf[8];
    // The size includes the terminator, so 8 leaves seven characters.
    lstrcpynA(buf, "abcdefghij", sizeof buf);
    EXPECT_STREQ(buf, "abcdefg");
    EXPECT_EQ(lstrlenA(lstrcatA(lstrcpyA(buf, "ab"), "cd")), 4);
}

TEST(CrtWideStrings, LiveBesideTheCLibraryOnes) {
    // The char16_t overloads must not hide or make ambiguous the wchar_t functions.
    EXPECT_EQ(wcslen(L"abc"), 3u);
    EXPECT_EQ(wcslen(u"abc"), 3u);
    EXPECT_EQ(std::wcslen(L"ab"), 2u);
    const wchar_t* native = L"abc";
    EXPECT_EQ(wcschr(native, L'c'), native + 2);
}

TEST(CrtWideStrings, SearchAndCompare) {
    const char16_t* path = u"C:\\WINDOWS\\system32\\ZRVA_UI.DLL";
    EXPECT_EQ(wcschr(path, u'\\'), path + 2);
    // The last backslash stands after "C:\WINDOWS\system32", which is 19 characters long.
    EXPECT_EQ(wcsrchr(path, u'\\'), path + 19);
    EXPECT_EQ(wcsrchr(path, u'/'), nullptr);
    // The terminator counts as part of the string and can be searched for.
    EXPECT_EQ(wcschr(path, u'\0'), path + wcslen(path));
    EXPECT_EQ(wcsstr(path, u"system32"), path + 11);
    EXPECT_EQ(wcsstr(path, u"SYSTEM32"), nullptr);
    EXPECT_EQ(wcsstr(path, u""), path);
    EXPECT_EQ(_wcsicmp(u"zrva_ui.dll", u"ZRVA_UI.DLL"), 0);
    // Holds only after folding, as the code of 'a' (0x61) is above that of 'B' (0x42).
    EXPECT_LT(_wcsicmp(u"a", u"B"), 0);
    EXPECT_EQ(_wcsnicmp(u"ZRVAS.DLL", u"zrvar.dll", 4), 0);
    EXPECT_NE(_wcsnicmp(u"ZRVAS.DLL", u"zrvar.dll", 5), 0);
    // Goes by code value, so upper case comes first, the reverse of lstrcmpW above.
    EXPECT_LT(wcscmp(u"A", u"a"), 0);
    EXPECT_EQ(wcsncmp(u"abcX", u"abcY", 3), 0);

    char16_t buf[8];
    std::fill(std::begin(buf), std::end(buf), u'#');
    wcsncpy(buf, u"ab", 5);  // pads with zeros up to n
    // Two letters and three zeros fill slots 0 to 4; slot 5 lies beyond the count and keeps its
    // filler.
    EXPECT_EQ(buf[4], 0);
    EXPECT_EQ(buf[5], u'#');
    wcscpy(buf, u"ab");
    wcsncat(buf, u"cdef", 2);
    EXPECT_EQ(Str(buf), u"abcd");
}

TEST(CrtWideStrings, NumberParsing) {
    struct Case {
        const char16_t* text;
        int base;
        LONG value;
        int consumed;
    };
    // The last column is how far the end pointer moves: "  42abc" uses two spaces and two digits,
    // 4 in all. Base 0 takes the base from the prefix, so "017" is octal, 8 + 7 = 15. Without any
    // digits the end stays at the start.
    const Case cases[] = {
        {u"  42abc", 10, 42, 4},
        {u"-17", 10, -17, 3},
        {u"+5", 10, 5, 2},
        {u"0x1F", 16, 31, 4},
        {u"0x1F", 0, 31, 4},
        {u"017", 0, 15, 3},
        {u"abc", 10, 0, 0},
        {u"99999999999", 10, 2147483647, 11},  // clamps, still consumes the digits
        {u"-99999999999", 10, -2147483647 - 1, 12},
    };
    for (const Case& c : cases) {
        char16_t* end = nullptr;
        EXPECT_EQ(wcstol(c.text, &end, c.base), c.value) << c.consumed;
        EXPECT_EQ(end - c.text, c.consumed);
    }
    EXPECT_EQ(_wtoi(u" 1041"), 1041);
    // The largest 32-bit value must come through unclamped, unlike in the signed parser.
    EXPECT_EQ(wcstoul(u"4294967295", nullptr, 10), 4294967295u);
    char16_t buf[40];
    EXPECT_EQ(Str(_itow(-1234, buf, 10)), u"-1234");
    EXPECT_EQ(Str(_ultow(0xBEEFu, buf, 16)), u"beef");
    EXPECT_EQ(Str(_itow(0, buf, 10)), u"0");
}

}  // namespace
