// DEVINFO: graphics capabilities, default font, dither format and the device palette.
#include <algorithm>
#include <cstring>

#include "platform.h"
#include "renderer.h"

BOOL RasFillQlDevInfo(PDEV* p, ULONG size, DEVINFO* out) {
    DEVINFO di{};
    const ZXPRIVATEDM& pv = Priv(p);
    di.flGraphicsCaps = GCAPS_DITHERONREALIZE | GCAPS_MONO_DITHER | GCAPS_COLOR_DITHER | GCAPS_HALFTONE;
    bool plain = Layout(p) != 1 && Layout(p) != 2 && pv.Flag180 == 0 && !(pv.WmFlags & 1) &&
                 !(pv.FlagWord & FW_SpoolEMF);
    if (plain) di.flGraphicsCaps |= GCAPS_DONTJOURNAL;
    if (p->defaultFont[0]) {
        di.lfDefaultFont.lfCharSet = 1;
        for (int i = 0; i < 31 && p->defaultFont[i]; ++i) di.lfDefaultFont.lfFaceName[i] = p->defaultFont[i];
    }
    di.iDitherFormat = BMF_24BPP;
    di.cxDither = USHORT(p->monoCx);
    di.cyDither = USHORT(p->monoCy);
    HPALETTE pal = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    if (!pal) return FALSE;
    if (p->hPalette) EngDeletePalette(p->hPalette);
    p->hPalette = pal;
    di.hpalDefault = pal;
    if (out) std::memcpy(out, &di, std::min<ULONG>(size, kDevInfoSize));
    return TRUE;
}
