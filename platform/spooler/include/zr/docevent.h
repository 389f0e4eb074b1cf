// Document events: the calls GDI makes into a printer's interface (its config file) around the
// steps of printing on one of its DCs, and their inputs.
#pragma once

#include "zr/gditypes.h"
#include "zr/types.h"

#define DOCUMENTEVENT_FIRST 1
#define DOCUMENTEVENT_CREATEDCPRE 1   // in: DOCEVENT_CREATEDCPRE; out: a DEVMODEW pointer
#define DOCUMENTEVENT_CREATEDCPOST 2  // in: pointer to the DEVMODEW pointer the DC was made with
#define DOCUMENTEVENT_RESETDCPRE 3    // in: pointer to the DEVMODEW pointer given to ResetDC
#define DOCUMENTEVENT_RESETDCPOST 4   // in: pointer to the DEVMODEW pointer the DC was reset with
#define DOCUMENTEVENT_STARTDOC 5      // in: pointer to the DOCINFOW pointer given to StartDoc
#define DOCUMENTEVENT_STARTDOCPRE 5
#define DOCUMENTEVENT_STARTPAGE 6     // in: none; DOCUMENTEVENT_FAILURE fails StartPage
#define DOCUMENTEVENT_ENDPAGE 7
#define DOCUMENTEVENT_ENDDOC 8
#define DOCUMENTEVENT_ENDDOCPRE 8
#define DOCUMENTEVENT_ABORTDOC 9
#define DOCUMENTEVENT_DELETEDC 10
#define DOCUMENTEVENT_ESCAPE 11       // in: DOCEVENT_ESCAPE; out: the escape's output buffer
#define DOCUMENTEVENT_ENDDOCPOST 12
#define DOCUMENTEVENT_STARTDOCPOST 13 // in: pointer to the spooler's job id (DWORD)
#define DOCUMENTEVENT_QUERYFILTER 14
#define DOCUMENTEVENT_LAST 15

#define DOCUMENTEVENT_SUCCESS 1
#define DOCUMENTEVENT_UNSUPPORTED 0
#define DOCUMENTEVENT_FAILURE (-1)

typedef struct _DOCEVENT_CREATEDCPRE {
    LPWSTR pszDriver;
    LPWSTR pszDevice;
    LPDEVMODEW pdm;  // the DC's own copy of the caller's DEVMODE (null: the printer's default)
    BOOL bIC;
} DOCEVENT_CREATEDCPRE, *PDOCEVENT_CREATEDCPRE;

typedef struct _DOCEVENT_ESCAPE {
    int iEscape;
    int cjInput;
    LPCVOID pvInData;
} DOCEVENT_ESCAPE, *PDOCEVENT_ESCAPE;

typedef int (*PFN_DrvDocumentEvent)(HANDLE hPrinter, HDC hdc, int iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                    PVOID pvOut);
