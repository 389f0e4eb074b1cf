// A file's owner and access list: taking over a file another user owns (refused without the
// take-ownership privilege), the descriptor read back byte by byte, and file-time comparison.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "zr/filesecurity.h"
#include "zr/testing.h"
#include "zrwin.h"

namespace {

using zr::test::Bytes;

// Exercises SetFileSecurityW and GetFileSecurityW on one ini file, then CompareFileTime and the
// write time CopyFileW leaves behind. The fixture prepares three SIDs and an access list naming
// them; its helpers wrap these in a fresh descriptor for each call, and the tests read the result
// back as raw bytes, through a decoded view and through the descriptor calls. Ownership, privilege
// and scripted refusals outlast a single call, so the order of steps within a test matters.
// Refusals are told apart by GetLastError, which has to be read directly after the failed call.
constexpr char16_t kIni[] = u"C:\\WINDOWS\\ZRVA.ini";

class SecurityTest : public zr::test::RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY, nt = SECURITY_NT_AUTHORITY;
        ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone_));
        ASSERT_TRUE(AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system_));
        ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                                             0, 0, &admins_));
        ASSERT_TRUE(InitializeAcl(reinterpret_cast<PACL>(acl_), sizeof acl_, ACL_REVISION));
        PACL acl = reinterpret_cast<PACL>(acl_);
        // The order of these entries is relied on later: everyone, administrators and system read
        // back as entries 0, 1 and 2. They take 20, 24 and 20 bytes after the 8-byte list header,
        // 72 of the 128 in acl_.
        ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_READ | GENERIC_WRITE, everyone_));
        ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, admins_));
        ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, system_));
        WriteText(kIni, "[UserDefPaper]\r\n");
    }
    void TearDown() override {
        FreeSid(everyone_);
        FreeSid(system_);
        FreeSid(admins_);
        RootTest::TearDown();
    }
    // Builds an absolute descriptor that only points at acl_, and passes the call's result on so a
    // test can check refusal and last error itself.
    BOOL SetDacl() {
        SECURITY_DESCRIPTOR sd;
        InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
        SetSecurityDescriptorDacl(&sd, TRUE, reinterpret_cast<PACL>(acl_), FALSE);
        return SetFileSecurityW(kIni, DACL_SECURITY_INFORMATION, &sd);
    }
    // A null owner is accepted by SetSecurityDescriptorOwner and leaves the descriptor without
    // one; the refusal then has to come from SetFileSecurityW.
    BOOL SetOwner(PSID owner) {
        SECURITY_DESCRIPTOR sd;
        InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
        EXPECT_TRUE(SetSecurityDescriptorOwner(&sd, owner, FALSE));
        return SetFileSecurityW(kIni, OWNER_SECURITY_INFORMATION, &sd);
    }
    // Switches the privilege in the process token, so it stays in force for later calls until it
    // is switched off again. The return type is void because the ASSERT macros return from the
    // function.
    static void EnableTakeOwnership(BOOL enable) {
        HANDLE token = nullptr;
        ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
        TOKEN_PRIVILEGES tp{};
        tp.PrivilegeCount = 1;
        ASSERT_TRUE(LookupPrivilegeValueW(nullptr, SE_TAKE_OWNERSHIP_NAME, &tp.Privileges[0].Luid));
        tp.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
        ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &tp, sizeof tp, nullptr, nullptr));
        CloseHandle(token);
    }
    // Asks twice: the call without a buffer must fail and report the size, the second fills a
    // buffer of exactly that size. EXPECT is used because ASSERT cannot leave a function that
    // returns a value.
    static Bytes ReadBack(SECURITY_INFORMATION parts) {
        DWORD need = 0;
        EXPECT_FALSE(GetFileSecurityW(kIni, parts, nullptr, 0, &need));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
        Bytes sd(need);
        EXPECT_TRUE(GetFileSecurityW(kIni, parts, sd.data(), need, &need));
        return sd;
    }
    PSID everyone_ = nullptr, system_ = nullptr, admins_ = nullptr;
    alignas(4) BYTE acl_[128];
};

// Reads a little-endian 32-bit value at any alignment, so bytes 14 00 00 00 give 20. The at()
// calls throw if the descriptor is shorter than expected.
DWORD Dword(const Bytes& b, size_t at) {
    return DWORD(b.at(at)) | DWORD(b.at(at + 1)) << 8 | DWORD(b.at(at + 2)) << 16 | DWORD(b.at(at + 3)) << 24;
}

