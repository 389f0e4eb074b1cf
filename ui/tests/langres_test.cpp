// Language-resource loader: candidate languages, single- and multi-language libraries, base-id
// and thread-locale modes, dialogs and help files.
#include <gtest/gtest.h>

#include <vector>

#include "langres.h"
#include "zr/testing.h"
#include "zr/testuser.h"

namespace {

using zr::test::W;

// Checks how a language is chosen and how resources are then found in the loaded library. Registry
// values under this key and the user locale produce a list of candidate languages, and the loader
// tries them in turn. A library holding several languages also gets a slot in the global table
// mutiinf, which keeps its candidates for later string, dialog and resource lookups. Registry and
// locale must therefore be set before the library is loaded. The module load log shows which file
// names were tried, and the slot table is shared by all tests, so the fixture clears it.
constexpr std::u16string_view kKey = u"SOFTWARE\\Qeldata\\ZRZXLG\\0.0";

class LangResTest : public zr::test::RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        ZrResetMachine();
        ZrClearModuleLoadLog();
        ZrClearUser();
        // The table is global, so entries left in it would take slots away from the next test.
        for (MULTILANGINFO& m : mutiinf) m = MULTILANGINFO{};
    }
    void TearDown() override {
        // Libraries that hold a slot are released here, so a test may end with some of them still
        // loaded. This runs before the machine state is reset.
        for (MULTILANGINFO& m : mutiinf) {
            if (m.hModule) ZrFreeLanguageDLL(m.hModule);
        }
        ZrClearUser();
        ZrResetMachine();
        RootTest::TearDown();
    }

    // Creates the key if it is missing and opens it otherwise. A failed ASSERT leaves just this
    // helper, not the calling test.
    static void SetDword(const std::u16string& sub, const std::u16string& name, DWORD v) {
        HKEY k;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
        RegCloseKey(k);
    }
    static void SetString(const std::u16string& name, const std::u16string& v) {
        HKEY k;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, std::u16string(kKey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        // The size is in bytes and includes the terminator, as REG_SZ data requires: a
        // one-character value is stored as 4 bytes.
        RegSetValueExW(k, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                       DWORD((v.size() + 1) * sizeof(char16_t)));
        RegCloseKey(k);
    }
    // GetLunguageID returns the number of candidates and puts ZR_LANG_END after them, so the array
    // needs room for one entry more than the count.
    static std::vector<DWORD> Candidates() {
        DWORD list[ZR_LANG_ENTRIES];
        int n = GetLunguageID(list);
        EXPECT_EQ(list[n], ZR_LANG_END);
        return std::vector<DWORD>(list, list + n);
    }
    // Lists the names in the order they were asked for, including those that could not be loaded;
    // the tests rely on this to see the fallback steps.
    static std::vector<std::u16string> Requested() {
        std::vector<std::u16string> out;
        for (const ZrModuleLoadRecord& r : ZrModuleLoadLog()) out.push_back(r.requested);
        return out;
    }
    // The length comes from the return value, so a missing string, which returns 0, gives an empty
    // result.
    static std::u16string String(HMODULE m, UINT id) {
        WCHAR buf[64] = {};
        int n = ZrLoadString(m, id, buf, 64);
        return std::u16string(buf, size_t(n));
    }
    // A copy of a built resource library in the system directory under another name.
    void InstallAs(const std::string& builtRes, const std::u16string& name) {
        std::FILE* f = std::fopen((zr::test::BinDir() + "/" + builtRes).c_str(), "rb");
        ASSERT_NE(f, nullptr) << builtRes;
        zr::test::Bytes bytes;
        // c is an int so that the byte 0xFF stays distinct from EOF.
        for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(uint8_t(c));
        std::fclose(f);
        WriteBytes(SystemDir() + u"\\" + name, bytes);
    }
};

