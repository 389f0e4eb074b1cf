// What the compression module stand-in offers tests beyond the maker's entry points: its call log.
// Resolve by name from the loaded module.
#pragma once

#include "zrmod/sqm.h"

// One line per call, "Name args -> result\n"; encoders appear as #serial (1, 2, ... in opening
// order), "?" for a handle the module does not know. Copies at most size - 1 bytes and a
// terminator; returns the whole log's length.
typedef DWORD (*PFN_ZrSqmReadCallLog)(char* buffer, DWORD size);
typedef void (*PFN_ZrSqmClearCallLog)(void);

extern "C" {
DWORD ZrSqmReadCallLog(char* buffer, DWORD size);
void ZrSqmClearCallLog(void);
}
