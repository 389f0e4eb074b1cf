// The two conversions that must exist but that the renderers never call; the conversion library
// forwards ten 32-bit values to the second without giving them a meaning. Both record what they
// got and answer the scripted result.
#include "cmsmod.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<DWORD> gRawResult{0};

DWORD Record(const char* name, const std::array<DWORD, 10>& v) {
    const DWORD result = gRawResult.load();
    char line[256];
    std::snprintf(line, sizeof line, "%s %08X %08X %08X %08X %08X %08X %08X %08X %08X %08X -> %08X", name, v[0],
                  v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], result);
    cms::LogCall(line);
    return result;
}

}  // namespace

extern "C" DWORD TranslateRGBBitmapBits(DWORD v1, DWORD v2, DWORD v3, DWORD v4, DWORD v5, DWORD v6, DWORD v7,
                                        DWORD v8, DWORD v9, DWORD v10) {
    return Record("TranslateRGBBitmapBits", {v1, v2, v3, v4, v5, v6, v7, v8, v9, v10});
}

extern "C" DWORD TranslateRGBBitmapToBinary(DWORD v1, DWORD v2, DWORD v3, DWORD v4, DWORD v5, DWORD v6, DWORD v7,
                                            DWORD v8, DWORD v9, DWORD v10) {
    return Record("TranslateRGBBitmapToBinary", {v1, v2, v3, v4, v5, v6, v7, v8, v9, v10});
}

extern "C" void ZrCmsSetRawResult(DWORD result) { gRawResult.store(result); }
