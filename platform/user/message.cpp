// Posted and thread messages, the message loop calls and timers.
#include <condition_variable>
#include <deque>
#include <map>

#include "userint.h"
#include "zrwin.h"

namespace zr::user {

namespace {

// due is an absolute GetTickCount64 time. thread is the one that called SetTimer, and only its
// message calls deliver the timer.
struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    DWORD thread;
    ULONGLONG due;
};

// lock guards the queues, the timers and the id counter alike; `posted` is shared by all waiting
// threads.
struct Queues {
    std::mutex lock;
    std::condition_variable posted;
    std::map<DWORD, std::deque<MSG>> byThread;
    std::vector<Timer> timers;
    UINT_PTR nextTimer = 1;
};

Queues& Q() {
    // Never deleted, so threads still running during process exit don't meet a destroyed mutex or
    // queue.
    static Queues* q = new Queues;
    return *q;
}

// Returns 0 for an unknown window. PostMessageW calls it before taking the queue lock, so it
// doesn't hold both locks at once.
DWORD ThreadOf(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    Window* w = Find(hwnd);
    return w ? w->thread : 0;
}

// A window filter also lets messages for its child windows through. The range is inclusive, and 0
// to 0 means no range filter.
bool Matches(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
    if (hwnd && m.hwnd != hwnd && !IsChild(hwnd, m.hwnd)) return false;
    if (lo == 0 && hi == 0) return true;
    return m.message >= lo && m.message <= hi;
}

// A due timer of this thread as a WM_TIMER message (the timer is rearmed).
bool DueTimer(DWORD thread, MSG* out) {
    ULONGLONG now = GetTickCount64();
    for (Timer& t : Q().timers) {
        if (t.thread == thread && t.due <= now) {
            // Counted from now, so missed periods merge into one message: due 1000, period 100 and
            // now 1350 give one WM_TIMER and a next due time of 1450.
            t.due = now + t.elapse;
            *out = MSG{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), DWORD(now), {0, 0}};
            return true;
        }
    }
    return false;
}

// The largest ULONGLONG means that the thread has no timer.
ULONGLONG NextDue(DWORD thread) {
    ULONGLONG next = ~0ull;
    for (const Timer& t : Q().timers) {
        if (t.thread == thread) next = std::min(next, t.due);
    }
    return next;
}

// The caller must hold the queue lock. Posted messages come before timers, and WM_QUIT passes
// whatever the filter.
bool Take(MSG* msg, HWND hwnd, UINT lo, UINT hi, bool remove) {
    DWORD self = GetCurrentThreadId();
    auto& q = Q().byThread[self];
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (Matches(*it, hwnd, lo, hi) || it->message == WM_QUIT) {
            *msg = *it;
            if (remove) q.erase(it);
            return true;
        }
    }
    return DueTimer(self, msg);
}

}  // namespace

void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            // The loop has already removed WM_QUIT, so it is posted again for the message loop
            // further out to end as well.
            PostQuitMessage(int(m.wParam));
            return;
        }
        DispatchMessageW(&m);
    }
}

// Clears the window's messages from all threads' queues, and its timers, so nothing is later
// delivered to a dead handle.
void ForgetWindowMessages(HWND hwnd) {
    std::lock_guard<std::mutex> g(Q().lock);
    for (auto& [t, q] : Q().byThread) {
        std::erase_if(q, [&](const MSG& m) { return m.hwnd == hwnd; });
    }
    std::erase_if(Q().timers, [&](const Timer& t) { return t.hwnd == hwnd; });
}

}  // namespace zr::user

using namespace zr::user;

ZRAPI BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (hWnd == HWND_BROADCAST) {
        MSG m{nullptr, Msg, wParam, lParam, 0, {0, 0}};
        // EnumWindows finishes before returning, so passing the address of the local m is valid.
        // The queue lock isn't held here, because each nested post takes it.
        EnumWindows([](HWND h, LPARAM p) {
            auto* msg = reinterpret_cast<const MSG*>(p);
            PostMessageW(h, msg->message, msg->wParam, msg->lParam);
            return TRUE;
        }, reinterpret_cast<LPARAM>(&m));
        return TRUE;
    }
    DWORD thread = hWnd ? ThreadOf(hWnd) : GetCurrentThreadId();
    if (!thread) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(Q().lock);
    Q().byThread[thread].push_back(MSG{hWnd, Msg, wParam, lParam, GetTickCount(), {0, 0}});
    // All threads wait on one condition, so waking a single one might miss the thread the message
    // is for.
    Q().posted.notify_all();
    return TRUE;
}

