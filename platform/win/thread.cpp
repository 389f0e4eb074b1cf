// Threads: CreateThread over POSIX threads, with exit codes, priorities kept for GetThreadPriority
// and thread handles that can be waited on.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include "syncobj.h"
#include "zr/error.h"
#include "zr/handles.h"
#include "zr/sync.h"

using namespace zr::sync;

namespace {

// Small stacks asked for by callers are a Windows reservation size; our code runs with the
// sanitizers too, which need far more.
constexpr size_t kMinStack = 1u << 20;

// Shared by the running thread and the holders of its handle. After creation, the fields from tid
// to priority are read and written under WaitLock, except where the thread reads its own tid.
struct Thread final : Waitable {
    LPTHREAD_START_ROUTINE start;
    LPVOID param;
    // 0 means the thread has not started yet; CreateThread waits for it to change.
    DWORD tid = 0;
    bool exited = false;
    bool suspended = false;
    DWORD exitCode = STILL_ACTIVE;
    int priority = THREAD_PRIORITY_NORMAL;
    Thread(LPTHREAD_START_ROUTINE s, LPVOID p) : Waitable(Kind::Thread), start(s), param(p) {}
    // Once exited is set it is never cleared, so a finished thread stays ready for every later
    // wait.
    bool ready(const WaitCtx&) override { return exited; }
    // Changes nothing, because a wait on a thread does not use up its finished state.
    bool take(const WaitCtx&) override { return false; }
};

bool ThreadCreationFails();  // fault injection, at the end of this file

// Null on threads that CreateThread did not start, such as the main thread.
thread_local Thread* t_self = nullptr;
// Carries the code from ExitThread to the guard in Trampoline, which runs during unwinding.
thread_local DWORD t_exitCode = 0;
thread_local int t_foreignPriority = THREAD_PRIORITY_NORMAL;  // threads we did not create

// Ends a thread's life in a fixed order: give up what it owns, publish the code and the exited
// flag together, wake the waiters, then drop the running thread's reference. t must not be used
// after Release, since the handle may already be closed.
void Finish(Thread* t, DWORD code) {
    AbandonOwned(t->tid);
    {
        std::lock_guard g(WaitLock());
        t->exitCode = code;
        t->exited = true;
    }
    NotifyAll();
    Release(t);
}

void* Trampoline(void* arg) {
    auto* t = static_cast<Thread*>(arg);
    t_self = t;
    {
        std::unique_lock lock(WaitLock());
        t->tid = CurrentTid();
        // Wakes CreateThread, which is waiting for the tid. This comes before the suspension wait,
        // so creating a suspended thread still returns.
        WaitCv().notify_all();
        WaitCv().wait(lock, [t] { return !t->suspended; });
    }
    // ExitThread ends the thread by unwinding its stack; the guard records its code on the way out.
    struct ExitGuard {
        Thread* t;
        bool done = false;
        ~ExitGuard() {
            // Runs Finish only when the stack is unwound before done is set; after a normal return
            // the flag keeps it from running twice.
            if (!done) Finish(t, t_exitCode);
        }
    } guard{t};
    DWORD code = t->start(t->param);
    guard.done = true;
    Finish(t, code);
    return nullptr;
}

// Resolves a real handle to its Thread, or returns null; a handle to another kind of object gives
// ERROR_INVALID_HANDLE.
Thread* ThreadOf(HANDLE h) {
    Waitable* w = FromHandle(h);
    if (!w) return nullptr;
    if (w->kind != Kind::Thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return static_cast<Thread*>(w);
}

// The current-thread handle is a fixed marker value, so callers test for it before they try
// ThreadOf.
bool IsSelf(HANDLE h) { return h == ZR_CURRENT_THREAD_HANDLE; }

}  // namespace

namespace zr::sync {
Waitable* CurrentThreadObject() { return t_self; }
}  // namespace zr::sync

ZRAPI HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                          LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
    if (!lpStartAddress) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (ThreadCreationFails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* t = new (std::nothrow) Thread(lpStartAddress, lpParameter);
    if (!t) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Needs no lock, because the new thread does not exist yet.
    t->suspended = (dwCreationFlags & CREATE_SUSPENDED) != 0;
    // Must come before pthread_create: a short thread can finish and release its reference before
    // this function goes on.
    AddRef(t);  // one reference for the running thread, one for the handle
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Sizes below 1 MiB, including 0 for the default, are raised to 1 MiB.
    pthread_attr_setstacksize(&attr, dwStackSize > kMinStack ? dwStackSize : kMinStack);
    // Nobody joins the thread; its end is seen through the exited flag instead.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t pt;
    int rc = pthread_create(&pt, &attr, Trampoline, t);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // No thread runs and no handle was made, so both references are dropped by deleting the
        // object directly.
        delete t;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    DWORD tid;
    {
        std::unique_lock lock(WaitLock());
        WaitCv().wait(lock, [t] { return t->tid != 0; });
        tid = t->tid;
    }
    if (lpThreadId) *lpThreadId = tid;
    HANDLE h = ToHandle(t);
    SetLastError(ERROR_SUCCESS);
    return h;
}

// Returns the earlier suspend count, which is only ever 0 or 1 here: the first call on a suspended
// thread gives 1, a second gives 0. A bad handle gives -1 as a DWORD.
ZRAPI DWORD ResumeThread(HANDLE hThread) {
    Thread* t = ThreadOf(hThread);
    if (!t) return static_cast<DWORD>(-1);
    DWORD before;
    {
        std::lock_guard g(WaitLock());
        before = t->suspended ? 1 : 0;
        t->suspended = false;
    }
    NotifyAll();
    return before;
}

// Only stores the value for GetThreadPriority; scheduling does not change. Accepted are the range
// from lowest to highest and the two extremes outside it.
ZRAPI BOOL SetThreadPriority(HANDLE hThread, int nPriority) {
    bool valid = (nPriority >= THREAD_PRIORITY_LOWEST && nPriority <= THREAD_PRIORITY_HIGHEST) ||
                 nPriority == THREAD_PRIORITY_IDLE || nPriority == THREAD_PRIORITY_TIME_CRITICAL;
    if (!valid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A thread without a Thread object keeps its priority in its own thread-local variable, so no
    // lock is needed.
    if (IsSelf(hThread) && !t_self) {
        t_foreignPriority = nPriority;
        return TRUE;
    }
    Thread* t = IsSelf(hThread) ? t_self : ThreadOf(hThread);
    if (!t) return FALSE;
    std::lock_guard g(WaitLock());
    t->priority = nPriority;
    return TRUE;
}

ZRAPI int GetThreadPriority(HANDLE hThread) {
    if (IsSelf(hThread) && !t_self) return t_foreignPriority;
    Thread* t = IsSelf(hThread) ? t_self : ThreadOf(hThread);
    if (!t) return THREAD_PRIORITY_ERROR_RETURN;
    std::lock_guard g(WaitLock());
    return t->priority;
}

ZRAPI BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
    if (!lpExitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A thread that asks about itself is still running, so the answer is known without looking at
    // t_self.
    if (IsSelf(hThread)) {
        *lpExitCode = STILL_ACTIVE;
        return TRUE;
    }
    Thread* t = ThreadOf(hThread);
    if (!t) return FALSE;
    std::lock_guard g(WaitLock());
    *lpExitCode = t->exited ? t->exitCode : STILL_ACTIVE;
    return TRUE;
}

// Stores the code first, because pthread_exit does not return and unwinding runs the guard that
// reads it. A thread not started by CreateThread has no such guard, so it gives up what it owns
// here.
ZRAPI void ExitThread(DWORD dwExitCode) {
    t_exitCode = dwExitCode;
    if (!t_self) AbandonOwned(CurrentTid());
    pthread_exit(nullptr);
}

ZRAPI DWORD GetCurrentThreadId(void) { return CurrentTid(); }

ZRAPI DWORD GetCurrentProcessId(void) { return static_cast<DWORD>(::getpid()); }

ZRAPI HANDLE GetCurrentThread(void) { return ZR_CURRENT_THREAD_HANDLE; }

// ---- Thread fault injection ----------------------------------------------------------------------
namespace {
std::atomic<int> g_failThread{0};

// Counts a CreateThread call against ZrFailThreadCreation; true when this one is to fail.
bool ThreadCreationFails() {
    // With 3 stored, two calls count down to 1 and succeed, the third reaches 0 and fails, and
    // later calls pass. When the exchange fails, n is reloaded, so concurrent calls each take
    // their own count.
    int n = g_failThread.load();
    while (n > 0) {
        if (g_failThread.compare_exchange_weak(n, n - 1)) return n == 1;
    }
    return false;
}
}  // namespace

// Makes the n-th CreateThread call from now fail, counting only calls with a start address; 0 or
// less turns this off.
ZRAPI void ZrFailThreadCreation(int n) { g_failThread.store(n > 0 ? n : 0); }
