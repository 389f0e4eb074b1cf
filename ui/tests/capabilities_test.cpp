// Device capabilities and job attributes through the library's entries, each buffer followed
// by a canary that must stay.
#include <cstring>

#include "uifixture.h"
#include "zr/model/devmode.h"

namespace zr::test {
namespace {

// Checks what the driver library answers to device capability and job attribute queries for the
// model Z3820. A test prepares the INI file, printer data or Windows version it needs, calls Start
// to load the library and open the printer, then asks. List answers are fetched in two calls,
// first for the count and then into a buffer of that size, and the parallel lists of ids, sizes
// and names must agree in length and order. Bytes behind a buffer's expected end must keep the
// canary value.
constexpr BYTE kCanary = 0xA5;

class UiCaps : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        if (HasFatalFailure()) return;
    }
    // Separate from SetUp so that a test can write its INI file, set an option or change the
    // Windows version before the library is loaded.
    void Start() {
        Load();
        caps_ = Entry<DeviceCapsFn>("DrvDeviceCapabilities");
        ASSERT_NE(caps_, nullptr);
        h_ = Open(u"Z3820");
    }
    DWORD Ask(WORD cap, PDEVMODEW dm = nullptr) { return caps_(h_, const_cast<LPWSTR>(u"Z3820"), cap, nullptr, dm); }
    // Asks with an output of exactly the answered count and checks the canary behind it.
    template <class T>
    std::vector<T> Fill(WORD cap, size_t elementBytes = sizeof(T), PDEVMODEW dm = nullptr) {
        DWORD n = Ask(cap, dm);
        EXPECT_LT(n, 1000u);
        // Stops the unsupported answer DWORD(-1) from being taken as a count and sizing a huge
        // buffer.
        if (n >= 1000u) return {};
        // Eighteen POINTs of 8 bytes, for example, fill bytes 0 to 143, and the 64 canary bytes
        // start at 144.
        std::vector<BYTE> buf(n * elementBytes + 64, kCanary);
        EXPECT_EQ(caps_(h_, const_cast<LPWSTR>(u"Z3820"), cap, buf.data(), dm), n);
        for (size_t i = n * elementBytes; i < buf.size(); ++i) EXPECT_EQ(buf[i], kCanary) << "byte " << i;
        std::vector<T> out(n);
        for (DWORD i = 0; i < n; ++i) std::memcpy(&out[i], buf.data() + i * elementBytes, sizeof(T));
        return out;
    }
    std::vector<std::u16string> Names(WORD cap, size_t chars) {
        std::vector<std::u16string> out;
        DWORD n = Ask(cap);
        // Sizes here are in characters, not bytes, with 32 canary characters behind the last
        // field. Each name is read up to its null, so it has to end inside its own field.
        std::vector<char16_t> buf(n * chars + 32, char16_t(0xA5A5));
        EXPECT_EQ(caps_(h_, const_cast<LPWSTR>(u"Z3820"), cap, buf.data(), nullptr), n);
        for (size_t i = n * chars; i < buf.size(); ++i) EXPECT_EQ(buf[i], char16_t(0xA5A5));
        for (DWORD i = 0; i < n; ++i) out.emplace_back(buf.data() + i * chars);
        return out;
    }
    void SetOption(const char16_t* name, DWORD v) {
        // Opens a handle of its own, because a test may set an option before Start has filled h_.
        HANDLE h = Open(u"Z3820");
        ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&v), sizeof v), 0u);
    }

    DeviceCapsFn caps_ = nullptr;
    HANDLE h_ = nullptr;
};

TEST_F(UiCaps, PapersListEveryRowButTheFreeSizeCompanion) {
    Start();
    auto ids = Fill<WORD>(DC_PAPERS);
    ASSERT_EQ(ids.size(), 18u);
    EXPECT_NE(std::find(ids.begin(), ids.end(), 256), ids.end());
    EXPECT_EQ(std::find(ids.begin(), ids.end(), 264), ids.end());
    auto sizes = Fill<POINT>(DC_PAPERSIZE);
    ASSERT_EQ(sizes.size(), 18u);
    // The position of A4 (id 9) in the id list also indexes the sizes and names. If the id were
    // missing the position would equal the list's length, which the next check catches before the
    // index is used.
    auto a4 = std::find(ids.begin(), ids.end(), 9) - ids.begin();
    ASSERT_LT(size_t(a4), ids.size());
    // Sizes are in tenths of a millimetre: 210.0 x 297.0 mm.
    EXPECT_EQ(sizes[size_t(a4)].x, 2100);
    EXPECT_EQ(sizes[size_t(a4)].y, 2970);
    auto names = Names(DC_PAPERNAMES, 64);
    ASSERT_EQ(names.size(), 18u);
    EXPECT_EQ(names[size_t(a4)], u"A4");
}

