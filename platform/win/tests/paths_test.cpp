/*
 * Checks how Windows-style paths become real paths below a per-test root folder, and what the
 * Win32 calls for folders, environment strings and tokens answer. RootTest supplies that root:
 * RootDir() is the real folder, while helpers such as WriteText and Exists take Windows paths and
 * work below it. The first tests call ZrResolvePath directly; later ones see its rules through
 * calls such as CreateFileW and GetFileAttributesW. Sizes are compared as exact numbers, because
 * these calls differ in whether they count the terminator. The last tests turn to RootTest itself:
 * copying folders, linking modules and starting from a new root.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "zr/testing.h"

namespace {

using zr::test::RootTest;
using zr::test::Utf8;

class Paths : public RootTest {};

// A drive letter becomes an upper-case first folder under the root, and the rest is resolved name
// by name. "C:\WINDOWS\.\SYSTEM32\..\new.ini" drops the dot, lets ".." cancel SYSTEM32 and ends as
// /C/WINDOWS/new.ini. The target need not exist, so success says nothing about a file being there.
TEST_F(Paths, ResolvesUnderTheDriveFolder) {
    struct Case {
        const char16_t* windows;
        const char* real;  // relative to the root
    };
    const Case cases[] = {
        {u"C:\\WINDOWS\\win.ini", "/C/WINDOWS/win.ini"},
        {u"c:/windows/SYSTEM32/x.dat", "/C/WINDOWS/SYSTEM32/x.dat"},  // existing names keep their case
        {u"C:\\WINDOWS\\.\\SYSTEM32\\..\\new.ini", "/C/WINDOWS/new.ini"},
        {u"C:\\WINDOWS\\NewFolder\\Deeper\\a.txt", "/C/WINDOWS/NewFolder/Deeper/a.txt"},  // new names as given
        {u"C:\\WINDOWS\\\\SYSTEM32\\", "/C/WINDOWS/SYSTEM32"},
        {u"\\SystemRoot\\System32\\ZR.cah", "/C/WINDOWS/SYSTEM32/ZR.cah"},
        {u"relative.txt", "/C/WINDOWS/SYSTEM32/relative.txt"},  // the current directory
        {u"\\top.txt", "/C/top.txt"},
        {u"D:\\data\\x", "/D/data/x"},
        {u"C:\\WINDOWS\\trailing. ", "/C/WINDOWS/trailing"},
        {u"\\\\?\\C:\\WINDOWS\\long.txt", "/C/WINDOWS/long.txt"},
    };
    for (const Case& c : cases) {
        std::string real;
        ASSERT_TRUE(ZrResolvePath(c.windows, real)) << Utf8(c.windows);
        EXPECT_EQ(real, RootDir() + c.real) << Utf8(c.windows);
    }
}

// The spelling on disk wins over the caller's, so each file has to be written before its path is
// resolved; a name not found would come back as typed.
TEST_F(Paths, FindsExistingNamesInAnyCase) {
    WriteText(u"C:\\WINDOWS\\SYSTEM32\\spool\\drivers\\w32x86\\3\\ZRVA.DAT", "x");
    std::string real;
    ASSERT_TRUE(ZrResolvePath(u"c:\\windows\\system32\\SPOOL\\Drivers\\W32X86\\3\\zrva.dat", real));
    EXPECT_EQ(real, RootDir() + "/C/WINDOWS/SYSTEM32/spool/drivers/w32x86/3/ZRVA.DAT");
    // Latin letters beyond ASCII fold too.
    WriteText(u"C:\\Caf\u00e9\\\u00c5r.txt", "x");
    ASSERT_TRUE(ZrResolvePath(u"C:\\CAF\u00c9\\\u00e5R.TXT", real));
    // Real names are UTF-8: C3 A9 is the small e with acute accent, C3 85 the capital A with ring.
    EXPECT_EQ(real, RootDir() + "/C/Caf\xC3\xA9/\xC3\x85r.txt");
}

// ".." may cancel folders below the drive but not the drive itself. From the current directory
// C:\WINDOWS\SYSTEM32 two steps up reach C:\, so "..\..\..\.." already fails at the third.
TEST_F(Paths, RefusesPathsThatLeaveTheRoot) {
    struct Case {
        const char16_t* windows;
        DWORD error;
    };
    const Case cases[] = {
        {u"C:\\..\\secret", ERROR_ACCESS_DENIED},
        {u"C:\\WINDOWS\\..\\..\\etc\\passwd", ERROR_ACCESS_DENIED},
        {u"..\\..\\..\\..", ERROR_ACCESS_DENIED},
        {u"\\\\server\\share\\file", ERROR_BAD_NETPATH},
        {u"\\\\.\\PIPE\\x", ERROR_BAD_NETPATH},
        {u"\\\\?\\usb#vid_1234#1#{guid}", ERROR_BAD_NETPATH},
        {u"\\\\?\\UNC\\server\\share", ERROR_BAD_NETPATH},
        {u"C:\\WINDOWS\\a<b", ERROR_INVALID_NAME},
        {u"C:\\WINDOWS\\a|b", ERROR_INVALID_NAME},
    };
    for (const Case& c : cases) {
        // The preset text shows that a refused path leaves the output string untouched.
        std::string real = "unchanged";
        // Clears the code left by the previous row, which could otherwise satisfy the check if
        // this call set none.
        SetLastError(0);
        EXPECT_FALSE(ZrResolvePath(c.windows, real)) << Utf8(c.windows);
        EXPECT_EQ(GetLastError(), c.error) << Utf8(c.windows);
        EXPECT_EQ(real, "unchanged");
    }
    EXPECT_EQ(CreateFileW(u"C:\\..\\escape.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(RootDir()).parent_path() / "escape.txt"));
}

TEST_F(Paths, FixedFoldersExistAndAnswerWithWindowsSizes) {
    WCHAR buf[MAX_PATH];
    // On success the count leaves out the terminator: "C:\WINDOWS" is 10. The null query further
    // down answers 11, the room needed with it.
    EXPECT_EQ(GetWindowsDirectoryW(buf, MAX_PATH), 10u);
    EXPECT_EQ(std::u16string(buf), u"C:\\WINDOWS");
    EXPECT_EQ(GetSystemDirectoryW(buf, MAX_PATH), 19u);
    EXPECT_EQ(std::u16string(buf), u"C:\\WINDOWS\\SYSTEM32");
    // Too small: the size needed with the terminator, nothing copied.
    buf[0] = u'#';
    EXPECT_EQ(GetSystemDirectoryW(buf, 19), 20u);
    EXPECT_EQ(buf[0], u'#');
    EXPECT_EQ(GetWindowsDirectoryW(nullptr, 0), 11u);
    // The size comes before the buffer here, and the closing backslash is part of the 16
    // characters.
    EXPECT_EQ(GetTempPathW(MAX_PATH, buf), 16u);
    EXPECT_EQ(std::u16string(buf), u"C:\\WINDOWS\\TEMP\\");

    // This call counts the terminator both when asked for the size and when it fills the buffer:
    // 40 characters plus one.
    DWORD need = ZrGetPrinterDriverDirectory(nullptr, 0);
    EXPECT_EQ(need, 41u);
    EXPECT_EQ(ZrGetPrinterDriverDirectory(buf, MAX_PATH), 41u);
    EXPECT_EQ(std::u16string(buf), DriverDir());

    for (const char16_t* dir : {u"C:\\WINDOWS\\SYSTEM32", u"C:\\WINDOWS\\SYSTEM32\\spool\\drivers\\w32x86\\2",
                                u"C:\\WINDOWS\\SYSTEM32\\spool\\drivers\\w32x86\\3", u"C:\\WINDOWS\\TEMP"})
        EXPECT_EQ(GetFileAttributesW(dir), (DWORD)FILE_ATTRIBUTE_DIRECTORY) << Utf8(dir);
}

TEST_F(Paths, CurrentDirectoryAndFullPaths) {
    WCHAR buf[MAX_PATH];
    EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, buf), 19u);
    EXPECT_EQ(std::u16string(buf), u"C:\\WINDOWS\\SYSTEM32");
    // Later relative names build on this folder. "sub\..\file.ini" gives "C:\windows\file.ini":
    // the drive letter is raised, the folder keeps the case given here.
    EXPECT_TRUE(SetCurrentDirectoryW(u"c:\\windows\\"));
    LPWSTR part = nullptr;
    EXPECT_EQ(GetFullPathNameW(u"sub\\..\\file.ini", MAX_PATH, buf, &part), 19u);
    EXPECT_EQ(std::u16string(buf), u"C:\\windows\\file.ini");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(std::u16string(part), u"file.ini");
    // A path ending in a separator has no file part, so the pointer set by the call before must be
    // reset to null.
    EXPECT_EQ(GetFullPathNameW(u"C:/a/b/", MAX_PATH, buf, &part), 7u);
    EXPECT_EQ(std::u16string(buf), u"C:\\a\\b\\");
    EXPECT_EQ(part, nullptr);
    EXPECT_EQ(GetFullPathNameW(u"x.ini", 5, buf, nullptr), 17u);  // "C:\windows\x.ini" with terminator

    EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\NoSuchFolder"));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST_F(Paths, EnvironmentStrings) {
    WCHAR buf[MAX_PATH];
    // Unknown names stay with their percent signs, and so does a percent sign without a partner.
    DWORD n = ExpandEnvironmentStringsW(u"%SystemRoot%\\x;%windir%;%NoSuchVar%;50%", buf, MAX_PATH);
    std::u16string want = u"C:\\WINDOWS\\x;C:\\WINDOWS;%NoSuchVar%;50%";
    EXPECT_EQ(std::u16string(buf), want);
    EXPECT_EQ(n, want.size() + 1);
    buf[0] = u'#';
    EXPECT_EQ(ExpandEnvironmentStringsW(u"%SYSTEMROOT%", buf, 5), 11u);
    EXPECT_EQ(buf[0], u'#');
    ExpandEnvironmentStringsW(u"%USERPROFILE%", buf, MAX_PATH);
    EXPECT_EQ(std::u16string(buf), ProfileDir());
}

TEST_F(Paths, TokenAndProfileFolder) {
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD size = 0;
    // The first call fails on purpose to learn the size, which includes the terminator.
    EXPECT_FALSE(GetUserProfileDirectoryW(token, nullptr, &size));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    std::u16string dir(size, u'\0');
    ASSERT_TRUE(GetUserProfileDirectoryW(token, dir.data(), &size));
    // Drops the terminator from the string's length, so that size() counts characters of the path.
    dir.resize(size - 1);
    EXPECT_EQ(dir.rfind(u"C:\\Documents and Settings\\", 0), 0u);
    // The prefix is 26 characters long, so a longer path proves that a user's folder name follows
    // it.
    EXPECT_GT(dir.size(), 26u);
    EXPECT_EQ(GetFileAttributesW(dir.c_str()), (DWORD)FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(CloseHandle(token));
    EXPECT_FALSE(GetUserProfileDirectoryW(token, dir.data(), &size));  // stale token
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);

    HANDLE thread = nullptr;
    EXPECT_FALSE(OpenThreadToken(ZR_CURRENT_THREAD_HANDLE, TOKEN_QUERY, TRUE, &thread));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_TOKEN);
    // Switches the process token off, so opening it fails just as the thread token did. It must be
    // on again before the privilege checks.
    ZrSetAccessToken(FALSE);
    EXPECT_FALSE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_TOKEN);

    ZrSetAccessToken(TRUE);
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    TOKEN_PRIVILEGES enable{1, {{{0, 0}, SE_PRIVILEGE_ENABLED}}};
    ASSERT_TRUE(LookupPrivilegeValueW(nullptr, SE_TAKE_OWNERSHIP_NAME, &enable.Privileges[0].Luid));
    EXPECT_EQ(enable.Privileges[0].Luid.LowPart, 9u);
    TOKEN_PRIVILEGES previous{};
    DWORD length = 0;
    // The old state goes into previous, and passing that back below undoes the change.
    ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &enable, sizeof previous, &previous, &length));
    EXPECT_TRUE(ZrPrivilegeEnabled(SE_TAKE_OWNERSHIP_NAME));
    ASSERT_EQ(previous.PrivilegeCount, 1u);
    EXPECT_EQ(previous.Privileges[0].Attributes, 0u);  // it was off before
    ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &previous, 0, nullptr, nullptr));
    EXPECT_FALSE(ZrPrivilegeEnabled(SE_TAKE_OWNERSHIP_NAME));
    LUID luid;
    EXPECT_FALSE(LookupPrivilegeValueW(nullptr, u"SeNoSuchPrivilege", &luid));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_SUCH_PRIVILEGE);
    CloseHandle(token);

    WCHAR path[MAX_PATH];
    // The order matters: without the create flag an absent folder is a failure, while the next
    // call creates it and would hide that.
    EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_LOCAL_APPDATA, FALSE));
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_LOCAL_APPDATA, TRUE));
    EXPECT_EQ(std::u16string(path), ProfileDir() + u"\\Local Settings\\Application Data");
    EXPECT_EQ(GetFileAttributesW(path), (DWORD)FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

namespace {

using zr::test::RootTest;

class Fixture : public RootTest {};

TEST_F(Fixture, CopiesRealFoldersAndLinksModules) {
    std::string source = RootDir() + "/outside";
    std::filesystem::create_directories(source + "/Sub");
    { std::ofstream(source + "/ZRVA.DAT") << "[Common]\r\n"; }
    { std::ofstream(source + "/Sub/x.ini") << "x"; }
    // Takes a real folder as source and a Windows folder as target. The source lies under the root
    // but beside the drive folders, so no Windows path from the drives names it.
    CopyFolder(source, DriverDir() + u"\\3");
    EXPECT_EQ(ReadText(u"C:\\WINDOWS\\SYSTEM32\\SPOOL\\DRIVERS\\W32X86\\3\\zrva.dat"),
              std::optional<std::string>("[Common]\r\n"));
    EXPECT_TRUE(Exists(DriverDir() + u"\\3\\Sub\\X.INI"));

    LinkModule("libzrplatform.so", SystemDir());
    HANDLE h = CreateFileW(u"C:\\WINDOWS\\SYSTEM32\\LIBZRPLATFORM.SO", GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char magic[4] = {};
    DWORD n = 0;
    EXPECT_TRUE(ReadFile(h, magic, 4, &n, nullptr));
    // The literal is split because E is a hexadecimal digit and would be read as part of the \x7f
    // escape.
    EXPECT_EQ(std::string(magic, 4), "\x7f" "ELF");
    CloseHandle(h);
}

TEST_F(Fixture, EachTestHasItsOwnEmptyRoot) {
    // Outlives a single run of the test, so a repeat in the same process compares its root with
    // the last one. On the first run it is empty.
    static std::string previous;
    EXPECT_NE(RootDir(), previous);
    previous = RootDir();
    EXPECT_FALSE(Exists(u"C:\\WINDOWS\\marker.txt"));
    WriteText(u"C:\\WINDOWS\\marker.txt", "x");
    EXPECT_EQ(std::string(ZrGetRoot()), RootDir());
}

// Pairs with the test above: both leave the same marker, so in one process whichever runs second
// would find it if the root were shared.
TEST_F(Fixture, EachTestHasItsOwnEmptyRootAgain) {
    EXPECT_FALSE(Exists(u"C:\\WINDOWS\\marker.txt"));
    WriteText(u"C:\\WINDOWS\\marker.txt", "x");
}

}  // namespace
