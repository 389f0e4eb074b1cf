// Waits, events, mutexes (named ones shared by the processes of a root) and critical sections.
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "syncobj.h"
#include "zr/error.h"
#include "zr/files.h"
#include "zr/handles.h"
#include "zr/sync.h"

namespace zr::sync {

// One lock for the whole process guards the name maps, the waiter counts and the state of the
// events and mutexes below. It is not recursive, so Release must run after it is dropped: the
// destructors of mutexes and of named events take it again.
std::mutex& WaitLock() {
    static std::mutex m;
    return m;
}

// All objects share this one condition variable. A notify therefore wakes every waiting thread,
// and each tests its own objects again in WaitOn before it returns or sleeps on.
std::condition_variable& WaitCv() {
    static std::condition_variable cv;
    return cv;
}

void NotifyAll() { WaitCv().notify_all(); }

void AddRef(Waitable* w) { w->refs.fetch_add(1); }

void Release(Waitable* w) {
    // fetch_sub returns the count before the subtraction, so 1 means that this was the last
    // reference.
    if (w->refs.fetch_sub(1) == 1) delete w;
}

DWORD CurrentTid() {
    // The id is cached so that the system call runs once per thread. Mutex ownership is decided by
    // comparing this value.
    thread_local DWORD tid = static_cast<DWORD>(::syscall(SYS_gettid));
    return tid;
}

namespace {

// Closing a handle gives back only the handle's reference. A running wait or an owning thread may
// hold others, and the object then outlives its handle.
BOOL CloseWaitable(void* object) {
    Release(static_cast<Waitable*>(object));
    return TRUE;
}

DWORD KindId(Kind k) {
    // The first call registers all three kinds, whichever one was asked for, and the ids then stay
    // fixed for the life of the process.
    static DWORD thread = ZrRegisterHandleKind("thread", CloseWaitable);
    static DWORD event = ZrRegisterHandleKind("event", CloseWaitable);
    static DWORD mutex = ZrRegisterHandleKind("mutex", CloseWaitable);
    switch (k) {
        case Kind::Thread: return thread;
        case Kind::Event: return event;
        case Kind::Mutex: return mutex;
    }
    return 0;
}

}  // namespace

HANDLE ToHandle(Waitable* w) { return ZrNewHandle(KindId(w->kind), w); }

// No reference is added here. A caller that keeps using the object while another thread could
// close the handle must call AddRef, as WaitForMultipleObjects does.
Waitable* FromHandle(HANDLE h) {
    if (h == ZR_CURRENT_THREAD_HANDLE) return CurrentThreadObject();
    DWORD kind = ZrHandleKind(h);
    if (kind != 0 && (kind == KindId(Kind::Thread) || kind == KindId(Kind::Event) || kind == KindId(Kind::Mutex)))
        return static_cast<Waitable*>(ZrHandleObject(h, kind));
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

std::string ObjectFolder() {
    const char* root = ZrGetRoot();
    std::string base = root && *root ? std::string(root) : "/tmp/zr-root-" + std::to_string(::getuid());
    std::string folder = base + "/.objects";
    ::mkdir(base.c_str(), 0700);
    // A folder that is already there counts as success. If the base could not be made, this call
    // fails too, and the empty result tells callers that there is no place for lock files.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return "";
    return folder;
}

// Writes each unsafe character as '%' and four hex digits, so "a b" becomes "a%0020b". Because '%'
// itself is escaped, two different names cannot give the same result.
std::string ObjectFileName(LPCWSTR name) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (const WCHAR* p = name; *p; ++p) {
        WCHAR c = *p;
        bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (safe) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            for (int shift = 12; shift >= 0; shift -= 4) out += hex[(c >> shift) & 0xF];
        }
    }
    return out;
}

// Makes "Local\Foo" and "Foo" the same object by cutting the six-character prefix. The match is
// case-sensitive, and other prefixes stay part of the name. The name must not be null.
std::u16string NameOf(LPCWSTR name) {
    std::u16string s(name);
    if (s.rfind(u"Local\\", 0) == 0) s.erase(0, 6);
    return s;
}

