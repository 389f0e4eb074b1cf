// A timing stand-in for the compression module, for the page benchmark: the driver loads it under
// the name its printer data give, and it passes every call on to the build's real compression
// stand-in (ZR_TIMED_MODULE), adding up the time spent inside. The driver's output callback runs
// inside the module's calls; the time it takes belongs to the driver, so it is left out.
#include <chrono>
#include <mutex>

#pragma GCC visibility push(default)
#include "jbigtimer.h"
#include "zrmod/sqm.h"
#include "zrmod/sqmtest.h"
#pragma GCC visibility pop
#include "timedcall.h"
#include "zr/modules.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Real {
    PFN_JBIGlibInitEncode init = nullptr;
    PFN_JBIGlibDoEncode encode = nullptr;
    PFN_JBIGlibEndEncode end = nullptr;
    PFN_ZrSqmClearCallLog clearLog = nullptr;
};

// The real module, loaded once and kept for the life of the process.
const Real& RealModule() {
    static const Real real = [] {
        Real r;
        if (HMODULE m = LoadLibraryW(ZR_TIMED_MODULE)) {
            r.init = bench::Entry<PFN_JBIGlibInitEncode>(m, "JBIGlibInitEncode");
            r.encode = bench::Entry<PFN_JBIGlibDoEncode>(m, "JBIGlibDoEncode");
            r.end = bench::Entry<PFN_JBIGlibEndEncode>(m, "JBIGlibEndEncode");
            r.clearLog = bench::Entry<PFN_ZrSqmClearCallLog>(m, "ZrSqmClearCallLog");
        }
        return r;
    }();
    return real;
}

bench::TimeSum gSum;
thread_local ULONGLONG tCallbackNs = 0;
std::mutex gHeaderLock;
JBIG_BIH gLastHeader{};
bool gHaveHeader = false;

// The handle the driver holds: the real encoder and the driver's own callback.
struct Encoder {
    HJBIGENCODER real = nullptr;
    PFN_JBIGDataOut dataOut = nullptr;
    PVOID context = nullptr;
};

void TimedDataOut(JBIGOutputChunk* chain, DWORD byteCount, PVOID context) {
    const auto* e = static_cast<const Encoder*>(context);
    const Clock::time_point start = Clock::now();
    e->dataOut(chain, byteCount, e->context);
    tCallbackNs += ULONGLONG(std::chrono::nanoseconds(Clock::now() - start).count());
}

// Runs one call of the real module and adds its time, less the callback's.
template <class F>
auto Timed(F call) {
    tCallbackNs = 0;
    return gSum.Run(call, tCallbackNs);
}

}  // namespace

extern "C" HJBIGENCODER JBIGlibInitEncode(const JBIG_BIH* bih, DWORD screenCode, PFN_JBIGDataOut dataOut,
                                          PVOID context, DWORD flags) {
    const Real& r = RealModule();
    if (!r.init || !r.encode || !r.end || !dataOut) return nullptr;
    if (bih) {
        std::lock_guard<std::mutex> hold(gHeaderLock);
        gLastHeader = *bih;
        gHaveHeader = true;
    }
    auto* e = new Encoder{nullptr, dataOut, context};
    e->real = Timed([&] { return r.init(bih, screenCode, TimedDataOut, e, flags); });
    if (e->real) return e;
    delete e;
    return nullptr;
}

extern "C" BOOL JBIGlibDoEncode(HJBIGENCODER encoder, const BYTE* lines, DWORD bytesPerLine, DWORD lineCount,
                                DWORD flags) {
    auto* e = static_cast<Encoder*>(encoder);
    if (!e) return FALSE;
    return Timed([&] { return RealModule().encode(e->real, lines, bytesPerLine, lineCount, flags); });
}

extern "C" BOOL JBIGlibEndEncode(HJBIGENCODER encoder, DWORD flags) {
    auto* e = static_cast<Encoder*>(encoder);
    if (!e) return FALSE;
    const BOOL ok = Timed([&] { return RealModule().end(e->real, flags); });
    delete e;
    return ok;
}

extern "C" void ZrJbigTimerRead(ULONGLONG* insideNs, ULONGLONG* calls) {
    if (insideNs) *insideNs = gSum.insideNs;
    if (calls) *calls = gSum.calls;
}

extern "C" BOOL ZrJbigTimerLastHeader(JBIG_BIH* header) {
    std::lock_guard<std::mutex> hold(gHeaderLock);
    if (!header || !gHaveHeader) return FALSE;
    *header = gLastHeader;
    return TRUE;
}

extern "C" void ZrJbigTimerReset(void) {
    gSum.Reset();
    if (const Real& r = RealModule(); r.clearLog) r.clearLog();
}
