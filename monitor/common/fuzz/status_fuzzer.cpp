// Arbitrary back-channel bytes into the status-reply parser, with each reply kind, and every
// record walked and freed.
#include <cstddef>
#include <cstdint>

#include "zrclb.h"

// Every byte of each text is read into here, so that reads past a block are really made.
DWORD g_sink = 0;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the kind given on entry: 0 lets the parser guess.
    DWORD kinds[] = {0, 1, 2};
    DWORD kind = kinds[data[0] % 3];
    StatusRecord* first = nullptr;
    DWORD count = 0, pages = 0;
    const BYTE* bytes = data + 1;
    DWORD length = static_cast<DWORD>(size - 1);
    if (length == 0) return 0;
    if (GetStatusCodeFromReadData(&kind, bytes, length, &first, &count, &pages)) {
        DWORD seen = 0;
        DWORD sink = 0;
        for (StatusRecord* r = first; r; r = r->pNext, ++seen) {
            if (r->pszDisplay) {
                for (DWORD i = 0; i <= r->cchDisplay; ++i) sink += static_cast<BYTE>(r->pszDisplay[i]);
                sink += PJL_CheckPaperOutString(r->pszDisplay, r->cchDisplay);
            }
            for (StatusSubRecord* s = r->pFirstSub; s; s = s->pNext)
                if (s->pszDisplay) sink += static_cast<BYTE>(s->pszDisplay[s->cchDisplay]);
        }
        if (seen != count) __builtin_trap();
        g_sink += sink;
        StatusBufferFree(first);
    }
    GetPrinterResponseDataKind(bytes, length);
    return 0;
}
