// What the document events keep between the calls GDI makes on the printer DCs of a process:
// the remembered DEVMODE, the job-name dialog flags and one record per DC, and the checks of
// the PC environment made at the start of a document.
#pragma once

#include "uiglobals.h"
#include "zr/model/devmode.h"
#include "zrwin.h"

// One per printer DC, from its creation to its deletion: a zero-filled movable block, locked
// for its whole life.
struct HDC_DEVMODE {
    HDC hdc;
    ZXDEVMODE devmode;  // the DC's current DEVMODE
    INT sends;          // 0 until the job data went for the current document; then sends and pages
    INT success;        // 1 while the document's colour data is in order; 0 aborts the next page
    HDC_DEVMODE* next;
};

// dwDisplayJobDlg bits
constexpr DWORD JOBDLG_DOC_STARTED = 0x1;
constexpr DWORD JOBDLG_SHOWN_AT_START = 0x2;
constexpr DWORD JOBDLG_SHOWN_AT_RESET = 0x4;

// One set per process, shared by every DC of the process. The document events read and write
// it only while they hold the entry lock.
struct DOCEVENTSTATICS {
    ZXDEVMODE dmMerge;        // the last DEVMODE built at a create or reset, or a DC's at a start
    INT bJobName;             // the job-name dialog was shown for the current document
    INT bJobNameReload;       // the next job-name dialog starts from the saved job name
    DWORD dwDisplayJobDlg;    // JOBDLG_* bits
    INT bDisplayDialog;       // the dialog is due at the end of the current reset
    HDC_DEVMODE* lpHDC_DM;    // head of the DC records
    INT stPC2;                // sends counter of DCs without a record
    INT bCheckPP;             // the print-processor check is still to run in this process
};
extern DOCEVENTSTATICS gDocEvent;

// Appends a record with the DC and a copy of the DEVMODE; null (and no record) when memory runs
// out.
HDC_DEVMODE* CreateHDC_DEVMODE(HDC hdc, const ZXDEVMODE* devmode, HDC_DEVMODE** head);
// The first record of the DC, or null.
HDC_DEVMODE* CheckHDC_DEVMODE(HDC hdc, HDC_DEVMODE* const* head);
// Copies the DEVMODE into the DC's first record, if there is one.
void ResetHDC_DEVMODE(HDC hdc, const ZXDEVMODE* devmode, HDC_DEVMODE* const* head);
// Unlinks and frees the DC's first record, if there is one. Always 1.
INT DeleteHDC_DEVMODE(HDC hdc, HDC_DEVMODE** head);

// Warns the user when the free disk space or memory is below the limits the DEVMODE sets for
// its document kind. Always 1.
INT CheckPcEnv(const ZXDEVMODE* devmode);
// Free space of the spool directory's disk in MB (of the current directory's disk when the
// spool directory is not known); 0 when the space could not be read.
BOOL GetFreeHdd(DWORD* megabytes);
// Free physical memory and free page file in MB; 0 when a pointer is null.
BOOL GetFreeMem(DWORD* physical, DWORD* pageFile);

// The print-time job-name dialog on the DEVMODE: its ask-at-print option is cleared, and its job
// name is what the dialog leaves (at most 16 characters); with reload the dialog starts from the
// saved job name, else the saved name takes the current one.
void DisplayJobNameDialog(HDC hdc, ZXDEVMODE* devmode, INT reload);

// What GDI calls around the steps of printing on a DC of the printer: 1, or -1 when the
// document is aborted at its page start. The output is never filled.
ZX_EXPORT int DrvDocumentEvent(HANDLE hPrinter, HDC hdc, int iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut);
