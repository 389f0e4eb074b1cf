// Resources: the .rc -> .res -> FindResource/LoadString round trip, the dialog template bytes,
// language choice, enumeration, malformed .res files, and resource compiler errors.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "modules/testmod_ids.h"
#include "zrwin.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Build directory holding the compiled ZRTSTMOD.res and the zrrc executable that the tests below
// open by path.
std::string Bin() { return ZR_BIN_DIR; }

// A file that cannot be opened gives an empty vector and no error, so callers that depend on the
// content check its size first.
Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the whole content, so a short cut written after a longer one has no old tail. The
// stream closes on return, before the loader opens the file.
void WriteAll(const std::string& path, const Bytes& b) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Little-endian, built byte by byte, so p needs no alignment: 0x34, 0x12 gives 0x1234.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// The high half is widened before the shift; 0x80C8 << 16 would not fit a signed int.
uint32_t U32(const uint8_t* p) { return U16(p) | (uint32_t(U16(p + 2)) << 16); }

// Reads UTF-16 up to a zero unit without a bound, so p must point at terminated text. The
// terminator is not in the result: a caller stepping over "OK" moves 2 * (2 + 1) = 6 bytes.
std::u16string Text(const uint8_t* p) {
    std::u16string s;
    for (; U16(p); p += 2) s.push_back(char16_t(U16(p)));
    return s;
}

class ResourcesTest : public ::testing::Test {
protected:
    // Order matters: the root is set before the module is loaded, and a failed assertion here
    // skips the test body but still runs TearDown.
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/zrrestest.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        ASSERT_TRUE(ZrSetRoot(root_.c_str()));
        fs::create_directories(root_ + "/C/WINDOWS/SYSTEM32");
        module_ = LoadLibraryW(u"ZRTSTMOD.DLL");
        ASSERT_NE(module_, nullptr) << GetLastError();
    }
    // module_ is null when SetUp stopped early. The module is released before its root directory
    // is deleted.
    void TearDown() override {
        if (module_) FreeLibrary(module_);
        fs::remove_all(root_);
    }
    // Host path of a file in the emulated system directory. A file written here as CUT.res is
    // afterwards loaded by the plain name CUT.DLL.
    std::string System(const std::string& name) const { return root_ + "/C/WINDOWS/SYSTEM32/" + name; }

    // Data and size of a resource of the test module.
    Bytes Resource(LPCWSTR type, LPCWSTR name) const {
        // FindResourceW takes the name before the type, the reverse of this helper's parameters.
        HRSRC r = FindResourceW(module_, name, type);
        // A missing resource reads as empty bytes, so a comparison fails instead of dereferencing
        // null.
        if (!r) return {};
        const auto* p = static_cast<const uint8_t*>(LockResource(LoadResource(module_, r)));
        return Bytes(p, p + SizeofResource(module_, r));
    }

    std::string root_;
    HMODULE module_ = nullptr;
};

