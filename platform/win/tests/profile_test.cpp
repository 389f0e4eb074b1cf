/*
 * Pins down how the INI file calls read, cut, convert and rewrite their files. Tests put exact
 * bytes on disk through Ini, WriteText or WriteBytes, call the profile functions, then compare the
 * buffer and the returned count, or the whole file. Return values matter as much as text, since a
 * cut string ends at size-1 and a cut list at size-2. Several tests change the file directly
 * between calls, so a reader must not rely on what it parsed earlier.
 */
#include <gtest/gtest.h>

#include <string>

#include "zr/testing.h"

namespace {

using zr::test::Bytes;
using zr::test::RootTest;
using zr::test::Utf8;

class Profile : public RootTest {
protected:
    // The bare name "test.ini" used in many calls means this same file, since bare names are
    // looked up in the Windows directory.
    static constexpr const char16_t* kIni = u"C:\\WINDOWS\\test.ini";
    // Writes an ANSI file with CRLF line ends from lines joined by '\n'.
    void Ini(const std::string& text) {
        std::string crlf;
        // Adds a carriage return before each '\n', so the text passed in must not contain "\r\n"
        // already.
        for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        WriteText(kIni, crlf);
    }
    // The list a double-NUL call returned, with '|' for each NUL.
    static std::string Shown(const WCHAR* buf, DWORD n) {
        // The count leaves out the last NUL of a list, so one more character is taken: "K2|k1||"
        // has count 6 and shows 7. An empty list has count 0 and still needs two characters to
        // show both NULs.
        std::u16string s(buf, n + 1 < 2 ? 2 : n + 1);
        std::string out;
        for (char16_t c : s) out += c == 0 ? '|' : static_cast<char>(c);
        return out;
    }
};

// The section name occurs twice, differing in case. A key lookup stops at the first, so Name gives
// "Z3820 Colour", while the list of sections shows both. Lines without '=' or without a key are
// there to be skipped.
constexpr char kSample[] =
    "; a comment before any section\n"
    "[General]\n"
    "Name = Z3820 Colour \n"
    "Quoted=\"  spaced  \"\n"
    "Single='x'\n"
    "Half=\"open\n"
    "Empty=\n"
    "this line is not a key\n"
    "=no key\n"
    "Number= -42abc\n"
    "Plus=+7\n"
    "Hex=0x10\n"
    "Spaced=\"  12\"\n"
    "Digits9=9a\n"
    "Words=abc\n"
    "[general]\n"
    "Name=second section of the same name\n"
    "[Other]\n"
    "K2=v2\n"
    "k1=v1\n";

// A null key asks for the key names of a section, a null section for the section names. Lists are
// cut by raw characters: with size 5, "K2", NUL, "k1" keeps 3 characters and the last two places
// hold the closing NULs.
TEST_F(Profile, GetPrivateProfileStringRules) {
    Ini(kSample);
    struct Case {
        const char16_t* section;
        const char16_t* key;
        const char16_t* def;
        DWORD size;
        const char* want;  // the buffer, NULs shown as '|' for lists
        DWORD result;
    };
    const Case cases[] = {
        {u"General", u"Name", u"d", 64, "Z3820 Colour", 12},           // blanks around key and value trimmed
        {u"GENERAL", u"name", u"d", 64, "Z3820 Colour", 12},           // case-insensitive
        {u"General", u"Quoted", u"d", 64, "  spaced  ", 10},           // matching quotes stripped
        {u"General", u"Single", u"d", 64, "x", 1},
        {u"General", u"Half", u"d", 64, "\"open", 5},                  // unmatched quote kept
        {u"General", u"Empty", u"d", 64, "", 0},                       // present but empty: no default
        {u"General", u"Missing", u"def  ", 64, "def", 3},              // default, trailing blanks removed
        {u"General", u"Missing", nullptr, 64, "", 0},                  // NULL default is empty
        {u"Nowhere", u"Name", u"dflt", 64, "dflt", 4},
        {u"General", u"Name", u"d", 6, "Z3820", 5},                    // cut to size-1
        {u"General", u"Missing", u"default", 4, "def", 3},             // default cut the same way
        {u"General", u"this line is not a key", u"d", 64, "d", 1},     // bad lines are skipped
        {u"Other", nullptr, u"d", 64, "K2|k1||", 6},                   // keys in file order
        {u"Other", nullptr, u"d", 5, "K2||", 3},                       // list cut: size-2
        {u"Nowhere", nullptr, u"d", 64, "||", 0},
        {nullptr, nullptr, u"d", 64, "General|general|Other||", 22},   // sections in file order
        {nullptr, nullptr, u"d", 10, "General||", 8},
    };
    for (const Case& c : cases) {
        WCHAR buf[64];
        // Fills the buffer with a visible character, so that a missing terminator shows up in the
        // comparison.
        std::fill(std::begin(buf), std::end(buf), u'#');
        DWORD n = GetPrivateProfileStringW(c.section, c.key, c.def, buf, c.size, u"test.ini");
        std::string row = Utf8(c.section ? c.section : u"(null)") + "/" + Utf8(c.key ? c.key : u"(null)");
        EXPECT_EQ(n, c.result) << row;
        // A single value ends at its first NUL; a list has NULs inside and needs the returned
        // count to be shown whole.
        if (c.section && c.key)
            EXPECT_EQ(Utf8(buf), c.want) << row;
        else
            EXPECT_EQ(Shown(buf, n), c.want) << row;
    }
    // With size 0 there is no room even for a terminator, so the buffer must stay as it was.
    WCHAR buf[4] = {u'#'};
    EXPECT_EQ(GetPrivateProfileStringW(u"General", u"Name", u"", buf, 0, u"test.ini"), 0u);
    EXPECT_EQ(buf[0], u'#');
}

// The result is unsigned, so negative numbers come back wrapped: "-42abc" reads as -42 and returns
// 4294967254. Text without digits gives 0, not the default; the default is for a missing key or an
// empty value.
TEST_F(Profile, GetPrivateProfileIntRules) {
    Ini(kSample);
    struct Case {
        const char16_t* key;
        INT def;
        UINT want;
    };
    const Case cases[] = {
        {u"Number", 5, static_cast<UINT>(-42)},  // sign and leading digits
        {u"Plus", 5, 7},
        {u"Hex", 5, 16},                         // a base prefix counts
        {u"Spaced", 5, 12},                      // blanks before the number
        {u"Digits9", 5, 9},                      // the first character that is no digit ends it
        {u"Words", 5, 0},                        // present without digits
        {u"Empty", 5, 5},                        // empty value: the default
        {u"Missing", -3, static_cast<UINT>(-3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPrivateProfileIntW(u"General", c.key, c.def, u"test.ini"), c.want) << Utf8(c.key);
    // A file that does not exist behaves like a missing key.
    EXPECT_EQ(GetPrivateProfileIntW(u"X", u"Y", 9, u"C:\\WINDOWS\\absent.ini"), 9u);
}

TEST_F(Profile, SectionsAsWholes) {
    Ini(kSample);
    WCHAR buf[64];
    DWORD n = GetPrivateProfileSectionW(u"other", buf, 64, u"test.ini");
    EXPECT_EQ(Shown(buf, n), "K2=v2|k1=v1||");
    EXPECT_EQ(n, 12u);
    // Size 8 leaves 6 characters for the list, exactly "K2=v2" with its NUL, so the second line is
    // dropped whole.
    n = GetPrivateProfileSectionW(u"other", buf, 8, u"test.ini");
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(Shown(buf, n), "K2=v2||");
    n = GetPrivateProfileSectionNamesW(buf, 64, u"test.ini");
    EXPECT_EQ(Shown(buf, n), "General|general|Other||");

    // The literal's own terminator supplies the second NUL that ends the list. The new lines
    // replace the old section content, so K2 and k1 are gone.
    ASSERT_TRUE(WritePrivateProfileSectionW(u"Other", u"a=1\0b=2\0", u"test.ini"));
    n = GetPrivateProfileSectionW(u"Other", buf, 64, u"test.ini");
    EXPECT_EQ(Shown(buf, n), "a=1|b=2||");
    ASSERT_TRUE(WritePrivateProfileSectionW(u"Other", nullptr, u"test.ini"));
    EXPECT_EQ(GetPrivateProfileSectionW(u"Other", buf, 64, u"test.ini"), 0u);
}

// The steps run on one file and each starts from what the one before left, so a row cannot be
// moved or removed without changing the expected text after it.
TEST_F(Profile, WriteRules) {
    Ini("[A]\nk1=1\nk2=2\nk3=3\n\n[B]\nx=y\n");
    struct Step {
        const char16_t* section;
        const char16_t* key;
        const char16_t* value;
        const char* fileAfter;
    };
    // A deleted key that is written again goes after the last key of its section but before the
    // blank line that separates it from the next. Deleting from a section that does not exist
    // succeeds and must not create its heading.
    const Step steps[] = {
        {u"a", u"K2", u"two", "[A]\r\nk1=1\r\nk2=two\r\nk3=3\r\n\r\n[B]\r\nx=y\r\n"},        // replaced in place
        {u"A", u"k1", nullptr, "[A]\r\nk2=two\r\nk3=3\r\n\r\n[B]\r\nx=y\r\n"},               // NULL value deletes
        {u"A", u"k1", u"back", "[A]\r\nk2=two\r\nk3=3\r\nk1=back\r\n\r\n[B]\r\nx=y\r\n"},    // rewritten: at the end
        {u"C", u"new", u"v", "[A]\r\nk2=two\r\nk3=3\r\nk1=back\r\n\r\n[B]\r\nx=y\r\n[C]\r\nnew=v\r\n"},
        {u"b", nullptr, nullptr, "[A]\r\nk2=two\r\nk3=3\r\nk1=back\r\n\r\n[C]\r\nnew=v\r\n"},  // NULL key: section gone
        {u"Z", u"gone", nullptr, "[A]\r\nk2=two\r\nk3=3\r\nk1=back\r\n\r\n[C]\r\nnew=v\r\n"}, // nothing to delete
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(WritePrivateProfileStringW(s.section, s.key, s.value, u"test.ini"));
        EXPECT_EQ(ReadText(kIni), std::optional<std::string>(s.fileAfter)) << Utf8(s.section) << "/" << Utf8(s.key ? s.key : u"");
    }
    EXPECT_TRUE(WritePrivateProfileStringW(nullptr, nullptr, nullptr, u"test.ini"));  // flush
    // Without a section name there is nowhere to put the key; three nulls together are the one
    // accepted form.
    EXPECT_FALSE(WritePrivateProfileStringW(nullptr, u"k", u"v", u"test.ini"));
    // A bare name lives in the Windows directory, a relative path against the current directory.
    EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"v", u"fresh.ini"));
    EXPECT_EQ(ReadText(u"C:\\WINDOWS\\fresh.ini"), std::optional<std::string>("[S]\r\nk=v\r\n"));
    EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"v", u".\\here.ini"));
    EXPECT_TRUE(Exists(u"C:\\WINDOWS\\SYSTEM32\\here.ini"));
    // Missing folders are not created for the file.
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"v", u"C:\\NoFolder\\x.ini"));
    // The calls without a file name work on WIN.INI in the Windows directory.
    EXPECT_TRUE(WriteProfileStringW(u"windows", u"device", u"Z3820,ZRVA_UI,LPT1:"));
    WCHAR buf[64];
    EXPECT_EQ(GetProfileStringW(u"Windows", u"Device", u"", buf, 64), 19u);
    EXPECT_TRUE(Exists(u"C:\\WINDOWS\\WIN.INI"));
}

