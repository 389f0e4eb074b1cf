// The job-accounting extension stand-in as the printer interface loads it: a filled record, an
// answer of 0, or no export at all.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zrmod/logexttest.h"
#include "zrwin.h"

namespace {

using ReadFn = DWORD (*)(LPCSTR, DWORD, BYTE*);

class LogExtTest : public ::testing::Test {
protected:
    void SetUp() override { ZrLogExtReset(); }
    void TearDown() override { ZrLogExtReset(); }
    // Loads the module, calls it once on a record of 0xCC bytes, unloads it.
    DWORD Read(LPCWSTR module, std::vector<BYTE>& record) {
        record.assign(88, 0xCC);
        HMODULE m = LoadLibraryW(module);
        EXPECT_NE(m, nullptr);
        if (!m) return 0xFFFFFFFF;
        auto fn = ZrProc<ReadFn>(GetProcAddress(m, "ReadJobAccountID"));
        const DWORD r = fn ? fn("ZR3820", 0, record.data()) : 0xFFFFFFFF;
        FreeLibrary(m);
        return r;
    }
};

TEST_F(LogExtTest, AScriptedAccountFillsTheRecordAndOutlivesTheUnload) {
    ZrLogExtAnswer(42, "acct");
    std::vector<BYTE> record;
    ASSERT_EQ(Read(u"ZRLOGEXT.DLL", record), 1u);
    EXPECT_EQ(std::vector<BYTE>(record.begin(), record.begin() + 9),
              std::vector<BYTE>({42, 0, 0, 0, 'a', 'c', 'c', 't', 0}));
    EXPECT_EQ(record[9], 0xCC);  // nothing behind the terminator
    // A user of 100 characters keeps 83 and the terminator: the record's last byte.
    ZrLogExtAnswer(0x01020304, std::string(100, 'u').c_str());
    ASSERT_EQ(Read(u"ZRLOGEXT.DLL", record), 1u);
    EXPECT_EQ(std::vector<BYTE>(record.begin(), record.begin() + 4), std::vector<BYTE>({4, 3, 2, 1}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + 4)), std::string(83, 'u'));
    EXPECT_EQ(record[87], 0);
    ZR_LOGEXT_CALL calls[2];
    ASSERT_EQ(ZrLogExtCalls(calls, 2), 2u);
    EXPECT_STREQ(calls[0].printer, "ZR3820");
    EXPECT_EQ(calls[0].second, 0u);
}

TEST_F(LogExtTest, WithoutAnAnswerTheRecordStaysAndWithoutTheExportNothingIsCalled) {
    std::vector<BYTE> record;
    EXPECT_EQ(Read(u"ZRLOGEXT.DLL", record), 0u);
    EXPECT_EQ(record, std::vector<BYTE>(88, 0xCC));
    ZrLogExtAnswer(42, "acct");
    ZrLogExtAnswerNone();
    EXPECT_EQ(Read(u"ZRLOGEXT.DLL", record), 0u);
    EXPECT_EQ(Read(u"ZRLOGEXT-noexport.DLL", record), 0xFFFFFFFFu);
    EXPECT_EQ(ZrLogExtCalls(nullptr, 0), 2u);
}

}  // namespace
