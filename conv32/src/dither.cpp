/*
 * Converts the caller's packed dither record for the colour module; the matrices are not copied
 * and stay in the caller's memory.
 */
#include "dither.h"

namespace zrva32 {

DitherRecord NativeDitherRecord(const BYTE* record) {
    DitherRecord d{};
    d.mode = Get32(record, dither::kMode);
    for (int i = 0; i < 4; ++i) {
        const FlatDitherPlane p = FlatDitherPlane::Read(record, i);
        d.plane[i] = DitherPlane{p.width, p.height, p.xPhase, p.yPhase, p.rowSize, 0, const_cast<BYTE*>(p.matrix)};
    }
    return d;
}

}  // namespace zrva32
