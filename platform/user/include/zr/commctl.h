// Common controls: up-down, trackbar and list view (report view), with their notifications.
#pragma once

#include "zr/user.h"

// The definitions below need WM_USER, NMHDR and POINT from user.h, and user.h includes this header
// as its last step. With the once-guards, either header can come first and those names still exist
// before they are used here.
#define UPDOWN_CLASSW u"msctls_updown32"
#define TRACKBAR_CLASSW u"msctls_trackbar32"
#define WC_LISTVIEWW u"SysListView32"

// Generic notifications.
#define NM_FIRST 0u
// The subtraction wraps in unsigned arithmetic: 0u - 2 is 0xFFFFFFFE. NMHDR.code is a UINT as
// well, so compare the two without converting to a signed or wider type.
#define NM_CLICK ((UINT)(NM_FIRST - 2))
#define NM_DBLCLK ((UINT)(NM_FIRST - 3))
#define NM_RETURN ((UINT)(NM_FIRST - 4))
#define NM_RCLICK ((UINT)(NM_FIRST - 5))
#define NM_SETFOCUS ((UINT)(NM_FIRST - 7))
#define NM_KILLFOCUS ((UINT)(NM_FIRST - 8))

// ---- Up-down --------------------------------------------------------------------------------
#define UDS_WRAP 0x0001u
#define UDS_SETBUDDYINT 0x0002u
#define UDS_ALIGNRIGHT 0x0004u
#define UDS_ALIGNLEFT 0x0008u
#define UDS_AUTOBUDDY 0x0010u
#define UDS_ARROWKEYS 0x0020u
#define UDS_HORZ 0x0040u
#define UDS_NOTHOUSANDS 0x0080u
// Control messages are private to their class and reuse numbers: WM_USER + 101 is also
// PSM_SETCURSEL in propsheet.h. Sending one to the wrong kind of window asks for something else.
#define UDM_SETRANGE (WM_USER + 101)
#define UDM_GETRANGE (WM_USER + 102)
#define UDM_SETPOS (WM_USER + 103)
#define UDM_GETPOS (WM_USER + 104)
#define UDM_SETBUDDY (WM_USER + 105)
#define UDM_GETBUDDY (WM_USER + 106)
#define UDM_SETACCEL (WM_USER + 107)
#define UDM_SETBASE (WM_USER + 109)
#define UDM_SETRANGE32 (WM_USER + 111)
#define UDM_GETRANGE32 (WM_USER + 112)
#define UDM_SETPOS32 (WM_USER + 113)
#define UDM_GETPOS32 (WM_USER + 114)
#define UDN_FIRST ((UINT)(0u - 721))
#define UDN_DELTAPOS ((UINT)(UDN_FIRST - 1))
// hdr must stay first: WM_NOTIFY carries one pointer, read as NMHDR to learn the code and then
// cast to the fuller record.
typedef struct _NM_UPDOWN {
    NMHDR hdr;
    int iPos;
    int iDelta;
} NMUPDOWN, *LPNMUPDOWN;

// ---- Trackbar -------------------------------------------------------------------------------
#define TBS_AUTOTICKS 0x0001u
#define TBS_VERT 0x0002u
// Zero, so it cannot be tested with a bitwise and; a trackbar is horizontal when TBS_VERT is
// absent.
#define TBS_HORZ 0x0000u
#define TBS_NOTICKS 0x0010u
#define TBM_GETPOS (WM_USER)
#define TBM_GETRANGEMIN (WM_USER + 1)
#define TBM_GETRANGEMAX (WM_USER + 2)
#define TBM_SETTIC (WM_USER + 4)
#define TBM_SETPOS (WM_USER + 5)
#define TBM_SETRANGE (WM_USER + 6)
#define TBM_SETRANGEMIN (WM_USER + 7)
#define TBM_SETRANGEMAX (WM_USER + 8)
#define TBM_CLEARTICS (WM_USER + 9)
#define TBM_SETTICFREQ (WM_USER + 20)
#define TBM_SETPAGESIZE (WM_USER + 21)
#define TBM_GETPAGESIZE (WM_USER + 22)
#define TBM_SETLINESIZE (WM_USER + 23)
#define TBM_GETLINESIZE (WM_USER + 24)
// These codes have the same values as SB_LINEUP to SB_ENDSCROLL in user.h, so one WM_HSCROLL or
// WM_VSCROLL handler can serve trackbars and scroll bars.
#define TB_LINEUP 0
#define TB_LINEDOWN 1
#define TB_PAGEUP 2
#define TB_PAGEDOWN 3
#define TB_THUMBPOSITION 4
#define TB_THUMBTRACK 5
#define TB_TOP 6
#define TB_BOTTOM 7
#define TB_ENDTRACK 8

