// INI profile files with the Windows rules for lookups, lists, truncation and rewriting.
//
// A file is parsed into its lines: a preamble before the first section, then sections, each with
// its lines in file order. Lines that are not "key=value" (comments, blank lines, text without
// '=') are kept so that a rewrite leaves them where they were, but lookups never see them. Parsed
// files are cached by real path and file identity, so repeated reads do not parse again while
// another process's write is still seen.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fdread.h"
#include "zr/error.h"
#include "zr/files.h"
#include "zr/profile.h"

namespace {

enum class Encoding { Ansi, Utf16Le, Utf8Bom };

struct Line {
    bool isEntry = false;
    std::u16string raw;  // the line as it stands in the file, for lines that are not entries
    std::u16string key;
    std::u16string value;
};

struct Section {
    std::u16string name;
    std::vector<Line> lines;
};

struct IniFile {
    Encoding encoding = Encoding::Ansi;
    std::vector<Line> preamble;
    std::vector<Section> sections;
};

// Code page 1252 at 0x80..0x9F; the five holes map to the C1 control of the same number.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::u16string decodeAnsi(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        out += (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : static_cast<char16_t>(b);
    }
    return out;
}

std::string encodeAnsi(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += static_cast<char>(c);
            continue;
        }
        char mapped = '?';  // the code page's default character
        for (size_t i = 0; i < kCp1252High.size(); ++i)
            if (kCp1252High[i] == c) mapped = static_cast<char>(0x80 + i);
        out += mapped;
    }
    return out;
}

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string trim(std::u16string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return std::u16string(s.substr(b, e - b));
}

Line parseLine(std::u16string_view raw) {
    Line line;
    line.raw = raw;
    std::u16string t = trim(raw);
    size_t eq = t.find(u'=');
    if (t.empty() || t[0] == u';' || eq == std::u16string::npos || eq == 0) return line;  // kept, never looked up
    line.isEntry = true;
    line.key = trim(std::u16string_view(t).substr(0, eq));
    line.value = trim(std::u16string_view(t).substr(eq + 1));
    return line;
}

IniFile parseText(std::u16string_view text, Encoding encoding) {
    IniFile file;
    file.encoding = encoding;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of(u"\r\n", pos);
        if (end == std::u16string_view::npos) end = text.size();
        std::u16string_view raw = text.substr(pos, end - pos);
        pos = end;
        if (pos < text.size() && text[pos] == u'\r') ++pos;
        if (pos < text.size() && text[pos] == u'\n') ++pos;

        std::u16string t = trim(raw);
        if (!t.empty() && t[0] == u'[') {
            size_t close = t.find(u']');
            Section s;
            s.name = trim(std::u16string_view(t).substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1));
            file.sections.push_back(std::move(s));
            continue;
        }
        Line line = parseLine(raw);
        if (file.sections.empty())
            file.preamble.push_back(std::move(line));
        else
            file.sections.back().lines.push_back(std::move(line));
    }
    return file;
}

IniFile parseBytes(const std::string& bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string text;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
        return parseText(text, Encoding::Utf16Le);
    }
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return parseText(zr::PathWide(std::string_view(bytes).substr(3)), Encoding::Utf8Bom);
    // A NUL inside an ANSI file ends nothing on Windows either; it just reads as a character.
    return parseText(decodeAnsi(bytes), Encoding::Ansi);
}

std::string serialize(const IniFile& file) {
    std::u16string text;
    auto put = [&](const Line& l) {
        text += l.isEntry ? l.key + u"=" + l.value : l.raw;
        text += u"\r\n";
    };
    for (const Line& l : file.preamble) put(l);
    for (const Section& s : file.sections) {
        text += u"[" + s.name + u"]\r\n";
        for (const Line& l : s.lines) put(l);
    }
    switch (file.encoding) {
    case Encoding::Utf16Le: {
        std::string out = "\xFF\xFE";
        for (char16_t c : text) {
            out += static_cast<char>(c & 0xFF);
            out += static_cast<char>(c >> 8);
        }
        return out;
    }
    case Encoding::Utf8Bom: return "\xEF\xBB\xBF" + zr::PathUtf8(text);
    case Encoding::Ansi: break;
    }
    return encodeAnsi(text);
}

