// 32-bit flat addresses of a 16-bit caller's memory.
//
// The 16-bit driver hands the conversion library 32-bit flat addresses inside its argument
// blocks. On this machine such an address is only reachable when the memory lies below 4 GiB, so
// callers (and the test host standing in for them) allocate it here. Each block is followed by an
// inaccessible guard page, so that a write running past the end of a caller's buffer faults at
// once instead of landing in a neighbour.
#pragma once

#include "zr/types.h"

// A zero-filled block of caller memory below 4 GiB, 16-byte aligned, ending within 15 bytes of
// its guard page. Returns its flat address, or 0 when no low memory is left (or bytes is 0).
ZRAPI DWORD ZrFlatAlloc(SIZE_T bytes);
// Releases a block of ZrFlatAlloc by its address; other addresses and 0 are ignored.
ZRAPI void ZrFlatFree(DWORD address);
// The one conversion from a 32-bit flat address to a pointer: 0 gives null.
ZRAPI void* ZrFlatToPointer(DWORD address);
// The flat address of a pointer below 4 GiB; 0 for null or for memory out of reach.
ZRAPI DWORD ZrPointerToFlat(const void* pointer);

#ifdef __cplusplus
namespace zr {
// Owner of one block of caller memory, for hosts and tests.
class FlatBlock {
public:
    explicit FlatBlock(SIZE_T bytes) : address_(ZrFlatAlloc(bytes)), size_(address_ ? bytes : 0) {}
    ~FlatBlock() { ZrFlatFree(address_); }
    FlatBlock(const FlatBlock&) = delete;
    FlatBlock& operator=(const FlatBlock&) = delete;
    FlatBlock(FlatBlock&& o) noexcept : address_(o.address_), size_(o.size_) { o.address_ = 0, o.size_ = 0; }
    DWORD address() const { return address_; }
    SIZE_T size() const { return size_; }
    BYTE* bytes() const { return static_cast<BYTE*>(ZrFlatToPointer(address_)); }
    explicit operator bool() const { return address_ != 0; }

private:
    DWORD address_;
    SIZE_T size_;
};
}  // namespace zr
#endif