TEST_F(UiCaps, FittingUserPaperComesLast) {
    WriteText(WindowsDir() + u"\\ZRVA.ini",
              "[UserDefPaper]\r\nnumDefine=1\r\nPaperEntry=276,\r\nPaper276=Slip,1500,2500,0,0\r\n");
    Start();
    auto ids = Fill<WORD>(DC_PAPERS);
    ASSERT_EQ(ids.size(), 19u);
    EXPECT_EQ(ids.back(), 276);
    auto sizes = Fill<POINT>(DC_PAPERSIZE);
    ASSERT_EQ(sizes.size(), 19u);
    EXPECT_EQ(sizes.back().x, 1500);
    EXPECT_EQ(sizes.back().y, 2500);
    auto names = Names(DC_PAPERNAMES, 64);
    ASSERT_EQ(names.size(), 19u);
    // The listed name is the INI name with the size appended, 1500 x 2500 tenths being shown as
    // 150.0 x 250.0mm.
    EXPECT_EQ(names.back(), u"Slip 150.0 x 250.0mm");
}

// With the finisher installed only the papers it takes are listed; the answer is what was
// written, also where the free-size companion was already left out by the finisher.
TEST_F(UiCaps, FinisherKeepsOnlyItsPapersInEveryList) {
    Start();
    auto all = Fill<WORD>(DC_PAPERS);
    // The option changes after the library is loaded, and the next answers must already follow it.
    SetOption(u"DeviceOption", 0x01);
    auto ids = Fill<WORD>(DC_PAPERS);
    EXPECT_LT(ids.size(), all.size());
    EXPECT_EQ(std::find(ids.begin(), ids.end(), 264), ids.end());
    for (WORD id : ids) EXPECT_NE(std::find(all.begin(), all.end(), id), all.end()) << id;
    EXPECT_EQ(Fill<POINT>(DC_PAPERSIZE).size(), ids.size());
    EXPECT_EQ(Names(DC_PAPERNAMES, 64).size(), ids.size());
    EXPECT_EQ(Ask(DC_STAPLE), 1u);
    // Replaces the whole option value, so the finisher bit 0x01 is cleared as well: stapling goes
    // away while duplex is offered.
    SetOption(u"DeviceOption", 0x08);
    EXPECT_EQ(Ask(DC_STAPLE), 0u);
    EXPECT_EQ(Ask(DC_DUPLEX), 1u);
}

TEST_F(UiCaps, TwoOptionalTraysOfferTheirBinsOnly) {
    SetOption(u"SourceOption", 2);
    Start();
    auto bins = Fill<WORD>(DC_BINS);
    auto has = [&](WORD id) { return std::find(bins.begin(), bins.end(), id) != bins.end(); };
    EXPECT_TRUE(has(259));
    EXPECT_TRUE(has(260));
    EXPECT_FALSE(has(261));
    EXPECT_FALSE(has(262));
    ASSERT_FALSE(bins.empty());
    // Id 7 is the automatic source. It may be absent, but when it is offered it has to lead the
    // list.
    if (has(7)) {
        EXPECT_EQ(bins.front(), 7);
    }
    auto names = Names(DC_BINNAMES, 24);
    EXPECT_EQ(names.size(), bins.size());
}

