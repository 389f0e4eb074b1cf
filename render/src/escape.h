// The escapes the renderer answers: the standard three and the private job, job-information
// and colour-data families the printer interface sends per job.
#pragma once

#include "pdev.h"
#include "zr/qelescape.h"

enum : ULONG {
    ESC_SETCOPYCOUNT = 17,
};

ULONG isSupported(ULONG code);
// The work of DrvEscape and DrvDrawEscape (the DDI entries hand their arguments on).
ULONG DrvEscapeImpl(SURFOBJ* pso, ULONG code, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
ULONG DrvDrawEscapeImpl(SURFOBJ* pso, ULONG code, CLIPOBJ* pco, RECTL* prcl, ULONG cjIn, PVOID pvIn);
