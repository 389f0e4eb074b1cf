// Headless window manager: classes, windows, messages, dialogs from DLGTEMPLATE(EX) resources,
// the standard controls as state machines, message boxes and common dialogs answered from the
// test's script (zr/testuser.h).
//
// Windows live in one process-wide tree; every call is synchronous in the caller's thread
// (SendMessageW calls the window procedure directly). Posted messages go to the queue of the
// thread that created the window; GetMessageW waits for one (or for a timer that is due).
// Geometry has no non-client area: a window's client rectangle is its whole rectangle.
// Dialog units use the built-in font's base units (6 x 13 pixels).
#pragma once

#include "zr/types.h"

// Window-manager error codes.
#ifndef ERROR_TLW_WITH_WSCHILD
#define ERROR_TLW_WITH_WSCHILD 1406L
// The whole group hangs on the one guard name above, so a header that defines that name earlier
// has to supply these codes too.
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_CLASS_HAS_WINDOWS 1412L
#define ERROR_INVALID_INDEX 1413L
#define ERROR_CONTROL_ID_NOT_FOUND 1421L
#endif

// A window procedure returns the message's result itself. A dialog procedure, by contrast, mostly
// returns whether it handled the message and leaves the actual result in DWLP_MSGRESULT.
typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);
// Returning FALSE from the callback ends the enumeration early.
typedef BOOL (*WNDENUMPROC)(HWND, LPARAM);
typedef void (*TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

// The step through DWORD stops sign extension when the target is 64 bits wide: a high word of
// 0x8000 with a low word of 0 gives 0x80000000, not 0xFFFFFFFF80000000.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKELRESULT(l, h) ((LRESULT)(DWORD)MAKELONG(l, h))
// Coordinates may be negative, and the cast to short restores the sign: a low word of 0xFFF6
// becomes -10, where plain LOWORD would give 65526.
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))

// ---- Messages -------------------------------------------------------------------------------
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_SHOWWINDOW 0x0018
#define WM_DEVMODECHANGE 0x001B
#define WM_SETCURSOR 0x0020
#define WM_CHILDACTIVATE 0x0022
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_DELETEITEM 0x002D
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_QUERYNEWPALETTE 0x030F
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NOTIFY 0x004E
#define WM_HELP 0x0053
#define WM_CONTEXTMENU 0x007B
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCPAINT 0x0085
#define WM_GETDLGCODE 0x0087
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
// From here up to WM_APP the numbers belong to the window class. DM_GETDEFID and TBM_GETPOS are
// both 0x0400, so the receiver's class decides what the message means.
#define WM_USER 0x0400
#define WM_APP 0x8000

// ---- Styles ---------------------------------------------------------------------------------
#define WS_OVERLAPPED 0x00000000u
// This is the sign bit of a 32-bit style. Kept in a LONG, as in CREATESTRUCTW, a popup's style is
// negative, so test the bit rather than comparing magnitudes.
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
// Two bits, WS_BORDER and WS_DLGFRAME together. A window with just a border gives a nonzero result
// when masked with this, so compare the masked value with WS_CAPTION itself.
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
// Extended styles live in a word of their own and reuse the bits of the plain ones: 0x00010000 is
// WS_TABSTOP in GWL_STYLE but WS_EX_CONTROLPARENT in GWL_EXSTYLE.
#define WS_EX_DLGMODALFRAME 0x00000001u
#define WS_EX_NOPARENTNOTIFY 0x00000004u
#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_TRANSPARENT 0x00000020u
#define WS_EX_CONTEXTHELP 0x00000400u
#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_EX_STATICEDGE 0x00020000u
#define WS_EX_CONTROLPARENT 0x00010000u

#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define CS_DBLCLKS 0x0008u
#define CS_OWNDC 0x0020u
#define CS_PARENTDC 0x0080u
#define CS_GLOBALCLASS 0x4000u

