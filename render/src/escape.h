// The escapes the renderer answers: the standard three and the private job, job-information
// and colour-data families the printer interface sends per job.
#pragma once

#include "pdev.h"

enum : ULONG {
    ESC_SETCOPYCOUNT = 17,
    ESC_QEL_ANDBLT_ON = 10000,
    ESC_QEL_ANDBLT_OFF = 10001,
    ESC_QEL_JOBNAME = 11000,
    ESC_QEL_JOBNAME_WIDE = 11001,
    ESC_QEL_JOBID = 11023,
    ESC_QEL_COLORDATA_FIRST = 11040,
    ESC_QEL_DENSITY_FIRST = 11044,
    ESC_QEL_DENSITY_SECOND = 11045,
    ESC_QEL_COVERMEDIA = 11046,
};

ULONG isSupported(ULONG code);
// The work of DrvEscape and DrvDrawEscape (the DDI entries hand their arguments on).
ULONG DrvEscapeImpl(SURFOBJ* pso, ULONG code, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
ULONG DrvDrawEscapeImpl(SURFOBJ* pso, ULONG code, CLIPOBJ* pco, RECTL* prcl, ULONG cjIn, PVOID pvIn);
