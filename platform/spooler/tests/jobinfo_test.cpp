// What the queue tells an application about its own job: GetJobW level 1 with its strings,
// a cancel through SetJobW, and the directory update through SetPrinterW level 7.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "zr/lmhost.h"
#include "zr/spooler.h"
#include "zr/system.h"
#include "zr/testing.h"

namespace {

// Checks what a print job reports about itself through GetJobW, SetJobW and SetPrinterW. The
// fixture starts one document on printer P1 and leaves it open, so a test begins with a spooling
// job and a handle that has no administer rights. Job reads a record size first and returns the
// buffer that the record's string pointers lead into, so the buffer must outlive them. Cancels and
// printer updates are also checked in the host's records, which are reset before and after a test.
std::u16string Str(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

class JobInfoTest : public zr::test::RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        ZrLmHostReset();
        ZrSetUserName(u"alice");
        ZrSetComputerName(u"PC1");
        // P2 gets no job; it lets a test ask for P1's job through the wrong printer's handle.
        for (LPCWSTR name : {u"P1", u"P2"}) {
            ZR_PRINTER_SETUP s{};
            s.pPrinterName = name;
            s.pPortName = u"LPT1:";
            ASSERT_TRUE(ZrSpoolerAddPrinter(&s));
        }
        // Null defaults ask for no special rights, which is why SetPrinterW through this handle is
        // later refused with ERROR_ACCESS_DENIED.
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"P1"), &h_, nullptr));
        std::u16string doc = u"Q\"1 report", type = u"RAW";
        DOC_INFO_1W di{doc.data(), nullptr, type.data()};
        // No EndDocPrinter follows: the job stays open, and the level 1 test counts on
        // JOB_STATUS_SPOOLING.
        job_ = StartDocPrinterW(h_, 1, reinterpret_cast<LPBYTE>(&di));
        ASSERT_NE(job_, 0u);
    }
    void TearDown() override {
        // A failed ASSERT in SetUp still leads here, perhaps before the printer was opened, so the
        // handle may be null.
        if (h_) ClosePrinter(h_);
        ZrLmHostReset();
        RootTest::TearDown();
    }
    // Size first, then into a buffer of exactly that size guarded after its end.
    std::vector<BYTE> Job(HANDLE h, DWORD id) {
        DWORD need = 0;
        SetLastError(0);
        EXPECT_FALSE(GetJobW(h, id, 1, nullptr, 0, &need));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
        std::vector<BYTE> buf(need + 8, 0xCC);
        // One byte short must fail too. The call writes need again, and the next call and the
        // guard check use that value, so it has to report the full size here as well.
        EXPECT_FALSE(GetJobW(h, id, 1, buf.data(), need - 1, &need));
        EXPECT_TRUE(GetJobW(h, id, 1, buf.data(), need, &need));
        for (size_t i = need; i < buf.size(); ++i) EXPECT_EQ(buf[i], 0xCC) << i;
        buf.resize(need);
        return buf;
    }

    HANDLE h_ = nullptr;
    DWORD job_ = 0;
};

TEST_F(JobInfoTest, LevelOneReportsTheJobsStringsInsideItsTrueSize) {
    std::vector<BYTE> buf = Job(h_, job_);
    // Record plus "P1", "\\PC1", "alice", "Q"1 report" and "RAW", each with its terminator.
    EXPECT_EQ(buf.size(), sizeof(JOB_INFO_1W) + 2 * (3 + 6 + 6 + 11 + 4));
    const auto* info = reinterpret_cast<const JOB_INFO_1W*>(buf.data());
    EXPECT_EQ(info->JobId, job_);
    EXPECT_EQ(Str(info->pPrinterName), u"P1");
    EXPECT_EQ(Str(info->pMachineName), u"\\\\PC1");
    EXPECT_EQ(Str(info->pUserName), u"alice");
    EXPECT_EQ(Str(info->pDocument), u"Q\"1 report");
    EXPECT_EQ(Str(info->pDatatype), u"RAW");
    EXPECT_TRUE(info->Status & JOB_STATUS_SPOOLING);
    // Each string must start after the fixed record and before the end of the buffer, so none may
    // point into memory the caller does not hold.
    for (LPWSTR p : {info->pPrinterName, info->pMachineName, info->pUserName, info->pDocument, info->pDatatype}) {
        EXPECT_GE(reinterpret_cast<const BYTE*>(p), buf.data() + sizeof(JOB_INFO_1W));
        EXPECT_LT(reinterpret_cast<const BYTE*>(p), buf.data() + buf.size());
    }

    // Strings set for the job replace the defaults one by one; the size follows them.
    ASSERT_TRUE(ZrSpoolerSetJobStrings(job_, nullptr, u"", u"\\\\OTHER-MACHINE"));
    buf = Job(h_, job_);
    // The assignment replaced the old contents, so info has to be taken again from the new buffer.
    info = reinterpret_cast<const JOB_INFO_1W*>(buf.data());
    // The null argument left the document at 11 units, the empty user still costs 1 for its
    // terminator, and the machine name takes 15 + 1. That makes 35 units, or 70 bytes, against 60
    // before.
    EXPECT_EQ(buf.size(), sizeof(JOB_INFO_1W) + 2 * (3 + 16 + 1 + 11 + 4));
    EXPECT_EQ(Str(info->pUserName), u"");
    EXPECT_EQ(Str(info->pMachineName), u"\\\\OTHER-MACHINE");
    EXPECT_EQ(Str(info->pDocument), u"Q\"1 report");
    EXPECT_FALSE(ZrSpoolerSetJobStrings(job_ + 1000, u"x", nullptr, nullptr));
}

