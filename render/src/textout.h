// Text output of the plane path: the glyphs of a string are gathered into a 1-bit mask and the
// mask is painted with the foreground brush.
#pragma once

#include "pdev.h"

// The plane-path side of DrvTextOut; banding-path and non-device calls go to the engine.
BOOL DrvTextOutImpl(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                    BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* brushOrg, MIX mix);
BOOL RasTextOut2(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                 BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* brushOrg, MIX mix);
// ORs the glyph pixels inside the clipped rectangle into the mask (mask coordinates, right and
// bottom exclusive).
BOOL CopyTextBmp4(const BYTE* glyphBits, const RECTL* clipped, SURFOBJ* mask, const RECTL* glyph);

extern const BYTE startmaskdata[8];
extern const BYTE lastmaskdata[8];
