// What the compression module's timing stand-in offers the page benchmark besides the three JBIG
// entries it passes on: the time spent inside the real module. Resolve by name from the loaded
// module.
#pragma once

#include "zr/types.h"
#include "zrmod/sqm.h"

// Nanoseconds spent inside the real module's JBIG entries since the last reset, less the time
// the driver's output callback took while the module called it; and the number of calls.
typedef void (*PFN_ZrJbigTimerRead)(ULONGLONG* insideNs, ULONGLONG* calls);
// Sets both to 0 and empties the real module's call log.
typedef void (*PFN_ZrJbigTimerReset)(void);
// The header the driver handed to the last encoder it made since the process started; false when
// it made none.
typedef BOOL (*PFN_ZrJbigTimerLastHeader)(JBIG_BIH* header);

extern "C" {
void ZrJbigTimerRead(ULONGLONG* insideNs, ULONGLONG* calls);
void ZrJbigTimerReset(void);
BOOL ZrJbigTimerLastHeader(JBIG_BIH* header);
}