// ---- Files on disk -------------------------------------------------------------------------------

// Parsed files by real path, reused while the file's bytes are the same. File times are too
// coarse to tell two quick writes apart, so the bytes themselves are compared.
struct Cached {
    std::string bytes;
    std::shared_ptr<const IniFile> file;
};

std::mutex g_cacheLock;
std::map<std::string, Cached> g_cache;
// Changes are read-modify-write of a whole file; one at a time in this process.
std::mutex g_writeLock;

std::u16string windowsPathOf(LPCWSTR fileName) {
    std::u16string name = fileName ? fileName : u"win.ini";
    if (name.find_first_of(u"\\/:") != std::u16string::npos) return name;
    WCHAR dir[MAX_PATH];
    GetWindowsDirectoryW(dir, MAX_PATH);
    return std::u16string(dir) + u"\\" + name;
}

// The parsed file, or nothing when it cannot be read (a missing file reads as empty).
std::shared_ptr<const IniFile> load(const std::string& real) {
    struct stat st {};
    if (stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    std::string bytes = zr::ReadAllAndClose(fd);
    {
        std::lock_guard<std::mutex> g(g_cacheLock);
        auto it = g_cache.find(real);
        if (it != g_cache.end() && it->second.bytes == bytes) return it->second.file;
    }
    auto file = std::make_shared<const IniFile>(parseBytes(bytes));
    std::lock_guard<std::mutex> g(g_cacheLock);
    g_cache[real] = Cached{std::move(bytes), file};
    return file;
}

bool store(const std::string& real, const IniFile& file) {
    std::string bytes = serialize(file);
    if (!ZrDetachLink(real, false)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    int fd = ::open(real.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return true;
}

const Section* findSection(const IniFile& file, std::u16string_view name) {
    for (const Section& s : file.sections)
        if (zr::NamesEqual(s.name, name)) return &s;
    return nullptr;
}

const Line* findKey(const Section& s, std::u16string_view key) {
    for (const Line& l : s.lines)
        if (l.isEntry && zr::NamesEqual(l.key, key)) return &l;
    return nullptr;
}

// ---- Results into the caller's buffer -------------------------------------------------------------

DWORD copyValue(std::u16string_view value, LPWSTR buf, DWORD size) {
    DWORD n = static_cast<DWORD>(value.size() < size ? value.size() : size - 1);
    std::copy(value.begin(), value.begin() + n, buf);
    buf[n] = 0;
    return n;
}

// Copies a list of strings, each with its NUL, then a closing NUL. A list that does not fit is cut
// to size-2 characters and closed with two NULs; the result is then size-2.
DWORD copyList(const std::vector<std::u16string>& items, LPWSTR buf, DWORD size) {
    std::u16string all;
    for (const auto& item : items) {
        all += item;
        all += u'\0';
    }
    if (size < 2) {
        buf[0] = 0;
        return 0;
    }
    if (all.size() + 1 <= size) {
        std::copy(all.begin(), all.end(), buf);
        buf[all.size()] = 0;
        if (all.empty() && size > 1) buf[1] = 0;
        return static_cast<DWORD>(all.size());
    }
    std::copy(all.begin(), all.begin() + (size - 2), buf);
    buf[size - 2] = 0;
    buf[size - 1] = 0;
    return size - 2;
}

std::u16string unquote(const std::u16string& value) {
    if (value.size() >= 2 && (value[0] == u'"' || value[0] == u'\'') && value.back() == value[0])
        return value.substr(1, value.size() - 2);
    return value;
}

bool resolveIni(LPCWSTR fileName, std::u16string& windowsPath, std::string& real) {
    windowsPath = windowsPathOf(fileName);
    return ZrResolvePath(windowsPath.c_str(), real);
}

// Loads a file for a change; a missing file is an empty one.
bool beginChange(LPCWSTR fileName, std::string& real, IniFile& file, bool& existed) {
    std::u16string windowsPath;
    if (!resolveIni(fileName, windowsPath, real)) return false;
    if (ZrPathRefused(windowsPath.c_str())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    struct stat st {};
    existed = stat(real.c_str(), &st) == 0;
    if (existed && !(st.st_mode & S_IWUSR)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (auto loaded = load(real)) file = *loaded;
    return true;
}

// False when there was no such section.
bool eraseSection(IniFile& file, std::u16string_view name) {
    return std::erase_if(file.sections, [&](const Section& s) { return zr::NamesEqual(s.name, name); }) != 0;
}

Section& sectionFor(IniFile& file, std::u16string_view name) {
    for (Section& s : file.sections)
        if (zr::NamesEqual(s.name, name)) return s;
    file.sections.push_back(Section{std::u16string(name), {}});
    return file.sections.back();
}

// A new key goes after the last key of its section, ahead of the blank lines and comments that
// trail it.
void appendEntry(Section& s, Line line) {
    size_t at = s.lines.size();
    while (at > 0 && !s.lines[at - 1].isEntry) --at;
    if (at == 0) at = s.lines.size();
    s.lines.insert(s.lines.begin() + static_cast<long>(at), std::move(line));
}

// One change to a file under the write lock: `edit` returns false when it changed nothing, and
// then the file is not written.
template <typename Edit>
BOOL changeIni(LPCWSTR fileName, Edit edit) {
    std::lock_guard<std::mutex> hold(g_writeLock);
    std::string real;
    IniFile file;
    bool existed = false;
    if (!beginChange(fileName, real, file, existed)) return FALSE;
    if (!edit(file)) return TRUE;
    return store(real, file) ? TRUE : FALSE;
}

std::u16string_view orEmpty(LPCWSTR s) { return s ? std::u16string_view(s) : std::u16string_view(); }

}  // namespace

ZRAPI DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                     LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName) {
    if (lpReturnedString == nullptr || nSize == 0) return 0;
    std::u16string windowsPath;
    std::string real;
    std::shared_ptr<const IniFile> file;
    if (resolveIni(lpFileName, windowsPath, real)) file = load(real);

    if (lpAppName == nullptr) {
        std::vector<std::u16string> names;
        if (file)
            for (const Section& s : file->sections) names.push_back(s.name);
        return copyList(names, lpReturnedString, nSize);
    }
    const Section* section = file ? findSection(*file, lpAppName) : nullptr;
    if (lpKeyName == nullptr) {
        std::vector<std::u16string> keys;
        if (section)
            for (const Line& l : section->lines)
                if (l.isEntry) keys.push_back(l.key);
        return copyList(keys, lpReturnedString, nSize);
    }
    const Line* line = section ? findKey(*section, lpKeyName) : nullptr;
    if (line) return copyValue(unquote(line->value), lpReturnedString, nSize);
    std::u16string def(orEmpty(lpDefault));
    while (!def.empty() && def.back() == u' ') def.pop_back();
    return copyValue(def, lpReturnedString, nSize);
}

ZRAPI UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName) {
    WCHAR buf[1024];
    if (GetPrivateProfileStringW(lpAppName, lpKeyName, u"", buf, 1024, lpFileName) == 0)
        return static_cast<UINT>(nDefault);
    // Read as Windows reads integers from text: blanks, a sign, then a number whose base a
    // prefix may name (0x hexadecimal, 0o octal, 0b binary), up to the first other character.
    const WCHAR* p = buf;
    while (*p && *p <= u' ') ++p;
    bool negative = false;
    if (*p == u'-' || *p == u'+') negative = *p++ == u'-';
    uint32_t base = 10;
    if (p[0] == u'0' && (p[1] == u'x' || p[1] == u'X' || p[1] == u'o' || p[1] == u'O' || p[1] == u'b' || p[1] == u'B')) {
        base = (p[1] == u'x' || p[1] == u'X') ? 16 : (p[1] == u'o' || p[1] == u'O') ? 8 : 2;
        p += 2;
    }
    uint32_t value = 0;
    for (;; ++p) {
        uint32_t digit = (*p >= u'0' && *p <= u'9')   ? uint32_t(*p - u'0')
                         : (*p >= u'a' && *p <= u'f') ? uint32_t(*p - u'a' + 10)
                         : (*p >= u'A' && *p <= u'F') ? uint32_t(*p - u'A' + 10)
                                                      : 99u;
        if (digit >= base) break;
        value = value * base + digit;
    }
    return negative ? 0u - value : value;
}

ZRAPI DWORD GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize,
                                      LPCWSTR lpFileName) {
    if (lpReturnedString == nullptr || nSize == 0) return 0;
    std::u16string windowsPath;
    std::string real;
    std::shared_ptr<const IniFile> file;
    if (lpAppName && resolveIni(lpFileName, windowsPath, real)) file = load(real);
    std::vector<std::u16string> lines;
    if (const Section* s = file ? findSection(*file, lpAppName) : nullptr)
        for (const Line& l : s->lines)
            if (l.isEntry) lines.push_back(l.key + u"=" + l.value);
    return copyList(lines, lpReturnedString, nSize);
}

ZRAPI DWORD GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName) {
    return GetPrivateProfileStringW(nullptr, nullptr, nullptr, lpszReturnBuffer, nSize, lpFileName);
}

