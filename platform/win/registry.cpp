// The registry: one key tree per root, kept in the file "zr-registry" beside the drive folders and
// shared by every process that uses the same root.
//
// File format (UTF-8 text, LF line ends):
//   line 1:  ZRREG 1
//   then one line per key, parents before their children, each followed by the key's values:
//     K =<path> =<class> <last write time>
//     V =<name> <type> =<data>
//   <path> is the key's names from the top joined by '\' (tops: HKLM, HKCU, HKU); <name> and
//   <class> are UTF-8 text; every string field starts with '=' so that an empty one stays a
//   field. In these texts every byte up to 0x20, 0x7F, '%' and '\' inside a name is written %XX.
//   <type> is the REG_* number in decimal, <data> the value's bytes in hexadecimal,
//   <last write time> a FILETIME as a decimal number.
// A file whose first line is not the header belongs to someone else: every call fails with
// ERROR_BADDB and the file is never written. A line that cannot be read makes the file
// ERROR_REGISTRY_CORRUPT, likewise never written.
//
// Locking: every call takes a lock on "zr-registry.lock" (shared to read, exclusive to change) and
// reads the file; the tree is parsed again only when the bytes differ from those this process last
// saw (file times are too coarse to tell quick changes apart). A change is written to a new file
// that replaces the old one in one rename.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fdread.h"
#include "zr/error.h"
#include "zr/files.h"
#include "zr/handles.h"
#include "zr/registry.h"
#include "zr/system.h"

#pragma weak GetSystemTimeAsFileTime

