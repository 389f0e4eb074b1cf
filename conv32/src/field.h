// Reading the 16-bit driver's parameter records: little-endian fields at fixed offsets, with
// 32-bit flat addresses for every pointer.
#pragma once

#include <cstring>

#include "zr/flat32.h"
#include "zr/types.h"

namespace zrva32 {

inline DWORD Get32(const BYTE* block, size_t offset) {
    DWORD v;
    std::memcpy(&v, block + offset, sizeof v);
    return v;
}
inline LONG GetLong(const BYTE* block, size_t offset) { return static_cast<LONG>(Get32(block, offset)); }
inline SHORT GetShort(const BYTE* block, size_t offset) {
    SHORT v;
    std::memcpy(&v, block + offset, sizeof v);
    return v;
}
inline WORD GetWord(const BYTE* block, size_t offset) { return static_cast<WORD>(GetShort(block, offset)); }
inline void Put32(BYTE* block, size_t offset, DWORD v) { std::memcpy(block + offset, &v, sizeof v); }

// The caller's memory behind a flat address.
inline BYTE* Flat(DWORD address) { return static_cast<BYTE*>(ZrFlatToPointer(address)); }
// The memory behind the flat address stored at offset of a record.
inline BYTE* FlatAt(const BYTE* block, size_t offset) { return Flat(Get32(block, offset)); }

// Shifts with a count outside 0-31 are given a meaning instead of being left undefined: a
// negative count shifts nothing, a count above 31 shifts as far as 31.
inline int ClampShift(LONG count) { return count < 0 ? 0 : (count > 31 ? 31 : static_cast<int>(count)); }
inline LONG ShiftRight(LONG v, LONG count) { return v >> ClampShift(count); }
inline LONG ShiftLeft(LONG v, LONG count) {
    return static_cast<LONG>(static_cast<DWORD>(v) << ClampShift(count));
}

// Remainder in 0..m-1 for any sign of v; a modulus of 0 (or below) gives phase 0.
inline LONG Phase(LONG v, LONG m) {
    if (m <= 0) return 0;
    const LONG r = v % m;
    return r < 0 ? r + m : r;
}

}  // namespace zrva32
