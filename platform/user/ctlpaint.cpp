// How the standard controls look: each paints its frame, text and state with the built-in
// font; owner-drawn ones ask their parent with WM_DRAWITEM.
#include <algorithm>

#include "gdiuser.h"
#include "zrwin.h"

namespace zr::user {

namespace {

void Box(HDC dc, const RECT& r, int sysColor) { ZrUserFillRect(dc, &r, GetSysColorBrush(sysColor)); }

void Frame(HDC dc, const RECT& r, int sysColor) { FrameRect(dc, &r, GetSysColorBrush(sysColor)); }

// Draws one line of text, centred vertically, with a margin of 2 at the left or right edge. In a
// rectangle from 0 to 100, text 40 wide starts at 30 when centred and at 58 when right-aligned.
// Any other align value means left.
void Label(HDC dc, HWND h, const RECT& r, const std::u16string& text, UINT align) {
    SIZE sz{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &sz);
    int x = r.left + 2;
    if (align == SS_CENTER) x = (r.left + r.right - sz.cx) / 2;
    if (align == SS_RIGHT) x = r.right - 2 - sz.cx;
    int y = (r.top + r.bottom - sz.cy) / 2;
    // Leaves the background the caller has filled, such as the highlight behind a selected row.
    ZrUserSetBkMode(dc, TRANSPARENT);
    ZrUserSetTextColor(dc, GetSysColor(IsWindowEnabled(h) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    ZrUserTextOutW(dc, x, y, text.c_str(), int(text.size()));
}

// Asks the parent to paint an item. The structure is a local and the message is synchronous, so
// the parent has to draw before it returns and must not keep the pointer. Without a parent nothing
// is drawn.
void DrawItem(HWND h, HDC dc, UINT type, UINT item, UINT state, const RECT& r, ULONG_PTR data) {
    HWND parent = GetParent(h);
    if (!parent) return;
    DRAWITEMSTRUCT di{type, UINT(GetDlgCtrlID(h)), item, ODA_DRAWENTIRE, state, h, dc, r, data};
    SendMessageW(parent, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
}

void PaintButton(HWND h, HDC dc, const RECT& rc) {
    DWORD style = Style(h);
    UINT kind = style & BS_TYPEMASK;
    std::u16string text = Text(h);
    // Asked by message, since the button's state type is private to its own file.
    UINT check = UINT(SendMessageW(h, BM_GETCHECK, 0, 0));
    switch (kind) {
        case BS_OWNERDRAW:
            DrawItem(h, dc, ODT_BUTTON, 0, (GetFocus() == h ? ODS_FOCUS : 0) | (IsWindowEnabled(h) ? 0 : ODS_DISABLED), rc, 0);
            // Nothing is filled beforehand, so the parent has to paint the whole rectangle.
            return;
        case BS_GROUPBOX: {
            Box(dc, rc, COLOR_BTNFACE);
            // The frame starts 6 below the top so that its upper edge runs through the middle of
            // the 13-high caption strip.
            RECT f{rc.left, rc.top + 6, rc.right, rc.bottom};
            Frame(dc, f, COLOR_BTNSHADOW);
            RECT t{rc.left + 6, rc.top, rc.right, rc.top + 13};
            Label(dc, h, t, text, SS_LEFT);
            return;
        }
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: {
            Box(dc, rc, COLOR_BTNFACE);
            // Centres the 12 by 12 mark: in a control 20 high it runs from 4 to 16.
            int top = (rc.top + rc.bottom - 12) / 2;
            RECT mark{rc.left, top, rc.left + 12, top + 12};
            Box(dc, mark, check == BST_INDETERMINATE ? COLOR_BTNFACE : COLOR_WINDOW);
            Frame(dc, mark, COLOR_WINDOWTEXT);
            // Checked and indeterminate both get the inner square; the fill behind it, set above,
            // tells them apart.
            if (check) {
                RECT in{mark.left + 3, mark.top + 3, mark.right - 3, mark.bottom - 3};
                Box(dc, in, COLOR_WINDOWTEXT);
            }
            RECT t{rc.left + 16, rc.top, rc.right, rc.bottom};
            Label(dc, h, t, text, SS_LEFT);
            return;
        }
        default: {
            Box(dc, rc, COLOR_BTNFACE);
            Frame(dc, rc, COLOR_WINDOWFRAME);
            // The default button has a second frame one pixel further in, which makes its border
            // look thicker.
            if (kind == BS_DEFPUSHBUTTON) {
                RECT in{rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1};
                Frame(dc, in, COLOR_WINDOWFRAME);
            }
            Label(dc, h, rc, text, SS_CENTER);
            if (GetFocus() == h) {
                RECT f{rc.left + 3, rc.top + 3, rc.right - 3, rc.bottom - 3};
                DrawFocusRect(dc, &f);
            }
        }
    }
}

void PaintList(HWND h, HDC dc, const RECT& rc, bool combo) {
    DWORD style = Style(h);
    Box(dc, rc, COLOR_WINDOW);
    Frame(dc, rc, COLOR_WINDOWFRAME);
    bool owner = combo ? (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0 : (style & LBS_OWNERDRAWFIXED) != 0;
    int sel = int(SendMessageW(h, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0));
    if (combo) {
        // Only the closed part of the combo box is painted, at most 20 high however tall the
        // window is. At a width of 100 the text field spans 2 to 82 and the arrow button 83 to 99.
        RECT field{rc.left + 2, rc.top + 2, rc.right - 18, std::min<LONG>(rc.bottom, rc.top + 20) - 2};
        RECT button{rc.right - 17, rc.top + 1, rc.right - 1, std::min<LONG>(rc.bottom, rc.top + 20) - 1};
        Box(dc, button, COLOR_BTNFACE);
        if (owner) {
            ULONG_PTR data = sel >= 0 ? ULONG_PTR(SendMessageW(h, CB_GETITEMDATA, WPARAM(sel), 0)) : 0;
            UINT state = ODS_COMBOBOXEDIT | (GetFocus() == h ? ODS_FOCUS | ODS_SELECTED : 0) |
                         (IsWindowEnabled(h) ? 0 : ODS_DISABLED);
            // With nothing selected the parent still gets the message, with item -1 and data 0, so
            // that it can clear the field.
            DrawItem(h, dc, ODT_COMBOBOX, sel >= 0 ? UINT(sel) : UINT(-1), state, field, data);
        } else {
            Label(dc, h, field, Text(h), SS_LEFT);
        }
        return;
    }
    int count = int(SendMessageW(h, LB_GETCOUNT, 0, 0));
    int top = int(SendMessageW(h, LB_GETTOPINDEX, 0, 0));
    const int height = 13;
    for (int i = top; i < count; ++i) {
        // Rows are 13 high and counted from the first visible one: with top at 5, row 7 spans 27
        // to 40 in a list that starts at 0.
        RECT r{rc.left + 1, rc.top + 1 + (i - top) * height, rc.right - 1, rc.top + 1 + (i - top + 1) * height};
        // Stops at the first row wholly below the list; a row that is partly visible is still
        // drawn.
        if (r.top >= rc.bottom) break;
        if (owner) {
            DrawItem(h, dc, ODT_LISTBOX, UINT(i), i == sel ? ODS_SELECTED : 0, r,
                     ULONG_PTR(SendMessageW(h, LB_GETITEMDATA, WPARAM(i), 0)));
            continue;
        }
        int len = int(SendMessageW(h, LB_GETTEXTLEN, WPARAM(i), 0));
        // LB_GETTEXT also writes a terminating null, so there is room for one more character,
        // which the resize below removes. An error length of -1 is treated as 0.
        std::u16string t(size_t(std::max(0, len)) + 1, u'\0');
        SendMessageW(h, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(t.data()));
        t.resize(size_t(std::max(0, len)));
        if (i == sel) Box(dc, r, COLOR_HIGHLIGHT);
        Label(dc, h, r, t, SS_LEFT);
    }
}

}  // namespace

// Answers WM_PAINT for the standard controls. What it draws is read from the window's style, text
// and messages at that moment, so a control has only to invalidate itself when its state changes.
void PaintControl(HWND h, ControlKind kind) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    if (!dc) return;
    RECT rc;
    GetClientRect(h, &rc);
    switch (kind) {
        case ControlKind::Button: PaintButton(h, dc, rc); break;
        case ControlKind::Edit:
            Box(dc, rc, IsWindowEnabled(h) && !(Style(h) & ES_READONLY) ? COLOR_WINDOW : COLOR_BTNFACE);
            Frame(dc, rc, COLOR_WINDOWFRAME);
            // A password is replaced by one star per character before it reaches the drawing code.
            Label(dc, h, rc, (Style(h) & ES_PASSWORD) ? std::u16string(Text(h).size(), u'*') : Text(h),
                  Style(h) & (ES_CENTER | ES_RIGHT));
            break;
        case ControlKind::Static: {
            UINT type = Style(h) & SS_TYPEMASK;
            Box(dc, rc, type == SS_BLACKRECT ? COLOR_WINDOWFRAME : type == SS_WHITERECT ? COLOR_WINDOW : COLOR_BTNFACE);
            // The frame and owner-drawn types are dealt with first. Types up to SS_RIGHT are the
            // left, centred and right texts, whose number is also the alignment; the remaining
            // types show only the background.
            if (type == SS_BLACKFRAME || type == SS_ETCHEDFRAME) Frame(dc, rc, COLOR_WINDOWFRAME);
            else if (type == SS_OWNERDRAW) DrawItem(h, dc, ODT_STATIC, 0, 0, rc, 0);
            else if (type <= SS_RIGHT) Label(dc, h, rc, Text(h), type);
            break;
        }
        case ControlKind::ListBox: PaintList(h, dc, rc, false); break;
        case ControlKind::ComboBox: PaintList(h, dc, rc, true); break;
    }
    // Has to follow each successful BeginPaint, so the cases above leave the switch with break and
    // do not return.
    EndPaint(h, &ps);
}

}  // namespace zr::user
