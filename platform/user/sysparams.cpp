// System-wide user-interface parameters the platform answers.
#include <algorithm>
#include <iterator>

#include "zr/error.h"
#include "zr/sysparams.h"

ZRAPI BOOL SystemParametersInfoW(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni) {
    (void)fWinIni;
    if (uiAction != SPI_GETICONTITLELOGFONT || !pvParam || uiParam != sizeof(LOGFONTW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The face and height of the system's standard 8-point interface font at 96 dpi.
    LOGFONTW lf{};
    lf.lfHeight = -11;
    lf.lfWeight = 400;
    const char16_t face[] = u"Tahoma";
    std::copy(std::begin(face), std::end(face), lf.lfFaceName);
    *static_cast<LOGFONTW*>(pvParam) = lf;
    return TRUE;
}
