// What the colour module's timing stand-in offers the page benchmark besides the seven entries it
// passes on: the time spent inside the real module. Resolve by name from the loaded module.
#pragma once

#include "zr/types.h"

// Nanoseconds spent inside the real module's entries since the last reset, and the number of calls.
typedef void (*PFN_ZrCmsTimerRead)(ULONGLONG* insideNs, ULONGLONG* calls);
// Sets both to 0 and empties the real module's call log.
typedef void (*PFN_ZrCmsTimerReset)(void);

extern "C" {
void ZrCmsTimerRead(ULONGLONG* insideNs, ULONGLONG* calls);
void ZrCmsTimerReset(void);
}
