// The spooler's language-monitor host on its own: access to printers, jobs and the records of
// what a monitor asked.
#include <gtest/gtest.h>

#include "zr/lmhost.h"
#include "zr/testing.h"

// Tests the spooler host with no monitor loaded, through the same printer and job calls a monitor
// would make. SetUp clears the host, then adds one printer that grants full access and one that
// does not. The tests call the spooler functions and afterwards read the host's records, whose
// exact counts depend on that reset.
class LmHostTest : public zr::test::RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        ZrLmHostReset();
        ASSERT_TRUE(ZrLmHostAddPrinter(u"Open", u"USB001", TRUE));
        ASSERT_TRUE(ZrLmHostAddPrinter(u"Locked", u"USB002", FALSE));
    }
};

TEST_F(LmHostTest, FullAccessIsGrantedOrRefusedPerPrinter) {
    // OpenPrinterA takes a non-const name, hence the writable arrays.
    char open[] = "Open", locked[] = "Locked";
    PRINTER_DEFAULTSA all{nullptr, nullptr, GENERIC_ALL};
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterA(open, &h, &all));
    DWORD status = 0x400000;
    EXPECT_TRUE(SetPrinterW(h, 0, reinterpret_cast<LPBYTE>(&status), PRINTER_CONTROL_SET_STATUS));
    ClosePrinter(h);
    EXPECT_FALSE(OpenPrinterA(locked, &h, &all));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // Without requested rights even the locked printer opens; the refusal then comes from
    // SetPrinterW.
    ASSERT_TRUE(OpenPrinterA(locked, &h, nullptr));
    EXPECT_FALSE(SetPrinterW(h, 0, reinterpret_cast<LPBYTE>(&status), PRINTER_CONTROL_SET_STATUS));
    ClosePrinter(h);
    auto records = ZrLmHostSetPrinters();
    // The refused SetPrinterW leaves a record too, while the failed open leaves none.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].printer, u"Open");
    EXPECT_EQ(records[0].status, 0x400000u);
    EXPECT_TRUE(records[0].succeeded);
    EXPECT_FALSE(records[1].succeeded);
}

TEST_F(LmHostTest, JobsAnswerTheirStatusAndRecordEveryControl) {
    char open[] = "Open";
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterA(open, &h, nullptr));
    ZrLmHostAddJob(u"Open", 4, JOB_STATUS_PRINTING);
    DWORD needed = 0;
    // A call without a buffer fails but reports the size needed.
    EXPECT_FALSE(GetJobW(h, 4, 1, nullptr, 0, &needed));
    EXPECT_EQ(needed, sizeof(JOB_INFO_1W));
    JOB_INFO_1W info{};
    ASSERT_TRUE(GetJobW(h, 4, 1, reinterpret_cast<LPBYTE>(&info), sizeof info, &needed));
    EXPECT_EQ(info.Status, JOB_STATUS_PRINTING);
    EXPECT_TRUE(SetJobW(h, 4, 0, nullptr, JOB_CONTROL_CANCEL));
    // Masked, because other status bits may remain set beside this one.
    EXPECT_EQ(ZrLmHostJobStatus(4) & JOB_STATUS_DELETING, JOB_STATUS_DELETING);
    // Job 99 was never added, so the call fails, yet it is still recorded.
    EXPECT_FALSE(SetJobW(h, 99, 0, nullptr, JOB_CONTROL_DELETE));
    auto records = ZrLmHostSetJobs();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].jobId, 99u);
    EXPECT_EQ(records[1].command, DWORD(JOB_CONTROL_DELETE));
    EXPECT_FALSE(GetJobW(h, 99, 1, reinterpret_cast<LPBYTE>(&info), sizeof info, &needed));
    ClosePrinter(h);
}
