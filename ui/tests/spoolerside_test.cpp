// Pieces the printer events use, called as the library calls them: the print processor of
// Windows 2000 and later, the loader service's refusals and the printer-change thread.
#include <thread>

#include "driverevent.h"
#include "printerevents.h"
#include "zr/services.h"
#include "zr/testing.h"

using zr::test::RootTest;

namespace {

// SetUp and TearDown both reset the spooler and the service manager, so the printers, services and
// refusals of one test don't reach the next. The machine is reset in SetUp, which also undoes a
// Windows version that an earlier test set.
class SpoolerSide : public RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        ZrResetMachine();
        ZrSpoolerReset();
        ZrScmReset();
    }
    void TearDown() override {
        ZrSpoolerReset();
        ZrScmReset();
        RootTest::TearDown();
    }
    // A shared printer uses its own name as the share name. The thread test calls this twice with
    // one name to turn an unshared printer into a shared one.
    void Add(const char16_t* name, DWORD attributes, const char16_t* processor) {
        ZR_PRINTER_SETUP s{};
        s.pPrinterName = name;
        s.pDriverName = u"Z3820";
        s.cVersion = 3;
        s.pPortName = u"LPT1:";
        s.Attributes = attributes;
        s.pPrintProcessor = processor;
        if (attributes & PRINTER_ATTRIBUTE_SHARED) s.pShareName = name;
        ASSERT_TRUE(ZrSpoolerAddPrinter(&s));
    }
    // Asks twice: the call with no buffer yields the size, the second fills it. The structure's
    // string pointers point into this same buffer, so they hold while the vector lives or is
    // moved, but a copy of the vector would still point into the old one.
    std::vector<BYTE> Info(const char16_t* name) {
        HANDLE h = nullptr;
        EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name), &h, nullptr));
        DWORD needed = 0;
        GetPrinterW(h, 2, nullptr, 0, &needed);
        std::vector<BYTE> b(needed);
        EXPECT_TRUE(GetPrinterW(h, 2, b.data(), needed, &needed));
        ClosePrinter(h);
        return b;
    }
    // A view into the buffer, not a copy: the vector must outlive the pointer.
    static const PRINTER_INFO_2W* P(const std::vector<BYTE>& b) {
        return reinterpret_cast<const PRINTER_INFO_2W*>(b.data());
    }
};

TEST_F(SpoolerSide, V3AssignsTheInstalledProcessorOnly) {
    ASSERT_TRUE(ZrSpoolerInstallPrintProcessor(nullptr, u"ZRVAPP3", u"ZRVAPP3.DLL"));
    // The first row shows that a printer already on the processor stays on it, the second that
    // WinPrint is replaced.
    struct { const char16_t* printer; const char16_t* before; const char16_t* after; } cases[] = {
        {u"Already", u"ZRVAPP3", u"ZRVAPP3"},
        {u"Other", u"WinPrint", u"ZRVAPP3"},
    };
    for (auto& c : cases) {
        Add(c.printer, 0, c.before);
        // A snapshot from before the call. The outcome is therefore read from the spooler, not
        // from this buffer.
        auto info = Info(c.printer);
        SetupCustomPrintProcessor_V3(P(info));
        EXPECT_EQ(std::u16string(ZrSpoolerPrinterPrintProcessor(c.printer)), c.after) << zr::test::Utf8(c.printer);
    }
    // Not installed: the printer keeps its processor.
    ZrSpoolerReset();
    // The reset above dropped the printers as well as the processor, so this case needs a printer
    // of its own.
    Add(u"Plain", 0, u"WinPrint");
    auto info = Info(u"Plain");
    SetupCustomPrintProcessor_V3(P(info));
    EXPECT_EQ(std::u16string(ZrSpoolerPrinterPrintProcessor(u"Plain")), u"WinPrint");
    // Windows NT 4.0 and printers of a server are left alone.
    ASSERT_TRUE(ZrSpoolerInstallPrintProcessor(nullptr, u"ZRVAPP3", u"ZRVAPP3.DLL"));
    // The same snapshot serves the remaining cases, so the version is the sole difference here.
    // ZrResetMachine below brings the default version back before the server case.
    ZrSetWindowsVersion(4, 0, 1381, VER_PLATFORM_WIN32_NT, nullptr);
    SetupCustomPrintProcessor_V3(P(info));
    EXPECT_EQ(std::u16string(ZrSpoolerPrinterPrintProcessor(u"Plain")), u"WinPrint");
    ZrResetMachine();
    // A shallow copy: its strings still lie in info, and pServerName alone differs.
    PRINTER_INFO_2W remote = *P(info);
    remote.pServerName = const_cast<LPWSTR>(u"\\\\SERVER");
    SetupCustomPrintProcessor_V3(&remote);
    EXPECT_EQ(std::u16string(ZrSpoolerPrinterPrintProcessor(u"Plain")), u"WinPrint");
    // The counterpart of the two cases above: with the version and the server name back, the same
    // snapshot does get ZRVAPP3, so those two conditions were what held the change back.
    SetupCustomPrintProcessor_V3(P(info));
    EXPECT_EQ(std::u16string(ZrSpoolerPrinterPrintProcessor(u"Plain")), u"ZRVAPP3");
}