// The smallest int, -2147483648, used as a marker. Check for it before doing arithmetic on a
// position or size, since adding to it yields a plausible but meaningless number.
#define CW_USEDEFAULT ((int)0x80000000)
#define HWND_DESKTOP ((HWND)0)
#define HWND_TOP ((HWND)0)
// This and the values around it are markers for the hWndInsertAfter argument of SetWindowPos, not
// windows. HWND_TOP is null, so null there means the top of the order, not a missing argument.
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)-1)
#define HWND_NOTOPMOST ((HWND)-2)

// ---- Window words ---------------------------------------------------------------------------
#define GWLP_WNDPROC (-4)
// Negative indexes name built-in window values, while indexes from 0 upwards are byte offsets into
// the extra bytes that the class reserved with cbWndExtra.
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
#define GWL_ID GWLP_ID
#define GWL_USERDATA GWLP_USERDATA
#define GWL_WNDPROC GWLP_WNDPROC
#define DWLP_MSGRESULT 0
// The dialog slots are byte offsets, each following the one before. With 8-byte pointers they are
// 0, 8 and 16, and DLGWINDOWEXTRA is 24, so use the names rather than fixed numbers.
#define DWLP_DLGPROC ((int)sizeof(LRESULT))
#define DWLP_USER ((int)(DWLP_DLGPROC + sizeof(DLGPROC)))
// The older names map to the pointer-sized offsets, so DWL_USER is 16 with 8-byte pointers. A
// pointer stored there needs the LongPtr functions.
#define DWL_MSGRESULT DWLP_MSGRESULT
#define DWL_USER DWLP_USER
// A window class that uses DefDlgProcW has to reserve at least this many bytes in cbWndExtra; its
// own data starts after them.
#define DLGWINDOWEXTRA ((int)(DWLP_USER + sizeof(LONG_PTR)))

// ---- Show, position, metrics ----------------------------------------------------------------
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOW 5
#define SW_SHOWNA 8
// The SWP_NO flags switch arguments off: with SWP_NOSIZE the cx and cy of SetWindowPos are
// ignored, and with SWP_NOMOVE so are X and Y.
#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOREDRAW 0x0008u
#define SWP_NOACTIVATE 0x0010u
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_REMOTESESSION 0x1000

// ---- Dialog ---------------------------------------------------------------------------------
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDCLOSE 8
#define IDHELP 9
#define IDTRYAGAIN 10
#define IDCONTINUE 11
#define DS_ABSALIGN 0x01u
#define DS_SYSMODAL 0x02u
#define DS_LOCALEDIT 0x20u
#define DS_SETFONT 0x40u
#define DS_MODALFRAME 0x80u
#define DS_NOIDLEMSG 0x100u
#define DS_SETFOREGROUND 0x200u
#define DS_3DLOOK 0x0004u
#define DS_FIXEDSYS 0x0008u
#define DS_CONTROL 0x0400u
#define DS_CENTER 0x0800u
#define DS_CONTEXTHELP 0x2000u
// Both bits have to be set, so compare (style & DS_SHELLFONT) with DS_SHELLFONT. A template with
// DS_SETFONT alone, 0x40, would pass a simple nonzero test against 0x48.
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
// Stands in the high word of the DM_GETDEFID reply, with the button's id in the low word: id 1
// comes back as 0x534B0001. A reply of 0 means there is no default button.
#define DC_HASDEFID 0x534B
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
// Same value as DLGC_WANTALLKEYS, so a reply with this bit cannot tell the two apart.
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// The template records as the resource compiler writes them (2-byte aligned, packed).
#pragma pack(push, 2)
typedef struct {
    // The fields add up to 18 bytes. Without the 2-byte packing the DWORD members would round the
    // size up to 20, and whatever follows the header in the resource would be read two bytes late.
    DWORD style;
    DWORD dwExtendedStyle;
    // The number of DLGITEMTEMPLATE records that follow. Between the fixed part and the first of
    // them lie the variable-length menu, class, title and optional font.
    WORD cdit;
    short x;
    short y;
    short cx;
    short cy;
} DLGTEMPLATE;
typedef struct {
    DWORD style;
    DWORD dwExtendedStyle;
    short x;
    short y;
    short cx;
    short cy;
    WORD id;
} DLGITEMTEMPLATE;
#pragma pack(pop)
// Holds the in-memory layout to the resource format. If a field or the packing changes, the build
// stops here instead of dialogs being misread at run time.
static_assert(sizeof(DLGTEMPLATE) == 18 && sizeof(DLGITEMTEMPLATE) == 18);
typedef const DLGTEMPLATE* LPCDLGTEMPLATEW;
typedef DLGTEMPLATE* LPDLGTEMPLATEW;

