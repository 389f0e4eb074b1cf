// Printer information level 2 and job enumeration, asked size-first as callers do; jobs of every
// document-information level and the job status tests can set.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zr/spooler.h"
#include "zr/testing.h"

namespace {

// Reads printer and job records by asking for the size and then the data, and checks them against
// printers and jobs the tests set up. SizeFirst carries that exchange for a call taking a buffer,
// its size and the size needed; Jobs wraps it around EnumJobsW, and Start opens a document at a
// given information level. String pointers in a record lead into the byte buffer it came in, so
// they are good only while that buffer lives. Two printers are open during each test, which lets
// the tests check that their queues stay apart.
std::u16string Str(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

// The answer of a size-first call: FALSE with ERROR_INSUFFICIENT_BUFFER and the size, then the
// data in a buffer of exactly that size (with a guard after it that must stay untouched).
template <typename Call>
std::vector<BYTE> SizeFirst(Call call) {
    DWORD need = 0;
    SetLastError(0);
    EXPECT_FALSE(call(nullptr, 0, &need));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    // Besides leaving nothing to read, a size of 0 would make need - 1 below wrap around to the
    // largest DWORD.
    if (need == 0) return {};
    std::vector<BYTE> small(need - 1);
    // Kept apart from need so that the size reported by the short call can be compared with the
    // first answer.
    DWORD again = 0;
    EXPECT_FALSE(call(small.data(), need - 1, &again));
    EXPECT_EQ(again, need);
    std::vector<BYTE> buf(need + 16, 0xCC);
    EXPECT_TRUE(call(buf.data(), need, &need));
    for (size_t i = need; i < buf.size(); ++i) EXPECT_EQ(buf[i], 0xCC) << "written past the size at " << i;
    // Shrinking a vector keeps its storage in place, so the records' pointers into it stay good.
    buf.resize(need);
    return buf;
}

class PrinterJobsTest : public zr::test::RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        ZrSpoolerReset();
        // Clears any padding along with the fields, which the byte-for-byte memcmp with the
        // returned DEVMODE needs.
        std::memset(&dm_, 0, sizeof dm_);
        dm_.dm.dmSize = sizeof(DEVMODEW);
        // Tells a reader of the DEVMODE that 12 private bytes follow the public part. They are
        // filled with 1 to 12, so a lost or zeroed tail shows in the comparison.
        dm_.dm.dmDriverExtra = sizeof dm_.extra;
        dm_.dm.dmCopies = 3;
        for (size_t i = 0; i < sizeof dm_.extra; ++i) dm_.extra[i] = BYTE(i + 1);
        AddPrinter(u"Z3820 Colour", u"USB001", PRINTER_ATTRIBUTE_ENABLE_BIDI | PRINTER_ATTRIBUTE_LOCAL, &dm_.dm);
        AddPrinter(u"Other", u"LPT1:", 0, nullptr);
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Z3820 Colour"), &h_, nullptr));
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Other"), &other_, nullptr));
    }
    void TearDown() override {
        ClosePrinter(h_);
        ClosePrinter(other_);
        ZrSpoolerReset();
        RootTest::TearDown();
    }
    static void AddPrinter(LPCWSTR name, LPCWSTR port, DWORD attributes, const DEVMODEW* dm) {
        ZR_PRINTER_SETUP s{};
        s.pPrinterName = name;
        s.pDriverName = u"Z3820";
        s.cVersion = 3;
        s.pPortName = port;
        s.pShareName = u"colour";
        s.Attributes = attributes;
        s.pDevMode = dm;
        ASSERT_TRUE(ZrSpoolerAddPrinter(&s));
    }
    // Returns copies of the records, whose string pointers still lead into the byte buffer. That
    // buffer ends with this method unless the caller passes keep; without it, read only plain
    // values such as JobId and Status.
    std::vector<JOB_INFO_1W> Jobs(HANDLE h, DWORD first = 0, DWORD count = 32, std::vector<BYTE>* keep = nullptr) {
        // The 99s show that the call really writes its zeros when there are no jobs.
        DWORD returned = 99, need = 99;
        // Nothing to return needs no buffer: success with nothing.
        if (EnumJobsW(h, first, count, 1, nullptr, 0, &need, &returned)) {
            EXPECT_EQ(need, 0u);
            EXPECT_EQ(returned, 0u);
            return {};
        }
        std::vector<BYTE> buf = SizeFirst([&](LPBYTE b, DWORD n, LPDWORD needed) {
            return EnumJobsW(h, first, count, 1, b, n, needed, &returned);
        });
        std::vector<JOB_INFO_1W> jobs(returned);
        if (returned) std::memcpy(jobs.data(), buf.data(), returned * sizeof(JOB_INFO_1W));
        // Moving hands over the same storage, so the pointers in the copied records go on working.
        if (keep) *keep = std::move(buf);
        return jobs;
    }
    // Fills a record for each level and passes the one asked for; a level other than 1 or 2 gets
    // the level 3 record. Level 1 has no mode field, so mode is dropped there. The result is the
    // job id, or 0 on failure.
    DWORD Start(HANDLE h, DWORD level, LPCWSTR doc, DWORD mode = 0) {
        std::u16string d = doc;
        DOC_INFO_1W d1{d.data(), nullptr, nullptr};
        DOC_INFO_2W d2{d.data(), nullptr, nullptr, mode, 0};
        DOC_INFO_3W d3{d.data(), nullptr, nullptr, mode};
        LPBYTE info = level == 1 ? reinterpret_cast<LPBYTE>(&d1)
                      : level == 2 ? reinterpret_cast<LPBYTE>(&d2)
                                   : reinterpret_cast<LPBYTE>(&d3);
        return StartDocPrinterW(h, level, info);
    }
    struct {
        DEVMODEW dm;
        BYTE extra[12];
    } dm_;
    HANDLE h_ = nullptr, other_ = nullptr;
};

