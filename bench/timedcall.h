// What the timing stand-ins share: a sum of the time spent inside the real module's calls.
#pragma once

#include <atomic>
#include <chrono>

#include "zr/modules.h"
#include "zr/types.h"

namespace bench {

// A module's entry point of that name as the function type F (null when it has none).
template <class F>
F Entry(HMODULE m, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(m, name)));
}

struct TimeSum {
    std::atomic<ULONGLONG> insideNs{0};
    std::atomic<ULONGLONG> calls{0};

    // Runs one call of the real module and adds its time, less `excludedNs` (time the caller's
    // own code took while the module called back into it, which the call sets).
    template <class F>
    auto Run(F call, const ULONGLONG& excludedNs) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = Clock::now();
        auto result = call();
        const auto ns = ULONGLONG(std::chrono::nanoseconds(Clock::now() - start).count());
        insideNs += ns > excludedNs ? ns - excludedNs : 0;
        ++calls;
        return result;
    }
    template <class F>
    auto Run(F call) {
        static const ULONGLONG kNone = 0;
        return Run(call, kNone);
    }
    void Reset() {
        insideNs = 0;
        calls = 0;
    }
};

}  // namespace bench
