// The kernel library's terminal-services call, for systems that have it.
#include "zr/wts.h"

extern "C" __attribute__((visibility("default"))) DWORD WTSGetActiveConsoleSessionId(void) {
    return ZrWtsGetActiveConsoleSessionId();
}
