// Global, Local and Heap memory blocks.
//
// Every block is recorded, so that a stale or foreign handle or pointer is refused instead of
// being freed or dereferenced. Movable blocks get handles made of a table slot and a generation
// count in a range no user-space pointer can take; fixed blocks are their own pointer.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <sys/sysinfo.h>

#include "zr/error.h"
#include "zr/memory.h"

namespace {

// Lookup separates heap blocks from the other two kinds only, so a block from LocalAlloc can be
// locked or freed through the Global functions and the other way round.
enum class Kind { kGlobal, kLocal, kHeap };

// The record of one block. Null data with size 0 marks a discarded movable block; fixed and heap
// blocks have data as long as they are recorded.
struct Block {
    void* data = nullptr;
    SIZE_T size = 0;
    UINT flags = 0;  // allocation flags as given (GMEM_MOVEABLE, GMEM_DISCARDABLE, ...)
    // Counts locks of movable blocks only; it stays 0 for fixed and heap blocks.
    int locks = 0;
    Kind kind = Kind::kGlobal;
};

// Handles: tag in the top byte, generation in bits 24..55, slot in bits 4..23.
constexpr uintptr_t kHandleTag = uintptr_t(0xA5) << 56;
constexpr uintptr_t kTagMask = uintptr_t(0xFF) << 56;
// Twenty bits allow 1,048,576 movable blocks at the same time.
constexpr unsigned kSlotBits = 20;

// A table entry that is reused after a free. Its generation outlives the block, and a handle is
// valid only while the two generations agree.
struct Slot {
    uint32_t generation = 1;
    bool used = false;
    Block block;
};

// The mutex guards the table, the free list and both maps. The two failure counters are atomic, so
// they can be armed or counted down without it.
struct State {
    std::mutex lock;
    std::vector<Slot> slots;
    std::vector<uint32_t> freeSlots;
    // Every key is the exact start address of a block, so a pointer into its middle is not found.
    std::unordered_map<const void*, Block> fixed;        // fixed and heap blocks by pointer
    std::unordered_map<const void*, uintptr_t> movable;  // data pointer -> handle of movable blocks
    std::atomic<int> failAllocation{0};
    std::atomic<int> failLock{0};
};

// The static local makes the first call thread-safe.
State& S() {
    static State* s = new State;  // never destroyed: blocks may be freed from static destructors
    return *s;
}

// Counts down an armed failure; true when this call is the one that must fail.
bool Trip(std::atomic<int>& counter) {
    // With 3 armed, the calls see 3, 2 and 1, and the third one fails. The counter then rests at 0
    // and later calls pass.
    int n = counter.load();
    while (n > 0) {
        // A failed exchange reloads n, so the loop retries with the current value and two threads
        // cannot both take the same count.
        if (counter.compare_exchange_weak(n, n - 1)) return n == 1;
    }
    return false;
}

bool IsMovableHandle(const void* h) { return (reinterpret_cast<uintptr_t>(h) & kTagMask) == kHandleTag; }

// Slot 1 with generation 1 gives 0xA500000001000010. The low four bits stay zero.
uintptr_t MakeHandle(uint32_t slot, uint32_t generation) {
    return kHandleTag | (uintptr_t(generation) << (kSlotBits + 4)) | (uintptr_t(slot) << 4);
}

// Finds the block behind a handle (movable handle or fixed pointer) of the right family;
// call with the lock held.
Block* Lookup(State& s, const void* h, bool heap) {
    // The result points into the slot vector or the map, so it is usable only under the same lock
    // and until the entry is erased or the vector grows.
    if (!h) return nullptr;
    if (IsMovableHandle(h)) {
        // Heap blocks have no movable form, so the heap functions refuse such a handle.
        if (heap) return nullptr;
        uintptr_t v = reinterpret_cast<uintptr_t>(h);
        uint32_t slot = uint32_t((v >> 4) & ((1u << kSlotBits) - 1));
        uint32_t generation = uint32_t((v & ~kTagMask) >> (kSlotBits + 4));
        // The range check must come first, because a made-up handle may name a slot beyond the
        // table. The generation check refuses a handle whose slot has since been given to another
        // block.
        if (slot >= s.slots.size() || !s.slots[slot].used || s.slots[slot].generation != generation) return nullptr;
        return &s.slots[slot].block;
    }
    auto it = s.fixed.find(h);
    // Keeps the families apart: HeapFree refuses a GlobalAlloc pointer, and GlobalFree refuses a
    // HeapAlloc pointer.
    if (it == s.fixed.end() || ((it->second.kind == Kind::kHeap) != heap)) return nullptr;
    return &it->second;
}

void* RawAlloc(SIZE_T bytes, bool zero) {
    // One extra byte keeps zero-byte fixed blocks distinct and non-null; sizes near the top of
    // the address space would wrap with it and are refused.
    if (bytes > SIZE_T(PTRDIFF_MAX)) return nullptr;
    return zero ? std::calloc(1, bytes + 1) : std::malloc(bytes + 1);
}

// Gets the memory first, then records it under the lock: by address for a fixed or heap block, in
// a table slot for a movable one. The result is the address or the made-up handle accordingly.
HGLOBAL Allocate(UINT flags, SIZE_T bytes, Kind kind) {
    State& s = S();
    // Runs before anything is allocated or recorded, so a forced failure leaves no trace.
    if (Trip(s.failAllocation)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    bool movable = (flags & GMEM_MOVEABLE) && kind != Kind::kHeap;
    // A zero-byte movable block starts out discarded: it has a handle but no memory.
    void* data = (movable && bytes == 0) ? nullptr : RawAlloc(bytes, flags & GMEM_ZEROINIT);
    // Null data is an error except for the zero-byte movable block, where it is intended.
    if (!data && !(movable && bytes == 0)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Block b{data, bytes, flags, 0, kind};
    std::lock_guard<std::mutex> g(s.lock);
    if (!movable) {
        s.fixed[data] = b;
        return data;
    }
    uint32_t slot;
    if (!s.freeSlots.empty()) {
        // The most recently freed slot is reused first; its generation was already advanced by
        // Free.
        slot = s.freeSlots.back();
        s.freeSlots.pop_back();
    } else if (s.slots.size() < (1u << kSlotBits)) {
        slot = uint32_t(s.slots.size());
        s.slots.emplace_back();
    } else {
        // The table is full, and the memory obtained above has no owner yet, so it is released
        // here.
        std::free(data);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Slot& sl = s.slots[slot];
    sl.used = true;
    sl.block = b;
    uintptr_t h = MakeHandle(slot, sl.generation);
    // The reverse entry lets HandleOf get from a locked pointer back to the handle. A discarded
    // block has no address to enter.
    if (data) s.movable[data] = h;
    return reinterpret_cast<HGLOBAL>(h);
}

// Returns null on success and the handle itself on failure, which HeapFree turns into a BOOL. A
// null handle also comes back as null, but with the error set. The lock count is not consulted.
HGLOBAL Free(HGLOBAL h, bool heap) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    Block* b = Lookup(s, h, heap);
    if (!b) {
        SetLastError(heap ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return h;
    }
    std::free(b->data);
    if (IsMovableHandle(h)) {
        if (b->data) s.movable.erase(b->data);
        uint32_t slot = uint32_t((reinterpret_cast<uintptr_t>(h) >> 4) & ((1u << kSlotBits) - 1));
        Slot& sl = s.slots[slot];
        sl.used = false;
        sl.block = Block{};
        // A new generation makes every copy of the old handle stale.
        if (++sl.generation == 0 || sl.generation >= (1u << 31)) sl.generation = 1;
        s.freeSlots.push_back(slot);
    } else {
        s.fixed.erase(h);
    }
    return nullptr;
}

// For a movable block this yields the current address and counts the lock; for a fixed block it
// yields the pointer and counts nothing.
LPVOID Lock(HGLOBAL h) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    Block* b = Lookup(s, h, false);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Placed after the lookup, so an invalid handle does not use up an armed failure.
    if (Trip(s.failLock)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (!IsMovableHandle(h)) return b->data;
    if (!b->data) {
        SetLastError(ERROR_DISCARDED);
        return nullptr;
    }
    // The count stops at its maximum, because GlobalFlags reports it in the bits of
    // GMEM_LOCKCOUNT.
    if (b->locks < GMEM_LOCKCOUNT) ++b->locks;
    return b->data;
}

// FALSE has three meanings that the last error tells apart. After two locks, the first unlock
// returns TRUE, the second FALSE with NO_ERROR because the block is now unlocked, and a third
// FALSE with ERROR_NOT_LOCKED.
BOOL Unlock(HGLOBAL h) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    Block* b = Lookup(s, h, false);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!IsMovableHandle(h)) return TRUE;  // fixed blocks have no lock count
    if (b->locks == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    if (--b->locks > 0) return TRUE;
    // Clears any older error, so that the caller does not take this FALSE for a failure.
    SetLastError(NO_ERROR);
    return FALSE;
}

// Resizes the data of a block; on failure the block is unchanged. `mayMove` allows a new address.
bool Resize(State& s, Block* b, uintptr_t handle, SIZE_T bytes, bool zero, bool mayMove) {
    // A discarded block has no data and falls through, so even a request for zero bytes gives it
    // memory.
    if (bytes <= b->size && b->data) {
        b->size = bytes;  // shrinking in place always works
        return true;
    }
    // Growing always takes new memory, so a block that must stay where it is cannot grow.
    if (!mayMove) return false;
    void* data = RawAlloc(bytes, false);
    if (!data) return false;
    if (b->data) std::memcpy(data, b->data, b->size);
    // Growing from 10 to 16 bytes with zeroing clears 7 bytes: offsets 10 to 15 and the spare byte
    // from RawAlloc. Without zeroing only offset 10 is cleared and the rest is undefined. Sizes
    // cannot be reversed here, since a block without data has size 0.
    std::memset(static_cast<char*>(data) + b->size, 0, zero ? bytes - b->size + 1 : 1);
    if (b->data) {
        // A handle of 0 means that the block is not movable; ReAlloc then updates the map of fixed
        // blocks itself.
        if (handle) s.movable.erase(b->data);
        std::free(b->data);
    }
    b->data = data;
    b->size = bytes;
    if (handle) s.movable[data] = handle;
    return true;
}

// Returns the handle, which stays the same for a movable block, or the possibly new address of a
// fixed or heap block. On failure it returns null and the old block remains valid, so the caller
// still owns it.
HGLOBAL ReAlloc(HGLOBAL h, SIZE_T bytes, UINT flags, bool heap) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    Block* b = Lookup(s, h, heap);
    if (!b) {
        SetLastError(heap ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Changes attributes only: the size is ignored, and of the flags just the discardable bit of a
    // movable block is taken over. It does not count as an allocation for Trip.
    if (flags & GMEM_MODIFY) {
        if (IsMovableHandle(h)) b->flags = (b->flags & ~GMEM_DISCARDABLE) | (flags & GMEM_DISCARDABLE);
        return h;
    }
    if (Trip(s.failAllocation)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    bool zero = (flags & GMEM_ZEROINIT) != 0;
    if (IsMovableHandle(h)) {
        // A locked block has an address in use by the caller, so it moves only when the flags
        // explicitly permit it.
        bool mayMove = b->locks == 0 || (flags & GMEM_MOVEABLE);
        if (!Resize(s, b, reinterpret_cast<uintptr_t>(h), bytes, zero, mayMove)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        return h;
    }
    // Fixed and heap blocks are keyed by their address, so they are re-recorded when they move.
    Block copy = *b;
    // The defaults are opposite: a heap block may move unless the caller forbids it, a fixed block
    // may not unless the caller allows it.
    bool mayMove = heap ? !(flags & HEAP_REALLOC_IN_PLACE_ONLY) : (flags & GMEM_MOVEABLE) != 0;
    if (!Resize(s, &copy, 0, bytes, zero, mayMove)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Resize has already released the old memory; here its address serves only as a key. Erasing
    // it invalidates b, which is why the work was done on a copy.
    if (copy.data != h) {
        s.fixed.erase(h);
        s.fixed[copy.data] = copy;
    } else {
        *b = copy;
    }
    return copy.data;
}

// Shared by the size and flag queries: finds the block and runs the reader while the lock is held,
// so no other thread can free it meanwhile. The reader must not call back into functions that take
// the lock. An unknown handle yields the given fail value.
template <typename R>
R Query(HGLOBAL h, bool heap, R fail, R (*read)(const Block&, bool movable)) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    const Block* b = Lookup(s, h, heap);
    if (!b) {
        SetLastError(heap ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return fail;
    }
    return read(*b, IsMovableHandle(h));
}

SIZE_T ReadSize(const Block& b, bool) { return b.size; }

// Combines the lock count in the low bits with the discarded and discardable marks.
UINT ReadFlags(const Block& b, bool movable) {
    UINT f = UINT(b.locks) & GMEM_LOCKCOUNT;
    if (movable && !b.data) f |= GMEM_DISCARDED;
    if (b.flags & GMEM_DISCARDABLE) f |= GMEM_DISCARDABLE;
    return f;
}

// Finds the handle for the start address of a block. A fixed block is its own handle; heap blocks
// are refused.
HGLOBAL HandleOf(LPCVOID p) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // A live movable handle passed instead of a pointer is returned as it is.
    if (IsMovableHandle(p) && Lookup(s, p, false)) return const_cast<LPVOID>(p);
    auto m = s.movable.find(p);
    if (m != s.movable.end()) return reinterpret_cast<HGLOBAL>(m->second);
    auto f = s.fixed.find(p);
    if (f != s.fixed.end() && f->second.kind != Kind::kHeap) return const_cast<LPVOID>(p);
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

}  // namespace

ZRAPI HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) { return Allocate(uFlags, dwBytes, Kind::kGlobal); }
ZRAPI HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) { return ReAlloc(hMem, dwBytes, uFlags, false); }
ZRAPI HGLOBAL GlobalFree(HGLOBAL hMem) { return Free(hMem, false); }
ZRAPI LPVOID GlobalLock(HGLOBAL hMem) { return Lock(hMem); }
ZRAPI BOOL GlobalUnlock(HGLOBAL hMem) { return Unlock(hMem); }
ZRAPI HGLOBAL GlobalHandle(LPCVOID pMem) { return HandleOf(pMem); }
ZRAPI SIZE_T GlobalSize(HGLOBAL hMem) { return Query<SIZE_T>(hMem, false, 0, ReadSize); }
ZRAPI UINT GlobalFlags(HGLOBAL hMem) { return Query<UINT>(hMem, false, GMEM_INVALID_HANDLE, ReadFlags); }

ZRAPI HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) { return Allocate(uFlags, uBytes, Kind::kLocal); }
ZRAPI HLOCAL LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags) { return ReAlloc(hMem, uBytes, uFlags, false); }
ZRAPI HLOCAL LocalFree(HLOCAL hMem) { return Free(hMem, false); }
ZRAPI LPVOID LocalLock(HLOCAL hMem) { return Lock(hMem); }
ZRAPI BOOL LocalUnlock(HLOCAL hMem) { return Unlock(hMem); }
ZRAPI HLOCAL LocalHandle(LPCVOID pMem) { return HandleOf(pMem); }
ZRAPI SIZE_T LocalSize(HLOCAL hMem) { return Query<SIZE_T>(hMem, false, 0, ReadSize); }
ZRAPI UINT LocalFlags(HLOCAL hMem) { return Query<UINT>(hMem, false, LMEM_INVALID_HANDLE, ReadFlags); }

namespace {
// Only its address matters: it serves as the one heap handle that the Heap functions accept.
int gProcessHeap;
bool IsOurHeap(HANDLE h) { return h == &gProcessHeap; }
}  // namespace

ZRAPI HANDLE GetProcessHeap(void) { return &gProcessHeap; }

ZRAPI LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
    if (!IsOurHeap(hHeap)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Of the heap flags only zeroing is translated; the others have no effect here.
    return Allocate((dwFlags & HEAP_ZERO_MEMORY) ? GMEM_ZEROINIT : 0, dwBytes, Kind::kHeap);
}

ZRAPI LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) {
    if (!IsOurHeap(hHeap)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The in-place flag is passed on unchanged because ReAlloc tests it under its heap name.
    UINT flags = ((dwFlags & HEAP_ZERO_MEMORY) ? GMEM_ZEROINIT : 0) | (dwFlags & HEAP_REALLOC_IN_PLACE_ONLY);
    return ReAlloc(lpMem, dwBytes, flags, true);
}

ZRAPI BOOL HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem) {
    if (!IsOurHeap(hHeap)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!lpMem) return TRUE;  // freeing null succeeds, as on Windows
    return Free(lpMem, true) == nullptr;
}

// Failure is reported as SIZE_T(-1), since 0 is a valid size for a heap block.
ZRAPI SIZE_T HeapSize(HANDLE hHeap, DWORD, LPCVOID lpMem) {
    if (!IsOurHeap(hHeap)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return SIZE_T(-1);
    }
    return Query<SIZE_T>(const_cast<LPVOID>(lpMem), true, SIZE_T(-1), ReadSize);
}

// Arms the n-th following allocation or reallocation to fail, once; zero or a negative number
// disarms it.
ZRAPI void ZrFailAllocation(int n) { S().failAllocation.store(n > 0 ? n : 0); }
ZRAPI void ZrFailLock(int n) { S().failLock.store(n > 0 ? n : 0); }

// Counts blocks of all three kinds: with 3 fixed or heap blocks, 5 slots and 2 of them free, the
// result is 3 + 5 - 2 = 6.
ZRAPI int ZrLiveGlobalBlocks(void) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    return int(s.fixed.size() + s.slots.size() - s.freeSlots.size());
}

