// Machine facts: Windows version, locales, names and the clock, all settable from tests.
#include <array>
#include <ctime>
#include <mutex>
#include <sys/time.h>

#include "zr/error.h"
#include "zr/memory.h"
#include "zr/strings.h"
#include "zr/system.h"

namespace {

// One locale's answers for LocaleText. The text fields point at string literals, so a row owns
// nothing and may be shared by all threads. Every lcid in the table has a zero sort id, which is
// why callers cut an LCID down to its LANGID before they look it up.
struct LocaleRow {
    LCID lcid;
    const char16_t* abbrevLang;  // LOCALE_SABBREVLANGNAME
    const char16_t* engLang;     // LOCALE_SENGLANGUAGE
    const char16_t* language;    // LOCALE_SLANGUAGE
    const char16_t* country;     // LOCALE_SENGCOUNTRY / LOCALE_SCOUNTRY
    const char16_t* abbrevCtry;  // LOCALE_SABBREVCTRYNAME
    const char16_t* iso639;
    const char16_t* iso3166;
    DWORD countryCode;  // LOCALE_ICOUNTRY
    DWORD measure;      // LOCALE_IMEASURE: 0 metric, 1 U.S.
    DWORD ansiCp;
    DWORD oemCp;
    const char16_t* list;
    const char16_t* decimal;
    const char16_t* thousand;
};

// The array size is written out, so a new row needs the count raised too; a count larger than the
// rows would leave zeroed rows whose lcid is 0 and whose texts are null. Rows with a comma as
// decimal sign use a semicolon as list separator, so the two never clash within a row.
constexpr std::array<LocaleRow, 14> kLocales{{
    {1033, u"ENU", u"English", u"English (United States)", u"United States", u"USA", u"en", u"US", 1, 1, 1252, 437, u",", u".", u","},
    {1041, u"JPN", u"Japanese", u"Japanese", u"Japan", u"JPN", u"ja", u"JP", 81, 0, 932, 932, u",", u".", u","},
    {1031, u"DEU", u"German", u"German (Germany)", u"Germany", u"DEU", u"de", u"DE", 49, 0, 1252, 850, u";", u",", u"."},
    {1036, u"FRA", u"French", u"French (France)", u"France", u"FRA", u"fr", u"FR", 33, 0, 1252, 850, u";", u",", u"\u00A0"},
    {1040, u"ITA", u"Italian", u"Italian (Italy)", u"Italy", u"ITA", u"it", u"IT", 39, 0, 1252, 850, u";", u",", u"."},
    {1034, u"ESP", u"Spanish", u"Spanish (Traditional Sort)", u"Spain", u"ESP", u"es", u"ES", 34, 0, 1252, 850, u";", u",", u"."},
    {3082, u"ESN", u"Spanish", u"Spanish (International Sort)", u"Spain", u"ESP", u"es", u"ES", 34, 0, 1252, 850, u";", u",", u"."},
    {2057, u"ENG", u"English", u"English (United Kingdom)", u"United Kingdom", u"GBR", u"en", u"GB", 44, 0, 1252, 850, u",", u".", u","},
    {1043, u"NLD", u"Dutch", u"Dutch (Netherlands)", u"Netherlands", u"NLD", u"nl", u"NL", 31, 0, 1252, 850, u";", u",", u"."},
    {1046, u"PTB", u"Portuguese", u"Portuguese (Brazil)", u"Brazil", u"BRA", u"pt", u"BR", 55, 0, 1252, 850, u";", u",", u"."},
    {2052, u"CHS", u"Chinese", u"Chinese (PRC)", u"People's Republic of China", u"CHN", u"zh", u"CN", 86, 0, 936, 936, u",", u".", u","},
    {1028, u"CHT", u"Chinese", u"Chinese (Taiwan)", u"Taiwan", u"TWN", u"zh", u"TW", 886, 0, 950, 950, u",", u".", u","},
    {1042, u"KOR", u"Korean", u"Korean", u"Korea", u"KOR", u"ko", u"KR", 82, 0, 949, 949, u",", u".", u","},
    {4105, u"ENC", u"English", u"English (Canada)", u"Canada", u"CAN", u"en", u"CA", 2, 0, 1252, 850, u",", u".", u","},
}};

// Matches the whole LCID exactly, so an id with a sort id in its high word finds nothing. The
// result points into the constant table and stays valid for the life of the process.
const LocaleRow* FindLocale(LCID lcid) {
    for (const LocaleRow& r : kLocales) {
        if (r.lcid == lcid) return &r;
    }
    return nullptr;
}

// The member defaults are the reset state: ZrResetMachine simply assigns a fresh Machine. While
// frozen is true, clock holds the time that NowTicks reports.
struct Machine {
    DWORD major = 5, minor = 1, build = 2600, platform = VER_PLATFORM_WIN32_NT;
    char16_t csd[128] = u"Service Pack 2";
    LCID userLcid = 1033;
    LCID systemLcid = 1033;
    char16_t computer[MAX_COMPUTERNAME_LENGTH + 1] = u"ZRHOST";
    char16_t user[UNLEN + 1] = u"zruser";
    bool frozen = false;
    SYSTEMTIME clock{};
};

// Guards gMachine and gEpoch. It is not recursive, so code that holds it must not call Snapshot or
// a getter built on Snapshot.
std::mutex gLock;
Machine gMachine;
// Bumped by ZrResetMachine and ZrSetUserLCID so that threads drop a thread locale set earlier.
unsigned gEpoch = 1;
// Zero means that this thread has set no locale. Because tEpoch starts at 0 and gEpoch at 1, a new
// thread falls back to the user locale.
thread_local LCID tThreadLocale = 0;
thread_local unsigned tEpoch = 0;

// Returns a copy made under the lock, so a caller sees fields from one moment even when a setter
// runs in between, and can hand out its strings without holding the lock.
Machine Snapshot() {
    std::lock_guard<std::mutex> g(gLock);
    return gMachine;
}

// Stores a null source as an empty string and cuts a long one to N - 1 characters plus the
// terminator. N comes from the array type, so it can't disagree with the destination.
template <size_t N>
void CopyName(char16_t (&dst)[N], LPCWSTR src) {
    lstrcpynW(dst, src ? src : u"", int(N));
}

}  // namespace

