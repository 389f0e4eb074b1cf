// The TrueType substitution store: the settings INI section of the model's kind, completed with
// the device fonts' default faces, written back whole.
#include <cstring>

#include "initext.h"
#include "sheetcontext.h"
#include "ttsubst.h"
#include "uiglobals.h"
#include "zr/model/services.h"
#include "zr/testing.h"

using zr::test::RootTest;

namespace {

// A device font table of the given fonts: name, offered for substitution, default TrueType face.
struct Font {
    const char16_t* name;
    bool offered;
    // Null for a font without a default face; its Subst slot then stays null.
    const char16_t* defaultFace;
};

// The context reaches the font table through pDevFonts, but the fixture owns the table and its
// arrays. A test writes the INI text, sets up fonts if it needs them, then fetches.
class TTSubstStore : public RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        MyStrncpy(szZXIniFileName, u"ZRVA.ini", ZX_INI_NAME_CHARS);
        c_ = NewSheetContext();
        ASSERT_NE(c_, nullptr);
    }
    void TearDown() override {
        // The substitution list hangs off the context, so it goes first, then the context, then
        // the font arrays the context pointed to. A test that never called Fonts deletes null
        // pointers, which does nothing.
        WMK_CleanupTTFontSubTbl(c_);
        FreeSheetContext(c_);
        delete[] fonts_.Block;
        delete[] fonts_.Face;
        delete[] fonts_.Subst;
        RootTest::TearDown();
    }
    void Ini(const std::string& text) {
        WriteText(WindowsDir() + u"\\ZRVA.ini", text);
        // With all three strings null this call flushes the cached profile, so the next read sees
        // the text just written.
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, u"ZRVA.ini");
    }
    // Builds parallel arrays in which one index means the same font throughout; that index is the
    // number the substitution items carry. Call it at most once per test, since TearDown frees one
    // set of arrays.
    void Fonts(std::initializer_list<Font> list) {
        const size_t n = list.size();
        fonts_.Count = DWORD(n);
        fonts_.Block = new BYTE[n * sizeof(DEVFONTENTRY)]();
        fonts_.Face = new LPCWSTR[n];
        fonts_.Subst = new const TTSUBSTENTRY*[n];
        // Sized in full before addresses of its elements are taken below; growing it later would
        // leave those pointers dangling.
        defaults_.assign(n, TTSUBSTENTRY{});
        size_t i = 0;
        for (const Font& f : list) {
            // Byte 17 of each entry holds the flags: 0x08 marks a font as offered, 0x01 here
            // stands for one that is not. For font 2 that is byte 2 * sizeof(DEVFONTENTRY) + 17.
            fonts_.Block[i * sizeof(DEVFONTENTRY) + 17] = f.offered ? 0x08 : 0x01;
            fonts_.Face[i] = f.name;
            fonts_.Subst[i] = nullptr;
            if (f.defaultFace) {
                MyStrncpy(defaults_[i].TrueTypeFace, f.defaultFace, 64);
                MyStrncpy(defaults_[i].DeviceFace, f.name, 64);
                fonts_.Subst[i] = &defaults_[i];
            }
            ++i;
        }
        c_->pDevFonts = &fonts_;
    }
    std::vector<std::pair<std::u16string, INT>> Items() {
        std::vector<std::pair<std::u16string, INT>> out;
        LLM_LIST* list = c_->pTTSubstList;
        // A list that can't be rewound gives an empty result.
        if (!LLM_RewindList(list)) return out;
        while (auto* item = static_cast<TTSUBSTITEM*>(LLM_NextElement(list)))
            out.emplace_back(item->faceName, item->deviceFont);
        return out;
    }
    using Items_t = std::vector<std::pair<std::u16string, INT>>;

    SHEETCONTEXT* c_ = nullptr;
    DEVFONTOBJ fonts_{};
    std::vector<TTSUBSTENTRY> defaults_;
};

// Gothic is left out because it isn't offered, Symbol because it has no default. The numbers are
// positions in the whole table, so Times gets 2 although it is the second item.
TEST_F(TTSubstStore, EmptySectionTakesOneItemPerOfferedDefault) {
    Ini("");
    Fonts({{u"Courier", true, u"Courier New"}, {u"Gothic", false, u"Arial"}, {u"Times", true, u"Times New Roman"},
           {u"Symbol", true, nullptr}});
    ASSERT_EQ(WMK_FetchTTFontSub(c_), 0);
    EXPECT_EQ(Items(), (Items_t{{u"Courier New", 0}, {u"Times New Roman", 2}}));
}