// Candidates: registry language and its primary, user default and its primary, registry
// default, 1033; each only when the platform knows the locale.
TEST_F(LangResTest, CandidateOrderTable) {
    struct Case {
        DWORD reg, def;  // 0: no value
        LCID user;
        std::vector<DWORD> want;
    };
    // A primary language is the low ten bits with the default sublanguage: 2057 is 0x0809 and
    // gives 0x0409, or 1033, and 3082 gives 1034. Duplicates stay in the list, so a plain 1033
    // user yields 1033 three times. The registry default is added without its primary, which is
    // why 1036 appears once.
    const Case cases[] = {
        {0, 0, 1033, {1033, 1033, 1033}},
        {1041, 0, 1031, {1041, 1041, 1031, 1031, 1033}},
        {2057, 1036, 1033, {2057, 1033, 1033, 1033, 1036, 1033}},
        {3081, 0, 1041, {1033, 1041, 1041, 1033}},       // 3081 unknown, its primary 1033 known
        {3082, 0x1234, 1046, {3082, 1034, 1046, 1046, 1033}},  // unknown default skipped
    };
    for (const Case& c : cases) {
        ZrRegistryReset();
        HKEY k;
        // Zero in the table stands for an absent value, so values of the previous case are deleted
        // and not written as 0.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, std::u16string(kKey).c_str(), 0, KEY_ALL_ACCESS, &k) == ERROR_SUCCESS) {
            RegDeleteValueW(k, u"LanguageID");
            RegDeleteValueW(k, u"DefaultLanguageID");
            RegCloseKey(k);
        }
        if (c.reg) SetDword(std::u16string(kKey), u"LanguageID", c.reg);
        if (c.def) SetDword(std::u16string(kKey), u"DefaultLanguageID", c.def);
        ZrSetUserLCID(c.user);
        EXPECT_EQ(Candidates(), c.want) << "registry " << c.reg << " default " << c.def << " user " << c.user;
    }
}

TEST_F(LangResTest, SingleLanguageLibraryFollowsTheCandidatesWithLocBeforeTheNext) {
    struct Case {
        DWORD reg;
        LCID user;
        bool installLoc;
        std::vector<std::u16string> requests;
        std::u16string name;  // string 1 of the library loaded
    };
    // Each candidate is tried under its own name and then as LOC before the next one. In the last
    // row 1041 is its own primary and appears twice in the list, so the pair JPN and LOC is
    // requested twice before 1031 finds DEU.
    const Case cases[] = {
        {0, 1033, false, {u"ZRVASENU.DLL"}, u"English"},
        {0, 1031, false, {u"ZRVASDEU.DLL"}, u"Deutsch"},
        {1041, 1031, true, {u"ZRVASJPN.DLL", u"ZRVASLOC.DLL"}, u"Deutsch"},  // LOC is a German copy
        {1041, 1031, false, {u"ZRVASJPN.DLL", u"ZRVASLOC.DLL", u"ZRVASJPN.DLL", u"ZRVASLOC.DLL", u"ZRVASDEU.DLL"},
         u"Deutsch"},
    };
    for (const Case& c : cases) {
        ZrRegistryReset();
        if (c.reg) SetDword(std::u16string(kKey), u"LanguageID", c.reg);
        ZrSetUserLCID(c.user);
        // The copy from the third case would satisfy the fourth one too early, so it is deleted
        // when a case does not want it.
        if (c.installLoc) InstallAs("ZRVASDEU.res", u"ZRVASLOC.res");
        else DeleteFileW((SystemDir() + u"\\ZRVASLOC.res").c_str());
        ZrClearModuleLoadLog();
        HMODULE m = ZrLoadLanguageDLL(u"ZRVAS%s.DLL");
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(Requested(), c.requests) << "registry " << c.reg << " user " << c.user;
        // A library with a single language gets no slot, and -1 is the answer for that.
        EXPECT_EQ(FindMultiLungInfo(m), -1);
        EXPECT_EQ(String(m, 1), c.name);
        ZrFreeLanguageDLL(m);
    }
}

TEST_F(LangResTest, RegistryPatternReplacesThePatternAndIsNeverAFormat) {
    SetString(u"ZRVAS%s.DLL", u"ZRVAS%s%d%n.DLL");
    ZrLoadLanguageDLL(u"ZRVAS%s.DLL");
    ASSERT_FALSE(Requested().empty());
    // The first %s becomes the language code and the other percent sequences stay as text. What is
    // checked is the name asked for, not whether such a file loads.
    EXPECT_EQ(Requested()[0], u"ZRVASENU%d%n.DLL");

    WCHAR out[MAX_PATH];
    // Just the first %s is replaced; %x, the second %s and %% are copied as they stand.
    ZrFormatLanguagePattern(u"%x%s%s%%", u"DEU", out);
    EXPECT_EQ(std::u16string(out), u"%xDEU%s%%");
    ZrFormatLanguagePattern(u"NOPATTERN.DLL", u"DEU", out);
    EXPECT_EQ(std::u16string(out), u"NOPATTERN.DLL");

    // A one-character value does not replace the pattern.
    SetString(u"ZRVAR%s.DLL", u"X");
    ZrClearModuleLoadLog();
    HMODULE m = ZrLoadLanguageDLL(u"ZRVAR%s.DLL");
    EXPECT_NE(m, nullptr);
    EXPECT_EQ(Requested(), std::vector<std::u16string>{u"ZRVARENU.DLL"});
    ZrFreeLanguageDLL(m);
}

