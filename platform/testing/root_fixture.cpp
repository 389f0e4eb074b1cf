// The fresh-root fixture and its file and registry helpers.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "zr/testing.h"

// State other parts of the platform keep for tests; each is reset when the platform has it.
#pragma weak ZrResetMachine
#pragma weak ZrFailAllocation
#pragma weak ZrFailLock
#pragma weak ZrSetMemoryStatus
#pragma weak ZrSetClockSpeed

namespace fs = std::filesystem;

namespace zr::test {

namespace {
// Gives each test a new temporary folder that stands for the Windows root, and clears the
// platform's test state before and after. The file helpers turn a Windows path into a real one and
// then work on the host's file system, while the registry helpers read through the platform's own
// registry calls. SetUp has to succeed before a helper is used, since paths resolve against the
// root it sets. The folder settings come from the environment first, where an empty variable
// counts as unset, and otherwise from the build.
std::string fromEnvOr(const char* name, const char* builtIn) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : std::string(builtIn);
}

// Folders a test made read-only would stop the clean-up.
void makeWritable(const fs::path& dir) {
    std::error_code ec;
    // The top folder comes first, because the iterator below has to open it.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // A folder is visited before the iterator goes down into it, so the rights added here let
        // the walk continue inside. Links are left out because a change of permissions would
        // follow them and alter a folder outside the root.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
}
void resetPlatformState() {
    // A weak function that is not linked in has a null address, so each one is tested before the
    // call.
    if (&ZrResetMachine != nullptr) ZrResetMachine();
    if (&ZrFailAllocation != nullptr) ZrFailAllocation(0);
    if (&ZrFailLock != nullptr) ZrFailLock(0);
    if (&ZrSetMemoryStatus != nullptr) ZrSetMemoryStatus(nullptr);
    if (&ZrSetClockSpeed != nullptr) ZrSetClockSpeed(1);
    ZrResetFileFaults();
    ZrRegistryReset();
    // The machine's services and its modules belong to the machine the root stands for.
    ZrScmReset();
    ZrHideModule(nullptr, FALSE);
}
}  // namespace

std::string SourceDir() { return fromEnvOr("ZR_SOURCE_DIR", ZR_SOURCE_DIR); }
std::string BinDir() { return fromEnvOr("ZR_BIN_DIR", ZR_BIN_DIR); }
std::string SampleDataDir() { return SourceDir() + "/data/Z3820"; }

std::u16string W(const std::string& utf8) { return zr::PathWide(utf8); }
std::string Utf8(const std::u16string& text) { return zr::PathUtf8(text); }

void RootTest::SetUp() {
    std::string base = fromEnvOr("TMPDIR", "/tmp");
    std::string templ = base + "/zrroot-XXXXXX";
    // mkdtemp replaces the six X's in place, so templ must be a writable buffer and holds the real
    // folder name afterwards.
    ASSERT_NE(mkdtemp(templ.data()), nullptr) << "cannot make a root folder under " << base;
    // Set only once the folder exists; TearDown takes an empty root_ to mean there is nothing to
    // delete.
    root_ = templ;
    resetPlatformState();
    ASSERT_TRUE(ZrSetRoot(root_.c_str()));
    // Clears whatever error the set-up left, so a test sees only its own.
    SetLastError(ERROR_SUCCESS);
}

void RootTest::TearDown() {
    // The state is reset while the root is still set; then the root is detached, and only then are
    // its files deleted.
    resetPlatformState();
    ZrSetRoot(nullptr);
    if (!root_.empty()) {
        makeWritable(root_);
        std::error_code ec;
        // Links are removed and not followed, so the built modules that LinkModule points to
        // survive. A failure here is ignored and does not fail the test.
        fs::remove_all(root_, ec);
    }
}

std::string RootTest::RealPath(const std::u16string& windowsPath) const {
    std::string real;
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
    // Callers that write check for an empty result themselves.
    EXPECT_TRUE(ZrResolvePath(windowsPath.c_str(), real)) << Utf8(windowsPath);
    return real;
}