TEST_F(PrinterJobsTest, PrinterInfo2IsAskedSizeFirstAndHoldsTheSetUp) {
    std::vector<BYTE> buf =
        SizeFirst([&](LPBYTE b, DWORD n, LPDWORD need) { return GetPrinterW(h_, 2, b, n, need); });
    ASSERT_GE(buf.size(), sizeof(PRINTER_INFO_2W));
    PRINTER_INFO_2W pi;
    std::memcpy(&pi, buf.data(), sizeof pi);
    // True when n bytes from p lie after the fixed record and within the buffer. For USB001 that
    // is 2 * (6 + 1) = 14 bytes, terminator included.
    auto inside = [&](const void* p, size_t n) {
        auto* b = static_cast<const BYTE*>(p);
        return b >= buf.data() + sizeof pi && b + n <= buf.data() + buf.size();
    };
    EXPECT_EQ(pi.pServerName, nullptr) << "a local printer names no server";
    EXPECT_EQ(Str(pi.pPrinterName), u"Z3820 Colour");
    EXPECT_EQ(Str(pi.pShareName), u"colour");
    EXPECT_EQ(Str(pi.pPortName), u"USB001");
    EXPECT_EQ(Str(pi.pDriverName), u"Z3820");
    for (LPCWSTR s : {pi.pPrinterName, pi.pShareName, pi.pPortName, pi.pDriverName})
        EXPECT_TRUE(inside(s, 2 * (Str(s).size() + 1)));
    EXPECT_EQ(pi.Attributes, DWORD(PRINTER_ATTRIBUTE_ENABLE_BIDI | PRINTER_ATTRIBUTE_LOCAL));
    // The DEVMODE comes whole, driver extra included, aligned for the caller.
    ASSERT_NE(pi.pDevMode, nullptr);
    EXPECT_TRUE(inside(pi.pDevMode, sizeof dm_));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pi.pDevMode) % 8, 0u);
    EXPECT_EQ(std::memcmp(pi.pDevMode, &dm_, sizeof dm_), 0);

    // A printer of a print server names it; one without a DEVMODE has none.
    ZR_PRINTER_SETUP s{};
    s.pPrinterName = u"Remote";
    s.pPortName = u"\\\\PRINTSRV\\Remote";
    s.pServerName = u"\\\\PRINTSRV";
    ASSERT_TRUE(ZrSpoolerAddPrinter(&s));
    HANDLE r = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Remote"), &r, nullptr));
    buf = SizeFirst([&](LPBYTE b, DWORD n, LPDWORD need) { return GetPrinterW(r, 2, b, n, need); });
    // The buffer was replaced, so the old pointers in pi must not be used until the new record is
    // copied over them.
    std::memcpy(&pi, buf.data(), sizeof pi);
    EXPECT_EQ(Str(pi.pServerName), u"\\\\PRINTSRV");
    // Str turns null into an empty string, so this accepts either form of a missing share name.
    EXPECT_EQ(Str(pi.pShareName), u"");
    EXPECT_EQ(pi.pDevMode, nullptr);
    ClosePrinter(r);
}