TEST_F(UiCaps, FixedAnswers) {
    Start();
    // DWORD(-1) is the answer for a capability that is not supported, as distinct from 0, which is
    // a real answer such as no file dependencies.
    struct { WORD cap; DWORD answer; } cases[] = {
        {DC_PRINTRATE, 35},     {DC_PRINTRATEPPM, 35}, {DC_PRINTRATEUNIT, 1}, {DC_TRUETYPE, 15},
        {DC_COPIES, 999},       {DC_COLORDEVICE, 1},   {DC_NUP, 0},           {DC_SIZE, 220},
        {DC_EXTRA, 1496},       {DC_DRIVER, 0x0400},   {DC_EMF_COMPLIANT, 1}, {DC_COLLATE, 1},
        {DC_ENUMRESOLUTIONS, DWORD(-1)}, {DC_MEDIATYPES, DWORD(-1)}, {DC_BINADJUST, DWORD(-1)},
        {DC_FILEDEPENDENCIES, 0},
    };
    for (auto& c : cases) EXPECT_EQ(Ask(c.cap), c.answer) << c.cap;
    // Without a DEVMODE the printer must be readable.
    EXPECT_EQ(caps_(nullptr, const_cast<LPWSTR>(u"Z3820"), DC_PAPERS, nullptr, nullptr), 0u);
}

TEST_F(UiCaps, CollateIsUnknownOnWindowsNT4) {
    ZrSetWindowsVersion(4, 0, 1381, VER_PLATFORM_WIN32_NT, nullptr);
    Start();
    EXPECT_EQ(Ask(DC_COLLATE), DWORD(-1));
    // The library is not loaded again, so the changed answer shows that the version is looked up
    // after loading and not fixed by it.
    ZrSetWindowsVersion(5, 0, 2195, VER_PLATFORM_WIN32_NT, nullptr);
    EXPECT_EQ(Ask(DC_COLLATE), 1u);
}

TEST_F(UiCaps, PublicOnlyDevmodeCountsAsNotGiven) {
    Start();
    BYTE buf[sizeof(ZXDEVMODE)] = {};
    auto* dm = reinterpret_cast<DEVMODEW*>(buf);
    dm->dmSize = 220;
    dm->dmDriverExtra = 0;
    // A recognisable field mask: if the structure were used, DC_FIELDS would answer from it and
    // differ from the call without one.
    dm->dmFields = 0x12345678;
    // Garbage where a model name would be must not be read.
    std::memset(buf + 220, 0x41, sizeof buf - 220);
    EXPECT_EQ(Ask(DC_FIELDS, dm), Ask(DC_FIELDS));
    EXPECT_EQ(Ask(DC_PAPERS, dm), 18u);
}

TEST_F(UiCaps, JobAttributesLevelThree) {
    Start();
    auto attrs = Entry<JobAttributesFn>("DrvQueryJobAttributes");
    ZXDEVMODE dm{};
    dm.dm.dmCopies = 5;
    dm.dm.dmPrintQuality = 600;
    dm.dm.dmYResolution = 1200;
    BYTE out[sizeof(ATTRIBUTE_INFO_3) + 8];
    std::memset(out, kCanary, sizeof out);
    ASSERT_TRUE(attrs(h_, &dm.dm, 3, out));
    ATTRIBUTE_INFO_3 a;
    // Copied out because the byte buffer need not be aligned for the structure.
    std::memcpy(&a, out, sizeof a);
    EXPECT_EQ(a.dwJobNumberOfCopies, 5u);
    EXPECT_EQ(a.dwDrvNumberOfCopies, 999u);
    EXPECT_EQ(a.dwJobNumberOfPagesPerSide, 1u);
    EXPECT_EQ(a.dwDrvNumberOfPagesPerSide, 1u);
    EXPECT_EQ(a.dmPrintQuality, 600);
    EXPECT_EQ(a.dmYResolution, 1200);
    for (size_t i = sizeof a; i < sizeof out; ++i) EXPECT_EQ(out[i], kCanary);
    // Level 1 writes its 28 bytes only; level 4 and missing pointers write nothing.
    std::memset(out, kCanary, sizeof out);
    ASSERT_TRUE(attrs(h_, &dm.dm, 1, out));
    EXPECT_EQ(out[sizeof(ATTRIBUTE_INFO_1)], kCanary);
    // One refill serves the three refused calls that follow, since none of them may write; the
    // check after them covers all three.
    std::memset(out, kCanary, sizeof out);
    EXPECT_FALSE(attrs(h_, &dm.dm, 4, out));
    EXPECT_FALSE(attrs(nullptr, &dm.dm, 3, out));
    EXPECT_FALSE(attrs(h_, nullptr, 3, out));
    EXPECT_EQ(out[0], kCanary);
}

}  // namespace
}  // namespace zr::test