// The folder is part of the key, so the same name under another root is another object. With root
// "/r", the name "Foo" gives "/r/.objects|Foo".
std::u16string KeyOf(const std::u16string& name) {
    std::string folder = ObjectFolder();
    return std::u16string(folder.begin(), folder.end()) + u'|' + name;
}

namespace {
// The mutexes owned by this thread, each listed once however often it was entered. Each entry goes
// with the reference that Mutex::take added.
thread_local std::vector<Waitable*> t_owned;

// Its destructor runs when the thread ends and marks whatever the thread still owns as abandoned.
struct OwnedGuard {
    ~OwnedGuard() { AbandonOwned(CurrentTid()); }
};
}  // namespace

}  // namespace zr::sync

using namespace zr::sync;

namespace {

// ---- Events --------------------------------------------------------------------------------------

struct Event final : Waitable {
    bool manual;
    bool signaled;
    // Counts the pulses. A waiter copies the value when its wait begins and is released by a
    // higher one: a thread that started at 3 sees the pulse that makes it 4, while a thread
    // arriving later copies 4 and keeps waiting.
    uint64_t pulseSeq = 0;
    int pulseTokens = 0;  // auto-reset: waiters a pulse may still release
    std::u16string name;
    Event(bool m, bool s) : Waitable(Kind::Event), manual(m), signaled(s) {}
    ~Event() override;
    void beginWait(WaitCtx& ctx) override { ctx.pulseSeq = pulseSeq; }
    bool ready(const WaitCtx& ctx) override {
        return signaled || (pulseSeq > ctx.pulseSeq && (manual || pulseTokens > 0));
    }
    // Called after ready() returned true, under the same lock. An auto-reset event uses up its
    // signal first and a pulse token only when it is not signaled; a manual event stays as it is.
    // The result is false because an event cannot be abandoned.
    bool take(const WaitCtx& ctx) override {
        if (!manual) {
            if (signaled)
                signaled = false;
            else if (pulseSeq > ctx.pulseSeq)
                --pulseTokens;
        }
        return false;
    }
};

std::map<std::u16string, Event*>& EventNames() {
    static std::map<std::u16string, Event*> m;
    return m;
}

Event::~Event() {
    if (!name.empty()) {
        std::lock_guard g(WaitLock());
        auto it = EventNames().find(name);
        // The comparison with `this` keeps the destructor from removing an entry that meanwhile
        // belongs to another event of the same name.
        if (it != EventNames().end() && it->second == this) EventNames().erase(it);
    }
}

// ---- Mutexes -------------------------------------------------------------------------------------

// A named mutex is held across processes through an exclusive lock on its lock file; the first
// byte of that file says whether an owner holds it, so that a process that ended while owning it
// leaves an abandoned mutex behind. Every process with a handle keeps a shared lock on the
// presence file: the object exists while any process holds one, as on Windows.
struct Mutex final : Waitable {
    DWORD owner = 0;
    int recursion = 0;
    bool abandoned = false;
    int fd = -1;                 // named: the lock file
    int refFd = -1;              // named: the presence file
    // Can be true while owner is still 0: ready() takes the file lock before it is known whether
    // the wait as a whole succeeds.
    bool processHolds = false;   // named: this process holds the file lock
    pid_t pid = ::getpid();
    std::u16string name;
    Mutex() : Waitable(Kind::Mutex) {}
    ~Mutex() override;
    // A release in another process cannot signal this process's condition variable, so waits on
    // named mutexes must look again at short intervals.
    bool polled() const override { return fd >= 0; }
    // More than a test: for a named mutex it may take the file lock. A call must therefore be
    // followed by take(), which records the owner, or by settle(), which gives the lock back.
    bool ready(const WaitCtx& ctx) override {
        if (owner == ctx.tid) return true;
        if (owner != 0) return false;
        if (fd < 0 || processHolds) return true;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
        processHolds = true;
        char mark = 0;
        // Read only once the file lock is held. A '1' found then was left by an owner that never
        // got to write '0'.
        if (::pread(fd, &mark, 1, 0) == 1 && mark == '1') abandoned = true;
        return true;
    }
    // Returns true when the previous owner abandoned the mutex, and clears that flag so that just
    // one waiter is told. An owner entering again only raises the count, with no further reference
    // or list entry.
    bool take(const WaitCtx& ctx) override {
        if (owner == ctx.tid) {
            ++recursion;
            return false;
        }
        owner = ctx.tid;
        recursion = 1;
        // From here on, a process that ends without releasing leaves the '1' for the next one to
        // find.
        Mark('1');
        AddRef(this);  // the owner keeps the object alive until it lets go
        NoteOwned(this);
        bool was = abandoned;
        abandoned = false;
        return was;
    }
    // WaitOn calls this after every round. A wait for several objects that got this file lock but
    // not the rest gives it up before sleeping, so other processes are not held up. An owned mutex
    // keeps its lock.
    void settle() override {
        if (fd >= 0 && owner == 0 && processHolds) {
            ::flock(fd, LOCK_UN);
            processHolds = false;
        }
    }
    void Mark(char c) {
        if (fd >= 0) (void)!::pwrite(fd, &c, 1, 0);
    }
    // Gives the mutex up; an owner that ended without releasing it leaves it abandoned.
    void letGo(bool abandonedByOwner) {
        // Must come before settle(), which unlocks the file only when there is no owner.
        owner = 0;
        recursion = 0;
        if (abandonedByOwner) abandoned = true;
        // Written while the file lock is still held. After unlocking, this write could overwrite
        // the '1' of a new owner in another process.
        Mark(abandonedByOwner ? '1' : '0');
        settle();
    }
};

std::map<std::u16string, Mutex*>& MutexNames() {
    static std::map<std::u16string, Mutex*> m;
    return m;
}

Mutex::~Mutex() {
    std::lock_guard g(WaitLock());
    if (!name.empty()) {
        auto it = MutexNames().find(name);
        if (it != MutexNames().end() && it->second == this) MutexNames().erase(it);
    }
    // A lock made with flock belongs to the open file that parent and child share after a fork, so
    // letting go here would unlock the parent's mutex.
    if (pid != ::getpid()) return;  // a forked child's copy: the files belong to the parent
    if (owner != 0) letGo(true);
    if (fd >= 0) ::close(fd);
    if (refFd >= 0) ::close(refFd);
}

// A child made by fork starts with no named objects of its own: the parent's lock files belong to
// the parent's open files.
void ForgetNamesInChild() {
    // Only the maps are emptied. A later create or open in the child then opens the files anew and
    // gets locks of its own.
    MutexNames().clear();
    EventNames().clear();
}

struct AtFork {
    AtFork() { ::pthread_atfork(nullptr, nullptr, ForgetNamesInChild); }
} g_atFork;

std::string MutexPath(const std::u16string& name, const char* what) {
    std::string folder = ObjectFolder();
    if (folder.empty()) return "";
    return folder + "/mutex." + ObjectFileName(name.c_str()) + what;
}

// Joins the named mutex's files. `exists` tells whether another process already has the object;
// with `mustExist` a missing object is an error. Returns null with last error set on failure.
Mutex* JoinNamedMutex(const std::u16string& name, bool mustExist, bool& exists) {
    std::string lockPath = MutexPath(name, ".lock");
    std::string refPath = MutexPath(name, ".ref");
    if (lockPath.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    int refFd = ::open(refPath.c_str(), O_RDWR | O_CLOEXEC | (mustExist ? 0 : O_CREAT), 0600);
    if (refFd < 0) {
        SetLastError(mustExist ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // The exclusive lock is granted only when nobody else holds a lock on the presence file, so
    // success means the object is new. It is kept until the mark has been reset, then turned into
    // the shared lock that shows this process has the object.
    exists = ::flock(refFd, LOCK_EX | LOCK_NB) != 0;
    // The presence file stays on disk after its last user has gone, so being able to open it does
    // not prove that the mutex exists.
    if (!exists && mustExist) {
        ::close(refFd);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC | O_CREAT, 0600);
    if (fd < 0) {
        ::close(refFd);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (!exists) {
        // A new object: whatever a process that is gone left in the file means nothing now.
        char c = '0';
        (void)!::pwrite(fd, &c, 1, 0);
    }
    ::flock(refFd, LOCK_SH);
    // The caller must hold WaitLock, since the new object is entered in the name map here.
    auto* m = new Mutex();
    m->fd = fd;
    m->refFd = refFd;
    m->name = KeyOf(name);
    MutexNames()[m->name] = m;
    return m;
}

}  // namespace

namespace zr::sync {

void NoteOwned(Waitable* m) {
    t_owned.push_back(m);
    // Made after the list, so that it runs before the list goes away at thread end.
    static thread_local OwnedGuard guard;
    (void)guard;
}

void NoteReleased(Waitable* m) {
    auto it = std::find(t_owned.begin(), t_owned.end(), m);
    if (it != t_owned.end()) t_owned.erase(it);
}

void AbandonOwned(DWORD tid) {
    // References are dropped only after the lock is released, because the last one deletes the
    // mutex and its destructor locks WaitLock. The list belongs to the calling thread, so tid must
    // be that thread's id.
    std::vector<Waitable*> gone;
    {
        std::lock_guard g(WaitLock());
        for (Waitable* w : t_owned) {
            auto* m = static_cast<Mutex*>(w);
            if (m->owner == tid) {
                m->letGo(true);
                gone.push_back(m);
            }
        }
        t_owned.clear();
    }
    NotifyAll();
    for (Waitable* w : gone) Release(w);
}

}  // namespace zr::sync

// ---- Waits ---------------------------------------------------------------------------------------

namespace {

DWORD WaitOn(DWORD n, Waitable* const* objs, bool all, DWORD ms) {
    using namespace std::chrono;
    // Each wait has its own context per object, so an object can tell this waiter's start from
    // that of others.
    std::vector<WaitCtx> ctx(n);
    DWORD tid = CurrentTid();
    bool polled = false;
    std::unique_lock lock(WaitLock());
    for (DWORD i = 0; i < n; ++i) {
        ctx[i].tid = tid;
        // The pulse count is copied and the waiter counted under one hold of the lock. PulseEvent
        // does nothing for an event without waiters, so a thread must be counted before it first
        // sleeps.
        objs[i]->beginWait(ctx[i]);
        ++objs[i]->waiters;
        polled = polled || objs[i]->polled();
    }
    // INFINITE becomes a deadline that is not reached. With 0 ms the deadline is the present, so
    // the objects are tested once and the wait then times out.
    uint64_t deadline = ms == INFINITE ? UINT64_MAX : zr::clock::NowMs() + ms;
    DWORD result = WAIT_TIMEOUT;
    for (;;) {
        bool done = false;
        if (all) {
            bool every = true;
            // All objects must be ready before the first one is taken. Otherwise a wait that times
            // out could have used up the signal of one event while another was missing.
            for (DWORD i = 0; i < n && every; ++i) every = objs[i]->ready(ctx[i]);
            if (every) {
                bool abandoned = false;
                // take() stands left of the || so that it runs for every object, even after one
                // was found abandoned.
                for (DWORD i = 0; i < n; ++i) abandoned = objs[i]->take(ctx[i]) || abandoned;
                result = abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
                done = true;
            }
        } else {
            // The lowest ready index wins and only that object is taken. If index 2 is an
            // abandoned mutex, the result is WAIT_ABANDONED_0 + 2.
            for (DWORD i = 0; i < n; ++i) {
                if (objs[i]->ready(ctx[i])) {
                    result = (objs[i]->take(ctx[i]) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
                    done = true;
                    break;
                }
            }
        }
        for (DWORD i = 0; i < n; ++i) objs[i]->settle();
        if (done) break;
        uint64_t now = zr::clock::NowMs();
        if (now >= deadline) break;
        // Real time to the deadline; sliced so that clock-speed changes and other processes'
        // releases of named mutexes are seen.
        uint64_t realMs = deadline == UINT64_MAX ? 50 : zr::clock::RealMs(deadline - now);
        // With 500 real milliseconds left, a round sleeps at most 50 ms, or 2 ms if a named mutex
        // is among the objects.
        realMs = std::min<uint64_t>(realMs, polled ? 2 : 50);
        WaitCv().wait_for(lock, milliseconds(realMs));
    }
    for (DWORD i = 0; i < n; ++i) --objs[i]->waiters;
    return result;
}

}  // namespace

ZRAPI DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<Waitable*> objs;
    for (DWORD i = 0; i < nCount; ++i) {
        Waitable* w = FromHandle(lpHandles[i]);
        if (!w) {
            // The handles before the bad one have already been given a reference, which must be
            // returned.
            for (Waitable* o : objs) Release(o);
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        AddRef(w);  // a handle closed by another thread during the wait must not free the object
        objs.push_back(w);
    }
    DWORD r = WaitOn(nCount, objs.data(), bWaitAll != FALSE, dwMilliseconds);
    for (Waitable* o : objs) Release(o);
    return r;
}

ZRAPI DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}

ZRAPI DWORD ZrWaitingThreads(HANDLE hObject) {
    Waitable* w = FromHandle(hObject);
    if (!w) return 0;
    std::lock_guard g(WaitLock());
    return static_cast<DWORD>(w->waiters);
}

// ---- Events --------------------------------------------------------------------------------------

ZRAPI HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
    std::unique_lock lock(WaitLock());
    if (lpName && *lpName) {
        auto it = EventNames().find(KeyOf(NameOf(lpName)));
        // An event found by name keeps its own reset mode and state; both arguments are ignored.
        // An empty name is treated like none.
        if (it != EventNames().end()) {
            AddRef(it->second);
            lock.unlock();
            HANDLE h = ToHandle(it->second);
            // Set after the handle is made, so that nothing called on the way can replace it. It
            // is how the caller tells an existing event from a new one.
            SetLastError(ERROR_ALREADY_EXISTS);
            return h;
        }
    }
    auto* e = new (std::nothrow) Event(bManualReset != FALSE, bInitialState != FALSE);
    if (!e) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (lpName && *lpName) {
        e->name = KeyOf(NameOf(lpName));
        EventNames()[e->name] = e;
    }
    lock.unlock();
    HANDLE h = ToHandle(e);
    SetLastError(ERROR_SUCCESS);
    return h;
}

ZRAPI HANDLE OpenEventW(DWORD, BOOL, LPCWSTR lpName) {
    if (!lpName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::unique_lock lock(WaitLock());
    auto it = EventNames().find(KeyOf(NameOf(lpName)));
    // Event names live only in this process's map, so an event created by another process is not
    // found.
    if (it == EventNames().end()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    AddRef(it->second);
    lock.unlock();
    return ToHandle(it->second);
}

namespace {

Event* EventOf(HANDLE h) {
    Waitable* w = FromHandle(h);
    // FromHandle also accepts threads and mutexes, so the kind must be checked before the cast.
    if (!w || w->kind != Kind::Event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return static_cast<Event*>(w);
}

// Runs the change under the lock that waiters hold while they test, and wakes them afterwards. A
// wake that changes nothing for a waiter costs it one more round.
template <typename F>
BOOL ChangeEvent(HANDLE h, F change) {
    Event* e = EventOf(h);
    if (!e) return FALSE;
    {
        std::lock_guard g(WaitLock());
        change(*e);
    }
    NotifyAll();
    return TRUE;
}

}  // namespace

ZRAPI BOOL SetEvent(HANDLE hEvent) {
    // A flag, not a count: setting an auto-reset event twice before anyone waits releases one
    // thread.
    return ChangeEvent(hEvent, [](Event& e) { e.signaled = true; });
}

ZRAPI BOOL ResetEvent(HANDLE hEvent) {
    return ChangeEvent(hEvent, [](Event& e) { e.signaled = false; });
}

// Releases the threads waiting now (all of them, or one for an auto-reset event) and leaves the
// event reset.
ZRAPI BOOL PulseEvent(HANDLE hEvent) {
    return ChangeEvent(hEvent, [](Event& e) {
        e.signaled = false;
        // Without waiters the pulse is lost, and a thread that starts waiting later does not see
        // it.
        if (e.waiters > 0) {
            ++e.pulseSeq;
            // A manual event needs no token, since the higher count alone releases all its
            // waiters. An auto-reset event gets one, and the first waiter to take it leaves none
            // for the others.
            e.pulseTokens = e.manual ? 0 : 1;
        }
    });
}

// ---- Mutexes -------------------------------------------------------------------------------------

ZRAPI HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName) {
    std::unique_lock lock(WaitLock());
    Mutex* m = nullptr;
    bool existed = false;
    if (lpName && *lpName) {
        std::u16string name = NameOf(lpName);
        auto it = MutexNames().find(KeyOf(name));
        if (it != MutexNames().end()) {
            m = it->second;
            AddRef(m);
            // `existed` is true both for a mutex known in this process and, through
            // JoinNamedMutex, for one held by another process.
            existed = true;
        } else {
            m = JoinNamedMutex(name, false, existed);
            if (!m) return nullptr;
        }
    } else {
        m = new (std::nothrow) Mutex();
        if (!m) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    // Only the creator gets initial ownership. A caller who finds an existing mutex must wait for
    // it, even with bInitialOwner set.
    if (bInitialOwner && !existed) {
        WaitCtx ctx;
        ctx.tid = CurrentTid();
        // ready() has to come first because it takes the file lock of a named mutex; settle() then
        // leaves that lock alone, as the mutex has an owner.
        if (m->ready(ctx)) m->take(ctx);
        m->settle();
    }
    lock.unlock();
    HANDLE h = ToHandle(m);
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

ZRAPI HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR lpName) {
    if (!lpName || !*lpName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::unique_lock lock(WaitLock());
    std::u16string name = NameOf(lpName);
    auto it = MutexNames().find(KeyOf(name));
    Mutex* m = nullptr;
    if (it != MutexNames().end()) {
        m = it->second;
        AddRef(m);
    } else {
        bool exists = false;
        m = JoinNamedMutex(name, true, exists);
        if (!m) return nullptr;
    }
    lock.unlock();
    return ToHandle(m);
}

ZRAPI BOOL ReleaseMutex(HANDLE hMutex) {
    Waitable* w = FromHandle(hMutex);
    if (!w || w->kind != Kind::Mutex) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto* m = static_cast<Mutex*>(w);
    {
        std::lock_guard g(WaitLock());
        if (m->owner != CurrentTid()) {
            SetLastError(ERROR_NOT_OWNER);
            return FALSE;
        }
        // A thread that acquired the mutex three times must release it three times. The first two
        // calls only lower the count and wake nobody.
        if (--m->recursion != 0) return TRUE;
        m->letGo(false);
        NoteReleased(m);
    }
    NotifyAll();
    // Returns the reference that take() added for the owner, after the lock is dropped because
    // this may delete the mutex.
    Release(m);
    return TRUE;
}

// ---- Critical sections ---------------------------------------------------------------------------

namespace {

// The pthread mutex is built inside the structure's Opaque field, so compilation stops if the
// field is too small for it.
static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::Opaque));

pthread_mutex_t* Lock(LPCRITICAL_SECTION cs) { return reinterpret_cast<pthread_mutex_t*>(cs->Opaque); }

}  // namespace

ZRAPI void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // A thread may enter a section it already holds; with a default mutex it could block itself.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(Lock(lpCriticalSection), &attr);
    pthread_mutexattr_destroy(&attr);
    lpCriticalSection->RecursionCount = 0;
    lpCriticalSection->OwningThread = 0;
}

ZRAPI void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    pthread_mutex_lock(Lock(lpCriticalSection));
    // Both fields are changed only while the mutex is held, which is what protects them.
    lpCriticalSection->OwningThread = CurrentTid();
    ++lpCriticalSection->RecursionCount;
}

ZRAPI BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    // Also succeeds for the thread that is already inside, and must then be matched by a further
    // leave.
    if (pthread_mutex_trylock(Lock(lpCriticalSection)) != 0) return FALSE;
    lpCriticalSection->OwningThread = CurrentTid();
    ++lpCriticalSection->RecursionCount;
    return TRUE;
}

ZRAPI void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    // Done before unlocking, since another thread may enter right after it. After two enters, the
    // first leave lowers the count to 1 and keeps the owner; the second reaches 0 and clears it.
    if (--lpCriticalSection->RecursionCount == 0) lpCriticalSection->OwningThread = 0;
    pthread_mutex_unlock(Lock(lpCriticalSection));
}

ZRAPI void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    // No thread may be inside the section or waiting for it: destroying a locked pthread mutex is
    // undefined.
    pthread_mutex_destroy(Lock(lpCriticalSection));
}
