// Start-up pieces of the printer interface: the user-defined paper table as GetUDPInfo answers
// it, the settings INI name and MyStrncpy.
#include <cstring>
#include <string>
#include <vector>

#include "uiglobals.h"
#include "zr/model/userpaper.h"
#include "zr/testing.h"

using zr::test::RootTest;

namespace {

// Fixture for the paper table: Load writes an INI text and builds the table from it, and the
// helpers read it back through GetUDPInfo. The table hangs on the global hUDPInfo, so it is freed
// before and after each test to keep one test's slots out of the next.
class UserPaperTable : public RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        // Must be the same name that Load writes in the Windows directory.
        MyStrncpy(szZXIniFileName, u"ZRVA.ini", ZX_INI_NAME_CHARS);
        szUdefPaperProf[0] = 0;
        FreeTable();
    }
    void TearDown() override {
        FreeTable();
        RootTest::TearDown();
    }
    static void FreeTable() {
        if (hUDPInfo) GlobalFree(hUDPInfo);
        hUDPInfo = nullptr;
    }
    void Load(const std::string& ini) {
        WriteText(WindowsDir() + u"\\ZRVA.ini", ini);
        // With all strings null this call drops the cached profile, so the loader reads the text
        // just written and not an earlier test's.
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, u"ZRVA.ini");
        LoadUserDefPaperTable();
        ASSERT_NE(hUDPInfo, nullptr);
    }
    // Every slot of the table, fitting or not.
    static std::vector<UDPENTRY> Entries() {
        // The count is asked for first, to size the buffer for the second call; it stays 0 if
        // nothing is written to it.
        WORD count = 0;
        GetUDPInfo(nullptr, UDP_COUNT_FIRST, &count, 0);
        std::vector<UDPENTRY> e(count);
        if (count) GetUDPInfo(nullptr, UDP_ENTRY | UDP_NOFIT, e.data(), 0);
        return e;
    }
    static WORD Highest() { return GetUDPInfo(nullptr, UDP_HIGHEST, nullptr, 0); }
    // Compares raw bytes, padding included; static storage makes the padding of the reference
    // entry zero too.
    static bool Zero(const UDPENTRY& e) {
        static const UDPENTRY zero{};
        return std::memcmp(&e, &zero, sizeof e) == 0;
    }
};

// Id 7 is listed but has no Paper7 value: its slot still counts and stays zero. The highest id is
// answered as 276 although the largest in the table is 5, so 276 is the lower bound.
TEST_F(UserPaperTable, FilledSlotAndMissingValueSlot) {
    Load("[UserDefPaper]\r\nnumDefine=2\r\nPaperEntry=5,7,\r\nPaper5=Slip,1000,2000,0,1\r\n");
    auto e = Entries();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].ID, 5);
    EXPECT_EQ(std::u16string(e[0].Name), u"Slip");
    EXPECT_EQ(e[0].Width, 1000);
    EXPECT_EQ(e[0].Length, 2000);
    EXPECT_EQ(e[0].Envelope, 0);
    EXPECT_EQ(e[0].Inch, 1);
    EXPECT_TRUE(Zero(e[1]));
    EXPECT_EQ(Highest(), 276);
}

// An id counts by the comma after it: "5,7" has one comma and so gives one slot.
TEST_F(UserPaperTable, IdWithoutCommaIsReadButNotCounted) {
    Load("[UserDefPaper]\r\nnumDefine=2\r\nPaperEntry=5,7\r\nPaper5=Slip,1000,2000,0,1\r\n");
    EXPECT_EQ(Entries().size(), 1u);
}

// The value has 43 letters and no comma; the name keeps the first 39 (A to Z and a to m) and the
// numbers stay 0.
TEST_F(UserPaperTable, ValueWithoutCommaIsAllName) {
    Load("[UserDefPaper]\r\nnumDefine=1\r\nPaperEntry=300,\r\n"
         "Paper300=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopq\r\n");
    auto e = Entries();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(std::u16string(e[0].Name), u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklm");
    EXPECT_EQ(e[0].Width, 0);
    EXPECT_EQ(e[0].Length, 0);
    EXPECT_EQ(e[0].Envelope, 0);
    EXPECT_EQ(e[0].Inch, 0);
    EXPECT_EQ(Highest(), 300);
}

// A unit field of 0, of "x" or none at all gives Inch 0. Paper282 also shows that a last field
// without a comma after it is still read.
TEST_F(UserPaperTable, UnitFlagIsOnlyAOne) {
    Load("[UserDefPaper]\r\nnumDefine=3\r\nPaperEntry=280,281,282,\r\n"
         "Paper280=A,1,2,1,0\r\nPaper281=B,1,2,1,x\r\nPaper282=C,1,2,1\r\n");
    auto e = Entries();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].Envelope, 1);
    EXPECT_EQ(e[0].Inch, 0);
    EXPECT_EQ(e[1].Inch, 0);
    EXPECT_EQ(e[2].Inch, 0);
    EXPECT_EQ(e[2].Envelope, 1);
}