TEST_F(ResourcesTest, LoadStringRoundTrip) {
    // result is the length LoadStringW returns, which leaves out the terminator; buffer counts
    // characters and includes it.
    struct Case {
        UINT id;
        int buffer;
        const char16_t* text;
        int result;
    };
    // Strings are stored in blocks of 16, numbered id / 16 + 1. Id 5 falls into block 1, which
    // exists, while 999 needs block 999 / 16 + 1 = 63. Both misses give length 0 and an empty
    // string.
    const Case cases[] = {
        {IDS_HELLO, 64, u"Hello", 5},
        {IDS_LONG, 7, u"A stri", 6},  // truncated to buffer - 1 and terminated
        {IDS_LONG, 1, u"", 0},
        {IDS_EMPTY, 64, u"", 0},
        {IDS_ESCAPES, 64, u"tab\there \"quoted\" AA caf\u00e9", 25},
        {IDS_SECOND_BLOCK, 64, u"second block", 12},
        {IDS_LAST, 64, u"last", 4},
        {5, 64, u"", 0},     // a hole in a present block
        {999, 64, u"", 0},   // a block that does not exist
    };
    for (const Case& c : cases) {
        WCHAR buf[64];
        // The filler makes a missing terminator visible: if LoadStringW left the buffer alone, the
        // text compared below would start with '#', also for the cases that return 0.
        std::fill(std::begin(buf), std::end(buf), u'#');
        EXPECT_EQ(LoadStringW(module_, c.id, buf, c.buffer), c.result) << c.id;
        EXPECT_EQ(std::u16string(buf), c.text) << c.id;
    }
    // Buffer size 0: a read-only pointer to the unterminated text.
    const WCHAR* direct = nullptr;
    // With size 0 the buffer argument is really the address of a pointer, hence the cast. The
    // result is the full length, 43, and since no terminator follows the text, the check below
    // takes an explicit count of 6.
    EXPECT_EQ(LoadStringW(module_, IDS_LONG, reinterpret_cast<LPWSTR>(&direct), 0), 43);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(std::u16string(direct, 6), u"A stri");

    char narrow[16];
    EXPECT_EQ(LoadStringA(module_, IDS_HELLO, narrow, 16), 5);
    EXPECT_STREQ(narrow, "Hello");
    // The same truncation rule in the narrow form: 4 bytes hold 3 characters and the terminator.
    EXPECT_EQ(LoadStringA(module_, IDS_LONG, narrow, 4), 3);
    EXPECT_STREQ(narrow, "A s");
}

