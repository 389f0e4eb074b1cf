// DocumentProperties without a sheet and the spooler's DEVMODE conversions, through the
// library's entries; output buffers are followed by a canary.
#include <cstring>

#include "uifixture.h"

namespace zr::test {
namespace {

constexpr BYTE kCanary = 0xA5;
// The 220-byte public DEVMODE plus the 1496 private bytes of the driver: 220 + 1496 = 1716.
constexpr size_t kWhole = 1716;

// Each test calls Start() first, since Defaults() and Props() go through the entry pointers and
// the printer handle it sets; until then all three are null.
class UiDevmode : public UiTest {
protected:
    void Start() {
        Load();
        props_ = Entry<DocPropsFn>("DrvDocumentPropertySheets");
        convert_ = Entry<ConvertFn>("DrvConvertDevMode");
        ASSERT_TRUE(props_ && convert_);
        h_ = Open(u"Z3820");
    }
    // The driver's default DEVMODE for the printer.
    ZXDEVMODE Defaults() {
        ZXDEVMODE dm{};
        // The size goes in as the room available; the entry writes the needed size back through it
        // when the room is too small.
        LONG size = sizeof dm;
        EXPECT_TRUE(convert_(const_cast<LPWSTR>(u"Z3820"), nullptr, &dm.dm, &size, CDM_DRIVER_DEFAULT));
        return dm;
    }
    // Runs the entry with no sheet, passing a header that lives only for this call. cbOut is
    // merely the size claimed to the driver: out itself stays 1748 bytes long, so a test can claim
    // 1715 and still see any byte written beyond the claim.
    LONG Props(DWORD mode, const DEVMODEW* in, std::vector<BYTE>& out, DWORD cbOut) {
        DOCUMENTPROPERTYHEADER r{sizeof r, 0, h_, const_cast<LPWSTR>(u"Z3820"), const_cast<DEVMODEW*>(in),
                                 reinterpret_cast<DEVMODEW*>(out.data()), cbOut, mode};
        return props_(nullptr, reinterpret_cast<LPARAM>(&r));
    }
    static std::vector<BYTE> Buffer() { return std::vector<BYTE>(kWhole + 32, kCanary); }
    // With from = 0 the whole buffer must still be canary; with from = kWhole only the 32 bytes
    // behind a full record are checked.
    static bool Untouched(const std::vector<BYTE>& b, size_t from = 0) {
        for (size_t i = from; i < b.size(); ++i)
            if (b[i] != kCanary) return false;
        return true;
    }
    // Copies the record out of the raw bytes, so b must hold at least a whole ZXDEVMODE.
    static ZXDEVMODE At(const std::vector<BYTE>& b) {
        ZXDEVMODE dm;
        std::memcpy(&dm, b.data(), sizeof dm);
        return dm;
    }

