/*
 * Exercises the registry calls over a text file whose first line is "ZRREG 1". Tests write through
 * key handles and read back through the same calls, through RootTest's ReadReg helpers or from the
 * raw file. Since the process caches the tree, ZrRegistryReset or a second process is used to
 * prove that data really went through the file. The rest covers order, deletion, access rights,
 * refused subtrees and files in a foreign or damaged format.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "zr/testing.h"

namespace {

using zr::test::Bytes;
using zr::test::RootTest;

class Registry : public RootTest {
protected:
    static constexpr const char16_t* kKey = u"Software\\Qeldata\\Z3820";

    // Uses EXPECT because the ASSERT macros need a function returning void. On failure the handle
    // stays null and the test goes on. The caller has to close the key.
    static HKEY Create(HKEY root, const char16_t* sub, DWORD* disposition = nullptr, const char16_t* cls = nullptr) {
        HKEY k = nullptr;
        EXPECT_EQ(RegCreateKeyExW(root, sub, 0, const_cast<LPWSTR>(cls), REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                  &k, disposition),
                  ERROR_SUCCESS);
        return k;
    }
    static LONG SetString(HKEY k, const char16_t* name, const std::u16string& value, DWORD type = REG_SZ) {
        // The size is in bytes and includes the terminator: "ENG" is (3 + 1) * 2 = 8.
        return RegSetValueExW(k, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>((value.size() + 1) * 2));
    }
    static LONG SetDword(HKEY k, const char16_t* name, DWORD v) {
        return RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
    }
    std::string FileText() const {
        std::ifstream in(ZrRegistryFilePath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

// Writes one value of each kind, drops the cached tree and checks type, size and content as parsed
// from the file. The second Create spells the path in another case and must open the existing key,
// not make a new one.
TEST_F(Registry, TypedValuesSurviveTheFile) {
    DWORD disposition = 0;
    HKEY k = Create(HKEY_LOCAL_MACHINE, kKey, &disposition, u"ZrClass");
    EXPECT_EQ(disposition, (DWORD)REG_CREATED_NEW_KEY);
    // The length is given because the text holds NULs: 3 + 1 + 3 + 1 + 1 = 9 units, hence the 18
    // bytes below.
    const std::u16string multi(u"one\0two\0\0", 9);
    const BYTE binary[] = {0, 1, 2, 0xFF};
    ASSERT_EQ(SetString(k, u"Language", u"ENG"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(k, u"Path", u"%SystemRoot%\\x", REG_EXPAND_SZ), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(k, u"List", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi.data()), 18), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(k, u"Count", 0x12345678), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(k, u"Blob", 0, REG_BINARY, binary, 4), ERROR_SUCCESS);
    // A value without data still exists, and has to be told apart from an absent one when read
    // back.
    ASSERT_EQ(RegSetValueExW(k, u"Nothing", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    // A null name sets the key's default value, which is read back below under the empty name.
    ASSERT_EQ(SetString(k, nullptr, u"default"), ERROR_SUCCESS);
    RegCloseKey(k);

    ZrRegistryReset();  // forget the cached tree: everything below comes from the file
    k = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\QELDATA\\z3820", &disposition);
    EXPECT_EQ(disposition, (DWORD)REG_OPENED_EXISTING_KEY);

    // Size first, then a buffer too small, then the whole value.
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExW(k, u"language", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD)REG_SZ);
    EXPECT_EQ(size, 8u);
    BYTE buf[64];
    // Too small for the 8 bytes. The call must report the size needed in the same variable, so a
    // caller can retry.
    DWORD small = 4;
    EXPECT_EQ(RegQueryValueExW(k, u"Language", nullptr, &type, buf, &small), ERROR_MORE_DATA);
    EXPECT_EQ(small, 8u);
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, kKey, u"Language"), std::optional<std::u16string>(u"ENG"));
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, kKey, u"Path"), std::optional<std::u16string>(u"%SystemRoot%\\x"));
    EXPECT_EQ(ReadRegDword(HKEY_LOCAL_MACHINE, kKey, u"count"), std::optional<DWORD>(0x12345678));
    auto list = ReadReg(HKEY_LOCAL_MACHINE, kKey, u"List");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->type, (DWORD)REG_MULTI_SZ);
    EXPECT_EQ(list->data, Bytes(reinterpret_cast<const uint8_t*>(multi.data()), reinterpret_cast<const uint8_t*>(multi.data()) + 18));
    auto blob = ReadReg(HKEY_LOCAL_MACHINE, kKey, u"Blob");
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->data, Bytes(binary, binary + 4));
    auto nothing = ReadReg(HKEY_LOCAL_MACHINE, kKey, u"Nothing");
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(nothing->data.empty());
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, kKey, u""), std::optional<std::u16string>(u"default"));
    EXPECT_EQ(RegQueryValueExW(k, u"Absent", nullptr, &type, buf, &size), ERROR_FILE_NOT_FOUND);
    // A buffer without a size cannot be filled within bounds, so it is refused even though the
    // value exists.
    EXPECT_EQ(RegQueryValueExW(k, u"Count", nullptr, &type, buf, nullptr), ERROR_INVALID_PARAMETER);

    WCHAR cls[16];
    // subKeys starts at 9 so that the expected 0 proves the call wrote it.
    DWORD clsLen = 16, subKeys = 9, values = 0, maxName = 0, maxData = 0;
    ASSERT_EQ(RegQueryInfoKeyW(k, cls, &clsLen, nullptr, &subKeys, nullptr, nullptr, &values, &maxName, &maxData,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(cls), u"ZrClass");
    EXPECT_EQ(clsLen, 7u);
    EXPECT_EQ(subKeys, 0u);
    // The default value and the empty one count too. Name lengths are in characters, while the
    // longest data is in bytes: (14 + 1) * 2 = 30.
    EXPECT_EQ(values, 7u);
    EXPECT_EQ(maxName, 8u);  // "Language"
    EXPECT_EQ(maxData, 30u);  // "%SystemRoot%\x" with its terminator
    RegCloseKey(k);
}

// Subkeys come back sorted by name, values in the order they were first set.
TEST_F(Registry, EnumerationOrder) {
    HKEY k = Create(HKEY_CURRENT_USER, u"Software\\Qeldata");
    for (const char16_t* sub : {u"zeta", u"Alpha", u"mid"}) RegCloseKey(Create(k, sub));
    SetDword(k, u"second", 2);
    SetDword(k, u"First", 1);
    SetDword(k, u"SECOND", 3);  // same value, new data, same place
    std::vector<std::u16string> keys;
    WCHAR name[32];
    for (DWORD i = 0;; ++i) {
        // Has to be set again in each round, because the call replaces the buffer size with the
        // length of the name.
        DWORD n = 32;
        LONG e = RegEnumKeyExW(k, i, name, &n, nullptr, nullptr, nullptr, nullptr);
        if (e == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(e, ERROR_SUCCESS);
        EXPECT_EQ(n, std::char_traits<char16_t>::length(name));
        keys.emplace_back(name);
    }
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"Alpha", u"mid", u"zeta"}));
    DWORD n = 5;  // "Alpha" needs 6 with its terminator
    EXPECT_EQ(RegEnumKeyExW(k, 0, name, &n, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    EXPECT_EQ(RegEnumKeyW(k, 2, name, 32), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"zeta");

    std::vector<std::pair<std::u16string, DWORD>> vals;
    for (DWORD i = 0;; ++i) {
        // The name and data sizes are both overwritten by the call, so they too start afresh for
        // each value.
        DWORD nameLen = 32, type = 0, data = 0, size = 4;
        LONG e = RegEnumValueW(k, i, name, &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
        if (e == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(e, ERROR_SUCCESS);
        vals.emplace_back(name, data);
    }
    // Setting "SECOND" kept the first spelling and the first place and changed just the data.
    EXPECT_EQ(vals, (std::vector<std::pair<std::u16string, DWORD>>{{u"second", 3}, {u"First", 1}}));
    DWORD nameLen = 32, size = 2;
    BYTE small[2];
    EXPECT_EQ(RegEnumValueW(k, 0, name, &nameLen, nullptr, nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    RegCloseKey(k);
}

// A key with subkeys cannot be deleted, so removal goes from the leaves up. Names match in any
// case.
TEST_F(Registry, DeletingKeysAndValues) {
    HKEY parent = Create(HKEY_LOCAL_MACHINE, u"Software\\Qeldata");
    HKEY childKey = Create(parent, u"Child");
    SetDword(childKey, u"v", 1);
    EXPECT_EQ(RegDeleteValueW(childKey, u"absent"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(childKey, u"V"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Qeldata"), ERROR_ACCESS_DENIED);  // has a subkey
    EXPECT_EQ(RegDeleteKeyW(parent, u"CHILD"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(parent, u"Child"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SetDword(childKey, u"v", 1), ERROR_KEY_DELETED);  // the handle outlived its key
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExW(parent, u"Child", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(k, nullptr);
    // A handle to a deleted key still has to be closed. Closing it again shows that the handle
    // itself is then gone.
    EXPECT_EQ(RegCloseKey(childKey), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(childKey), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(parent), ERROR_SUCCESS);
    // A subkey path must not begin with a backslash.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"\\Software", 0, KEY_READ, &k), ERROR_BAD_PATHNAME);
}

TEST_F(Registry, RightsOfAHandleAndShortForms) {
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, kKey));
    HKEY readOnly = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &readOnly), ERROR_SUCCESS);
    // The right to write belongs to the handle, fixed when it was opened, not to the key.
    EXPECT_EQ(SetDword(readOnly, u"x", 1), ERROR_ACCESS_DENIED);
    RegCloseKey(readOnly);

    // The size passed is 0, yet the whole text is stored: for this call the terminator decides the
    // length. It sets the default value of the subkey.
    ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, u".zrj", REG_SZ, u"ZrJob", 0), ERROR_SUCCESS);
    WCHAR buf[16];
    LONG size = sizeof buf;
    ASSERT_EQ(RegQueryValueW(HKEY_CLASSES_ROOT, u".ZRJ", buf, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(buf), u"ZrJob");
    EXPECT_EQ(size, 12);
    // HKEY_CLASSES_ROOT is a view of Software\Classes under HKEY_LOCAL_MACHINE, so the value is
    // visible through both.
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, u"Software\\Classes\\.zrj", u""), std::optional<std::u16string>(u"ZrJob"));
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, kKey, &k), ERROR_SUCCESS);
    size = sizeof buf;
    EXPECT_EQ(RegQueryValueW(k, nullptr, buf, &size), ERROR_SUCCESS);  // no default value: empty text
    EXPECT_EQ(buf[0], 0);
    RegCloseKey(k);
}

TEST_F(Registry, RefusedWritesCoverTheSubtree) {
    // Opened before the refusal, to show that writes are checked when they happen and not just
    // when a key is opened.
    HKEY before = Create(HKEY_LOCAL_MACHINE, kKey);
    ZrRegistryRefuseWrites(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Qeldata", true);
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Qeldata\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                              nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_WRITE, &k), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetDword(before, u"x", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKey), ERROR_ACCESS_DENIED);
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &k), ERROR_SUCCESS);  // reading stays
    RegCloseKey(k);
    // The name begins with the refused key's name but is a sibling, so matching must go by whole
    // path parts and not by plain prefix.
    HKEY other = Create(HKEY_LOCAL_MACHINE, u"Software\\QeldataOther");
    EXPECT_EQ(SetDword(other, u"x", 1), ERROR_SUCCESS);
    // Lifts the refusal through the short root name and another case, so both spellings must lead
    // to the same entry.
    ZrRegistryRefuseWrites(u"HKLM\\Software\\Qeldata", false);
    EXPECT_EQ(SetDword(before, u"x", 1), ERROR_SUCCESS);
    RegCloseKey(other);
    RegCloseKey(before);
}

TEST_F(Registry, ASecondProcessSeesWhatTheFirstWrote) {
    HKEY k = Create(HKEY_LOCAL_MACHINE, kKey);
    ASSERT_EQ(SetString(k, u"FromParent", u"hello"), ERROR_SUCCESS);
    // The child starts with a copy of this process's memory, including the open parent key. It
    // opens its own handle and reports the failed step through its exit code.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child reads the parent's value and answers with one of its own.
        HKEY ck = nullptr;
        WCHAR buf[16] = {};
        DWORD size = sizeof buf;
        int code = 0;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_ALL_ACCESS, &ck) != ERROR_SUCCESS) code = 1;
        else if (RegQueryValueExW(ck, u"FromParent", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS)
            code = 2;
        else if (std::u16string(buf) != u"hello") code = 3;
        else if (SetDword(ck, u"FromChild", 77) != ERROR_SUCCESS) code = 4;
        // Leaves at once, without running the test framework's remaining code or flushing output
        // buffers copied from the parent.
        _exit(code);
    }
    int status = 0;
    // Waits until the child has ended, so its write is finished before the parent looks for it.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit code has a meaning only if the child ended by itself and not through a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // This process still holds its copy of the tree; the file changed under it.
    DWORD v = 0, size = 4;
    EXPECT_EQ(RegQueryValueExW(k, u"FromChild", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
    EXPECT_EQ(v, 77u);
    // The child's write must have kept the parent's value as well as adding its own.
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, kKey, u"FromParent"), std::optional<std::u16string>(u"hello"));
    RegCloseKey(k);
}

// A file without the "ZRREG 1" line gives ERROR_BADDB; one that has it but breaks further down
// gives ERROR_REGISTRY_CORRUPT. In both cases opening, creating and setting must fail alike and
// leave the bytes alone, so that foreign data is not lost.
TEST_F(Registry, AFileThatIsNotOursFailsClearly) {
    struct Case {
        std::string content;
        LONG error;
    };
    const Case cases[] = {
        {"REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n", ERROR_BADDB},
        {std::string("\x00\x01\x02\xFF garbage", 12), ERROR_BADDB},
        {"ZRREG 1\nK =HKLM =\n", ERROR_REGISTRY_CORRUPT},                       // a field short
        {"ZRREG 1\nV =x 4 =01000000\n", ERROR_REGISTRY_CORRUPT},                // a value before any key
        {"ZRREG 1\nK =HKLM = 0\nV =x 4 =0100000\n", ERROR_REGISTRY_CORRUPT},    // odd hexadecimal
        {"ZRREG 1\nK =HKLM%4 = 0\n", ERROR_REGISTRY_CORRUPT},                   // broken escape
    };
    for (const Case& c : cases) {
        {
            // The inner block closes the stream, so the content is on disk before the registry
            // reads it.
            std::ofstream out(ZrRegistryFilePath(), std::ios::binary | std::ios::trunc);
            out << c.content;
        }
        HKEY k = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, &k), c.error) << c.content;
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  c.error);
        // Works on the predefined root, as no key can be opened while the file is unreadable.
        EXPECT_EQ(RegSetValueExW(HKEY_LOCAL_MACHINE, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>("abcd"), 4), c.error);
        EXPECT_EQ(FileText(), c.content);  // never overwritten
    }
    // Once the file is ours again, the registry works.
    std::remove(ZrRegistryFilePath());
    HKEY k = Create(HKEY_LOCAL_MACHINE, kKey);
    EXPECT_EQ(SetDword(k, u"ok", 1), ERROR_SUCCESS);
    RegCloseKey(k);
    // Finding the header at position 0 shows that the new file begins with it.
    EXPECT_EQ(FileText().rfind("ZRREG 1\n", 0), 0u);
}

}  // namespace