TEST_F(ResourcesTest, StringTableBlocksAsWritten) {
    // Block 1 holds ids 0..15: 16 length-prefixed strings.
    const Bytes block = Resource(RT_STRING, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(block.empty());
    // Byte offset of the next length prefix. An unused id still has a prefix of 0 and takes 2
    // bytes, so a string's position can only be found by walking over the ones before it.
    size_t at = 0;
    std::vector<std::u16string> strings;
    for (int i = 0; i < 16; ++i) {
        ASSERT_LE(at + 2, block.size());
        const uint16_t n = U16(&block[at]);
        std::u16string s;
        for (uint16_t k = 0; k < n; ++k) s.push_back(char16_t(U16(&block[at + 2 + 2 * k])));
        strings.push_back(s);
        // Prefix plus text, with no terminator: "Hello" takes 2 + 2 * 5 = 12 bytes.
        at += 2 + 2u * n;
    }
    // The 16 strings must fill the block exactly, with nothing after the last.
    EXPECT_EQ(at, block.size());
    EXPECT_EQ(strings[0], u"");
    EXPECT_EQ(strings[1], u"Hello");
    EXPECT_EQ(strings[3], u"");
    // Turns an id into its block number; integer division puts ids 0 to 15 in block 1 and 16 to 31
    // in block 2.
    EXPECT_FALSE(Resource(RT_STRING, MAKEINTRESOURCEW(IDS_LAST / 16 + 1)).empty());
}

// Checks the extended dialog template field by field. Offsets are fixed up to the title at 30;
// after that they depend on the text lengths. "Test" with its terminator takes 10 bytes, which
// puts the font fields at 40.
TEST_F(ResourcesTest, DialogTemplateBytes) {
    const Bytes d = Resource(RT_DIALOG, MAKEINTRESOURCEW(IDD_TEST));
    ASSERT_GE(d.size(), 26u);
    const uint8_t* p = d.data();
    EXPECT_EQ(U16(p + 0), 1);         // dlgVer
    EXPECT_EQ(U16(p + 2), 0xFFFF);    // signature
    EXPECT_EQ(U32(p + 4), 77u);       // helpID
    EXPECT_EQ(U32(p + 8), 0x400u);    // WS_EX_CONTEXTHELP
    EXPECT_EQ(U32(p + 12), 0x80C800C0u);  // POPUP|SYSMENU|MODALFRAME + CAPTION + SETFONT
    EXPECT_EQ(U16(p + 16), 5);        // controls
    EXPECT_EQ(U16(p + 18), 10);
    EXPECT_EQ(U16(p + 20), 20);
    EXPECT_EQ(U16(p + 22), 200);
    EXPECT_EQ(U16(p + 24), 100);
    EXPECT_EQ(U16(p + 26), 0);        // no menu
    EXPECT_EQ(U16(p + 28), 0);        // no class
    EXPECT_EQ(Text(p + 30), u"Test");
    EXPECT_EQ(U16(p + 40), 8);        // point size
    EXPECT_EQ(U16(p + 42), 400);      // weight
    EXPECT_EQ(p[44], 0);              // italic
    EXPECT_EQ(p[45], 1);              // charset
    EXPECT_EQ(Text(p + 46), u"MS Sans Serif");
    // 13 characters and the terminator make 14 units, so the header ends at 46 + 28 = 74.
    size_t at = 46 + 2 * 14;          // face name with terminator

    // Expected values of one control, in template order. When titleOrdinal is set the title is a
    // resource number in ordinal, and title is not read.
    struct Item {
        uint32_t help, exStyle, style;
        int16_t x, y, cx, cy;
        uint32_t id;
        uint16_t cls;
        bool titleOrdinal;
        uint16_t ordinal;
        const char16_t* title;
    };
    // The high bits 0x50000000 in each style are WS_CHILD | WS_VISIBLE. The last id, 0xFFFFFFFF,
    // is -1 stored in the full 32 bits that the extended form gives an id.
    const Item items[] = {
        {0, 0, 0x50010001, 140, 80, 50, 14, 1, 0x80, false, 0, u"OK"},
        {0, 0, 0x50010080, 5, 5, 100, 12, IDC_NAME, 0x81, false, 0, u""},
        {5, 0x20000, 0x50010003, 5, 20, 60, 10, IDC_CHECK, 0x80, false, 0, u"Chk"},
        {0, 0, 0x50800001, 5, 35, 60, 40, IDC_LIST, 0x83, false, 0, u""},
        {0, 0, 0x50000003, 150, 5, 0, 0, 0xFFFFFFFF, 0x82, true, IDI_MAIN, nullptr},
    };
    for (const Item& it : items) {
        // Each control starts on a 4-byte boundary measured from the template's start: the first
        // moves from 74 to 76. After "OK" and the empty creation data it ends at 76 + 28 + 6 + 2 =
        // 112, already aligned.
        at = (at + 3) & ~size_t(3);
        ASSERT_LE(at + 24, d.size());
        const uint8_t* q = p + at;
        EXPECT_EQ(U32(q + 0), it.help) << at;
        EXPECT_EQ(U32(q + 4), it.exStyle) << at;
        EXPECT_EQ(U32(q + 8), it.style) << at;
        EXPECT_EQ(int16_t(U16(q + 12)), it.x);
        EXPECT_EQ(int16_t(U16(q + 14)), it.y);
        EXPECT_EQ(int16_t(U16(q + 16)), it.cx);
        EXPECT_EQ(int16_t(U16(q + 18)), it.cy);
        EXPECT_EQ(U32(q + 20), it.id);
        // 0xFFFF announces an ordinal where a class name could stand; 0x80 is a button, 0x81 an
        // edit, 0x82 a static and 0x83 a list box.
        EXPECT_EQ(U16(q + 24), 0xFFFF);
        EXPECT_EQ(U16(q + 26), it.cls);
        // 24 bytes of fixed fields plus 4 for the class marker and ordinal.
        at += 28;
        // An ordinal title is the marker and a number, 4 bytes with no terminator; a text title
        // runs to its zero unit.
        if (it.titleOrdinal) {
            EXPECT_EQ(U16(p + at), 0xFFFF);
            EXPECT_EQ(U16(p + at + 2), it.ordinal);
            at += 4;
        } else {
            EXPECT_EQ(Text(p + at), it.title);
            at += 2 * (std::char_traits<char16_t>::length(it.title) + 1);
        }
        EXPECT_EQ(U16(p + at), 0);  // no creation data
        at += 2;
    }
    // The last control is not padded, so the walk must end exactly at the resource size.
    EXPECT_EQ(at, d.size());
}

TEST_F(ResourcesTest, DataResources) {
    const Bytes data = Resource(RT_RCDATA, MAKEINTRESOURCEW(IDR_DATA));
    const Bytes expected = {0x01, 0x00, 0x34, 0x12, 0x02, 0x00, 0x00, 0x00, 'a', 'b',
                            'c',  0x00, 'd',  0x00, 0xFF, 0xFF, 0x16, 0x00};
    // Comparing whole vectors also pins the size at 18 bytes. That is no multiple of 4, so
    // alignment padding between records must not be counted as data.
    EXPECT_EQ(data, expected);
    // Three 32-bit values, 10, 20 and 30, low byte first, make 12 bytes.
    EXPECT_EQ(Resource(MAKEINTRESOURCEW(RT_GRAYTABLE), MAKEINTRESOURCEW(1)),
              (Bytes{10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0}));
    // "#263" names the same numeric type.
    EXPECT_EQ(Resource(u"#263", u"#1").size(), 12u);

    // The bitmap without its 14-byte file header.
    const Bytes bmp = ReadAll(std::string(ZR_SOURCE_DIR) + "/platform/win/tests/modules/picture.bmp");
    EXPECT_EQ(Resource(RT_BITMAP, MAKEINTRESOURCEW(IDB_PICTURE)), Bytes(bmp.begin() + 14, bmp.end()));

    // The icon group points at the icon image by id.
    const Bytes group = Resource(RT_GROUP_ICON, MAKEINTRESOURCEW(IDI_MAIN));
    // A 6-byte group header and one 14-byte entry. The entry's last two bytes, at 6 + 12 = 18,
    // hold the id of the icon image used below.
    ASSERT_EQ(group.size(), 20u);
    EXPECT_EQ(U16(&group[2]), 1);
    EXPECT_EQ(U16(&group[4]), 1);
    const Bytes ico = ReadAll(std::string(ZR_SOURCE_DIR) + "/platform/win/tests/modules/main.ico");
    // In the .ico file the image follows a 6-byte header and one 16-byte directory entry, so 22
    // bytes are skipped.
    EXPECT_EQ(Resource(RT_ICON, MAKEINTRESOURCEW(U16(&group[18]))), Bytes(ico.begin() + 22, ico.end()));

    // Cleared so that an old error code cannot satisfy the checks. The first lookup misses the
    // name under a type that exists, the second misses the type itself, and each has its own code.
    SetLastError(0);
    EXPECT_EQ(FindResourceW(module_, MAKEINTRESOURCEW(9999), RT_RCDATA), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(FindResourceW(module_, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(0x200)), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND));
    // A resource handle of another module is refused.
    HRSRC dialog = FindResourceW(module_, MAKEINTRESOURCEW(IDD_TEST), RT_DIALOG);
    HMODULE other = LoadLibraryW(u"ZRTSTRES.DLL");
    ASSERT_NE(other, nullptr);
    // The handle is valid, but only together with the module it was found in.
    EXPECT_EQ(LoadResource(other, dialog), nullptr);
    EXPECT_EQ(SizeofResource(other, dialog), 0u);
    FreeLibrary(other);
}

TEST_F(ResourcesTest, LanguageChoice) {
    // String block 1 exists in 0x409 (English) and 0x407 (German).
    struct Case {
        WORD asked;
        WORD found;
    };
    // The primary language is the low 10 bits of the id: 0x0807 & 0x3FF is 7, the same as for
    // 0x0407, so German is found without an exact match.
    const Case cases[] = {
        {0x0407, 0x0407},  // exact
        {0x0409, 0x0409},
        {0x0807, 0x0407},  // Swiss German: the same primary language
        {0x0411, 0x0407},  // Japanese: none, so the first in the file (German)
    };
    for (const Case& c : cases) {
        // Here the type comes before the name, unlike in FindResourceW.
        HRSRC r = FindResourceExW(module_, RT_STRING, MAKEINTRESOURCEW(1), c.asked);
        ASSERT_NE(r, nullptr) << c.asked;
        // String 0 takes only its 2-byte prefix, and string 1 has its prefix at 2 and first letter
        // at 4. Offset 6 is therefore the second letter, 'a' in "Hallo" and 'e' in "Hello".
        const auto* p = static_cast<const uint8_t*>(LoadResource(module_, r));
        // String 1 ("Hallo" or "Hello") follows the empty string 0.
        const bool german = U16(p + 6) == u'a';
        EXPECT_EQ(german, c.found == 0x0407) << c.asked;
    }

    std::vector<WORD> languages;
    // A lambda that captures nothing converts to the plain callback type, so the vector travels
    // through the LONG_PTR argument.
    EXPECT_TRUE(EnumResourceLanguagesW(module_, RT_STRING, MAKEINTRESOURCEW(1),
        [](HMODULE, LPCWSTR, LPCWSTR, WORD lang, LONG_PTR p) {
            reinterpret_cast<std::vector<WORD>*>(p)->push_back(lang);
            return TRUE;
        }, reinterpret_cast<LONG_PTR>(&languages)));
    // German comes first, which is why the Japanese request above falls back to it.
    EXPECT_EQ(languages, (std::vector<WORD>{0x0407, 0x0409}));
}

TEST_F(ResourcesTest, ThreadLocaleChoosesWithoutALanguage) {
    // The resource-only library has string 1 in Japanese and English only.
    HMODULE lib = LoadLibraryW(u"ZRTSTRES.DLL");
    ASSERT_NE(lib, nullptr);
    // The locale belongs to the thread and outlasts this test, so it is put back for the tests
    // that run later on the same thread.
    const LCID saved = GetThreadLocale();
    struct Case {
        LCID locale;
        const char16_t* text;
    };
    // LoadStringW has no language argument, so the thread's locale decides. 0x0809, British
    // English, has no entry of its own and reaches 0x0409 through the primary language.
    for (const Case& c : {Case{0x0411, u"japanese"}, Case{0x0409, u"english"}, Case{0x0809, u"english"}}) {
        ASSERT_TRUE(SetThreadLocale(c.locale));
        WCHAR buf[32] = {};
        EXPECT_EQ(LoadStringW(lib, 1, buf, 32), int(std::char_traits<char16_t>::length(c.text))) << c.locale;
        EXPECT_EQ(std::u16string(buf), c.text) << c.locale;
    }
    SetThreadLocale(saved);
    FreeLibrary(lib);
}

TEST_F(ResourcesTest, EnumerationInFileOrder) {
    std::vector<WORD> types;
    EXPECT_TRUE(EnumResourceTypesW(module_, [](HMODULE, LPWSTR type, LONG_PTR p) {
        // A type given by name arrives as a string pointer, which does not fit a WORD, so it would
        // be recorded as 0xFFFF.
        reinterpret_cast<std::vector<WORD>*>(p)->push_back(IS_INTRESOURCE(type) ? WORD(ULONG_PTR(type)) : 0xFFFF);
        return TRUE;
    }, reinterpret_cast<LONG_PTR>(&types)));
    // The order of first appearance in the file, not sorted by number.
    EXPECT_EQ(types, (std::vector<WORD>{5, 2, 3, 14, 10, 0x107, 16, 6}));

    std::vector<WORD> names;
    EXPECT_TRUE(EnumResourceNamesW(module_, RT_STRING, [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR p) {
        reinterpret_cast<std::vector<WORD>*>(p)->push_back(WORD(ULONG_PTR(name)));
        return TRUE;
    }, reinterpret_cast<LONG_PTR>(&names)));
    // String names are block numbers: 4096 holds ids from 4095 * 16 = 65520 to 65535. Block 1 is
    // listed once although it exists in two languages.
    EXPECT_EQ(names, (std::vector<WORD>{1, 2, 4096}));

    // A callback that stops the walk.
    int calls = 0;
    // Returning FALSE ends the walk after the first type and also becomes the result of the
    // enumeration.
    EXPECT_FALSE(EnumResourceTypesW(module_, [](HMODULE, LPWSTR, LONG_PTR p) {
        ++*reinterpret_cast<int*>(p);
        return FALSE;
    }, reinterpret_cast<LONG_PTR>(&calls)));
    EXPECT_EQ(calls, 1);
}

// Where a .res file can be cut: inside the leading record, inside each record's header and inside
// each record's data. Found by walking the file independently of the platform's reader.
std::vector<size_t> CutPoints(const Bytes& res) {
    // The leading record takes 32 bytes, so these cuts leave it incomplete; 0 is an empty file.
    std::vector<size_t> cuts = {0, 1, 7, 16, 31};
    // Needs 8 readable bytes, the data size and header size that open each record.
    for (size_t at = 32; at + 8 <= res.size();) {
        const uint32_t dataSize = U32(&res[at]), headerSize = U32(&res[at + 4]);
        // Falls between the two size fields. A cut exactly between records is not collected,
        // because the rest would be a well-formed shorter file.
        cuts.push_back(at + 4);
        cuts.push_back(at + headerSize / 2);
        cuts.push_back(at + headerSize - 1);
        // With a single data byte this would repeat the next cut, as 1 / 2 and 1 - 1 are both 0.
        if (dataSize > 1) cuts.push_back(at + headerSize + dataSize / 2);
        if (dataSize > 0) cuts.push_back(at + headerSize + dataSize - 1);
        // Records start on 4-byte boundaries: a 32-byte header and 18 data bytes from offset 32
        // end at 82, and the next record is at 84.
        at = (at + headerSize + dataSize + 3) & ~size_t(3);
    }
    return cuts;
}

TEST_F(ResourcesTest, TruncatedResFilesFailCleanly) {
    const Bytes whole = ReadAll(Bin() + "/ZRTSTMOD.res");
    ASSERT_GT(whole.size(), 100u);
    const std::vector<size_t> cuts = CutPoints(whole);
    // Guards against a walk that stopped early. With five fixed cuts and at most five per record,
    // more than 40 needs at least eight records.
    ASSERT_GT(cuts.size(), 40u);
    for (size_t cut : cuts) {
        WriteAll(System("CUT.res"), Bytes(whole.begin(), whole.begin() + ptrdiff_t(cut)));
        // Loading as a module and as a data file must both refuse the cut.
        for (DWORD flags : {DWORD(0), DWORD(LOAD_LIBRARY_AS_DATAFILE)}) {
            SetLastError(0);
            HMODULE m = LoadLibraryExW(u"CUT.DLL", nullptr, flags);
            EXPECT_EQ(m, nullptr) << "cut at " << cut;
            EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_FORMAT)) << "cut at " << cut;
            // Reached only after a failed expectation; releasing the module keeps it from staying
            // loaded under the name the next cut uses.
            if (m) FreeLibrary(m);
        }
    }
    // The whole file loads.
    WriteAll(System("CUT.res"), whole);
    // Same name and path as the failed loads, so the refusals came from the cuts and leave nothing
    // behind that blocks a good file.
    HMODULE m = LoadLibraryW(u"CUT.DLL");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(LoadStringW(m, IDS_HELLO, nullptr, 0), 0);  // null buffer refused
    FreeLibrary(m);
}

