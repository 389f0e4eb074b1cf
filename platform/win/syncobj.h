// Inner workings shared by the thread, wait, event, mutex and clock sources of the platform.
// Every waitable object of the process is judged under one lock and one condition variable: waits
// are rare and short in this system, and one lock makes WaitForMultipleObjects exact.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "zr/types.h"

namespace zr::sync {

enum class Kind : uint32_t { Thread = 0x5a525448, Event = 0x5a524556, Mutex = 0x5a524d58 };

// What a waiting thread brings to each object it waits on.
struct WaitCtx {
    DWORD tid = 0;
    uint64_t pulseSeq = 0;  // event pulses seen when the wait began
};

struct Waitable {
    Kind kind;
    std::atomic<int> refs{1};
    int waiters = 0;  // threads waiting on it now (guarded by WaitLock)
    explicit Waitable(Kind k) : kind(k) {}
    virtual ~Waitable() = default;
    // Guarded by WaitLock. ready: the object could be taken by the waiter now.
    virtual bool ready(const WaitCtx& ctx) = 0;
    // Takes the object (reset an auto-reset event, own a mutex); true when a mutex was abandoned.
    virtual bool take(const WaitCtx& ctx) = 0;
    // Called after a round that did not take the object (gives back a reservation).
    virtual void settle() {}
    // True when another process can change readiness without notifying us.
    virtual bool polled() const { return false; }
    virtual void beginWait(WaitCtx&) {}
};

std::mutex& WaitLock();
std::condition_variable& WaitCv();
// Wakes every waiter so that it judges its objects again; call with WaitLock held or not.
void NotifyAll();

void AddRef(Waitable* w);
void Release(Waitable* w);
// The object behind a handle of one of our kinds, or null (last error ERROR_INVALID_HANDLE).
Waitable* FromHandle(HANDLE h);
HANDLE ToHandle(Waitable* w);

// The thread object of the calling thread when it was made by CreateThread, else null.
Waitable* CurrentThreadObject();

// Mutexes owned by the calling thread are abandoned when it ends.
void NoteOwned(Waitable* mutex);
void NoteReleased(Waitable* mutex);
void AbandonOwned(DWORD tid);

DWORD CurrentTid();

// Folder under the current root that holds the files behind named objects ("" on failure).
std::string ObjectFolder();
// A file name for an object name: every character not safe in a file name is escaped.
std::string ObjectFileName(LPCWSTR name);
// Names of objects are kept per root, so that tests with their own roots never meet; "Local\\"
// names the same objects as no prefix (one session). NameOf strips the prefix; KeyOf makes the
// key a name is known by in this process's tables.
std::u16string NameOf(LPCWSTR name);
std::u16string KeyOf(const std::u16string& name);

}  // namespace zr::sync

namespace zr::clock {
// Milliseconds of the platform clock (runs faster when the tests ask).
uint64_t NowMs();
// Real milliseconds that platform milliseconds take at the current speed (at least 1 for ms>0).
uint64_t RealMs(uint64_t ms);
}  // namespace zr::clock