// The list is cut to 511 characters: 127 ids of four characters with their commas, then "403"
// without one. The table must follow such bounds and not numDefine; its memory may take at most 4
// + 90 * 256 = 23044 bytes.
TEST_F(UserPaperTable, WorldWritableCountsAreBounded) {
    std::string list, papers;
    for (int id = 276; id < 276 + 300; ++id) {
        list += std::to_string(id) + ",";
        papers += "Paper" + std::to_string(id) + "=P,1000,1000,0,0\r\n";
    }
    Load("[UserDefPaper]\r\nnumDefine=100000000\r\nPaperEntry=" + list.substr(0, 511) + "\r\n" + papers);
    EXPECT_LE(GlobalSize(hUDPInfo), 4u + 90u * 256u);
    EXPECT_LE(Entries().size(), 256u);
    EXPECT_GT(Entries().size(), 100u);
}

// The first id does not fit in 32 bits. Values exist for 2147483647, -1 and 0, so an id clamped or
// wrapped to one of these would fill the slot and fail the test. Id 290 shows that reading goes on
// after a bad id.
TEST_F(UserPaperTable, TwelveDigitIdLeavesItsSlotZero) {
    Load("[UserDefPaper]\r\nnumDefine=3\r\nPaperEntry=123456789012,0,290,\r\n"
         "Paper123456789012=Big,1,2,0,0\r\nPaper2147483647=Big,1,2,0,0\r\nPaper-1=Neg,1,2,0,0\r\n"
         "Paper0=Zero,1,2,0,0\r\nPaper290=Ok,1,2,0,0\r\n");
    auto e = Entries();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_TRUE(Zero(e[0]));
    EXPECT_TRUE(Zero(e[1]));
    EXPECT_EQ(e[2].ID, 290);
    EXPECT_EQ(Highest(), 290);
}

TEST_F(UserPaperTable, NoSectionGivesAnEmptyTable) {
    Load("[Other]\r\nx=1\r\n");
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(Highest(), 276);
    // numDefine without an entry list: empty too.
    Load("[UserDefPaper]\r\nnumDefine=4\r\n");
    EXPECT_TRUE(Entries().empty());
}

// The name is cut after the last backslash, or from the start when there is none, and the dot
// counts as a character: AB.DLL gives "AB.D" plus ".ini".
TEST(StartupNames, SettingsIniNameIsFourCharactersOfTheFileName) {
    struct { const char16_t* path; const char16_t* ini; } cases[] = {
        {u"C:\\WINDOWS\\SYSTEM32\\SPOOL\\DRIVERS\\W32X86\\3\\ZRVA_UI.DLL", u"ZRVA.ini"},
        {u"C:\\X\\AB.DLL", u"AB.D.ini"},
        {u"C:\\X\\A", u"A.ini"},
        {u"ZRVA_UI.DLL", u"ZRVA.ini"},
    };
    for (auto& c : cases) {
        WCHAR out[ZX_INI_NAME_CHARS];
        ZXIniNameFromPath(c.path, out);
        EXPECT_EQ(std::u16string(out), c.ini) << zr::test::Utf8(c.path);
    }
}

// The count includes the terminator: with 8, seven characters are copied and d[7] is zero, while
// d[8] keeps its mark.
TEST(StartupNames, MyStrncpyEndsWithinCount) {
    WCHAR d[10];
    std::fill(std::begin(d), std::end(d), u'#');
    EXPECT_EQ(MyStrncpy(d, u"0123456789", 8), d);
    EXPECT_EQ(std::u16string(d, 9), std::u16string(u"0123456\0#", 9));

    std::fill(std::begin(d), std::end(d), u'#');
    MyStrncpy(d, u"abc", 8);
    // A short text ends after its own characters and the last cell within the count is zeroed too;
    // the cells between are left alone.
    EXPECT_EQ(std::u16string(d, 9), std::u16string(u"abc\0###\0#", 9));

    std::fill(std::begin(d), std::end(d), u'#');
    // Copying to d + 1 with a count of 0 would reveal a terminator written at count - 1, which is
    // d[0].
    MyStrncpy(d + 1, u"abc", 0);
    EXPECT_EQ(d[0], u'#');
    EXPECT_EQ(d[1], u'#');
    EXPECT_EQ(MyStrncpy(d, nullptr, 8), nullptr);
    EXPECT_EQ(d[0], u'#');
}

}  // namespace