TEST_F(JobInfoTest, UnknownJobsJobsOfAnotherPrinterAndOtherLevelsAreRefused) {
    HANDLE other = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"P2"), &other, nullptr));
    JOB_INFO_1W info{};
    DWORD need = 0;
    struct Case {
        HANDLE h;
        DWORD id, level, error;
    } cases[] = {
        {h_, job_ + 1000, 1, ERROR_INVALID_PARAMETER},
        {other, job_, 1, ERROR_INVALID_PARAMETER},
        {h_, job_, 2, ERROR_INVALID_LEVEL},
        {nullptr, job_, 1, ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        // The buffer holds the bare record but no strings, so a request that got past the checks
        // would end in ERROR_INSUFFICIENT_BUFFER instead of the expected code.
        EXPECT_FALSE(GetJobW(c.h, c.id, c.level, reinterpret_cast<LPBYTE>(&info), sizeof info, &need));
        EXPECT_EQ(GetLastError(), c.error);
    }
    ClosePrinter(other);
}

TEST_F(JobInfoTest, ACancelMarksTheSpoolerJobDeletingAndIsRecorded) {
    EXPECT_TRUE(SetJobW(h_, job_, 0, nullptr, JOB_CONTROL_CANCEL));
    EXPECT_TRUE(ZrSpoolerJobStatus(job_) & JOB_STATUS_DELETING);
    EXPECT_FALSE(SetJobW(h_, job_ + 1000, 0, nullptr, JOB_CONTROL_CANCEL));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // The refused cancel is recorded too, so two entries are expected, in call order.
    std::vector<ZrSetJobRecord> rec = ZrLmHostSetJobs();
    ASSERT_EQ(rec.size(), 2u);
    EXPECT_EQ(rec[0].jobId, job_);
    EXPECT_EQ(rec[0].command, 3u);  // JOB_CONTROL_CANCEL
    EXPECT_EQ(rec[1].jobId, job_ + 1000);
    std::vector<BYTE> buf = Job(h_, job_);
    EXPECT_TRUE(reinterpret_cast<const JOB_INFO_1W*>(buf.data())->Status & JOB_STATUS_DELETING);
}

TEST_F(JobInfoTest, LevelSevenTakesADirectoryUpdateOnly) {
    struct Case {
        DWORD action;
        BOOL ok;
    } cases[] = {{2, TRUE}, {1, FALSE}, {4, FALSE}};  // DSPRINT_UPDATE, PUBLISH, UNPUBLISH
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE admin = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"P1"), &admin, &all));
    for (const Case& c : cases) {
        PRINTER_INFO_7W info{nullptr, c.action};
        EXPECT_EQ(SetPrinterW(admin, 7, reinterpret_cast<LPBYTE>(&info), 0), c.ok) << c.action;
    }
    EXPECT_FALSE(SetPrinterW(admin, 7, nullptr, 0));
    // Publishing is the administrator's: a handle opened for printing may not.
    PRINTER_INFO_7W update{nullptr, DSPRINT_UPDATE};
    EXPECT_FALSE(SetPrinterW(h_, 7, reinterpret_cast<LPBYTE>(&update), 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    ClosePrinter(admin);
    std::vector<ZrSetPrinterRecord> rec = ZrLmHostSetPrinters();
    // Three table rows, the null record and the refused print handle make five entries. The
    // indexes follow that order, so a new row would shift them.
    ASSERT_EQ(rec.size(), 5u);
    EXPECT_EQ(rec[0].printer, u"P1");
    EXPECT_EQ(rec[0].status, 2u);
    EXPECT_EQ(rec[0].succeeded, TRUE);
    EXPECT_EQ(rec[1].succeeded, FALSE);
    EXPECT_EQ(rec[4].succeeded, FALSE);
}

// Thread 0 switches the user name, thread 1 cancels, and threads 2 and 3 read, 300 rounds each. A
// reader may see alice or bob, depending on timing, but no mixture and no failure, even once the
// job is marked deleting.
TEST_F(JobInfoTest, ReadersSeeWholeStringsWhileOthersSetThemAndCancel) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 300; ++i) {
                if (t == 0) {
                    ZrSpoolerSetJobStrings(job_, nullptr, i % 2 ? u"bob" : u"alice", nullptr);
                } else if (t == 1) {
                    SetJobW(h_, job_, 0, nullptr, JOB_CONTROL_CANCEL);
                } else {
                    // Room for the record and its strings of at most 60 bytes, so a failed read is
                    // not a matter of size.
                    BYTE buf[512];
                    DWORD need = 0;
                    if (!GetJobW(h_, job_, 1, buf, sizeof buf, &need)) {
                        ADD_FAILURE() << GetLastError();
                        return;
                    }
                    const std::u16string user = Str(reinterpret_cast<JOB_INFO_1W*>(buf)->pUserName);
                    if (user != u"alice" && user != u"bob") {
                        ADD_FAILURE() << zr::test::Utf8(user);
                        return;
                    }
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    // Only thread 1 calls SetJobW, so a number below 300 would mean entries lost between threads.
    EXPECT_EQ(ZrLmHostSetJobs().size(), 300u);
}

}  // namespace