// ---- Buttons --------------------------------------------------------------------------------
#define BS_PUSHBUTTON 0x0000u
// The button kinds are numbers in the low four bits, not flags. BS_AUTOCHECKBOX (3) and
// BS_AUTORADIOBUTTON (9) also have this bit set, so mask with BS_TYPEMASK and compare for
// equality.
#define BS_DEFPUSHBUTTON 0x0001u
#define BS_CHECKBOX 0x0002u
#define BS_AUTOCHECKBOX 0x0003u
#define BS_RADIOBUTTON 0x0004u
#define BS_3STATE 0x0005u
#define BS_AUTO3STATE 0x0006u
#define BS_GROUPBOX 0x0007u
#define BS_USERBUTTON 0x0008u
#define BS_AUTORADIOBUTTON 0x0009u
#define BS_OWNERDRAW 0x000Bu
#define BS_TYPEMASK 0x000Fu
#define BS_LEFTTEXT 0x0020u
#define BS_BITMAP 0x0080u
#define BS_NOTIFY 0x4000u
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002
// BM_GETSTATE combines this and BST_FOCUS with the check state. A checked button that has the
// focus reports 0x0009; mask with 3 to get the check state, 1.
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#define BM_GETIMAGE 0x00F6
#define BM_SETIMAGE 0x00F7
// Zero is also the high word of WM_COMMAND when a menu item is chosen, and it equals STN_CLICKED.
// A control's notification is told apart by the window handle in lParam, which is null for a menu.
#define BN_CLICKED 0
#define BN_DOUBLECLICKED 5
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7

// ---- Edit -----------------------------------------------------------------------------------
#define ES_LEFT 0x0000u
#define ES_CENTER 0x0001u
#define ES_RIGHT 0x0002u
#define ES_MULTILINE 0x0004u
#define ES_UPPERCASE 0x0008u
#define ES_LOWERCASE 0x0010u
#define ES_PASSWORD 0x0020u
#define ES_AUTOVSCROLL 0x0040u
#define ES_AUTOHSCROLL 0x0080u
#define ES_NOHIDESEL 0x0100u
#define ES_READONLY 0x0800u
#define ES_WANTRETURN 0x1000u
#define ES_NUMBER 0x2000u
#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_GETMODIFY 0x00B8
#define EM_SETMODIFY 0x00B9
#define EM_GETLINECOUNT 0x00BA
#define EM_REPLACESEL 0x00C2
#define EM_LIMITTEXT 0x00C5
// An alias of EM_LIMITTEXT, so a switch can hold a case label for one of the two names but not
// both.
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_CANUNDO 0x00C6
#define EM_SETREADONLY 0x00CF
#define EM_GETLIMITTEXT 0x00D5
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_ERRSPACE 0x0500
#define EN_MAXTEXT 0x0501

// ---- Static ---------------------------------------------------------------------------------
#define SS_LEFT 0x0000u
#define SS_CENTER 0x0001u
#define SS_RIGHT 0x0002u
#define SS_ICON 0x0003u
#define SS_BLACKRECT 0x0004u
#define SS_WHITERECT 0x0006u
#define SS_BLACKFRAME 0x0007u
#define SS_OWNERDRAW 0x000Du
#define SS_BITMAP 0x000Eu
#define SS_ETCHEDFRAME 0x0012u
// The low five bits hold one number naming the kind of static. SS_ICON (3) contains the bits of
// both SS_CENTER and SS_RIGHT, so compare the masked value as a whole.
#define SS_TYPEMASK 0x001Fu
#define SS_NOTIFY 0x0100u
#define SS_SUNKEN 0x1000u
#define STM_SETICON 0x0170
#define STM_GETICON 0x0171
#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173
#define STN_CLICKED 0

