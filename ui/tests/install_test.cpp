// Printer initialisation, cache refresh, upgrade and driver deletion through the library's
// entries: printer data read back from the registry, cache files and the settings INI as bytes,
// the access list of the INI, the loader service as the service manager keeps it.
#include <sys/stat.h>
#include <utime.h>

#include <cstring>

#include "initext.h"
#include "uifixture.h"
#include "zr/filesecurity.h"
#include "zr/gdi.h"
#include "zr/security.h"
#include "zr/services.h"

namespace zr::test {
namespace {

// Drives the library's install entries and checks what they leave behind in the registry, the
// files, the spooler and the service manager. Loading is kept out of the set-up so that a test can
// first place files, add printers or choose a Windows version.
class UiInstall : public UiTest {
protected:
    void Start() {
        // Whatever the library reads when it attaches must be in place before this call, since the
        // attach runs once in the process.
        Load();
        event_ = Entry<PrinterEventFn>("DrvPrinterEvent");
        ASSERT_NE(event_, nullptr);
    }
    BOOL Event(const std::u16string& printer, INT which) {
        return event_(const_cast<LPWSTR>(printer.c_str()), which, 0, 0);
    }
    RegValue Data(const std::u16string& name) {
        // Reads the registry itself and not through the library. A missing value gives an empty
        // RegValue, so the caller's comparison fails. The key is that of Z3820, whichever printer
        // the event was for.
        auto v = ReadReg(HKEY_LOCAL_MACHINE, PrinterDataKey(u"Z3820"), name);
        return v ? *v : RegValue{};
    }
    static Bytes Utf16z(const std::u16string& s) {
        Bytes b;
        // Low byte first and with a two-byte terminator, the form in which REG_SZ data is stored.
        for (char16_t c : s) b.push_back(uint8_t(c)), b.push_back(uint8_t(c >> 8));
        b.push_back(0), b.push_back(0);
        return b;
    }
    // Low byte first: 11408 is 0x2C90 and becomes 90 2C 00 00.
    static Bytes Dword(DWORD v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

    // Null until Start has run, so Event must not be called before it.
    PrinterEventFn event_ = nullptr;
};

TEST_F(UiInstall, InitializeWritesThePrinterDataInOrder) {
    Start();
    ASSERT_TRUE(Event(u"Z3820", PRINTER_EVENT_INITIALIZE));
    const std::vector<std::u16string> order = {u"PrinterData",  u"FreeMem",      u"DirectRaster",    u"DefaultFont",
                                               u"ColorModule2", u"ColorModule3", u"CompressModule2", u"CompressModule3"};
    // The vectors are compared in sequence, so a value written out of turn or an additional one
    // fails the test.
    EXPECT_EQ(PrinterDataNames(u"Z3820"), order);
    struct { const char16_t* name; DWORD type; Bytes data; } values[] = {
        {u"PrinterData", REG_DWORD, Dword(1)},
        {u"FreeMem", REG_DWORD, Dword(11408)},
        {u"DirectRaster", REG_DWORD, Dword(0)},
        {u"DefaultFont", REG_SZ, Utf16z(u"Courier New")},
        {u"ColorModule2", REG_SZ, Utf16z(u"ZRVACMSK.DLL")},
        {u"ColorModule3", REG_SZ, Utf16z(u"ZRVACMSU.DLL")},
        {u"CompressModule2", REG_SZ, Utf16z(u"ZRVASQMK.DLL")},
        {u"CompressModule3", REG_SZ, Utf16z(u"ZRVASQMU.DLL")},
    };
    for (auto& v : values) {
        RegValue got = Data(v.name);
        EXPECT_EQ(got.type, v.type) << Utf8(v.name);
        EXPECT_EQ(got.data, v.data) << Utf8(v.name);
    }
    // Twelve characters and the terminator make 13 units of 2 bytes, so the stored size includes
    // the terminator.
    EXPECT_EQ(Data(u"ColorModule2").data.size(), 26u);
}

TEST_F(UiInstall, InitializeRebuildsStaleCaches) {
    // Both files exist before the library loads, with contents far too short to be caches. The
    // sizes checked below show that they were replaced and not kept.
    WriteText(SystemDir() + u"\\ZRVACOM.cah", "stale");
    WriteText(SystemDir() + u"\\ZR3820.cah", "stale too");
    Start();
    ASSERT_TRUE(Event(u"Z3820", PRINTER_EVENT_INITIALIZE));
    auto common = ReadBytes(SystemDir() + u"\\ZRVACOM.cah");
    auto model = ReadBytes(SystemDir() + u"\\ZR3820.cah");
    ASSERT_TRUE(common && model);
    EXPECT_EQ(common->size(), 34640u);
    ASSERT_EQ(model->size(), 17468u);
    std::u16string name;
    // The model name starts at byte 1732. The bitwise OR binds tighter than &&, so the loop ends
    // at the first unit whose two bytes are both zero, or at the end of the file.
    for (size_t i = 1732; i + 1 < model->size() && (*model)[i] | (*model)[i + 1]; i += 2)
        name += char16_t((*model)[i] | ((*model)[i + 1] << 8));
    EXPECT_EQ(name, u"Z3820");
}

// The renderer finds the printer data it needs: a kernel-mode print on a printer whose data only
// the initialisation wrote binds the colour and compression modules by those names, and reads
// the caches without writing them.
TEST_F(UiInstall, KernelModePrintUsesThePrinterDataAndLeavesTheCaches) {
    // The renderer and the two modules named in the printer data have to be in the driver folder
    // before the print looks for them.
    for (const char* m : {"ZRVA_KM.so", "ZRVACMSK.so", "ZRVASQMK.so"}) LinkModule(m, DriverDir());
    Start();
    ASSERT_TRUE(Event(u"Z3820", PRINTER_EVENT_INITIALIZE));
    // Taken after the initialisation, so the comparison at the end covers the print alone.
    auto common = ReadBytes(SystemDir() + u"\\ZRVACOM.cah");
    auto model = ReadBytes(SystemDir() + u"\\ZR3820.cah");
    ASSERT_TRUE(common && model);
    // The initialisation stores this name without loading the module, so finding it loaded after
    // StartPage is the work of the print.
    ASSERT_EQ(GetModuleHandleW(u"ZRVACMSK.DLL"), nullptr);
    HDC dc = CreateDCW(nullptr, u"Z3820", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOW di{sizeof(DOCINFOW), u"Install", nullptr, nullptr, 0};
    EXPECT_GT(StartDocW(dc, &di), 0);
    EXPECT_GT(StartPage(dc), 0);
    EXPECT_NE(GetModuleHandleW(u"ZRVACMSK.DLL"), nullptr);
    EXPECT_NE(GetModuleHandleW(u"ZRVASQMK.DLL"), nullptr);
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    // Compared after the device context is gone, so a write during its deletion would be noticed
    // too.
    EXPECT_EQ(ReadBytes(SystemDir() + u"\\ZRVACOM.cah"), common);
    EXPECT_EQ(ReadBytes(SystemDir() + u"\\ZR3820.cah"), model);
}

// An independent reading of the settings INI: the section header and decimal values. The
// section is read and written back whole (the sample fonts add no defaults of their own).
TEST_F(UiInstall, InitializeSavesTheSubstitutionsAndOpensTheIniToAllUsers) {
    // The negative value checks that the sign survives being read and written back.
    WriteText(WindowsDir() + u"\\ZRVA.ini", "[TrueType Substitutions ZR]\r\nArial=3\r\nSymbol=-1\r\n");
    Start();
    ASSERT_TRUE(Event(u"Z3820", PRINTER_EVENT_INITIALIZE));
    auto text = ReadText(WindowsDir() + u"\\ZRVA.ini");
    ASSERT_TRUE(text);
    auto body = IniSection(*text, "TrueType Substitutions ZR");
    ASSERT_TRUE(body) << *text;
    EXPECT_EQ(*body, (std::vector<std::string>{"Arial=3", "Symbol=-1"}));

    FileSecurityView sec;
    ASSERT_TRUE(ReadFileSecurity(WindowsDir() + u"\\ZRVA.ini", sec));
    ASSERT_TRUE(sec.daclPresent);
    // Type 0 is an access-allowed entry, and flags 0 mean no inheritance. Everyone may read and
    // write, while administrators and the system have full access. The order of the entries is
    // part of the comparison.
    const std::vector<FileAce> want = {{0, 0, GENERIC_READ | GENERIC_WRITE, kEveryoneSid},
                                       {0, 0, GENERIC_ALL, kAdministratorsSid},
                                       {0, 0, GENERIC_ALL, kLocalSystemSid}};
    EXPECT_EQ(sec.dacl, want);
}

TEST_F(UiInstall, IniOfAnotherOwnerIsTakenOverWithThePrivilege) {
    WriteText(WindowsDir() + u"\\ZRVA.ini", "[x]\r\ny=1\r\n");
    // With a foreign owner the access list cannot simply be replaced; the file first has to be
    // taken over, which the owner check below confirms.
    ASSERT_TRUE(ZrSetFileOwnedByOther((WindowsDir() + u"\\ZRVA.ini").c_str(), TRUE));
    Start();
    ASSERT_TRUE(Event(u"Z3820", PRINTER_EVENT_INITIALIZE));
    FileSecurityView sec;
    ASSERT_TRUE(ReadFileSecurity(WindowsDir() + u"\\ZRVA.ini", sec));
    EXPECT_EQ(sec.owner, kAdministratorsSid);
    EXPECT_EQ(sec.dacl.size(), 3u);
    // The privilege is put back as it was.
    EXPECT_FALSE(ZrPrivilegeEnabled(SE_TAKE_OWNERSHIP_NAME));
}

TEST_F(UiInstall, SharedPrinterRegistersTheLoaderService) {
    // The shared attribute must be set before the event, as it decides whether the service is
    // registered.
    AddPrinter(u"Z3820", PRINTER_ATTRIBUTE_SHARED);
    Start();
    ASSERT_TRUE(Event(u"Z3820", PRINTER_EVENT_INITIALIZE));
    ZrServiceInfo s;
    ASSERT_TRUE(ZrScmGetService(u"TMVLoader", s));
    EXPECT_EQ(s.displayName, u"QEL TMV Loader");
    EXPECT_EQ(s.serviceType, DWORD(SERVICE_WIN32_OWN_PROCESS));
    EXPECT_EQ(s.startType, DWORD(SERVICE_AUTO_START));
    EXPECT_EQ(s.errorControl, DWORD(SERVICE_ERROR_NORMAL));
    EXPECT_EQ(s.startName, u"LocalSystem");
    EXPECT_EQ(s.dependencies, std::vector<std::u16string>{u"SPOOLER"});
    // The quotes belong to the stored path: they keep a folder name with blanks from being split
    // into program and arguments.
    EXPECT_EQ(s.binaryPathName, u"\"" + DriverDir() + u"\\ZRVALTMV.EXE\"");
    EXPECT_EQ(s.currentState, DWORD(SERVICE_RUNNING));
    // The value's name is the driver's, not the printer's. Here the two are the same; the test
    // with the second printer tells them apart.
    EXPECT_EQ(ReadRegDword(HKEY_LOCAL_MACHINE, u"Software\\Qeldata\\QEL TMV Loader", u"Z3820"), 1u);
    // Handles to the service manager and to its services must be closed again by the time the
    // event returns.
    EXPECT_EQ(ZrScmOpenHandles(), 0u);
}

// Names from the data index become parts of load paths only as plain file names; the program
// of a LocalSystem service in particular stays the driver folder's own.
TEST_F(UiInstall, DataIndexNamesWithFoldersFallBackToTheDefaults) {
    auto dat = ReadText(DriverFile(u"ZRVA.DAT"));
    ASSERT_TRUE(dat);
    std::string text;
    for (const std::string& line : IniLines(*dat)) {
        // One name climbs out of the folder with a relative path, the other gives an absolute one,
        // so both forms are covered. The other lines are passed on as they are.
        if (line == "TMVExeFile=ZRVALTMV.EXE") text += "TMVExeFile=..\\..\\EVIL.EXE\r\n";
        else if (line == "StringResDLL=ZRVAS%s.DLL") text += "StringResDLL=C:\\TEMP\\ZRVAS%s.DLL\r\n";
        else text += line + "\r\n";
    }
    WriteText(DriverFile(u"ZRVA.DAT"), text);
    AddPrinter(u"Z3820", PRINTER_ATTRIBUTE_SHARED);
    Start();
    ASSERT_TRUE(Event(u"Z3820", PRINTER_EVENT_INITIALIZE));
    ZrServiceInfo s;
    ASSERT_TRUE(ZrScmGetService(u"TMVLoader", s));
    EXPECT_EQ(s.binaryPathName, u"\"" + DriverDir() + u"\\ZRVALTMV.EXE\"");
    EXPECT_EQ(Data(u"DefaultFont").data, Utf16z(u"Courier New"));
}

TEST_F(UiInstall, UnsharedPrinterRegistersNoService) {
    Start();
    ASSERT_TRUE(Event(u"Z3820", PRINTER_EVENT_INITIALIZE));
    ZrServiceInfo s;
    EXPECT_FALSE(ZrScmGetService(u"TMVLoader", s));
    // The result is optional, so this asks that the value be absent; a stored 0 would fail.
    EXPECT_FALSE(ReadRegDword(HKEY_LOCAL_MACHINE, u"Software\\Qeldata\\QEL TMV Loader", u"Z3820"));
}

// Driver deletion at level 1 (the name first) and level 3 (the name after the version).
TEST_F(UiInstall, DeletingTheLastDriverRemovesValueKeyAndService) {
    for (DWORD level : {1u, 3u}) {
        // Each pass starts with no service, so the second cannot profit from what the first left.
        ZrScmReset();
        AddPrinter(u"Z3820", PRINTER_ATTRIBUTE_SHARED);
        Start();
        ASSERT_TRUE(Event(u"Z3820", PRINTER_EVENT_INITIALIZE));
        // Takes the shared printer away before the driver is deleted, so nothing is left that
        // needs the service.
        ZrSpoolerReset();
        auto deleteEvent = Entry<DriverEventFn>("DrvDriverEvent");
        DRIVER_INFO_3W d3{};
        d3.cVersion = 3;
        d3.pName = const_cast<LPWSTR>(u"Z3820");
        DRIVER_INFO_1W d1{const_cast<LPWSTR>(u"Z3820")};
        // Level 1 begins with the name pointer, while level 3 has the version in front of it, so
        // the entry must choose the layout by level before it reads the name.
        LPBYTE info = level == 1 ? reinterpret_cast<LPBYTE>(&d1) : reinterpret_cast<LPBYTE>(&d3);
        EXPECT_TRUE(deleteEvent(DRIVER_EVENT_DELETE, level, info, 0));
        ZrServiceInfo s;
        EXPECT_FALSE(ZrScmGetService(u"TMVLoader", s)) << level;
        HKEY k = nullptr;
        // The key itself must be gone, not just the value in it: the last driver's value takes the
        // key with it.
        EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Qeldata\\QEL TMV Loader", 0, KEY_READ, &k),
                  ERROR_SUCCESS) << level;
        if (k) RegCloseKey(k);
        FreeLibrary(module_);
        // Cleared with the release, since the next pass loads the library again through Start.
        module_ = nullptr;
    }
}

TEST_F(UiInstall, AnotherSharedPrinterOnAListedDriverKeepsTheService) {
    AddPrinter(u"Z3820", PRINTER_ATTRIBUTE_SHARED);
    // Printer and driver names differ on purpose: the value checked below is "Z3820 Other", which
    // shows that the list is kept by driver.
    AddPrinter(u"Other", PRINTER_ATTRIBUTE_SHARED, u"Z3820 Other");
    Start();
    ASSERT_TRUE(Event(u"Z3820", PRINTER_EVENT_INITIALIZE));
    ASSERT_TRUE(Event(u"Other", PRINTER_EVENT_INITIALIZE));
    auto deleteEvent = Entry<DriverEventFn>("DrvDriverEvent");
    DRIVER_INFO_1W d1{const_cast<LPWSTR>(u"Z3820")};
    EXPECT_TRUE(deleteEvent(DRIVER_EVENT_DELETE, 1, reinterpret_cast<LPBYTE>(&d1), 0));
    ZrServiceInfo s;
    EXPECT_TRUE(ZrScmGetService(u"TMVLoader", s));
    // Only the deleted driver's value goes. The other one remains, and with it the key and the
    // service.
    EXPECT_FALSE(ReadRegDword(HKEY_LOCAL_MACHINE, u"Software\\Qeldata\\QEL TMV Loader", u"Z3820"));
    EXPECT_EQ(ReadRegDword(HKEY_LOCAL_MACHINE, u"Software\\Qeldata\\QEL TMV Loader", u"Z3820 Other"), 1u);
    // The driver's initialisation event does nothing.
    EXPECT_TRUE(deleteEvent(DRIVER_EVENT_INITIALIZE, 1, reinterpret_cast<LPBYTE>(&d1), 0));
    EXPECT_TRUE(ZrScmGetService(u"TMVLoader", s));
}

TEST_F(UiInstall, CacheRefreshRunsAsTheSpooler) {
    Start();
    ASSERT_TRUE(Event(u"Z3820", PRINTER_EVENT_CACHE_REFRESH));
    auto calls = ZrSpoolerIdentityCalls();
    ASSERT_EQ(calls.size(), 2u);
    // A result of 0 from rfind at position 0 means the text starts with these words. The library
    // first drops the client's identity and then takes it back, and what follows "token" is left
    // open.
    EXPECT_EQ(calls[0].rfind("RevertToPrinterSelf", 0), 0u);
    EXPECT_EQ(calls[1].rfind("ImpersonatePrinterClient token", 0), 0u);
    EXPECT_EQ(Data(u"PrinterData").data, Dword(1));
}

TEST_F(UiInstall, CacheRefreshWithoutSpoolssFails) {
    // Hidden before the load, so the refresh cannot find the identity calls it depends on. It then
    // fails before it writes printer data.
    ZrHideModule(u"SPOOLSS.DLL", TRUE);
    Start();
    EXPECT_FALSE(Event(u"Z3820", PRINTER_EVENT_CACHE_REFRESH));
    ZrHideModule(u"SPOOLSS.DLL", FALSE);
    EXPECT_TRUE(PrinterDataNames(u"Z3820").empty());
    // Other events do nothing.
    EXPECT_TRUE(Event(u"Z3820", PRINTER_EVENT_DELETE));
    EXPECT_TRUE(PrinterDataNames(u"Z3820").empty());
}

TEST_F(UiInstall, UpgradeOnlyWhenThePrinterDataWasApplied) {
    Start();
    auto upgrade = Entry<UpgradeFn>("DrvUpgradePrinter");
    DRIVER_UPGRADE_INFO_1 info{const_cast<LPWSTR>(u"Z3820"), const_cast<LPWSTR>(u"C:\\OLD")};
    // Cleared so that the code read afterwards must come from the call itself. The first call
    // fails on its level, the second on the refused access to the printer.
    SetLastError(0);
    EXPECT_FALSE(upgrade(2, reinterpret_cast<LPBYTE>(&info)));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    ASSERT_TRUE(ZrSpoolerRefuseOpen(u"Z3820", PRINTER_ACCESS_ADMINISTER));
    SetLastError(0);
    EXPECT_FALSE(upgrade(1, reinterpret_cast<LPBYTE>(&info)));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // An access mask of 0 lifts the refusal. The same upgrade then succeeds, so the access was
    // what stood in its way.
    ZrSpoolerRefuseOpen(u"Z3820", 0);
    EXPECT_TRUE(upgrade(1, reinterpret_cast<LPBYTE>(&info)));
    EXPECT_EQ(Data(u"FreeMem").data, Dword(11408));
}

TEST_F(UiInstall, EveryJobMayPrint) {
    Start();
    auto query = Entry<QueryPrintFn>("DevQueryPrintEx");
    WCHAR error[16];
    // Filled with a marker so that even a lone terminator written to the buffer would show. A job
    // that may print must leave the text and the needed length untouched.
    std::fill(std::begin(error), std::end(error), u'#');
    DEVQUERYPRINT_INFO q{sizeof q, 1, nullptr, nullptr, error, 16, 0};
    EXPECT_TRUE(query(&q));
    EXPECT_EQ(error[0], u'#');
    EXPECT_EQ(q.cchNeeded, 0u);
}

// Windows NT 4.0: the driver's own print processor is copied and registered, then assigned.
TEST_F(UiInstall, NT4InstallsAndAssignsThePrintProcessor) {
    // Set before the library loads, so that it sees this version from its attach on.
    ZrSetWindowsVersion(4, 0, 1381, VER_PLATFORM_WIN32_NT, nullptr);
    Start();
    ASSERT_TRUE(Event(u"Z3820", PRINTER_EVENT_INITIALIZE));
    auto calls = ZrSpoolerPrintProcessorCalls();
    auto add = std::find_if(calls.begin(), calls.end(), [](auto& c) { return c.call == "AddPrintProcessorW"; });
    ASSERT_NE(add, calls.end());
    EXPECT_EQ(add->pathName, u"ZRVAPP2.dll");
    EXPECT_EQ(add->processorName, u"ZRVAPP2");
    EXPECT_TRUE(add->result);
    EXPECT_EQ(std::u16string(ZrSpoolerPrinterPrintProcessor(u"Z3820")), u"ZRVAPP2");
    EXPECT_EQ(ReadText(u"C:\\WINDOWS\\SYSTEM32\\spool\\prtprocs\\w32x86\\ZRVAPP2.dll"), ReadText(DriverFile(u"ZRVAPP2.dll")));
}

TEST_F(UiInstall, NT4ReplacesAnOlderInstalledProcessorAtRestart) {
    ZrSetWindowsVersion(4, 0, 1381, VER_PLATFORM_WIN32_NT, nullptr);
    const std::u16string target = u"C:\\WINDOWS\\SYSTEM32\\spool\\prtprocs\\w32x86\\ZRVAPP2.dll";
    WriteText(target, "old processor\n");
    // Both times are set far back, so the installed file counts as older than the driver's own
    // copy.
    struct utimbuf old{946684800, 946684800};
    ASSERT_EQ(utime(RealPath(target).c_str(), &old), 0);
    ASSERT_TRUE(ZrSpoolerInstallPrintProcessor(nullptr, u"ZRVAPP2", u"ZRVAPP2.dll"));
    Start();
    ASSERT_TRUE(Event(u"Z3820", PRINTER_EVENT_INITIALIZE));
    // The processor is registered already, so it must not be added a second time.
    for (auto& c : ZrSpoolerPrintProcessorCalls()) EXPECT_NE(c.call, "AddPrintProcessorW");
    // The event leaves the installed file alone and queues the new one. Running the pending
    // renames plays the part of the restart, and one entry is expected.
    EXPECT_EQ(ReadText(target), "old processor\n");
    EXPECT_EQ(ZrRunPendingFileRenames(), 1u);
    EXPECT_EQ(ReadText(target), ReadText(DriverFile(u"ZRVAPP2.dll")));
    EXPECT_EQ(std::u16string(ZrSpoolerPrinterPrintProcessor(u"Z3820")), u"ZRVAPP2");
}

TEST_F(UiInstall, LaterWindowsLeavesThePrintProcessorToTheDocumentEvents) {
    Start();
    ASSERT_TRUE(Event(u"Z3820", PRINTER_EVENT_INITIALIZE));
    for (auto& c : ZrSpoolerPrintProcessorCalls()) EXPECT_NE(c.call, "AddPrintProcessorW");
    // The version is left as the fixture has it. The printer keeps the processor it had, where the
    // NT 4.0 tests see it changed to ZRVAPP2.
    EXPECT_EQ(std::u16string(ZrSpoolerPrinterPrintProcessor(u"Z3820")), u"WinPrint");
}

}  // namespace
}  // namespace zr::test
