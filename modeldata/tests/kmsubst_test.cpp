// The kernel-mode string and INI substitutes, on INI bytes as written to disk.
#include "modelfixture.h"
#include "zr/model/renderer.h"

namespace zr::test {
namespace {

// Pins down the string helpers and the INI reader that stand in for the system's own calls in
// kernel mode. The first test checks plain results of length, compare and copy. The profile tests
// write an INI file as exact bytes and read it back through a helper, which also checks that the
// returned length matches the text.
TEST(ModelKmStringTest, LengthCompareAndCopy) {
    EXPECT_EQ(lstrlenKm(u"abc"), 3);
    EXPECT_EQ(lstrlenKm(u""), 0);
    EXPECT_EQ(lstrcmpiKm(u"abc", u"ABC"), 0);
    EXPECT_EQ(lstrcmpiKm(u"abc", u"abcd"), -1);
    EXPECT_EQ(lstrcmpiKm(u"\u00e4", u"\u00c4"), -1);  // nothing beyond ASCII is folded
    // The codes of [ and { differ by 0x20, just as a letter's two cases do. Folding must therefore
    // be limited to letters, or these would compare equal.
    EXPECT_EQ(lstrcmpiKm(u"a[", u"A{"), -1);
    EXPECT_EQ(lmemcmpiKm("abc", "abd", 3), 'c' - 'd');
    EXPECT_EQ(lmemcmpiKm("abc", "ABC", 3), 'a' - 'A');  // exact bytes
    EXPECT_EQ(lmemcmpiKm("\x80", "\x01", 1), -128 - 1);  // signed bytes
    EXPECT_EQ(lmemcmpiKm("abc", "abd", 2), 0);

    // The fill shows how far a copy writes. A count of 4 gives three characters and the terminator
    // and leaves the fifth alone; a short source is padded with zeros up to the count.
    WCHAR out[6] = {u'x', u'x', u'x', u'x', u'x', u'x'};
    CopyStringW(out, u"abcdef", 4);
    EXPECT_EQ(std::u16string(out, 4), std::u16string(u"abc\0", 4));
    EXPECT_EQ(out[4], u'x');
    CopyStringW(out, u"a", 5);
    EXPECT_EQ(std::u16string(out, 5), std::u16string(u"a\0\0\0\0", 5));
    // A count of 0 writes nothing, not even a terminator.
    CopyStringW(out, u"zzz", 0);
    EXPECT_EQ(out[0], u'a');
}

class ModelKmProfileTest : public ModelTest {
protected:
    std::u16string Read(const char* section, const char* key, const char16_t* def = u"-", DWORD count = 64) {
        WCHAR out[256];
        DWORD n = GetPrivateProfileStringKm(W(section).c_str(), W(key).c_str(), def, out, count, kIni);
        EXPECT_EQ(n, DWORD(lstrlenKm(out)));
        return out;
    }
    static constexpr const char16_t* kIni = u"C:\\km.ini";
};

TEST_F(ModelKmProfileTest, ReadsExactBytesOfItsSection) {
    // The lines end in CR LF, LF or CR alone. Since [Blank] is no header, its Key=three belongs to
    // [second], where the earlier Key=two wins.
    WriteText(kIni,
              "[First]\r\nKey=one\r\nNum=12ab\r\nEmpty=\r\n"
              "[second]\r\nKey=two\nLone=x\r"
              " [Blank]\r\nKey=three\r\n"
              "[Last]\r\nOnlyHere=4\r\nTail=end");
    EXPECT_EQ(Read("First", "Key"), u"one");
    EXPECT_EQ(Read("second", "Key"), u"two");
    EXPECT_EQ(Read("second", "Lone"), u"x");
    EXPECT_EQ(Read("First", "Empty"), u"");
    EXPECT_EQ(Read("Last", "Tail"), u"end");  // ends with the file
    EXPECT_EQ(Read("First", "key"), u"-");    // case matters
    EXPECT_EQ(Read("FIRST", "Key"), u"-");
    EXPECT_EQ(Read("Blank", "Key"), u"-");    // a header after leading blanks is not one
    // A key missing from its section is not taken from a later section.
    EXPECT_EQ(Read("First", "OnlyHere"), u"-");
    EXPECT_EQ(Read("Missing", "Key"), u"-");
    EXPECT_EQ(Read("First", "Key", u"-", 3), u"on");  // count - 1 characters
    EXPECT_EQ(GetPrivateProfileIntKm(u"First", u"Num", 77, kIni), 12);
    EXPECT_EQ(GetPrivateProfileIntKm(u"First", u"Key", 77, kIni), 0);
    // A missing key gives 0, not the 77 passed in.
    EXPECT_EQ(GetPrivateProfileIntKm(u"First", u"Nothing", 77, kIni), 0);
    WCHAR out[8];
    EXPECT_EQ(GetPrivateProfileStringKm(u"First", u"Key", u"default", out, 8, u"C:\\none.ini"), 7u);
    EXPECT_EQ(std::u16string(out), u"default");
}

TEST_F(ModelKmProfileTest, BytesAreWidenedOneByOne) {
    // Byte 0xE4 becomes U+00E4 directly, with no code page involved.
    WriteBytes(kIni, Bytes{'[', 'S', ']', '\n', 'K', '=', 0xE4, 'b', '\r', '\n'});
    EXPECT_EQ(Read("S", "K"), u"\u00e4b");
}

}  // namespace
}  // namespace zr::test
