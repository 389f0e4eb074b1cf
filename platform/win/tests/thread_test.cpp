// Threads: exit codes, ExitThread, suspension, priorities, waits on thread handles, and the
// platform clock that Sleep, time-outs and GetTickCount follow.
#include <gtest/gtest.h>

#include <atomic>

#include "zrwin.h"

namespace {

// Restores real time in the destructor, so even a failed ASSERT, which returns early, leaves no
// fast clock to later tests.
struct ClockSpeed {
    explicit ClockSpeed(DWORD f) { ZrSetClockSpeed(f); }
    ~ClockSpeed() { ZrSetClockSpeed(1); }
};

// The parameter carries the value itself, not an address, and is cut to 32 bits.
DWORD ReturnParam(LPVOID p) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(p)); }

DWORD WaitThenReturn(LPVOID p) {
    WaitForSingleObject(static_cast<HANDLE>(p), INFINITE);
    return 7;
}

// An exit code of 42 rather than 1 proves that ExitThread does not come back.
DWORD ExitEarly(LPVOID) {
    ExitThread(42);
    return 1;  // never reached
}

// Writes through the parameter, so the caller's DWORD must live until the thread has ended.
DWORD RecordId(LPVOID p) {
    *static_cast<DWORD*>(p) = GetCurrentThreadId();
    return 0;
}

// The thread is held at the event, so the checks for STILL_ACTIVE and a time-out cannot race with
// its end.
TEST(Thread, ExitCodeIsStillActiveUntilTheThreadEnds) {
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE t = CreateThread(nullptr, 0, WaitThenReturn, go, 0, nullptr);
    ASSERT_NE(t, nullptr);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
    SetEvent(go);
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 7u);
    // An ended thread stays signalled.
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(t));
    EXPECT_TRUE(CloseHandle(go));
}

// Waiting for both threads first makes the two codes final before they are read.
TEST(Thread, ReturnValueAndExitThreadGiveTheExitCode) {
    HANDLE a = CreateThread(nullptr, 0, ReturnParam, reinterpret_cast<LPVOID>(uintptr_t{1234}), 0, nullptr);
    HANDLE b = CreateThread(nullptr, 0, ExitEarly, nullptr, 0, nullptr);
    HANDLE both[] = {a, b};
    ASSERT_EQ(WaitForMultipleObjects(2, both, TRUE, INFINITE), WAIT_OBJECT_0);
    DWORD ca = 0, cb = 0;
    GetExitCodeThread(a, &ca);
    GetExitCodeThread(b, &cb);
    EXPECT_EQ(ca, 1234u);
    EXPECT_EQ(cb, 42u);
    CloseHandle(a);
    CloseHandle(b);
}

TEST(Thread, SuspendedThreadRunsOnlyAfterResume) {
    DWORD seen = 0, reported = 0;
    HANDLE t = CreateThread(nullptr, 16 * 1024, RecordId, &seen, CREATE_SUSPENDED, &reported);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(reported, 0u);
    // A thread that ran in spite of the flag would have time to finish and write its id within
    // these 20 ms.
    EXPECT_EQ(WaitForSingleObject(t, 20), WAIT_TIMEOUT);
    EXPECT_EQ(seen, 0u);
    // ResumeThread returns the suspend count from before the call, so 1 means that the thread was
    // suspended once and now runs.
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(seen, reported);
    EXPECT_NE(seen, GetCurrentThreadId());
    CloseHandle(t);
}

// The thread waits at the event throughout, so its priority is changed while it is alive. The
// value 7 is refused, and the calling thread's own priority stays normal.
TEST(Thread, PrioritiesAreKeptPerThread) {
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE t = CreateThread(nullptr, 0, WaitThenReturn, go, 0, nullptr);
    EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_NORMAL);
    EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_LOWEST));
    EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_LOWEST);
    EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_ABOVE_NORMAL));
    EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_ABOVE_NORMAL);
    EXPECT_FALSE(SetThreadPriority(t, 7));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
    SetEvent(go);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    CloseHandle(go);
}

// Covers a handle of the wrong kind, a closed handle and a missing start function. The last one
// yields no thread at all rather than one that fails later.
TEST(Thread, BadHandlesFail) {
    DWORD code = 0;
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_FALSE(GetExitCodeThread(e, &code));  // an event is no thread
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(e);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);  // closed
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

TEST(Thread, ProcessAndThreadIds) {
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
    DWORD other = 0;
    HANDLE t = CreateThread(nullptr, 0, RecordId, &other, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, GetCurrentThreadId());
}

// At a speed of 1000 the minute of sleep takes about 60 ms of real time and the two minute
// time-out about 120 ms. Only lower bounds are checked, because a wait may run longer.
TEST(Clock, SleepAndTimeOutsFollowTheClockSpeed) {
    ClockSpeed fast(1000);
    EXPECT_EQ(ZrGetClockSpeed(), 1000u);
    DWORD t0 = GetTickCount();
    Sleep(60000);  // a minute of platform time
    DWORD t1 = GetTickCount();
    // Unsigned subtraction gives the right span even if the tick count wraps between the two
    // readings.
    EXPECT_GE(t1 - t0, 60000u);
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 120000), WAIT_TIMEOUT);
    EXPECT_GE(GetTickCount() - t1, 120000u);
    CloseHandle(e);
    LARGE_INTEGER f{}, c0{}, c1{};
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    QueryPerformanceCounter(&c0);
    Sleep(1000);
    QueryPerformanceCounter(&c1);
    // The frequency is the number of counts in a second, so a sleep of 1000 ms must move the
    // counter by at least that much.
    EXPECT_GE(c1.QuadPart - c0.QuadPart, f.QuadPart);
}

// A speed of 0 is raised to 1, so the clock cannot stand still. As 1 is also the normal speed,
// nothing has to be restored.
TEST(Clock, SpeedBelowOneIsRealTime) {
    ZrSetClockSpeed(0);
    EXPECT_EQ(ZrGetClockSpeed(), 1u);
    ULONGLONG a = GetTickCount64();
    Sleep(5);
    EXPECT_GE(GetTickCount64() - a, 5u);
}

// A test can make the nth thread creation fail: nothing runs, the call answers as when the
// system has no memory for a thread, and later calls work again.
TEST(Thread, ArmedCreationFailsOnceAndRunsNothing) {
    std::atomic<int> ran{0};
    // Without captures the lambda converts to a plain thread function, so the counter has to come
    // in through the parameter.
    auto count = [](LPVOID p) -> DWORD {
        ++*static_cast<std::atomic<int>*>(p);
        return 0;
    };
    // Counting starts at this call: the first creation works, the second fails and the third works
    // again, which leaves ran at 2.
    ZrFailThreadCreation(2);
    HANDLE first = CreateThread(nullptr, 0, count, &ran, 0, nullptr);
    ASSERT_NE(first, nullptr);
    // Cleared so that the error read below can come only from the failing creation.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(CreateThread(nullptr, 0, count, &ran, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    HANDLE third = CreateThread(nullptr, 0, count, &ran, 0, nullptr);
    ASSERT_NE(third, nullptr);
    HANDLE both[] = {first, third};
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(ran.load(), 2);
    CloseHandle(first);
    CloseHandle(third);
    // Disarmed before its turn, nothing fails.
    ZrFailThreadCreation(1);
    // Zero takes back the failure armed for the very next creation.
    ZrFailThreadCreation(0);
    HANDLE t = CreateThread(nullptr, 0, count, &ran, 0, nullptr);
    ASSERT_NE(t, nullptr);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
}

}  // namespace