TEST_F(Profile, KeepsTheFileEncodingAndOtherLines) {
    // UTF-16LE with its mark: read, and written back the same way.
    std::u16string text = u"; note\r\n[Sect]\r\nName=\u65e5\u672c\r\n";
    // The bytes FF FE mark the file as UTF-16 with the low byte first, which is the order the loop
    // writes.
    Bytes utf16 = {0xFF, 0xFE};
    for (char16_t c : text) {
        utf16.push_back(static_cast<uint8_t>(c & 0xFF));
        utf16.push_back(static_cast<uint8_t>(c >> 8));
    }
    WriteBytes(kIni, utf16);
    WCHAR buf[64];
    EXPECT_EQ(GetPrivateProfileStringW(u"sect", u"name", u"", buf, 64, kIni), 2u);
    EXPECT_EQ(std::u16string(buf), u"\u65e5\u672c");
    // This character would fit in one ANSI byte, yet it must be stored as E9 00 because the file's
    // mark decides the encoding.
    ASSERT_TRUE(WritePrivateProfileStringW(u"Sect", u"More", u"\u00e9", kIni));
    std::u16string after = text + u"More=\u00e9\r\n";
    Bytes want = {0xFF, 0xFE};
    for (char16_t c : after) {
        want.push_back(static_cast<uint8_t>(c & 0xFF));
        want.push_back(static_cast<uint8_t>(c >> 8));
    }
    EXPECT_EQ(ReadBytes(kIni), std::optional<Bytes>(want));

    // ANSI: code page 1252 both ways; a character it lacks becomes '?'.
    WriteText(kIni, "[S]\r\nEuro=\x80 \xe9\r\n");
    EXPECT_EQ(GetPrivateProfileStringW(u"S", u"Euro", u"", buf, 64, kIni), 3u);
    EXPECT_EQ(std::u16string(buf), u"\u20ac \u00e9");
    // The write succeeds although the character is lost, and the bytes of the line already there
    // stay as they were.
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"Kanji", u"\u65e5", kIni));
    EXPECT_EQ(ReadText(kIni), std::optional<std::string>("[S]\r\nEuro=\x80 \xe9\r\nKanji=?\r\n"));
}

