// The spooler: driver information asked size-first, printer data through the registry, jobs
// and their spool data with failed and short writes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zr/eng.h"
#include "zr/spooler.h"
#include "zr/testing.h"

namespace {

// Runs the spooler calls a printer driver depends on against one printer, which the fixture adds
// and opens before each test. The tests go through that handle for driver information, printer
// data and jobs, and the ZrSpooler calls then show what was kept of a job or make a write fail or
// fall short. Str turns a null string into an empty one, so a missing field shows up as a failed
// comparison and not as a crash.
std::u16string Str(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

class SpoolerTest : public zr::test::RootTest {
protected:
    // The base set-up comes first because it makes the root and resets the registry, where printer
    // data is kept. The printer is added only after that.
    void SetUp() override {
        RootTest::SetUp();
        ZrSpoolerReset();
        ZR_PRINTER_SETUP s{};
        s.pPrinterName = u"Z3820 Colour";
        s.pDriverName = u"Z3820";
        s.cVersion = 3;
        s.pDriverPath = u"C:\\WINDOWS\\SYSTEM32\\SPOOL\\DRIVERS\\W32X86\\3\\ZRVA_UM.DLL";
        s.pDataFile = u"C:\\WINDOWS\\SYSTEM32\\SPOOL\\DRIVERS\\W32X86\\3\\ZRVA.DAT";
        s.pConfigFile = u"C:\\WINDOWS\\SYSTEM32\\SPOOL\\DRIVERS\\W32X86\\3\\ZRVA_UI.DLL";
        s.pHelpFile = u"C:\\WINDOWS\\SYSTEM32\\SPOOL\\DRIVERS\\W32X86\\3\\ZRVA.HLP";
        // Each name ends with its own null, and the terminator the compiler adds to the literal is
        // the extra null that ends the list.
        s.pDependentFiles = u"ZRVACMSU.DLL\0ZRVASQMU.DLL\0";
        s.pMonitorName = u"Z3820 Monitor";
        s.pPortName = u"USB001";
        ASSERT_TRUE(ZrSpoolerAddPrinter(&s));
        // The name is given in lower case on purpose: the printer was added as "Z3820 Colour", so
        // opening it shows that case is ignored.
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"z3820 colour"), &h_, nullptr));
    }
    // Undoes SetUp in reverse, with the handle closed while the spooler still has its printer. It
    // also runs after a SetUp that failed part way, when h_ may still be null.
    void TearDown() override {
        if (h_) ClosePrinter(h_);
        ZrSpoolerReset();
        RootTest::TearDown();
    }
    HANDLE h_ = nullptr;
};

TEST_F(SpoolerTest, DriverInfoIsAskedSizeFirst) {
    for (DWORD level : {2u, 3u}) {
        DWORD need = 0;
        SetLastError(0);
        // With no buffer the call must fail, yet still report the needed size in need.
        EXPECT_FALSE(GetPrinterDriverW(h_, nullptr, level, nullptr, 0, &need));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
        // The strings lie behind the structure in the same buffer, so even level 2 needs more than
        // the larger level 3 structure alone.
        ASSERT_GT(need, sizeof(DRIVER_INFO_3W));
        // One byte too few is the tightest case that must still be refused.
        std::vector<BYTE> small(need - 1);
        EXPECT_FALSE(GetPrinterDriverW(h_, nullptr, level, small.data(), need - 1, &need));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
        // The fill is not zero, so a field or terminator the call forgets to write can't pass for
        // a null.
        std::vector<BYTE> buf(need, 0xCC);
        ASSERT_TRUE(GetPrinterDriverW(h_, nullptr, level, buf.data(), need, &need));
        // Every string lies inside the caller's buffer.
        auto inside = [&](LPCWSTR p) {
            auto* b = reinterpret_cast<const BYTE*>(p);
            return b >= buf.data() && b < buf.data() + buf.size();
        };
        // A level 3 structure begins with the same fields as level 2, so this view serves both
        // levels.
        const auto* d2 = reinterpret_cast<const DRIVER_INFO_2W*>(buf.data());
        EXPECT_EQ(d2->cVersion, 3u);
        EXPECT_EQ(Str(d2->pName), u"Z3820");
        EXPECT_EQ(Str(d2->pEnvironment), u"Windows NT x86");
        EXPECT_EQ(Str(d2->pDriverPath), u"C:\\WINDOWS\\SYSTEM32\\SPOOL\\DRIVERS\\W32X86\\3\\ZRVA_UM.DLL");
        EXPECT_TRUE(inside(d2->pDataFile) && inside(d2->pConfigFile));
        if (level == 3) {
            const auto* d3 = reinterpret_cast<const DRIVER_INFO_3W*>(buf.data());
            EXPECT_EQ(Str(d3->pHelpFile), u"C:\\WINDOWS\\SYSTEM32\\SPOOL\\DRIVERS\\W32X86\\3\\ZRVA.HLP");
            ASSERT_TRUE(inside(d3->pDependentFiles));
            LPCWSTR dep = d3->pDependentFiles;
            EXPECT_EQ(Str(dep), u"ZRVACMSU.DLL");
            // Twelve characters and their null make 13, which leads to the second name.
            dep += 13;
            EXPECT_EQ(Str(dep), u"ZRVASQMU.DLL");
            EXPECT_EQ(dep[13], 0);  // the list's second terminator
            EXPECT_TRUE(inside(dep + 13));
            EXPECT_EQ(Str(d3->pMonitorName), u"Z3820 Monitor");
        }
    }
    DWORD need = 0;
    EXPECT_FALSE(GetPrinterDriverW(h_, nullptr, 4, nullptr, 0, &need));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
}