namespace {

// Offers the Windows registry calls on a key tree that lives in memory and is mirrored in one text
// file. A call builds a Session, which takes the process mutex and the file lock and refreshes the
// tree; target() then turns the handle into a path, checks rights and finds the key. Changing
// calls edit the tree and finish with Session::save(), which must run while the Session still
// holds the locks. Handles carry a path and rights rather than a pointer, so they outlive a
// reparse of the tree. The shared state sits in the one Registry that reg() returns.
constexpr char kMagic[] = "ZRREG 1";
constexpr REGSAM kMaximumAllowed = 0x02000000u;
// Rights outside this mask are dropped by mapAccess, so a handle's access holds no standard or
// generic bits.
constexpr REGSAM kAllKeyRights = KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS |
                                 KEY_NOTIFY | KEY_CREATE_LINK;
// The rights that a refused path denies, both when a key is opened and when the handle is used
// later.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
// Counted in UTF-16 units, without a terminator.
constexpr size_t kMaxKeyName = 255;
// Counts the top key as well. It also bounds the recursion of writeKey, which goes one call deeper
// per level.
constexpr size_t kMaxDepth = 512;

using Path = std::vector<std::u16string>;

struct Value {
    std::u16string name;
    DWORD type = REG_NONE;
    std::vector<uint8_t> data;
};

// One node of the tree. Names are unique among siblings by zr::NamesEqual because callers look a
// name up with child() before they add it.
struct Key {
    std::u16string name;
    std::u16string cls;
    uint64_t lastWrite = 0;
    // Held by pointer so that a Key* stays valid when siblings are inserted or moved; parse() and
    // openOrCreate() keep such pointers while they add keys. The order is what RegEnumKeyExW's
    // index counts through.
    std::vector<std::unique_ptr<Key>> subkeys;  // in name order
    std::vector<Value> values;                  // in creation order
};

// What a key handle owns. The path is looked up again on each use, so a handle to a deleted key
// yields ERROR_KEY_DELETED, and works again if a key is created at the same path.
struct OpenKey {
    Path path;
    REGSAM access;
};

struct Registry {
    std::recursive_mutex lock;
    std::string file;  // real path of the file the tree came from ("" for a root-less process)
    bool loaded = false;
    // Outcome of the last read. While it is not ERROR_SUCCESS, target() turns calls away and
    // save() leaves the file alone.
    LONG status = ERROR_SUCCESS;
    bool present = false;  // whether the file existed when last read
    std::string text;      // its bytes then; the tree is parsed again only when they change
    Key top;
    // Paths set by ZrRegistryRefuseWrites, each covering its whole subtree. They belong to this
    // process and are not written to the file.
    std::vector<Path> refused;
};

Registry& reg() {
    // Allocated once and not deleted, so it still exists for calls made while other static objects
    // are being destroyed.
    static Registry* r = new Registry;
    return *r;
}

DWORD keyKind() {
    // Registered on first use, once per process. The function given here frees the OpenKey that
    // newHandle() allocated.
    static DWORD kind = ZrRegisterHandleKind("registry key", [](void* o) {
        delete static_cast<OpenKey*>(o);
        return TRUE;
    });
    return kind;
}

uint64_t now() {
    FILETIME ft{};
    // The function is a weak symbol, so its address is null when nothing linked in defines it; the
    // time is then 0.
    if (&GetSystemTimeAsFileTime != nullptr) GetSystemTimeAsFileTime(&ft);
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// ---- Tree ----------------------------------------------------------------------------------------

Key* child(Key& k, std::u16string_view name) {
    // Names are compared by zr::NamesEqual, not by their units, so every lookup must go through
    // here to agree on what counts as the same key.
    for (auto& s : k.subkeys)
        if (zr::NamesEqual(s->name, name)) return s.get();
    return nullptr;
}

// Does not look for an existing key of that name; the caller must have done so, or the tree gets
// two siblings that child() cannot tell apart.
Key* addChild(Key& k, std::u16string_view name) {
    auto key = std::make_unique<Key>();
    key->name = name;
    key->lastWrite = now();
    // Inserting before the first sibling that sorts after the name keeps the list in order without
    // a separate sort.
    auto at = std::find_if(k.subkeys.begin(), k.subkeys.end(),
                           [&](const std::unique_ptr<Key>& s) { return zr::CompareNames(s->name, name) > 0; });
    return k.subkeys.insert(at, std::move(key))->get();
}

// Replaces the whole tree, so Key and Value pointers taken earlier become invalid. The keys added
// here are the ones the predefined handles point at, which must exist even when the file does not.
void resetTree(Key& top) {
    top = Key{};
    addChild(top, u"HKCU");
    Key* hklm = addChild(top, u"HKLM");
    addChild(*addChild(*hklm, u"SOFTWARE"), u"Classes");
    addChild(top, u"HKU");
}

// An empty path gives the nameless top node itself; a missing step anywhere gives null.
Key* find(Key& top, const Path& path) {
    Key* k = &top;
    for (const auto& name : path)
        if (!(k = child(*k, name))) return nullptr;
    return k;
}

// The pointer holds only until the key's value list grows or shrinks.
Value* findValue(Key& k, std::u16string_view name) {
    for (Value& v : k.values)
        if (zr::NamesEqual(v.name, name)) return &v;
    return nullptr;
}

// ---- File form -----------------------------------------------------------------------------------

std::string escape(std::u16string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "=";
    for (char c : zr::PathUtf8(text)) {
        // Plain char may be signed. Without the cast a UTF-8 byte such as 0xE9 would be negative,
        // pass the test for 0x20 and below, and index the digit table out of range.
        auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F || b == '%' || b == '\\') {
            // A space, 0x20, becomes "%20": the high half selects '2' and the low half '0'.
            // Escaping spaces and line feeds is what lets fields() and parse() split on them.
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reverses escape(). A field without its leading '=' or with a broken %XX is rejected, which
// parse() reports as a corrupt file.
bool unescape(std::string_view field, std::u16string& out) {
    if (field.empty() || field[0] != '=') return false;
    std::string bytes;
    for (size_t i = 1; i < field.size(); ++i) {
        if (field[i] != '%') {
            bytes += field[i];
            continue;
        }
        // Both digits must lie inside the field: "=%20" has size 4 and passes at i = 1, while
        // "=%2" has size 3 and fails.
        if (i + 2 >= field.size()) return false;
        int hi = hexDigit(field[i + 1]), lo = hexDigit(field[i + 2]);
        if (hi < 0 || lo < 0) return false;
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    // Converted only after all bytes are collected, since one character may take several UTF-8
    // bytes.
    out = zr::PathWide(bytes);
    return true;
}

bool unhex(std::string_view field, std::vector<uint8_t>& out) {
    // After the '=' the digits must come in pairs. A lone "=" is valid and means no data; "=4100"
    // gives the two bytes 0x41 and 0x00.
    if (field.empty() || field[0] != '=' || (field.size() - 1) % 2 != 0) return false;
    out.clear();
    for (size_t i = 1; i < field.size(); i += 2) {
        int hi = hexDigit(field[i]), lo = hexDigit(field[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return true;
}

bool parseNumber(std::string_view field, uint64_t& out) {
    // Twenty digits are the length of the largest 64-bit number, 18446744073709551615.
    if (field.empty() || field.size() > 20) return false;
    out = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    size_t pos = 0;
    // The test includes the end of the line, so a trailing space yields one more, empty field. Two
    // spaces in a row do the same in the middle, and parse() then rejects the line by its field
    // count.
    while (pos <= line.size()) {
        size_t sp = line.find(' ', pos);
        if (sp == std::string_view::npos) sp = line.size();
        out.push_back(line.substr(pos, sp - pos));
        pos = sp + 1;
    }
    return out;
}

// Writes the key, its values and then its subkeys. The values must directly follow their key line,
// because parse() gives a V line to the last K line it saw.
void writeKey(std::string& out, const Key& k, const std::u16string& path) {
    // The joined path is escaped as a whole, so the separators are encoded too: HKLM\SOFTWARE is
    // written as "=HKLM%5CSOFTWARE". parse() therefore unescapes first and splits afterwards.
    out += "K " + escape(path) + " " + escape(k.cls) + " " + std::to_string(k.lastWrite) + "\n";
    for (const Value& v : k.values) {
        static constexpr char hex[] = "0123456789abcdef";
        out += "V " + escape(v.name) + " " + std::to_string(v.type) + " =";
        for (uint8_t b : v.data) {
            out += hex[b >> 4];
            out += hex[b & 15];
        }
        out += "\n";
    }
    for (const auto& s : k.subkeys) writeKey(out, *s, path.empty() ? s->name : path + u"\\" + s->name);
}

std::string serialize(const Key& top) {
    std::string out = std::string(kMagic) + "\n";
    // The top node has no name and gets no line; parse() refuses a key line with an empty path.
    for (const auto& s : top.subkeys) writeKey(out, *s, s->name);
    return out;
}

Path splitPath(std::u16string_view s) {
    Path p;
    size_t pos = 0;
    while (pos <= s.size()) {
        size_t bs = s.find(u'\\', pos);
        if (bs == std::u16string_view::npos) bs = s.size();
        if (bs > pos) p.emplace_back(s.substr(pos, bs - pos));
        pos = bs + 1;
    }
    return p;
}

// Fills the tree from the file's bytes. On an error the tree may be half built, and refresh()
// resets it.
LONG parse(const std::string& text, Key& top) {
    size_t eol = text.find('\n');
    // Without a line feed the whole text is compared, so a file holding just the header is valid,
    // while an empty file gives ERROR_BADDB.
    if (text.substr(0, eol) != kMagic) return ERROR_BADDB;
    resetTree(top);
    // A value line before any key line finds this still null and falls through to the corrupt
    // case.
    Key* current = nullptr;
    size_t pos = eol == std::string::npos ? text.size() : eol + 1;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        if (line.empty()) continue;
        auto f = fields(line);
        if (f[0] == "K" && f.size() == 4) {
            std::u16string path, cls;
            uint64_t time = 0;
            if (!unescape(f[1], path) || !unescape(f[2], cls) || !parseNumber(f[3], time)) return ERROR_REGISTRY_CORRUPT;
            Key* k = &top;
            Path names = splitPath(path);
            if (names.size() > kMaxDepth) return ERROR_REGISTRY_CORRUPT;  // deeper than any key can be
            for (const auto& name : names) {
                if (name.size() > kMaxKeyName) return ERROR_REGISTRY_CORRUPT;
                // Missing parents are added on the way down, and a path given twice leads to the
                // same key, whose class and time then come from the later line.
                Key* c = child(*k, name);
                k = c ? c : addChild(*k, name);
            }
            if (k == &top) return ERROR_REGISTRY_CORRUPT;
            k->cls = cls;
            // Replaces the current time that addChild() put there, so loading does not make keys
            // look freshly changed.
            k->lastWrite = time;
            current = k;
        } else if (f[0] == "V" && f.size() == 4 && current) {
            Value v;
            uint64_t type = 0;
            if (!unescape(f[1], v.name) || !parseNumber(f[2], type) || type > 0xFFFFFFFFull || !unhex(f[3], v.data))
                return ERROR_REGISTRY_CORRUPT;
            v.type = static_cast<DWORD>(type);
            // A repeated name replaces the earlier value, which keeps names unique within a key as
            // findValue() expects.
            if (Value* old = findValue(*current, v.name))
                *old = std::move(v);
            else
                current->values.push_back(std::move(v));
        } else {
            return ERROR_REGISTRY_CORRUPT;
        }
    }
    return ERROR_SUCCESS;
}

// ---- Sharing with other processes ----------------------------------------------------------------

// Holds the file lock of one call and brings the tree up to date with the file.
class Session {
public:
    // The mutex is taken before anything in Registry is read. An exclusive Session is needed by
    // any call that may end in save(), or two processes could each write over the other's change.
    Session(bool exclusive) : guard_(reg().lock) {
        Registry& r = reg();
        std::string root = ZrGetRoot();
        std::string file = root.empty() ? std::string() : root + "/zr-registry";
        // The root is asked for on each call; when it has changed, the tree in memory belongs to
        // another file and must be read anew.
        if (file != r.file) {
            r.file = file;
            r.loaded = false;
        }
        if (!file.empty()) {
            lockFd_ = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            // The lock sits on a file of its own because save() replaces the registry file by
            // rename. A lock on that file would stay with the replaced one, and a newcomer would
            // lock the new one without waiting.
            if (lockFd_ >= 0) flock(lockFd_, exclusive ? LOCK_EX : LOCK_SH);
        }
        refresh();
    }
    ~Session() {
        // This body runs before guard_ is destroyed, so the file lock is given up while the mutex
        // is still held.
        if (lockFd_ >= 0) {
            flock(lockFd_, LOCK_UN);
            ::close(lockFd_);
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    LONG status() const { return reg().status; }

    // Writes the whole tree, so its cost grows with the registry and not with the change.
    LONG save() {
        Registry& r = reg();
        // Without a root there is no file, and changes live in memory alone.
        if (r.file.empty()) return ERROR_SUCCESS;
        if (r.status != ERROR_SUCCESS) return r.status;
        std::string bytes = serialize(r.top);
        // The process id keeps the name apart from other processes' temporary files. It lies
        // beside the target because rename works only within one file system.
        std::string temp = r.file + ".new." + std::to_string(getpid());
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return ERROR_CANTWRITE;
        bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ok = ::close(fd) == 0 && ok;
        if (!ok || rename(temp.c_str(), r.file.c_str()) != 0) {
            unlink(temp.c_str());
            return ERROR_CANTWRITE;
        }
        r.present = true;
        // Remembering the bytes just written lets the next refresh() see no difference and skip
        // parsing.
        r.text = std::move(bytes);
        return ERROR_SUCCESS;
    }

private:
    void refresh() {
        Registry& r = reg();
        if (r.file.empty()) {
            // With no file to compare against, the tree is built once and then kept, since it is
            // the sole copy.
            if (!r.loaded) resetTree(r.top);
            r.loaded = true;
            r.status = ERROR_SUCCESS;
            return;
        }
        int fd = ::open(r.file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (errno != ENOENT) {
                r.status = ERROR_CANTREAD;
                return;
            }
            // A file that existed before and is now gone empties the tree; one that was not there
            // last time either leaves it as it is.
            if (!r.loaded || r.present) resetTree(r.top);
            r.loaded = true;
            r.present = false;
            r.status = ERROR_SUCCESS;
            return;
        }
        std::string text = zr::ReadAllAndClose(fd);
        // Also taken for a file that failed to parse: its status stays in force until the bytes
        // change.
        if (r.loaded && r.present && text == r.text) return;
        // A failed parse is followed by a reset, so no half-read keys stay behind.
        r.status = parse(text, r.top);
        if (r.status != ERROR_SUCCESS) resetTree(r.top);
        r.loaded = true;
        r.present = true;
        r.text = std::move(text);
    }

    std::lock_guard<std::recursive_mutex> guard_;
    int lockFd_ = -1;
};

// ---- Handles and paths ---------------------------------------------------------------------------

bool predefined(HKEY h, Path& path) {
    auto v = reinterpret_cast<ULONG_PTR>(h);
    switch (v) {
    // This root is a view into HKLM, so a key reached through either handle is the same node.
    case 0x80000000u: path = {u"HKLM", u"SOFTWARE", u"Classes"}; return true;
    case 0x80000001u: path = {u"HKCU"}; return true;
    case 0x80000002u: path = {u"HKLM"}; return true;
    case 0x80000003u: path = {u"HKU"}; return true;
    default: return false;
    }
}

// The path and rights of a handle; false for a handle that is neither predefined nor open.
bool handlePath(HKEY h, Path& path, REGSAM& access) {
    if (predefined(h, path)) {
        // Predefined handles need no opening and carry full rights; refused paths still apply to
        // them in target().
        access = kAllKeyRights;
        return true;
    }
    auto* k = static_cast<OpenKey*>(ZrHandleObject(h, keyKind()));
    if (!k) return false;
    path = k->path;
    access = k->access;
    return true;
}

REGSAM mapAccess(REGSAM sam) {
    // Specific rights pass through as they are. The generic bits below add sets of them:
    // GENERIC_READ becomes KEY_READ without its standard rights, that is query, enumerate and
    // notify. A request of 0 gives a handle that cannot read values.
    REGSAM out = sam & kAllKeyRights;
    if (sam & (kMaximumAllowed | GENERIC_ALL)) out |= kAllKeyRights;
    if (sam & GENERIC_READ) out |= KEY_READ & kAllKeyRights;
    if (sam & GENERIC_WRITE) out |= KEY_WRITE & kAllKeyRights;
    if (sam & GENERIC_EXECUTE) out |= KEY_EXECUTE & kAllKeyRights;
    return out;
}

// A path counts as its own prefix, so refusing a key covers the key as well as everything below
// it.
bool isPrefix(const Path& prefix, const Path& path) {
    if (prefix.size() > path.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (!zr::NamesEqual(prefix[i], path[i])) return false;
    return true;
}

bool refused(const Path& path) {
    for (const Path& p : reg().refused)
        if (isPrefix(p, path)) return true;
    return false;
}

// Splits a subkey argument; false for a name Windows refuses.
LONG subPath(LPCWSTR sub, Path& out) {
    out.clear();
    // An empty result with success means the handle's own key. ERROR_SUCCESS is 0, which is why
    // callers can test the result directly.
    if (sub == nullptr || sub[0] == 0) return ERROR_SUCCESS;
    if (sub[0] == u'\\') return ERROR_BAD_PATHNAME;
    out = splitPath(sub);
    for (const auto& n : out)
        if (n.size() > kMaxKeyName) return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

HKEY newHandle(Path path, REGSAM access) {
    return static_cast<HKEY>(ZrNewHandle(keyKind(), new OpenKey{std::move(path), access}));
}

// A call on an open key: the session, the key, and the rights checked.
struct Target {
    Key* key = nullptr;
    Path path;
    LONG error = ERROR_SUCCESS;
};

// The order of checks decides which error wins: bad handle, unreadable file, missing right,
// deleted key, refused path. key is set only when the path was found, so callers must test error
// before using it. The Session parameter shows that the locks are held, which the pointer depends
// on.
Target target(Session& s, HKEY h, REGSAM needed) {
    Target t;
    REGSAM access = 0;
    if (!handlePath(h, t.path, access)) {
        t.error = ERROR_INVALID_HANDLE;
    } else if (s.status() != ERROR_SUCCESS) {
        t.error = s.status();
    } else if ((access & needed) != needed) {
        t.error = ERROR_ACCESS_DENIED;
    } else if (!(t.key = find(reg().top, t.path))) {
        // The handle was valid when opened, so a path that no longer resolves means that the key
        // was deleted since.
        t.error = ERROR_KEY_DELETED;
    } else if ((needed & kWriteRights) && refused(t.path)) {
        t.error = ERROR_ACCESS_DENIED;
    }
    return t;
}

// On entry *cch is the room including the terminator, on success the length without it. "Run"
// needs 4 and reports 3. When the room is too small *cch stays unchanged.
LONG copyName(std::u16string_view name, LPWSTR buf, LPDWORD cch) {
    if (buf == nullptr || cch == nullptr) return ERROR_INVALID_PARAMETER;
    if (*cch <= name.size()) return ERROR_MORE_DATA;
    std::copy(name.begin(), name.end(), buf);
    buf[name.size()] = 0;
    *cch = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

LONG copyData(const Value& v, LPDWORD type, LPBYTE data, LPDWORD cb) {
    // Set before the buffer checks, so a caller that gets ERROR_MORE_DATA still learns the type.
    if (type) *type = v.type;
    if (data != nullptr && cb == nullptr) return ERROR_INVALID_PARAMETER;
    if (cb == nullptr) return ERROR_SUCCESS;
    DWORD size = static_cast<DWORD>(v.data.size());
    // No buffer but a count is a question for the size.
    if (data == nullptr) {
        *cb = size;
        return ERROR_SUCCESS;
    }
    if (*cb < size) {
        *cb = size;
        return ERROR_MORE_DATA;
    }
    std::copy(v.data.begin(), v.data.end(), data);
    *cb = size;
    return ERROR_SUCCESS;
}

// Walks the subkey path from the handle's key, adding missing steps if asked to. Opening takes the
// shared lock and creating the exclusive one.
LONG openOrCreate(HKEY hKey, LPCWSTR lpSubKey, LPCWSTR cls, REGSAM sam, bool create, PHKEY out, LPDWORD disposition) {
    if (out == nullptr) return ERROR_INVALID_PARAMETER;
    *out = nullptr;
    Path rel;
    if (LONG e = subPath(lpSubKey, rel)) return e;
    REGSAM access = mapAccess(sam);
    Session s(create);
    // Asks for no rights: those of the given handle do not limit what can be opened or created
    // through it.
    Target base = target(s, hKey, 0);
    if (base.error) return base.error;
    Path full = base.path;
    full.insert(full.end(), rel.begin(), rel.end());
    if (full.size() > kMaxDepth) return ERROR_INVALID_PARAMETER;
    // Write access under a refused path fails even if the key exists, while opening it to read
    // goes on.
    if ((access & kWriteRights) && refused(full)) return ERROR_ACCESS_DENIED;
    Key* k = base.key;
    bool created = false;
    for (size_t i = 0; i < rel.size(); ++i) {
        Key* c = child(*k, rel[i]);
        if (!c) {
            if (!create) return ERROR_FILE_NOT_FOUND;
            // Each new key is tested by its own path, so creation under a refused key fails even
            // when only read access was requested.
            Path upTo(base.path);
            upTo.insert(upTo.end(), rel.begin(), rel.begin() + static_cast<long>(i) + 1);
            if (refused(upTo)) return ERROR_ACCESS_DENIED;
            c = addChild(*k, rel[i]);
            created = true;
            // The class goes to the last key alone: creating A\B with a class leaves A without
            // one. An existing key keeps the class it has.
            if (i + 1 == rel.size() && cls) c->cls = cls;
        }
        k = c;
    }
    // Saved once after the walk, however many levels were added. The handle is made only after
    // this, so a failed save leaves none to close.
    if (created)
        if (LONG e = s.save()) return e;
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *out = newHandle(full, access);
    return ERROR_SUCCESS;
}

// The older calls: full access, and no subkey gives back the key itself once it is found valid.
LONG openOrCreateOld(HKEY hKey, LPCWSTR lpSubKey, bool create, PHKEY phkResult) {
    // Gives back the caller's own handle, not a second one, so closing the result closes hKey too.
    // A null phkResult goes on to openOrCreate(), which refuses it.
    if (phkResult && (lpSubKey == nullptr || lpSubKey[0] == 0)) {
        Session s(false);
        Target t = target(s, hKey, 0);
        if (t.error) return t.error;
        *phkResult = hKey;
        return ERROR_SUCCESS;
    }
    return openOrCreate(hKey, lpSubKey, nullptr, kMaximumAllowed, create, phkResult, nullptr);
}

}  // namespace

// The reserved, option and security arguments are ignored, so they do not alter how a key is
// stored.
ZRAPI LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                           REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                           LPDWORD lpdwDisposition) {
    (void)Reserved;
    (void)dwOptions;
    (void)lpSecurityAttributes;
    return openOrCreate(hKey, lpSubKey, lpClass, samDesired, true, phkResult, lpdwDisposition);
}

ZRAPI LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
    (void)ulOptions;
    return openOrCreate(hKey, lpSubKey, nullptr, samDesired, false, phkResult, nullptr);
}

ZRAPI LONG RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
    return openOrCreateOld(hKey, lpSubKey, true, phkResult);
}

ZRAPI LONG RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
    return openOrCreateOld(hKey, lpSubKey, false, phkResult);
}

// Closing a predefined handle succeeds and does nothing. For others the object is detached from
// the handle first and then deleted here, without a Session since the tree is not touched.
ZRAPI LONG RegCloseKey(HKEY hKey) {
    Path p;
    if (predefined(hKey, p)) return ERROR_SUCCESS;
    void* k = ZrDetachHandle(hKey, keyKind());
    if (!k) return ERROR_INVALID_HANDLE;
    delete static_cast<OpenKey*>(k);
    return ERROR_SUCCESS;
}

// Nothing is left to write, so this just reports whether the handle, the file and the key are
// still good.
ZRAPI LONG RegFlushKey(HKEY hKey) {
    Session s(false);
    return target(s, hKey, 0).error;  // every change is in the file when its call returns
}

ZRAPI LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                            LPDWORD lpcbData) {
    (void)lpReserved;
    Session s(false);
    Target t = target(s, hKey, KEY_QUERY_VALUE);
    if (t.error) return t.error;
    // A null name means the key's default value.
    Value* v = findValue(*t.key, lpValueName ? lpValueName : u"");
    if (!v) return ERROR_FILE_NOT_FOUND;
    return copyData(*v, lpType, lpData, lpcbData);
}

ZRAPI LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                          DWORD cbData) {
    (void)Reserved;
    // Tested before the Session so that a bad argument does not wait for the exclusive lock.
    if (lpData == nullptr && cbData != 0) return ERROR_NOACCESS;
    Session s(true);
    Target t = target(s, hKey, KEY_SET_VALUE);
    if (t.error) return t.error;
    std::u16string name = lpValueName ? lpValueName : u"";
    Value* v = findValue(*t.key, name);
    if (!v) {
        // New values go to the end, which keeps creation order for RegEnumValueW. An existing
        // value is changed in place and keeps its index.
        t.key->values.push_back(Value{name, REG_NONE, {}});
        v = &t.key->values.back();
    }
    v->type = dwType;
    // Null data with a size of 0 gives an empty range and stores an empty value.
    v->data.assign(lpData, lpData + cbData);
    t.key->lastWrite = now();
    return s.save();
}

ZRAPI LONG RegQueryValueW(HKEY hKey, LPCWSTR lpSubKey, LPWSTR lpData, PLONG lpcbData) {
    // Stays equal to hKey unless a subkey is opened; the comparison at the end uses this to close
    // only a handle that was opened here.
    HKEY k = hKey;
    if (lpSubKey && lpSubKey[0]) {
        if (LONG e = RegOpenKeyExW(hKey, lpSubKey, 0, KEY_QUERY_VALUE, &k)) return e;
    }
    DWORD type = REG_SZ;
    DWORD cb = lpcbData ? static_cast<DWORD>(*lpcbData) : 0;
    LONG e = RegQueryValueExW(k, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(lpData), lpcbData ? &cb : nullptr);
    // Means the value is missing, not the key, since a vanished key gives ERROR_KEY_DELETED.
    if (e == ERROR_FILE_NOT_FOUND) {
        // A key without a default value answers an empty text.
        e = ERROR_SUCCESS;
        if (lpData && lpcbData && *lpcbData >= 2)
            lpData[0] = 0;
        else if (lpData && lpcbData)
            e = ERROR_MORE_DATA;
        // The size of an empty text: one UTF-16 terminator of 2 bytes.
        cb = 2;
    } else if (e == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ) {
        // The default value may hold any type, but this call deals in text, so other types are an
        // error.
        e = ERROR_INVALID_DATA;
    }
    if (lpcbData) *lpcbData = static_cast<LONG>(cb);
    if (k != hKey) RegCloseKey(k);
    return e;
}

ZRAPI LONG RegSetValueW(HKEY hKey, LPCWSTR lpSubKey, DWORD dwType, LPCWSTR lpData, DWORD cbData) {
    (void)cbData;  // the text's own length counts, as on Windows
    if (dwType != REG_SZ || lpData == nullptr) return ERROR_INVALID_PARAMETER;
    HKEY k = hKey;
    if (lpSubKey && lpSubKey[0]) {
        // A missing subkey is created, and the temporary handle asks for no more than the right to
        // set a value.
        if (LONG e = RegCreateKeyExW(hKey, lpSubKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr)) return e;
    }
    // The terminator is stored too: "ab" takes (2 + 1) * 2 = 6 bytes.
    DWORD bytes = static_cast<DWORD>((std::char_traits<char16_t>::length(lpData) + 1) * sizeof(WCHAR));
    LONG e = RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpData), bytes);
    if (k != hKey) RegCloseKey(k);
    return e;
}

ZRAPI LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    Session s(true);
    Target t = target(s, hKey, KEY_SET_VALUE);
    if (t.error) return t.error;
    std::u16string_view name = lpValueName ? lpValueName : u"";
    auto it = std::find_if(t.key->values.begin(), t.key->values.end(),
                           [&](const Value& v) { return zr::NamesEqual(v.name, name); });
    if (it == t.key->values.end()) return ERROR_FILE_NOT_FOUND;
    // Later values move down one place, so an index held by a RegEnumValueW loop now names the
    // next value.
    t.key->values.erase(it);
    t.key->lastWrite = now();
    return s.save();
}

// Removes a key that has no subkeys, together with its values. The handle's own rights are not
// consulted, which is why refused() is asked here directly: target() looks at it only when write
// rights are needed.
ZRAPI LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
    Path rel;
    if (LONG e = subPath(lpSubKey, rel)) return e;
    Session s(true);
    Target t = target(s, hKey, 0);
    if (t.error) return t.error;
    Path full = t.path;
    full.insert(full.end(), rel.begin(), rel.end());
    if (full.size() < 2) return ERROR_ACCESS_DENIED;  // the top keys stay
    Key* victim = find(reg().top, full);
    if (!victim) return ERROR_FILE_NOT_FOUND;
    if (!victim->subkeys.empty() || refused(full)) return ERROR_ACCESS_DENIED;
    Path parentPath(full.begin(), full.end() - 1);
    // Cannot be null, because the longer path was just found through it.
    Key* parent = find(reg().top, parentPath);
    // Frees the key, so victim must not be used after this. Handles still open on it hold only its
    // path.
    std::erase_if(parent->subkeys, [&](const std::unique_ptr<Key>& k) { return k.get() == victim; });
    parent->lastWrite = now();
    return s.save();
}

ZRAPI LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                         LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
    (void)lpReserved;
    Session s(false);
    Target t = target(s, hKey, KEY_ENUMERATE_SUB_KEYS);
    if (t.error) return t.error;
    // Ends the usual loop that counts the index up from 0. Deleting a subkey shifts those after it
    // down by one.
    if (dwIndex >= t.key->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    const Key& k = *t.key->subkeys[dwIndex];
    if (LONG e = copyName(k.name, lpName, lpcchName)) return e;
    if (lpClass)
        if (LONG e = copyName(k.cls, lpClass, lpcchClass)) return e;
    // FILETIME takes the low 32 bits first; the cast cuts off the upper half.
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{static_cast<DWORD>(k.lastWrite), static_cast<DWORD>(k.lastWrite >> 32)};
    return ERROR_SUCCESS;
}

// The count is a by-value copy, so the caller does not learn the name's length and must rely on
// the terminator.
ZRAPI LONG RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName) {
    return RegEnumKeyExW(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr, nullptr);
}

