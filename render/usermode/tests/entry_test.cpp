// The entries only the user-mode build has: the host's question, the 25-entry table with the
// stretch with a raster operation, the disable that frees the model table, and the exports of
// the deliverable as the dynamic loader sees them.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "stretchrop.h"
#include "zr/ddi.h"
#include "zr/model/modelrecord.h"

extern "C" BOOL DllEntryPoint(HINSTANCE, DWORD, LPVOID);
extern "C" BOOL DrvQueryDriverInfo(DWORD, PVOID, DWORD, PDWORD);
extern "C" BOOL DrvEnableDriver(ULONG, ULONG, DRVENABLEDATA*);
extern "C" VOID DrvDisableDriver();

namespace {

TEST(UserModeEntry, QueryDriverInfoAnswersOnlyTheUserModeQuestion) {
    constexpr DWORD kUntouched = 0xA5A5A5A5;
    const struct {
        DWORD query;
        bool buffer;
        DWORD size;
        BOOL result;
        DWORD needed;
        DWORD value;
    } rows[] = {
        {DRVQUERY_USERMODE, true, 3, FALSE, 4, kUntouched},
        {DRVQUERY_USERMODE, true, 4, TRUE, 4, 1},
        {DRVQUERY_USERMODE, true, 16, TRUE, 4, 1},
        {DRVQUERY_USERMODE, false, 4, FALSE, 4, kUntouched},
        {0, true, 4, FALSE, kUntouched, kUntouched},
        {2, true, 4, FALSE, kUntouched, kUntouched},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "query " << r.query << " size " << r.size << " buffer " << r.buffer);
        DWORD buf[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
        DWORD needed = kUntouched;
        EXPECT_EQ(DrvQueryDriverInfo(r.query, r.buffer ? buf : nullptr, r.size, &needed), r.result);
        EXPECT_EQ(needed, r.needed);
        EXPECT_EQ(buf[0], r.value);
        EXPECT_EQ(buf[1], kUntouched);  // one DWORD answers, whatever the buffer's size
    }
    DWORD one = 0;
    EXPECT_TRUE(DrvQueryDriverInfo(DRVQUERY_USERMODE, &one, sizeof one, nullptr));  // the size is optional
    EXPECT_EQ(one, 1u);
}

TEST(UserModeEntry, TableHasTheStretchWithRopRightAfterTheStretch) {
    DRVENABLEDATA ded{};
    ASSERT_TRUE(DrvEnableDriver(DDI_DRIVER_VERSION_NT5, sizeof ded, &ded));
    ASSERT_NE(ded.pdrvfn, nullptr);
    std::vector<ULONG> order;
    PFN rop = nullptr;
    for (ULONG i = 0; i < ded.c; ++i) {
        order.push_back(ded.pdrvfn[i].iFunc);
        EXPECT_NE(ded.pdrvfn[i].pfn, nullptr) << ded.pdrvfn[i].iFunc;
        if (ded.pdrvfn[i].iFunc == INDEX_DrvStretchBltROP) rop = ded.pdrvfn[i].pfn;
    }
    const std::vector<ULONG> expected = {0,  7,  1,  2,  3,  4,  13, 33, 35, 32, 34, 57, 58,
                                         18, 20, 69, 12, 19, 14, 15, 16, 23, 24, 25, 17};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(rop, reinterpret_cast<PFN>(DrvStretchBltROP));
}

TEST(UserModeEntry, DisableDriverFreesTheModelTableOnlyWhenThereIsOne) {
    ASSERT_EQ(lpUDTbl, nullptr);
    DrvDisableDriver();  // nothing loaded: nothing to do
    EXPECT_EQ(lpUDTbl, nullptr);
    EXPECT_EQ(hUDInfo, nullptr);
    ASSERT_NE(AddUDDetailTBL(), nullptr);
    ASSERT_NE(lpUDTbl, nullptr);
    DrvDisableDriver();
    EXPECT_EQ(lpUDTbl, nullptr);
    EXPECT_EQ(hUDInfo, nullptr);
    EXPECT_EQ(ZXTableRecordCount(), 0);
}

TEST(UserModeEntry, EntryPointAcceptsEveryReason) {
    for (DWORD reason : {0u, 1u, 2u, 3u}) EXPECT_TRUE(DllEntryPoint(nullptr, reason, nullptr)) << reason;
}

// The host finds the driver by these names alone; anything else the library exported could
// clash with the host's own symbols.
TEST(UserModeDeliverable, ExportsExactlyTheUserModeEntries) {
    const std::string cmd = std::string("nm -D --defined-only ") + ZR_BIN_DIR + "/ZRVA_UM.so";
    FILE* f = popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::set<std::string> names;
    char line[512];
    while (fgets(line, sizeof line, f)) {
        std::istringstream in(line);
        std::string address, type, name;
        if (in >> address >> type >> name) names.insert(name);
    }
    ASSERT_EQ(pclose(f), 0) << cmd;
    const std::set<std::string> expected = {"DllEntryPoint", "DrvDisableDriver", "DrvEnableDriver",
                                            "DrvQueryDriverInfo"};
    EXPECT_EQ(names, expected);
}

}  // namespace
