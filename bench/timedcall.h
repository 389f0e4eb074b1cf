// What the timing stand-ins share: a sum of the time spent inside the real module's calls.
#pragma once

#include <atomic>
#include <chrono>

#include "zr/types.h"

namespace bench {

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