// ---- List box -------------------------------------------------------------------------------
#define LBS_NOTIFY 0x0001u
#define LBS_SORT 0x0002u
#define LBS_NOREDRAW 0x0004u
#define LBS_MULTIPLESEL 0x0008u
#define LBS_OWNERDRAWFIXED 0x0010u
#define LBS_HASSTRINGS 0x0040u
#define LBS_NOINTEGRALHEIGHT 0x0100u
#define LBS_EXTENDEDSEL 0x0800u
// Combines LBS_NOTIFY and LBS_SORT with the window styles WS_VSCROLL and WS_BORDER: 0x1 + 0x2 +
// 0x00200000 + 0x00800000.
#define LBS_STANDARD 0x00A00003u
// Error replies share the range of ordinary results. An item whose stored data is -1 gives the
// same LB_GETITEMDATA answer as a bad index, so check the index separately when -1 is a possible
// value.
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETSEL 0x0185
// For single-selection lists; a list with LBS_MULTIPLESEL or LBS_EXTENDEDSEL changes its selection
// through LB_SETSEL.
#define LB_SETCURSEL 0x0186
#define LB_GETSEL 0x0187
#define LB_GETCURSEL 0x0188
// The message carries an index and a buffer but no buffer size. Ask LB_GETTEXTLEN first and allow
// one more character for the terminator.
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_SELECTSTRING 0x018C
#define LB_GETTOPINDEX 0x018E
#define LB_FINDSTRING 0x018F
#define LB_GETSELCOUNT 0x0190
#define LB_SETTOPINDEX 0x0197
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_FINDSTRINGEXACT 0x01A2
// A notification code travels in the 16-bit high word of wParam, so -2 arrives as 0xFFFE. Cast
// HIWORD to short before comparing it with a negative code.
#define LBN_ERRSPACE (-2)
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
// List box and combo box codes differ beyond the first two: 3 is LBN_SELCANCEL here but
// CBN_SETFOCUS for a combo box, so a shared handler has to know which control sent it.
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5

// ---- Combo box ------------------------------------------------------------------------------
#define CBS_SIMPLE 0x0001u
#define CBS_DROPDOWN 0x0002u
// The kind is a number in the low two bits, and this one, 3, has the bits of CBS_SIMPLE and
// CBS_DROPDOWN. Compare (style & 3) for equality to find a list without a free edit field.
#define CBS_DROPDOWNLIST 0x0003u
#define CBS_OWNERDRAWFIXED 0x0010u
#define CBS_OWNERDRAWVARIABLE 0x0020u
#define CBS_AUTOHSCROLL 0x0040u
#define CBS_SORT 0x0100u
#define CBS_HASSTRINGS 0x0200u
#define CBS_NOINTEGRALHEIGHT 0x0400u
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)
#define CB_GETEDITSEL 0x0140
#define CB_LIMITTEXT 0x0141
#define CB_SETEDITSEL 0x0142
// Combo box messages are numbered apart from the list box ones (LB_ADDSTRING is 0x0180), so code
// filling both kinds of control needs to choose the message by control.
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
// As with LB_GETTEXT, no buffer size is passed; size the buffer from CB_GETLBTEXTLEN plus one for
// the terminator.
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_SETITEMHEIGHT 0x0153
#define CB_GETITEMHEIGHT 0x0154
#define CB_GETDROPPEDSTATE 0x0157
#define CB_FINDSTRINGEXACT 0x0158
#define CB_SETDROPPEDWIDTH 0x0160
#define CBN_ERRSPACE (-1)
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10

// ---- Scroll bar -----------------------------------------------------------------------------
#define SBS_HORZ 0x0000u
#define SBS_VERT 0x0001u
#define SB_HORZ 0
#define SB_VERT 1
// Says that the window handle is itself a scroll bar control; SB_HORZ and SB_VERT mean a bar
// belonging to the window given.
#define SB_CTL 2
#define SB_LINEUP 0
// The horizontal names repeat the values of the vertical ones, so the message, WM_HSCROLL or
// WM_VSCROLL, tells the direction, and a switch can list just one name of each pair.
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
// The position comes in the high word of wParam and is limited to 16 bits, so a longer range needs
// the position read from the control.
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8
#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_GETRANGE 0x00E3

