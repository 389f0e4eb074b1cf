// Caller memory below 4 GiB, reachable through 32-bit flat addresses.
#include "zr/flat32.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <mutex>

namespace {

// Hands out memory whose address fits in a DWORD, each block in its own mapping with its data
// pushed up against a trailing guard page. The returned address is therefore usually not the
// mapping's start, so a locked map keeps base and length for the free call. The pointer
// conversions are plain casts that never consult that map.
struct Mapping {
    void* base;
    size_t length;
};

std::mutex g_lock;
std::map<DWORD, Mapping>& Blocks() {
    static std::map<DWORD, Mapping> blocks;
    return blocks;
}

size_t PageSize() {
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

constexpr uint64_t kFlatLimit = uint64_t{1} << 32;

}  // namespace

ZRAPI DWORD ZrFlatAlloc(SIZE_T bytes) {
    if (bytes == 0 || bytes > (SIZE_T{1} << 31)) return 0;
    const size_t page = PageSize();
    // Multiples of 16 keep the returned address 16-byte aligned, as the guard starts on a page
    // boundary.
    const size_t rounded = (bytes + 15) & ~size_t{15};
    const size_t dataPages = (rounded + page - 1) / page;
    const size_t length = (dataPages + 1) * page;
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (base == MAP_FAILED) return 0;
    const auto start = reinterpret_cast<uintptr_t>(base);
    if (start + length > kFlatLimit) {
        munmap(base, length);
        return 0;
    }
    BYTE* guard = static_cast<BYTE*>(base) + dataPages * page;
    mprotect(guard, page, PROT_NONE);
    // With 4096-byte pages, 20 bytes round to 32 and start at base + 4064, leaving 12 slack bytes
    // before the guard.
    const auto address = static_cast<DWORD>(reinterpret_cast<uintptr_t>(guard - rounded));
    std::lock_guard<std::mutex> hold(g_lock);
    Blocks()[address] = Mapping{base, length};
    return address;
}

ZRAPI void ZrFlatFree(DWORD address) {
    if (address == 0) return;
    Mapping m{};
    {
        std::lock_guard<std::mutex> hold(g_lock);
        auto it = Blocks().find(address);
        if (it == Blocks().end()) return;
        m = it->second;
        // Erased before unmapping, so a new block reusing this address cannot lose its record.
        Blocks().erase(it);
    }
    munmap(m.base, m.length);
}

ZRAPI void* ZrFlatToPointer(DWORD address) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(address));
}

ZRAPI DWORD ZrPointerToFlat(const void* pointer) {
    const auto value = reinterpret_cast<uintptr_t>(pointer);
    // Null also yields 0.
    if (value >= kFlatLimit) return 0;
    return static_cast<DWORD>(value);
}
