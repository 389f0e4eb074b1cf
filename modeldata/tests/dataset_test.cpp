// The sample data set's resource libraries, compiled from their scripts, as the driver reads
// them: 18 gray tables of 321 double words and the device font block.
#include <vector>

#include "modelfixture.h"

namespace zr::test {
namespace {

// Loads two compiled resource libraries and checks their raw contents. Each test first installs
// its .res file through the fixture and is skipped when that fails. It then maps the library as a
// data file, finds the resource by number, locks it and checks counts, sizes and padding at fixed
// offsets.
class ModelDataSetTest : public ModelTest {
protected:
    bool Install(const std::string& res) { return InstallResource(res); }
};

TEST_F(ModelDataSetTest, CommonResourceLibraryHoldsTheGrayTables) {
    if (!Install("ZRVACOM.res")) GTEST_SKIP() << "resource compiler not built";
    WCHAR lib[ZX_PATH];
    ASSERT_GT(GetCommonDLLFileName(lib, TRUE), 0);
    HMODULE h = LoadLibraryExW(lib, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(h, nullptr);
    for (int id = 1; id <= GRAY_TABLES; ++id) {
        HRSRC r = FindResourceW(h, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(GRAY_RESOURCE_TYPE));
        ASSERT_NE(r, nullptr) << id;
        // A fatal check, because the loops below read up to the last of the 321 double words.
        ASSERT_EQ(SizeofResource(h, r), DWORD(GRAY_TABLE_DWORDS * 4)) << id;
        const auto* t = static_cast<const uint32_t*>(LockResource(LoadResource(h, r)));
        // The table's edge is stored twice, ahead of n * n cells. With n = 16 the cells end at
        // double word 258, and the rest up to 321 must be zero padding.
        const uint32_t n = t[0];
        EXPECT_EQ(t[1], n) << id;
        EXPECT_TRUE(n >= 4 && n <= 16) << id;
        for (uint32_t i = 0; i < n * n; ++i) EXPECT_TRUE(t[2 + i] >= 1 && t[2 + i] <= 255) << id;
        for (uint32_t i = 2 + n * n; i < GRAY_TABLE_DWORDS; ++i) EXPECT_EQ(t[i], 0u) << id;
    }
    EXPECT_EQ(FindResourceW(h, MAKEINTRESOURCEW(19), MAKEINTRESOURCEW(GRAY_RESOURCE_TYPE)), nullptr);
    FreeLibrary(h);
}

TEST_F(ModelDataSetTest, DriverDataFileHoldsTheDeviceFonts) {
    if (!Install("ZR3820FN.res")) GTEST_SKIP() << "resource compiler not built";
    HMODULE h = LoadLibraryExW(DriverFile(u"ZR3820FN.DLL").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(h, nullptr);
    HRSRC r = FindResourceW(h, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(0x110));
    ASSERT_NE(r, nullptr);
    const DWORD size = SizeofResource(h, r);
    const auto* b = static_cast<const BYTE*>(LockResource(LoadResource(h, r)));
    const uint32_t count = At<uint32_t>(b, 0), block = At<uint32_t>(b, 4);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(size, block + 8);  // exactly 8 bytes more than the stated block
    std::vector<std::u16string> names;
    int cp932 = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Entries of 52 bytes follow the 8-byte head, so entry 2 starts at byte 112.
        const BYTE* e = b + 8 + i * 52;
        const uint32_t name = At<uint32_t>(e, 0);
        // The name offset counts from byte 8, like the block size. It must be checked first: block
        // - name is unsigned and would wrap to a huge length in WideAt.
        ASSERT_LT(name, block);
        names.push_back(WideAt(b + 8, name, (block - name) / 2));
        cp932 += At<uint16_t>(e, 10) == 932;
        EXPECT_EQ(At<uint32_t>(e, 20), 0u);
    }
    EXPECT_EQ(cp932, 1);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Courier", u"Letter Gothic", u"Times", u"Helvetica", u"Mincho"}));
    FreeLibrary(h);
}

}  // namespace
}  // namespace zr::test