// ---- Owner draw -----------------------------------------------------------------------------
#define ODT_MENU 1
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODT_BUTTON 4
#define ODT_STATIC 5
#define ODA_DRAWENTIRE 0x0001u
#define ODA_SELECT 0x0002u
#define ODA_FOCUS 0x0004u
// State bits for itemState, unlike the ODA_ bits, which go with itemAction. The numbers overlap:
// 0x0004 is ODA_FOCUS as an action but ODS_DISABLED as a state.
#define ODS_SELECTED 0x0001u
#define ODS_GRAYED 0x0002u
#define ODS_DISABLED 0x0004u
#define ODS_CHECKED 0x0008u
#define ODS_FOCUS 0x0010u
#define ODS_COMBOBOXEDIT 0x1000u

typedef struct tagDRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    // For a list or combo box, itemID can be (UINT)-1 when there is no item to draw, as in an
    // empty list with the focus. Check for that before using it as an index.
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
} DRAWITEMSTRUCT, *LPDRAWITEMSTRUCT;

typedef struct tagMEASUREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    // itemWidth and itemHeight are filled in by the window that receives WM_MEASUREITEM; the
    // fields before them tell it which item is meant.
    UINT itemWidth;
    UINT itemHeight;
    ULONG_PTR itemData;
} MEASUREITEMSTRUCT, *LPMEASUREITEMSTRUCT;

// ---- Records --------------------------------------------------------------------------------
typedef struct tagWNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    // Extra bytes kept for each window, reached through the non-negative indexes of
    // GetWindowLongPtrW, whereas cbClsExtra is one block shared by the class.
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
} WNDCLASSW, *LPWNDCLASSW;

typedef struct tagCREATESTRUCTW {
    // The lpParam of CreateWindowExW, which is how a creator hands its own data to the WM_NCCREATE
    // and WM_CREATE handlers.
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    // Size and position stand in the reverse order of the CreateWindowExW arguments: cy, cx, y, x.
    // Fill the record by field name, because values listed in call order would be swapped.
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTW, *LPCREATESTRUCTW;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *PMSG, *LPMSG;

typedef struct tagNMHDR {
    // Notification records such as NMLISTVIEW begin with this header, so a WM_NOTIFY handler can
    // read hwndFrom and code first and then cast lParam to the type that the code implies.
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
} NMHDR, *LPNMHDR;

typedef struct tagHELPINFO {
    UINT cbSize;
    // Decides how to read the fields after it: with HELPINFO_WINDOW, hItemHandle is a window and
    // iCtrlId its id; with HELPINFO_MENUITEM they are a menu and a command.
    int iContextType;
    int iCtrlId;
    HANDLE hItemHandle;
    DWORD_PTR dwContextId;
    POINT MousePos;
} HELPINFO, *LPHELPINFO;
#define HELPINFO_WINDOW 0x0001
#define HELPINFO_MENUITEM 0x0002

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

// ---- Classes and windows --------------------------------------------------------------------
ZRAPI ATOM RegisterClassW(const WNDCLASSW* lpWndClass);
ZRAPI BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);
ZRAPI BOOL GetClassInfoW(HINSTANCE hInstance, LPCWSTR lpClassName, LPWNDCLASSW lpWndClass);
ZRAPI int GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount);
// For a child window hMenu is not a menu but the control's id cast to a handle, the number that
// GetDlgItem and GetDlgCtrlID work with.
ZRAPI HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X,
                           int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                           LPVOID lpParam);