    DocPropsFn props_ = nullptr;
    ConvertFn convert_ = nullptr;
    HANDLE h_ = nullptr;
};

TEST_F(UiDevmode, DriverDefaultIsAWholeCurrentRecord) {
    Start();
    ZXDEVMODE dm = Defaults();
    EXPECT_EQ(dm.dm.dmSize, 220);
    EXPECT_EQ(dm.dm.dmDriverExtra, 1496);
    EXPECT_EQ(dm.dm.dmDriverVersion, 0x0400);
    EXPECT_EQ(std::u16string(dm.dmPrivate.ModelName), u"Z3820");
    EXPECT_EQ(dm.dmPrivate.DataVersion[4], 0);
    EXPECT_EQ(dm.dmPrivate.DataVersion[5], 0);
    // Too small an output: FALSE with the size needed.
    LONG size = 100;
    // 100 bytes are offered where 1716 are needed, and size comes back as 1716.
    EXPECT_FALSE(convert_(const_cast<LPWSTR>(u"Z3820"), nullptr, &dm.dm, &size, CDM_DRIVER_DEFAULT));
    EXPECT_EQ(size, LONG(kWhole));
}

TEST_F(UiDevmode, DriverDefaultOfAPrinterThatDoesNotOpen) {
    Start();
    std::vector<BYTE> out = Buffer();
    LONG size = kWhole;
    EXPECT_FALSE(convert_(const_cast<LPWSTR>(u"No Such Printer"), nullptr, reinterpret_cast<DEVMODEW*>(out.data()),
                          &size, CDM_DRIVER_DEFAULT));
    // The second way an open fails: the name is a known printer, but the spooler refuses the
    // access.
    ASSERT_TRUE(ZrSpoolerRefuseOpen(u"Z3820", PRINTER_ACCESS_USE));
    EXPECT_FALSE(convert_(const_cast<LPWSTR>(u"Z3820"), nullptr, reinterpret_cast<DEVMODEW*>(out.data()), &size,
                          CDM_DRIVER_DEFAULT));
}

TEST_F(UiDevmode, ModeZeroAnswersTheSizeAndTouchesNothing) {
    Start();
    ZXDEVMODE in = Defaults();
    std::vector<BYTE> out = Buffer();
    // The claimed 10 bytes are far too few, yet the answer is the size and not -1: the room is not
    // held against a pure size query.
    EXPECT_EQ(Props(0, &in.dm, out, 10), LONG(kWhole));
    EXPECT_TRUE(Untouched(out));
}

TEST_F(UiDevmode, SmallOutputIsRefusedUnwritten) {
    Start();
    std::vector<BYTE> out = Buffer();
    // One byte short, 1715, is already refused. The buffer is then still all canary, so the next
    // call can reuse it.
    EXPECT_EQ(Props(DM_COPY, nullptr, out, kWhole - 1), -1);
    EXPECT_TRUE(Untouched(out));
    EXPECT_EQ(Props(DM_COPY, nullptr, out, kWhole), 1);
    EXPECT_TRUE(Untouched(out, kWhole));
    EXPECT_EQ(At(out).dm.dmSize, 220);
}

TEST_F(UiDevmode, InputIsMergedUnderModify) {
    Start();
    ZXDEVMODE in = Defaults();
    const SHORT defaultCopies = in.dm.dmCopies;
    in.dm.dmCopies = 3;
    // The field bit marks dmCopies as a value the caller has set.
    in.dm.dmFields |= DM_COPIES;
    std::vector<BYTE> out = Buffer();
    ASSERT_EQ(Props(DM_COPY | DM_MODIFY, &in.dm, out, kWhole), 1);
    EXPECT_EQ(At(out).dm.dmCopies, 3);
    // The same input without DM_MODIFY: the 3 copies are not merged and the default count comes
    // back.
    ASSERT_EQ(Props(DM_COPY, &in.dm, out, kWhole), 1);
    EXPECT_EQ(At(out).dm.dmCopies, defaultCopies);
}

// A printer DEVMODE of an earlier data version is not taken over; a current one is.
TEST_F(UiDevmode, PrinterDevmodeOfAnEarlierDataVersionGivesTheDefaults) {
    Start();
    ZXDEVMODE stored = Defaults();
    const SHORT defaultCopies = stored.dm.dmCopies;
    stored.dm.dmCopies = 7;
    stored.dm.dmFields |= DM_COPIES;
    AddPrinter(u"Z3820", 0, u"Z3820", &stored.dm);
    std::vector<BYTE> out = Buffer();
    // No input DEVMODE is passed, so the 7 copies can only come from the one stored with the
    // printer.
    ASSERT_EQ(Props(DM_COPY, nullptr, out, kWhole), 1);
    EXPECT_EQ(At(out).dm.dmCopies, 7);
    // Only the first version word changes. The count of 7 and its field bit stay, so getting the
    // default count back shows that the version alone decides.
    stored.dmPrivate.DataVersion[0] = WORD(stored.dmPrivate.DataVersion[0] + 1);
    AddPrinter(u"Z3820", 0, u"Z3820", &stored.dm);
    ASSERT_EQ(Props(DM_COPY, nullptr, out, kWhole), 1);
    EXPECT_EQ(At(out).dm.dmCopies, defaultCopies);
}

TEST_F(UiDevmode, OlderPublicPartWithOurPrivatePartGetsTheWholeRecord) {
    Start();
    ZXDEVMODE full = Defaults();
    // 156 + 1496 = 1652 bytes. The private part begins where dmSize says the public part ends, at
    // 156 here and not at 220.
    std::vector<BYTE> in(156 + 1496);
    std::memcpy(in.data(), &full, 156);
    std::memcpy(in.data() + 156, &full.dmPrivate, 1496);
    auto* dm = reinterpret_cast<DEVMODEW*>(in.data());
    // Set after the copy, which brought along the 220 of the full record.
    dm->dmSize = 156;
    dm->dmDriverExtra = 1496;
    std::vector<BYTE> out = Buffer();
    ASSERT_EQ(Props(DM_COPY, dm, out, kWhole), 1);
    EXPECT_TRUE(Untouched(out, kWhole));
    ZXDEVMODE got = At(out);
    EXPECT_EQ(got.dm.dmSize, 220);
    EXPECT_EQ(got.dm.dmDriverExtra, 1496);
    EXPECT_EQ(std::u16string(got.dmPrivate.ModelName), u"Z3820");
    // The whole record needs room for 1716 bytes.
    out = Buffer();
    // 1652 bytes would hold the input as it came, but the output is the full record, 64 bytes
    // longer, so the call is refused. The buffer was refilled because the call before wrote to it.
    EXPECT_EQ(Props(DM_COPY, dm, out, 156 + 1496), -1);
    EXPECT_TRUE(Untouched(out));
}

TEST_F(UiDevmode, SheetReasonsWithoutAContext) {
    Start();
    DOCUMENTPROPERTYHEADER r{sizeof r, 0, h_, const_cast<LPWSTR>(u"Z3820"), nullptr, nullptr, 0, DM_PROMPT};
    // Zeroed apart from the size, the header and the reason, so the sheet has nothing to build on
    // and INIT answers -1.
    PROPSHEETUI_INFO info{};
    info.cbSize = sizeof info;
    info.lParamInit = reinterpret_cast<LPARAM>(&r);
    info.Reason = PROPSHEETUI_REASON_INIT;
    EXPECT_EQ(props_(&info, 0), -1);
    for (WORD reason : {PROPSHEETUI_REASON_DESTROY, PROPSHEETUI_REASON_SET_RESULT}) {
        info.Reason = reason;
        // A marker value: these two reasons must answer 1 without changing Result, and UserData
        // stays 0 as no INIT succeeded.
        info.Result = 12345;
        EXPECT_EQ(props_(&info, 0), 1) << reason;
        EXPECT_EQ(info.Result, 12345u);
        EXPECT_EQ(info.UserData, 0u);
    }
    // 9 is none of the defined PROPSHEETUI reasons.
    info.Reason = 9;
    EXPECT_EQ(props_(&info, 0), -1);
    // Neither a sheet nor a header; Props() also passes a null info, but with a header behind it.
    EXPECT_EQ(props_(nullptr, 0), -1);
}

}  // namespace
}  // namespace zr::test