TEST_F(ResourcesTest, CorruptSizesFailCleanly) {
    const Bytes whole = ReadAll(Bin() + "/ZRTSTMOD.res");
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
    };
    // The first record after the leading one starts at 32: data size at 32, header size at 36,
    // type at 40. Offset 4 is the leading record's own header size. 0xFFFFFFF0 would wrap to a
    // small number if added to an offset in 32 bits, and a header of 8 has room for the two sizes
    // only.
    const Case cases[] = {
        {"data size beyond the file", 32, 0xFFFFFFF0u},
        {"header size beyond the file", 36, 0x7FFFFFFFu},
        {"header size too small", 36, 8},
        {"leading record changed", 4, 0x40},
        {"type name without terminator", 40, 0x00410041u},
    };
    for (const Case& c : cases) {
        Bytes bad = whole;
        std::memcpy(&bad[c.offset], &c.value, 4);
        // Patching 4 bytes is not enough here, since a later zero unit would end the name. The
        // rest of the header is filled with 'A', up to the end given by the unchanged header size.
        if (std::string(c.what) == "type name without terminator")
            for (size_t i = 40; i < 32 + U32(&bad[36]); i += 2) bad[i] = 'A', bad[i + 1] = 0;
        WriteAll(System("BAD.res"), bad);
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(u"BAD.DLL"), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_FORMAT)) << c.what;
    }
}