TEST_F(Profile, SeesEveryChangeMadeBehindItsBack) {
    // Same size, written at once: the file time alone would not show the change.
    for (char v = '0'; v <= '9'; ++v) {
        WriteText(kIni, std::string("[S]\r\nk=") + v + "\r\n");
        // The default -1 would come back as 4294967295, so it cannot be mistaken for one of the
        // digits.
        EXPECT_EQ(GetPrivateProfileIntW(u"S", u"k", -1, kIni), static_cast<UINT>(v - '0'));
    }
}

// Results of the reads are ignored, as they need only return. What is checked is that each file
// still accepts a new key and gives it back.
TEST_F(Profile, DamagedFilesNeverCrash) {
    // Explicit lengths matter where a string holds a NUL: without the 9 the fourth one would end
    // after "[S]".
    const std::string damaged[] = {
        std::string("[unclosed\r\nk=v\r\n"),
        std::string("k=v before any section\r\n[S]\r\n=\r\n[]\r\nx\r\n"),
        std::string("\xFF\xFE[", 3),  // odd UTF-16 length
        std::string("[S]\0k=v\r\n", 9),
        std::string(70000, '['),
        std::string("\xEF\xBB\xBF[S]\r\nk=\xF0\x9F\r\n"),
    };
    for (const std::string& bytes : damaged) {
        WriteText(kIni, bytes);
        WCHAR buf[16];
        GetPrivateProfileStringW(nullptr, nullptr, u"", buf, 16, kIni);
        GetPrivateProfileStringW(u"S", nullptr, u"", buf, 16, kIni);
        GetPrivateProfileStringW(u"S", u"k", u"", buf, 16, kIni);
        GetPrivateProfileSectionW(u"S", buf, 16, kIni);
        EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"new", u"1", kIni));
        EXPECT_EQ(GetPrivateProfileIntW(u"S", u"new", 0, kIni), 1u);
    }
    WriteText(kIni, "[unclosed\r\nk=v\r\n");
    WCHAR buf[16];
    // A heading without its closing bracket still names a section, so k is found there.
    EXPECT_EQ(GetPrivateProfileStringW(u"unclosed", u"k", u"", buf, 16, kIni), 1u);
}

TEST_F(Profile, RefusedAndReadOnlyFilesFailToWrite) {
    Ini("[S]\nk=v\n");
    // Refuses the path for this step alone. It is lifted before the read-only check, so that the
    // second failure can come only from the attribute.
    ZrRefusePath(kIni, TRUE);
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"w", kIni));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    ZrRefusePath(kIni, FALSE);
    ASSERT_TRUE(SetFileAttributesW(kIni, FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"w", kIni));
    SetFileAttributesW(kIni, FILE_ATTRIBUTE_NORMAL);
    // Neither failed write may have touched the old value.
    EXPECT_EQ(ReadText(kIni), std::optional<std::string>("[S]\r\nk=v\r\n"));
}

}  // namespace
