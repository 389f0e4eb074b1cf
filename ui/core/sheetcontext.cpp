// Allocation of the sheet context.
#include "sheetcontext.h"

#include "entrylock.h"

// Hands out and takes back the zero-filled, locked sheet context, and holds the process-wide entry
// mutex.
SHEETCONTEXT* NewSheetContext() {
    HGLOBAL h = GlobalAlloc(GHND, sizeof(SHEETCONTEXT));
    if (!h) return nullptr;
    auto* c = static_cast<SHEETCONTEXT*>(GlobalLock(h));
    if (!c) {
        GlobalFree(h);
        return nullptr;
    }
    // These pointers aim into the same block, so a plain copy of the context would still refer to
    // the original's lists.
    c->pWatermarkList = &c->watermark.list;
    c->pTTSubstList = &c->ttSubst.list;
    c->pOverlayList = &c->overlay.list;
    c->pMediaShowList = c->mediaShowList;
    return c;
}

void FreeSheetContext(SHEETCONTEXT* context) {
    if (!context) return;
    HGLOBAL h = GlobalHandle(context);
    if (!h) return;
    GlobalUnlock(h);
    GlobalFree(h);
}

std::recursive_mutex& ZXEntryMutex() {
    // Recursive, so one entry may call another on the same thread.
    static std::recursive_mutex m;
    return m;
}