TEST_F(LangResTest, MultiLanguageLibraryInThreadLocaleMode) {
    struct Case {
        LCID user;
        std::u16string want;
    };
    // The library has no text for 1041, so the lookup moves on through the candidates and ends at
    // the English one.
    for (const Case& c : {Case{1031, u"dreihundert"}, Case{1033, u"three hundred"}, Case{1041, u"three hundred"}}) {
        ZrSetUserLCID(c.user);
        HMODULE m = ZrLoadLanguageDLL(u"ZRTSTML1.DLL");
        ASSERT_NE(m, nullptr);
        int slot = FindMultiLungInfo(m);
        ASSERT_GE(slot, 0);
        EXPECT_EQ(mutiinf[slot].threadLocaleMode, 1u);
        EXPECT_EQ(mutiinf[slot].entry[0], DWORD(c.user));
        // The lookup may switch the thread locale to reach a language, so the value is taken
        // before the call and compared after it.
        LCID before = GetThreadLocale();
        EXPECT_EQ(String(m, 300), c.want) << "user " << c.user;
        EXPECT_EQ(GetThreadLocale(), before) << "the thread locale is restored";
        ZrFreeLanguageDLL(m);
        EXPECT_EQ(FindMultiLungInfo(m), -1);
    }
}

TEST_F(LangResTest, MultiLanguageLibraryInBaseIdMode) {
    ZrSetUserLCID(1031);
    HMODULE m = ZrLoadLanguageDLL(u"ZRTSTML2.DLL");
    ASSERT_NE(m, nullptr);
    int slot = FindMultiLungInfo(m);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(mutiinf[slot].threadLocaleMode, 0u);
    // The slot holds base ids here, not languages: the candidates 1031, 1031 and 1033 become 7000,
    // 7000 and 0, followed by the end mark.
    EXPECT_EQ(std::vector<DWORD>(mutiinf[slot].entry, mutiinf[slot].entry + 4),
              (std::vector<DWORD>{7000, 7000, 0, ZR_LANG_END}));
    EXPECT_EQ(String(m, 300), u"German range");
    EXPECT_EQ(String(m, 301), u"only in English") << "falls back through the final 1033 candidate";
    EXPECT_EQ(String(m, 999), u"");
    // The id found is the base plus the requested id, 7000 + 100. Dialog 101 exists under none of
    // the bases and gives 0.
    EXPECT_EQ(ZrFindFirstRes(m, 100, RT_DIALOG), 7100u);
    EXPECT_EQ(ZrFindFirstRes(m, 101, RT_DIALOG), 0u);
    ZrFreeLanguageDLL(m);

    // A base id from the registry, by the library path, wins over the built-in table.
    SetDword(std::u16string(kKey) + u"\\ZRTSTML2.DLL", u"1031", 5000);
    // The base ids are stored when the library is loaded, so it is loaded again after the registry
    // change. The user is still 1031, yet string 300 now comes from the range at 5000.
    m = ZrLoadLanguageDLL(u"ZRTSTML2.DLL");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(String(m, 300), u"Finnish range");
    ZrFreeLanguageDLL(m);
}

TEST_F(LangResTest, BaseIdRules) {
    struct Case {
        DWORD lang;
        WORD want;
    };
    // 2057 has a base of its own, while 3081 has none and takes that of its primary 1033, which is
    // 0. In the same way 2055 (0x0807) leads to 1031 and 7000, and 0x0C11 leads to 1041 and 1000.
    for (const Case& c : {Case{1033, 0}, Case{1041, 1000}, Case{1031, 7000}, Case{2057, 4000}, Case{3081, 0},
                          Case{2055, 7000}, Case{0x0411 | 0x0800, 1000}, Case{0x7F, 0}}) {
        EXPECT_EQ(GetLunguageBaseID32(c.lang, u"C:\\NOWHERE\\X.DLL"), c.want) << c.lang;
    }
    // An unknown language is reported as 0xFFFF because 0 is a real base, the one of 1033.
    EXPECT_EQ(FindLungugeBaseID32(3081), 0xFFFF);
    EXPECT_EQ(FindLungugeBaseID32(1042), 24000);
    SetDword(std::u16string(kKey) + u"\\LIB.DLL", u"1031", 123);
    SetDword(std::u16string(kKey) + u"\\LIB.DLL", u"1036", 456);
    EXPECT_EQ(GetLunguageBaseID32(1031, u"LIB.DLL"), 123);
    // 3084 is 0x0C0C and its primary is 1036, so the value 456 stored for 1036 applies before the
    // built-in table is asked.
    EXPECT_EQ(GetLunguageBaseID32(3084, u"LIB.DLL"), 456) << "the primary language's registry value";
    EXPECT_EQ(GetLunguageBaseID32(1041, u"LIB.DLL"), 1000) << "no registry value: the table";
}

