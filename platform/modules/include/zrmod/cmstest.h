// What the colour module stand-in offers tests beyond the maker's entry points: its call log, the
// blob behind a transform handle, and the scripted answer of the two conversions the renderers
// never call. Resolve them by name from the loaded module.
#pragma once

#include "zrmod/cms.h"

// One line per call, "Name args -> result\n"; transforms appear as #serial ("null" for none,
// "?" for a handle the module did not make). Copies at most size - 1 bytes and a terminator;
// returns the whole log's length.
typedef DWORD (*PFN_ZrCmsReadCallLog)(char* buffer, DWORD size);
typedef void (*PFN_ZrCmsClearCallLog)(void);
// The blob a live transform was made from; null for anything else.
typedef LPVOID (*PFN_ZrCmsTransformBlob)(HCOLORTRANSFORM transform);
// The serial number (1, 2, ... in creation order) of a live transform; 0 for anything else.
typedef DWORD (*PFN_ZrCmsTransformSerial)(HCOLORTRANSFORM transform);
// The value TranslateRGBBitmapBits and TranslateRGBBitmapToBinary return (0 at load).
typedef void (*PFN_ZrCmsSetRawResult)(DWORD result);

extern "C" {
DWORD ZrCmsReadCallLog(char* buffer, DWORD size);
void ZrCmsClearCallLog(void);
LPVOID ZrCmsTransformBlob(HCOLORTRANSFORM transform);
DWORD ZrCmsTransformSerial(HCOLORTRANSFORM transform);
void ZrCmsSetRawResult(DWORD result);
}