namespace {
std::mutex gStatusLock;
bool gStatusSet = false;
MEMORYSTATUSEX gStatus{};

// If sysinfo fails, the physical and page file figures stay 0, and CurrentStatus then skips the
// load percentage.
MEMORYSTATUSEX HostStatus() {
    MEMORYSTATUSEX m{};
    struct sysinfo si {};
    if (sysinfo(&si) == 0) {
        // The counts from sysinfo are in units of mem_unit bytes; a unit of 0 is taken as single
        // bytes.
        DWORD64 unit = si.mem_unit ? si.mem_unit : 1;
        m.ullTotalPhys = DWORD64(si.totalram) * unit;
        m.ullAvailPhys = DWORD64(si.freeram + si.bufferram) * unit;
        // The page file of Windows counts memory plus swap.
        m.ullTotalPageFile = m.ullTotalPhys + DWORD64(si.totalswap) * unit;
        m.ullAvailPageFile = m.ullAvailPhys + DWORD64(si.freeswap) * unit;
    }
    // A fixed 128 TiB for both values; the address space in use is not measured.
    m.ullTotalVirtual = m.ullAvailVirtual = DWORD64(1) << 47;
    return m;
}

// Uses the values set by ZrSetMemoryStatus when there are any, else fresh ones from the host.
MEMORYSTATUSEX CurrentStatus() {
    std::lock_guard<std::mutex> g(gStatusLock);
    MEMORYSTATUSEX m = gStatusSet ? gStatus : HostStatus();
    m.dwLength = sizeof m;
    // With 16 GB in total and 4 GB available this is 100 - 25 = 75. It also replaces a load set by
    // a test, unless the total is 0, which would otherwise divide by zero.
    if (m.ullTotalPhys) m.dwMemoryLoad = DWORD(100 - m.ullAvailPhys * 100 / m.ullTotalPhys);
    return m;
}
}  // namespace