// ---- version ----

ZRAPI BOOL GetVersionExW(LPOSVERSIONINFOW info) {
    // The caller must set the size field first, since it tells which of the two structures the
    // memory holds. Any other size fails before anything is written.
    if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) && info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    Machine m = Snapshot();
    info->dwMajorVersion = m.major;
    info->dwMinorVersion = m.minor;
    // The 9x family keeps major and minor in the high word of the build number.
    info->dwBuildNumber = m.platform == VER_PLATFORM_WIN32_NT ? m.build : ((m.major << 24) | (m.minor << 16) | (m.build & 0xFFFF));
    info->dwPlatformId = m.platform;
    lstrcpynW(info->szCSDVersion, m.csd, 128);
    if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXW)) {
        auto* ex = reinterpret_cast<LPOSVERSIONINFOEXW>(info);
        static constexpr char16_t kSp[] = u"Service Pack ";
        // The prefix is 13 characters long, so "Service Pack 2" passes with its 14 and _wtoi reads
        // "2" from offset 13. Other texts, the empty one included, report service pack 0.
        bool isSp = lstrlenW(m.csd) > 13 && _wcsnicmp(m.csd, kSp, 13) == 0;
        ex->wServicePackMajor = WORD(isSp ? _wtoi(m.csd + 13) : 0);
        ex->wServicePackMinor = 0;
        ex->wSuiteMask = 0;
        ex->wProductType = VER_NT_WORKSTATION;
        ex->wReserved = 0;
    }
    return TRUE;
}

// Packs major into the lowest byte and minor into the next. On NT the build fills the high word
// below the top bit: 5.1.2600 gives 0x0A280105. On other platforms the top bit is set instead and
// no build is reported.
ZRAPI DWORD GetVersion(void) {
    Machine m = Snapshot();
    DWORD v = (m.major & 0xFF) | ((m.minor & 0xFF) << 8);
    if (m.platform == VER_PLATFORM_WIN32_NT) return v | ((m.build & 0x7FFF) << 16);
    return v | 0x80000000u;
}

// ---- locale ----

ZRAPI LCID GetUserDefaultLCID(void) { return Snapshot().userLcid; }
ZRAPI LCID GetSystemDefaultLCID(void) { return Snapshot().systemLcid; }
ZRAPI LANGID GetUserDefaultLangID(void) { return LANGIDFROMLCID(GetUserDefaultLCID()); }
ZRAPI LANGID GetSystemDefaultLangID(void) { return LANGIDFROMLCID(GetSystemDefaultLCID()); }
ZRAPI LANGID GetUserDefaultUILanguage(void) { return GetUserDefaultLangID(); }
ZRAPI LANGID GetSystemDefaultUILanguage(void) { return GetSystemDefaultLangID(); }

