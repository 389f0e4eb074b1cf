// KERNEL32.DLL as a module: found by name or in the system directory, always loaded, and
// answering GetDiskFreeSpaceExW through GetProcAddress as callers look it up at run time.
#include <gtest/gtest.h>

#include <string>

#include "zr/testing.h"
#include "zrwin.h"

namespace {

using Kernel32Test = zr::test::RootTest;
using DiskFree = BOOL (*)(LPCWSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);

TEST_F(Kernel32Test, EveryNameOfItGivesTheOneLoadedModule) {
    HMODULE loaded = LoadLibraryW(u"KERNEL32.DLL");
    ASSERT_NE(loaded, nullptr);
    const std::u16string full = SystemDir() + u"\\kernel32.dll";
    for (LPCWSTR name : {u"kernel32", u"KERNEL32.DLL", full.c_str()}) {
        EXPECT_EQ(GetModuleHandleW(name), loaded);
        HMODULE again = LoadLibraryW(name);
        EXPECT_EQ(again, loaded);
        EXPECT_TRUE(FreeLibrary(again));
    }
    EXPECT_TRUE(FreeLibrary(loaded));
    // Freed as often as loaded, it is still there: every process keeps it.
    EXPECT_EQ(GetModuleHandleW(u"KERNEL32.DLL"), loaded);
    char16_t path[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(loaded, reinterpret_cast<LPWSTR>(path), MAX_PATH), 0u);
    EXPECT_EQ(std::u16string(path), SystemDir() + u"\\KERNEL32.DLL");
    // A file of that name elsewhere is no system module.
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(u"C:\\ELSEWHERE\\KERNEL32.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    // Only by name as data file: its resources are not there.
    EXPECT_EQ(LoadLibraryExW(u"KERNEL32.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
}

TEST_F(Kernel32Test, GetDiskFreeSpaceExWLookedUpAtRunTimeReportsTheDisk) {
    HMODULE k = GetModuleHandleW(u"KERNEL32.DLL");
    ASSERT_NE(k, nullptr);
    auto diskFree = ZrProc<DiskFree>(GetProcAddress(k, "GetDiskFreeSpaceExW"));
    ASSERT_NE(diskFree, nullptr);
    ZrSetDiskFreeSpace(50ull << 20);
    ULARGE_INTEGER caller{}, total{}, all{};
    EXPECT_TRUE(diskFree(u"C:\\WINDOWS\\SYSTEM32\\spool\\PRINTERS", &caller, &total, &all));
    EXPECT_EQ(all.QuadPart, 50ull << 20);
    EXPECT_FALSE(diskFree(u"C:\\NoSuchFolder", &caller, nullptr, nullptr));
    ZrSetDiskFreeSpace(~0ull);

    for (LPCSTR missing : {LPCSTR("GetDiskFreeSpaceW"), LPCSTR("getdiskfreespaceexw"), LPCSTR(MAKEINTRESOURCEA(1))}) {
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(k, missing), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    }
}

}  // namespace
