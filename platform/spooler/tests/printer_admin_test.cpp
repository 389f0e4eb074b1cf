// What a printer interface asks of the spooler while it installs a printer: opens with the
// rights asked, the print processors and their assignment, the printers of the machine and its
// connections, change notifications, and the identity switch of SPOOLSS.DLL.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "zr/lmhost.h"
#include "zr/spooler.h"
#include "zr/testing.h"

namespace {

using zr::test::RootTest;

// Drives the spooler's administration calls against a printer set up afresh for each test, and
// reads the outcome back through both the Windows calls and the ZrSpooler test functions. The
// fixture resets the spooler's shared state on both sides of a test and adds one shared printer,
// Z3820. Open and Info2 supply handles and records, and SetProcessor builds on Info2 to read a
// record, change one field and write it back. Tests that compare call logs depend on the exact
// number and order of the calls before them.
LPWSTR W(const char16_t* s) { return const_cast<LPWSTR>(s); }
std::u16string Str(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

// 41 characters, so the size expected for it with the terminator is 42 * 2 = 84 bytes.
constexpr char16_t kProcessorDir[] = u"C:\\WINDOWS\\SYSTEM32\\spool\\prtprocs\\w32x86";

class PrinterAdminTest : public RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        ZrSpoolerReset();
        AddPrinter(u"Z3820", u"Z3820", nullptr, PRINTER_ATTRIBUTE_SHARED);
    }
    void TearDown() override {
        ZrSpoolerReset();
        RootTest::TearDown();
    }
    // A failed ASSERT returns from this helper only, so a test body that calls it runs on with the
    // failure recorded.
    static void AddPrinter(const char16_t* name, const char16_t* driver, const char16_t* server, DWORD attributes) {
        ZR_PRINTER_SETUP s{};
        s.pPrinterName = name;
        s.pDriverName = driver;
        s.pServerName = server;
        // The & binds tighter than the ?:, so this tests the shared bit and then picks the name;
        // an unshared printer gets no share name.
        s.pShareName = attributes & PRINTER_ATTRIBUTE_SHARED ? name : nullptr;
        s.pPortName = u"USB001";
        s.Attributes = attributes;
        ASSERT_TRUE(ZrSpoolerAddPrinter(&s));
    }
    // An access of 0 passes no PRINTER_DEFAULTS at all, which is not the same as a record asking
    // for no rights. On failure the result is null and the last error is left for the caller to
    // check.
    static HANDLE Open(const char16_t* name, DWORD access) {
        PRINTER_DEFAULTSW d{nullptr, nullptr, access};
        HANDLE h = nullptr;
        return OpenPrinterW(W(name), &h, access ? &d : nullptr) ? h : nullptr;
    }
    // PRINTER_INFO_2W of an open printer, in a buffer of exactly the size asked.
    static std::vector<BYTE> Info2(HANDLE h) {
        DWORD need = 0;
        EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &need));
        std::vector<BYTE> buf(need);
        EXPECT_TRUE(GetPrinterW(h, 2, buf.data(), need, &need));
        // The record's string pointers lead into this same storage. Returning the vector by move
        // keeps them good; a copy's pointers would still lead into the original.
        return buf;
    }
    // Starts from the printer's current record and changes one pointer, so the driver, attributes
    // and other fields go back as they came. SetPrinterW is the last call made, so the caller can
    // read its error with GetLastError.
    static BOOL SetProcessor(HANDLE h, const char16_t* name) {
        std::vector<BYTE> buf = Info2(h);
        auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
        info->pPrintProcessor = W(name);
        return SetPrinterW(h, 2, buf.data(), 0);
    }
};

