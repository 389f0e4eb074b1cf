// EDIT: text with a limit, caret and selection, the modify flag and the change notifications.
#include <algorithm>

#include "userint.h"
#include "zrwin.h"

namespace zr::user {

namespace {

// Runs an edit control from its window messages. EditProc hands keys and selection messages to
// helpers; typing, deleting and EM_REPLACESEL all meet in Replace, which applies the limit, while
// WM_SETTEXT swaps the whole text directly. The text belongs to the window and is read with Text
// and written with SetTextRaw; EditState holds only selection, limit and modify flag. Helpers look
// the state up by handle and do nothing when it is absent.
constexpr DWORD kDefaultLimit = 30000;
constexpr DWORD kMaxLimit = 0x7FFFFFFE;

struct EditState : ControlState {
    // selStart is the anchor and may lie after the caret, so users of the range take the minimum
    // and maximum.
    DWORD selStart = 0, selEnd = 0;  // selEnd is the caret
    DWORD limit = kDefaultLimit;
    bool modified = false;
};

EditState* S(HWND h) { return State<EditState>(h); }

void Changed(HWND h) {
    NotifyParent(h, EN_UPDATE);
    NotifyParent(h, EN_CHANGE);
}

// Stale positions beyond the end would make the string's replace throw.
void Clamp(EditState* s, size_t len) {
    s->selStart = std::min<DWORD>(s->selStart, DWORD(len));
    s->selEnd = std::min<DWORD>(s->selEnd, DWORD(len));
}

// Replaces the selection; false when the limit refuses it.
bool Replace(HWND h, const std::u16string& with, bool user) {
    EditState* s = S(h);
    if (!s) return false;
    std::u16string t = Text(h);
    Clamp(s, t.size());
    DWORD a = std::min(s->selStart, s->selEnd), b = std::max(s->selStart, s->selEnd);
    // Room is what the limit leaves once the selection is gone: limit 10, length 8 and 3 selected
    // give 5. The comparison comes first because the unsigned subtraction would wrap.
    size_t room = s->limit > t.size() - (b - a) ? s->limit - (t.size() - (b - a)) : 0;
    std::u16string ins = with.substr(0, std::min(with.size(), room));
    // Text that is too long is cut to fit, not refused whole, and the parent hears of it before
    // the change.
    if (ins.size() < with.size()) NotifyParent(h, EN_MAXTEXT);
    // A keystroke that neither inserts nor removes must not set the modify flag or report a
    // change.
    if (user && ins.empty() && a == b) return false;
    t.replace(a, b - a, ins);
    SetTextRaw(h, t);
    // Looked up again, as notifying the parent and setting the text may have run other code.
    if ((s = S(h)) != nullptr) {
        s->selStart = s->selEnd = a + DWORD(ins.size());
        if (user) s->modified = true;
    }
    InvalidateRect(h, nullptr, FALSE);
    Changed(h);
    return true;
}

bool Accepts(HWND h, WCHAR c) {
    DWORD style = Style(h);
    if (style & ES_READONLY) return false;
    if ((style & ES_NUMBER) && (c < u'0' || c > u'9')) return false;
    return c >= 0x20;
}

void TypeChar(HWND h, WCHAR c) {
    EditState* s = S(h);
    if (!s) return;
    // VK_BACK equals the backspace character 8, which Accepts would refuse as a control character.
    if (c == VK_BACK) {
        if (Style(h) & ES_READONLY) return;
        // With nothing selected, the character before the caret is selected and then removed; at
        // position 0 nothing happens.
        if (s->selStart == s->selEnd && s->selEnd > 0) s->selStart = s->selEnd - 1;
        if (s->selStart != s->selEnd) Replace(h, u"", true);
        return;
    }
    if (!Accepts(h, c)) {
        MessageBeep(0);
        return;
    }
    DWORD style = Style(h);
    if (style & ES_UPPERCASE) c = ZrUpperW(c);
    if (style & ES_LOWERCASE) c = ZrLowerW(c);
    Replace(h, std::u16string(1, c), true);
}

void Key(HWND h, WPARAM vk) {
    EditState* s = S(h);
    if (!s) return;
    DWORD len = DWORD(Text(h).size());
    Clamp(s, len);
    bool shift = GetKeyState(VK_SHIFT) < 0;
    DWORD caret = s->selEnd;
    switch (vk) {
        case VK_LEFT: caret = caret ? caret - 1 : 0; break;
        case VK_RIGHT: caret = std::min(caret + 1, len); break;
        case VK_HOME: caret = 0; break;
        case VK_END: caret = len; break;
        case VK_DELETE:
            if (Style(h) & ES_READONLY) return;
            if (s->selStart == s->selEnd) s->selEnd = std::min(s->selEnd + 1, len);
            if (s->selStart != s->selEnd) Replace(h, u"", true);
            return;
        default: return;
    }
    // With Shift the anchor stays: anchor 2 and caret 5 become 2 and 4 on VK_LEFT. Without it both
    // become 4.
    s->selEnd = caret;
    if (!shift) s->selStart = caret;
}

LRESULT GetSel(HWND h, WPARAM wp, LPARAM lp) {
    EditState* s = S(h);
    if (!s) return 0;
    Clamp(s, Text(h).size());
    DWORD a = std::min(s->selStart, s->selEnd), b = std::max(s->selStart, s->selEnd);
    if (wp) *reinterpret_cast<DWORD*>(wp) = a;
    if (lp) *reinterpret_cast<DWORD*>(lp) = b;
    // The result packs two 16-bit halves, so larger positions are capped there; the pointers
    // receive full values.
    return MAKELRESULT(std::min<DWORD>(a, 0xFFFF), std::min<DWORD>(b, 0xFFFF));
}

void SetSel(HWND h, WPARAM wp, LPARAM lp) {
    EditState* s = S(h);
    if (!s) return;
    DWORD len = DWORD(Text(h).size());
    LONG a = LONG(wp), b = LONG(lp);
    // A start of -1 drops the selection and leaves the caret in place.
    if (a == -1) {
        s->selStart = s->selEnd;
        return;
    }
    // Negative means the end of the text, so 0 and -1 select everything.
    auto fix = [&](LONG v) { return v < 0 ? len : std::min<DWORD>(DWORD(v), len); };
    s->selStart = fix(a);
    s->selEnd = fix(b);
}

}  // namespace

LRESULT EditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        // Attached before the default handling, so later messages find it.
        case WM_NCCREATE: SetState(h, std::make_unique<EditState>()); return DefWindowProcW(h, msg, wp, lp);
        case WM_SETTEXT: {
            std::u16string t = lp ? reinterpret_cast<LPCWSTR>(lp) : u"";
            SetTextRaw(h, t);
            if (EditState* s = S(h)) {
                // New text from the program resets selection and modify flag; the limit isn't
                // applied to it.
                s->selStart = s->selEnd = 0;
                s->modified = false;
            }
            InvalidateRect(h, nullptr, FALSE);
            Changed(h);
            return TRUE;
        }
        case WM_CHAR: TypeChar(h, WCHAR(wp)); return 0;
        case WM_KEYDOWN: Key(h, wp); return 0;
        case EM_GETSEL: return GetSel(h, wp, lp);
        case EM_SETSEL: SetSel(h, wp, lp); return 0;
        // Not counted as user input, so the modify flag stays as it was.
        case EM_REPLACESEL: Replace(h, lp ? reinterpret_cast<LPCWSTR>(lp) : u"", false); return 0;
        case EM_LIMITTEXT:
            // Zero asks for the largest limit.
            if (EditState* s = S(h)) s->limit = wp ? std::min<DWORD>(DWORD(wp), kMaxLimit) : kMaxLimit;
            return 0;
        case EM_GETLIMITTEXT: return S(h) ? LRESULT(S(h)->limit) : 0;
        case EM_GETMODIFY: return S(h) && S(h)->modified;
        case EM_SETMODIFY:
            if (EditState* s = S(h)) s->modified = wp != 0;
            return 0;
        case EM_SETREADONLY: {
            DWORD st = Style(h);
            SetWindowLongW(h, GWL_STYLE, LONG(wp ? st | ES_READONLY : st & ~ES_READONLY));
            return TRUE;
        }
        case EM_GETLINECOUNT: {
            std::u16string t = Text(h);
            // Empty text still counts as one line.
            return 1 + LRESULT(std::count(t.begin(), t.end(), u'\n'));
        }
        case WM_PAINT: PaintControl(h, ControlKind::Edit); return 0;
        case EM_CANUNDO: return FALSE;
        case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        case WM_SETFOCUS: NotifyParent(h, EN_SETFOCUS); return 0;
        case WM_KILLFOCUS: NotifyParent(h, EN_KILLFOCUS); return 0;
        case ZRM_CLICK:
            // Skipped when focus is already here, which avoids needless focus changes.
            if (IsWindowEnabled(h) && GetFocus() != h) SetFocus(h);
            return 0;
        default: return DefWindowProcW(h, msg, wp, lp);
    }
}

}  // namespace zr::user