// A locale set by this thread counts only while its epoch is still current. The user locale and
// the epoch are read under one lock, so a change by another thread is seen whole or not at all.
ZRAPI LCID GetThreadLocale(void) {
    LCID user;
    unsigned epoch;
    {
        std::lock_guard<std::mutex> g(gLock);
        user = gMachine.userLcid;
        epoch = gEpoch;
    }
    return (tEpoch == epoch && tThreadLocale) ? tThreadLocale : user;
}

namespace {
// Maps the special LCIDs and bare language ids onto a row of the table.
const LocaleRow* ResolveLocale(LCID lcid) {
    WORD lang = LANGIDFROMLCID(lcid);  // the sort id in the high word does not matter here
    // The defaults are replaced by real ids before the lookup, because no row carries them. If the
    // user or system locale itself has no row, the result is null like that of any unknown id.
    if (lang == LANG_USER_DEFAULT || lang == LANG_NEUTRAL) lang = LANGIDFROMLCID(GetUserDefaultLCID());
    if (lang == LANG_SYSTEM_DEFAULT) lang = LANGIDFROMLCID(GetSystemDefaultLCID());
    if (const LocaleRow* r = FindLocale(lang)) return r;
    // A bare language id has sublanguage 0 and takes the default sublanguage: 0x0009 becomes
    // 0x0409, the 1033 row, and 0x0004 becomes 0x0404, the 1028 row. An id with another
    // sublanguage, such as 0x0C0C, gets no such fallback.
    if (SUBLANGID(lang) == SUBLANG_NEUTRAL) return FindLocale(MAKELANGID(PRIMARYLANGID(lang), SUBLANG_DEFAULT));
    return nullptr;
}
}  // namespace

// Looks in the table directly, without ResolveLocale, so default ids and bare language ids are not
// valid here although GetLocaleInfoW accepts them.
ZRAPI BOOL IsValidLocale(LCID lcid, DWORD) { return FindLocale(LANGIDFROMLCID(lcid)) != nullptr; }

ZRAPI BOOL SetThreadLocale(LCID lcid) {
    if (!FindLocale(LANGIDFROMLCID(lcid))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(gLock);
    // The full LCID is kept, sort id included, and GetThreadLocale gives it back unchanged. The
    // lock is needed for reading gEpoch; the two thread variables belong to this thread alone.
    tThreadLocale = lcid;
    tEpoch = gEpoch;
    return TRUE;
}

namespace {
// Writes the text form of one item to buf and, for numeric items, its value to number. Text items
// leave number alone, so the caller must consult IsNumeric before using it. False means an item
// type that the table doesn't hold.
bool LocaleText(const LocaleRow& r, LCTYPE type, char16_t* buf, size_t cap, DWORD* number) {
    auto num = [&](DWORD v) {
        *number = v;
        // The largest DWORD has ten decimal digits, so twelve characters hold any value with its
        // terminator.
        char16_t tmp[12];
        _ultow(v, tmp, 10);
        lstrcpynW(buf, tmp, int(cap));
        return true;
    };
    auto text = [&](const char16_t* s) {
        lstrcpynW(buf, s, int(cap));
        return true;
    };
    switch (type) {
        case LOCALE_ILANGUAGE: {
            // Four hex digits of the language id, so 1033 reads "0409". This write does not look
            // at cap: buf must have room for five characters.
            wsprintfW(buf, u"%04x", unsigned(LANGIDFROMLCID(r.lcid)));
            *number = r.lcid;
            return true;
        }
        case LOCALE_SLANGUAGE: return text(r.language);
        case LOCALE_SENGLANGUAGE: return text(r.engLang);
        case LOCALE_SABBREVLANGNAME: return text(r.abbrevLang);
        case LOCALE_ICOUNTRY: return num(r.countryCode);
        case LOCALE_SCOUNTRY:
        case LOCALE_SENGCOUNTRY: return text(r.country);
        case LOCALE_SABBREVCTRYNAME: return text(r.abbrevCtry);
        case LOCALE_IDEFAULTCODEPAGE: return num(r.oemCp);
        case LOCALE_IDEFAULTANSICODEPAGE: return num(r.ansiCp);
        case LOCALE_IMEASURE: return num(r.measure);
        case LOCALE_SISO639LANGNAME: return text(r.iso639);
        case LOCALE_SISO3166CTRYNAME: return text(r.iso3166);
        case LOCALE_SLIST: return text(r.list);
        case LOCALE_SDECIMAL: return text(r.decimal);
        case LOCALE_STHOUSAND: return text(r.thousand);
        default: return false;
    }
}

// Must name the same items for which LocaleText fills in number; an item missing here could be
// asked for as text but not with LOCALE_RETURN_NUMBER.
bool IsNumeric(LCTYPE type) {
    return type == LOCALE_ILANGUAGE || type == LOCALE_ICOUNTRY || type == LOCALE_IDEFAULTCODEPAGE ||
           type == LOCALE_IDEFAULTANSICODEPAGE || type == LOCALE_IMEASURE;
}

// Returns 0 so that one call can end both functions that return a count and functions that return
// BOOL.
int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}
}  // namespace

