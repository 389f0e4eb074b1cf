// The functions KERNEL32.DLL answers through GetProcAddress.
#pragma once

#include "zr/modules.h"

namespace zr::kernel32 {

// The platform function exported under the name, or null (ordinals are not exported).
FARPROC Find(LPCSTR name);

}  // namespace zr::kernel32
