// Property sheets and pages, and the common property-sheet UI that hosts a printer driver's
// sheet entry (INIT, GET_INFO_HEADER, the sheet itself, SET_RESULT, DESTROY).
//
// A sheet is a window whose pages are child dialogs made from their templates when first shown.
// Showing a page sends PSN_SETACTIVE, then WM_CHILDACTIVATE; leaving it sends PSN_KILLACTIVE (a
// nonzero DWLP_MSGRESULT keeps it). OK sends PSN_KILLACTIVE to the current page and PSN_APPLY to
// every page made so far; Cancel sends PSN_RESET to them. When the sheet closes its pages are
// destroyed and each page callback gets PSPCB_RELEASE.
#pragma once

#include <string>
#include <vector>

#include "zr/user.h"

// ---- Pages ----------------------------------------------------------------------------------
#define PSP_DEFAULT 0x00000000u
#define PSP_DLGINDIRECT 0x00000001u
#define PSP_USEHICON 0x00000002u
#define PSP_USEICONID 0x00000004u
#define PSP_USETITLE 0x00000008u
#define PSP_RTLREADING 0x00000010u
#define PSP_HASHELP 0x00000020u
#define PSP_USEREFPARENT 0x00000040u
#define PSP_USECALLBACK 0x00000080u
#define PSP_PREMATURE 0x00000400u
#define PSPCB_ADDREF 0
#define PSPCB_RELEASE 1
#define PSPCB_CREATE 2

struct _PSP;
typedef struct _PSP* HPROPSHEETPAGE;
struct _PROPSHEETPAGEW;
typedef UINT (*LPFNPSPCALLBACKW)(HWND hwnd, UINT uMsg, struct _PROPSHEETPAGEW* ppsp);

typedef struct _PROPSHEETPAGEW {
    DWORD dwSize;
    DWORD dwFlags;
    HINSTANCE hInstance;
    union {
        LPCWSTR pszTemplate;
        LPCDLGTEMPLATEW pResource;
    };
    union {
        HICON hIcon;
        LPCWSTR pszIcon;
    };
    LPCWSTR pszTitle;
    DLGPROC pfnDlgProc;
    LPARAM lParam;
    LPFNPSPCALLBACKW pfnCallback;
    UINT* pcRefParent;
} PROPSHEETPAGEW, *LPPROPSHEETPAGEW;
typedef const PROPSHEETPAGEW* LPCPROPSHEETPAGEW;

// Copies dwSize bytes of the record (a caller's own data after it included); the page's
// WM_INITDIALOG gets the copy. PSPCB_ADDREF goes to the callback here.
ZRAPI HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW constPropSheetPagePointer);
// A page never added to a sheet: PSPCB_RELEASE and free.
ZRAPI BOOL DestroyPropertySheetPage(HPROPSHEETPAGE hPSPage);

// ---- Sheet messages and notifications -------------------------------------------------------
#define PSN_FIRST ((UINT)(0u - 200))
#define PSN_SETACTIVE ((UINT)(PSN_FIRST - 0))
#define PSN_KILLACTIVE ((UINT)(PSN_FIRST - 1))
#define PSN_APPLY ((UINT)(PSN_FIRST - 2))
#define PSN_RESET ((UINT)(PSN_FIRST - 3))
#define PSN_HELP ((UINT)(PSN_FIRST - 5))
#define PSN_QUERYCANCEL ((UINT)(PSN_FIRST - 9))
#define PSNRET_NOERROR 0
#define PSNRET_INVALID 1
#define PSNRET_INVALID_NOCHANGEPAGE 2
typedef struct _PSHNOTIFY {
    NMHDR hdr;
    LPARAM lParam;
} PSHNOTIFY, *LPPSHNOTIFY;

#define PSM_SETCURSEL (WM_USER + 101)
#define PSM_REMOVEPAGE (WM_USER + 102)
#define PSM_ADDPAGE (WM_USER + 103)
#define PSM_CHANGED (WM_USER + 104)
#define PSM_RESTARTWINDOWS (WM_USER + 105)
#define PSM_REBOOTSYSTEM (WM_USER + 106)
#define PSM_CANCELTOCLOSE (WM_USER + 107)
#define PSM_QUERYSIBLINGS (WM_USER + 108)
#define PSM_UNCHANGED (WM_USER + 109)
#define PSM_APPLY (WM_USER + 110)
#define PSM_PRESSBUTTON (WM_USER + 113)
#define PSM_GETCURRENTPAGEHWND (WM_USER + 118)
#define PSM_GETTABCONTROL (WM_USER + 116)
#define PSBTN_BACK 0
#define PSBTN_NEXT 1
#define PSBTN_FINISH 2
#define PSBTN_OK 3
#define PSBTN_APPLYNOW 4
#define PSBTN_CANCEL 5
#define PSBTN_HELP 6

