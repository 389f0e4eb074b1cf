// Printer data and software data: keys, key classes and the errors left as last error.
#include <gtest/gtest.h>

#include <cstring>

#include "regtest_util.h"
#include "zrclb.h"

namespace {

using namespace zrclb_test;

// Checks the registry helpers by writing through the library and reading the keys back directly,
// then the version-information calls. The fixture registers one printer with its driver name,
// because software data given a printer are stored under that driver's name, not the printer's.
// Most failures are checked twice, as the FALSE result and as the last error, which has to be read
// before another library call replaces it.
class RegData : public zr::test::RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        AddPrinter(u"Z3820 Color", u"Qeldata Z3820");
    }
    // Returns the class string stored with a key. The open is checked with EXPECT because the
    // ASSERT macros return without a value and cannot be used in a function that returns one.
    std::u16string KeyClass(const std::u16string& key) {
        HKEY h = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h), ERROR_SUCCESS);
        WCHAR cls[64] = {};
        // Counted in characters, not bytes, and including the terminator.
        DWORD cch = 64;
        RegQueryInfoKeyW(h, cls, &cch, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr);
        RegCloseKey(h);
        return cls;
    }
};

TEST_F(RegData, DriverNameOfAPrinter) {
    LPSTR name = nullptr;
    // The error code is the return value here, not the last error; the text comes back through the
    // pointer.
    EXPECT_EQ(GetOriginalDriverName("Z3820 Color", &name), 0u);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "Qeldata Z3820");
    // The name is a global-memory block owned by the caller, so it is freed before the variable is
    // passed on to further calls.
    GlobalFree(name);
    EXPECT_EQ(GetOriginalDriverName("Missing", &name), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A printer that exists with an empty driver name gets another error than a printer that is
    // missing.
    AddPrinter(u"Empty", u"");
    EXPECT_EQ(GetOriginalDriverName("Empty", &name), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    EXPECT_EQ(GetOriginalDriverName(nullptr, &name), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GetOriginalDriverName("Z3820 Color", nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(RegData, PrinterDataRoundTrip) {
    DWORD mode = 3;
    ASSERT_TRUE(SetPrinterDataToRegistory("Z3820 Color", "TransferMode", REG_DWORD,
                                          reinterpret_cast<const BYTE*>(&mode), 4));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // Read straight from the registry: a round trip through the library alone would also pass if
    // both calls used the same wrong key.
    auto stored = ReadRegDword(HKEY_LOCAL_MACHINE, kPrinters + u"Z3820 Color\\PrinterDriverData", u"TransferMode");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, 3u);
    // Checked while TransferMode is the only value written; the binary value below goes into the
    // same key.
    EXPECT_EQ(KeyClass(kPrinters + u"Z3820 Color\\PrinterDriverData"), u"REG_DWORD");
    // The size goes in as the room in the buffer and comes back as the bytes of the value.
    DWORD back = 0, size = 4;
    ASSERT_TRUE(GetPrinterDataFromRegistory("Z3820 Color", "TransferMode", reinterpret_cast<LPBYTE>(&back), &size));
    EXPECT_EQ(back, 3u);
    EXPECT_EQ(size, 4u);
    // Missing value and short buffer: the registry's code as last error.
    EXPECT_FALSE(GetPrinterDataFromRegistory("Z3820 Color", "Nothing", reinterpret_cast<LPBYTE>(&back), &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    BYTE blob[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_TRUE(SetPrinterDataToRegistory("Z3820 Color", "Blob", REG_BINARY, blob, 10));
    BYTE small[4];
    size = 4;
    EXPECT_FALSE(GetPrinterDataFromRegistory("Z3820 Color", "Blob", small, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
    // The 4-byte buffer is too small for the 10-byte value, and the size now tells the caller how
    // much to allocate for a second try.
    EXPECT_EQ(size, 10u);
    EXPECT_FALSE(GetPrinterDataFromRegistory(nullptr, "TransferMode", small, &size));
    // A null printer name is reported as an invalid name here, whereas GetOriginalDriverName
    // reports an invalid parameter.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    EXPECT_FALSE(SetPrinterDataToRegistory(nullptr, "TransferMode", REG_DWORD, blob, 4));
}

// The key is built from the left: the driver name, or Common without a printer, then the sub-key,
// then the version. A missing version becomes 0.0 only when a sub-key is given; with the printer
// alone the value lies directly in the driver's key.
TEST_F(RegData, SoftwareDataKeysByGivenParts) {
    const struct {
        const char* printer;
        const char* subKey;
        const char* version;
        std::u16string key;
    } cases[] = {
        {nullptr, nullptr, nullptr, u"Software\\Qeldata\\Common"},
        {"Z3820 Color", nullptr, nullptr, u"Software\\Qeldata\\Qeldata Z3820"},
        {"Z3820 Color", nullptr, "2.1", u"Software\\Qeldata\\Qeldata Z3820\\2.1"},
        {"Z3820 Color", "Density", nullptr, u"Software\\Qeldata\\Qeldata Z3820\\Density\\0.0"},
        {nullptr, "Density", "1.5", u"Software\\Qeldata\\Common\\Density\\1.5"},
    };
    DWORD n = 0;
    for (const auto& c : cases) {
        // Each case stores its own number, 1 to 5, so a value left by another case cannot pass for
        // the right one.
        ++n;
        ASSERT_TRUE(SetSoftwareDataToRegistory(c.printer, c.subKey, c.version, "Value", REG_DWORD,
                                               reinterpret_cast<const BYTE*>(&n), 4));
        auto stored = ReadRegDword(HKEY_LOCAL_MACHINE, c.key, u"Value");
        ASSERT_TRUE(stored.has_value()) << zr::test::Utf8(c.key);
        EXPECT_EQ(*stored, n);
        DWORD back = 0, size = 4;
        EXPECT_TRUE(GetSoftwareDataFromRegistory(c.printer, c.subKey, c.version, "Value",
                                                 reinterpret_cast<LPBYTE>(&back), &size));
        EXPECT_EQ(back, n);
    }
    EXPECT_EQ(KeyClass(u"Software\\Qeldata\\Common\\Density\\1.5"), u"REG_DWORD");
}

TEST_F(RegData, KeyClassIsTheTypeName) {
    const struct {
        DWORD type;
        const char16_t* name;
    } cases[] = {{REG_SZ, u"REG_SZ"},         {REG_EXPAND_SZ, u"REG_EXPAND_SZ"},
                 {REG_BINARY, u"REG_BINARY"}, {REG_DWORD_BIG_ENDIAN, u"REG_DWORD_BIG_ENDIAN"},
                 {REG_MULTI_SZ, u"REG_MULTI_SZ"}, {8, u"REG_RESOURCE_LIST"},
                 {REG_QWORD, u"REG_NONE"}};
    int i = 0;
    for (const auto& c : cases) {
        // A fresh sub-key per type, K0 to K6, because the registry takes the class when a key is
        // created and keeps it when the key is opened again.
        std::string sub = "K" + std::to_string(i++);
        BYTE data[8] = {};
        ASSERT_TRUE(SetSoftwareDataToRegistory(nullptr, sub.c_str(), "1", "V", c.type, data, 8));
        // The last row expects REG_NONE for REG_QWORD, so a type without a name of its own still
        // gets a class.
        EXPECT_EQ(KeyClass(u"Software\\Qeldata\\Common\\" + zr::test::W(sub) + u"\\1"), c.name);
    }
}

// With a printer given, its driver name has to be found before the key can be built. That lookup's
// error, the same one GetOriginalDriverName returns for a missing printer, becomes the last error
// of both calls.
TEST_F(RegData, UnknownPrinterFailsWithTheDriverNameError) {
    DWORD v = 0, size = 4;
    EXPECT_FALSE(GetSoftwareDataFromRegistory("No Such", nullptr, nullptr, "V", reinterpret_cast<LPBYTE>(&v), &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(SetSoftwareDataToRegistory("No Such", nullptr, nullptr, "V", REG_DWORD,
                                            reinterpret_cast<const BYTE*>(&v), 4));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(ModuleVersion, RecordSizeIsChecked) {
    ModuleVersionInfo info{};
    // The caller states the record's size before the call; 48 is expected to be refused.
    info.cbSize = 48;
    EXPECT_FALSE(GetModuleVersionInformation(nullptr, nullptr, &info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    EXPECT_FALSE(GetModuleVersionInformation(nullptr, nullptr, nullptr));
    EXPECT_FALSE(FreeModuleVersionInformation(nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
}

}  // namespace

namespace {

// Needs no printer, so it does not take the RegData fixture.
class ModuleVersionFile : public zr::test::RootTest {};

TEST_F(ModuleVersionFile, StringsOfTheLibrarysOwnResource) {
    ModuleVersionInfo info{};
    // Set once, ahead of the loop: the second pass reuses the record after it was freed and relies
    // on this size still being there.
    info.cbSize = MODULE_VERSION_INFO_SIZE;
    HMODULE self = LoadLibraryW(u"ZRCLB012.DLL");
    ASSERT_NE(self, nullptr);
    // By module handle (its own file name) and by file name.
    for (const char* file : {static_cast<const char*>(nullptr), "ZRCLB012.DLL"}) {
        ASSERT_TRUE(GetModuleVersionInformation(self, file, &info)) << (file ? file : "(module)");
        ASSERT_NE(info.CompanyName, nullptr);
        EXPECT_STREQ(info.CompanyName, "Qeldata");
        EXPECT_STREQ(info.FileVersion, "4.0.0.1");
        EXPECT_STREQ(info.ProductName, "Z3820 printer driver");
        EXPECT_EQ(info.Comments, nullptr);      // not in the resource
        EXPECT_EQ(info.SpecialBuild, nullptr);  // empty gives none
        EXPECT_TRUE(FreeModuleVersionInformation(&info));
        // Freeing also clears the pointer, so the record holds no stale text when the next pass
        // fills it.
        EXPECT_EQ(info.CompanyName, nullptr);
    }
    FreeLibrary(self);
    EXPECT_FALSE(GetModuleVersionInformation(nullptr, "NOSUCH.DLL", &info));
}

}  // namespace
