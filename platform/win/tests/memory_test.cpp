/*
 * Exercises the global, local and process-heap memory calls: handles, lock counts, resizing,
 * refusal of bad handles, and failures armed on purpose. The fixture notes the number of live
 * blocks before each test and compares it afterwards, so a test must free whatever it allocates.
 * Armed failures and the memory status figures are state outside the test objects, so they are put
 * back before the next test. Movable blocks are reached through GlobalLock and need one unlock for
 * each successful lock, while fixed blocks use the handle itself as the pointer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "zr/error.h"
#include "zr/memory.h"

namespace {

// Checks that a test leaves no block behind and no failure armed.
class GlobalMemory : public ::testing::Test {
protected:
    // The count is taken as a baseline instead of expecting zero, so blocks that were alive before
    // the test do not matter.
    void SetUp() override { live_ = ZrLiveGlobalBlocks(); }
    void TearDown() override {
        // Passing 0 disarms a failure that a test armed but did not use up, which would otherwise
        // strike the next test.
        ZrFailAllocation(0);
        ZrFailLock(0);
        EXPECT_EQ(ZrLiveGlobalBlocks(), live_) << "blocks leaked";
    }
    int live_ = 0;
};

TEST_F(GlobalMemory, MovableBlockLockCounts) {
    HGLOBAL h = GlobalAlloc(GHND, 100);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 100u);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);

    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(p[i], 0) << "GHND zero-fills";
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
    EXPECT_EQ(GlobalHandle(p), h);

    EXPECT_TRUE(GlobalUnlock(h));  // still locked once
    // The error is preset so that NO_ERROR below proves the unlock wrote it. FALSE has two
    // meanings that only the last error tells apart: the count just reached 0, or the block was
    // not locked.
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_FALSE(GlobalUnlock(h));  // now unlocked
    EXPECT_EQ(GetLastError(), (DWORD)NO_ERROR);
    EXPECT_FALSE(GlobalUnlock(h));  // not locked at all
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_LOCKED);
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST_F(GlobalMemory, StaleAndForeignHandlesAreRefused) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_EQ(GlobalFree(h), nullptr);
    // The slot is reused at once; the old handle must not reach the new block.
    HGLOBAL again = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, h);

    int local = 0;
    HGLOBAL foreign = &local;
    // A live handle's value shifted by 0x10 looks plausible but was never handed out, so a check
    // of the rough shape alone would let it through.
    HGLOBAL made = reinterpret_cast<HGLOBAL>(reinterpret_cast<uintptr_t>(again) + 0x10);
    for (HGLOBAL bad : {h, foreign, made}) {
        SetLastError(0);
        EXPECT_EQ(GlobalLock(bad), nullptr);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
        EXPECT_FALSE(GlobalUnlock(bad));
        EXPECT_EQ(GlobalSize(bad), 0u);
        EXPECT_EQ(GlobalFlags(bad), (UINT)GMEM_INVALID_HANDLE);
        EXPECT_EQ(GlobalReAlloc(bad, 32, GMEM_MOVEABLE), nullptr);
        EXPECT_EQ(GlobalFree(bad), bad) << "a failed free returns the handle";
        EXPECT_EQ(GlobalHandle(bad), nullptr);
    }
    EXPECT_EQ(GlobalSize(again), 16u) << "the live block is untouched";
    EXPECT_EQ(GlobalFree(again), nullptr);
    EXPECT_EQ(GlobalFree(again), again) << "double free refused";
}

TEST_F(GlobalMemory, FixedBlocksAreTheirOwnPointer) {
    HGLOBAL h = GlobalAlloc(GPTR, 8);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalLock(h), h);
    EXPECT_EQ(static_cast<unsigned char*>(h)[7], 0);
    EXPECT_EQ(GlobalHandle(h), h);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
    // Unlocking a fixed block succeeds even though its lock count stays at 0, unlike the last
    // unlock of a movable one.
    EXPECT_TRUE(GlobalUnlock(h));
    EXPECT_EQ(GlobalFree(h), nullptr);

    HLOCAL l = LocalAlloc(LPTR, 4);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(LocalSize(l), 4u);
    EXPECT_EQ(LocalFree(l), nullptr);
    EXPECT_EQ(LocalFree(l), l);
}

TEST_F(GlobalMemory, ReAllocKeepsDataAndZeroesTheGrowth) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
    std::memcpy(GlobalLock(h), "Z382", 4);
    GlobalUnlock(h);
    // Bytes 0 to 3 keep their data and only the growth, bytes 4 to 4095, is zeroed.
    ASSERT_EQ(GlobalReAlloc(h, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT), h) << "same handle after growth";
    auto* p = static_cast<char*>(GlobalLock(h));
    EXPECT_EQ(std::memcmp(p, "Z382", 4), 0);
    for (int i = 4; i < 4096; ++i) ASSERT_EQ(p[i], 0);
    EXPECT_EQ(GlobalSize(h), 4096u);

    // Locked and not allowed to move: only shrinking works.
    EXPECT_EQ(GlobalReAlloc(h, 1 << 20, 0), nullptr);
    EXPECT_EQ(GlobalSize(h), 4096u);
    EXPECT_EQ(GlobalReAlloc(h, 2, 0), h);
    EXPECT_EQ(GlobalLock(h), p) << "shrinking in place keeps the address";
    // Two unlocks match the two locks taken since the growth, one for `p` and one in the address
    // check.
    GlobalUnlock(h);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalSize(h), 2u);
    GlobalFree(h);

    // A fixed block moves only when GMEM_MOVEABLE allows it.
    void* f = GlobalAlloc(GMEM_FIXED, 8);
    std::memcpy(f, "fixedblk", 8);
    EXPECT_EQ(GlobalReAlloc(f, 1 << 20, 0), nullptr);
    void* moved = GlobalReAlloc(f, 1 << 20, GMEM_MOVEABLE);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(std::memcmp(moved, "fixedblk", 8), 0);
    // Growth may happen in place even when moving is allowed, so the old address is tested only if
    // the block really moved.
    if (moved != f) {
        EXPECT_EQ(GlobalSize(f), 0u) << "the old address is no longer a block";
    }
    GlobalFree(moved);
}

TEST_F(GlobalMemory, InjectedAllocationFailure) {
    // The argument counts allocations from now: with 2 the first succeeds, the second fails and
    // the third succeeds again.
    ZrFailAllocation(2);
    HGLOBAL first = GlobalAlloc(GHND, 10);
    SetLastError(0);
    HGLOBAL second = GlobalAlloc(GHND, 10);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_ENOUGH_MEMORY);
    HGLOBAL third = GlobalAlloc(GHND, 10);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr) << "the failure is one-shot";

    // A failed reallocation leaves the block as it was.
    std::memcpy(GlobalLock(first), "keep", 4);
    GlobalUnlock(first);
    ZrFailAllocation(1);
    EXPECT_EQ(GlobalReAlloc(first, 100, GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(GlobalSize(first), 10u);
    EXPECT_EQ(std::memcmp(GlobalLock(first), "keep", 4), 0);
    GlobalUnlock(first);
    GlobalFree(first);
    GlobalFree(third);

    // The heap call uses up the armed failure, so the next allocation fails because of its size
    // alone.
    ZrFailAllocation(1);
    EXPECT_EQ(HeapAlloc(GetProcessHeap(), 0, 8), nullptr);
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, (SIZE_T)-1), nullptr) << "impossible size";
}

TEST_F(GlobalMemory, InjectedLockFailure) {
    HGLOBAL h = GlobalAlloc(GHND, 10);
    ZrFailLock(1);
    SetLastError(0);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_NE(GetLastError(), 0u);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u) << "a failed lock does not count";
    // The failure was armed for one lock only, so the same handle locks normally on the second
    // try.
    EXPECT_NE(GlobalLock(h), nullptr);
    GlobalUnlock(h);
    GlobalFree(h);
}

TEST_F(GlobalMemory, LiveBlockCount) {
    int before = ZrLiveGlobalBlocks();
    HGLOBAL g = GlobalAlloc(GHND, 1);
    HLOCAL l = LocalAlloc(LMEM_FIXED, 1);
    void* hp = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 1);
    // Global, local and heap blocks share one live count, which is why the fixture notices a leak
    // of any of the three.
    EXPECT_EQ(ZrLiveGlobalBlocks(), before + 3);
    GlobalFree(g);
    LocalFree(l);
    EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, hp));
    EXPECT_FALSE(HeapFree(GetProcessHeap(), 0, hp)) << "heap double free refused";
    EXPECT_EQ(ZrLiveGlobalBlocks(), before);
}

TEST_F(GlobalMemory, HeapBlocks) {
    HANDLE heap = GetProcessHeap();
    auto* p = static_cast<char*>(HeapAlloc(heap, 0, 4));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "heap", 4);
    // Growing 4 bytes to 1 MiB in place is refused and `p` stays valid, as the next call resizes
    // it again.
    EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 1 << 20), nullptr);
    auto* q = static_cast<char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 64));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(std::memcmp(q, "heap", 4), 0);
    EXPECT_EQ(q[63], 0);
    EXPECT_EQ(HeapSize(heap, 0, q), 64u);
    // Although heap blocks are in the live count, the global calls refuse them; a failed
    // GlobalFree returns its argument.
    EXPECT_EQ(GlobalFree(q), q) << "a heap block is not a global handle";
    int foreign = 0;
    EXPECT_FALSE(HeapFree(heap, 0, &foreign));
    EXPECT_EQ(HeapAlloc(&foreign, 0, 4), nullptr) << "not a heap";
    EXPECT_TRUE(HeapFree(heap, 0, q));
}

TEST_F(GlobalMemory, ZeroByteMovableBlockIsDiscarded) {
    // Zero bytes still give a valid handle, but there is no memory to lock until a reallocation
    // supplies some. The handle stays the same through that.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(GlobalFlags(h) & GMEM_DISCARDED);
    EXPECT_EQ(GlobalLock(h), nullptr);
    ASSERT_EQ(GlobalReAlloc(h, 8, GMEM_MOVEABLE), h);
    EXPECT_NE(GlobalLock(h), nullptr);
    GlobalUnlock(h);
    GlobalFree(h);
}

TEST_F(GlobalMemory, MemoryStatusAsTestsSetIt) {
    MEMORYSTATUSEX set{};
    set.ullTotalPhys = 256ull << 20;
    set.ullAvailPhys = 64ull << 20;
    set.ullTotalPageFile = 512ull << 20;
    set.ullAvailPageFile = 100ull << 20;
    ZrSetMemoryStatus(&set);
    MEMORYSTATUSEX got{};
    got.dwLength = sizeof got;
    ASSERT_TRUE(GlobalMemoryStatusEx(&got));
    EXPECT_EQ(got.ullAvailPhys >> 20, 64u);
    EXPECT_EQ(got.ullAvailPageFile >> 20, 100u);
    // The load is derived from the physical figures: (256 - 64) / 256 is 75 percent.
    EXPECT_EQ(got.dwMemoryLoad, 75u);
    got.dwLength = 0;
    EXPECT_FALSE(GlobalMemoryStatusEx(&got)) << "the length must be set";

    // Null drops the figures set above, so later callers see the host's again.
    ZrSetMemoryStatus(nullptr);
    got.dwLength = sizeof got;
    ASSERT_TRUE(GlobalMemoryStatusEx(&got));
    EXPECT_GT(got.ullTotalPhys, 0u) << "the host's figures";
}

TEST_F(GlobalMemory, ThreadsShareTheTable) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 500; ++i) {
                HGLOBAL h = GlobalAlloc(GHND, SIZE_T(i + 1));
                auto* p = static_cast<unsigned char*>(GlobalLock(h));
                // Index i is the last byte of a block of i + 1 bytes, so each write reaches the
                // very end.
                p[i] = 1;
                GlobalUnlock(h);
                GlobalFree(h);
            }
        });
    }
    // The threads assert nothing themselves; a block lost among the 4000 allocations shows up in
    // TearDown's count.
    for (auto& t : threads) t.join();
}

}  // namespace