// An open fails when a right it asks for is refused; it is not cut down to the rights that remain.
// With PRINTER_ACCESS_ADMINISTER refused, asking for PRINTER_ALL_ACCESS gives no handle, while
// asking for PRINTER_ACCESS_USE alone succeeds.
TEST_F(PrinterAdminTest, OpensGetTheRightsAskedAndTestsCanRefuseThem) {
    struct Case {
        DWORD refused;
        DWORD asked;  // 0: no PRINTER_DEFAULTS
        bool opens;
        // Compared only when the open succeeds; rows that fail carry 0.
        DWORD granted;
    };
    // Passing no defaults counts as asking for PRINTER_ACCESS_USE, so the last row, with every
    // right refused, must fail as well. GENERIC_ALL is expected back as the full set of printer
    // rights.
    const Case cases[] = {
        {0, 0, true, PRINTER_ACCESS_USE},
        {0, PRINTER_ALL_ACCESS, true, PRINTER_ALL_ACCESS},
        {0, GENERIC_ALL, true, PRINTER_ALL_ACCESS},
        {PRINTER_ACCESS_ADMINISTER, PRINTER_ALL_ACCESS, false, 0},
        {PRINTER_ACCESS_ADMINISTER, PRINTER_ACCESS_USE, true, PRINTER_ACCESS_USE},
        {PRINTER_ACCESS_ADMINISTER, 0, true, PRINTER_ACCESS_USE},
        {~0u, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "refused " << c.refused << " asked " << c.asked);
        // The lower-case spelling also checks that a printer is found without regard to case.
        ASSERT_TRUE(ZrSpoolerRefuseOpen(u"z3820", c.refused));
        SetLastError(0);
        HANDLE h = Open(u"Z3820", c.asked);
        EXPECT_EQ(h != nullptr, c.opens);
        if (!h) {
            EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
            continue;
        }
        EXPECT_EQ(ZrSpoolerHandleAccess(h), c.granted);
        ClosePrinter(h);
    }
    EXPECT_FALSE(ZrSpoolerRefuseOpen(u"No such printer", PRINTER_ACCESS_USE));
}