TEST_F(PrinterJobsTest, PrinterInfoRefusesOtherLevelsAndBadHandles) {
    DWORD need = 7;
    // Ample room, so the refusals below concern the level or the handle and not the size.
    BYTE buf[4096];
    for (DWORD level : {0u, 1u, 3u, 4u}) {
        SetLastError(0);
        EXPECT_FALSE(GetPrinterW(h_, level, buf, sizeof buf, &need)) << level;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
    }
    HANDLE bogus = reinterpret_cast<HANDLE>(uintptr_t(0x1234));
    EXPECT_FALSE(GetPrinterW(bogus, 2, buf, sizeof buf, &need));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    DWORD returned = 0;
    EXPECT_FALSE(EnumJobsW(h_, 0, 32, 2, buf, sizeof buf, &need, &returned));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
    EXPECT_FALSE(EnumJobsW(bogus, 0, 32, 1, buf, sizeof buf, &need, &returned));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(PrinterJobsTest, JobsOfEveryLevelAreEnumeratedWithTheirStatus) {
    EXPECT_TRUE(Jobs(h_).empty()) << "no jobs: nothing to return, and success";
    DWORD a = Start(h_, 1, u"one");
    ASSERT_NE(a, 0u);
    // Ends the document but leaves the job in the queue, where its status is later expected to be
    // 0.
    ASSERT_TRUE(EndDocPrinter(h_));
    DWORD b = Start(h_, 2, u"two", 0);
    ASSERT_NE(b, 0u);
    ASSERT_TRUE(EndDocPrinter(h_));
    // Stays open until AbortPrinter further down, so this is the job shown as spooling and the one
    // the abort removes.
    DWORD c = Start(h_, 3, u"three", 0);
    ASSERT_NE(c, 0u);
    DWORD elsewhere = Start(other_, 1, u"elsewhere");
    ASSERT_NE(elsewhere, 0u);
    ASSERT_TRUE(ZrSpoolerAddJob(u"Z3820 Colour", 40, JOB_STATUS_PRINTING));
    EXPECT_FALSE(ZrSpoolerAddJob(u"Z3820 Colour", 40, 0)) << "a job id is one job's";
    EXPECT_FALSE(ZrSpoolerAddJob(u"nobody", 41, 0));
    EXPECT_EQ(ZrSpoolerLastJobId(), elsewhere) << "an added job is no job of this process";

    std::vector<BYTE> keep;
    std::vector<JOB_INFO_1W> jobs = Jobs(h_, 0, 32, &keep);
    ASSERT_EQ(jobs.size(), 4u);
    // The order in which the jobs were added to this printer; the job on the other printer must
    // not appear.
    const DWORD ids[] = {a, b, c, 40};
    const char16_t* docs[] = {u"one", u"two", u"three", u""};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(jobs[i].JobId, ids[i]);
        EXPECT_EQ(Str(jobs[i].pDocument), docs[i]);
        EXPECT_EQ(Str(jobs[i].pPrinterName), u"Z3820 Colour");
        EXPECT_EQ(jobs[i].Position, DWORD(i + 1));
        auto* p = reinterpret_cast<const BYTE*>(jobs[i].pDocument);
        // Strings must start beyond all four records, not just beyond their own.
        EXPECT_TRUE(p >= keep.data() + 4 * sizeof(JOB_INFO_1W) && p < keep.data() + keep.size());
    }
    EXPECT_EQ(jobs[0].Status, 0u);
    EXPECT_EQ(jobs[2].Status, JOB_STATUS_SPOOLING) << "still open";
    EXPECT_EQ(jobs[3].Status, JOB_STATUS_PRINTING);

    // A job marked printing shows so; the window of positions is honoured.
    ASSERT_TRUE(ZrSpoolerSetJobStatus(b, JOB_STATUS_PRINTING));
    EXPECT_EQ(ZrSpoolerJobStatus(b), JOB_STATUS_PRINTING);
    EXPECT_FALSE(ZrSpoolerSetJobStatus(999, JOB_STATUS_PRINTING));
    // The first position counts from 0: skipping one of a, b, c and 40 and taking two gives b and
    // c. Starting at 4, just past the end, is a success with nothing.
    jobs = Jobs(h_, 1, 2);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].JobId, b);
    EXPECT_EQ(jobs[0].Status, JOB_STATUS_PRINTING);
    EXPECT_EQ(jobs[1].JobId, c);
    EXPECT_TRUE(Jobs(h_, 4, 32).empty());

    // An aborted job leaves the queue.
    ASSERT_TRUE(AbortPrinter(h_));
    jobs = Jobs(h_);
    ASSERT_EQ(jobs.size(), 3u);
    // With c gone, job 40 has moved up from index 3 to index 2.
    EXPECT_EQ(jobs[2].JobId, 40u);
    EXPECT_EQ(Jobs(other_).size(), 1u);
}

