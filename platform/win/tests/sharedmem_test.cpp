// Named shared memory in the paging file: creation and "already exists", lifetime while a handle
// or view is open, a second process seeing the same bytes, and the security descriptor given.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "zrwin.h"

namespace {

// Checks named memory blocks from creation to disappearance, inside one process and between a
// parent and a forked child. Each test gets its own temporary directory as root, and TearDown
// requires that no mapping is left open before it gives the root up and deletes the directory. The
// block is reached through handles and views, either of which keeps it alive, so the order of
// unmapping and closing is part of what is tested. Forked children leave through _exit, so they
// never run the fixture's TearDown or remove the parent's directory.
class SharedMemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/zr-shm-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        ZrSetRoot(root_.c_str());
    }
    void TearDown() override {
        EXPECT_EQ(ZrOpenMappingCount(), 0u);
        ZrSetRoot(nullptr);
        (void)!system(("rm -rf '" + root_ + "'").c_str());
    }
    std::string root_;
};

// The offsets used below have to fit in this size; the highest write covers 42488 to 42491.
constexpr DWORD kSize = 43520;

TEST_F(SharedMemTest, CreateTwiceReportsAlreadyExistsAndSharesBytes) {
    HANDLE a = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, u"Global\\ZrBlock_LPT1");
    ASSERT_NE(a, nullptr);
    // Creating and finding a block both return a valid handle, so the last error is the only sign
    // of which happened. It must be read before another call can change it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // A length of 0 maps the block from the offset to its end, which is why the last byte can be
    // read next.
    auto* p = static_cast<BYTE*>(MapViewOfFile(a, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[kSize - 1], 0);  // a new block is zero-filled
    p[100] = 0x5A;
    HANDLE b = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, u"Global\\ZrBlock_LPT1");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    HANDLE c = OpenFileMappingW(FILE_MAP_READ, FALSE, u"Global\\ZrBlock_LPT1");
    ASSERT_NE(c, nullptr);
    // This view comes from a separate handle opened by name, so finding 0x5A shows that both views
    // reach the same memory.
    auto* q = static_cast<const BYTE*>(MapViewOfFile(c, FILE_MAP_READ, 0, 0, kSize));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q[100], 0x5A);
    EXPECT_TRUE(UnmapViewOfFile(q));
    // The address stopped being a view with the first call, so unmapping it again has to fail.
    EXPECT_FALSE(UnmapViewOfFile(q));
    EXPECT_TRUE(UnmapViewOfFile(p));
    CloseHandle(a);
    CloseHandle(b);
    CloseHandle(c);
}

TEST_F(SharedMemTest, BlockLivesWhileAViewOrHandleRemains) {
    HANDLE a = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"ZrLife");
    auto* p = static_cast<BYTE*>(MapViewOfFile(a, FILE_MAP_WRITE, 0, 0, 0));
    p[0] = 1;
    CloseHandle(a);  // the view keeps it
    // Opening succeeds only because the view p still holds the block; its creating handle is
    // already closed.
    HANDLE b = OpenFileMappingW(FILE_MAP_WRITE, FALSE, u"ZrLife");
    ASSERT_NE(b, nullptr);
    // The new handle now holds the block alone, and closing it lets go of the last reference, so
    // the name must vanish.
    UnmapViewOfFile(p);
    CloseHandle(b);
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_WRITE, FALSE, u"ZrLife"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    HANDLE c = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"ZrLife");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));  // a new block
    auto* r = static_cast<BYTE*>(MapViewOfFile(c, FILE_MAP_WRITE, 0, 0, 0));
    // The 1 written earlier must not reappear: a block made again under an old name starts from
    // zeros.
    EXPECT_EQ(r[0], 0);
    UnmapViewOfFile(r);
    CloseHandle(c);
}

TEST_F(SharedMemTest, RejectsWhatThePlatformDoesNotOffer) {
    // With no file behind the mapping there is nothing to take a size from, so zero is refused.
    EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, u"ZrZero"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, nullptr), nullptr);
    // A block may be created without a name, although opening one without a name fails above.
    HANDLE a = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(MapViewOfFile(a, FILE_MAP_READ, 0, 0, 8192), nullptr);  // beyond the block
    CloseHandle(a);
}

