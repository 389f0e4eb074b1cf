// Lines and paths of the plane path: the driver's own one-pixel line rasteriser with dashes,
// clipping, thickening and the 600x1200 mode.
#pragma once

#include "pdev.h"
#include "renderer.h"

// Dash state of one stroke, carried from segment to segment.
struct LINESTYLE {
    LONG index;      // current element of the style array
    LONG unitsLeft;  // units left in that element
    LONG unit;       // style unit in pixels; 0 not styled
    LONG phase;      // part of the unit already passed, in percent
};
static_assert(sizeof(LINESTYLE) == 16);

// Which members draw a line: the pen's tile bits replace the planes or are ORed into them.
enum : ULONG { LINE_REPLACE = 0, LINE_OR = 1 };

BOOL DrvStrokePathImpl(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* brushOrg,
                       LINEATTRS* pla, MIX mix);
BOOL DrvFillPathImpl(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* brushOrg, MIX mix,
                     FLONG options);
BOOL DrvStrokeAndFillPathImpl(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                              LINEATTRS* pla, BRUSHOBJ* pboFill, POINTL* brushOrg, MIX mix, FLONG options);
BOOL RasStrokePath3(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* brushOrg,
                    LINEATTRS* pla, MIX mix);

// A FIX 28.4 coordinate as a whole pixel, halves rounded up.
inline LONG FixToPixel(LONG v) { return ((v >> 3) + 1) >> 1; }
LONG TranslateCoordinatesForPOINTL(PDEV* pdev, POINTL* pt);

BOOL QelMyLineToComplexClip(PDEV* pdev, SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, RECTL* scratch, POINTL* p1,
                            POINTL* p2, LINEATTRS* pla, LINESTYLE* style, ULONG members);
BOOL QelMyLineTo(PDEV* pdev, SURFOBJ* pso, BRUSHOBJ* pbo, const RECTL* clip, POINTL* p1, POINTL* p2, LINEATTRS* pla,
                 LINESTYLE* style, ULONG members);
// Clips a segment to a rectangle with inclusive edges; FALSE when nothing remains.
BOOL QelMyLineTo_Check(const RECTL* rect, POINTL* p1, POINTL* p2);
void QelMyLineTo_Draw(PDEV* pdev, const POINTL* p1, const POINTL* p2, const REALIZEDBRUSH* rb, BOOL xMajor,
                      BOOL vertical, BOOL horizontal, BOOL reversed, LINEATTRS* pla, LINESTYLE* style, ULONG members);