TEST_F(PrinterJobsTest, ChannelJobsWithoutAMonitorKeepTheirBytesButAreNotQueued) {
    struct Case {
        DWORD level, mode;
        bool channel;
    };
    // DI_CHANNEL makes a channel job at level 2 as well as level 3. Mode 2 is a different value,
    // so that job is queued just like one with mode 0.
    for (Case c : {Case{3, DI_CHANNEL, true}, Case{2, DI_CHANNEL, true}, Case{3, 0, false}, Case{2, 2, false}}) {
        DWORD job = Start(h_, c.level, u"TMVAdjust", c.mode);
        ASSERT_NE(job, 0u) << c.level;
        EXPECT_EQ(Str(ZrSpoolerJobDocument(job)), u"TMVAdjust");
        DWORD written = 0;
        ASSERT_TRUE(WritePrinter(h_, const_cast<char*>("abcd"), 4, &written));
        EXPECT_EQ(written, 4u);
        DWORD cb = 0;
        // The bytes can be fetched by job id even when the job does not appear in the queue.
        ASSERT_NE(ZrSpoolerJobData(job, &cb), nullptr);
        EXPECT_EQ(cb, 4u);
        EXPECT_EQ(Jobs(h_).size(), c.channel ? 0u : 1u) << c.level << " mode " << c.mode;
        // Removes the job before the next round, which starts on the same handle and expects a
        // count of exactly 0 or 1.
        ASSERT_TRUE(AbortPrinter(h_));
    }
    std::u16string doc = u"x";
    DOC_INFO_1W d1{doc.data(), nullptr, nullptr};
    SetLastError(0);
    // The record is a good level 1 one; it is the level number 4 that is refused, and a job id of
    // 0 reports it.
    EXPECT_EQ(StartDocPrinterW(h_, 4, reinterpret_cast<LPBYTE>(&d1)), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
}

}  // namespace