TEST_F(SecurityTest, AnotherUsersFileIsTakenOverWithThePrivilegeAndReadsBackByteForByte) {
    ASSERT_TRUE(ZrSetFileOwnedByOther(kIni, TRUE));
    EXPECT_FALSE(SetDacl());
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(SetOwner(admins_));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // Neither refused call may leave a trace, so no part is recorded as set.
    EXPECT_EQ(ZrFileSecuritySet(kIni), 0u);

    EnableTakeOwnership(TRUE);
    EXPECT_TRUE(SetOwner(admins_));
    // The privilege goes off before the access list is written, so that SetDacl has to succeed
    // through the new ownership alone.
    EnableTakeOwnership(FALSE);
    EXPECT_TRUE(SetDacl());
    // The different case in this path shows that the record is found whatever the spelling.
    EXPECT_EQ(ZrFileSecuritySet(u"c:\\windows\\zrva.INI"), DWORD(OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION));

    // The self-relative descriptor, read without the platform's own walkers.
    using zr::test::FileAce;
    zr::test::FileSecurityView view;
    ASSERT_TRUE(zr::test::ReadFileSecurity(kIni, view));
    EXPECT_EQ(view.control, 0x8000 | 0x0004);  // self-relative, DACL present
    EXPECT_EQ(view.owner, zr::test::kAdministratorsSid);
    // The masks come back generic, as they were given: 0xC0000000 is GENERIC_READ (0x80000000)
    // with GENERIC_WRITE (0x40000000), and 0x10000000 is GENERIC_ALL.
    const std::vector<FileAce> expected = {{0, 0, 0xC0000000u, zr::test::kEveryoneSid},
                                           {0, 0, 0x10000000u, zr::test::kAdministratorsSid},
                                           {0, 0, 0x10000000u, zr::test::kLocalSystemSid}};
    EXPECT_EQ(view.dacl, expected);
    const Bytes sd = ReadBack(OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION);
    // In the 20-byte header the offsets of owner, group, SACL and DACL stand at 4, 8, 12 and 16;
    // zero means the part is absent.
    EXPECT_EQ(Dword(sd, 8), 0u);   // no group
    EXPECT_EQ(Dword(sd, 12), 0u);  // no SACL

    // The same through the descriptor calls, and a part asked alone.
    PSID owner = nullptr;
    PACL dacl = nullptr;
    // Both flags start at the opposite of the expected answer, so the checks fail if a call leaves
    // them unwritten.
    BOOL defaulted = TRUE, present = FALSE;
    Bytes copy = sd;
    ASSERT_TRUE(GetSecurityDescriptorOwner(copy.data(), &owner, &defaulted));
    EXPECT_TRUE(EqualSid(owner, admins_));
    EXPECT_FALSE(defaulted);
    ASSERT_TRUE(GetSecurityDescriptorDacl(copy.data(), &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl);
    LPVOID ace = nullptr;
    // Entries count from 0, so 2 is the last of the three and 3 must be refused.
    ASSERT_TRUE(GetAce(dacl, 2, &ace));
    EXPECT_TRUE(EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, system_));
    EXPECT_FALSE(GetAce(dacl, 3, &ace));
    const Bytes ownerOnly = ReadBack(OWNER_SECURITY_INFORMATION);
    // Only header and owner remain: 20 bytes plus the 16-byte SID, 36 in total, with the DACL
    // offset zero.
    EXPECT_EQ(ownerOnly.size(), 20 + zr::test::kAdministratorsSid.size());
    EXPECT_EQ(Dword(ownerOnly, 16), 0u);
}

TEST_F(SecurityTest, OwnFilesTakeTheAccessListAtOnceAndRefusalsHold) {
    EXPECT_TRUE(SetDacl());
    const Bytes sd = ReadBack(OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION);
    // A part that was asked for but never set is reported as a zero offset, not as an error.
    EXPECT_EQ(Dword(sd, 4), 0u);  // the owner was never set
    EXPECT_NE(Dword(sd, 16), 0u);

    ZrRefuseFileSecurity(DACL_SECURITY_INFORMATION);
    EXPECT_FALSE(SetDacl());
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // A mask of 0 lifts the refusal; otherwise it could mask the error expected from the next
    // call.
    ZrRefuseFileSecurity(0);
    EXPECT_FALSE(SetOwner(nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_OWNER));
    EXPECT_FALSE(ZrSetFileOwnedByOther(u"C:\\WINDOWS\\none.ini", TRUE));
    DWORD need = 0;
    EXPECT_FALSE(GetFileSecurityW(u"C:\\WINDOWS\\none.ini", DACL_SECURITY_INFORMATION, nullptr, 0, &need));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST(FileTime, CompareFileTimeOrdersTheWhole64Bits) {
    struct Case {
        FILETIME a, b;
        LONG result;
    };
    // The low word is written first: {0xFFFFFFFF, 1} is 0x1FFFFFFFF, just below {0, 2}, which is
    // 0x200000000.
    const Case cases[] = {
        {{5, 1}, {5, 1}, 0},
        {{0xFFFFFFFF, 1}, {0, 2}, -1},  // the high word decides
        {{0, 2}, {0xFFFFFFFF, 1}, 1},
        {{1, 0x80000000}, {2, 0x7FFFFFFF}, 1},  // unsigned
        {{1, 7}, {2, 7}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(CompareFileTime(&c.a, &c.b), c.result);
}

class FileTimes : public zr::test::RootTest {
protected:
    FILETIME LastWrite(const std::u16string& path) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        EXPECT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
        return data.ftLastWriteTime;
    }
};

// An installer copies a file and later asks whether its source became newer.
TEST_F(FileTimes, ACopyKeepsTheSourcesWriteTimeUntilTheSourceChanges) {
    const std::u16string source = u"C:\\Source\\ZRVAPP2.dll", target = u"C:\\Target\\ZRVAPP2.dll";
    WriteText(source, "v1");
    WriteText(target, "");
    namespace fs = std::filesystem;
    // Backdating the source by a day makes a copy stamped with the current time show up as a
    // difference.
    const auto old = fs::last_write_time(RealPath(source)) - std::chrono::hours(24);
    fs::last_write_time(RealPath(source), old);
    ASSERT_TRUE(CopyFileW(source.c_str(), target.c_str(), FALSE));
    FILETIME s = LastWrite(source), t = LastWrite(target);
    EXPECT_EQ(CompareFileTime(&s, &t), 0);
    // The new time is still 23 hours in the past, so the source counts as newer only against the
    // time the copy kept.
    fs::last_write_time(RealPath(source), old + std::chrono::hours(1));
    s = LastWrite(source);
    EXPECT_EQ(CompareFileTime(&s, &t), 1);
    EXPECT_EQ(CompareFileTime(&t, &s), -1);
}

}  // namespace
