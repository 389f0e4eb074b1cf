// The shared status memory: its name, its layout as another process sees it, reopening, and the
// descriptor it is created with.
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "monitor_fixture.h"

namespace {

using namespace montest;

#if defined(ZR_MONITOR_NT)
constexpr bool kNt = true;
#else
constexpr bool kNt = false;
#endif

// Calls the monitor's own name builder, so the tests open the mapping under the name the port used
// and not under a copy of the rule.
std::u16string NameFor(const char* port) {
    WCHAR name[400];
    SharedStatusName(port, name, 400);
    return name;
}

class SharedStatus : public PortTest {};

TEST_F(SharedStatus, NameByPortAndWindowsVersion) {
    const struct {
        DWORD major, minor, platform;
        bool prefix;
    } versions[] = {
        {5, 0, VER_PLATFORM_WIN32_NT, false},     // Windows 2000
        {5, 1, VER_PLATFORM_WIN32_NT, true},      // Windows XP
        {5, 2, VER_PLATFORM_WIN32_NT, true},
        {6, 0, VER_PLATFORM_WIN32_NT, true},
        {4, 10, VER_PLATFORM_WIN32_WINDOWS, false},
    };
    for (const auto& v : versions) {
        // The version is faked before the names are built, because the Global prefix depends on
        // it. In the NT build 5.0 gives no prefix and 5.1 does; the 9x build expects none for any
        // row.
        ZrSetWindowsVersion(v.major, v.minor, 2600, v.platform, u"");
        std::u16string stem = u"QelData_Z3820_MON_SHEARD_INF_";
        std::u16string prefix = (kNt && v.prefix) ? u"Global\\" : u"";
        EXPECT_EQ(NameFor("LPT1:"), prefix + stem + u"LPT1") << v.major << "." << v.minor;
        EXPECT_EQ(NameFor("USB001"), prefix + stem + u"USB001");
        EXPECT_EQ(NameFor("A::"), prefix + stem + u"A:");  // only the final colon goes
    }
}

TEST_F(SharedStatus, SecondProcessSeesTheFieldsAtTheirOffsets) {
    MonitorPort* port = OpenPort("LPT1:", true);
    ASSERT_NE(port->pShared, nullptr);
    SetSharedJobFlag(port, 1);
    SetSharedStatus(port, 40021, 0);
    // Longer than the field on purpose: of the 200 characters the child must read back 127, so the
    // writer has to cut the text and still end it with a zero.
    SetSharedDocumentName(port, std::string(200, 'D').c_str());
    SetSharedDeviceId(port, "MFG:QEL;CMD:PJL;", 16);
    // The list is kept as text, one decimal code to a line, so these two values must come out as
    // "41100\r\n30114\r\n".
    DWORD codes[] = {41100, 30114};
    SetSharedCodeList(port, codes, 2);
    std::u16string name = NameFor("LPT1:");
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    pid_t pid = fork();
    // The child opens the block by name, as a foreign process would, and uses raw byte offsets so
    // that a moved field shows up. It leaves through _exit, which keeps it from running the rest
    // of the test program. Exit code 2 means no mapping, 1 a wrong field and 0 a match.
    if (pid == 0) {
        HANDLE h = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
        auto* b = h ? static_cast<BYTE*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
        if (!b) _exit(2);
        auto dword = [&](size_t off) {
            DWORD v;
            std::memcpy(&v, b + off, 4);
            return v;
        };
        bool ok = dword(256) == 1 && dword(260) == 40021 && dword(264) == 0 &&
                  std::string(reinterpret_cast<char*>(b + 268)) == std::string(127, 'D') &&
                  std::strcmp(reinterpret_cast<char*>(b + 488), "MFG:QEL;CMD:PJL;") == 0 &&
                  std::strcmp(reinterpret_cast<char*>(b + 42496), "41100\r\n30114\r\n") == 0;
        DWORD busy = 1;
        // Written through the child's own view. The parent sees it in IsSharedBusy below only if
        // both views are the same memory.
        std::memcpy(b + 42492, &busy, 4);  // the second busy flag
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    // The child must have ended before its exit code and the flag it wrote are looked at.
    waitpid(pid, &status, 0);
    close(pipefd[0]);
    close(pipefd[1]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(IsSharedBusy(port));
}

TEST_F(SharedStatus, ReopeningKeepsContentsButClearsTheJobFlag) {
    MonitorPort* first = OpenPort("USB001", true);
    SetSharedJobFlag(first, 1);
    SetSharedStatus(first, 41100, 1);
    // The first port still has the block open here, so this open finds existing contents: the
    // status fields have to survive and only the job flag goes back to 0.
    MonitorPort* second = OpenPort("USB001", true);  // another monitor opens the same port
    ASSERT_NE(second->pShared, nullptr);
    EXPECT_EQ(second->pShared->dwJobFlag, 0u);
    EXPECT_EQ(second->pShared->dwStatusCode, 41100u);
    EXPECT_EQ(second->pShared->dwStatusValue, 1u);
    CloseSharedStatus(first);
    CloseSharedStatus(second);
    // Both users must have let go, since a mapping left open would hand its old status to the
    // third open below.
    EXPECT_EQ(ZrOpenMappingCount(), 0u);
    // Gone with its last user: a new block starts empty.
    MonitorPort* third = OpenPort("USB001", true);
    EXPECT_EQ(third->pShared->dwStatusCode, 0u);
}

// Reads one ACE: its mask and SID as text ("S-1-5-18").
struct Ace {
    DWORD mask;
    std::string sid;
};

// Walks the access list of a self-relative descriptor, where the DACL is given as an offset from
// the start of the block and not as a pointer. Returns an empty list when there is no DACL or its
// 8-byte header would not fit.
std::vector<Ace> DecodeDacl(const std::vector<BYTE>& sd) {
    std::vector<Ace> aces;
    DWORD dacl = 0;
    std::memcpy(&dacl, sd.data() + 16, 4);
    if (dacl == 0 || dacl + 8 > sd.size()) return aces;
    const BYTE* acl = sd.data() + dacl;
    WORD count = static_cast<WORD>(acl[4] | acl[5] << 8);
    const BYTE* p = acl + 8;
    for (WORD i = 0; i < count; ++i) {
        WORD size = static_cast<WORD>(p[2] | p[3] << 8);
        Ace a;
        std::memcpy(&a.mask, p + 4, 4);
        const BYTE* sid = p + 8;
        // Only the last of the six authority bytes is used, which is enough for authorities below
        // 256. For S-1-5-32-544 sid[0] is 1, sid[7] is 5 and sid[1] is 2, so the loop adds 32 and
        // 544.
        a.sid = "S-" + std::to_string(sid[0]) + "-" + std::to_string(sid[7]);
        for (int k = 0; k < sid[1]; ++k) {
            DWORD sub;
            std::memcpy(&sub, sid + 8 + 4 * k, 4);
            a.sid += "-" + std::to_string(sub);
        }
        EXPECT_EQ(p[0], ACCESS_ALLOWED_ACE_TYPE);
        aces.push_back(a);
        // Entries differ in length with the number of sub-authorities in their SID, so the step
        // comes from the entry's own size field.
        p += size;
    }
    return aces;
}

TEST_F(SharedStatus, DescriptorGrantsExactlyTheFourAccounts) {
    MonitorPort* port = OpenPort("USB001", true);
    std::u16string name = NameFor("USB001");
    // Called without a buffer it gives just the length; the second call below fills a buffer of
    // that size.
    DWORD len = ZrGetMappingSecurity(name.c_str(), nullptr, 0);
    if (!kNt) {
        EXPECT_EQ(len, 0u);  // the 9x build gives none
        EXPECT_EQ(port->pSharedSecurity, nullptr);
        return;
    }
    // A self-relative descriptor starts with a 20-byte header, so a longer one must carry
    // something after it.
    ASSERT_GT(len, 20u);
    std::vector<BYTE> sd(len);
    ZrGetMappingSecurity(name.c_str(), sd.data(), len);
    WORD control = static_cast<WORD>(sd[2] | sd[3] << 8);
    EXPECT_TRUE(control & SE_SELF_RELATIVE);
    EXPECT_TRUE(control & SE_DACL_PRESENT);
    auto aces = DecodeDacl(sd);
    ASSERT_EQ(aces.size(), 4u);
    const DWORD rw = FILE_MAP_READ | FILE_MAP_WRITE;
    // The order of the entries is checked too: local system, administrators, interactive users,
    // then authenticated users, who alone get read access without write.
    EXPECT_EQ(aces[0].sid, "S-1-5-18");
    EXPECT_EQ(aces[0].mask, rw);
    EXPECT_EQ(aces[1].sid, "S-1-5-32-544");
    EXPECT_EQ(aces[1].mask, rw);
    EXPECT_EQ(aces[2].sid, "S-1-5-4");
    EXPECT_EQ(aces[2].mask, rw);
    EXPECT_EQ(aces[3].sid, "S-1-5-11");
    EXPECT_EQ(aces[3].mask, static_cast<DWORD>(FILE_MAP_READ));
    ASSERT_NE(port->pSharedSecurity, nullptr);
    EXPECT_EQ(port->pSharedSecurity->nLength, sizeof(SECURITY_ATTRIBUTES));
}

TEST_F(SharedStatus, CodeListReaderStopsAtTheFieldsEnd) {
    MonitorPort* port = OpenPort("USB001", true);
    // Another process wrote the field full, with no terminator.
    std::string text;
    while (text.size() < SHARED_TEXT_SIZE) text += "12345\r\n";
    std::memcpy(port->pShared->szStatusCodes, text.data(), SHARED_TEXT_SIZE);
    DWORD codes[400];
    // A line is 7 bytes, so 146 whole codes fill 1022 bytes. The reader must stop at the field's
    // end by itself, as no zero byte marks it.
    EXPECT_EQ(GetSharedCodeList(port, codes, 400), 146u);  // the cut-off 147th is not counted
    // Here the caller's array is the limit: three slots, three codes, although more are in the
    // field.
    EXPECT_EQ(GetSharedCodeList(port, codes, 3), 3u);
    EXPECT_EQ(codes[2], 12345u);
}

TEST_F(SharedStatus, WritersWithoutAViewDoNothing) {
    // Opened without the shared block, so the calls below have nothing to write to. They must
    // return quietly, and the readers must answer 0 codes and not busy.
    MonitorPort* port = OpenPort("USB009", false);
    SetSharedJobFlag(port, 1);
    SetSharedStatus(port, 1, 1);
    SetSharedDocumentName(port, "doc");
    SetSharedDeviceId(port, "id", 2);
    DWORD c = 1;
    SetSharedCodeList(port, &c, 1);
    EXPECT_EQ(GetSharedCodeList(port, &c, 1), 0u);
    EXPECT_FALSE(IsSharedBusy(port));
}

}  // namespace
