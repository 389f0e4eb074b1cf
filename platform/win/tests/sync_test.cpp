// Events, waits on several objects, mutexes (recursive, abandoned, named across processes),
// critical sections and interlocked operations.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "zrwin.h"

namespace {

// Named objects live under the root: each test gets a fresh one.
class SyncTest : public ::testing::Test {
protected:
    // mkdtemp fills in the X characters in place, so the template has to be a writable array. If
    // it fails, the assertion leaves before root_ is set.
    void SetUp() override {
        char tmpl[] = "/tmp/zr-sync-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        ZrSetRoot(root_.c_str());
    }
    // The root is unset first, so the directory is no longer in use as the root when it is
    // removed.
    void TearDown() override {
        ZrSetRoot(nullptr);
        (void)!system(("rm -rf '" + root_ + "'").c_str());
    }
    std::string root_;
};

// One Waiter is shared by all threads of a round, so it must stay in scope until JoinAll has
// returned; the atomic counter takes their concurrent increments.
struct Waiter {
    HANDLE event;
    std::atomic<int>* released;
};

// The five second limit keeps a missed release from hanging JoinAll: the thread then ends without
// counting, and the test fails on the number released.
DWORD WaitOnce(LPVOID p) {
    auto* w = static_cast<Waiter*>(p);
    if (WaitForSingleObject(w->event, 5000) == WAIT_OBJECT_0) ++*w->released;
    return 0;
}

// Starts n threads that wait on the event and returns once all of them are waiting.
std::vector<HANDLE> StartWaiters(Waiter& w, int n) {
    std::vector<HANDLE> threads;
    for (int i = 0; i < n; ++i) threads.push_back(CreateThread(nullptr, 0, WaitOnce, &w, 0, nullptr));
    // A pulse releases only threads already waiting: wait until all of them are.
    while (ZrWaitingThreads(w.event) < static_cast<DWORD>(n)) Sleep(1);
    return threads;
}

// The closed handle values stay in the vector, so it must be refilled, as
// PulseReleasesWaitingThreadsOnly does, before it is used again.
void JoinAll(std::vector<HANDLE>& threads) {
    for (HANDLE t : threads) {
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
    }
}

// The second argument of CreateEventW selects manual reset and the third the initial state. The
// auto-reset event starts set, so the first wait consumes the signal and the second times out;
// waits leave the manual one set until ResetEvent.
TEST_F(SyncTest, AutoResetEventReleasesOneWaitManualStaysSet) {
    HANDLE a = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
    SetEvent(a);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
    HANDLE m = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    ResetEvent(m);
    EXPECT_EQ(WaitForSingleObject(m, 10), WAIT_TIMEOUT);
    CloseHandle(a);
    CloseHandle(m);
}

// For a manual-reset event one pulse lets go of all three waiters, for an auto-reset event just
// one of two. StartWaiters must return before each pulse, or a late thread would miss it.
TEST_F(SyncTest, PulseReleasesWaitingThreadsOnly) {
    std::atomic<int> released{0};
    HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Waiter w{manual, &released};
    auto threads = StartWaiters(w, 3);
    PulseEvent(manual);
    JoinAll(threads);
    EXPECT_EQ(released, 3);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);  // left reset

    released = 0;
    HANDLE autoEv = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    Waiter w2{autoEv, &released};
    threads = StartWaiters(w2, 2);
    // The released thread raises the counter only after its wait has returned, so the count is
    // polled before the remaining waiter is checked.
    PulseEvent(autoEv);
    while (released < 1) Sleep(1);
    EXPECT_EQ(ZrWaitingThreads(autoEv), 1u);  // the other one still waits
    SetEvent(autoEv);  // the other waiter
    JoinAll(threads);
    EXPECT_EQ(released, 2);

    PulseEvent(autoEv);  // nobody waits: nothing is kept
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);
    CloseHandle(manual);
    CloseHandle(autoEv);
}

