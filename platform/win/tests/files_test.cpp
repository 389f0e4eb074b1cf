/*
 * Runs the Win32 file calls on a directory tree of the host and checks three things: the result,
 * the last error and what is left on disk. Tests mostly put files in place with the helpers of
 * RootTest, act on them through handles or path calls, and read them back by path once the handle
 * is closed. The last error is read right after the call it belongs to, before another call can
 * change it. Some tests also switch on faults, refusals or a fixed amount of free space, which
 * stay in force until switched off.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zr/testing.h"

namespace {

using zr::test::Bytes;
using zr::test::RootTest;

class Files : public RootTest {
protected:
    // Leaves out the arguments that are the same throughout. The share mode stays, since 0 makes
    // an open exclusive and so decides whether a second one can succeed.
    static HANDLE Open(const char16_t* path, DWORD access, DWORD share, DWORD disposition) {
        return CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
};

constexpr const char16_t* kFile = u"C:\\WINDOWS\\TEMP\\data.bin";

TEST_F(Files, CreationModes) {
    struct Case {
        bool exists;
        DWORD disposition;
        bool opens;
        DWORD error;        // last error after the call
        size_t sizeAfter;   // of a 3-byte file
    };
    // Five dispositions, each with the file missing and present. A success can still carry an
    // error code: CREATE_ALWAYS on a present file opens it, empties it to 0 bytes and reports
    // ERROR_ALREADY_EXISTS, which is how a caller learns that it was there.
    const Case cases[] = {
        {false, CREATE_NEW, true, ERROR_SUCCESS, 0},
        {true, CREATE_NEW, false, ERROR_FILE_EXISTS, 3},
        {false, CREATE_ALWAYS, true, ERROR_SUCCESS, 0},
        {true, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, 0},
        {false, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, 0},
        {true, OPEN_EXISTING, true, ERROR_SUCCESS, 3},
        {false, OPEN_ALWAYS, true, ERROR_SUCCESS, 0},
        {true, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, 3},
        {false, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, 0},
        {true, TRUNCATE_EXISTING, true, ERROR_SUCCESS, 0},
    };
    for (const Case& c : cases) {
        // Clears what the previous case left. The result is ignored, as there may be no file.
        DeleteFileW(kFile);
        if (c.exists) WriteText(kFile, "abc");
        // A value none of the cases expects, so ERROR_SUCCESS in the table means that the call set
        // it and did not merely leave the old one.
        SetLastError(1234);
        HANDLE h = Open(kFile, GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.disposition << " exists " << c.exists;
        EXPECT_EQ(GetLastError(), c.error) << c.disposition << " exists " << c.exists;
        // Closed before the next round, whose delete would otherwise meet a sharing violation.
        if (h != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(h));
        }
        auto bytes = ReadBytes(kFile);
        // A missing file counts as size 0, so for the failed opens of a missing file the 0 in the
        // table means that none was created.
        EXPECT_EQ(bytes ? bytes->size() : 0u, c.sizeAfter) << c.disposition << " exists " << c.exists;
    }
    // A missing folder gives ERROR_PATH_NOT_FOUND, unlike a missing file in an existing folder. A
    // folder itself cannot be opened this way and gives ERROR_ACCESS_DENIED.
    EXPECT_EQ(Open(u"C:\\WINDOWS\\NoFolder\\x", GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(Open(u"C:\\WINDOWS", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
}

TEST_F(Files, ReadWriteSeekAndSize) {
    HANDLE h = Open(kFile, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(n, 10u);
    // Reading and writing share one position. The write left it at 10, so it has to go back before
    // anything can be read. Reading 3 bytes from 2 gives "234".
    EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_BEGIN), 2u);
    char buf[16] = {};
    ASSERT_TRUE(ReadFile(h, buf, 3, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "234");
    // Two before the end of 10 bytes is 8. The read then asks for 16 bytes and succeeds with the 2
    // that are left.
    EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_END), 8u);
    ASSERT_TRUE(ReadFile(h, buf, 16, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "89");
    ASSERT_TRUE(ReadFile(h, buf, 16, &n, nullptr));  // end of file: success, nothing read
    EXPECT_EQ(n, 0u);
    // The position is 10, so this would land at -10.
    EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NEGATIVE_SEEK);
    EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
    // The file is cut at the current position, which is why the pointer is moved to 4 first.
    // "0123" remains.
    ASSERT_TRUE(SetEndOfFile(h));
    // Starts at 99 to show that the high half of the size is really written, as 0.
    DWORD high = 99;
    EXPECT_EQ(GetFileSize(h, &high), 4u);
    EXPECT_EQ(high, 0u);
    EXPECT_TRUE(FlushFileBuffers(h));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(ReadText(kFile), std::optional<std::string>("0123"));

    // A closed handle is refused, by every call.
    EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);
}

// The rights come from how a handle was opened, not from the file, which allows both here.
TEST_F(Files, AccessRightsOfAHandle) {
    WriteText(kFile, "abc");
    HANDLE r = Open(kFile, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    DWORD n = 0;
    EXPECT_FALSE(WriteFile(r, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    // Must be closed before the next open, which shares nothing and would be refused while this
    // handle exists.
    CloseHandle(r);
    HANDLE w = Open(kFile, GENERIC_WRITE, 0, OPEN_EXISTING);
    char c;
    EXPECT_FALSE(ReadFile(w, &c, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    CloseHandle(w);
}

TEST_F(Files, ShareModesBetweenHandles) {
    // Two opens of the same file, one after the other, and whether the second succeeds beside the
    // first.
    struct Case {
        DWORD firstAccess, firstShare, secondAccess, secondShare;
        bool secondOpens;
    };
    constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
    // The check runs both ways: the access of each open must be covered by the share mode of the
    // other. In the case W, SR then R, SR the first allows the reading, but the second does not
    // share the writing that the first already does, so it fails. Adding SW to the second makes it
    // pass.
    const Case cases[] = {
        {R, SR, R, SR, true},
        {R, 0, R, SR, false},           // the first shares nothing
        {R, SR, R, 0, false},           // the second would deny the first its reading
        {R, SR, W, SR, false},          // writing not shared by the first
        {R, SR | SW, W, SR, true},
        {W, SR, R, SR, false},          // the second must share writing with the writer
        {W, SR, R, SR | SW, true},
        {W, SR | SW, W, SR | SW, true},
        {0, 0, R | W, 0, true},         // a handle without data access conflicts with nothing
    };
    WriteText(kFile, "abc");
    for (const Case& c : cases) {
        HANDLE first = Open(kFile, c.firstAccess, c.firstShare, OPEN_EXISTING);
        // Stops the test if the first open fails, since the second would then prove nothing about
        // sharing.
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        HANDLE second = Open(kFile, c.secondAccess, c.secondShare, OPEN_EXISTING);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens)
            << std::hex << c.firstAccess << "/" << c.firstShare << " then " << c.secondAccess << "/" << c.secondShare;
        if (second == INVALID_HANDLE_VALUE)
            EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
        else
            CloseHandle(second);
        CloseHandle(first);
    }
    // An open handle without FILE_SHARE_DELETE keeps the file from being deleted or moved.
    HANDLE h = Open(kFile, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_FALSE(DeleteFileW(kFile));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(MoveFileExW(kFile, u"C:\\WINDOWS\\TEMP\\moved.bin", 0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
    CloseHandle(h);
    // The same delete works once the handle is closed, so the handle alone was in the way.
    EXPECT_TRUE(DeleteFileW(kFile));
}

TEST_F(Files, DirectoriesCopyMoveDelete) {
    EXPECT_TRUE(CreateDirectoryW(u"C:\\Data", nullptr));
    // Names are matched without regard to case, although the host's file system may tell the two
    // apart.
    EXPECT_FALSE(CreateDirectoryW(u"c:\\DATA", nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    // Just the last part of a path is created, so a missing parent is an error.
    EXPECT_FALSE(CreateDirectoryW(u"C:\\Missing\\Sub", nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);

    WriteText(u"C:\\Data\\a.txt", "alpha");
    // TRUE forbids overwriting. It passes here because b.txt does not exist yet, and the same flag
    // makes the next copy fail.
    EXPECT_TRUE(CopyFileW(u"C:\\Data\\A.TXT", u"C:\\Data\\b.txt", TRUE));
    EXPECT_EQ(ReadText(u"C:\\Data\\b.txt"), std::optional<std::string>("alpha"));
    EXPECT_FALSE(CopyFileW(u"C:\\Data\\a.txt", u"C:\\Data\\b.txt", TRUE));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_EXISTS);
    EXPECT_FALSE(CopyFileW(u"C:\\Data\\none.txt", u"C:\\Data\\c.txt", FALSE));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);

    // An existing target gives ERROR_ALREADY_EXISTS for a move but ERROR_FILE_EXISTS for a copy.
    EXPECT_FALSE(MoveFileExW(u"C:\\Data\\a.txt", u"C:\\Data\\b.txt", 0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(MoveFileExW(u"C:\\Data\\a.txt", u"C:\\Data\\b.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\a.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    // Both names mean the same file, so the target must not count as already existing, even though
    // replacing was not allowed.
    EXPECT_TRUE(MoveFileW(u"C:\\Data\\b.txt", u"C:\\Data\\B.TXT"));  // only the case changes
    EXPECT_EQ(ReadText(u"C:\\Data\\B.TXT"), std::optional<std::string>("alpha"));
    // Reading by name cannot show the change, as lookup ignores case. The host path does: asked
    // for b.txt, it gives the stored name B.TXT.
    EXPECT_EQ(RealPath(u"C:\\Data\\b.txt"), RootDir() + "/C/Data/B.TXT");

    // The folder still holds the moved file. It can go only after the delete below.
    EXPECT_FALSE(RemoveDirectoryW(u"C:\\Data"));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_DIR_NOT_EMPTY);
    EXPECT_TRUE(DeleteFileW(u"C:\\Data\\b.txt"));
    EXPECT_FALSE(DeleteFileW(u"C:\\Data\\b.txt"));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(DeleteFileW(u"C:\\Nowhere\\b.txt"));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(RemoveDirectoryW(u"C:\\Data"));
}

TEST_F(Files, ReadOnlyAttribute) {
    WriteText(kFile, "abc");
    // A newly written file has the archive bit and no other.
    EXPECT_EQ(GetFileAttributesW(kFile), (DWORD)FILE_ATTRIBUTE_ARCHIVE);
    ASSERT_TRUE(SetFileAttributesW(kFile, FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesW(kFile) & FILE_ATTRIBUTE_READONLY, (DWORD)FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(Open(kFile, GENERIC_WRITE, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    // Refused because of the attribute and not because of an open handle, so the error differs
    // from a sharing violation. The attribute has to be cleared before the file can be deleted.
    EXPECT_FALSE(DeleteFileW(kFile));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    HANDLE r = Open(kFile, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_NE(r, INVALID_HANDLE_VALUE);
    CloseHandle(r);
    ASSERT_TRUE(SetFileAttributesW(kFile, FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesW(kFile) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_TRUE(DeleteFileW(kFile));

    WIN32_FILE_ATTRIBUTE_DATA info{};
    WriteText(kFile, "12345");
    ASSERT_TRUE(GetFileAttributesExW(kFile, GetFileExInfoStandard, &info));
    EXPECT_EQ(info.nFileSizeLow, 5u);
    // The high half counts steps of about 7 minutes since 1601, so it is nonzero for any realistic
    // time.
    EXPECT_NE(info.ftLastWriteTime.dwHighDateTime, 0u);
}

TEST_F(Files, FindFilesWithWildcards) {
    // The files are made out of order and in mixed case, so the sorted results below cannot come
    // from the order of creation.
    for (const char16_t* name : {u"C:\\F\\b.INI", u"C:\\F\\a.ini", u"C:\\F\\c.dat", u"C:\\F\\noext"}) WriteText(name, "x");
    CreateDirectoryW(u"C:\\F\\Sub", nullptr);
    // Collects the names matching a pattern. The first name comes with the handle, before any
    // FindNextFileW, hence the loop that tests at its end. No match gives an empty list.
    auto find = [](const char16_t* pattern) {
        std::vector<std::u16string> names;
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW(pattern, &fd);
        if (h == INVALID_HANDLE_VALUE) return names;
        do names.emplace_back(fd.cFileName);
        while (FindNextFileW(h, &fd));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_FILES);
        EXPECT_TRUE(FindClose(h));
        return names;
    };
    using V = std::vector<std::u16string>;
    EXPECT_EQ(find(u"C:\\f\\*.ini"), (V{u"a.ini", u"b.INI"}));
    // One character, a dot, then three of which the middle one is a: c.dat fits, while a.ini and
    // b.INI have an n there.
    EXPECT_EQ(find(u"C:\\F\\?.?a?"), (V{u"c.dat"}));
    EXPECT_EQ(find(u"C:\\F\\noext.*"), (V{u"noext"}));  // "name.*" also finds the name without extension
    // The two dot entries come first, then the names in order without regard to case. By plain
    // character codes Sub would stand before a.ini.
    EXPECT_EQ(find(u"C:\\F\\*"), (V{u".", u"..", u"a.ini", u"b.INI", u"c.dat", u"noext", u"Sub"}));
    // The name comes back as it is stored, not as it was asked for.
    EXPECT_EQ(find(u"C:\\F\\NOEXT"), (V{u"noext"}));
    WIN32_FIND_DATAW fd;
    // No match in an existing folder and a missing folder are told apart by the error.
    EXPECT_EQ(FindFirstFileW(u"C:\\F\\*.xyz", &fd), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirstFileW(u"C:\\G\\*", &fd), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
    // Without a wildcard a folder's path finds the folder itself, not what is in it.
    HANDLE h = FindFirstFileW(u"C:\\F\\Sub", &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(fd.dwFileAttributes, (DWORD)FILE_ATTRIBUTE_DIRECTORY);
    FindClose(h);
}

TEST_F(Files, InjectedFaults) {
    HANDLE h = Open(kFile, GENERIC_WRITE, 0, CREATE_ALWAYS);
    // One more write succeeds and those after it fail, until -1 lifts the fault.
    ZrFailFileWrites(1);
    DWORD n = 99;
    EXPECT_TRUE(WriteFile(h, "ab", 2, &n, nullptr));
    EXPECT_FALSE(WriteFile(h, "cd", 2, &n, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_DISK_FULL);
    // The failed write sets the count to 0, so the 2 from the write before does not linger.
    EXPECT_EQ(n, 0u);
    ZrFailFileWrites(-1);
    EXPECT_TRUE(WriteFile(h, "ef", 2, &n, nullptr));
    CloseHandle(h);
    // The failed write neither left bytes nor moved the position: "ef" follows directly on "ab".
    EXPECT_EQ(ReadText(kFile), std::optional<std::string>("abef"));

    // The refusal covers what lies below the folder: opening for writing, deleting and copying
    // into it.
    ZrRefusePath(u"C:\\WINDOWS\\TEMP", TRUE);
    EXPECT_EQ(Open(kFile, GENERIC_WRITE, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteFileW(kFile));
    EXPECT_FALSE(CopyFileW(u"C:\\WINDOWS\\win.ini", u"C:\\WINDOWS\\TEMP\\x", FALSE));
    HANDLE r = Open(kFile, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);  // reading is not refused
    EXPECT_NE(r, INVALID_HANDLE_VALUE);
    CloseHandle(r);
    EXPECT_FALSE(ZrPathRefused(u"C:\\WINDOWS\\TEMPORARY"));  // a sibling with the same prefix is free
    // Lifts the refusal, as the delete that follows shows.
    ZrResetFileFaults();
    EXPECT_TRUE(DeleteFileW(kFile));
}

TEST_F(Files, MovesDelayedUntilRestart) {
    WriteText(u"C:\\WINDOWS\\SYSTEM32\\spool\\prtprocs\\w32x86\\ZRVAPP3.DLL", "old");
    WriteText(u"C:\\WINDOWS\\SYSTEM32\\spool\\prtprocs\\w32x86\\ZRVAPP3.TMP", "new");
    WriteText(u"C:\\WINDOWS\\TEMP\\junk", "x");
    // Both flags are needed: the target exists, and it is to be replaced at the restart. The null
    // target of the next call asks for a deletion instead.
    ASSERT_TRUE(MoveFileExW(u"C:\\WINDOWS\\SYSTEM32\\spool\\prtprocs\\w32x86\\ZRVAPP3.TMP",
                            u"C:\\WINDOWS\\SYSTEM32\\spool\\prtprocs\\w32x86\\ZRVAPP3.DLL",
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT));
    ASSERT_TRUE(MoveFileExW(u"C:\\WINDOWS\\TEMP\\junk", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    // Nothing moves before the restart; the moves wait in the registry as Windows keeps them.
    EXPECT_EQ(ReadText(u"C:\\WINDOWS\\SYSTEM32\\spool\\prtprocs\\w32x86\\ZRVAPP3.DLL"), std::optional<std::string>("old"));
    auto pending = ReadReg(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                           u"PendingFileRenameOperations");
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->type, (DWORD)REG_MULTI_SZ);
    // Put together in pieces because the value contains zero characters, at which a literal would
    // end. The list holds pairs of source and target, and the ! before a target allows replacing
    // it.
    std::u16string want;
    want = u"\\??\\C:\\WINDOWS\\SYSTEM32\\spool\\prtprocs\\w32x86\\ZRVAPP3.TMP";
    want += u'\0';
    want += u"!\\??\\C:\\WINDOWS\\SYSTEM32\\spool\\prtprocs\\w32x86\\ZRVAPP3.DLL";
    want += u'\0';
    want += u"\\??\\C:\\WINDOWS\\TEMP\\junk";
    // Three zeros: the first ends the path of junk, the second is its empty target, which means
    // delete, and the third ends the list.
    want += std::u16string(3, u'\0');
    // The data is counted in bytes and the string in 16-bit characters, hence the division by 2.
    // Giving the length keeps the inner zeros in the comparison.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(pending->data.data()), pending->data.size() / 2), want);
    // Plays the restart and returns the number of operations done: one move and one deletion.
    // Afterwards the registry value is gone, so a second restart would not repeat them.
    EXPECT_EQ(ZrRunPendingFileRenames(), 2u);
    EXPECT_EQ(ReadText(u"C:\\WINDOWS\\SYSTEM32\\spool\\prtprocs\\w32x86\\ZRVAPP3.DLL"), std::optional<std::string>("new"));
    EXPECT_FALSE(Exists(u"C:\\WINDOWS\\TEMP\\junk"));
    EXPECT_FALSE(ReadReg(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                         u"PendingFileRenameOperations"));
}

TEST_F(Files, DiskSpaceAndFileSecurity) {
    ULARGE_INTEGER freeCaller{}, total{}, freeAll{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(u"C:\\WINDOWS\\SYSTEM32\\spool\\PRINTERS", &freeCaller, &total, &freeAll));
    EXPECT_GT(total.QuadPart, 0u);
    // 50 << 20 is 50 MiB, or 52428800 bytes.
    ZrSetDiskFreeSpace(50ull << 20);
    // A null path means the drive of the current directory, and results that are not wanted may be
    // null.
    ASSERT_TRUE(GetDiskFreeSpaceExW(nullptr, &freeCaller, nullptr, nullptr));
    EXPECT_EQ(freeCaller.QuadPart, 50ull << 20);
    EXPECT_FALSE(GetDiskFreeSpaceExW(u"C:\\NoSuchFolder", &freeCaller, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);

    WriteText(u"C:\\WINDOWS\\ZRVA.ini", "");
    // An owner, no access list.
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    // Two parts below the NT authority name the built-in group of administrators.
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                         0, &admins));
    SECURITY_DESCRIPTOR sd;
    ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
    // The descriptor keeps a pointer to the SID and no copy, so admins is freed only after the
    // last use of sd.
    ASSERT_TRUE(SetSecurityDescriptorOwner(&sd, admins, FALSE));
    PSECURITY_DESCRIPTOR descriptor = &sd;
    // Just the access list is refused. Setting the owner still works in between.
    ZrRefuseFileSecurity(DACL_SECURITY_INFORMATION);
    EXPECT_FALSE(SetFileSecurityW(u"C:\\WINDOWS\\ZRVA.ini", DACL_SECURITY_INFORMATION, descriptor));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    EXPECT_TRUE(SetFileSecurityW(u"C:\\WINDOWS\\zrva.INI", OWNER_SECURITY_INFORMATION, descriptor));
    ZrRefuseFileSecurity(0);
    EXPECT_TRUE(SetFileSecurityW(u"C:\\WINDOWS\\ZRVA.ini", DACL_SECURITY_INFORMATION, descriptor));
    // The parts set add up over several calls, the owner from the first success and the access
    // list from the second, and the file is the same one whatever the case of its name.
    EXPECT_EQ(ZrFileSecuritySet(u"C:\\WINDOWS\\ZRVA.INI"), (DWORD)(OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION));
    EXPECT_FALSE(SetFileSecurityW(u"C:\\WINDOWS\\none.ini", DACL_SECURITY_INFORMATION, descriptor));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    FreeSid(admins);
}

TEST_F(Files, ChangesNeverReachThroughLinks) {
    // A linked module stands for a file of the root: changing it changes only the root's copy.
    std::string outside = RootDir() + "/outside.bin";
    { std::ofstream(outside) << "built"; }
    // Puts a link to outside in the place where the Windows path lies on the host. The ASSERT
    // inside leaves just the lambda, which must therefore return nothing.
    auto link = [&](const char16_t* windows) {
        std::string real = RealPath(windows);
        ASSERT_EQ(symlink(outside.c_str(), real.c_str()), 0);
    };
    link(u"C:\\WINDOWS\\a.dll");
    // Opening for writing has to swap the link for a copy with the same content. The one byte
    // written turns "built" into "Built", so the other four were carried over.
    HANDLE h = Open(u"C:\\WINDOWS\\a.dll", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(h, "B", 1, &n, nullptr));
    CloseHandle(h);
    EXPECT_EQ(ReadText(u"C:\\WINDOWS\\a.dll"), std::optional<std::string>("Built"));

    link(u"C:\\WINDOWS\\b.dll");
    WriteText(u"C:\\WINDOWS\\new.dll", "new");
    // Overwriting must replace the link. Writing into the existing target would follow it and
    // change outside.
    EXPECT_TRUE(CopyFileW(u"C:\\WINDOWS\\new.dll", u"C:\\WINDOWS\\b.dll", FALSE));
    EXPECT_EQ(ReadText(u"C:\\WINDOWS\\b.dll"), std::optional<std::string>("new"));

    link(u"C:\\WINDOWS\\c.ini");
    // A change of mode on the host follows links as well, so this could make outside read-only.
    // The S_IWUSR check at the end looks for that.
    EXPECT_TRUE(SetFileAttributesW(u"C:\\WINDOWS\\c.ini", FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"v", u"C:\\WINDOWS\\d.ini"));
    link(u"C:\\WINDOWS\\e.ini");
    // The profile call rewrites an existing linked file, where d.ini above was a new one.
    EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"v", u"C:\\WINDOWS\\e.ini"));

    // One look at outside after all the changes covers the write, the copy, the attribute and the
    // profile call together.
    std::ifstream in(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "built");
    struct stat st {};
    ASSERT_EQ(stat(outside.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWUSR);
}

TEST_F(Files, TempFileNames) {
    WCHAR name[MAX_PATH];
    // The number 0 asks for a free one, which is returned and used in the name. Only three letters
    // of the prefix count: ZRVA becomes ZRV.
    UINT u = GetTempFileNameW(u"C:\\WINDOWS\\TEMP", u"ZRVA", 0, name);
    ASSERT_NE(u, 0u);
    std::u16string n(name);
    EXPECT_EQ(n.rfind(u"C:\\WINDOWS\\TEMP\\ZRV", 0), 0u);
    EXPECT_EQ(n.substr(n.size() - 4), u".TMP");
    EXPECT_NE(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES);  // made, so that it stays unique
    // A number other than 0 is used as given, filled up to four hex digits: 0x1F becomes 001F. The
    // backslash at the end of the folder is not doubled.
    EXPECT_EQ(GetTempFileNameW(u"C:\\WINDOWS\\TEMP\\", u"ab", 0x1F, name), 0x1Fu);
    EXPECT_EQ(std::u16string(name), u"C:\\WINDOWS\\TEMP\\ab001F.TMP");
}

TEST_F(Files, HandleKindsCloseThroughTheirCloser) {
    // Static so that the closer can reach it without capturing anything.
    static int closed = 0;
    DWORD kind = ZrRegisterHandleKind("test object", [](void* o) {
        // Adds the object's value and not just 1, so the 5 checked below shows that the closer ran
        // once and was given the right object.
        closed += *static_cast<int*>(o);
        return TRUE;
    });
    int payload = 5;
    HANDLE h = ZrNewHandle(kind, &payload);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ZrHandleKind(h), kind);
    EXPECT_EQ(ZrHandleObject(h, kind), &payload);
    // Asking with another kind gives null, so a handle cannot be taken for an object of the wrong
    // type.
    EXPECT_EQ(ZrHandleObject(h, kind + 1000), nullptr);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(closed, 5);
    // The first close has ended the handle, so this one fails and the closer is not meant to run
    // again.
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    HANDLE again = ZrNewHandle(kind, &payload);
    EXPECT_NE(again, h);  // values are not reused
    CloseHandle(again);
    // GetCurrentProcess gives a pseudo handle, and closing it succeeds without ending anything.
    EXPECT_TRUE(CloseHandle(GetCurrentProcess()));
}

}  // namespace