ZRAPI LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                         LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    (void)lpReserved;
    Session s(false);
    Target t = target(s, hKey, KEY_QUERY_VALUE);
    if (t.error) return t.error;
    if (dwIndex >= t.key->values.size()) return ERROR_NO_MORE_ITEMS;
    const Value& v = t.key->values[dwIndex];
    // The name is copied first; if it does not fit, type and data are left untouched.
    if (LONG e = copyName(v.name, lpValueName, lpcchValueName)) return e;
    return copyData(v, lpType, lpData, lpcbData);
}

ZRAPI LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                            LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                            LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                            PFILETIME lpftLastWriteTime) {
    (void)lpReserved;
    Session s(false);
    Target t = target(s, hKey, KEY_QUERY_VALUE);
    if (t.error) return t.error;
    const Key& k = *t.key;
    if (lpClass) {
        if (lpcchClass == nullptr) return ERROR_INVALID_PARAMETER;
        // Checked here rather than left to copyName(), which would not report the length needed.
        if (*lpcchClass <= k.cls.size()) {
            *lpcchClass = static_cast<DWORD>(k.cls.size());
            return ERROR_MORE_DATA;
        }
        copyName(k.cls, lpClass, lpcchClass);
    } else if (lpcchClass) {
        *lpcchClass = static_cast<DWORD>(k.cls.size());
    }
    // Name and class maxima count UTF-16 units without a terminator, so a caller must add one for
    // its buffer; the data maximum is in bytes.
    DWORD maxSub = 0, maxClass = 0, maxName = 0, maxData = 0;
    for (const auto& c : k.subkeys) {
        maxSub = std::max<DWORD>(maxSub, static_cast<DWORD>(c->name.size()));
        maxClass = std::max<DWORD>(maxClass, static_cast<DWORD>(c->cls.size()));
    }
    for (const Value& v : k.values) {
        maxName = std::max<DWORD>(maxName, static_cast<DWORD>(v.name.size()));
        maxData = std::max<DWORD>(maxData, static_cast<DWORD>(v.data.size()));
    }
    if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(k.subkeys.size());
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = maxSub;
    if (lpcbMaxClassLen) *lpcbMaxClassLen = maxClass;
    if (lpcValues) *lpcValues = static_cast<DWORD>(k.values.size());
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = maxName;
    if (lpcbMaxValueLen) *lpcbMaxValueLen = maxData;
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{static_cast<DWORD>(k.lastWrite), static_cast<DWORD>(k.lastWrite >> 32)};
    return ERROR_SUCCESS;
}