ZRAPI BOOL DestroyWindow(HWND hWnd);
ZRAPI BOOL IsWindow(HWND hWnd);
ZRAPI LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// A procedure that replaced another one uses this to pass on messages it does not handle. The
// earlier procedure is the value SetWindowLongPtrW returned when GWLP_WNDPROC was set.
ZRAPI LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
ZRAPI LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex);
// Returns the previous value, and 0 may be a genuine one. To tell that from a failure, clear the
// last error before the call and look at it afterwards.
ZRAPI LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
// LONG holds 32 bits, enough for styles and ids. Procedures, instances and user pointers need the
// LongPtr pair, or a 64-bit value loses its upper half.
ZRAPI LONG GetWindowLongW(HWND hWnd, int nIndex);
ZRAPI LONG SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong);
ZRAPI HWND GetParent(HWND hWnd);
ZRAPI HWND GetDlgItem(HWND hDlg, int nIDDlgItem);
ZRAPI int GetDlgCtrlID(HWND hWnd);
ZRAPI BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam);
ZRAPI HWND GetDesktopWindow(void);
ZRAPI BOOL IsChild(HWND hWndParent, HWND hWnd);

ZRAPI BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString);
ZRAPI int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
ZRAPI int GetWindowTextLengthW(HWND hWnd);
ZRAPI BOOL ShowWindow(HWND hWnd, int nCmdShow);
ZRAPI BOOL IsWindowVisible(HWND hWnd);
ZRAPI BOOL EnableWindow(HWND hWnd, BOOL bEnable);
ZRAPI BOOL IsWindowEnabled(HWND hWnd);
ZRAPI HWND SetFocus(HWND hWnd);
ZRAPI HWND GetFocus(void);
ZRAPI HWND SetCapture(HWND hWnd);
ZRAPI BOOL ReleaseCapture(void);
ZRAPI HWND GetCapture(void);
ZRAPI HWND SetActiveWindow(HWND hWnd);
ZRAPI HWND GetActiveWindow(void);
ZRAPI BOOL SetForegroundWindow(HWND hWnd);

// The client rectangle starts at 0,0, while GetWindowRect answers in screen coordinates. With no
// non-client area the two have the same size and differ just in origin.
ZRAPI BOOL GetClientRect(HWND hWnd, LPRECT lpRect);
ZRAPI BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);
// Works on an array of points, so a RECT can be passed as two of them with cPoints 2. A null
// window stands for the screen.
ZRAPI int MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints);
ZRAPI BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint);
ZRAPI BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint);
ZRAPI BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
ZRAPI BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
ZRAPI int GetSystemMetrics(int nIndex);
ZRAPI BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
ZRAPI BOOL UpdateWindow(HWND hWnd);

#define HWND_BROADCAST ((HWND)(ULONG_PTR)0xFFFF)
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
// Top-level windows in creation order.
ZRAPI BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam);
// Class and title compared without case; either may be null.
ZRAPI HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName);
ZRAPI HWND GetWindow(HWND hWnd, UINT uCmd);
ZRAPI int SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw);
ZRAPI int GetScrollPos(HWND hWnd, int nBar);
ZRAPI BOOL SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw);

// ---- Rectangles -----------------------------------------------------------------------------
ZRAPI BOOL SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom);
ZRAPI BOOL SetRectEmpty(LPRECT lprc);
ZRAPI BOOL CopyRect(LPRECT lprcDst, const RECT* lprcSrc);
ZRAPI BOOL InflateRect(LPRECT lprc, int dx, int dy);
ZRAPI BOOL OffsetRect(LPRECT lprc, int dx, int dy);
ZRAPI BOOL IsRectEmpty(const RECT* lprc);
ZRAPI BOOL EqualRect(const RECT* lprc1, const RECT* lprc2);
// The right and bottom edges are outside: in a rectangle from 0 to 10, x = 9 is inside and x = 10
// is not. Width is therefore simply right minus left.
ZRAPI BOOL PtInRect(const RECT* lprc, POINT pt);
// Without an overlap it returns FALSE and leaves the destination empty, so the destination does
// not keep its old contents.
ZRAPI BOOL IntersectRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);
ZRAPI BOOL UnionRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);
// (a * b) / c rounded half away from zero, -1 when c is 0 or the result overflows.
ZRAPI int MulDiv(int nNumber, int nNumerator, int nDenominator);

