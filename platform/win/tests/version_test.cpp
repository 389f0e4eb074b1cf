// Version information: VS_VERSIONINFO written by the resource compiler, read back through
// GetFileVersionInfoW and VerQueryValueW.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "zrwin.h"

namespace {

namespace fs = std::filesystem;

// Joins two bytes low byte first, so the reading depends on neither alignment nor host byte order:
// BD 04 gives 0x04BD.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Each test starts with its own temporary root and with info_ already filled from ZRTSTMOD.DLL, so
// a test can query the block at once.
class VersionTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zrvertest.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // Set before the next assertions, because TearDown also runs after a failed SetUp and
        // needs the path to delete the directory.
        root_ = tmpl;
        ASSERT_TRUE(ZrSetRoot(root_.c_str()));
        fs::create_directories(root_ + "/C/WINDOWS/SYSTEM32");
        // Starts non-zero so that the check below proves the call wrote 0 to it.
        DWORD handle = 99;
        const DWORD size = GetFileVersionInfoSizeW(u"ZRTSTMOD.DLL", &handle);
        EXPECT_EQ(handle, 0u);
        // 92 is the 40 bytes of header, key and padding plus the 52 bytes of fixed info; anything
        // larger means that child blocks follow.
        ASSERT_GT(size, 92u) << GetLastError();
        info_.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(u"ZRTSTMOD.DLL", 0, size, info_.data()));
    }
    void TearDown() override { fs::remove_all(root_); }

    std::u16string Query(const char16_t* path, UINT* length = nullptr) {
        LPVOID value = nullptr;
        UINT len = 0;
        if (!VerQueryValueW(info_.data(), path, &value, &len)) return u"<none>";
        if (length) *length = len;
        // The reported length counts the terminator, so one is taken off; the guard keeps a zero
        // length from wrapping around.
        return std::u16string(static_cast<const char16_t*>(value), len ? len - 1 : 0);
    }

    std::string root_;
    std::vector<uint8_t> info_;
};

TEST_F(VersionTest, RootBlockAsWritten) {
    const uint8_t* p = info_.data();
    EXPECT_EQ(U16(p), info_.size());  // wLength
    EXPECT_EQ(U16(p + 2), 52);        // wValueLength: the fixed info
    EXPECT_EQ(U16(p + 4), 0);         // binary
    std::u16string key;
    for (const uint8_t* k = p + 6; U16(k); k += 2) key.push_back(char16_t(U16(k)));
    EXPECT_EQ(key, u"VS_VERSION_INFO");
    // 6 + 32 bytes of key and terminator, padded to 40: the fixed info follows.
    EXPECT_EQ(U16(p + 40), 0x04BD);
    EXPECT_EQ(U16(p + 42), 0xFEEF);
}

TEST_F(VersionTest, FixedFileInfo) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    // A lone backslash names no child, so the query stays on the root block and yields its value.
    ASSERT_TRUE(VerQueryValueW(info_.data(), u"\\", reinterpret_cast<LPVOID*>(&fixed), &len));
    EXPECT_EQ(len, 52u);
    EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
    EXPECT_EQ(fixed->dwStrucVersion, VS_FFI_STRUCVERSION);
    // Each half holds two 16-bit parts, high part first: 1.2 here and 3.4 in the next check, the
    // same version as the FileVersion string 1.2.3.4.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00030004u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00050006u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00070008u);
    EXPECT_EQ(fixed->dwFileFlagsMask, VS_FFI_FILEFLAGSMASK);
    EXPECT_EQ(fixed->dwFileFlags, VS_FF_PRERELEASE);
    EXPECT_EQ(fixed->dwFileOS, VOS_NT_WINDOWS32);
    EXPECT_EQ(fixed->dwFileType, VFT_DLL);
    EXPECT_EQ(fixed->dwFileSubtype, 0u);
}

