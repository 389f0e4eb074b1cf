// The renderer's private escapes: the codes the printer interface (and the print host in its
// place) sends on a printer DC to hand the renderer a job's information and colour data.
#pragma once

enum : unsigned {
    ESC_QEL_ANDBLT_ON = 10000,
    ESC_QEL_ANDBLT_OFF = 10001,
    ESC_QEL_JOBNAME = 11000,
    ESC_QEL_JOBNAME_WIDE = 11001,
    // Job information: the accounting id and user, then the document, user, computer, reception
    // time and port texts.
    ESC_QEL_JOBACCOUNT_ID = 11020,
    ESC_QEL_JOBACCOUNT_USER = 11021,
    ESC_QEL_JOBID = 11023,
    ESC_QEL_DOCUMENT_ANSI = 11024,
    ESC_QEL_USER_ANSI = 11025,
    ESC_QEL_DOCUMENT = 11030,
    ESC_QEL_USER = 11031,
    ESC_QEL_COMPUTER = 11032,
    ESC_QEL_RECEPTION_TIME = 11033,
    ESC_QEL_PORT = 11034,
    // Colour data: transforms 11040 + t (t = 0..3, 2 and 3 for a cover), density blocks 11044
    // (document) and 11045 (cover), and whether the job has a cover set.
    ESC_QEL_COLORDATA_FIRST = 11040,
    ESC_QEL_DENSITY_FIRST = 11044,
    ESC_QEL_DENSITY_SECOND = 11045,
    ESC_QEL_COVERMEDIA = 11046,
};
