// A timing stand-in for the colour module, for the page benchmark: the driver loads it under the
// name its printer data give, and it passes every call on to the build's real colour stand-in
// (ZR_TIMED_MODULE), adding up the time spent inside. The module calls nothing back.
#pragma GCC visibility push(default)
#include "cmstimer.h"
#include "zrmod/cms.h"
#include "zrmod/cmstest.h"
#pragma GCC visibility pop
#include "timedcall.h"
#include "zr/modules.h"

namespace {

// Times calls to a colour module by standing in front of it. The exported functions hand their
// arguments to Pass, which picks the matching pointer out of one shared table and runs it through
// gSum, the one tally they all add to. The table is filled on the first call or reset, whichever
// comes first. A caller resets, prints, then reads.
struct Real {
    PFN_CopyColorTransformMToH copy = nullptr;
    PFN_FreeColorTransform free = nullptr;
    PFN_TranslateColors colors = nullptr;
    PFN_TranslateRGBBitmapBits bits = nullptr;
    PFN_TranslateRGBBitmapToBinary binary = nullptr;
    PFN_TranslateStretchRGBBitmapToBinary stretch = nullptr;
    PFN_TranslateStretchRGBBitmapToGrayBinary gray = nullptr;
    PFN_ZrCmsClearCallLog clearLog = nullptr;
};

// The real module, loaded once and kept for the life of the process.
const Real& RealModule() {
    // Runs once, even when several threads arrive together. A failed load is remembered too: the
    // pointers stay null and no later call tries again.
    static const Real real = [] {
        Real r;
        if (HMODULE m = LoadLibraryW(ZR_TIMED_MODULE)) {
            r.copy = bench::Entry<PFN_CopyColorTransformMToH>(m, "CopyColorTransformMToH");
            r.free = bench::Entry<PFN_FreeColorTransform>(m, "FreeColorTransform");
            r.colors = bench::Entry<PFN_TranslateColors>(m, "TranslateColors");
            r.bits = bench::Entry<PFN_TranslateRGBBitmapBits>(m, "TranslateRGBBitmapBits");
            r.binary = bench::Entry<PFN_TranslateRGBBitmapToBinary>(m, "TranslateRGBBitmapToBinary");
            r.stretch = bench::Entry<PFN_TranslateStretchRGBBitmapToBinary>(m, "TranslateStretchRGBBitmapToBinary");
            r.gray = bench::Entry<PFN_TranslateStretchRGBBitmapToGrayBinary>(m, "TranslateStretchRGBBitmapToGrayBinary");
            r.clearLog = bench::Entry<PFN_ZrCmsClearCallLog>(m, "ZrCmsClearCallLog");
        }
        return r;
    }();
    return real;
}

// BM_Page resets this before each page and reads it after, so 400 ms inside during a 2 s page
// gives a colour_share of 0.2.
bench::TimeSum gSum;

// Passes a call on when the real module has the entry; `missing` otherwise.
template <class Pfn, class R, class... A>
R Pass(Pfn Real::*entry, R missing, A... args) {
    // Fetched before the clock starts, so the time to load the module on a first call is not
    // counted.
    const Pfn f = RealModule().*entry;
    // Returns before Run, so a call with no real entry behind it adds neither time nor a call.
    if (!f) return missing;
    return gSum.Run([&] { return f(args...); });
}

}  // namespace

extern "C" HCOLORTRANSFORM CopyColorTransformMToH(LPVOID blob) {
    // The fallback's type also fixes Pass's return type, hence the explicit cast: a bare nullptr
    // would deduce a type that no handle converts to.
    return Pass(&Real::copy, HCOLORTRANSFORM(nullptr), blob);
}

extern "C" BOOL FreeColorTransform(HCOLORTRANSFORM transform) { return Pass(&Real::free, BOOL(FALSE), transform); }

extern "C" BOOL TranslateColors(HCOLORTRANSFORM transform, const WORD* input, DWORD count, DWORD inType,
                                WORD* output, DWORD outType) {
    return Pass(&Real::colors, BOOL(FALSE), transform, input, count, inType, output, outType);
}

extern "C" DWORD TranslateRGBBitmapBits(DWORD v1, DWORD v2, DWORD v3, DWORD v4, DWORD v5, DWORD v6, DWORD v7,
                                        DWORD v8, DWORD v9, DWORD v10) {
    return Pass(&Real::bits, DWORD(0), v1, v2, v3, v4, v5, v6, v7, v8, v9, v10);
}

extern "C" DWORD TranslateRGBBitmapToBinary(DWORD v1, DWORD v2, DWORD v3, DWORD v4, DWORD v5, DWORD v6, DWORD v7,
                                            DWORD v8, DWORD v9, DWORD v10) {
    return Pass(&Real::binary, DWORD(0), v1, v2, v3, v4, v5, v6, v7, v8, v9, v10);
}

extern "C" DWORD TranslateStretchRGBBitmapToBinary(HCOLORTRANSFORM transform, LPVOID bits, LPVOID header,
                                                   RECTL* source, RECTL* destination, PlaneDescriptor* planes,
                                                   RECTL* clip, DitherRecord* dither, DWORD reserved) {
    // Only the pointers are copied, so the real entry works on the caller's own rectangles, planes
    // and dither record.
    return Pass(&Real::stretch, DWORD(0), transform, bits, header, source, destination, planes, clip, dither,
                reserved);
}

extern "C" DWORD TranslateStretchRGBBitmapToGrayBinary(HCOLORTRANSFORM transform, LPVOID bits, LPVOID header,
                                                       RECTL* source, RECTL* destination, PlaneDescriptor* planes,
                                                       RECTL* clip, DitherRecord* dither, DWORD reserved) {
    return Pass(&Real::gray, DWORD(0), transform, bits, header, source, destination, planes, clip, dither,
                reserved);
}

extern "C" void ZrCmsTimerRead(ULONGLONG* insideNs, ULONGLONG* calls) {
    // Either pointer may be null when the caller wants just one figure.
    if (insideNs) *insideNs = gSum.insideNs;
    if (calls) *calls = gSum.calls;
}

extern "C" void ZrCmsTimerReset(void) {
    gSum.Reset();
    // Called directly and not through Pass, so that emptying the log does not count as a call in
    // the sums just reset.
    if (const Real& r = RealModule(); r.clearLog) r.clearLog();
}
