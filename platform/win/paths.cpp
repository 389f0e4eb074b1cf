// Virtual Windows paths under the root folder, the fixed folders, the environment strings and the
// user's token and profile.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "zr/error.h"
#include "zr/files.h"
#include "zr/handles.h"
#include "zr/system.h"

// The user name belongs to the machine facts; the folders still work while those are not linked.
#pragma weak GetUserNameW
#pragma weak GetComputerNameW

namespace zr {

// Turns UTF-16 into UTF-8 for names that go to the POSIX calls. A surrogate that has no partner is
// written as a three-byte sequence instead of being dropped, and PathWide turns those three bytes
// back into the same unit, so such a name survives the round trip.
std::string PathUtf8(std::u16string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // Each half of a pair carries ten bits above the 0x10000 base: D83D DE00 gives 0x10000
            // + (0x3D << 10) + 0x200 = 0x1F600. The extra step of i skips the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The reverse of PathUtf8, used on names read from real folders before they are compared with
// Windows names. The tests on i keep the reads inside the text when a sequence is cut short at its
// end.
std::u16string PathWide(std::string_view s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        uint32_t c = b;
        size_t n = 1;
        if (b >= 0xF0 && i + 3 < s.size()) {
            c = ((b & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu);
            n = 4;
        } else if (b >= 0xE0 && i + 2 < s.size()) {
            c = ((b & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
            n = 3;
        } else if (b >= 0xC0 && i + 1 < s.size()) {
            c = ((b & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
            n = 2;
        } else if (b >= 0x80) {
            // A byte that none of the branches above takes, such as a stray continuation byte or a
            // lead byte at the very end, becomes the replacement character and uses up one byte,
            // so the loop still moves on.
            c = 0xFFFD;
        }
        i += n;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// Maps a small letter to its capital for name comparison, covering ASCII, Latin-1 and Latin
// Extended-A. Characters outside those ranges come back unchanged and so match only themselves.
// One unit always gives one unit, so folding never changes the length of a name.
WCHAR FoldNameChar(WCHAR c) {
    if (c >= u'a' && c <= u'z') return static_cast<WCHAR>(c - 0x20);
    // 0xF7 is the division sign, which sits among the small letters but has no capital.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<WCHAR>(c - 0x20);
    // The capital of this letter lies outside Latin-1, so the fixed distance of 0x20 does not
    // apply.
    if (c == 0xFF) return 0x178;
    // Latin Extended-A pairs capitals and small letters as even/odd, except in the two runs that
    // start on an odd code point.
    if (c >= 0x100 && c <= 0x137) return static_cast<WCHAR>(c & ~1u);
    // In this run the capital is the odd code: 0x13A folds to 0x139, while 0x139 stays as it is.
    if (c >= 0x139 && c <= 0x148) return static_cast<WCHAR>((c & 1u) ? c : c - 1);
    if (c >= 0x14A && c <= 0x177) return static_cast<WCHAR>(c & ~1u);
    if (c >= 0x179 && c <= 0x17E) return static_cast<WCHAR>((c & 1u) ? c : c - 1);
    return c;
}

// Orders names by folded code units, not by any language's sorting rules. When one name is the
// start of the other, the shorter comes first: "ab" against "ABC" gives -1.
int CompareNames(std::u16string_view a, std::u16string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        WCHAR x = FoldNameChar(a[i]), y = FoldNameChar(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool NamesEqual(std::u16string_view a, std::u16string_view b) { return CompareNames(a, b) == 0; }

}  // namespace zr

namespace {

// These folder names carry no trailing backslash; code that builds on them adds its own separator.
constexpr char16_t kWindowsDir[] = u"C:\\WINDOWS";
constexpr char16_t kSystemDir[] = u"C:\\WINDOWS\\SYSTEM32";
constexpr char16_t kDriverDir[] = u"C:\\WINDOWS\\SYSTEM32\\spool\\drivers\\w32x86";
constexpr char16_t kProfilesDir[] = u"C:\\Documents and Settings";
constexpr char16_t kAllUsersDir[] = u"C:\\Documents and Settings\\All Users";
constexpr char16_t kTempDir[] = u"C:\\WINDOWS\\TEMP";

// Folders every root has from the start (as on an installed machine).
constexpr std::array<const char16_t*, 7> kFixedFolders = {
    kSystemDir,
    u"C:\\WINDOWS\\SYSTEM32\\spool\\drivers\\w32x86\\2",
    u"C:\\WINDOWS\\SYSTEM32\\spool\\drivers\\w32x86\\3",
    u"C:\\WINDOWS\\SYSTEM32\\spool\\PRINTERS",
    kTempDir,
    kAllUsersDir,
    u"C:\\Documents and Settings\\All Users\\Application Data",
};

// Settings shared by all threads. The lock guards every other member, and helpers such as
// currentRoot, splitFull and tokenPresent take it themselves. It is not recursive, so none of them
// may be called while it is held.
struct PathState {
    std::mutex lock;
    // Set once the root has been taken from ZR_ROOT or from ZrSetRoot; from then on currentRoot no
    // longer looks at the environment variable.
    bool rootChosen = false;
    std::string root;
    // Always a full path that starts with a drive letter and a colon; splitFull reads its first
    // two characters without checking the length.
    std::u16string currentDir = kSystemDir;
    std::vector<std::u16string> refused;  // full Windows paths
    bool tokenPresent = true;
};

// The object is created on first use and never deleted, so it stays valid for calls made while the
// process is shutting down.
PathState& state() {
    static PathState* s = new PathState;
    return *s;
}

// Number of file writes still allowed before they are refused; -1 means no limit and 0 means every
// further write is refused.
std::atomic<LONG> g_writesLeft{-1};
std::atomic<uint64_t> g_enabledPrivileges{0};  // bit n: the privilege with LUID n

bool isSep(char16_t c) { return c == u'\\' || c == u'/'; }

bool startsWithNoCase(std::u16string_view s, std::u16string_view prefix) {
    return s.size() >= prefix.size() && zr::NamesEqual(s.substr(0, prefix.size()), prefix);
}

// Creates every missing folder along a real path, from the top down. For "/a/b" the prefixes are
// "", "/a" and "/a/b"; the empty one before the leading slash is skipped.
bool makeRealDirs(const std::string& path) {
    std::string partial;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        partial = path.substr(0, next);
        if (!partial.empty()) {
            struct stat st {};
            // EEXIST is accepted because another thread or process may create the folder between
            // the stat and the mkdir.
            if (stat(partial.c_str(), &st) != 0 && mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST)
                return false;
        }
        pos = next + 1;
    }
    return true;
}

// Returns a copy, since the stored string may be replaced as soon as the lock is released. An
// empty result means that no root is set, and ZrResolvePath then fails for every path.
std::string currentRoot() {
    PathState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.rootChosen) {
        s.rootChosen = true;
        const char* env = std::getenv("ZR_ROOT");
        s.root = env ? env : "";
        while (s.root.size() > 1 && s.root.back() == '/') s.root.pop_back();
    }
    return s.root;
}

std::u16string userName() {
    // A weak function that is not linked has a null address, so it must be tested before the call.
    // A failed call or an empty name also leads to the fixed name below, which keeps profileDir
    // from ending in a bare separator.
    if (&GetUserNameW != nullptr) {
        WCHAR buf[UNLEN + 1];
        DWORD n = UNLEN + 1;
        if (GetUserNameW(buf, &n) && buf[0] != 0) return std::u16string(buf);
    }
    return u"zruser";
}

std::u16string profileDir() { return std::u16string(kProfilesDir) + u"\\" + userName(); }

// Copies a folder name as the Get*Directory calls do.
UINT copyOut(const std::u16string& text, LPWSTR buf, DWORD size) {
    // The two results count differently: the needed size includes the terminator, the copied
    // length does not. "C:\WINDOWS\SYSTEM32" has 19 characters, so a buffer of 19 returns 20 and
    // writes nothing, while a buffer of 20 returns 19.
    if (buf == nullptr || size <= text.size()) return static_cast<UINT>(text.size() + 1);
    std::copy(text.begin(), text.end(), buf);
    buf[text.size()] = 0;
    return static_cast<UINT>(text.size());
}

// A best effort: a path that does not resolve or a folder that cannot be made is not reported to
// the caller, though the last error may have changed.
void ensureWindowsDir(const std::u16string& windowsDir) {
    std::string real;
    if (ZrResolvePath(windowsDir.c_str(), real)) makeRealDirs(real);
}

// Separators are not listed because splitFull has already cut the path at them. The drive's own
// colon is gone by then too, so a colon found here is inside a name.
bool badNameChar(char16_t c) {
    return c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' || c == u'?' || c == u'*';
}

// Finds an entry of a real folder by a case-insensitive match; "" when there is none.
std::string matchEntry(const std::string& dir, const std::u16string& name) {
    // A folder that cannot be opened gives the same empty result as one without a match. If
    // several entries differ only in case, the first one that readdir delivers wins.
    DIR* d = opendir(dir.c_str());
    if (!d) return {};
    std::string found;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        if (zr::NamesEqual(zr::PathWide(n), name)) {
            found = n;
            break;
        }
    }
    closedir(d);
    return found;
}

// Folds a path into its drive letter and its names; false (with last error) when it cannot be one.
bool splitFull(std::u16string_view path, char16_t& drive, std::vector<std::u16string>& names) {
    std::u16string s(path);
    // "\\?\C:\..." is the long form of a drive path; any other "\\?\" name is a device.
    if (s.rfind(u"\\\\?\\", 0) == 0 && s.size() >= 6 && s[5] == u':' && isSep(s.size() > 6 ? s[6] : u'\\'))
        s = s.substr(4);
    // Whatever still starts with two separators is a network or device name, such as
    // "\\server\share", and has no place under the root.
    if (s.size() >= 2 && isSep(s[0]) && isSep(s[1])) {
        SetLastError(ERROR_BAD_NETPATH);
        return false;
    }
    // The prefix "\SystemRoot" is 11 characters long, so "\SystemRoot\TEMP" becomes
    // "C:\WINDOWS\TEMP". This must come before the drive rules below, which would take it for a
    // folder at the top of the current drive.
    if (startsWithNoCase(s, u"\\SystemRoot\\") || zr::NamesEqual(s, u"\\SystemRoot"))
        s = std::u16string(kWindowsDir) + s.substr(11);

    std::u16string current;
    {
        PathState& st = state();
        std::lock_guard<std::mutex> g(st.lock);
        current = st.currentDir;
    }
    std::u16string full;
    // With the current folder C:\WINDOWS, "C:\a" stays as it is, "C:a" becomes "C:\WINDOWS\a" and
    // "D:a" becomes "D:\a". Only one current folder is kept, so a relative path on another drive
    // starts at that drive's top.
    if (s.size() >= 2 && s[1] == u':' && zr::FoldNameChar(s[0]) >= u'A' && zr::FoldNameChar(s[0]) <= u'Z') {
        char16_t d = zr::FoldNameChar(s[0]);
        std::u16string rest = s.substr(2);
        if (!rest.empty() && isSep(rest[0]))
            full = std::u16string(1, d) + u":" + rest;
        else if (zr::FoldNameChar(current[0]) == d)
            full = current + u"\\" + rest;
        else
            full = std::u16string(1, d) + u":\\" + rest;
    } else if (!s.empty() && isSep(s[0])) {
        // A path that starts with one separator keeps only the drive of the current folder, its
        // first two characters.
        full = current.substr(0, 2) + s;
    } else {
        full = current + u"\\" + s;
    }
    // Without this check an empty path would name the current folder.
    if (s.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }

    drive = zr::FoldNameChar(full[0]);
    names.clear();
    // Starts after the drive letter and colon, which all the forms built above have in front.
    size_t pos = 2;
    while (pos < full.size()) {
        while (pos < full.size() && isSep(full[pos])) ++pos;
        size_t end = pos;
        while (end < full.size() && !isSep(full[end])) ++end;
        std::u16string name = full.substr(pos, end - pos);
        pos = end;
        if (name.empty() || name == u".") continue;
        // This is tested before trailing dots are dropped; the other way round, ".." would shrink
        // to nothing and no longer go up a level. Going above the top of the drive is an error:
        // "C:\a\..\.." fails at the second "..".
        if (name == u"..") {
            if (names.empty()) {
                SetLastError(ERROR_ACCESS_DENIED);
                return false;
            }
            names.pop_back();
            continue;
        }
        // Windows drops trailing dots and blanks of a name.
        while (!name.empty() && (name.back() == u'.' || name.back() == u' ')) name.pop_back();
        // A name made only of dots and blanks, such as "...", is empty by now and adds no level.
        if (!name.empty()) names.push_back(name);
    }
    return true;
}

// Gives the one spelling used for stored and compared paths: backslashes only, and no trailing one
// except for the top of a drive, "C:\". The prefix test in ZrPathRefused depends on this.
std::u16string joinFull(char16_t drive, const std::vector<std::u16string>& names) {
    std::u16string out(1, drive);
    out += u":";
    if (names.empty()) return out + u"\\";
    for (const auto& n : names) out += u"\\" + n;
    return out;
}

int g_tokenObject = 0;  // every token of this process names the same user

// The kind is registered once, on first use, and every later check of a token handle compares
// against that same number.
DWORD tokenKind() {
    static DWORD kind = ZrRegisterHandleKind("token", nullptr);
    return kind;
}

bool tokenPresent() {
    PathState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return s.tokenPresent;
}

// Environment of the virtual machine, by case-insensitive name.
bool environmentValue(std::u16string_view name, std::u16string& value) {
    struct Var {
        const char16_t* name;
        std::u16string (*get)();
    };
    // The table holds functions instead of texts, so values that depend on the user or computer
    // name are worked out at each lookup.
    static const Var vars[] = {
        {u"SystemRoot", [] { return std::u16string(kWindowsDir); }},
        {u"windir", [] { return std::u16string(kWindowsDir); }},
        {u"SystemDrive", [] { return std::u16string(u"C:"); }},
        {u"USERPROFILE", [] { return profileDir(); }},
        {u"USERNAME", [] { return userName(); }},
        {u"ALLUSERSPROFILE", [] { return std::u16string(kAllUsersDir); }},
        {u"APPDATA", [] { return profileDir() + u"\\Application Data"; }},
        {u"TEMP", [] { return std::u16string(kTempDir); }},
        {u"TMP", [] { return std::u16string(kTempDir); }},
        {u"COMPUTERNAME",
         [] {
             WCHAR buf[MAX_COMPUTERNAME_LENGTH + 1];
             DWORD n = MAX_COMPUTERNAME_LENGTH + 1;
             // The address test must stand first: the function is weak, and calling it when it is
             // not linked would jump to null.
             if (&GetComputerNameW != nullptr && GetComputerNameW(buf, &n)) return std::u16string(buf);
             return std::u16string(u"ZRHOST");
         }},
    };
    for (const Var& v : vars)
        if (zr::NamesEqual(name, v.name)) {
            value = v.get();
            return true;
        }
    return false;
}

}  // namespace


// Works on the text alone: it needs no root, does not ask whether the path exists and does not
// check for forbidden characters. On failure fullPath is left unchanged and the last error is set.
bool ZrFullWindowsPath(LPCWSTR windowsPath, std::u16string& fullPath) {
    if (windowsPath == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    char16_t drive;
    std::vector<std::u16string> names;
    if (!splitFull(windowsPath, drive, names)) return false;
    fullPath = joinFull(drive, names);
    return true;
}

// Maps a Windows path to a real one as root, drive folder, then names. Success does not mean that
// the target exists; callers use stat for that. With root /r holding "c/temp", "C:\Temp\New" gives
// "/r/c/temp/New" when "New" is missing.
bool ZrResolvePath(LPCWSTR windowsPath, std::string& realPath) {
    if (windowsPath == nullptr || windowsPath[0] == 0) {
        SetLastError(windowsPath ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return false;
    }
    std::string root = currentRoot();
    if (root.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    char16_t drive;
    std::vector<std::u16string> names;
    // This is also what keeps the result under the root: splitFull has resolved every ".." and
    // refuses those that would climb above the drive.
    if (!splitFull(windowsPath, drive, names)) return false;
    for (const auto& n : names)
        for (char16_t c : n)
            if (badNameChar(c)) {
                SetLastError(ERROR_INVALID_NAME);
                return false;
            }

    std::string real = root;
    std::u16string driveName(1, drive);
    // The drive folder is looked up by a scan, so it may be named "c" or "C"; when there is none,
    // the capital letter is used.
    std::string driveFolder = matchEntry(real, driveName);
    real += "/" + (driveFolder.empty() ? std::string(1, static_cast<char>(drive)) : driveFolder);
    bool scanning = !driveFolder.empty();
    for (const auto& n : names) {
        std::string asGiven = zr::PathUtf8(n);
        if (scanning) {
            struct stat st {};
            // The exact spelling is tried first, which avoids reading the folder and decides
            // between entries that differ only in case. Because lstat does not follow links, a
            // link with a missing target still counts as present.
            if (lstat((real + "/" + asGiven).c_str(), &st) != 0) {
                std::string found = matchEntry(real, n);
                if (!found.empty())
                    asGiven = found;
                else
                    scanning = false;  // nothing below a missing name exists either
            }
        }
        real += "/" + asGiven;
    }
    realPath = real;
    return true;
}

// Starts afresh: besides choosing the root it puts back the default current folder, the token, the
// privileges and the injected faults. A null argument falls back to ZR_ROOT. The result reports
// only whether the root itself could be made, not the folders below it.
ZRAPI BOOL ZrSetRoot(const char* realDir) {
    PathState& s = state();
    {
        std::lock_guard<std::mutex> g(s.lock);
        s.rootChosen = true;
        const char* env = std::getenv("ZR_ROOT");
        s.root = realDir ? realDir : (env ? env : "");
        while (s.root.size() > 1 && s.root.back() == '/') s.root.pop_back();
        s.currentDir = kSystemDir;
        s.tokenPresent = true;
        s.refused.clear();
    }
    // The lock is released before this point because ensureWindowsDir reaches currentRoot and
    // splitFull, which take it again and would block forever.
    g_writesLeft = -1;
    g_enabledPrivileges = 0;
    ZrResetFileExtras();
    // An empty root is allowed and leaves no folders to create.
    if (s.root.empty()) return TRUE;
    if (!makeRealDirs(s.root)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    for (const char16_t* folder : kFixedFolders) ensureWindowsDir(folder);
    ensureWindowsDir(profileDir());
    return TRUE;
}

ZRAPI const char* ZrGetRoot(void) {
    // The returned pointer refers to storage of the calling thread and stays valid until that
    // thread calls this function again.
    static thread_local std::string copy;
    copy = currentRoot();
    return copy.c_str();
}

// ---- Fault injection ---------------------------------------------------------------------------

ZRAPI void ZrFailFileWrites(LONG n) { g_writesLeft = n < 0 ? -1 : n; }

// Used by WriteFile: false when an injected fault refuses this write.
bool ZrTakeFileWrite() {
    // After a limit of 2 the results are true, true, false, false and so on; the count stays at 0
    // until it is set again. A failed exchange loads the current count into left, so the loop
    // decides anew and two threads cannot both use the last write.
    LONG left = g_writesLeft.load();
    while (left >= 0) {
        if (left == 0) return false;
        if (g_writesLeft.compare_exchange_weak(left, left - 1)) return true;
    }
    return true;
}

ZRAPI void ZrRefusePath(LPCWSTR windowsPath, BOOL refuse) {
    std::u16string full;
    // The full form is stored, so a later change of the current folder does not alter what is
    // refused. A path that cannot be parsed is ignored.
    if (!ZrFullWindowsPath(windowsPath, full)) return;
    PathState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    // Removing first keeps the list free of duplicates, and with refuse FALSE it is all that
    // happens. Only the same path is removed; a refused parent folder still covers it.
    std::erase_if(s.refused, [&](const std::u16string& p) { return zr::NamesEqual(p, full); });
    if (refuse) s.refused.push_back(full);
}

// Ends the injected write limit and the refused paths. The token setting and the enabled
// privileges are not reset here; ZrSetRoot does that.
ZRAPI void ZrResetFileFaults(void) {
    g_writesLeft = -1;
    ZrResetFileExtras();
    PathState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.refused.clear();
}

// A refused folder covers everything below it, compared without regard to case. A path that cannot
// be parsed counts as not refused.
bool ZrPathRefused(LPCWSTR windowsPath) {
    std::u16string full;
    if (!ZrFullWindowsPath(windowsPath, full)) return false;
    PathState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    for (const auto& p : s.refused) {
        if (zr::NamesEqual(full, p)) return true;
        // The match must end at a separator: refusing "C:\TEMP" covers "C:\TEMP\a" but not
        // "C:\TEMPORARY". The top of a drive already ends in a backslash, so there the next
        // character is the start of a name.
        if (full.size() > p.size() && startsWithNoCase(full, p) && (p.back() == u'\\' || full[p.size()] == u'\\'))
            return true;
    }
    return false;
}

ZRAPI void ZrSetAccessToken(BOOL present) {
    PathState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    // This is looked at only when a token is opened, so handles opened earlier keep working.
    s.tokenPresent = present != FALSE;
}

// ---- Folders -----------------------------------------------------------------------------------

ZRAPI UINT GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) { return copyOut(kWindowsDir, lpBuffer, uSize); }
ZRAPI UINT GetSystemWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) { return copyOut(kWindowsDir, lpBuffer, uSize); }
ZRAPI UINT GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize) { return copyOut(kSystemDir, lpBuffer, uSize); }

ZRAPI DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
    // Unlike the other folder calls this result ends in a backslash, so callers can append a file
    // name directly.
    return copyOut(std::u16string(kTempDir) + u"\\", lpBuffer, nBufferLength);
}

ZRAPI DWORD ZrGetPrinterDriverDirectory(LPWSTR lpBuffer, DWORD cchBuffer) {
    std::u16string dir = kDriverDir;
    ensureWindowsDir(dir);
    // The text is copied only when it fits with its terminator. The return value is the needed
    // size in both cases, so the caller learns of a short buffer by comparing it with cchBuffer,
    // unlike the calls that use copyOut.
    if (lpBuffer != nullptr && cchBuffer > dir.size()) {
        std::copy(dir.begin(), dir.end(), lpBuffer);
        lpBuffer[dir.size()] = 0;
    }
    return static_cast<DWORD>(dir.size() + 1);
}

ZRAPI DWORD GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer) {
    PathState& s = state();
    std::u16string current;
    {
        std::lock_guard<std::mutex> g(s.lock);
        current = s.currentDir;
    }
    return copyOut(current, lpBuffer, nBufferLength);
}

ZRAPI BOOL SetCurrentDirectoryW(LPCWSTR lpPathName) {
    std::u16string full;
    std::string real;
    // Both calls take the state lock, so they run before it is taken below. The folder has to
    // exist under the root, and a failure leaves the current folder as it was.
    if (!ZrFullWindowsPath(lpPathName, full) || !ZrResolvePath(full.c_str(), real)) return FALSE;
    struct stat st {};
    if (stat(real.c_str(), &st) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (!S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    if (full.size() > 3 && full.back() == u'\\') full.pop_back();
    PathState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.currentDir = full;
    return TRUE;
}

ZRAPI DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart) {
    std::u16string full;
    if (!ZrFullWindowsPath(lpFileName, full)) return 0;
    // A name that ends in a separator keeps it, as Windows does.
    std::u16string_view given(lpFileName);
    // splitFull loses the final separator, so it is put back: "C:\Temp\" comes out of joinFull as
    // "C:\Temp". The top of a drive already has one and must not get a second.
    if (!given.empty() && isSep(given.back()) && full.back() != u'\\') full += u'\\';
    if (lpBuffer == nullptr || nBufferLength <= full.size()) return static_cast<DWORD>(full.size() + 1);
    std::copy(full.begin(), full.end(), lpBuffer);
    lpBuffer[full.size()] = 0;
    if (lpFilePart) {
        // A full path holds at least the backslash after the drive, so the search succeeds. If the
        // last character is that backslash, there is no file part and the pointer becomes null.
        size_t slash = full.rfind(u'\\');
        *lpFilePart = (slash == full.size() - 1) ? nullptr : lpBuffer + slash + 1;
    }
    return static_cast<DWORD>(full.size());
}

ZRAPI UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName) {
    if (lpPathName == nullptr || lpTempFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string dir = lpPathName;
    // The separator also turns a bare "C:" into the top of the drive, where "C:" alone would mean
    // the current folder.
    if (!dir.empty() && !isSep(dir.back())) dir += u'\\';
    std::u16string prefix = lpPrefixString ? std::u16string(lpPrefixString).substr(0, 3) : u"";
    std::string realDir;
    struct stat st {};
    // Whatever went wrong in resolving the path, the caller sees ERROR_DIRECTORY.
    if (!ZrResolvePath(dir.c_str(), realDir) || stat(realDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return 0;
    }
    // Uses the low 16 bits as four hex digits: prefix "abc" and number 0x1A2B give "abc1A2B.TMP".
    auto nameFor = [&](UINT unique) {
        static constexpr char16_t hex[] = u"0123456789ABCDEF";
        std::u16string n = dir + prefix;
        for (int shift = 12; shift >= 0; shift -= 4) n += hex[(unique >> shift) & 0xF];
        return n + u".TMP";
    };
    std::u16string name;
    UINT unique = uUnique & 0xFFFF;
    // A number given by the caller only forms the name; no file is created and an existing one is
    // not noticed. Only the low 16 bits count, so 0x10000 acts like 0 and starts the search.
    if (unique != 0) {
        name = nameFor(unique);
    } else {
        // Windows starts from the tick count; any start works as long as the file is new.
        UINT start = static_cast<UINT>(getpid() + time(nullptr)) & 0xFFFF;
        for (UINT i = 0; i < 0x10000 && name.empty(); ++i) {
            UINT u = (start + i) & 0xFFFF;
            // Zero is the failure result of this function, so it cannot serve as a file's number.
            if (u == 0) continue;
            std::u16string candidate = nameFor(u);
            // CREATE_NEW checks and creates in one step, so two callers cannot be given the same
            // name. The handle is closed but the empty file stays, which keeps the name taken.
            HANDLE h = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                   nullptr);
            if (h != INVALID_HANDLE_VALUE) {
                CloseHandle(h);
                name = candidate;
                unique = u;
            } else if (GetLastError() != ERROR_FILE_EXISTS) {
                // Only an existing file is a reason to try the next number; other errors, such as
                // a refused folder, end the search at once.
                return 0;
            }
        }
        if (name.empty()) {
            SetLastError(ERROR_FILE_EXISTS);
            return 0;
        }
    }
    // The output has no size argument, so its room is taken to be MAX_PATH characters with the
    // terminator included.
    if (name.size() >= MAX_PATH) {
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return 0;
    }
    std::copy(name.begin(), name.end(), lpTempFileName);
    lpTempFileName[name.size()] = 0;
    return unique;
}

ZRAPI DWORD ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize) {
    if (lpSrc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string_view src(lpSrc);
    std::u16string out;
    for (size_t i = 0; i < src.size();) {
        // A name runs from one percent sign to the next. If it is empty or unknown, only the first
        // sign is copied and the scan goes on behind it, so the closing sign may open another
        // name: "%foo%windir%" becomes "%fooC:\WINDOWS".
        size_t close = src[i] == u'%' ? src.find(u'%', i + 1) : std::u16string_view::npos;
        std::u16string value;
        if (close != std::u16string_view::npos && close > i + 1 && environmentValue(src.substr(i + 1, close - i - 1), value)) {
            out += value;
            i = close + 1;
        } else {
            out += src[i++];
        }
    }
    // The result counts the terminator and is the same whether or not the text fits; a buffer that
    // is too small is left untouched.
    DWORD needed = static_cast<DWORD>(out.size() + 1);
    if (lpDst != nullptr && nSize >= needed) {
        std::copy(out.begin(), out.end(), lpDst);
        lpDst[out.size()] = 0;
    }
    return needed;
}

// ---- Token and profile -------------------------------------------------------------------------

ZRAPI BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle) {
    (void)ProcessHandle;
    (void)DesiredAccess;
    if (TokenHandle == nullptr) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    if (!tokenPresent()) {
        SetLastError(ERROR_NO_TOKEN);
        return FALSE;
    }
    *TokenHandle = ZrNewHandle(tokenKind(), &g_tokenObject);
    return TRUE;
}

ZRAPI BOOL OpenThreadToken(HANDLE ThreadHandle, DWORD DesiredAccess, BOOL OpenAsSelf, PHANDLE TokenHandle) {
    (void)ThreadHandle;
    (void)DesiredAccess;
    (void)OpenAsSelf;
    // The output is cleared so that a caller who overlooks the failure does not go on with an old
    // handle value.
    if (TokenHandle != nullptr) *TokenHandle = nullptr;
    SetLastError(ERROR_NO_TOKEN);  // threads here never impersonate
    return FALSE;
}

namespace {
BOOL copySized(const std::u16string& text, LPWSTR buf, LPDWORD size) {
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Here the count includes the terminator on success as well as on failure, unlike copyOut. A
    // null buffer is the way to ask for the size: the call fails, but *size holds what is needed.
    DWORD needed = static_cast<DWORD>(text.size() + 1);
    if (buf == nullptr || *size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::copy(text.begin(), text.end(), buf);
    buf[text.size()] = 0;
    *size = needed;
    return TRUE;
}
}  // namespace

ZRAPI BOOL GetUserProfileDirectoryW(HANDLE hToken, LPWSTR lpProfileDir, LPDWORD lpcchSize) {
    // Token handles carry the address of g_tokenObject, which is never null, so a null object
    // means that this is no token handle.
    if (ZrHandleObject(hToken, tokenKind()) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::u16string dir = profileDir();
    // The user name may have changed since ZrSetRoot made the profile folder, so it is made again
    // if missing.
    ensureWindowsDir(dir);
    return copySized(dir, lpProfileDir, lpcchSize);
}

ZRAPI BOOL GetProfilesDirectoryW(LPWSTR lpProfileDir, LPDWORD lpcchSize) {
    return copySized(kProfilesDir, lpProfileDir, lpcchSize);
}

ZRAPI BOOL SHGetSpecialFolderPathW(HWND hwndOwner, LPWSTR lpszPath, int csidl, BOOL fCreate) {
    (void)hwndOwner;
    if (lpszPath == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string dir;
    // The create flag travels in the same number as the folder, so it is masked off before the
    // choice. Folders not listed here are refused.
    switch (csidl & ~CSIDL_FLAG_CREATE) {
    case CSIDL_PROFILE: dir = profileDir(); break;
    case CSIDL_APPDATA: dir = profileDir() + u"\\Application Data"; break;
    case CSIDL_LOCAL_APPDATA: dir = profileDir() + u"\\Local Settings\\Application Data"; break;
    case CSIDL_DESKTOPDIRECTORY: dir = profileDir() + u"\\Desktop"; break;
    case CSIDL_COMMON_APPDATA: dir = std::u16string(kAllUsersDir) + u"\\Application Data"; break;
    case CSIDL_WINDOWS: dir = kWindowsDir; break;
    case CSIDL_SYSTEM: dir = kSystemDir; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    }
    std::string real;
    if (!ZrResolvePath(dir.c_str(), real)) return FALSE;
    struct stat st {};
    if (stat(real.c_str(), &st) != 0) {
        // Either the argument or the flag asks for creation; without both, a missing folder is an
        // error. The path is written to the caller only after this check.
        if (!fCreate && !(csidl & CSIDL_FLAG_CREATE)) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return FALSE;
        }
        if (!makeRealDirs(real)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    if (dir.size() >= MAX_PATH) return FALSE;
    std::copy(dir.begin(), dir.end(), lpszPath);
    lpszPath[dir.size()] = 0;
    return TRUE;
}

// ---- Privileges ----------------------------------------------------------------------------------

namespace {
// The number doubles as the bit position in g_enabledPrivileges, so it has to stay below 64.
struct Privilege {
    const char16_t* name;
    DWORD luid;  // the numbers Windows gives them
};
constexpr std::array<Privilege, 19> kPrivileges = {{
    {u"SeCreateTokenPrivilege", 2},       {u"SeAssignPrimaryTokenPrivilege", 3}, {u"SeLockMemoryPrivilege", 4},
    {u"SeIncreaseQuotaPrivilege", 5},     {u"SeMachineAccountPrivilege", 6},    {u"SeTcbPrivilege", 7},
    {u"SeSecurityPrivilege", 8},          {u"SeTakeOwnershipPrivilege", 9},     {u"SeLoadDriverPrivilege", 10},
    {u"SeSystemProfilePrivilege", 11},    {u"SeSystemtimePrivilege", 12},       {u"SeProfileSingleProcessPrivilege", 13},
    {u"SeIncreaseBasePriorityPrivilege", 14}, {u"SeCreatePagefilePrivilege", 15}, {u"SeCreatePermanentPrivilege", 16},
    {u"SeBackupPrivilege", 17},           {u"SeRestorePrivilege", 18},          {u"SeShutdownPrivilege", 19},
    {u"SeDebugPrivilege", 20},
}};
}  // namespace

ZRAPI BOOL LookupPrivilegeValueW(LPCWSTR lpSystemName, LPCWSTR lpName, PLUID lpLuid) {
    (void)lpSystemName;
    if (lpName == nullptr || lpLuid == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The comparison ignores case, and the high part of the LUID is zero for all entries, which
    // AdjustTokenPrivileges relies on.
    for (const Privilege& p : kPrivileges)
        if (zr::NamesEqual(lpName, p.name)) {
            *lpLuid = LUID{p.luid, 0};
            return TRUE;
        }
    SetLastError(ERROR_NO_SUCH_PRIVILEGE);
    return FALSE;
}

// Switches privileges on or off in one mask shared by the whole process, whichever token handle is
// used. The handle and the buffer size are checked before the mask is touched, so a failed call
// changes nothing.
ZRAPI BOOL AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges, PTOKEN_PRIVILEGES NewState,
                                 DWORD BufferLength, PTOKEN_PRIVILEGES PreviousState, PDWORD ReturnLength) {
    if (ZrHandleObject(TokenHandle, tokenKind()) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!DisableAllPrivileges && NewState == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    uint64_t before = g_enabledPrivileges.load();
    DWORD count = DisableAllPrivileges ? 0 : NewState->PrivilegeCount;
    if (PreviousState) {
        // Room is asked for as if every entry were to change, since the true number is known only
        // after the loop. Two entries need 4 + 2 * 12 = 28 bytes, and even an empty request needs
        // space for one.
        DWORD needed = static_cast<DWORD>(sizeof(DWORD) + sizeof(LUID_AND_ATTRIBUTES) * (count ? count : 1));
        if (ReturnLength) *ReturnLength = needed;
        if (BufferLength < needed) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
    }
    uint64_t after = DisableAllPrivileges ? 0 : before;
    DWORD changed = 0;
    for (DWORD i = 0; i < count; ++i) {
        const LUID_AND_ATTRIBUTES& la = NewState->Privileges[i];
        // Numbers that do not fit the mask are passed over without an error; a shift by 64 or more
        // would be undefined.
        if (la.Luid.HighPart != 0 || la.Luid.LowPart >= 64) continue;
        uint64_t bit = 1ull << la.Luid.LowPart;
        bool enable = (la.Attributes & SE_PRIVILEGE_ENABLED) != 0;
        // Only entries whose state differs from the one before the call are recorded, with their
        // old attributes, so the caller can pass PreviousState back as NewState to undo the
        // change.
        if (PreviousState && ((before & bit) != 0) != enable) {
            PreviousState->Privileges[changed].Luid = la.Luid;
            PreviousState->Privileges[changed].Attributes = (before & bit) ? SE_PRIVILEGE_ENABLED : 0;
            ++changed;
        }
        after = enable ? (after | bit) : (after & ~bit);
    }
    if (PreviousState) PreviousState->PrivilegeCount = changed;
    g_enabledPrivileges = after;
    // Callers of this function read the last error even after TRUE, to learn whether all
    // privileges were assigned, so an old value must not remain.
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

ZRAPI BOOL ZrPrivilegeEnabled(LPCWSTR name) {
    LUID luid{};
    // An unknown name gives FALSE, just as a disabled privilege does, but leaves
    // ERROR_NO_SUCH_PRIVILEGE as the last error.
    if (!LookupPrivilegeValueW(nullptr, name, &luid)) return FALSE;
    return (g_enabledPrivileges.load() >> luid.LowPart) & 1 ? TRUE : FALSE;
}
