// Engine memory, the call log and fault injection.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engobj.h"

namespace zr::gdi {
namespace {

// Each engine block carries a header in front of it so that the pool tag can be read back and
// a foreign pointer handed to EngFreeMem is not freed.
struct BlockHeader {
    // AllocBlock sets it and FreeBlock zeroes it; HeaderOf accepts a block only while it equals
    // kBlockMagic.
    uint64_t magic;
    uint64_t size;
    uint64_t tag;
    // 1 for blocks from EngAllocUserMem, 0 for EngAllocMem; ZrGdiAllocTag reports no tag for the
    // former.
    uint64_t user;
};
constexpr uint64_t kBlockMagic = 0x4B4C424D474E45ULL;

// Guards the log, both fault counters and the live count. It is not recursive, so Log must not be
// called while it is held.
std::mutex gMutex;
std::vector<std::string> gLog;
int gFailAlloc = 0;
int gFailSurface = 0;
int gLive = 0;

// Answers true once, on the call that takes n from 1 to 0. With n = 3 the first two calls give
// false, the third true, and later ones false because n stays at 0. The caller must hold gMutex.
bool CountDown(int& n) {
    if (n <= 0) return false;
    return --n == 0;
}

PVOID AllocBlock(SIZE_T cj, ULONG tag, bool zero, bool user) {
    {
        // The lock is released before the allocation, so calloc or malloc never runs under it. A
        // request that the size check below refuses still uses up one step of the countdown.
        std::lock_guard<std::mutex> lock(gMutex);
        if (CountDown(gFailAlloc)) return nullptr;
    }
    // The cap also keeps the sum of header and cj from wrapping round to a small size.
    if (cj > (SIZE_T(1) << 40)) return nullptr;
    auto* h = static_cast<BlockHeader*>(zero ? calloc(1, sizeof(BlockHeader) + cj) : malloc(sizeof(BlockHeader) + cj));
    if (!h) return nullptr;
    h->magic = kBlockMagic;
    h->size = cj;
    h->tag = tag;
    h->user = user;
    std::lock_guard<std::mutex> lock(gMutex);
    ++gLive;
    // The caller gets the first byte behind the header. Four 64-bit fields make 32 bytes, so the
    // pointer keeps a 16-byte alignment of the underlying block.
    return h + 1;
}

BlockHeader* HeaderOf(PVOID pv) {
    if (!pv) return nullptr;
    auto* h = static_cast<BlockHeader*>(pv) - 1;
    return h->magic == kBlockMagic ? h : nullptr;
}

void FreeBlock(PVOID pv) {
    BlockHeader* h = HeaderOf(pv);
    // Null and unrecognised pointers leave here, before gLive is touched, so the count drops only
    // for blocks that AllocBlock made.
    if (!h) return;
    h->magic = 0;
    free(h);
    std::lock_guard<std::mutex> lock(gMutex);
    --gLive;
}

}  // namespace

// A long-running host (the print host printing many pages) must not grow without bound: past
// the limit the older half of the log is dropped.
constexpr size_t kLogLimit = 1000000;

void Log(const std::string& line) {
    std::lock_guard<std::mutex> lock(gMutex);
    // At 1000000 entries the oldest 500000 go at once, which makes the costly shift of the vector
    // rare. Entry indexes taken earlier then point at other lines.
    if (gLog.size() >= kLogLimit) gLog.erase(gLog.begin(), gLog.begin() + kLogLimit / 2);
    gLog.push_back(line);
}

std::string Hex(ULONG v) {
    // The longest text is "0x" and eight digits, 11 bytes with the terminator.
    char buf[16];
    snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

std::string RectText(const RECTL* r) {
    if (!r) return "none";
    char buf[64];
    snprintf(buf, sizeof buf, "%d,%d,%d,%d", r->left, r->top, r->right, r->bottom);
    return buf;
}

std::string ClipText(const CLIPOBJ* pco) {
    if (!pco) return "clip=none";
    std::string s = "clip=";
    switch (pco->iDComplexity) {
        case DC_TRIVIAL: s += "TRIVIAL"; break;
        case DC_RECT: s += "RECT"; break;
        case DC_COMPLEX: {
            // The lookup takes a non-const record, hence the cast; nothing is changed through it.
            // When it finds no engine object the count is logged as 0.
            const Clip* c = ClipFromObj(const_cast<CLIPOBJ*>(pco));
            s += "COMPLEX:" + std::to_string(c ? c->rects.size() : 0);
            break;
        }
        default: s += "?" + std::to_string(pco->iDComplexity);
    }
    return s + " bounds=" + RectText(&pco->rclBounds);
}

std::string BrushText(const BRUSHOBJ* pbo) {
    if (!pbo) return "brush=none";
    // 0xFFFFFFFF is the DDI's mark for a brush that is not a solid colour.
    if (pbo->iSolidColor != 0xFFFFFFFF) return "brush=solid:" + Hex(pbo->iSolidColor);
    const Brush* b = BrushFromObj(const_cast<BRUSHOBJ*>(pbo));
    // iHatch is 0 by default, which would pass as a hatch index, so it counts only together with a
    // pattern surface.
    if (b && b->psoPattern && b->iHatch < HS_DDI_MAX) return "brush=hatch:" + std::to_string(b->iHatch);
    return "brush=pattern";
}

// Shares its countdown with AllocBlock, so calls to either one advance the same nth failure.
bool AllocShouldFail() {
    std::lock_guard<std::mutex> lock(gMutex);
    return CountDown(gFailAlloc);
}

bool SurfaceShouldFail() {
    std::lock_guard<std::mutex> lock(gMutex);
    return CountDown(gFailSurface);
}

}  // namespace zr::gdi

using namespace zr::gdi;

ZRAPI PVOID EngAllocMem(ULONG Flags, ULONG cjMemSize, ULONG ulTag) {
    return AllocBlock(cjMemSize, ulTag, (Flags & FL_ZERO_MEMORY) != 0, false);
}

ZRAPI VOID EngFreeMem(PVOID pv) { FreeBlock(pv); }

// User memory is always handed out zero-filled, as the system's user-mode allocations are.
ZRAPI PVOID EngAllocUserMem(SIZE_T cj, ULONG tag) { return AllocBlock(cj, tag, true, true); }

ZRAPI VOID EngFreeUserMem(PVOID pv) { FreeBlock(pv); }

ZRAPI void ZrGdiLogClear(void) {
    std::lock_guard<std::mutex> lock(gMutex);
    gLog.clear();
}

ZRAPI ULONG ZrGdiLogCount(void) {
    std::lock_guard<std::mutex> lock(gMutex);
    return static_cast<ULONG>(gLog.size());
}

ZRAPI const char* ZrGdiLogEntry(ULONG i) {
    std::lock_guard<std::mutex> lock(gMutex);
    // The pointer leads into the stored string and can go stale with the next added line or a
    // clear, so copy the text if it must last.
    return i < gLog.size() ? gLog[i].c_str() : nullptr;
}

ZRAPI void ZrGdiLogAdd(const char* line) {
    if (line) Log(line);
}

// 1 fails the next allocation, 2 the one after it; 0 or less switches the fault off. It fires once
// and must be set again.
ZRAPI void ZrGdiFailAlloc(int n) {
    std::lock_guard<std::mutex> lock(gMutex);
    gFailAlloc = n;
}

ZRAPI void ZrGdiFailSurface(int n) {
    std::lock_guard<std::mutex> lock(gMutex);
    gFailSurface = n;
}

// Counts engine and user blocks together.
ZRAPI int ZrGdiLiveEngAllocs(void) {
    std::lock_guard<std::mutex> lock(gMutex);
    return gLive;
}

ZRAPI ULONG ZrGdiAllocTag(PVOID pv) {
    BlockHeader* h = HeaderOf(pv);
    return h && !h->user ? static_cast<ULONG>(h->tag) : 0;
}