ZRAPI BOOL WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString,
                                      LPCWSTR lpFileName) {
    if (lpAppName == nullptr) {
        if (lpKeyName == nullptr && lpString == nullptr) return TRUE;  // flush: nothing is held back
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return changeIni(lpFileName, [&](IniFile& file) {
        if (lpKeyName == nullptr) return eraseSection(file, lpAppName);
        if (lpString == nullptr) {
            const Section* s = findSection(file, lpAppName);
            if (!s || !findKey(*s, lpKeyName)) return false;
            Section& section = sectionFor(file, lpAppName);
            std::erase_if(section.lines,
                          [&](const Line& l) { return l.isEntry && zr::NamesEqual(l.key, lpKeyName); });
            return true;
        }
        Section& section = sectionFor(file, lpAppName);
        Line* existing = nullptr;
        for (Line& l : section.lines)
            if (l.isEntry && zr::NamesEqual(l.key, lpKeyName)) {
                existing = &l;
                break;
            }
        if (existing) {
            existing->value = lpString;
        } else {
            Line line;
            line.isEntry = true;
            line.key = lpKeyName;
            line.value = lpString;
            appendEntry(section, std::move(line));
        }
        return true;
    });
}

ZRAPI BOOL WritePrivateProfileSectionW(LPCWSTR lpAppName, LPCWSTR lpString, LPCWSTR lpFileName) {
    if (lpAppName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return changeIni(lpFileName, [&](IniFile& file) {
        if (lpString == nullptr) return eraseSection(file, lpAppName);
        Section& section = sectionFor(file, lpAppName);
        section.lines.clear();
        for (const WCHAR* p = lpString; *p; p += std::char_traits<char16_t>::length(p) + 1)
            section.lines.push_back(parseLine(p));
        return true;
    });
}

ZRAPI DWORD GetProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                              DWORD nSize) {
    return GetPrivateProfileStringW(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize, u"win.ini");
}

ZRAPI UINT GetProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault) {
    return GetPrivateProfileIntW(lpAppName, lpKeyName, nDefault, u"win.ini");
}

ZRAPI BOOL WriteProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString) {
    return WritePrivateProfileStringW(lpAppName, lpKeyName, lpString, u"win.ini");
}
