// Applying a property sheet: the output DEVMODE's bytes, the printer data and the directory
// update a changed device sheet writes, and the colour-matching blocks of a document sheet.
#include <cstring>
#include <vector>

#include "modelfixture.h"
#include "sheetcontext.h"
#include "uiglobals.h"
#include "zr/lmhost.h"
#include "zr/printui.h"
#include "zr/propsheet.h"

namespace zr::test {
namespace {

// A global because RecordCall is handed over as a plain function pointer and has no other place to
// keep its calls. SetUp clears it for each test.
std::vector<std::pair<UINT, LPARAM>> gTold;
LONG_PTR RecordCall(HANDLE, UINT function, LPARAM, LPARAM result) {
    gTold.emplace_back(function, result);
    return 1;
}

// Has to equal sizeof(ZXDEVMODE), because the tests compare this many output bytes with the image
// of a whole structure.
constexpr size_t kWhole = 1716;

// The context is filled in by hand and IUpdateDevMode is called on it directly, with no sheet on
// screen. Tests then vary callMode, flags and cbOut and look at four results: the output bytes,
// the calls in gTold, the printer data and the directory updates.
class UpdateDevMode : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        ZrLmHostReset();
        gTold.clear();
        // The code under test is called directly, so its instance handle is set here and cleared
        // again in TearDown.
        ghInst = module_;
        std::u16string data = DriverFile(u"ZR3820FN.DLL");
        ZR_PRINTER_SETUP s{};
        s.pPrinterName = u"Office";
        s.pDriverName = u"Z3820";
        s.cVersion = 3;
        s.pDataFile = data.c_str();
        ASSERT_TRUE(ZrSpoolerAddPrinter(&s));
        PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Office"), &printer_, &all));
        c_ = NewSheetContext();
        ASSERT_NE(c_, nullptr);
        c_->valid = 1;
        c_->hPrinter = printer_;
        // RecordCall ignores its handle argument, so the number itself doesn't matter to it.
        c_->hComPropSheet = reinterpret_cast<HANDLE>(0x55);
        c_->pfnComPropSheet = &RecordCall;
        MyStrncpy(c_->info.ModelName, u"Z3820", 65);
        // Different patterns tell which DEVMODE an output came from: 0x11 is the start, 0x22 the
        // edited one.
        Fill(&c_->startDevmode, 0x11);
        Fill(&c_->editDevmode, 0x22);
        c_->pDevmode = &c_->editDevmode;
        c_->pPrivate = &c_->editDevmode.dmPrivate;
        // The 16 bytes past the DEVMODE are a guard: they must still be 0xEE after a copy.
        out_.assign(kWhole + 16, 0xEE);
        c_->pOutDevmode = reinterpret_cast<DEVMODEW*>(out_.data());
        c_->cbOut = kWhole;
    }
    void TearDown() override {
        FreeSheetContext(c_);
        if (printer_) ClosePrinter(printer_);
        ZrLmHostReset();
        ghInst = nullptr;
        ModelTest::TearDown();
    }
    // A DEVMODE recognisable by its bytes, with settings that need no colour-matching block
    // and two stale block lengths.
    static void Fill(ZXDEVMODE* dm, BYTE pattern) {
        // The pattern goes in first, as it covers the whole structure; the fields set afterwards
        // would otherwise be lost. Byte 0x40 keeps the pattern, and the tests read it there.
        std::memset(dm, pattern, sizeof *dm);
        MyStrncpy(dm->dmPrivate.ModelName, u"Z3820", 32);
        dm->dmPrivate.ColorMode = 0;
        dm->dmPrivate.ColorAdjust = 1;
        dm->dmPrivate.CCMLength1 = 9;
        dm->dmPrivate.CCMLength2 = 9;
    }
    Bytes Out(size_t n) const { return Bytes(out_.begin(), out_.begin() + long(n)); }
    static Bytes Image(const ZXDEVMODE& dm) {
        const auto* p = reinterpret_cast<const BYTE*>(&dm);
        return Bytes(p, p + sizeof dm);
    }
    // Empty when the value doesn't exist, which is how the tests show that nothing was written.
    std::optional<DWORD> Data(const char16_t* name) const {
        return ReadRegDword(HKEY_LOCAL_MACHINE,
                            u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Office\\PrinterDriverData", name);
    }

    SHEETCONTEXT* c_ = nullptr;
    HANDLE printer_ = nullptr;
    Bytes out_;
};

TEST_F(UpdateDevMode, NoValidContextIsRefused) {
    EXPECT_EQ(IUpdateDevMode(nullptr, 0), -1);
    // The mode, flags and buffer would otherwise lead to a copy and a told result, so the
    // untouched bytes show that the validity check comes before both.
    c_->valid = 0;
    c_->callMode = DM_COPY;
    c_->flags = SHEET_CHANGED;
    EXPECT_EQ(IUpdateDevMode(c_, 1), -1);
    EXPECT_EQ(Out(out_.size()), Bytes(out_.size(), 0xEE));
    EXPECT_TRUE(gTold.empty());
}

TEST_F(UpdateDevMode, ChangedDocumentSheetHandsBackItsDevmodeAndColourBlocks) {
    c_->callMode = DM_COPY;
    c_->flags = SHEET_CHANGED;
    EXPECT_EQ(IUpdateDevMode(c_, 1), 1);
    // The colour-matching lengths are cleared for settings that need no block, before the copy.
    EXPECT_EQ(c_->editDevmode.dmPrivate.CCMLength1, 0);
    EXPECT_EQ(c_->editDevmode.dmPrivate.CCMLength2, 0);
    EXPECT_EQ(Image(c_->startDevmode).at(0x40), 0x22);  // the edited DEVMODE became the start
    // Still 9 while the edited one is 0: the start received its copy before the lengths were
    // cleared. The output matches the start, so it carries the 9 as well.
    EXPECT_EQ(c_->startDevmode.dmPrivate.CCMLength1, 9);
    // The output is copied before the colour blocks are written; the 1716 bytes and not one more.
    ZXDEVMODE expected = c_->startDevmode;
    EXPECT_EQ(Out(kWhole), Image(expected));
    EXPECT_EQ(Bytes(out_.begin() + kWhole, out_.end()), Bytes(16, 0xEE));
    ASSERT_EQ(gTold.size(), 1u);
    EXPECT_EQ(gTold[0].first, UINT(CPSFUNC_SET_RESULT));
    EXPECT_EQ(gTold[0].second, LPARAM(CPSUI_OK));
    EXPECT_FALSE(Data(u"DeviceOption"));
    EXPECT_TRUE(ZrLmHostSetPrinters().empty());
}

TEST_F(UpdateDevMode, OutputOnlyForAWholeBufferAndOnlyWithCopyMode) {
    // A buffer of 1715 bytes, one too short, gets nothing at all, not a shortened copy. DM_UPDATE
    // lacks the copy bit, so even a whole buffer stays untouched.
    struct Case {
        WORD mode;
        DWORD cbOut;
        bool written;
    } cases[] = {{DM_COPY, kWhole, true},       {DM_COPY, kWhole + 100, true}, {DM_COPY, kWhole - 1, false},
                 {DM_COPY, 220, false},         {DM_COPY, 0, false},           {DM_UPDATE, kWhole, false},
                 {DM_COPY | DM_PROMPT, kWhole, true}};
    for (const Case& c : cases) {
        std::fill(out_.begin(), out_.end(), 0xEE);
        c_->callMode = c.mode;
        c_->cbOut = c.cbOut;
        c_->flags = 0;
        // Pointed back each round, since an unchanged prompted call moves it to startDevmode. The
        // last row does just that, and the expected image is taken through pDevmode after the
        // call, so there it is the start's.
        c_->pDevmode = &c_->editDevmode;
        EXPECT_EQ(IUpdateDevMode(c_, 0), 1);
        EXPECT_EQ(Out(kWhole), c.written ? Image(*c_->pDevmode) : Bytes(kWhole, 0xEE)) << c.mode << " " << c.cbOut;
    }
    // Without an output DEVMODE nothing is written anywhere.
    c_->pOutDevmode = nullptr;
    c_->callMode = DM_COPY;
    EXPECT_EQ(IUpdateDevMode(c_, 0), 1);
}

TEST_F(UpdateDevMode, PromptedSheetWithoutAChangeHandsBackWhatItStartedFrom) {
    c_->callMode = DM_PROMPT | DM_COPY;
    c_->flags = 0;
    EXPECT_EQ(IUpdateDevMode(c_, 0), 1);
    // The edits are dropped by switching the pointer. editDevmode itself stays as it was, as its
    // block length of 9 shows below.
    EXPECT_EQ(c_->pDevmode, &c_->startDevmode);
    EXPECT_EQ(Out(kWhole), Image(c_->startDevmode));
    EXPECT_EQ(Out(kWhole).at(0x40), 0x11);
    // Nothing changed: no result told, no colour blocks, no printer data.
    EXPECT_TRUE(gTold.empty());
    EXPECT_EQ(c_->editDevmode.dmPrivate.CCMLength1, 9);
    EXPECT_FALSE(Data(u"DeviceOption"));
}

TEST_F(UpdateDevMode, ChangedDeviceSheetWritesTheOptionsAndUpdatesTheDirectory) {
    c_->flags = SHEET_DEVICE | SHEET_CHANGED;
    // No copy mode, so the effects come from the device flag together with the changed flag.
    c_->callMode = 0;
    ZXPRIVATEDM& p = c_->editDevmode.dmPrivate;
    p.DeviceOption = 0x0B;
    p.SourceOption = 3;
    p.EnvDocContents = 1;
    // Negative on purpose: the registry value is an unsigned DWORD, so -1 must read back as
    // 0xFFFFFFFF.
    p.EnvWarningDisplay = -1;
    EXPECT_EQ(IUpdateDevMode(c_, 0), 1);
    EXPECT_EQ(Data(u"DeviceOption"), DWORD(0x0B));
    EXPECT_EQ(Data(u"SourceOption"), DWORD(3));
    EXPECT_EQ(Data(u"EnvDocContents"), DWORD(1));
    EXPECT_EQ(Data(u"EnvWarningDisplay"), DWORD(0xFFFFFFFF));
    auto published = ZrLmHostSetPrinters();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].printer, u"Office");
    EXPECT_EQ(published[0].status, DWORD(DSPRINT_UPDATE));
    EXPECT_EQ(published[0].command, 0u);
    EXPECT_TRUE(published[0].succeeded);
    // A device sheet has no colour-matching blocks to write.
    EXPECT_EQ(p.CCMLength1, 9);
    ASSERT_EQ(gTold.size(), 1u);
    EXPECT_EQ(gTold[0].second, LPARAM(CPSUI_OK));
    // Unchanged, it writes nothing.
    gTold.clear();
    c_->flags = SHEET_DEVICE;
    EXPECT_EQ(IUpdateDevMode(c_, 0), 1);
    // The record of directory updates isn't cleared in between, so the 1 is the first call's entry
    // and the second added none.
    EXPECT_EQ(ZrLmHostSetPrinters().size(), 1u);
    EXPECT_TRUE(gTold.empty());
}

}  // namespace
}  // namespace zr::test