TEST_F(LangResTest, NinthMultiLanguageLibraryIsRefused) {
    std::vector<HMODULE> held;
    // Loading the same library again takes another slot each time, so one file is enough to fill
    // the table.
    for (int i = 0; i < ZR_LANG_SLOTS; ++i) {
        HMODULE m = ZrLoadLanguageDLL(u"ZRTSTML2.DLL");
        ASSERT_NE(m, nullptr) << i;
        held.push_back(m);
    }
    EXPECT_EQ(ZrLoadLanguageDLL(u"ZRTSTML1.DLL"), nullptr);
    ZrFreeLanguageDLL(held.back());
    held.pop_back();
    // This library and the remaining ones in held stay loaded; TearDown frees them through their
    // slots.
    HMODULE again = ZrLoadLanguageDLL(u"ZRTSTML1.DLL");
    EXPECT_NE(again, nullptr) << "a freed slot is used again";
}

TEST_F(LangResTest, LanguageDialogRunsTheTemplateOfTheChosenLanguage) {
    struct Case {
        LCID user;
        std::u16string caption;
        int click;
        INT_PTR want;
    };
    for (const Case& c : {Case{1033, u"Language", IDOK, IDOK}, Case{1031, u"Sprache", IDCANCEL, IDCANCEL}}) {
        ZrSetUserLCID(c.user);
        HMODULE m = ZrLoadLanguageDLL(u"ZRVAR%s.DLL");
        ASSERT_NE(m, nullptr);
        std::u16string seen;
        // The handler is registered first because the dialog call does not return until the dialog
        // ends. It reads the text before it clicks, since the click closes the dialog.
        ZrOnDialog(c.caption, [&](HWND dlg) {
            WCHAR t[32];
            GetDlgItemTextW(dlg, 1000, t, 32);
            seen = t;
            ZrClickItem(dlg, c.click);
        });
        // The lambda captures nothing, so it converts to a plain dialog procedure. The id of the
        // clicked button goes to EndDialog and becomes the result of the dialog call.
        auto proc = [](HWND h, UINT msg, WPARAM wp, LPARAM) -> INT_PTR {
            if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
                EndDialog(h, LOWORD(wp));
                return TRUE;
            }
            return msg == WM_INITDIALOG;
        };
        EXPECT_EQ(ZrLanguageDialogBoxParam(nullptr, m, 100, nullptr, proc, 0), c.want);
        EXPECT_EQ(seen, c.user == 1031 ? u"Deutsch" : u"English");
        // 0 is neither IDOK nor IDCANCEL, so a caller can tell a missing template from a user's
        // choice.
        EXPECT_EQ(ZrLanguageDialogBoxParam(nullptr, m, 4242, nullptr, proc, 0), 0) << "missing template";
        ZrFreeLanguageDLL(m);
    }
}

TEST_F(LangResTest, HelpFileByLanguageThenLoc) {
    ZrSetUserLCID(1031);
    WCHAR path[MAX_PATH];
    lstrcpyW(path, u"C:\\HELP\\ZRH%s.HLP");
    // The name is built in the caller's buffer; when no file is found, the pattern must still be
    // there for another try.
    EXPECT_FALSE(MakeHelpFileName_for_MultiLunguage(path));
    EXPECT_EQ(std::u16string(path), u"C:\\HELP\\ZRH%s.HLP");

    WriteText(u"C:\\HELP\\ZRHLOC.HLP", "loc");
    EXPECT_TRUE(MakeHelpFileName_for_MultiLunguage(path));
    EXPECT_EQ(std::u16string(path), u"C:\\HELP\\ZRHLOC.HLP");

    // The successful call above replaced the pattern by a file name, so it is written again. The
    // LOC file still exists, which shows that the language file goes first.
    lstrcpyW(path, u"C:\\HELP\\ZRH%s.HLP");
    WriteText(u"C:\\HELP\\ZRHDEU.HLP", "deu");
    EXPECT_TRUE(MakeHelpFileName_for_MultiLunguage(path));
    EXPECT_EQ(std::u16string(path), u"C:\\HELP\\ZRHDEU.HLP");

    // A name without %s is not changed; the result then tells whether that file exists.
    lstrcpyW(path, u"C:\\HELP\\ZRHDEU.HLP");
    EXPECT_TRUE(MakeHelpFileName_for_MultiLunguage(path));
    lstrcpyW(path, u"C:\\HELP\\NONE.HLP");
    EXPECT_FALSE(MakeHelpFileName_for_MultiLunguage(path));
}

}  // namespace
