// BUTTON: push, default push, check boxes, radio buttons, group boxes, owner-drawn buttons.
#include <algorithm>

#include "userint.h"
#include "zrwin.h"

namespace zr::user {

namespace {

// Per-window state of a button, attached at WM_NCCREATE and reached through S. The mouse, BM_CLICK
// and the space bar all end in UserClick, which changes the check by message and then tells the
// parent.
struct ButtonState : ControlState {
    UINT check = BST_UNCHECKED;
    bool pushed = false;
    bool focused = false;
    // Kept as the caller gave it and handed back when replaced. Nothing here frees it, so the
    // caller goes on owning it.
    HANDLE image = nullptr;
};

ButtonState* S(HWND h) { return State<ButtonState>(h); }
UINT Kind(HWND h) { return Style(h) & BS_TYPEMASK; }

// The class is tested as well as the style, because the low style bits mean something else in
// other window classes. A name longer than 15 characters is cut to the buffer and so cannot match.
bool IsAutoRadio(HWND h) {
    WCHAR cls[16];
    return GetClassNameW(h, cls, 16) && _wcsicmp(cls, u"Button") == 0 && Kind(h) == BS_AUTORADIOBUTTON;
}

// The user checks an automatic radio button: the others of its group go off.
void CheckInGroup(HWND button) {
    HWND dlg = GetParent(button);
    SendMessageW(button, BM_SETCHECK, BST_CHECKED, 0);
    // The walk is circular, so coming back to the starting button ends it.
    for (HWND h = GetNextDlgGroupItem(dlg, button, FALSE); h && h != button; h = GetNextDlgGroupItem(dlg, h, FALSE)) {
        if (IsAutoRadio(h)) SendMessageW(h, BM_SETCHECK, BST_UNCHECKED, 0);
    }
    // Disabled or hidden members are skipped by the group walk; clear them too.
    std::vector<HWND> kids;
    {
        // The child list is copied under the lock, so that the messages below go out without it
        // and a handler may change the list.
        std::lock_guard<std::recursive_mutex> g(Lock());
        if (Window* w = Find(dlg)) kids = w->children;
    }
    auto at = std::find(kids.begin(), kids.end(), button);
    if (at == kids.end()) return;
    // The group runs from the nearest WS_GROUP sibling at or before the button up to the next one.
    // With children A (WS_GROUP), B, C, D (WS_GROUP) and B clicked, i is 1, start falls to 0 and
    // end rises to 3, so A and C are cleared and D is left alone.
    size_t i = size_t(at - kids.begin()), start = i, end = i + 1;
    while (start > 0 && !(Style(kids[start]) & WS_GROUP)) --start;
    while (end < kids.size() && !(Style(kids[end]) & WS_GROUP)) ++end;
    for (size_t j = start; j < end; ++j) {
        if (kids[j] != button && IsAutoRadio(kids[j])) SendMessageW(kids[j], BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

void UserClick(HWND h) {
    UINT kind = Kind(h);
    if (kind == BS_GROUPBOX || !IsWindowEnabled(h)) return;
    if (GetFocus() != h) SetFocus(h);
    // Moving the focus runs other windows' handlers, and one of them may have destroyed this
    // button.
    if (!IsWindow(h)) return;
    switch (kind) {
        case BS_AUTOCHECKBOX: {
            UINT c = UINT(SendMessageW(h, BM_GETCHECK, 0, 0));
            // Sent as a message rather than written to the state, so a subclass procedure sees it.
            // An indeterminate box becomes checked.
            SendMessageW(h, BM_SETCHECK, c == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
            break;
        }
        case BS_AUTO3STATE: {
            UINT c = UINT(SendMessageW(h, BM_GETCHECK, 0, 0));
            // Cycles unchecked 0, checked 1, indeterminate 2 and back to 0.
            SendMessageW(h, BM_SETCHECK, (c + 1) % 3, 0);
            break;
        }
        case BS_AUTORADIOBUTTON: CheckInGroup(h); break;
        default: break;
    }
    // Comes after the check has changed, so a parent that reads BM_GETCHECK in its handler gets
    // the new value. For the kinds that are not automatic this is the whole effect, and the parent
    // sets the check itself.
    NotifyParent(h, BN_CLICKED);
}

// Tells the dialog manager how to treat the button: which push button may gain or lose the default
// look, and which ones are radio buttons. Plain and automatic check boxes take the default branch.
LRESULT DlgCode(HWND h) {
    switch (Kind(h)) {
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON:
        case BS_OWNERDRAW: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX: return DLGC_STATIC;
        default: return DLGC_BUTTON;
    }
}

}  // namespace

LRESULT ButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_NCCREATE: SetState(h, std::make_unique<ButtonState>()); return DefWindowProcW(h, msg, wp, lp);
        case BM_GETCHECK: return S(h) ? LRESULT(S(h)->check) : 0;
        case BM_SETCHECK: {
            UINT kind = Kind(h);
            bool three = kind == BS_3STATE || kind == BS_AUTO3STATE;
            // Only three-state kinds can hold the indeterminate value; on a BS_AUTOCHECKBOX a
            // request for 2 is stored as 1.
            if (ButtonState* s = S(h)) s->check = (wp == BST_INDETERMINATE && !three) ? BST_CHECKED : UINT(wp & 3);
            InvalidateRect(h, nullptr, FALSE);
            return 0;
        }
        case BM_GETSTATE: {
            ButtonState* s = S(h);
            // The three parts occupy separate bits: checked and focused gives 1 | 8 = 9.
            return s ? LRESULT(s->check | (s->pushed ? BST_PUSHED : 0) | (s->focused ? BST_FOCUS : 0)) : 0;
        }
        case BM_SETSTATE:
            if (ButtonState* s = S(h)) s->pushed = wp != 0;
            return 0;
        case BM_SETSTYLE:
            // The button kind sits in the low word. The high word, with WS_CHILD, WS_GROUP and the
            // like, must survive the change.
            SetWindowLongW(h, GWL_STYLE, LONG((Style(h) & ~0xFFFFu) | (DWORD(wp) & 0xFFFFu)));
            InvalidateRect(h, nullptr, FALSE);
            return 0;
        case BM_CLICK:
        case ZRM_CLICK: UserClick(h); return 0;
        case BM_SETIMAGE: {
            ButtonState* s = S(h);
            HANDLE old = s ? s->image : nullptr;
            if (s) s->image = reinterpret_cast<HANDLE>(lp);
            return reinterpret_cast<LRESULT>(old);
        }
        case BM_GETIMAGE: return S(h) ? reinterpret_cast<LRESULT>(S(h)->image) : 0;
        case WM_KEYDOWN:
            if (wp == VK_SPACE) UserClick(h);
            return 0;
        case WM_PAINT: PaintControl(h, ControlKind::Button); return 0;
        case WM_GETDLGCODE: return DlgCode(h);
        case WM_SETFOCUS:
            if (ButtonState* s = S(h)) s->focused = true;
            // The focused flag is kept for each button, but the parent hears of focus changes only
            // if it asked with BS_NOTIFY.
            if (Style(h) & BS_NOTIFY) NotifyParent(h, BN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            if (ButtonState* s = S(h)) s->focused = false;
            if (Style(h) & BS_NOTIFY) NotifyParent(h, BN_KILLFOCUS);
            return 0;
        default: return DefWindowProcW(h, msg, wp, lp);
    }
}

}  // namespace zr::user