// Parent makes the block; the child opens it by name, checks the parent's bytes at their offsets
// and writes its own; the parent reads them back.
TEST_F(SharedMemTest, SecondProcessOpensTheBlockByName) {
    HANDLE a = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, u"Global\\ZrTwo");
    auto* p = static_cast<BYTE*>(MapViewOfFile(a, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(p, nullptr);
    DWORD flag = 1;
    std::memcpy(p + 256, &flag, 4);
    // Nine bytes are eight characters and the terminator, so the child's comparison covers the end
    // of the text too.
    std::memcpy(p + 488, "MFG:QEL;", 9);
    pid_t pid = fork();
    if (pid == 0) {
        // The child inherits the parent's view through fork, but opens the block by name and uses
        // its own view, so the lookup itself is tested.
        HANDLE h = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, u"Global\\ZrTwo");
        auto* v = h ? static_cast<BYTE*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
        // The exit code tells the parent what went wrong: 2 for no view, 1 for wrong bytes, 0 for
        // success.
        if (!v) _exit(2);
        DWORD seen = 0;
        std::memcpy(&seen, v + 256, 4);
        bool ok = seen == 1 && std::memcmp(v + 488, "MFG:QEL;", 9) == 0;
        DWORD busy = 1;
        std::memcpy(v + 42488, &busy, 4);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    // Waiting for the child's exit also guarantees that its write is finished before the parent
    // reads it.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    DWORD busy = 0;
    std::memcpy(&busy, p + 42488, 4);
    EXPECT_EQ(busy, 1u);
    UnmapViewOfFile(p);
    CloseHandle(a);
}

TEST_F(SharedMemTest, CreateSeesABlockHeldByAnotherProcess) {
    // Two pipes keep the processes in step: ready tells the parent that the block exists and is
    // filled, done tells the child that it may exit. Without them the child could be gone, and the
    // block with it, before the parent looks.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t pid = fork();
    if (pid == 0) {
        HANDLE h = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"ZrHeld");
        // Taken before MapViewOfFile, which could replace the last error.
        bool fresh = h && GetLastError() == ERROR_SUCCESS;
        auto* v = static_cast<BYTE*>(MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, 0));
        v[7] = 77;
        char c = fresh ? 'f' : 'x';
        (void)!write(ready[1], &c, 1);
        (void)!read(done[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    // Blocks until the child has created the block and written 77, so the check of v[7] cannot run
    // too early.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'f');
    HANDLE h = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"ZrHeld");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    auto* v = static_cast<BYTE*>(MapViewOfFile(h, FILE_MAP_READ, 0, 0, 0));
    EXPECT_EQ(v[7], 77);
    (void)!write(done[1], "x", 1);
    waitpid(pid, nullptr, 0);
    UnmapViewOfFile(v);
    CloseHandle(h);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

// Builds the descriptor a caller would: an ACL with two allowed entries, made self-relative.
TEST_F(SharedMemTest, SecurityDescriptorIsRecordedInSelfRelativeForm) {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID system = nullptr, admins = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system));
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                                         0, 0, &admins));
    // A SID takes 8 bytes plus 4 for each sub-authority: one gives 12, two give 16.
    EXPECT_EQ(GetLengthSid(system), 12u);
    EXPECT_EQ(GetLengthSid(admins), 16u);
    // Room for exactly two entries: 8 for the list header, then 8 + 12 and 8 + 16 for the entries,
    // 52 in all. That is why the third entry below must fail.
    DWORD aclSize = sizeof(ACL) + 8 + 12 + 8 + 16;
    std::vector<BYTE> aclBytes(aclSize);
    auto* acl = reinterpret_cast<PACL>(aclBytes.data());
    ASSERT_TRUE(InitializeAcl(acl, aclSize, ACL_REVISION));
    ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_READ | GENERIC_WRITE, system));
    ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_READ, admins));
    EXPECT_FALSE(AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_READ, admins));  // full
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALLOTTED_SPACE_EXCEEDED));
    SECURITY_DESCRIPTOR abs;
    ASSERT_TRUE(InitializeSecurityDescriptor(&abs, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&abs, TRUE, acl, FALSE));
    DWORD len = 0;
    // The call without a buffer fails but reports the length: a 20-byte header and the 52-byte
    // list, 72 bytes, as no owner, group or SACL is set.
    EXPECT_FALSE(MakeSelfRelativeSD(&abs, nullptr, &len));
    EXPECT_EQ(len, 20u + aclSize);
    std::vector<BYTE> rel(len);
    ASSERT_TRUE(MakeSelfRelativeSD(&abs, rel.data(), &len));

    SECURITY_ATTRIBUTES sa{sizeof sa, rel.data(), FALSE};
    HANDLE h = CreateFileMappingW(INVALID_HANDLE_VALUE, &sa, PAGE_READWRITE, 0, 4096, u"Global\\ZrSecured");
    ASSERT_NE(h, nullptr);
    // Without a buffer the call returns the size needed; an unknown name gives 0, as checked at
    // the end.
    std::vector<BYTE> seen(ZrGetMappingSecurity(u"Global\\ZrSecured", nullptr, 0));
    ASSERT_EQ(seen.size(), 20u + aclSize);
    ZrGetMappingSecurity(u"Global\\ZrSecured", seen.data(), static_cast<DWORD>(seen.size()));
    // Decode the bytes: header, then the DACL at its offset with both entries.
    EXPECT_EQ(seen[0], 1);  // revision
    WORD control = static_cast<WORD>(seen[2] | seen[3] << 8);
    EXPECT_EQ(control & (SE_SELF_RELATIVE | SE_DACL_PRESENT), SE_SELF_RELATIVE | SE_DACL_PRESENT);
    DWORD daclAt = 0;
    std::memcpy(&daclAt, seen.data() + 16, 4);
    // With no other part present, the list follows the header directly.
    ASSERT_EQ(daclAt, 20u);
    const BYTE* d = seen.data() + daclAt;
    EXPECT_EQ(d[0], ACL_REVISION);
    EXPECT_EQ(d[4] | d[5] << 8, 2);  // ACE count
    const BYTE* ace1 = d + 8;
    EXPECT_EQ(ace1[0], ACCESS_ALLOWED_ACE_TYPE);
    // The entry's size field: 8 bytes of header and mask plus the 12-byte SID. The second entry
    // therefore starts 20 bytes further on.
    EXPECT_EQ(ace1[2] | ace1[3] << 8, 20);
    DWORD mask = 0;
    std::memcpy(&mask, ace1 + 4, 4);
    EXPECT_EQ(mask, GENERIC_READ | GENERIC_WRITE);
    EXPECT_EQ(std::memcmp(ace1 + 8, system, 12), 0);
    const BYTE* ace2 = ace1 + 20;
    std::memcpy(&mask, ace2 + 4, 4);
    EXPECT_EQ(mask, GENERIC_READ);
    EXPECT_EQ(std::memcmp(ace2 + 8, admins, 16), 0);
    EXPECT_EQ(ZrGetMappingSecurity(u"Global\\ZrNoSuch", nullptr, 0), 0u);
    CloseHandle(h);
    FreeSid(system);
    FreeSid(admins);
}

}  // namespace