ZRAPI BOOL PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
    std::lock_guard<std::mutex> g(Q().lock);
    // A thread's queue is created by its first use here, so messages can be posted before that
    // thread asks for any.
    Q().byThread[idThread].push_back(MSG{nullptr, Msg, wParam, lParam, GetTickCount(), {0, 0}});
    Q().posted.notify_all();
    return TRUE;
}

ZRAPI void PostQuitMessage(int nExitCode) { PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, WPARAM(nExitCode), 0); }

ZRAPI BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
    std::lock_guard<std::mutex> g(Q().lock);
    MSG m;
    if (!Take(&m, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0)) return FALSE;
    if (lpMsg) *lpMsg = m;
    return TRUE;
}

ZRAPI BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    std::unique_lock<std::mutex> g(Q().lock);
    DWORD self = GetCurrentThreadId();
    MSG m;
    // A wake-up may be for another thread or come without cause, so the queue is examined again
    // each time.
    while (!Take(&m, hWnd, wMsgFilterMin, wMsgFilterMax, true)) {
        ULONGLONG due = NextDue(self);
        if (due == ~0ull) {
            Q().posted.wait(g);
        } else {
            ULONGLONG now = GetTickCount64();
            DWORD speed = std::max<DWORD>(1, ZrGetClockSpeed());
            // Ticks are divided by the clock speed to get the real wait; 95 ticks at speed 10 wait
            // 9 + 1 = 10 ms. The extra millisecond makes up for the rounding down.
            Q().posted.wait_for(g, std::chrono::milliseconds(due > now ? (due - now) / speed + 1 : 0));
        }
    }
    if (lpMsg) *lpMsg = m;
    // FALSE for WM_QUIT is what ends the usual message loop.
    return m.message != WM_QUIT;
}

ZRAPI LRESULT DispatchMessageW(const MSG* lpMsg) {
    if (!lpMsg) return 0;
    // A timer with a callback goes straight to it and never reaches the window procedure.
    if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
        reinterpret_cast<TIMERPROC>(lpMsg->lParam)(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, GetTickCount());
        return 0;
    }
    // Thread messages have no window, so the loop itself must handle them before dispatching.
    if (!lpMsg->hwnd) return 0;
    return SendMessageW(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

ZRAPI BOOL TranslateMessage(const MSG* lpMsg) {
    if (!lpMsg || lpMsg->message != WM_KEYDOWN) return FALSE;
    WPARAM vk = lpMsg->wParam;
    WCHAR ch = 0;
    // These virtual key codes equal their character codes. Shift isn't consulted, so letters
    // arrive as capitals.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z') || vk == VK_SPACE) ch = WCHAR(vk);
    if (vk == VK_BACK || vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_TAB) ch = WCHAR(vk);
    if (!ch) return FALSE;
    PostMessageW(lpMsg->hwnd, WM_CHAR, ch, lpMsg->lParam);
    return TRUE;
}

ZRAPI UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
    if (hWnd && !IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    std::lock_guard<std::mutex> g(Q().lock);
    ULONGLONG due = GetTickCount64() + uElapse;
    for (Timer& t : Q().timers) {
        // Setting a window's timer again with the same id restarts it instead of adding a second
        // one.
        if (hWnd && t.hwnd == hWnd && t.id == nIDEvent) {
            t.elapse = uElapse, t.proc = lpTimerFunc, t.due = due;
            return nIDEvent;
        }
    }
    // Without a window the requested id is ignored and a fresh one is returned, which KillTimer
    // then needs together with a null window.
    UINT_PTR id = hWnd ? nIDEvent : Q().nextTimer++;
    Q().timers.push_back(Timer{hWnd, id, uElapse, lpTimerFunc, GetCurrentThreadId(), due});
    // Wakes waiting threads so that they work out their wait again with the new timer.
    Q().posted.notify_all();
    return hWnd ? (id ? id : 1) : id;
}

ZRAPI BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
    std::lock_guard<std::mutex> g(Q().lock);
    size_t before = Q().timers.size();
    std::erase_if(Q().timers, [&](const Timer& t) { return t.hwnd == hWnd && t.id == uIDEvent; });
    return Q().timers.size() != before;
}
