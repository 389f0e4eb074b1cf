// The functions KERNEL32.DLL answers through GetProcAddress.
#pragma once

#include "zr/modules.h"

namespace zr::kernel32 {

// The platform function exported under the name, or null (ordinals are not exported). The
// terminal-services calls are there only on a system that has terminal services.
FARPROC Find(LPCSTR name, bool terminalServices);

}  // namespace zr::kernel32