TEST_F(PrinterAdminTest, SetPrinterLevel2AssignsAnInstalledPrintProcessorWithAdministerRights) {
    HANDLE user = Open(u"Z3820", PRINTER_ACCESS_USE);
    HANDLE admin = Open(u"Z3820", PRINTER_ALL_ACCESS);
    ASSERT_TRUE(user && admin);
    // Every printer starts with the system's own processor.
    EXPECT_EQ(Str(reinterpret_cast<PRINTER_INFO_2W*>(Info2(user).data())->pPrintProcessor), u"WinPrint");

    // Naming the processor already in place is refused as well, so the rights count even when
    // nothing would change.
    EXPECT_FALSE(SetProcessor(user, u"WinPrint"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // The rights suffice here; the name fails because no such processor is installed yet. After
    // the install below the same call succeeds.
    EXPECT_FALSE(SetProcessor(admin, u"ZRVAPP3"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_UNKNOWN_PRINTPROCESSOR));
    // Neither refused call may have touched the assignment.
    EXPECT_EQ(Str(ZrSpoolerPrinterPrintProcessor(u"Z3820")), u"WinPrint");

    ASSERT_TRUE(ZrSpoolerInstallPrintProcessor(nullptr, u"ZRVAPP3", u"ZRVAPP3.DLL"));
    EXPECT_TRUE(SetProcessor(admin, u"ZRVAPP3"));
    // Another handle reads the new assignment; the rest of the set-up is unchanged.
    std::vector<BYTE> after = Info2(user);
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(after.data());
    EXPECT_EQ(Str(info->pPrintProcessor), u"ZRVAPP3");
    EXPECT_EQ(Str(info->pDriverName), u"Z3820");
    EXPECT_EQ(info->Attributes, DWORD(PRINTER_ATTRIBUTE_SHARED));

    // A zeroed record names no printer, driver or processor. Through the administrator's handle
    // that is a parameter error, not an access error.
    PRINTER_INFO_2W none{};
    EXPECT_FALSE(SetPrinterW(admin, 2, reinterpret_cast<LPBYTE>(&none), 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // The same empty record at level 5 gives a level error, so the level is judged before the
    // contents.
    EXPECT_FALSE(SetPrinterW(admin, 5, reinterpret_cast<LPBYTE>(&none), 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
    ClosePrinter(user);
    ClosePrinter(admin);
}

// Each set of flags is asked for its size, tried with one byte too few, then read into a guarded
// buffer. Local printers come before connections, and Office comes before Z3820 although it was
// added later, so callers can't take the result to be in order of adding.
TEST_F(PrinterAdminTest, EnumPrintersGivesLocalPrintersAndConnectionsSizeFirst) {
    AddPrinter(u"Office", u"Other driver", nullptr, 0);
    AddPrinter(u"Remote", u"z3820", u"\\\\SERVER", PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_NETWORK);
    struct Case {
        DWORD flags;
        std::vector<std::u16string> names;
    };
    // PRINTER_ENUM_NAME with a null name gives the local printers. PRINTER_ENUM_SHARED alone
    // selects nothing, although Z3820 is shared.
    const Case cases[] = {
        {PRINTER_ENUM_LOCAL, {u"Office", u"Z3820"}},
        {PRINTER_ENUM_CONNECTIONS, {u"Remote"}},
        {PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, {u"Office", u"Z3820", u"Remote"}},
        {PRINTER_ENUM_NAME, {u"Office", u"Z3820"}},
        {PRINTER_ENUM_SHARED, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // The 7 shows that a call which returns no data still sets the count to 0.
        DWORD need = 0, count = 7;
        BOOL sized = EnumPrintersW(c.flags, nullptr, 2, nullptr, 0, &need, &count);
        EXPECT_EQ(count, 0u);
        // No match is a success that needs 0 bytes. Leaving the round here also keeps need - 1
        // below from wrapping around to a huge size.
        if (c.names.empty()) {
            EXPECT_TRUE(sized);
            EXPECT_EQ(need, 0u);
            continue;
        }
        EXPECT_FALSE(sized);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
        std::vector<BYTE> small(need - 1);
        // The call stores need again, and the full read below relies on it repeating the true
        // size, not the short one it was given.
        EXPECT_FALSE(EnumPrintersW(c.flags, nullptr, 2, small.data(), need - 1, &need, &count));
        // A canary after the buffer stays as it was.
        std::vector<BYTE> buf(need + 16, 0xCD);
        ASSERT_TRUE(EnumPrintersW(c.flags, nullptr, 2, buf.data(), need, &need, &count));
        ASSERT_EQ(count, c.names.size());
        for (size_t i = need; i < buf.size(); ++i) EXPECT_EQ(buf[i], 0xCD);
        // The records stand side by side at the start of the buffer, and their strings lie in the
        // same buffer.
        auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
        for (size_t i = 0; i < count; ++i) {
            EXPECT_EQ(Str(info[i].pPrinterName), c.names[i]);
            const auto* at = reinterpret_cast<const BYTE*>(info[i].pDriverName);
            EXPECT_TRUE(at >= buf.data() && at < buf.data() + need);
            // Only the connection carries a server name; for a local printer the pointer is null,
            // not an empty string.
            EXPECT_EQ(info[i].pServerName != nullptr, c.names[i] == u"Remote");
        }
    }
    DWORD need = 0, count = 0;
    EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 1, nullptr, 0, &need, &count));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
    // Naming another machine is an error, not an empty list.
    EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_NAME, W(u"\\\\OTHER"), 2, nullptr, 0, &need, &count));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME));
}

TEST_F(PrinterAdminTest, PrintProcessorsAreListedFoundAndAddedWithACallLog) {
    // The folder, size first, in bytes with the terminator.
    DWORD need = 0;
    EXPECT_FALSE(GetPrintProcessorDirectoryW(nullptr, nullptr, 1, nullptr, 0, &need));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    const std::u16string dir = kProcessorDir;
    EXPECT_EQ(need, (dir.size() + 1) * sizeof(WCHAR));
    // The size is in bytes, so it is halved for a buffer of WCHARs: 84 bytes make 42 elements.
    std::vector<WCHAR> path(need / sizeof(WCHAR));
    ASSERT_TRUE(GetPrintProcessorDirectoryW(nullptr, W(u"Windows NT x86"), 1, reinterpret_cast<LPBYTE>(path.data()),
                                            need, &need));
    EXPECT_EQ(Str(path.data()), dir);
    // The folder must really exist, since a processor file is written into it below.
    EXPECT_NE(GetFileAttributesW(path.data()), INVALID_FILE_ATTRIBUTES);

    // Lists the processor names of an environment. The first call's result is ignored because the
    // second one decides, and a failure gives an empty list. Each use adds two entries to the call
    // log, which the count further down includes.
    auto names = [](LPWSTR environment) {
        DWORD need = 0, count = 0;
        EnumPrintProcessorsW(nullptr, environment, 1, nullptr, 0, &need, &count);
        std::vector<BYTE> buf(need);
        std::vector<std::u16string> out;
        if (!EnumPrintProcessorsW(nullptr, environment, 1, buf.data(), need, &need, &count)) return out;
        auto* info = reinterpret_cast<PRINTPROCESSOR_INFO_1W*>(buf.data());
        for (DWORD i = 0; i < count; ++i) out.push_back(Str(info[i].pName));
        return out;
    };
    EXPECT_EQ(names(nullptr), std::vector<std::u16string>{u"WinPrint"});

    // Adding needs the file in the folder, a plain file name, and a new name.
    EXPECT_FALSE(AddPrintProcessorW(nullptr, W(u"Windows NT x86"), W(u"ZRVAPP2.dll"), W(u"ZRVAPP2")));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // With the file in place, the next two refusals can only come from the path and the
    // environment.
    WriteText(dir + u"\\ZRVAPP2.dll", "processor");
    // This path leads back to the very same file, yet it is refused because it is more than a
    // plain file name.
    EXPECT_FALSE(AddPrintProcessorW(nullptr, W(u"Windows NT x86"), W(u"..\\w32x86\\ZRVAPP2.dll"), W(u"ZRVAPP2")));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(AddPrintProcessorW(nullptr, W(u"Windows 95"), W(u"ZRVAPP2.dll"), W(u"ZRVAPP2")));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_ENVIRONMENT));
    EXPECT_TRUE(AddPrintProcessorW(nullptr, W(u"Windows NT x86"), W(u"ZRVAPP2.dll"), W(u"ZRVAPP2")));
    // A null environment and another letter case still meet the processor just added, so names are
    // compared without case and null means the machine's own environment.
    EXPECT_FALSE(AddPrintProcessorW(nullptr, nullptr, W(u"ZRVAPP2.dll"), W(u"zrvapp2")));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED));
    EXPECT_EQ(names(W(u"windows nt x86")), (std::vector<std::u16string>{u"WinPrint", u"ZRVAPP2"}));
    EXPECT_TRUE(names(W(u"Windows 4.0")).empty());

    const std::vector<ZrPrintProcessorCall> log = ZrSpoolerPrintProcessorCalls();
    // Entries 0 and 1 are the folder calls, 2 and 3 the first listing, 4 to 8 the five adds, and 9
    // to 12 the last two listings: 13 in all. The add that worked is the fourth, hence index 7
    // below.
    ASSERT_EQ(log.size(), 13u);
    EXPECT_EQ(log[0].call, "GetPrintProcessorDirectoryW");
    EXPECT_FALSE(log[0].result);
    EXPECT_EQ(log[1].environment, u"Windows NT x86");
    EXPECT_EQ(log[2].call, "EnumPrintProcessorsW");
    const ZrPrintProcessorCall& added = log[7];
    EXPECT_EQ(added.call, "AddPrintProcessorW");
    EXPECT_EQ(added.pathName, u"ZRVAPP2.dll");
    EXPECT_EQ(added.processorName, u"ZRVAPP2");
    EXPECT_TRUE(added.result);

    // A reset leaves the machine's own processor alone.
    ZrSpoolerReset();
    // The log has to be checked before names runs again, because that adds entries of its own.
    EXPECT_TRUE(ZrSpoolerPrintProcessorCalls().empty());
    EXPECT_EQ(names(nullptr), std::vector<std::u16string>{u"WinPrint"});
}

