// The document events' DC records, the free disk and memory figures and the PC-environment
// warning the user gets at the start of a document.
#include <cstring>
#include <string>

#include "docevent.h"
#include "modelfixture.h"
#include "uiglobals.h"
#include "zr/memory.h"
#include "zr/files.h"
#include "zr/testuser.h"

namespace zr::test {
namespace {

// The English string library's texts of the three messages.
constexpr char16_t kDiskLow[] = u"There is little free space on the hard disk.";
constexpr char16_t kMemoryLow[] = u"There is little free memory.";
constexpr char16_t kAdvice[] =
    u"The job may not print correctly. Close other applications or free some disk space, then print again.";
constexpr char16_t kPrintersKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";
constexpr ULONGLONG kMB = 1ull << 20;

class DocEvents : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        LinkModule("ZRVASENU.res", DriverDir());
        ZrClearUser();
        ghInst = module_;
        MyStrncpy(dm_.dmPrivate.ModelName, u"Z3820", 32);
        SetMemory(4096, 4096);
        ZrSetDiskFreeSpace(~0ull);
    }
    void TearDown() override {
        ZrSetDiskFreeSpace(~0ull);
        ZrSetMemoryStatus(nullptr);
        ZrClearUser();
        ghInst = nullptr;
        ModelTest::TearDown();
    }
    static void SetMemory(ULONGLONG physicalMB, ULONGLONG pageFileMB) {
        MEMORYSTATUSEX m{};
        m.ullTotalPhys = m.ullTotalPageFile = 1ull << 40;
        m.ullAvailPhys = physicalMB * kMB;
        m.ullAvailPageFile = pageFileMB * kMB;
        ZrSetMemoryStatus(&m);
    }
    // The spool directory as the registry holds it: bytes exactly as given.
    static void SetSpoolDirectory(const std::u16string& value, bool terminated) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPrintersKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        const DWORD bytes = DWORD((value.size() + (terminated ? 1 : 0)) * sizeof(char16_t));
        ASSERT_EQ(RegSetValueExW(key, u"DefaultSpoolDirectory", 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(value.c_str()), bytes),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    std::vector<ZrUserCall> Boxes() const { return ZrUserCallsOf("MessageBoxW"); }

    ZXDEVMODE dm_{};
};

TEST_F(DocEvents, RecordsAreFoundRenewedAndFreedPerDc) {
    const int before = ZrLiveGlobalBlocks();
    HDC_DEVMODE* head = nullptr;
    HDC a = reinterpret_cast<HDC>(0x10), b = reinterpret_cast<HDC>(0x20);
    ZXDEVMODE first{}, second{}, third{};
    first.dm.dmCopies = 1;
    second.dm.dmCopies = 2;
    third.dm.dmCopies = 3;
    HDC_DEVMODE* ra = CreateHDC_DEVMODE(a, &first, &head);
    HDC_DEVMODE* rb = CreateHDC_DEVMODE(b, &second, &head);
    HDC_DEVMODE* ra2 = CreateHDC_DEVMODE(a, &third, &head);
    ASSERT_TRUE(ra && rb && ra2);
    EXPECT_EQ(ZrLiveGlobalBlocks(), before + 3);
    // Appended in order, each a zero-filled record holding its own copy.
    EXPECT_EQ(head, ra);
    EXPECT_EQ(ra->next, rb);
    EXPECT_EQ(rb->next, ra2);
    EXPECT_EQ(ra2->next, nullptr);
    EXPECT_EQ(std::memcmp(&rb->devmode, &second, sizeof second), 0);
    EXPECT_EQ(ra->sends, 0);
    EXPECT_EQ(ra->success, 0);
    second.dm.dmCopies = 9;
    EXPECT_EQ(rb->devmode.dm.dmCopies, 2);

    EXPECT_EQ(CheckHDC_DEVMODE(a, &head), ra);
    EXPECT_EQ(CheckHDC_DEVMODE(b, &head), rb);
    EXPECT_EQ(CheckHDC_DEVMODE(reinterpret_cast<HDC>(0x30), &head), nullptr);

    // A reset renews the first record of the DC only; an unknown DC changes nothing.
    ResetHDC_DEVMODE(a, &second, &head);
    EXPECT_EQ(ra->devmode.dm.dmCopies, 9);
    EXPECT_EQ(ra2->devmode.dm.dmCopies, 3);
    ResetHDC_DEVMODE(reinterpret_cast<HDC>(0x30), &first, &head);
    EXPECT_EQ(rb->devmode.dm.dmCopies, 2);

    // Deleting frees the first record of the DC: the next one of the DC is found then.
    EXPECT_EQ(DeleteHDC_DEVMODE(a, &head), 1);
    EXPECT_EQ(head, rb);
    EXPECT_EQ(CheckHDC_DEVMODE(a, &head), ra2);
    EXPECT_EQ(DeleteHDC_DEVMODE(reinterpret_cast<HDC>(0x30), &head), 1);
    EXPECT_EQ(DeleteHDC_DEVMODE(a, &head), 1);
    EXPECT_EQ(rb->next, nullptr);
    EXPECT_EQ(DeleteHDC_DEVMODE(b, &head), 1);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(ZrLiveGlobalBlocks(), before);
}

TEST_F(DocEvents, NoRecordWhenMemoryRunsOut) {
    HDC_DEVMODE* head = nullptr;
    HDC a = reinterpret_cast<HDC>(0x10);
    const int before = ZrLiveGlobalBlocks();
    ZrFailAllocation(1);
    EXPECT_EQ(CreateHDC_DEVMODE(a, &dm_, &head), nullptr);
    ZrFailLock(1);
    EXPECT_EQ(CreateHDC_DEVMODE(a, &dm_, &head), nullptr);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(CheckHDC_DEVMODE(a, &head), nullptr);
    EXPECT_EQ(ZrLiveGlobalBlocks(), before);
}

TEST_F(DocEvents, ProcessStartsWithThePrintProcessorCheckDue) {
    EXPECT_EQ(gDocEvent.bCheckPP, 1);
    EXPECT_EQ(gDocEvent.lpHDC_DM, nullptr);
    EXPECT_EQ(gDocEvent.bJobName, 0);
    EXPECT_EQ(gDocEvent.dwDisplayJobDlg, 0u);
}

TEST_F(DocEvents, FreeDiskOfTheSpoolDirectoryOrElseTheCurrentOne) {
    ZrSetDiskFreeSpace(50 * kMB + kMB / 2);
    DWORD mb = 7;
    // Nothing in the registry: the current directory's disk.
    ASSERT_TRUE(GetFreeHdd(&mb));
    EXPECT_EQ(mb, 50u);
    WriteText(u"C:\\Spool\\keep.txt", "x");
    SetSpoolDirectory(u"C:\\Spool", true);
    mb = 0;
    ASSERT_TRUE(GetFreeHdd(&mb));
    EXPECT_EQ(mb, 50u);
    // The value is what is asked about: a folder that does not exist cannot be read.
    SetSpoolDirectory(u"C:\\NoSuchSpool", true);
    EXPECT_FALSE(GetFreeHdd(&mb));
    // Longer than the 260 bytes read: the current directory stands in.
    SetSpoolDirectory(u"C:\\NoSuchSpool\\" + std::u16string(200, u'x'), true);
    mb = 0;
    ASSERT_TRUE(GetFreeHdd(&mb));
    EXPECT_EQ(mb, 50u);
    // Exactly 260 bytes without a terminator end where the value ends.
    const std::u16string folder = u"C:\\" + std::u16string(127, u's');
    ASSERT_EQ(folder.size() * 2, 260u);
    WriteText(folder + u"\\keep.txt", "x");
    SetSpoolDirectory(folder, false);
    mb = 0;
    ASSERT_TRUE(GetFreeHdd(&mb));
    EXPECT_EQ(mb, 50u);
    const std::u16string missing = u"C:\\" + std::u16string(127, u'm');
    SetSpoolDirectory(missing, false);
    EXPECT_FALSE(GetFreeHdd(&mb));
    EXPECT_FALSE(GetFreeHdd(nullptr));
}

TEST_F(DocEvents, FreeMemoryInMegabytes) {
    MEMORYSTATUSEX m{};
    m.ullTotalPhys = m.ullTotalPageFile = 1ull << 40;
    m.ullAvailPhys = 3ull * 1024 * kMB + kMB - 1;
    m.ullAvailPageFile = 7 * kMB;
    ZrSetMemoryStatus(&m);
    DWORD physical = 0, page = 0;
    ASSERT_TRUE(GetFreeMem(&physical, &page));
    EXPECT_EQ(physical, 3072u);
    EXPECT_EQ(page, 7u);
    EXPECT_FALSE(GetFreeMem(nullptr, &page));
    EXPECT_FALSE(GetFreeMem(&physical, nullptr));
}

TEST_F(DocEvents, PcEnvironmentWarningByDocumentKind) {
    const std::u16string disk = std::u16string(kDiskLow) + u"\r\n";
    const std::u16string memory = std::u16string(kMemoryLow) + u"\r\n";
    const std::u16string end = std::u16string(u"\r\n") + kAdvice;
    struct Case {
        SHORT kind;
        SHORT limits[6];  // 884 .. 894
        ULONGLONG diskMB, physicalMB, pageMB;
        std::u16string text;  // empty: no message
    } cases[] = {
        {0, {100, 0, 0, 0, 0, 0}, 50, 4096, 4096, disk + end},
        {0, {100, 0, 0, 0, 0, 0}, 100, 4096, 4096, u""},           // at the limit is enough
        {0, {0, 300, 0, 0, 0, 0}, 50, 100, 150, memory + end},     // physical and page file together
        {0, {0, 300, 0, 0, 0, 0}, 50, 100, 200, u""},
        {0, {100, 300, 0, 0, 0, 0}, 50, 100, 150, disk + memory + end},
        {1, {100, 300, 0, 0, 0, 0}, 50, 100, 150, u""},            // kind 1 has limits of its own
        {1, {0, 0, 0, 100, 300, 0}, 50, 4096, 4096, disk + end},
        {1, {0, 0, 0, 0, 300, 0}, 50, 100, 150, memory + end},
        {2, {100, 300, 0, 100, 300, 0}, 50, 100, 150, u""},        // other kinds check nothing
    };
    for (const Case& c : cases) {
        ZrClearUser();
        dm_.dmPrivate.EnvDocContents = c.kind;
        std::memcpy(dm_.dmPrivate.EnvLimits, c.limits, sizeof c.limits);
        ZrSetDiskFreeSpace(c.diskMB * kMB);
        SetMemory(c.physicalMB, c.pageMB);
        EXPECT_EQ(CheckPcEnv(&dm_), 1);
        auto boxes = Boxes();
        if (c.text.empty()) {
            EXPECT_TRUE(boxes.empty()) << c.kind << " " << c.diskMB;
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u) << c.kind << " " << c.diskMB;
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].flags, UINT_PTR(MB_OK | MB_ICONINFORMATION));
        EXPECT_EQ(boxes[0].caption, u"");  // the system's default caption
        EXPECT_EQ(boxes[0].window, nullptr);
    }
}

TEST_F(DocEvents, PcEnvironmentWarningFreesItsStringLibrary) {
    dm_.dmPrivate.EnvDocContents = 0;
    dm_.dmPrivate.EnvLimits[0] = 100;
    ZrSetDiskFreeSpace(50 * kMB);
    EXPECT_EQ(CheckPcEnv(&dm_), 1);
    EXPECT_EQ(GetModuleHandleW(u"ZRVASENU.DLL"), nullptr);
    EXPECT_EQ(Boxes().size(), 1u);
}

}  // namespace
}  // namespace zr::test
