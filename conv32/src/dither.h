// The dither record as the 16-bit driver passes it (116 bytes, matrix addresses as 32-bit flat
// addresses), and its conversion into the colour module's record.
#pragma once

#include "field.h"
#include "zrmod/cms.h"

namespace zrva32 {

namespace dither {
constexpr size_t kMode = 0, kPlane = 4, kPlaneSize = 28, kBytes = 116;
constexpr size_t kWidth = 0, kHeight = 4, kXPhase = 8, kYPhase = 12, kRowSize = 16, kMatrix = 24;
static_assert(kPlane + 4 * kPlaneSize == kBytes && kMatrix + 4 == kPlaneSize);
}  // namespace dither

struct FlatDitherPlane {
    DWORD width, height, xPhase, yPhase, rowSize;
    const BYTE* matrix;
    static FlatDitherPlane Read(const BYTE* record, int i) {
        const BYTE* p = record + dither::kPlane + dither::kPlaneSize * i;
        return {Get32(p, dither::kWidth),  Get32(p, dither::kHeight),  Get32(p, dither::kXPhase),
                Get32(p, dither::kYPhase), Get32(p, dither::kRowSize), FlatAt(p, dither::kMatrix)};
    }
};

// Writes the phases of plane i into the caller's record.
inline void SetDitherPhases(BYTE* record, int i, DWORD xPhase, DWORD yPhase) {
    BYTE* p = record + dither::kPlane + dither::kPlaneSize * i;
    Put32(p, dither::kXPhase, xPhase);
    Put32(p, dither::kYPhase, yPhase);
}

// The colour module's record with the same values.
DitherRecord NativeDitherRecord(const BYTE* record);

}  // namespace zrva32