TEST_F(SpoolerTest, PrinterDataRoundTripsThroughThePrintersKey) {
    DWORD division = 0x40000;
    EXPECT_EQ(SetPrinterDataW(h_, const_cast<LPWSTR>(u"Division"), REG_DWORD, reinterpret_cast<LPBYTE>(&division), 4),
              DWORD(ERROR_SUCCESS));
    // The array counts its terminator: 13 characters of two bytes, so sizeof module is 26, and the
    // null is stored with the value.
    const char16_t module[] = u"ZRVACMSU.DLL";
    EXPECT_EQ(SetPrinterDataW(h_, const_cast<LPWSTR>(u"ColorModule3"), REG_SZ,
                              reinterpret_cast<LPBYTE>(const_cast<char16_t*>(module)), sizeof module),
              DWORD(ERROR_SUCCESS));
    // Stored in the registry where other processes find it.
    auto stored = ReadRegDword(HKEY_LOCAL_MACHINE,
                               u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Z3820 Colour\\PrinterDriverData",
                               u"Division");
    // Stops here when the value is missing, because the next line reads through the optional.
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, 0x40000u);

    DWORD type = 0, value = 0, need = 0;
    EXPECT_EQ(GetPrinterDataW(h_, const_cast<LPWSTR>(u"Division"), &type, reinterpret_cast<LPBYTE>(&value), 4, &need),
              DWORD(ERROR_SUCCESS));
    EXPECT_EQ(type, DWORD(REG_DWORD));
    EXPECT_EQ(value, 0x40000u);
    EXPECT_EQ(need, 4u);

    // Four characters are 8 bytes, too few for the 26 stored. The call must report the full size,
    // not the part that would fit.
    WCHAR small[4];
    EXPECT_EQ(GetPrinterDataW(h_, const_cast<LPWSTR>(u"ColorModule3"), &type, reinterpret_cast<LPBYTE>(small),
                              sizeof small, &need),
              DWORD(ERROR_MORE_DATA));
    EXPECT_EQ(need, sizeof module);
    // Asking with no buffer gives ERROR_MORE_DATA here, unlike the driver query, which answers
    // ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(GetPrinterDataW(h_, const_cast<LPWSTR>(u"ColorModule3"), &type, nullptr, 0, &need),
              DWORD(ERROR_MORE_DATA));
    // The size is in bytes, so 26 makes room for 13 characters with the null among them.
    std::vector<WCHAR> name(need / 2);
    EXPECT_EQ(GetPrinterDataW(h_, const_cast<LPWSTR>(u"ColorModule3"), &type, reinterpret_cast<LPBYTE>(name.data()),
                              need, &need),
              DWORD(ERROR_SUCCESS));
    EXPECT_EQ(Str(name.data()), u"ZRVACMSU.DLL");
    EXPECT_EQ(GetPrinterDataW(h_, const_cast<LPWSTR>(u"Missing"), &type, reinterpret_cast<LPBYTE>(&value), 4, &need),
              DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetPrinterDataW(nullptr, const_cast<LPWSTR>(u"Division"), &type, nullptr, 0, &need),
              DWORD(ERROR_INVALID_HANDLE));
    // The engine's printer-data read is the same road.
    value = 0;
    // The value was cleared just before, so the result of the earlier read can't satisfy the
    // check.
    EXPECT_EQ(EngGetPrinterData(h_, const_cast<LPWSTR>(u"Division"), &type, reinterpret_cast<LPBYTE>(&value), 4, &need),
              DWORD(ERROR_SUCCESS));
    EXPECT_EQ(value, 0x40000u);
}

