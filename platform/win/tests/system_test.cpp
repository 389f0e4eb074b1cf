/*
 * Checks what programs are told about the machine they run on: Windows version, locales, computer
 * and user names, and the time. Most tests set a value through a Zr call and read it back through
 * the Windows functions; the locale table and the file time conversions are compared with fixed
 * values. The settings outlive a single call, so the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "zr/error.h"
#include "zr/strings.h"
#include "zr/system.h"

namespace {

class MachineFacts : public ::testing::Test {
protected:
    // The reset before a test drops what code outside this fixture may have set, and the one after
    // it keeps a test's values from reaching others.
    void SetUp() override { ZrResetMachine(); }
    void TearDown() override { ZrResetMachine(); }
};

// A return of 0 means failure and leaves nothing to read in the buffer, so a marker text takes its
// place and shows up plainly in a failed comparison.
std::u16string Info(LCID lcid, LCTYPE type) {
    WCHAR buf[80];
    int n = GetLocaleInfoW(lcid, type, buf, 80);
    return n ? std::u16string(buf) : u"<fail>";
}

// GetVersion packs the major version into the lowest byte, the minor into the next and, on NT, the
// build into the high word. For 5.1 build 2600 that is 0x0A28 for the build and 0x0105 below it.
// The Windows 98 row has the top bit set instead and carries no build.
TEST_F(MachineFacts, VersionsAsTestsSetThem) {
    struct Case {
        DWORD major, minor, build, platform;
        const char16_t* csd;
        DWORD getVersion;
    };
    const Case cases[] = {
        {4, 0, 1381, VER_PLATFORM_WIN32_NT, u"Service Pack 6", 0x05650004},
        {5, 0, 2195, VER_PLATFORM_WIN32_NT, u"Service Pack 4", 0x08930005},
        {5, 1, 2600, VER_PLATFORM_WIN32_NT, u"Service Pack 2", 0x0A280105},
        {4, 10, 2222, VER_PLATFORM_WIN32_WINDOWS, u" A ", 0x80000A04},
    };
    for (const Case& c : cases) {
        ZrSetWindowsVersion(c.major, c.minor, c.build, c.platform, c.csd);
        OSVERSIONINFOEXW ex{};
        // The size field tells GetVersionExW which of the two structures it was given, so it must
        // be set before the cast pointer is passed.
        ex.dwOSVersionInfoSize = sizeof ex;
        ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
        EXPECT_EQ(ex.dwMajorVersion, c.major);
        EXPECT_EQ(ex.dwMinorVersion, c.minor);
        EXPECT_EQ(ex.dwPlatformId, c.platform);
        // Only the low word is compared, because Windows 9x uses the high word of this field for
        // the version number.
        EXPECT_EQ(ex.dwBuildNumber & 0xFFFF, c.build);
        EXPECT_EQ(std::u16string(ex.szCSDVersion), std::u16string(c.csd));
        EXPECT_EQ(GetVersion(), c.getVersion);
        if (c.platform == VER_PLATFORM_WIN32_NT) {
            // "Service Pack " is 13 characters long, so index 13 is the digit: '6' minus '0' gives
            // 6. This holds for one-digit service packs, as in the table.
            EXPECT_EQ(ex.wServicePackMajor, WORD(c.csd[13] - u'0'));
        }
    }
    OSVERSIONINFOW small{};
    // 20 bytes cover just the five DWORDs in front of the service pack text, which is neither
    // structure's size, so the call is refused.
    small.dwOSVersionInfoSize = 20;
    EXPECT_FALSE(GetVersionExW(&small));
    OSVERSIONINFOW plain{};
    plain.dwOSVersionInfoSize = sizeof plain;
    EXPECT_TRUE(GetVersionExW(&plain));
}

// Numbers such as the country code and the code page come back as text too. Rows of one language
// can differ in a single column: 1034 and 3082 are both Spanish but ESP and ESN, and the two
// Chinese rows have different code pages.
TEST_F(MachineFacts, LocaleTable) {
    struct Case {
        LCID lcid;
        const char16_t* abbrev;
        const char16_t* country;
        const char16_t* measure;
        const char16_t* language;
        const char16_t* ansi;
    };
    const Case cases[] = {
        {1033, u"ENU", u"1", u"1", u"English", u"1252"},
        {1041, u"JPN", u"81", u"0", u"Japanese", u"932"},
        {1031, u"DEU", u"49", u"0", u"German", u"1252"},
        {1036, u"FRA", u"33", u"0", u"French", u"1252"},
        {1040, u"ITA", u"39", u"0", u"Italian", u"1252"},
        {1034, u"ESP", u"34", u"0", u"Spanish", u"1252"},
        {3082, u"ESN", u"34", u"0", u"Spanish", u"1252"},
        {2057, u"ENG", u"44", u"0", u"English", u"1252"},
        {1043, u"NLD", u"31", u"0", u"Dutch", u"1252"},
        {2052, u"CHS", u"86", u"0", u"Chinese", u"936"},
        {1028, u"CHT", u"886", u"0", u"Chinese", u"950"},
        {1042, u"KOR", u"82", u"0", u"Korean", u"949"},
    };
    for (const Case& c : cases) {
        // Adds the locale id to a failure message, as all rows share the same checks.
        SCOPED_TRACE(c.lcid);
        EXPECT_EQ(Info(c.lcid, LOCALE_SABBREVLANGNAME), c.abbrev);
        EXPECT_EQ(Info(c.lcid, LOCALE_ICOUNTRY), c.country);
        EXPECT_EQ(Info(c.lcid, LOCALE_IMEASURE), c.measure);
        EXPECT_EQ(Info(c.lcid, LOCALE_SENGLANGUAGE), c.language);
        EXPECT_EQ(Info(c.lcid, LOCALE_IDEFAULTANSICODEPAGE), c.ansi);
    }
}

TEST_F(MachineFacts, LocaleInfoSizesAndErrors) {
    // With a size of 0 nothing is written and the needed size is returned, terminator included:
    // three letters and one make 4.
    EXPECT_EQ(GetLocaleInfoW(1041, LOCALE_SABBREVLANGNAME, nullptr, 0), 4);
    // Room for the three letters but not for the terminator, which counts as too small.
    WCHAR small[3];
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoW(1041, LOCALE_SABBREVLANGNAME, small, 3), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(GetLocaleInfoW(0x0999, LOCALE_SABBREVLANGNAME, small, 3), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetLocaleInfoW(1033, 0x7777, small, 3), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);

    DWORD number = 0;
    // With LOCALE_RETURN_NUMBER a DWORD is written into the buffer, but sizes are still counted in
    // WCHARs: 4 bytes are 2 of them.
    EXPECT_EQ(GetLocaleInfoW(1041, LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&number), 2), 2);
    EXPECT_EQ(number, 81u);
    EXPECT_EQ(Info(1041 | (1u << 16), LOCALE_SABBREVLANGNAME), u"JPN") << "sort id ignored";
    // The neutral id has only the primary language, 0x11, and resolves to the default Japanese
    // locale, 0x0411 or 1041.
    EXPECT_EQ(Info(MAKELANGID(LANG_JAPANESE, SUBLANG_NEUTRAL), LOCALE_SABBREVLANGNAME), u"JPN");
    char narrow[8];
    EXPECT_EQ(GetLocaleInfoA(1031, LOCALE_SABBREVLANGNAME, narrow, 8), 4);
    EXPECT_STREQ(narrow, "DEU");
}

// The two locales are set to different values to show who follows which: the UI language and the
// thread's locale follow the user, the ANSI code page the system, so Japanese gives 932.
TEST_F(MachineFacts, UserAndSystemLocales) {
    EXPECT_EQ(GetUserDefaultLCID(), 1033u);
    ZrSetUserLCID(1031);
    ZrSetSystemLCID(1041);
    EXPECT_EQ(GetUserDefaultLCID(), 1031u);
    EXPECT_EQ(GetUserDefaultLangID(), 1031);
    EXPECT_EQ(GetUserDefaultUILanguage(), 1031);
    EXPECT_EQ(GetSystemDefaultLCID(), 1041u);
    EXPECT_EQ(GetSystemDefaultLangID(), 1041);
    EXPECT_EQ(GetThreadLocale(), 1031u);
    EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SABBREVLANGNAME), u"DEU");
    EXPECT_EQ(Info(LOCALE_SYSTEM_DEFAULT, LOCALE_SABBREVLANGNAME), u"JPN");
    EXPECT_EQ(GetACP(), 932u);
}

// A locale set on one thread leaves a new thread at the user default of 1033, and a refused id
// leaves the earlier choice in place.
TEST_F(MachineFacts, ThreadLocaleIsPerThread) {
    ASSERT_TRUE(SetThreadLocale(1041));
    EXPECT_EQ(GetThreadLocale(), 1041u);
    LCID other = 0;
    std::thread([&] { other = GetThreadLocale(); }).join();
    EXPECT_EQ(other, 1033u);
    SetLastError(0);
    EXPECT_FALSE(SetThreadLocale(0x0999));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetThreadLocale(), 1041u);
    ZrResetMachine();
    EXPECT_EQ(GetThreadLocale(), 1033u) << "a reset drops the thread's locale";
}

// On success the computer name's length leaves out the terminator and the user name's includes it.
// On failure both give the size needed with it: 10 for PRINTHOST and 7 for Tanaka. The error codes
// differ as well.
TEST_F(MachineFacts, ComputerAndUserNames) {
    ZrSetComputerName(u"PRINTHOST");
    ZrSetUserName(u"Tanaka");
    WCHAR buf[32];
    DWORD n = 32;
    ASSERT_TRUE(GetComputerNameW(buf, &n));
    EXPECT_EQ(std::u16string(buf), u"PRINTHOST");
    EXPECT_EQ(n, 9u) << "computer name length without the terminator";
    n = 32;
    ASSERT_TRUE(GetUserNameW(buf, &n));
    EXPECT_EQ(std::u16string(buf), u"Tanaka");
    EXPECT_EQ(n, 7u) << "user name length with the terminator";

    n = 9;  // one short for the terminator
    SetLastError(0);
    EXPECT_FALSE(GetComputerNameW(buf, &n));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(n, 10u);
    n = 3;
    EXPECT_FALSE(GetUserNameW(buf, &n));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(n, 7u);

    char narrow[16];
    n = 16;
    ASSERT_TRUE(GetUserNameA(narrow, &n));
    EXPECT_STREQ(narrow, "Tanaka");
}

// The day of the week is left at 0 in the input and must be worked out from the date.
TEST_F(MachineFacts, FrozenClock) {
    SYSTEMTIME set{};
    set.wYear = 2026;
    set.wMonth = 12;
    set.wDay = 18;
    set.wHour = 9;
    set.wMinute = 5;
    set.wSecond = 7;
    set.wMilliseconds = 250;
    ZrSetLocalTime(&set);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_EQ(now.wYear, 2026);
    EXPECT_EQ(now.wMonth, 12);
    EXPECT_EQ(now.wDay, 18);
    EXPECT_EQ(now.wDayOfWeek, 5) << "2026-12-18 is a Friday";
    EXPECT_EQ(now.wHour, 9);
    EXPECT_EQ(now.wMinute, 5);
    EXPECT_EQ(now.wSecond, 7);
    EXPECT_EQ(now.wMilliseconds, 250);
    SYSTEMTIME utc{};
    GetSystemTime(&utc);
    // While the clock is frozen, UTC shows the same hour as local time.
    EXPECT_EQ(utc.wHour, 9);
    // A null pointer lets the clock run again.
    ZrSetLocalTime(nullptr);
    GetLocalTime(&now);
    EXPECT_GE(now.wYear, 2024);
}

// File times count 100 ns steps from the start of 1601, so a millisecond is 10000 of them: the 999
// ms of the leap day row end its count in 9990000. Each row goes there and back.
TEST_F(MachineFacts, FileTimeConversions) {
    struct Case {
        WORD year, month, day, hour, minute, second, ms, dow;
        uint64_t ticks;
    };
    const Case cases[] = {
        {1601, 1, 1, 0, 0, 0, 0, 1, 0},
        {1970, 1, 1, 0, 0, 0, 0, 4, 116444736000000000ull},
        {2000, 2, 29, 23, 59, 59, 999, 2, 125963423999990000ull},
    };
    for (const Case& c : cases) {
        // The third member is the day of the week. It is passed as 0 and checked on the way back,
        // where it must come from the date.
        SYSTEMTIME st{c.year, c.month, 0, c.day, c.hour, c.minute, c.second, c.ms};
        FILETIME ft{};
        ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
        EXPECT_EQ((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, c.ticks);
        SYSTEMTIME back{};
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        EXPECT_EQ(back.wYear, c.year);
        EXPECT_EQ(back.wMonth, c.month);
        EXPECT_EQ(back.wDay, c.day);
        EXPECT_EQ(back.wDayOfWeek, c.dow);
        EXPECT_EQ(back.wMilliseconds, c.ms);
    }
    SYSTEMTIME bad{2001, 2, 0, 29, 0, 0, 0, 0};  // not a leap year
    FILETIME ft{};
    EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
    // The low half comes first, so this sets the top bit of the 64-bit count, a value that is
    // refused.
    FILETIME huge{0, 0x80000000u};
    SYSTEMTIME st{};
    EXPECT_FALSE(FileTimeToSystemTime(&huge, &st));
}

}  // namespace