TEST_F(SpoolerSide, LoaderServiceRefusals) {
    Add(u"Shared", PRINTER_ATTRIBUTE_SHARED, nullptr);
    auto info = Info(u"Shared");
    // With 0 as the second argument nothing is registered, yet the call returns 1: having nothing
    // to do counts as success, unlike the refusals below, which return 0.
    EXPECT_EQ(TMVRegistService(P(info), 0), 1);
    ZrServiceInfo s;
    EXPECT_FALSE(ZrScmGetService(u"TMVLoader", s));
    // A refusal stays in force until it is set back to 0, so each one is lifted before the next
    // step is tried.
    ZrScmRefuse(ZR_SCM_OPEN_MANAGER, ERROR_ACCESS_DENIED);
    EXPECT_EQ(TMVRegistService(P(info), 1), 0);
    ZrScmRefuse(ZR_SCM_OPEN_MANAGER, 0);
    ZrScmRefuse(ZR_SCM_CREATE_SERVICE, ERROR_ACCESS_DENIED);
    EXPECT_EQ(TMVRegistService(P(info), 1), 0);
    ZrScmRefuse(ZR_SCM_CREATE_SERVICE, 0);
    // When the creation is refused the manager is already open, so a count of zero shows that the
    // failing path closed it.
    EXPECT_EQ(ZrScmOpenHandles(), 0u);
    EXPECT_EQ(TMVRegistService(P(info), 1), 1);
    EXPECT_TRUE(ZrScmGetService(u"TMVLoader", s));
    // A second registration keeps the one service.
    EXPECT_EQ(TMVRegistService(P(info), 1), 1);
    EXPECT_EQ(ZrScmServices().size(), 1u);
    // Removal without a service to open fails and leaves the record.
    ZrScmRefuse(ZR_SCM_OPEN_SERVICE, ERROR_ACCESS_DENIED);
    EXPECT_EQ(TMVUnregistService(u"Z3820"), 0);
    ZrScmRefuse(ZR_SCM_OPEN_SERVICE, 0);
    ZrScmRefuse(ZR_SCM_DELETE_SERVICE, ERROR_ACCESS_DENIED);
    EXPECT_EQ(TMVUnregistService(u"Z3820"), 0);
    ZrScmRefuse(ZR_SCM_DELETE_SERVICE, 0);
    // The refused deletion comes after both the manager and the service were opened. Both handles
    // have to be closed on that path too.
    EXPECT_EQ(ZrScmOpenHandles(), 0u);
}

// The thread copies the name and lets the sheet go before it waits for the sharing change.
TEST_F(SpoolerSide, PrinterChangeThreadRegistersAfterTheChange) {
    Add(u"Z3820", 0, nullptr);
    SHEETCONTEXT* c = NewSheetContext();
    ASSERT_NE(c, nullptr);
    MyStrncpy(c->printerName, u"Z3820", 64);
    // Manual reset and not signalled at first, so the wait below ends when the thread signals it.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    PRINTERCHANGEARG arg{c, event};
    // Starts at 1 so that the 0 expected at the end must come from the thread.
    DWORD result = 1;
    std::thread t([&] { result = PrinterChangeThred(&arg); });
    // The context may be freed only after this signal, since until then the thread may still be
    // reading the printer name from it.
    ASSERT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
    FreeSheetContext(c);
    // The spooler applies the sharing change.
    Add(u"Z3820", PRINTER_ATTRIBUTE_SHARED, nullptr);
    // Sent after the printer has become shared, so the thread finds the new attributes when it
    // wakes.
    ZrSpoolerNotifyChange(u"Z3820", PRINTER_CHANGE_SET_PRINTER);
    t.join();
    EXPECT_EQ(result, 0u);
    ZrServiceInfo s;
    EXPECT_TRUE(ZrScmGetService(u"TMVLoader", s));
    EXPECT_EQ(ZrSpoolerOpenChangeNotifications(), 0u);
    CloseHandle(event);
}

}  // namespace