// The resource compiler at its command line.
struct RcResult {
    // Exit code of the compiler, or -1 if it did not exit normally.
    int status;
    std::string errors;
    // Empty when no output file exists.
    Bytes res;
};

// Writes the script to t.rc, runs zrrc through the shell with its error output sent to a file, and
// collects the exit code, messages and output.
RcResult RunZrrc(const std::string& dir, const std::string& script) {
    const std::string rc = dir + "/t.rc", out = dir + "/t.res", err = dir + "/err.txt";
    // The temporary stream closes at the end of this statement, so the compiler sees the complete
    // script.
    std::ofstream(rc) << script;
    // Removes the output of an earlier run in the same directory, so res can only come from this
    // one.
    fs::remove(out);
    const std::string cmd = Bin() + "/zrrc " + rc + " -o " + out + " 2> " + err;
    const int status = std::system(cmd.c_str());
    const Bytes e = ReadAll(err);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(e.begin(), e.end()),
            fs::exists(out) ? ReadAll(out) : Bytes{}};
}

TEST_F(ResourcesTest, CompilerReportsScriptErrorsWithFileAndLine) {
    struct Case {
        const char* script;
        int line;
        const char* message;
    };
    const Case cases[] = {
        {"STRINGTABLE\nBEGIN\n  1 \"a\"\n  1 \"b\"\nEND\n", 4, "defined twice"},
        {"STRINGTABLE\nBEGIN\n  1 \"open\nEND\n", 3, "unterminated string"},
        {"1 DIALOGEX 0, 0, 10, 10\nBEGIN\n  FOOBUTTON \"x\", 1, 0, 0, 1, 1\nEND\n", 3, "unknown control"},
        {"1 DIALOGEX 0, 0, 10\nBEGIN\nEND\n", 2, "expected ,"},
        {"1 RCDATA\nBEGIN\n  1, NO_SUCH_NAME\nEND\n", 3, "unknown name"},
        {"1 BITMAP \"missing.bmp\"\n", 1, "cannot find file"},
        {"#include \"missing.h\"\n", 1, "cannot find include file"},
        {"\n\n1 RCDATA\nBEGIN\n  1, 2\n", 6, "missing END"},
        {"STRINGTABLE\nBEGIN\n  70000 \"x\"\nEND\n", 3, "above 65535"},
    };
    for (const Case& c : cases) {
        const RcResult r = RunZrrc(root_, c.script);
        EXPECT_NE(r.status, 0) << c.script;
        EXPECT_NE(r.errors.find("t.rc:" + std::to_string(c.line) + ":"), std::string::npos) << r.errors;
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
        EXPECT_TRUE(r.res.empty()) << "no output left behind: " << c.script;
    }
}