ZRAPI BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX buffer) {
    // The caller must fill in dwLength before the call; any other size is refused and the buffer
    // is left untouched.
    if (!buffer || buffer->dwLength != sizeof(MEMORYSTATUSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *buffer = CurrentStatus();
    return TRUE;
}

// Unlike the Ex form, it does not check dwLength but sets it, and it has no way to report a null
// buffer.
ZRAPI void GlobalMemoryStatus(LPMEMORYSTATUS buffer) {
    if (!buffer) return;
    MEMORYSTATUSEX m = CurrentStatus();
    buffer->dwLength = sizeof *buffer;
    buffer->dwMemoryLoad = m.dwMemoryLoad;
    buffer->dwTotalPhys = SIZE_T(m.ullTotalPhys);
    buffer->dwAvailPhys = SIZE_T(m.ullAvailPhys);
    buffer->dwTotalPageFile = SIZE_T(m.ullTotalPageFile);
    buffer->dwAvailPageFile = SIZE_T(m.ullAvailPageFile);
    buffer->dwTotalVirtual = SIZE_T(m.ullTotalVirtual);
    buffer->dwAvailVirtual = SIZE_T(m.ullAvailVirtual);
}

// Copies the values, so the caller's struct may go away afterwards; null returns to the host's
// figures.
ZRAPI void ZrSetMemoryStatus(const MEMORYSTATUSEX* status) {
    std::lock_guard<std::mutex> g(gStatusLock);
    gStatusSet = status != nullptr;
    if (status) gStatus = *status;
}
