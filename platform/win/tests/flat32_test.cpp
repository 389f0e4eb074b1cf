// Caller memory below 4 GiB and the thunk stand-in.
#include <gtest/gtest.h>

#include <cstring>

#include "zr/flat32.h"
#include "zr/thunk.h"

TEST(Flat32, BlocksLieBelow4GiBZeroedAndRoundTrip) {
    for (SIZE_T n : {SIZE_T{1}, SIZE_T{15}, SIZE_T{4096}, SIZE_T{100000}}) {
        // The sizes 1 and 15 are not multiples of 16, so the alignment check below cannot pass
        // merely because of the size.
        const DWORD a = ZrFlatAlloc(n);
        ASSERT_NE(a, 0u);
        BYTE* p = static_cast<BYTE*>(ZrFlatToPointer(a));
        // The flat address is the pointer's own numeric value, which is why the block must lie
        // below 4 GiB to fit a DWORD.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p), uintptr_t{a});
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        EXPECT_EQ(ZrPointerToFlat(p), a);
        for (SIZE_T i = 0; i < n; ++i) ASSERT_EQ(p[i], 0);
        // Dirtying the bytes makes the zero check fail in a later round if freed memory is handed
        // out again uncleared.
        std::memset(p, 0xEE, n);
        ZrFlatFree(a);
    }
    EXPECT_EQ(ZrFlatToPointer(0), nullptr);
    EXPECT_EQ(ZrFlatAlloc(0), 0u);
    // 1 << 40 does not fit in 32 bits, so the answer is 0, the value for no address.
    EXPECT_EQ(ZrPointerToFlat(reinterpret_cast<void*>(uintptr_t{1} << 40)), 0u);
    ZrFlatFree(0);
    ZrFlatFree(12345);  // not a block: ignored
}

TEST(Flat32, WritingPastTheEndFaults) {
    const DWORD a = ZrFlatAlloc(32);
    ASSERT_NE(a, 0u);
    // Volatile keeps the compiler from dropping stores that nothing reads.
    volatile BYTE* p = static_cast<BYTE*>(ZrFlatToPointer(a));
    p[31] = 1;
    // The guard page follows the block directly.
    EXPECT_DEATH(p[32] = 1, "");
    ZrFlatFree(a);
}

TEST(Flat32, FlatBlockOwnsItsMemory) {
    DWORD address = 0;
    {
        zr::FlatBlock block(64);
        ASSERT_TRUE(block);
        address = block.address();
        EXPECT_EQ(block.size(), 64u);
        block.bytes()[63] = 7;
        // The move leaves the source at address 0, so only `moved` frees the block when the scope
        // ends.
        zr::FlatBlock moved(std::move(block));
        EXPECT_EQ(moved.address(), address);
        EXPECT_EQ(block.address(), 0u);
    }
    // Freed: the address is no longer a block, freeing again is harmless.
    ZrFlatFree(address);
}

TEST(Thunk, RecordsConnectionsAndAnswersAsSet) {
    ZrThunkReset();
    int data = 0;
    EXPECT_TRUE(ThunkConnect32(&data, "a16", "M16.DLL", "M32.DLL", nullptr, DLL_PROCESS_ATTACH));
    ZrThunkSetConnectResult(FALSE);
    EXPECT_FALSE(ThunkConnect32(&data, "a16", "M16.DLL", "M32.DLL", nullptr, DLL_PROCESS_DETACH));
    ZR_THUNK_CONNECT_CALL calls[3];
    // The refused connection is recorded too, hence 2 calls with room for 3.
    ASSERT_EQ(ZrThunkConnectCalls(calls, 3), 2u);
    EXPECT_EQ(calls[0].thunkData32, &data);
    EXPECT_STREQ(calls[0].thunk16, "a16");
    EXPECT_STREQ(calls[1].module32, "M32.DLL");
    EXPECT_EQ(calls[1].reason, DWORD{DLL_PROCESS_DETACH});
    K32Thk1632Prolog();
    K32Thk1632Epilog();
    EXPECT_EQ(ZrThunkPrologCount(), 1u);
    EXPECT_EQ(ZrThunkEpilogCount(), 1u);
    ZrThunkReset();
    EXPECT_EQ(ZrThunkConnectCalls(nullptr, 0), 0u);
    // TRUE although FALSE was set earlier: the reset restores the result as well as emptying the
    // list.
    EXPECT_TRUE(ThunkConnect32(&data, "", "", "", nullptr, DLL_PROCESS_ATTACH));
    ZrThunkReset();
}
