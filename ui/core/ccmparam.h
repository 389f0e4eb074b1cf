// The two colour-matching parameter blocks of the private DEVMODE (968/1224 and 1226/1482),
// filled when the document sheet is applied and handed to the colour module at print time.
#pragma once

#include "sheetcontext.h"

// Fills or clears both blocks of the context's private part: 1 on success or when the settings
// need no block, 0 when a source is missing or unreadable (that block's length is then 0).
INT SetCCMParam(SHEETCONTEXT* context);
// Both blocks from the colour-matching file beside this library.
INT SetCCMParam_Natural(SHEETCONTEXT* context);
// Both blocks from the hex-coded keys of the model's colour setting information file.
INT SetCCMParam_UserDefined(SHEETCONTEXT* context);
// Writes the check byte of the n bytes at position n.
void CCM_Digit_Make(BYTE* bytes, INT n);