// ---- List view ------------------------------------------------------------------------------
#define LVS_ICON 0x0000u
#define LVS_REPORT 0x0001u
#define LVS_SMALLICON 0x0002u
#define LVS_LIST 0x0003u
// The view is a two-bit number, not a set of flags. LVS_LIST (3) also contains the LVS_REPORT bit
// (1), so mask first and compare the result for equality.
#define LVS_TYPEMASK 0x0003u
#define LVS_SINGLESEL 0x0004u
#define LVS_SHOWSELALWAYS 0x0008u
#define LVS_NOSORTHEADER 0x8000u
// These go through LVM_SETEXTENDEDLISTVIEWSTYLE, not the window's extended style, where the same
// bits differ in meaning: 0x20 there is WS_EX_TRANSPARENT.
#define LVS_EX_GRIDLINES 0x00000001u
#define LVS_EX_CHECKBOXES 0x00000004u
#define LVS_EX_FULLROWSELECT 0x00000020u
#define LVIF_TEXT 0x0001u
#define LVIF_IMAGE 0x0002u
#define LVIF_PARAM 0x0004u
#define LVIF_STATE 0x0008u
#define LVIS_FOCUSED 0x0001u
#define LVIS_SELECTED 0x0002u
// A four-bit image index in bits 12 to 15, not a flag: index 2 is stored as 0x2000, so shift right
// by 12 to read it.
#define LVIS_STATEIMAGEMASK 0xF000u
#define LVNI_ALL 0x0000u
#define LVNI_FOCUSED 0x0001u
#define LVNI_SELECTED 0x0002u
#define LVCF_FMT 0x0001u
#define LVCF_WIDTH 0x0002u
#define LVCF_TEXT 0x0004u
#define LVCF_SUBITEM 0x0008u
#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
#define LVM_FIRST 0x1000u
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_DELETECOLUMN (LVM_FIRST + 28)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)
#define LVM_GETITEMW (LVM_FIRST + 75)
#define LVM_SETITEMW (LVM_FIRST + 76)
#define LVM_INSERTITEMW (LVM_FIRST + 77)
#define LVM_INSERTCOLUMNW (LVM_FIRST + 97)
#define LVM_GETITEMTEXTW (LVM_FIRST + 115)
#define LVM_SETITEMTEXTW (LVM_FIRST + 116)
#define LVN_FIRST ((UINT)(0u - 100))
#define LVN_ITEMCHANGING ((UINT)(LVN_FIRST - 0))
#define LVN_ITEMCHANGED ((UINT)(LVN_FIRST - 1))

// mask says which of the other fields count, and stateMask which bits of state do. When text is
// fetched, pszText is the caller's buffer and cchTextMax its capacity in characters.
typedef struct tagLVITEMW {
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
    int iIndent;
} LVITEMW, *LPLVITEMW;

typedef struct tagLVCOLUMNW {
    UINT mask;
    int fmt;
    int cx;
    LPWSTR pszText;
    int cchTextMax;
    int iSubItem;
} LVCOLUMNW, *LPLVCOLUMNW;

typedef struct tagNMLISTVIEW {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
} NMLISTVIEW, *LPNMLISTVIEW;

// Repeats the fields of NMLISTVIEW in the same order and adds uKeyFlags at the end, so code
// reading the common part through either type finds the same offsets.
typedef struct tagNMITEMACTIVATE {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
    UINT uKeyFlags;
} NMITEMACTIVATE, *LPNMITEMACTIVATE;

typedef struct tagINITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
} INITCOMMONCONTROLSEX, *LPINITCOMMONCONTROLSEX;
ZRAPI void InitCommonControls(void);
ZRAPI BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce);
