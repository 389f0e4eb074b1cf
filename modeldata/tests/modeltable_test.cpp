// The process-wide model table, record look-ups by name and the user paper table queries.
#include <vector>

#include "modelfixture.h"
#include "zr/model/userpaper.h"

namespace zr::test {
namespace {

// Fills the global tables by hand, so a test controls each record and paper entry without going
// through INI files. TearDown of the base fixture frees both tables.
class ModelTableTest : public ModelTest {
protected:
    UDDetailTBL* Named(const char16_t* name) {
        UDDetailTBL* r = AddUDDetailTBL();
        if (r) {
            std::u16string n(name);
            std::copy(n.begin(), n.end(), r->UIDef.ModelName);
            // With this type GetPrinterInfo leaves the Paper order alone, so the locale does not
            // matter to tests that only look up names.
            r->Info.dwPrinterType = PRTYPE_Japan;
        }
        return r;
    }
    // A user paper table of (id, width, length, envelope) entries.
    void UserPapers(const std::vector<std::vector<int>>& entries) {
        hUDPInfo = GlobalAlloc(GHND, sizeof(UDPTBLHEADER) + entries.size() * sizeof(UDPENTRY));
        auto* b = static_cast<BYTE*>(GlobalLock(hUDPInfo));
        UDPTBLHEADER h{276, WORD(entries.size())};
        std::memcpy(b, &h, sizeof h);
        for (size_t i = 0; i < entries.size(); ++i) {
            // Zeroed first, so the name copied without its terminator still ends in a null.
            UDPENTRY e{};
            e.ID = SHORT(entries[i][0]);
            std::u16string name = u"Paper " + W(std::to_string(entries[i][0]));
            std::copy(name.begin(), name.end(), e.Name);
            e.Width = SHORT(entries[i][1]);
            e.Length = SHORT(entries[i][2]);
            e.Envelope = SHORT(entries[i][3]);
            std::memcpy(b + sizeof h + i * sizeof e, &e, sizeof e);
            if (e.ID > h.HighestID) h.HighestID = WORD(e.ID);
        }
        // Written a second time because HighestID is only known after the loop: ids 276, 277 and
        // 300 leave 300.
        std::memcpy(b, &h, sizeof h);
        GlobalUnlock(hUDPInfo);
    }
};

TEST(ModelNameCompare, ZXlstrcmpiFoldsOnlyAsciiLetters) {
    struct Case {
        const char16_t *a, *b;
        int expected;
    };
    // A mismatch gives the difference of the folded characters, so abc against abd is 'C' - 'D' =
    // -1. Unequal lengths give -1 whichever string is longer, so the result cannot be used for
    // sorting. '[' and '{' lie 32 apart like a letter pair, yet must not be folded.
    const std::vector<Case> cases = {
        {u"Z3820", u"z3820", 0}, {u"abc", u"ABC", 0}, {u"abc", u"abd", 'C' - 'D'}, {u"abc", u"abcd", -1},
        {u"abcd", u"abc", -1},   {u"", u"", 0},       {u"\u00e4", u"\u00c4", 0xE4 - 0xC4}, {u"[", u"{", '[' - '{'},
        {u"", u"a", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(ZXlstrcmpi(c.a, c.b), c.expected);
}

TEST_F(ModelTableTest, RecordsAreFoundByNameIgnoringAsciiCase) {
    EXPECT_EQ(GetUDDetailTBL(u"Z3820"), nullptr);  // no table yet
    Named(u"Z3820");
    Named(u"\u00c4RGER 1");
    EXPECT_NE(GetUDDetailTBL(u"z3820"), nullptr);
    // Only the ASCII letters differ in case here; the umlaut matches exactly.
    EXPECT_NE(GetUDDetailTBL(u"\u00c4rger 1"), nullptr);
    EXPECT_EQ(GetUDDetailTBL(u"\u00e4rger 1"), nullptr);  // no folding beyond ASCII
    EXPECT_EQ(GetUIDefauleTBL(u"Z3820"), &GetUDDetailTBL(u"Z3820")->UIDef);
    EXPECT_EQ(GetPrinterInfo(nullptr), nullptr);
}

TEST_F(ModelTableTest, AppendingKeepsEarlierRecords) {
    UDDetailTBL* a = Named(u"Z3820");
    a->Info.wPPM = 31;
    Named(u"Z4000")->Info.wPPM = 40;
    ASSERT_NE(Named(u"Z5000"), nullptr);
    ASSERT_NE(lpUDTbl, nullptr);
    EXPECT_EQ(lpUDTbl->Count, 3);
    EXPECT_EQ(At<int16_t>(lpUDTbl, 8), 3);
    // A 12-byte header and three records of 17464 bytes make 52404 bytes, with no spare room
    // allocated.
    EXPECT_EQ(GlobalSize(hUDInfo), 12u + 3 * 17464u);
    // Looked up by name again instead of read through a, so the check holds even if growing the
    // table moved it.
    EXPECT_EQ(GetPrinterInfo(u"Z3820")->wPPM, 31);
    EXPECT_EQ(GetPrinterInfo(u"Z4000")->wPPM, 40);
    EXPECT_EQ(GetPrinterInfo(u"Z5000")->wPPM, 0);
}

TEST_F(ModelTableTest, FailedGrowthKeepsTheTable) {
    Named(u"Z3820")->Info.wPPM = 31;
    // Makes the allocation inside AddUDDetailTBL fail; the call with 0 below must come before the
    // next append, which has to succeed.
    ZrFailAllocation(1);
    EXPECT_EQ(AddUDDetailTBL(), nullptr);
    ZrFailAllocation(0);
    EXPECT_EQ(lpUDTbl->Count, 1);
    EXPECT_EQ(GetPrinterInfo(u"Z3820")->wPPM, 31);
    EXPECT_NE(Named(u"Z4000"), nullptr);
    EXPECT_EQ(lpUDTbl->Count, 2);
}

TEST_F(ModelTableTest, PrinterInfoClearsBitZeroAndSelectsTheOrderByLocale) {
    UDDetailTBL* r = Named(u"Z3820");
    r->Info.InfoType = 0x13;
    r->Info.dwPrinterType = 0;  // not Japanese
    r->Info.PaperInch.Count = 2;
    r->Info.PaperInch.Order[0] = 1;
    r->Info.PaperInch.Default = 1;
    r->Info.PaperInch.Companion = 7;
    r->Info.PaperMm.Count = 3;
    r->Info.PaperMm.Order[0] = 0;
    ZrSetUserLCID(1033);
    PInfo* p = GetPrinterInfo(u"Z3820");
    // 0x13 is binary 10011; clearing bit 0 leaves 10010, which is 0x12.
    EXPECT_EQ(p->InfoType, 0x12);
    EXPECT_EQ(p->Paper.Count, 2);
    EXPECT_EQ(p->Paper.Order[0], 1u);
    EXPECT_EQ(p->Paper.Default, 1);
    EXPECT_EQ(p->Paper.Companion, 7);
    ZrSetUserLCID(1031);
    // The order is chosen anew on each call: the same record gave the inch list's count of 2
    // before and now gives the millimetre list's 3.
    EXPECT_EQ(GetPrinterInfo(u"Z3820")->Paper.Count, 3);
    // A Japanese model keeps its current order.
    r->Info.dwPrinterType = PRTYPE_Japan;
    // 9 differs from both lists' counts, so it survives only if neither list is copied over Paper.
    r->Info.Paper.Count = 9;
    ZrSetUserLCID(1033);
    EXPECT_EQ(GetPrinterInfo(u"Z3820")->Paper.Count, 9);
}

// The locales are US English, German and Japanese; only the first defaults to Letter.
TEST_F(ModelTableTest, LetterCountries) {
    ZrSetUserLCID(1033);
    EXPECT_TRUE(isPaperDefaultLetter());
    ZrSetUserLCID(1031);
    EXPECT_FALSE(isPaperDefaultLetter());
    ZrSetUserLCID(1041);
    EXPECT_FALSE(isPaperDefaultLetter());
}

TEST_F(ModelTableTest, UserPapersAnswerSearchPaperAndTheirSize) {
    ZrSetUserLCID(1033);
    ASSERT_NE(BuildModel(u"Z3820"), nullptr);
    const PInfo* info = GetPrinterInfo(u"Z3820");
    // These two checks have to run before UserPapers creates the table.
    EXPECT_EQ(SearchPaper(info, 276), -1);  // no user paper table
    EXPECT_EQ(GetUDPInfo(info, UDP_ID, nullptr, 0), UDP_NONE);
    // 277 is wider than the printer takes (2159).
    UserPapers({{276, 1270, 2032, 0}, {277, 3000, 2000, 0}, {300, 1100, 2200, 1}});
    // -2 marks an id found in the user paper table, whether or not it fits, as 277 shows. -1 means
    // unknown, and other results are a position in the printer's own list, such as 0 for id 1.
    EXPECT_EQ(SearchPaper(info, 276), -2);
    EXPECT_EQ(SearchPaper(info, 277), -2);
    EXPECT_EQ(SearchPaper(info, 278), -1);
    EXPECT_EQ(SearchPaper(info, 0), -1);
    EXPECT_EQ(SearchPaper(info, 1), 0);

    SHORT ids[8] = {};
    // The return value counts the entries examined, not those stored: 277 is skipped, so 276 and
    // 300 fill two slots and the third stays 0.
    EXPECT_EQ(GetUDPInfo(info, UDP_ID, ids, 0), 3);  // all entries considered, fitting kept
    EXPECT_EQ(std::vector<SHORT>(ids, ids + 3), (std::vector<SHORT>{276, 300, 0}));
    std::fill(ids, ids + 8, 0);
    EXPECT_EQ(GetUDPInfo(info, UDP_ID | UDP_NOFIT, ids, 0), 3);
    EXPECT_EQ(std::vector<SHORT>(ids, ids + 3), (std::vector<SHORT>{276, 277, 300}));
    // Cleared again because slots past the last match are not written; the check of ids[1] depends
    // on it.
    std::fill(ids, ids + 8, 0);
    GetUDPInfo(info, UDP_ID | UDP_INVERTFIT, ids, 0);
    EXPECT_EQ(ids[0], 277);
    EXPECT_EQ(ids[1], 0);
    EXPECT_EQ(GetUDPInfo(info, UDP_ID, ids, 276), 277);           // the following id
    // The 0x8000 bit speaks of the id asked about, not the one returned: 277 is too wide, while
    // 300 fits. Asking for 276 therefore returns a plain 277.
    EXPECT_EQ(GetUDPInfo(info, UDP_ID, ids, 277), 300 | 0x8000);  // does not fit
    EXPECT_EQ(GetUDPInfo(info, UDP_ID, ids, 300), 0);             // the last entry
    SHORT size[2] = {};
    GetUDPInfo(info, UDP_SIZE, size, 300);
    EXPECT_EQ(size[0], 1100);
    EXPECT_EQ(size[1], 2200);
    SHORT env = 0;
    GetUDPInfo(info, UDP_ENVELOPE, &env, 300);
    EXPECT_EQ(env, 1);
    EXPECT_EQ(GetUDPInfo(info, UDP_HIGHEST, nullptr, 0), 300);
    WORD count = 0;
    // One call gives two answers: the first id as the return value and the number of entries
    // through the buffer.
    EXPECT_EQ(GetUDPInfo(info, UDP_COUNT_FIRST, &count, 0), 276);
    EXPECT_EQ(count, 3);
    WCHAR text[2][64] = {};
    GetUDPInfo(info, 3, text, 0);
    // Sizes are in tenths of a millimetre, so 1270 by 2032 is appended to the name as 127.0 x
    // 203.2mm.
    EXPECT_EQ(std::u16string(text[0]), u"Paper 276 127.0 x 203.2mm");
}

}  // namespace
}  // namespace zr::test