// The events are auto-reset, so each successful wait also consumes what it reports, and the
// following wait shows what is left.
TEST_F(SyncTest, WaitForMultipleAnyAndAll) {
    HANDLE e[3];
    for (auto& h : e) h = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_TIMEOUT);
    // Set in descending order, so that the result 1 can come only from the index and not from
    // which event was set first.
    SetEvent(e[2]);
    SetEvent(e[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 1);  // lowest index wins
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 2);
    SetEvent(e[0]);
    SetEvent(e[1]);
    // Not all set: nothing is taken.
    EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 0), WAIT_TIMEOUT);
    // e[0] can still be taken, which proves that the failed wait for all consumed nothing. e[1] is
    // left set as well, so only 0 and 2 need setting for the next wait for all.
    EXPECT_EQ(WaitForSingleObject(e[0], 0), WAIT_OBJECT_0);
    SetEvent(e[0]);
    SetEvent(e[2]);
    EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 0), WAIT_OBJECT_0);
    // The successful wait for all has consumed all three signals at once.
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_TIMEOUT);
    for (auto& h : e) CloseHandle(h);
    // A count of zero fails whatever the array holds. The next call passes three closed handles,
    // and the last error is checked for that one.
    EXPECT_EQ(WaitForMultipleObjects(0, e, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(SyncTest, NamedEventsOpenByName) {
    HANDLE a = CreateEventW(nullptr, TRUE, FALSE, u"Local\\ZrTestEvent");
    // Creation succeeds for new and existing objects alike, so only the last error tells them
    // apart. It has to be read before another call can change it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE b = CreateEventW(nullptr, TRUE, FALSE, u"ZrTestEvent");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    HANDLE c = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"ZrTestEvent");
    ASSERT_NE(c, nullptr);
    SetEvent(c);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
    CloseHandle(a);
    CloseHandle(b);
    CloseHandle(c);
    // With all three handles closed, the name is gone too.
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"ZrTestEvent"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// The wait result becomes the thread's exit code, which RunOn hands back. With a zero time-out a
// held mutex gives WAIT_TIMEOUT at once; a free one is taken and still owned when the thread ends.
DWORD TakeMutex(LPVOID p) { return WaitForSingleObject(static_cast<HANDLE>(p), 0); }

// Ends without releasing, which is what makes the mutex abandoned.
DWORD TakeAndLeave(LPVOID p) { return WaitForSingleObject(static_cast<HANDLE>(p), INFINITE); }

// Runs fn(p) on a thread of its own to its end; its exit code.
DWORD RunThread(LPTHREAD_START_ROUTINE fn, void* p) {
    // The exit code is read only after the wait, since a running thread would report STILL_ACTIVE.
    HANDLE t = CreateThread(nullptr, 0, fn, p, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    CloseHandle(t);
    return code;
}

// The handle value itself travels as the thread parameter, so the thread function casts it back
// rather than dereferencing it.
DWORD RunOn(HANDLE mutex, LPTHREAD_START_ROUTINE fn) { return RunThread(fn, mutex); }

// Ownership is counted: creating it owned gives 1, the wait 2, and the two releases bring it to 1
// and then 0. The tries from another thread fail at 2 and at 1, and a third release has nothing to
// give back.
TEST_F(SyncTest, MutexIsRecursiveAndOwnedByOneThread) {
    HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // again, recursively
    EXPECT_EQ(RunOn(m, TakeMutex), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(RunOn(m, TakeMutex), WAIT_TIMEOUT);  // still held once
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));  // not the owner any more
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    CloseHandle(m);
}

// RunOn returns after the owner has ended, so the wait here meets a mutex nobody can release.
// WAIT_ABANDONED still grants ownership, hence the ReleaseMutex that follows; without it the next
// wait would merely be a recursive one.
TEST_F(SyncTest, MutexOfAnEndedThreadIsAbandoned) {
    HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
    EXPECT_EQ(RunOn(m, TakeAndLeave), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // abandonment is told once
    ReleaseMutex(m);
    CloseHandle(m);
}

TEST_F(SyncTest, NamedMutexExistsWhileAHandleIsOpen) {
    EXPECT_EQ(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"ZrTestMutex"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    HANDLE a = CreateMutexW(nullptr, FALSE, u"ZrTestMutex");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE b = CreateMutexW(nullptr, TRUE, u"ZrTestMutex");  // exists: not taken
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Had the creation of b taken ownership for this thread, the try from another thread would
    // time out.
    EXPECT_EQ(RunOn(a, TakeMutex), WAIT_OBJECT_0 + 0);  // nobody owned it
    HANDLE c = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"ZrTestMutex");
    EXPECT_NE(c, nullptr);
    CloseHandle(a);
    CloseHandle(b);
    CloseHandle(c);
    // The thread above ended owning the old mutex, but a new object under the same name starts
    // without that history.
    HANDLE d = CreateMutexW(nullptr, FALSE, u"ZrTestMutex");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));  // gone with its last handle
    CloseHandle(d);
}

// Parent and child talk through a pipe: the child reports each step by one byte.
struct Pipe {
    // Index 0 is the read end and 1 the write end. Both ends are open in both processes after a
    // fork, and each Pipe carries bytes in one direction only.
    int fd[2];
    Pipe() { EXPECT_EQ(pipe(fd), 0); }
    ~Pipe() {
        close(fd[0]);
        close(fd[1]);
    }
    void Send(char c) { EXPECT_EQ(write(fd[1], &c, 1), 1); }
    // Blocks until a byte arrives, which is what puts the steps of the two processes in order.
    char Receive() {
        char c = 0;
        EXPECT_EQ(read(fd[0], &c, 1), 1);
        return c;
    }
};

// A child killed by a signal gives -1, which cannot be mistaken for an exit code, as those run
// from 0 to 255.
int ChildExitCode(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The bytes fix the order: 'c' the child owns the mutex, '1' the parent has failed to take it, 'r'
// the child has released it, '2' the parent owns it. Each side checks the mutex only while the
// other is held at a Receive or is waiting for its end.
TEST_F(SyncTest, NamedMutexIsSharedWithAnotherProcess) {
    Pipe toParent, toChild;
    pid_t pid = fork();
    if (pid == 0) {
        HANDLE m = CreateMutexW(nullptr, TRUE, u"Mutex_Object_Test");
        bool created = GetLastError() == ERROR_SUCCESS;
        toParent.Send(created ? 'c' : 'x');
        toChild.Receive();  // parent tried and failed to take it
        ReleaseMutex(m);
        toParent.Send('r');
        toChild.Receive();  // parent now holds it
        DWORD r = WaitForSingleObject(m, 0);
        // _exit ends the child here, without going on into the parent's half of the test or the
        // fixture's TearDown, which would delete the root in use. The verdict travels as the exit
        // code.
        _exit(r == WAIT_TIMEOUT ? 0 : 1);
    }
    ASSERT_EQ(toParent.Receive(), 'c');
    HANDLE m = CreateMutexW(nullptr, FALSE, u"Mutex_Object_Test");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WaitForSingleObject(m, 20), WAIT_TIMEOUT);
    toChild.Send('1');
    EXPECT_EQ(toParent.Receive(), 'r');
    EXPECT_EQ(WaitForSingleObject(m, 5000), WAIT_OBJECT_0);
    toChild.Send('2');
    // The parent keeps the mutex until the child has ended, so the child's last try is sure to
    // find it held.
    EXPECT_EQ(ChildExitCode(pid), 0);
    ReleaseMutex(m);
    CloseHandle(m);
}

// The parent's handle, open from before the fork, keeps the mutex in existence when the child's
// own handle goes. Otherwise there would be no object left to report as abandoned.
TEST_F(SyncTest, NamedMutexLeftOwnedByAnEndedProcessIsAbandoned) {
    HANDLE m = CreateMutexW(nullptr, FALSE, u"Mutex_Object_Gone");
    Pipe toParent;
    pid_t pid = fork();
    if (pid == 0) {
        HANDLE c = CreateMutexW(nullptr, FALSE, u"Mutex_Object_Gone");
        DWORD r = WaitForSingleObject(c, 0);
        toParent.Send(r == WAIT_OBJECT_0 ? 'o' : 'x');
        _exit(0);  // ends owning it
    }
    ASSERT_EQ(toParent.Receive(), 'o');
    // Waiting for the child's end first makes sure that the owner is gone before the mutex is
    // tried.
    EXPECT_EQ(ChildExitCode(pid), 0);
    EXPECT_EQ(WaitForSingleObject(m, 5000), WAIT_ABANDONED);
    ReleaseMutex(m);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    ReleaseMutex(m);
    CloseHandle(m);
}

// ERROR_SUCCESS on the second creation shows a new object, although a mutex of that name is still
// open under the first root. The second root lies inside root_, so TearDown removes both.
TEST_F(SyncTest, NamedMutexesOfDifferentRootsAreSeparate) {
    HANDLE a = CreateMutexW(nullptr, TRUE, u"SameName");
    std::string other = root_ + "/other";
    ZrSetRoot(other.c_str());
    ASSERT_EQ(system(("mkdir -p '" + other + "'").c_str()), 0);
    HANDLE b = CreateMutexW(nullptr, FALSE, u"SameName");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);  // not the other root's owned mutex
    ReleaseMutex(b);
    CloseHandle(b);
    ZrSetRoot(root_.c_str());
    ReleaseMutex(a);
    CloseHandle(a);
}

// The counter is a plain int on purpose of the test: only the critical section keeps its
// increments from being lost.
struct CsShared {
    CRITICAL_SECTION cs;
    int counter = 0;
};

// Has to run on a thread of its own, because the owner could always enter again. It leaves the
// section on success, so the try changes nothing for later steps.
DWORD TryFromOtherThread(LPVOID p) {
    auto* s = static_cast<CsShared*>(p);
    if (!TryEnterCriticalSection(&s->cs)) return 0;
    LeaveCriticalSection(&s->cs);
    return 1;
}

DWORD CountUnderLock(LPVOID p) {
    auto* s = static_cast<CsShared*>(p);
    for (int i = 0; i < 10000; ++i) {
        EnterCriticalSection(&s->cs);
        ++s->counter;
        LeaveCriticalSection(&s->cs);
    }
    return 0;
}

// Two entries need two leaves: the other thread is refused at depth 2 and at depth 1, and gets in
// at 0. Then four threads add 10000 each, and any overlap could make the sum fall short of 40000.
TEST_F(SyncTest, CriticalSectionIsRecursiveAndExclusive) {
    CsShared s;
    InitializeCriticalSection(&s.cs);
    EnterCriticalSection(&s.cs);
    EXPECT_TRUE(TryEnterCriticalSection(&s.cs));
    EXPECT_EQ(RunThread(TryFromOtherThread, &s), 0u);
    LeaveCriticalSection(&s.cs);
    EXPECT_EQ(RunThread(TryFromOtherThread, &s), 0u);
    LeaveCriticalSection(&s.cs);
    EXPECT_EQ(RunThread(TryFromOtherThread, &s), 1u);
    HANDLE t[4];
    for (auto& h : t) h = CreateThread(nullptr, 0, CountUnderLock, &s, 0, nullptr);
    WaitForMultipleObjects(4, t, TRUE, INFINITE);
    for (auto& h : t) CloseHandle(h);
    EXPECT_EQ(s.counter, 40000);
    DeleteCriticalSection(&s.cs);
}

// Increment and decrement return the new value, the exchange operations and InterlockedExchangeAdd
// the old one. The variable goes 5, 6, 5, 9, stays 9 on the failed compare, then 1 and 5. The
// comparand is the last argument, after the new value.
TEST(Interlocked, OperationsReturnWindowsValues) {
    volatile LONG v = 5;
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    EXPECT_EQ(InterlockedExchange(&v, 9), 5);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 8), 9);  // no match: unchanged
    EXPECT_EQ(v, 9);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 9), 9);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(InterlockedExchangeAdd(&v, 4), 1);
    EXPECT_EQ(v, 5);
}

}  // namespace