// Two notifications on one printer handle watch different kinds of change, so each step can check
// that one signals while the other stays quiet. A wait of 0 only polls.
// FindNextPrinterChangeNotification returns the flags gathered so far and clears the signal.
TEST_F(PrinterAdminTest, ChangeNotificationsSignalTheChangesAskedFor) {
    HANDLE h = Open(u"Z3820", PRINTER_ALL_ACCESS);
    ASSERT_TRUE(h);
    AddPrinter(u"Office", u"Other driver", nullptr, 0);
    HANDLE other = Open(u"Office", 0);
    HANDLE change = FindFirstPrinterChangeNotification(h, PRINTER_CHANGE_PRINTER, 0, nullptr);
    HANDLE jobs = FindFirstPrinterChangeNotification(h, PRINTER_CHANGE_JOB, 0, nullptr);
    // Failure is INVALID_HANDLE_VALUE here, so a test for null would miss it.
    ASSERT_NE(change, INVALID_HANDLE_VALUE);
    ASSERT_NE(jobs, INVALID_HANDLE_VALUE);
    EXPECT_EQ(WaitForSingleObject(change, 0), DWORD(WAIT_TIMEOUT));

    // Another printer's change is not this one's.
    DWORD one = 1;
    EXPECT_EQ(SetPrinterDataW(other, W(u"X"), REG_DWORD, reinterpret_cast<LPBYTE>(&one), 4), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(WaitForSingleObject(change, 0), DWORD(WAIT_TIMEOUT));

    EXPECT_EQ(SetPrinterDataW(h, W(u"X"), REG_DWORD, reinterpret_cast<LPBYTE>(&one), 4), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(WaitForSingleObject(change, 0), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(jobs, 0), DWORD(WAIT_TIMEOUT));
    DWORD seen = 0;
    // Starts as a non-null pointer, so the null found afterwards must have been written by the
    // call.
    LPVOID info = &seen;
    ASSERT_TRUE(FindNextPrinterChangeNotification(change, &seen, nullptr, &info));
    EXPECT_EQ(seen, DWORD(PRINTER_CHANGE_SET_PRINTER));
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(WaitForSingleObject(change, 0), DWORD(WAIT_TIMEOUT));

    // A job's changes reach the job notification only, and gather until asked.
    DOC_INFO_1W doc{W(u"Doc"), nullptr, nullptr};
    ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
    DWORD written = 0;
    // Starting the document and writing to it are two changes, and one
    // FindNextPrinterChangeNotification call returns both flags together.
    ASSERT_TRUE(WritePrinter(h, &one, 4, &written));
    EXPECT_EQ(WaitForSingleObject(jobs, 0), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(change, 0), DWORD(WAIT_TIMEOUT));
    ASSERT_TRUE(FindNextPrinterChangeNotification(jobs, &seen, nullptr, nullptr));
    EXPECT_EQ(seen, DWORD(PRINTER_CHANGE_ADD_JOB | PRINTER_CHANGE_WRITE_JOB));
    ASSERT_TRUE(EndDocPrinter(h));

    // A change another client makes, as a test scripts it.
    ZrSpoolerNotifyChange(u"z3820", PRINTER_CHANGE_SET_PRINTER_DRIVER | PRINTER_CHANGE_DELETE_PRINTER);
    // Two flags were sent, but this notification asked for PRINTER_CHANGE_PRINTER, which covers
    // the deletion and not the driver flag, so only the deletion is reported.
    ASSERT_TRUE(FindNextPrinterChangeNotification(change, &seen, nullptr, nullptr));
    EXPECT_EQ(seen, DWORD(PRINTER_CHANGE_DELETE_PRINTER));

    // A null printer handle, and a request with neither flags nor options, are refused; the count
    // of 2 below shows that they left nothing open.
    EXPECT_EQ(FindFirstPrinterChangeNotification(nullptr, PRINTER_CHANGE_PRINTER, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FindFirstPrinterChangeNotification(h, 0, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(ZrSpoolerOpenChangeNotifications(), 2u);
    EXPECT_TRUE(FindClosePrinterChangeNotification(change));
    EXPECT_TRUE(FindClosePrinterChangeNotification(jobs));
    // Once closed, a notification is no longer known: closing it again or asking it for changes
    // fails.
    EXPECT_FALSE(FindClosePrinterChangeNotification(jobs));
    EXPECT_FALSE(FindNextPrinterChangeNotification(change, &seen, nullptr, nullptr));
    EXPECT_EQ(ZrSpoolerOpenChangeNotifications(), 0u);
    ClosePrinter(h);
    ClosePrinter(other);
}

// A thread waits for a change while others change the printer and open and close their own
// notifications: every wait ends in a change, and nothing is left open.
TEST_F(PrinterAdminTest, ChangeNotificationsUnderRacingThreads) {
    HANDLE h = Open(u"Z3820", PRINTER_ALL_ACCESS);
    ASSERT_TRUE(h);
    constexpr int kRounds = 200;
    std::atomic<bool> done{false};
    std::vector<std::thread> changers;
    for (int t = 0; t < 3; ++t)
        changers.emplace_back([&, t] {
            DWORD value = DWORD(t);
            // Changes keep arriving for as long as the main thread has rounds left, so each of its
            // waits should end.
            while (!done) {
                SetPrinterDataW(h, W(u"Race"), REG_DWORD, reinterpret_cast<LPBYTE>(&value), 4);
                // Opening and closing one around the scripted change alters the set of
                // notifications while others are being signalled.
                HANDLE mine = FindFirstPrinterChangeNotification(h, PRINTER_CHANGE_ALL, 0, nullptr);
                ZrSpoolerNotifyChange(nullptr, PRINTER_CHANGE_SET_PRINTER);
                if (mine != INVALID_HANDLE_VALUE) FindClosePrinterChangeNotification(mine);
            }
        });
    int signalled = 0;
    for (int i = 0; i < kRounds; ++i) {
        HANDLE change = FindFirstPrinterChangeNotification(h, PRINTER_CHANGE_SET_PRINTER, 0, nullptr);
        ASSERT_NE(change, INVALID_HANDLE_VALUE);
        // The five-second limit turns a lost signal into a count that falls short, not a test that
        // never ends.
        if (WaitForSingleObject(change, 5000) == WAIT_OBJECT_0) {
            DWORD seen = 0;
            EXPECT_TRUE(FindNextPrinterChangeNotification(change, &seen, nullptr, nullptr));
            // Adds 1 when the flags are exactly the one kind asked for; a stray extra flag would
            // leave the total below 200.
            signalled += seen == PRINTER_CHANGE_SET_PRINTER;
        }
        EXPECT_TRUE(FindClosePrinterChangeNotification(change));
    }
    // Must come before the joins, because the changers leave their loops only when they see it.
    done = true;
    for (auto& t : changers) t.join();
    EXPECT_EQ(signalled, kRounds);
    EXPECT_EQ(ZrSpoolerOpenChangeNotifications(), 0u);
    ClosePrinter(h);
}

// Fetches both functions by name from the loaded module. The order of the steps is fixed because
// the identity log is compared as a whole: a good revert, the switch back, the used token tried
// again, and the forced failure.
TEST_F(PrinterAdminTest, SpoolssSwitchesToTheSpoolerAndBackAndCanBeTakenAway) {
    using Revert = HANDLE (*)();
    using Impersonate = BOOL (*)(HANDLE);
    HMODULE spoolss = LoadLibraryW(u"spoolss.dll");
    ASSERT_TRUE(spoolss);
    auto revert = ZrProc<Revert>(GetProcAddress(spoolss, "RevertToPrinterSelf"));
    auto impersonate = ZrProc<Impersonate>(GetProcAddress(spoolss, "ImpersonatePrinterClient"));
    ASSERT_TRUE(revert && impersonate);

    EXPECT_FALSE(ZrSpoolerThreadIsSelf());
    HANDLE token = revert();
    ASSERT_TRUE(token);
    EXPECT_TRUE(ZrSpoolerThreadIsSelf());
    // Only the thread that reverted runs as the spooler.
    BOOL otherThread = TRUE;
    // otherThread starts as TRUE, so a FALSE must come from the new thread, and joining at once
    // completes its write before the check.
    std::thread([&] { otherThread = ZrSpoolerThreadIsSelf(); }).join();
    EXPECT_FALSE(otherThread);
    EXPECT_TRUE(impersonate(token));
    EXPECT_FALSE(ZrSpoolerThreadIsSelf());
    // The token was taken back (and closed) by the switch.
    EXPECT_FALSE(impersonate(token));
    ZrSpoolerFailRevert(TRUE);
    // A forced failure gives no token and must leave the thread's identity as it was.
    EXPECT_EQ(revert(), nullptr);
    EXPECT_FALSE(ZrSpoolerThreadIsSelf());
    ZrSpoolerFailRevert(FALSE);
    EXPECT_EQ(ZrSpoolerIdentityCalls(),
              (std::vector<std::string>{"RevertToPrinterSelf -> token", "ImpersonatePrinterClient token -> 1",
                                        "ImpersonatePrinterClient unknown -> 0", "RevertToPrinterSelf -> null"}));
    // Balances the load at the top of the test, since LoadLibraryW and FreeLibrary count
    // references.
    FreeLibrary(spoolss);

    // Hidden by its bare name and shown again by its file name: both spellings, in either case,
    // and the full path mean the same module.
    ZrHideModule(u"SPOOLSS", TRUE);
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(u"SPOOLSS.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(LoadLibraryW(u"C:\\WINDOWS\\SYSTEM32\\spoolss.dll"), nullptr);
    ZrHideModule(u"spoolss.dll", FALSE);
    spoolss = LoadLibraryW(u"SPOOLSS.DLL");
    EXPECT_TRUE(spoolss);
    FreeLibrary(spoolss);
}

}  // namespace
