// The platform clock: real time, or faster when a test asks, so that the monitor's long waits
// (two-minute retries, 20-second inquiries) run in a moment.
#include <chrono>
#include <mutex>
#include <thread>

#include "syncobj.h"
#include "zr/sync.h"

namespace {

using Real = std::chrono::steady_clock;

struct ClockState {
    std::mutex lock;
    Real::time_point realBase = Real::now();
    uint64_t virtualBaseUs = 0;
    DWORD factor = 1;
};

ClockState& State() {
    static ClockState s;
    return s;
}

uint64_t NowUsLocked(ClockState& s) {
    auto realUs = std::chrono::duration_cast<std::chrono::microseconds>(Real::now() - s.realBase).count();
    return s.virtualBaseUs + static_cast<uint64_t>(realUs) * s.factor;
}

uint64_t NowUs() {
    auto& s = State();
    std::lock_guard g(s.lock);
    return NowUsLocked(s);
}

}  // namespace

namespace zr::clock {

uint64_t NowMs() { return NowUs() / 1000; }

uint64_t RealMs(uint64_t ms) {
    if (ms == 0) return 0;
    DWORD f = ZrGetClockSpeed();
    uint64_t r = ms / f;
    return r == 0 ? 1 : r;
}

}  // namespace zr::clock

ZRAPI void ZrSetClockSpeed(DWORD factor) {
    auto& s = State();
    {
        std::lock_guard g(s.lock);
        s.virtualBaseUs = NowUsLocked(s);
        s.realBase = Real::now();
        s.factor = factor < 1 ? 1 : factor;
    }
    // Waits in progress compute their real remaining time again.
    zr::sync::NotifyAll();
}

ZRAPI DWORD ZrGetClockSpeed(void) {
    auto& s = State();
    std::lock_guard g(s.lock);
    return s.factor;
}

ZRAPI void Sleep(DWORD dwMilliseconds) {
    if (dwMilliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    if (dwMilliseconds == INFINITE) {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
    }
    // Sleep against the platform clock so that a speed change during the sleep is followed.
    uint64_t end = NowUs() + static_cast<uint64_t>(dwMilliseconds) * 1000;
    for (;;) {
        uint64_t now = NowUs();
        if (now >= end) return;
        uint64_t realUs = (end - now) / ZrGetClockSpeed();
        if (realUs > 20000) realUs = 20000;
        std::this_thread::sleep_for(std::chrono::microseconds(realUs ? realUs : 1));
    }
}

ZRAPI DWORD GetTickCount(void) { return static_cast<DWORD>(NowUs() / 1000); }

ZRAPI ULONGLONG GetTickCount64(void) { return NowUs() / 1000; }

ZRAPI BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
    if (!lpPerformanceCount) return FALSE;
    lpPerformanceCount->QuadPart = static_cast<LONGLONG>(NowUs());
    return TRUE;
}

ZRAPI BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
    if (!lpFrequency) return FALSE;
    lpFrequency->QuadPart = 1000000;
    return TRUE;
}