ZRAPI int GetLocaleInfoW(LCID lcid, LCTYPE type, LPWSTR data, int cch) {
    const LocaleRow* r = ResolveLocale(lcid);
    bool asNumber = (type & LOCALE_RETURN_NUMBER) != 0;
    // Both flags are removed before the switch in LocaleText, which compares whole values.
    // LOCALE_NOUSEROVERRIDE changes nothing, as the values come from the table alone.
    LCTYPE base = type & ~(LOCALE_NOUSEROVERRIDE | LOCALE_RETURN_NUMBER);
    char16_t value[64];
    DWORD number = 0;
    // The order matters: r is tested before it is dereferenced, and LocaleText runs last. The text
    // goes to a local buffer first, so a call that fails later leaves the caller's buffer
    // untouched.
    if (!r || cch < 0 || (cch > 0 && !data) || !LocaleText(*r, base, value, 64, &number)) return Fail(ERROR_INVALID_PARAMETER);
    if (asNumber) {
        // The number goes into the buffer as a DWORD: two WCHARs.
        if (!IsNumeric(base)) return Fail(ERROR_INVALID_PARAMETER);
        if (cch == 0) return 2;
        if (cch < 2) return Fail(ERROR_INSUFFICIENT_BUFFER);
        // Low word first: code page 932 is stored as 0x03A4 followed by 0.
        data[0] = WCHAR(number & 0xFFFF);
        data[1] = WCHAR(number >> 16);
        return 2;
    }
    // Lengths count the terminator, so "ENU" needs 4. A cch of 0 only asks for that length and
    // never touches data.
    int need = lstrlenW(value) + 1;
    if (cch == 0) return need;
    if (cch < need) return Fail(ERROR_INSUFFICIENT_BUFFER);
    lstrcpyW(data, value);
    return need;
}

// Fetches the wide text and converts it to the ANSI code page. The number form is refused up
// front, since its two WCHARs are not text to convert. With cch 0 the conversion itself returns
// the needed byte count.
ZRAPI int GetLocaleInfoA(LCID lcid, LCTYPE type, LPSTR data, int cch) {
    WCHAR wide[64];
    if (type & LOCALE_RETURN_NUMBER) return Fail(ERROR_INVALID_PARAMETER);
    if (GetLocaleInfoW(lcid, type, wide, 64) == 0) return 0;
    if (cch < 0 || (cch > 0 && !data)) return Fail(ERROR_INVALID_PARAMETER);
    return WideCharToMultiByte(CP_ACP, 0, wide, -1, data, cch, nullptr, nullptr);
}

// ---- names ----

namespace {
// GetComputerName counts without the terminator on success; GetUserName counts with it.
BOOL GetName(const char16_t* name, LPWSTR buf, LPDWORD size, DWORD shortError, bool countTerminator) {
    if (!size) return Fail(ERROR_INVALID_PARAMETER);
    DWORD len = DWORD(lstrlenW(name));
    // A null buffer and a short one are treated alike: the size needed, terminator included, goes
    // back through size. "ZRHOST" asks for 7, and a retry with 7 succeeds.
    if (!buf || *size < len + 1) {
        *size = len + 1;
        return Fail(shortError);
    }
    lstrcpyW(buf, name);
    *size = countTerminator ? len + 1 : len;
    return TRUE;
}

BOOL GetNameA(const char16_t* name, LPSTR buf, LPDWORD size, DWORD shortError, bool countTerminator) {
    if (!size) return Fail(ERROR_INVALID_PARAMETER);
    // The length -1 makes the count include the terminator. Bytes are measured rather than
    // characters because a double-byte code page can need two for one character.
    int bytes = WideCharToMultiByte(CP_ACP, 0, name, -1, nullptr, 0, nullptr, nullptr);
    if (!buf || *size < DWORD(bytes)) {
        *size = DWORD(bytes);
        return Fail(shortError);
    }
    WideCharToMultiByte(CP_ACP, 0, name, -1, buf, int(*size), nullptr, nullptr);
    *size = countTerminator ? DWORD(bytes) : DWORD(bytes - 1);
    return TRUE;
}
}  // namespace

