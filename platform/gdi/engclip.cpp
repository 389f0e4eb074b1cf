// Clip objects and their rectangle enumeration.
#include <algorithm>
#include <map>

#include "raster.h"

namespace zr::gdi {
namespace {
// Creates clip objects and lists their rectangles to drivers in batches. CLIPOBJ_cEnumStart copies
// the rectangles into the wanted order and resets the position, and CLIPOBJ_bEnum then hands out
// as many as the caller's buffer holds. Objects from NewClip carry this state themselves; records
// absent from the registry keep theirs in a map under a mutex.
Registry gClips;

// Enumeration state of clip records that drivers build themselves (a zero-filled CLIPOBJ
// with DC_RECT): they stand for their bounds.
struct Foreign {
    bool done = false;
};
std::mutex gForeignMutex;
std::map<const CLIPOBJ*, Foreign> gForeign;

// Rows decide first, then the left edge. Equal corners give false both ways, as a sort predicate
// must.
bool Before(const RECTL& a, const RECTL& b, ULONG dir) {
    bool up = (dir & CD_UPWARDS) != 0, left = (dir & CD_LEFTWARDS) != 0;
    if (a.top != b.top) return up ? a.top > b.top : a.top < b.top;
    if (a.left != b.left) return left ? a.left > b.left : a.left < b.left;
    return false;
}
}  // namespace

Clip* ClipFromObj(CLIPOBJ* pco) {
    return pco && gClips.Has(pco) ? reinterpret_cast<Clip*>(pco) : nullptr;
}

std::vector<RECTL> ClipRects(CLIPOBJ* pco, const RECTL& whole) {
    if (!pco || pco->iDComplexity == DC_TRIVIAL) return {whole};
    if (pco->iDComplexity == DC_COMPLEX) {
        if (Clip* c = ClipFromObj(pco)) return c->rects;
    }
    // A complex record that is not in the registry has no rectangle list to read, so its bounds
    // stand in.
    return {pco->rclBounds};
}

Clip* NewClip() {
    auto* c = new Clip;
    c->co.iDComplexity = DC_TRIVIAL;
    c->co.iFComplexity = FC_RECT;
    c->co.iMode = TC_RECTANGLES;
    gClips.Add(c);
    return c;
}

void DeleteClip(Clip* c) {
    if (!c) return;
    gClips.Remove(c);
    c->magic = 0;
    delete c;
}

}  // namespace zr::gdi

using namespace zr::gdi;

ZRAPI CLIPOBJ* EngCreateClip(void) {
    if (AllocShouldFail()) return nullptr;
    return &NewClip()->co;
}

ZRAPI VOID EngDeleteClip(CLIPOBJ* pco) { DeleteClip(ClipFromObj(pco)); }

ZRAPI ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit) {
    (void)bAll;
    if (!pco || iType != CT_RECTANGLES) return 0;
    size_t count = 1;
    if (Clip* c = ClipFromObj(pco)) {
        c->order = pco->iDComplexity == DC_COMPLEX ? c->rects : std::vector<RECTL>{pco->rclBounds};
        if (iDirection != CD_ANY)
            std::stable_sort(c->order.begin(), c->order.end(),
                             [iDirection](const RECTL& a, const RECTL& b) { return Before(a, b, iDirection); });
        c->pos = 0;
        c->started = true;
        count = c->order.size();
    } else {
        std::lock_guard<std::mutex> lock(gForeignMutex);
        gForeign[pco] = Foreign{};
    }
    // With 5 rectangles and a limit of 3 the answer is 0xFFFFFFFF, meaning more than the limit;
    // with a limit of 5 it is 5.
    return count > cLimit ? 0xFFFFFFFF : ULONG(count);
}

ZRAPI BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul) {
    if (!pco || !pul || cj < sizeof(ULONG)) return FALSE;
    auto* er = reinterpret_cast<ENUMRECTS*>(pul);
    // The count takes 4 bytes and a RECTL 16, so a 68-byte buffer has room for 4. The size check
    // above keeps this unsigned subtraction from wrapping.
    size_t room = (cj - offsetof(ENUMRECTS, arcl)) / sizeof(RECTL);
    er->c = 0;
    Clip* c = ClipFromObj(pco);
    if (!c) {
        std::lock_guard<std::mutex> lock(gForeignMutex);
        Foreign& f = gForeign[pco];
        if (!f.done && room) {
            er->arcl[0] = pco->rclBounds;
            er->c = 1;
            f.done = true;
        }
        if (f.done) gForeign.erase(pco);
        return FALSE;
    }
    if (!c->started) CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_ANY, 0);
    size_t n = std::min(room, c->order.size() - c->pos);
    RECTL* out = reinterpret_cast<RECTL*>(reinterpret_cast<BYTE*>(er) + offsetof(ENUMRECTS, arcl));
    for (size_t i = 0; i < n; ++i) out[i] = c->order[c->pos + i];
    er->c = ULONG(n);
    c->pos += n;
    // The last batch comes with FALSE: 5 rectangles and room for 2 give 2 and TRUE, 2 and TRUE,
    // then 1 and FALSE. Callers must use the batch before looking at the result.
    return c->pos < c->order.size();
}