// Turns write refusal for a key and its subtree on or off in this process. The key need not exist,
// and an unknown top name is ignored.
ZRAPI void ZrRegistryRefuseWrites(LPCWSTR keyPath, bool refuse) {
    if (keyPath == nullptr) return;
    Path p = splitPath(keyPath);
    if (p.empty()) return;
    struct Alias {
        const char16_t* name;
        Path top;
    };
    const Alias aliases[] = {
        {u"HKEY_LOCAL_MACHINE", {u"HKLM"}},   {u"HKLM", {u"HKLM"}},
        {u"HKEY_CURRENT_USER", {u"HKCU"}},    {u"HKCU", {u"HKCU"}},
        {u"HKEY_USERS", {u"HKU"}},            {u"HKU", {u"HKU"}},
        {u"HKEY_CLASSES_ROOT", {u"HKLM", u"SOFTWARE", u"Classes"}},
        {u"HKCR", {u"HKLM", u"SOFTWARE", u"Classes"}},
    };
    // Stays empty when no alias matches, which the test after the loop relies on.
    Path full;
    for (const Alias& a : aliases)
        if (zr::NamesEqual(p[0], a.name)) full = a.top;
    if (full.empty()) return;
    // The alias is replaced by its real path: HKCR\.txt becomes HKLM\SOFTWARE\Classes\.txt, so a
    // refusal holds through either root.
    full.insert(full.end(), p.begin() + 1, p.end());
    Registry& r = reg();
    // The mutex is enough here, as the list is not shared through the file.
    std::lock_guard<std::recursive_mutex> g(r.lock);
    // Equal length plus prefix means the same path. Removing it first avoids duplicates and also
    // does the work of lifting; a refused parent keeps covering the key.
    std::erase_if(r.refused, [&](const Path& q) { return q.size() == full.size() && isPrefix(q, full); });
    if (refuse) r.refused.push_back(full);
}

// Forgets what this process holds but leaves the file alone, so the next call reads it again.
// Without a root the keys themselves are lost. Open handles stay valid as paths.
ZRAPI void ZrRegistryReset(void) {
    Registry& r = reg();
    std::lock_guard<std::recursive_mutex> g(r.lock);
    r.refused.clear();
    r.loaded = false;
    r.text.clear();
    r.status = ERROR_SUCCESS;
}

ZRAPI const char* ZrRegistryFilePath(void) {
    // One string per thread keeps the returned pointer valid until the same thread calls again.
    static thread_local std::string path;
    std::string root = ZrGetRoot();
    path = root.empty() ? std::string() : root + "/zr-registry";
    return path.c_str();
}
