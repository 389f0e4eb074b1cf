// Colour-table adjustment: per-channel gain and offset, optionally after an HSV saturation step.
#pragma once

#include "zr/types.h"

namespace zrva32 {

// Adjusts count entries (blue, green, red, reserved) of table into out. adjust: seven signed 16-bit
// values red gain, red offset, green gain, green offset, blue gain, blue offset, saturation change.
void AdjustPalette(const BYTE* table, DWORD count, const BYTE* adjust, BYTE* out);

}  // namespace zrva32
