// Rectangles of clip objects: the enumeration of a complex clip, a batch at a time, and the
// intersection of two rectangles.
#pragma once

#include <algorithm>

#include "zr/ddi.h"
#include "zr/eng.h"

constexpr ULONG CLIP_ENUM_BATCH = 50;

struct CLIPRECTS {
    ULONG c;
    RECTL arcl[CLIP_ENUM_BATCH];
};

// Hands the rectangles of a started enumeration to f until f answers FALSE (the result then).
template <class F>
BOOL EnumClipRects(CLIPOBJ* pco, F f) {
    BOOL more;
    do {
        CLIPRECTS batch{};
        more = CLIPOBJ_bEnum(pco, sizeof batch, reinterpret_cast<ULONG*>(&batch));
        for (ULONG i = 0; i < batch.c && i < CLIP_ENUM_BATCH; ++i)
            if (!f(batch.arcl[i])) return FALSE;
    } while (more);
    return TRUE;
}

// Every rectangle of a complex clip in the given order, until f answers FALSE.
template <class F>
BOOL ForEachClipRect(CLIPOBJ* pco, ULONG direction, F f) {
    CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, direction, CLIP_ENUM_BATCH);
    return EnumClipRects(pco, f);
}

// The part two rectangles share; empty (left >= right or top >= bottom) when they do not meet.
inline RECTL RectCut(const RECTL& a, const RECTL& b) {
    return RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
}