// ---- Common property-sheet UI ---------------------------------------------------------------
#define PROPSHEETUI_REASON_INIT 0
#define PROPSHEETUI_REASON_GET_INFO_HEADER 1
#define PROPSHEETUI_REASON_DESTROY 2
#define PROPSHEETUI_REASON_SET_RESULT 3
#define PROPSHEETUI_REASON_GET_ICON 4
#define PROPSHEETUI_INFO_VERSION 0x0100
#define CPSFUNC_ADD_HPROPSHEETPAGE 0
#define CPSFUNC_ADD_PROPSHEETPAGEW 1
#define CPSFUNC_DELETE_HCOMPROPSHEET 6
#define CPSFUNC_SET_HSTARTPAGE 7
#define CPSFUNC_GET_PAGECOUNT 8
#define CPSFUNC_SET_RESULT 9
#define CPSUI_CANCEL 0
#define CPSUI_OK 1
#define CPSUI_RESTARTWINDOWS 2
#define CPSUI_REBOOTSYSTEM 3
#define ERR_CPSUI_GETLASTERROR (-1)
#define PSUIHDRF_OBSOLETE 0x0001
#define PSUIHDRF_NOAPPLYNOW 0x0002
#define PSUIHDRF_PROPTITLE 0x0004
#define PSUIHDRF_USEHICON 0x0008
#define PSUIHDRF_DEFTITLE 0x0010
#define PSUIHDRF_EXACT_PTITLE 0x0020

typedef LONG_PTR (*PFNCOMPROPSHEET)(HANDLE hComPropSheet, UINT Function, LPARAM lParam1, LPARAM lParam2);

typedef struct _PROPSHEETUI_INFO {
    WORD cbSize;
    WORD Version;
    WORD Flags;
    WORD Reason;
    HANDLE hComPropSheet;
    PFNCOMPROPSHEET pfnComPropSheet;
    LPARAM lParamInit;
    ULONG_PTR UserData;
    ULONG_PTR Result;
} PROPSHEETUI_INFO, *PPROPSHEETUI_INFO;

typedef struct _PROPSHEETUI_INFO_HEADER {
    WORD cbSize;
    WORD Flags;
    LPWSTR pTitle;
    HWND hWndParent;
    HINSTANCE hInst;
    union {
        HICON hIcon;
        ULONG_PTR IconID;
    };
} PROPSHEETUI_INFO_HEADER, *PPROPSHEETUI_INFO_HEADER;

typedef struct _SETRESULT_INFO {
    WORD cbSize;
    WORD wReserved;
    HANDLE hSetResult;
    LRESULT Result;
} SETRESULT_INFO, *PSETRESULT_INFO;

typedef LONG (*PFNPROPSHEETUI)(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);

#ifdef __cplusplus
// What one run of a driver's sheet entry gave the host.
struct ZrPropSheetRun {
    LONG initResult = 0;
    LONG headerResult = 0;
    LONG setResultResult = 0;
    LONG destroyResult = 0;
    WORD headerFlags = 0;
    std::u16string title;           // the header's title
    HINSTANCE headerInstance = nullptr;
    ULONG_PTR iconId = 0;
    int pages = 0;                  // pages the entry added
    LRESULT sheetResult = CPSUI_CANCEL;  // what the user's closing of the sheet gave
    std::vector<LRESULT> driverResults;  // results the entry told with CPSFUNC_SET_RESULT
    std::vector<std::string> events;     // reasons and callbacks in order
};

// Runs the entry as the common property-sheet UI does. The sheet window's caption is the
// header's title; the script registered for it (ZrOnDialog) drives the sheet with
// ZrSheetSelect / ZrSheetButton and the pages' controls. A script that returns without closing
// the sheet cancels it. With INIT failing (result below 1) the sheet is not shown and only
// DESTROY follows.
ZrPropSheetRun ZrRunPropSheetUI(PFNPROPSHEETUI entry, LPARAM lParamInit, HWND parent);

// Sheet-level user actions (false when refused: no such page, a page kept the focus, ...).
bool ZrSheetSelect(HWND sheet, int index);
bool ZrSheetButton(HWND sheet, int button);  // PSBTN_OK, PSBTN_APPLYNOW, PSBTN_CANCEL, PSBTN_HELP
HWND ZrSheetPage(HWND sheet, int index);      // the page's dialog, null until it was shown
int ZrSheetCurrent(HWND sheet);
bool ZrSheetApplyEnabled(HWND sheet);
#endif