TEST_F(VersionTest, TranslationAndStrings) {
    DWORD* translation = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(info_.data(), u"\\VarFileInfo\\Translation", reinterpret_cast<LPVOID*>(&translation), &len));
    // Translation is a binary value, so its length is in bytes: one pair of 16-bit words, language
    // first and then code page.
    ASSERT_EQ(len, 4u);
    EXPECT_EQ(LOWORD(*translation), 0x0409);
    // 1200 is 0x04B0, so the pair 0409 and 04B0 spells the string table key 040904B0 used in the
    // paths below.
    EXPECT_EQ(HIWORD(*translation), 1200);

    struct Case {
        const char16_t* path;
        const char16_t* value;
    };
    const Case cases[] = {
        {u"\\StringFileInfo\\040904B0\\CompanyName", u"Test Company"},
        {u"\\StringFileInfo\\040904B0\\FileVersion", u"1.2.3.4"},  // the script's own \0 ends it once
        {u"\\StringFileInfo\\040904b0\\productname", u"Test Module"},  // keys match in any case
        {u"\\StringFileInfo\\040904B0\\LegalCopyright", u"<none>"},
        {u"\\StringFileInfo\\041104B0\\CompanyName", u"<none>"},
        {u"\\NoSuchBlock", u"<none>"},
    };
    for (const Case& c : cases) {
        UINT n = 0;
        EXPECT_EQ(Query(c.path, &n), c.value);
        if (std::u16string(c.value) != u"<none>") {
            // Text lengths are in characters and include the terminator: "Test Company" has 12
            // characters and reports 13.
            EXPECT_EQ(n, std::char_traits<char16_t>::length(c.value) + 1);
        }
    }
}

TEST_F(VersionTest, ShortenedCopyStaysInside) {
    // A copy cut inside the string table: what lies beyond the cut is not found, nothing is read
    // past it (the sanitizer build checks that).
    for (DWORD cut : {DWORD(6), DWORD(8), DWORD(60), DWORD(120), DWORD(info_.size() - 4)}) {
        std::vector<uint8_t> small(cut);
        // The copy's first word is rewritten to the cut size, and that word is the only limit the
        // queries below have.
        ASSERT_TRUE(GetFileVersionInfoW(u"ZRTSTMOD.DLL", 0, cut, small.data()));
        LPVOID value = nullptr;
        UINT len = 0;
        VerQueryValueW(small.data(), u"\\StringFileInfo\\040904B0\\ProductName", &value, &len);
        VerQueryValueW(small.data(), u"\\VarFileInfo\\Translation", &value, &len);
        // A failed query leaves value and len alone, so value is still null here if neither path
        // was found.
        if (value) {
            EXPECT_LE(static_cast<uint8_t*>(value) + len, small.data() + cut);
        }
    }
}

TEST_F(VersionTest, ByTheFileNameTheModuleReports) {
    // A module from the build folder names itself in the system directory; that name finds it.
    HMODULE m = LoadLibraryW(u"ZRTSTMOD.DLL");
    ASSERT_NE(m, nullptr);
    WCHAR path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(m, path, MAX_PATH), 0u);
    // The handle pointer is optional, so null is accepted.
    EXPECT_EQ(GetFileVersionInfoSizeW(path, nullptr), info_.size());
    FreeLibrary(m);
}

TEST_F(VersionTest, ModulesWithoutVersionInformation) {
    DWORD handle = 0;
    // Clearing the last error first shows that the code checked below was set by this call and not
    // left by an earlier one.
    SetLastError(0);
    EXPECT_EQ(GetFileVersionInfoSizeW(u"ZRTSTRES.DLL", &handle), 0u);  // resources, but no version
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND));
    SetLastError(0);
    EXPECT_EQ(GetFileVersionInfoSizeW(u"NOSUCH.DLL", &handle), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    std::vector<uint8_t> buf(64);
    EXPECT_FALSE(GetFileVersionInfoW(u"ZRTSTRES.DLL", 0, 64, buf.data()));
    SetLastError(0);
    // A block header is three 16-bit words, 6 bytes; a smaller buffer is refused before the module
    // is even opened.
    EXPECT_FALSE(GetFileVersionInfoW(u"ZRTSTMOD.DLL", 0, 5, buf.data()));  // not even a header
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}

}  // namespace