// ---- Messages -------------------------------------------------------------------------------
// HWND_BROADCAST sends (or posts) to every top-level window.
ZRAPI LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// The call returns before the message is handled, so anything lParam points to must still exist
// when the queue gets to it. SendMessageW has finished with its arguments when it returns.
ZRAPI BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Such a message has a null hwnd, so DispatchMessageW has no procedure to call; the thread's own
// loop has to look for it.
ZRAPI BOOL PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
ZRAPI void PostQuitMessage(int nExitCode);
// Returns 0 for WM_QUIT and -1 for an error, which a loop testing just for nonzero would take for
// a message. Test for a result above 0.
ZRAPI BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
// Does not wait: FALSE means nothing matched. With PM_NOREMOVE the message stays queued, so the
// next call can return it again.
ZRAPI BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
ZRAPI LRESULT DispatchMessageW(const MSG* lpMsg);
// Belongs before DispatchMessageW in the loop, because it turns key presses into the WM_CHAR
// messages that text input relies on.
ZRAPI BOOL TranslateMessage(const MSG* lpMsg);
// When this returns TRUE the message has already been handled; passing it on to TranslateMessage
// and DispatchMessageW would process it twice.
ZRAPI BOOL IsDialogMessageW(HWND hDlg, LPMSG lpMsg);
// Due timers are handed out by the message loop, so a thread that does not fetch messages gets no
// ticks however short the interval is.
ZRAPI UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
ZRAPI BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);

// ---- Dialogs --------------------------------------------------------------------------------
ZRAPI HWND CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate, HWND hWndParent,
                                      DLGPROC lpDialogFunc, LPARAM dwInitParam);
ZRAPI HWND CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                              LPARAM dwInitParam);
// Returns the number given to EndDialog, or -1 when the dialog could not be created, so -1 is a
// poor choice for a dialog's own result.
ZRAPI INT_PTR DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate, HWND hWndParent,
                                      DLGPROC lpDialogFunc, LPARAM dwInitParam);
ZRAPI INT_PTR DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                              LPARAM dwInitParam);
// For dialogs started by the DialogBox functions; one made with CreateDialogParamW is closed with
// DestroyWindow.
ZRAPI BOOL EndDialog(HWND hDlg, INT_PTR nResult);
// Meant for window procedures of private dialog classes. It calls the dialog procedure itself, so
// calling it from a DLGPROC would recurse.
ZRAPI LRESULT DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
// Converts dialog units in place: x by 6/4 and y by 13/8 with the 6 x 13 base units, so 40 x 16
// units become 60 x 26 pixels.
ZRAPI BOOL MapDialogRect(HWND hDlg, LPRECT lpRect);
ZRAPI LONG GetDialogBaseUnits(void);
ZRAPI LRESULT SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);
ZRAPI BOOL SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString);
// cchMax counts characters and includes the terminator, so a buffer of 10 holds at most 9
// characters of text.
ZRAPI UINT GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax);
ZRAPI BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned);
// Returns 0 both for the text "0" and for text that is no number; lpTranslated is what tells them
// apart.
ZRAPI UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned);
ZRAPI BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
ZRAPI UINT IsDlgButtonChecked(HWND hDlg, int nIDButton);
// Clears the buttons whose ids run from the first to the last and checks the chosen one, so the
// ids of a group need to be consecutive.
ZRAPI BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
ZRAPI HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
ZRAPI HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious);

// ---- Keyboard -------------------------------------------------------------------------------
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_DELETE 0x2E
#define VK_F1 0x70
// A key that is down sets the top bit, which makes the SHORT negative, so test for a result below
// 0. In tests ZrHoldKey sets which keys count as held.
ZRAPI SHORT GetAsyncKeyState(int vKey);
ZRAPI SHORT GetKeyState(int nVirtKey);