// The stored -1 for Times New Roman wins over its default, which would be 1. Stored faces keep
// their file order, and the missing Courier New is added after them with its index 0.
TEST_F(TTSubstStore, StoredFaceKeepsItsChoice) {
    Ini("[TrueType Substitutions ZR]\r\nTimes New Roman=-1\r\nArial=1\r\n");
    Fonts({{u"Courier", true, u"Courier New"}, {u"Times", true, u"Times New Roman"}});
    ASSERT_EQ(WMK_FetchTTFontSub(c_), 0);
    EXPECT_EQ(Items(), (Items_t{{u"Times New Roman", -1}, {u"Arial", 1}, {u"Courier New", 0}}));
}

// PRTYPE_HeiseFont counts only together with PRTYPE_Japan: alone, in the last row, it leads to the
// same section as type 0. No fonts are set, so the stored item is the whole list.
TEST_F(TTSubstStore, SectionFollowsThePrinterType) {
    struct { DWORD type; const char* section; } cases[] = {
        {0, "TrueType Substitutions ZR"},
        {PRTYPE_Japan, "TrueType Substitutions"},
        {PRTYPE_Japan | PRTYPE_HeiseFont, "TrueType Substitutions Heisei"},
        {PRTYPE_HeiseFont, "TrueType Substitutions ZR"},
    };
    for (auto& k : cases) {
        Ini(std::string("[") + k.section + "]\r\nMS Gothic=4\r\n");
        c_->info.dwPrinterType = k.type;
        ASSERT_EQ(WMK_FetchTTFontSub(c_), 0);
        EXPECT_EQ(Items(), (Items_t{{u"MS Gothic", 4}})) << k.section;
        // Empties the list so that the next round's fetch is checked on its own.
        WMK_CleanupTTFontSubTbl(c_);
    }
}

TEST_F(TTSubstStore, SaveRewritesTheSectionInListOrder) {
    Ini("[Keep]\r\na=1\r\n[TrueType Substitutions ZR]\r\nOld Face=3\r\nArial=2\r\n");
    Fonts({{u"Courier", true, u"Courier New"}});
    ASSERT_EQ(WMK_FetchTTFontSub(c_), 0);
    ASSERT_TRUE(LLM_RewindList(c_->pTTSubstList));
    auto* first = static_cast<TTSUBSTITEM*>(LLM_NextElement(c_->pTTSubstList));
    ASSERT_NE(first, nullptr);
    // The cursor holds the handle of the item just returned, so it has to be read before the walk
    // is ended.
    HGLOBAL old = c_->pTTSubstList->cursor->current;
    LLM_KillWalk(c_->pTTSubstList);
    LLM_DeleteItem(c_->pTTSubstList, old);
    // Old Face must vanish from the file, which shows that the section is replaced and not merged,
    // while the added Courier New is stored and the Keep section stays.
    WMK_SaveTTFontSub(c_);
    auto text = ReadText(WindowsDir() + u"\\ZRVA.ini");
    ASSERT_TRUE(text);
    EXPECT_EQ(zr::test::IniSection(*text, "Keep"), std::vector<std::string>{"a=1"}) << *text;
    EXPECT_EQ(zr::test::IniSection(*text, "TrueType Substitutions ZR"),
              (std::vector<std::string>{"Arial=2", "Courier New=0"}))
        << *text;
}

TEST_F(TTSubstStore, AtMost107KeysAreRead) {
    std::string ini = "[TrueType Substitutions ZR]\r\n";
    // Of Face0 to Face119 the first 107 are kept, so the last is Face106 and 13 keys are dropped.
    for (int i = 0; i < 120; ++i) ini += "Face" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    Ini(ini);
    ASSERT_EQ(WMK_FetchTTFontSub(c_), 0);
    auto items = Items();
    ASSERT_EQ(items.size(), 107u);
    EXPECT_EQ(items.back(), (std::pair<std::u16string, INT>{u"Face106", 106}));
}

}  // namespace