void RootTest::WriteBytes(const std::u16string& windowsPath, const Bytes& bytes) {
    std::string real = RealPath(windowsPath);
    ASSERT_FALSE(real.empty());
    std::error_code ec;
    // An error here is not looked at; the stream below then fails to open and the last check
    // reports it.
    fs::create_directories(fs::path(real).parent_path(), ec);
    std::ofstream out(real, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << real;
}

void RootTest::WriteText(const std::u16string& windowsPath, const std::string& text) {
    WriteBytes(windowsPath, Bytes(text.begin(), text.end()));
}

std::optional<Bytes> RootTest::ReadBytes(const std::u16string& windowsPath) const {
    std::string real;
    // Resolves the path directly and not through RealPath, so a path that can't be resolved gives
    // an empty optional without failing the test. An empty file gives empty bytes, which is a
    // different answer.
    if (!ZrResolvePath(windowsPath.c_str(), real)) return std::nullopt;
    std::ifstream in(real, std::ios::binary);
    if (!in) return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::string> RootTest::ReadText(const std::u16string& windowsPath) const {
    auto bytes = ReadBytes(windowsPath);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

bool RootTest::Exists(const std::u16string& windowsPath) const {
    return GetFileAttributesW(windowsPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<RegValue> RootTest::ReadReg(HKEY root, const std::u16string& subKey, const std::u16string& name) const {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    RegValue v;
    DWORD size = 0;
    // The first query asks only for the size, the second fetches the data. Both outcomes reach
    // RegCloseKey before the error is looked at.
    LONG e = RegQueryValueExW(key, name.c_str(), nullptr, &v.type, nullptr, &size);
    if (e == ERROR_SUCCESS) {
        v.data.resize(size);
        e = RegQueryValueExW(key, name.c_str(), nullptr, &v.type, v.data.data(), &size);
    }
    RegCloseKey(key);
    if (e != ERROR_SUCCESS) return std::nullopt;
    return v;
}

std::optional<std::u16string> RootTest::ReadRegString(HKEY root, const std::u16string& subKey,
                                                      const std::u16string& name) const {
    auto v = ReadReg(root, subKey, name);
    if (!v || (v->type != REG_SZ && v->type != REG_EXPAND_SZ)) return std::nullopt;
    std::u16string s;
    // Joins two bytes, low byte first, so 41 00 becomes "A". It stops at the first null or at the
    // end of the data, so a value stored without a terminator is read too, and an odd last byte is
    // dropped.
    for (size_t i = 0; i + 1 < v->data.size(); i += 2) {
        char16_t c = static_cast<char16_t>(v->data[i] | (v->data[i + 1] << 8));
        if (c == 0) break;
        s += c;
    }
    return s;
}

std::optional<DWORD> RootTest::ReadRegDword(HKEY root, const std::u16string& subKey, const std::u16string& name) const {
    auto v = ReadReg(root, subKey, name);
    if (!v || v->type != REG_DWORD || v->data.size() != 4) return std::nullopt;
    // The bytes 00 00 04 00 give 0x40000. The top byte is widened to DWORD before the shift, since
    // as an int a value of 0x80 or more would reach the sign bit.
    return static_cast<DWORD>(v->data[0] | (v->data[1] << 8) | (v->data[2] << 16) | (static_cast<DWORD>(v->data[3]) << 24));
}

void RootTest::CopyFolder(const std::string& realDir, const std::u16string& windowsDir) {
    std::string real = RealPath(windowsDir);
    std::error_code ec;
    fs::create_directories(real, ec);
    fs::copy(realDir, real, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << "copying " << realDir << " to " << real << ": " << ec.message();
}

void RootTest::LinkModule(const std::string& fileName, const std::u16string& windowsDir) {
    std::string real = RealPath(windowsDir);
    std::error_code ec;
    fs::create_directories(real, ec);
    std::string from = BinDir() + "/" + fileName;
    // A link to a missing file would be created without complaint, so the module is checked first.
    ASSERT_TRUE(fs::exists(from)) << from << " is not built";
    fs::path to = fs::path(real) / fileName;
    // create_symlink fails when the name exists, so an earlier link or copy is removed.
    fs::remove(to, ec);
    fs::create_symlink(from, to, ec);
    ASSERT_FALSE(ec) << ec.message();
}

std::u16string RootTest::WindowsDir() { return u"C:\\WINDOWS"; }
std::u16string RootTest::SystemDir() { return u"C:\\WINDOWS\\SYSTEM32"; }
std::u16string RootTest::DriverDir() { return u"C:\\WINDOWS\\SYSTEM32\\spool\\drivers\\w32x86"; }
std::u16string RootTest::ProfileDir() {
    WCHAR buf[MAX_PATH];
    // Counted in characters, not bytes. If the token or the folder can't be had, the result is an
    // empty string.
    DWORD n = MAX_PATH;
    HANDLE token = nullptr;
    std::u16string dir;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        if (GetUserProfileDirectoryW(token, buf, &n)) dir = buf;
        CloseHandle(token);
    }
    return dir;
}

}  // namespace zr::test