TEST_F(SpoolerTest, JobsKeepTheirBytesAndWritesCanFailOrFallShort) {
    DOC_INFO_1W di{const_cast<LPWSTR>(u"Report"), nullptr, const_cast<LPWSTR>(u"RAW")};
    DWORD written = 99;
    char early[] = "x";
    // A write needs an open document; before StartDocPrinterW it is refused with its own error
    // code.
    EXPECT_FALSE(WritePrinter(h_, early, 1, &written));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SPL_NO_STARTDOC));
    DWORD job = StartDocPrinterW(h_, 1, reinterpret_cast<LPBYTE>(&di));
    ASSERT_NE(job, 0u);
    EXPECT_EQ(StartDocPrinterW(h_, 1, reinterpret_cast<LPBYTE>(&di)), 0u);  // one job per handle
    char a[] = "@PJL ", b[] = "ENTER";
    ASSERT_TRUE(WritePrinter(h_, a, 5, &written));
    EXPECT_EQ(written, 5u);
    // The next write takes 2 of its 5 bytes and still returns TRUE, so only the written count
    // tells the caller.
    ZrSpoolerShortWrite(1, 2);
    ASSERT_TRUE(WritePrinter(h_, b, 5, &written));
    EXPECT_EQ(written, 2u);  // short: the caller must write the rest itself
    // Sends the remaining "TER", which brings the job to 5 + 2 + 3 = 10 bytes.
    ASSERT_TRUE(WritePrinter(h_, b + 2, 3, &written));
    ZrSpoolerFailWrite(1);
    EXPECT_FALSE(WritePrinter(h_, b, 5, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_WRITE_FAULT));
    EXPECT_TRUE(StartPagePrinter(h_));
    EXPECT_TRUE(EndPagePrinter(h_));
    EXPECT_TRUE(EndDocPrinter(h_));
    DWORD cb = 0;
    const BYTE* data = ZrSpoolerJobData(job, &cb);
    // The failed write must leave no trace: the data is just the ten bytes that were accepted, in
    // order.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), cb), "@PJL ENTER");
    EXPECT_EQ(ZrSpoolerJobState(job), DWORD(ZR_JOB_COMPLETE));
    EXPECT_EQ(ZrSpoolerJobPages(job), 1u);
    EXPECT_EQ(Str(ZrSpoolerJobDocument(job)), u"Report");
    EXPECT_FALSE(WritePrinter(h_, a, 1, &written));  // the job is closed

    DWORD next = StartDocPrinterW(h_, 1, reinterpret_cast<LPBYTE>(&di));
    // Job numbers run on from one job to the next, and the handle can start a new job once the
    // last has ended.
    EXPECT_EQ(next, job + 1);
    EXPECT_TRUE(AbortPrinter(h_));
    EXPECT_EQ(ZrSpoolerJobState(next), DWORD(ZR_JOB_ABORTED));
}

TEST_F(SpoolerTest, UnknownPrintersAndClosedHandlesAreRefused) {
    HANDLE other = nullptr;
    EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(u"Nobody"), &other, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
    EXPECT_EQ(other, nullptr);
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Z3820 Colour"), &other, nullptr));
    DOC_INFO_1W di{const_cast<LPWSTR>(u"Left open"), nullptr, nullptr};
    DWORD job = StartDocPrinterW(other, 1, reinterpret_cast<LPBYTE>(&di));
    // Closing a handle with its document still open ends the job as aborted, not complete.
    EXPECT_TRUE(ClosePrinter(other));
    EXPECT_EQ(ZrSpoolerJobState(job), DWORD(ZR_JOB_ABORTED));
    // The variable still holds the old value, so this passes a handle that was valid a moment ago.
    EXPECT_FALSE(ClosePrinter(other));
    DWORD need = 0;
    EXPECT_FALSE(GetPrinterDriverW(other, nullptr, 2, nullptr, 0, &need));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

}  // namespace