TEST_F(ResourcesTest, CompilerExpressionsDefinesAndEscapes) {
    const RcResult r = RunZrrc(root_,
        "#define BASE 0x10\n"
        "#define BOTH (BASE | 1)\n"
        "#ifdef BASE\n#define SEEN 1\n#else\n#define SEEN 2\n#endif\n"
        "LANGUAGE LANG_JAPANESE, SUBLANG_DEFAULT\n"
        "7 RCDATA { BOTH, BASE + 2 * 3, BOTH - 1, ~BASE & 0xFF, SEEN, 1L | 2, \"\\x7f\\n\\\\\", L\"\\x263A\" }\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    // The record after the leading one: its data and language.
    ASSERT_GT(r.res.size(), 64u);
    // The leading record is 32 bytes, so the next one has its data size at 32 and header size at
    // 36.
    const uint32_t size = U32(&r.res[32]), header = U32(&r.res[36]);
    // The language sits 10 bytes before the header's end, followed by two 4-byte fields. 0x0411 is
    // LANG_JAPANESE, 0x11, with SUBLANG_DEFAULT, 1, shifted left by 10.
    EXPECT_EQ(U16(&r.res[32 + header - 10]), 0x0411);
    const Bytes data(r.res.begin() + 32 + header, r.res.begin() + 32 + header + size);
    // BOTH is 0x10 | 1 = 0x11; BASE + 2 * 3 is 0x16, as multiplication binds first; ~BASE & 0xFF
    // is 0xEF. Plain numbers take 2 bytes, and the L suffix makes 1L | 2 a 4-byte 3. Strings are
    // written without a terminator, one byte per character or two with the L prefix.
    EXPECT_EQ(data, (Bytes{0x11, 0, 0x16, 0, 0x10, 0, 0xEF, 0, 1, 0, 3, 0, 0, 0, 0x7F, '\n', '\\', 0x3A, 0x26}));
}

TEST_F(ResourcesTest, CompilerWritesDialogInTheExtendedForm) {
    // DIALOG is written as DLGTEMPLATEEX too; a class given by name stays a string, a known one
    // becomes its ordinal; without STYLE the default popup style applies.
    const RcResult r = RunZrrc(root_,
        "5 DIALOG 1, 2, 3, 4\n"
        "BEGIN\n"
        "  CONTROL \"\", 9, \"msctls_trackbar32\", 0x1, 0, 0, 10, 10\n"
        "  CONTROL \"x\", 10, \"static\", SS_ICON, 0, 0, 10, 10\n"
        "END\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    const uint32_t header = U32(&r.res[36]);
    const uint8_t* d = &r.res[32 + header];
    EXPECT_EQ(U16(d + 0), 1);
    EXPECT_EQ(U16(d + 2), 0xFFFF);
    EXPECT_EQ(U32(d + 12), 0x80880000u);  // WS_POPUP | WS_BORDER | WS_SYSMENU
    EXPECT_EQ(U16(d + 16), 2);
    EXPECT_EQ(U16(d + 30), 0);            // no caption, no font
    // The zero menu, class and title end at 32, already aligned, and without a font no further
    // fields follow.
    const uint8_t* item = d + 32;
    // The script gives only 0x1; WS_CHILD and WS_VISIBLE are added by the compiler.
    EXPECT_EQ(U32(item + 8), 0x50000001u);
    EXPECT_EQ(Text(item + 24), u"msctls_trackbar32");
    // 24 fixed bytes, then 17 characters and the terminator of the class name.
    item += 24 + 2 * 18;
    EXPECT_EQ(U16(item), 0);  // empty title
    item += 4;                // title, no creation data
    // Alignment counts from the template start d, not from the memory address. Here 32 + 60 + 4 =
    // 96 needs no padding.
    item = d + ((item - d + 3) & ~3);
    EXPECT_EQ(U32(item + 20), 10u);
    EXPECT_EQ(U16(item + 24), 0xFFFF);
    EXPECT_EQ(U16(item + 26), 0x82);
}

}  // namespace
