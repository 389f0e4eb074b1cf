// The library's own module, for loading companions from its own folder.
#pragma once

#include "zr/types.h"

namespace zrva32 {
void SetSelfModule(HINSTANCE instance);
HINSTANCE SelfModule();
}  // namespace zrva32
