// The string libraries hold every printing message in both languages, each within the room its
// caller gives it (a caption of 63 characters, a message of 259).
#include <gtest/gtest.h>

#include <string>

#include "zrwin.h"

namespace {

std::u16string Load(HMODULE m, UINT id) {
    char16_t buf[1024] = {};
    const int n = LoadStringW(m, id, reinterpret_cast<LPWSTR>(buf), 1024);
    return std::u16string(buf, size_t(n > 0 ? n : 0));
}

TEST(LanguageStringsTest, EveryPrintingMessageIsThereInBothLanguagesAndFitsItsBuffer) {
    struct Limit {
        UINT id;
        size_t max;
    } limits[] = {{3801, 63},   {4119, 259},  {9604, 259},  {9606, 259},  {10201, 259}, {10202, 259},
                  {10204, 259}, {10301, 259}, {11400, 259}, {11401, 259}, {11402, 259}, {11403, 259},
                  {11404, 259}, {11405, 259}, {11406, 259}};
    std::u16string german4119;
    for (LPCWSTR lib : {u"ZRVASENU.DLL", u"ZRVASDEU.DLL"}) {
        HMODULE m = LoadLibraryExW(lib, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(m, nullptr);
        std::u16string previous;
        for (const Limit& l : limits) {
            const std::u16string s = Load(m, l.id);
            EXPECT_FALSE(s.empty()) << l.id;
            EXPECT_LE(s.size(), l.max) << l.id;
            EXPECT_NE(s, previous) << l.id;  // each message its own text
            previous = s;
        }
        if (std::u16string(lib) == u"ZRVASDEU.DLL") german4119 = Load(m, 4119);
        FreeLibrary(m);
    }
    // Umlauts arrive as such, not as code-page bytes.
    EXPECT_NE(german4119.find(u"\u00E4"), std::u16string::npos);
}

}  // namespace