// ---- Message boxes, beeps, help, shell ------------------------------------------------------
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_CANCELTRYCONTINUE 0x00000006u
// The button set is a number, not flags: MB_RETRYCANCEL (5) contains the bits of MB_YESNO (4) and
// MB_OKCANCEL (1). Mask and compare for equality.
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION MB_ICONASTERISK
// The icon is likewise one value within this mask: MB_ICONEXCLAMATION (0x30) has the bits of both
// MB_ICONHAND and MB_ICONQUESTION.
#define MB_ICONMASK 0x000000F0u
#define MB_DEFBUTTON1 0x00000000u
// The default button also settles the answer when a test has queued none: MB_YESNO with
// MB_DEFBUTTON2, 0x104, gives IDNO.
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_DEFMASK 0x00000F00u
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u
#define MB_SERVICE_NOTIFICATION 0x00200000u
ZRAPI int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);
ZRAPI BOOL MessageBeep(UINT uType);

#define HELP_CONTEXT 0x0001u
#define HELP_QUIT 0x0002u
#define HELP_FINDER 0x000Bu
#define HELP_CONTEXTMENU 0x000Au
#define HELP_WM_HELP 0x000Cu
ZRAPI BOOL WinHelpW(HWND hWndMain, LPCWSTR lpszHelp, UINT uCommand, ULONG_PTR dwData);
// Success is a value above 32; smaller ones are error codes, so the HINSTANCE returned is a status
// and not a module to use.
ZRAPI HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                              LPCWSTR lpDirectory, INT nShowCmd);

// ---- Class icons and cursors, flashing --------------------------------------------------------------
// The class of the window: its icon (GCLP_HICON), small icon, cursor, background, extra bytes.
#define GCLP_HCURSOR (-12)
// Class indexes overlap with window indexes: -12 is GCLP_HCURSOR here but GWLP_ID for
// GetWindowLongPtrW, so an index passed to the wrong function reads an unrelated value.
#define GCLP_HICON (-14)
#define GCL_CBWNDEXTRA (-18)
#define GCLP_HBRBACKGROUND (-10)
#define GCLP_HICONSM (-34)
// An icon read this way can be compared directly with a LoadIconW result, because repeated loads
// of the same module and name return the same handle while it is valid.
ZRAPI ULONG_PTR GetClassLongPtrW(HWND hWnd, int nIndex);
// Changes the class of the window (every window of the class); the previous value.
ZRAPI ULONG_PTR SetClassLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);

typedef struct {
    UINT cbSize;
    HWND hwnd;
    DWORD dwFlags;
    UINT uCount;
    DWORD dwTimeout;
} FLASHWINFO, *PFLASHWINFO;
#define FLASHW_STOP 0
#define FLASHW_CAPTION 0x00000001
#define FLASHW_TRAY 0x00000002
#define FLASHW_ALL (FLASHW_CAPTION | FLASHW_TRAY)
#define FLASHW_TIMER 0x00000004
// Contains the FLASHW_TIMER bit (0x4) plus 0x8, so a plain test for FLASHW_TIMER matches it too;
// check for the full 0xC first.
#define FLASHW_TIMERNOFG 0x0000000C
// Recorded in the user log as "FlashWindowEx" (window, flags = dwFlags, data = uCount); the
// result is whether the window was drawn active before.
ZRAPI BOOL FlashWindowEx(PFLASHWINFO pfwi);

// ---- The system menu ------------------------------------------------------------------------------------
#define SC_SIZE 0xF000
// In WM_SYSCOMMAND the low four bits of wParam are used internally, so mask with 0xFFF0 before
// comparing: 0xF012 still means SC_MOVE.
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_CLOSE 0xF060
#define SC_RESTORE 0xF120
// Zero, like MF_BYCOMMAND, so it cannot be tested as a bit: an item is enabled when neither
// MF_GRAYED nor MF_DISABLED is set.
#define MF_ENABLED 0x00000000u
// The window's system menu (windows with WS_SYSMENU: Restore, Move, Size, Minimize, Maximize,
// a separator and Close); bRevert restores the standard one and returns null.
ZRAPI HMENU GetSystemMenu(HWND hWnd, BOOL bRevert);
// MF_BYCOMMAND or MF_BYPOSITION with MF_ENABLED, MF_GRAYED or MF_DISABLED: the item's previous
// state, or -1 when there is no such item.
ZRAPI BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
// The item's state flags (MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR), or -1.
ZRAPI UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);

#include "zr/commctl.h"