ZRAPI BOOL GetComputerNameW(LPWSTR buf, LPDWORD size) {
    Machine m = Snapshot();
    return GetName(m.computer, buf, size, ERROR_BUFFER_OVERFLOW, false);
}

ZRAPI BOOL GetUserNameW(LPWSTR buf, LPDWORD size) {
    Machine m = Snapshot();
    return GetName(m.user, buf, size, ERROR_INSUFFICIENT_BUFFER, true);
}

ZRAPI BOOL GetComputerNameA(LPSTR buf, LPDWORD size) {
    Machine m = Snapshot();
    return GetNameA(m.computer, buf, size, ERROR_BUFFER_OVERFLOW, false);
}

ZRAPI BOOL GetUserNameA(LPSTR buf, LPDWORD size) {
    Machine m = Snapshot();
    return GetNameA(m.user, buf, size, ERROR_INSUFFICIENT_BUFFER, true);
}

// ---- time ----

namespace {
// A tick is 100 nanoseconds, the unit of FILETIME, and tick 0 is the start of 1601.
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kSecondsTo1970 = 11644473600LL;  // 1601-01-01 to 1970-01-01

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February count as months of the year before, so years run from March and the
    // leap day is the last day of the year. No later step has to treat it specially.
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = unsigned(y - era * 400);
    // The March-based month, 0 to 11, gives the days before it as (153 * month + 2) / 5. For
    // 1970-01-01 the year is 1969 and the month 10, so doy is 306 and doe 135080; with era 4 that
    // makes 584388 + 135080 - 719468 = 0.
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
    z += 719468;
    // Rounds down for negative values too, so doe always lies between 0 and 146096, the days of
    // one 400-year cycle.
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = unsigned(z - era * 146097);
    // Takes out the leap days passed so far before dividing by 365. The last term keeps the final
    // day of the cycle in year 399 instead of spilling into year 400.
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = int64_t(yoe) + era * 400 + (*m <= 2);
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the array. ValidSystemTime ensures this by testing
// wMonth before it calls here.
unsigned DaysInMonth(unsigned y, unsigned m) {
    static constexpr std::array<unsigned, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// The day of the week is not looked at, so a wrong one does not make a time invalid.
bool ValidSystemTime(const SYSTEMTIME& st) {
    return st.wYear >= 1601 && st.wYear <= 30827 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
           st.wDay <= DaysInMonth(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 &&
           st.wMilliseconds < 1000;
}

uint64_t ToTicks(const SYSTEMTIME& st) {
    int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay);
    int64_t secs = days * 86400 + st.wHour * 3600 + st.wMinute * 60 + st.wSecond + kSecondsTo1970;
    return uint64_t(secs) * kTicksPerSecond + uint64_t(st.wMilliseconds) * 10000;
}

SYSTEMTIME FromTicks(uint64_t ticks) {
    int64_t secs = int64_t(ticks / kTicksPerSecond) - kSecondsTo1970;
    // Rounds down so that the rest stays positive before 1970: second -1 is day -1 with 86399
    // seconds left, which is 23:59:59.
    int64_t days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
    int64_t rem = secs - days * 86400;
    int64_t y;
    unsigned m, d;
    CivilFromDays(days, &y, &m, &d);
    SYSTEMTIME st{};
    st.wYear = WORD(y);
    st.wMonth = WORD(m);
    st.wDay = WORD(d);
    // The remainder of a negative day can be as low as -6, and adding 11 keeps the sum positive.
    // Day -1 gives (-1 + 11) % 7 = 3, a Wednesday.
    st.wDayOfWeek = WORD(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday (4)
    st.wHour = WORD(rem / 3600);
    st.wMinute = WORD(rem / 60 % 60);
    st.wSecond = WORD(rem % 60);
    st.wMilliseconds = WORD(ticks / 10000 % 1000);
    return st;
}

FILETIME ToFileTime(uint64_t ticks) { return {DWORD(ticks & 0xFFFFFFFF), DWORD(ticks >> 32)}; }
uint64_t FromFileTime(const FILETIME& ft) { return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

// Seconds east of UTC: none while the clock is frozen, the host's zone otherwise.
int64_t ZoneOffset() {
    if (Snapshot().frozen) return 0;
    time_t now = time(nullptr);
    struct tm lt {};
    localtime_r(&now, &lt);
    return lt.tm_gmtoff;
}

// A frozen clock gives the same value on each call and does not advance. The host clock has
// microseconds, each worth ten ticks.
uint64_t NowTicks() {
    Machine m = Snapshot();
    if (m.frozen) return ToTicks(m.clock);
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    return (uint64_t(tv.tv_sec) + kSecondsTo1970) * kTicksPerSecond + uint64_t(tv.tv_usec) * 10;
}
}  // namespace

ZRAPI void GetSystemTime(LPSYSTEMTIME st) {
    if (st) *st = FromTicks(NowTicks());
}

ZRAPI void GetLocalTime(LPSYSTEMTIME st) {
    // The sum is made in signed arithmetic because the offset is negative west of UTC.
    if (st) *st = FromTicks(uint64_t(int64_t(NowTicks()) + ZoneOffset() * kTicksPerSecond));
}

ZRAPI void GetSystemTimeAsFileTime(LPFILETIME ft) {
    if (ft) *ft = ToFileTime(NowTicks());
}

ZRAPI BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
    // Values with the top bit set are refused, so the ticks also fit a signed 64-bit number.
    if (!ft || !st || (ft->dwHighDateTime & 0x80000000u)) return Fail(ERROR_INVALID_PARAMETER);
    *st = FromTicks(FromFileTime(*ft));
    return TRUE;
}

ZRAPI BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
    if (!st || !ft || !ValidSystemTime(*st)) return Fail(ERROR_INVALID_PARAMETER);
    *ft = ToFileTime(ToTicks(*st));
    return TRUE;
}

ZRAPI BOOL FileTimeToLocalFileTime(const FILETIME* ft, LPFILETIME local) {
    if (!ft || !local) return Fail(ERROR_INVALID_PARAMETER);
    *local = ToFileTime(uint64_t(int64_t(FromFileTime(*ft)) + ZoneOffset() * kTicksPerSecond));
    return TRUE;
}

ZRAPI BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME ft) {
    if (!ft || !local) return Fail(ERROR_INVALID_PARAMETER);
    *ft = ToFileTime(uint64_t(int64_t(FromFileTime(*local)) - ZoneOffset() * kTicksPerSecond));
    return TRUE;
}

