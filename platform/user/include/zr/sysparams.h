// System-wide parameters of the user interface.
#pragma once

#include "zr/gditypes.h"
#include "zr/types.h"

#define SPI_GETICONTITLELOGFONT 0x001F

// SPI_GETICONTITLELOGFONT: pvParam receives the LOGFONTW of icon titles (uiParam its size), the
// font dialogs and sheets are drawn with. Other actions and a wrong size or null pvParam fail
// with ERROR_INVALID_PARAMETER.
ZRAPI BOOL SystemParametersInfoW(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni);