// ---- test setters ----

ZRAPI void ZrSetWindowsVersion(DWORD major, DWORD minor, DWORD build, DWORD platformId, LPCWSTR csd) {
    std::lock_guard<std::mutex> g(gLock);
    gMachine.major = major;
    gMachine.minor = minor;
    gMachine.build = build;
    gMachine.platform = platformId;
    CopyName(gMachine.csd, csd);
}

// Any LCID is accepted, even one without a table row. The epoch moves under the same lock as the
// locale, so no thread can pair the new locale with the old epoch.
ZRAPI void ZrSetUserLCID(LCID lcid) {
    std::lock_guard<std::mutex> g(gLock);
    gMachine.userLcid = lcid;
    ++gEpoch;
}

// Leaves the epoch alone, because GetThreadLocale falls back to the user locale and does not
// depend on this one.
ZRAPI void ZrSetSystemLCID(LCID lcid) {
    std::lock_guard<std::mutex> g(gLock);
    gMachine.systemLcid = lcid;
}

ZRAPI void ZrSetComputerName(LPCWSTR name) {
    std::lock_guard<std::mutex> g(gLock);
    CopyName(gMachine.computer, name);
}

ZRAPI void ZrSetUserName(LPCWSTR name) {
    std::lock_guard<std::mutex> g(gLock);
    CopyName(gMachine.user, name);
}

// A time freezes the clock and null lets it run again. With the zone offset at zero while frozen,
// GetSystemTime and GetLocalTime both report this time.
ZRAPI void ZrSetLocalTime(const SYSTEMTIME* st) {
    std::lock_guard<std::mutex> g(gLock);
    gMachine.frozen = st != nullptr;
    if (st) {
        // Normalise through the tick count so that the day of the week is right.
        gMachine.clock = ValidSystemTime(*st) ? FromTicks(ToTicks(*st)) : *st;
    }
}

ZRAPI void ZrResetMachine(void) {
    {
        std::lock_guard<std::mutex> g(gLock);
        gMachine = Machine{};
        ++gEpoch;
    }
    // Called after the inner block has released gLock, so the other module's code never runs under
    // this file's lock.
    ZrSetMemoryStatus(nullptr);
}
