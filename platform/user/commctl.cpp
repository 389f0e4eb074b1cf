// SCROLLBAR, msctls_updown32 and msctls_trackbar32: a position in a range, moved by the user.
#include <algorithm>

#include "userint.h"
#include "zrwin.h"

namespace zr::user {

namespace {

// State shared in form by the three controls, one instance per window. Only the trackbar messages
// use page and line, and only the up-down control uses buddy. min may be greater than max, which
// is how an up-down control counts backwards, so code that needs bounds must sort them first.
struct RangeState : ControlState {
    int min = 0, max = 100, pos = 0;
    int page = 10, line = 1;
    HWND buddy = nullptr;
};

RangeState* S(HWND h) { return State<RangeState>(h); }

// Accepts the ends in either order; std::clamp alone has undefined behaviour when the low bound is
// above the high one.
int ClampTo(int v, int a, int b) { return std::clamp(v, std::min(a, b), std::max(a, b)); }

// The up-down control's buddy shows its position when it asks for that.
void ShowInBuddy(HWND h) {
    RangeState* s = S(h);
    if (!s || !s->buddy || !(Style(h) & UDS_SETBUDDYINT)) return;
    WCHAR buf[16];
    // The magnitude is taken in unsigned arithmetic, so INT_MIN gives 2147483648 where a signed
    // negation would overflow.
    if (s->pos < 0) ZrUlToW(0u - UINT(s->pos), buf, 10, TRUE);
    else ZrUlToW(UINT(s->pos), buf, 10, FALSE);
    SetWindowTextW(s->buddy, buf);
}

// Picks the sibling created just before the control, as it stands in the parent's child list. A
// control that comes first, or is not in the list, gets no buddy.
HWND AutoBuddy(HWND h) {
    HWND parent = GetParent(h);
    std::lock_guard<std::recursive_mutex> g(Lock());
    Window* p = Find(parent);
    if (!p) return nullptr;
    auto at = std::find(p->children.begin(), p->children.end(), h);
    return at == p->children.begin() || at == p->children.end() ? nullptr : *(at - 1);
}

// Moves the position one unit at a time, asking the parent before each unit and reporting after
// it. Positive steps go towards max whichever end is larger: with the default range of min 100 and
// max 0, one step up takes 50 to 49.
void Spin(HWND h, int steps) {
    RangeState* s = S(h);
    if (!s || !IsWindowEnabled(h) || steps == 0) return;
    int dir = s->max >= s->min ? 1 : -1;
    for (int i = 0; i < std::abs(steps); ++i) {
        // Each message sent in the loop can destroy the control, so the state is fetched anew
        // before it is used again.
        if (!(s = S(h))) return;
        int delta = (steps > 0 ? 1 : -1) * dir;
        NMUPDOWN nm{{h, UINT_PTR(GetDlgCtrlID(h)), UDN_DELTAPOS}, s->pos, delta};
        HWND parent = GetParent(h);
        // A nonzero answer refuses this unit only; the loop goes on and asks about the next one.
        if (parent && SendMessageW(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm))) continue;
        if (!(s = S(h))) return;
        // Read back from the structure, because the parent may have changed iDelta while handling
        // UDN_DELTAPOS.
        int next = s->pos + nm.iDelta;
        int lo = std::min(s->min, s->max), hi = std::max(s->min, s->max);
        // In the range 0 to 100 a step from 0 to -1 lands on 100 with UDS_WRAP and stays at 0
        // without it.
        if (next < lo || next > hi) next = (Style(h) & UDS_WRAP) ? (next < lo ? hi : lo) : ClampTo(next, lo, hi);
        s->pos = next;
        ShowInBuddy(h);
        UINT scroll = (Style(h) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
        // Only 16 bits travel in the message: a position of 70000 arrives as 4464. A parent with a
        // larger range has to ask with UDM_GETPOS32.
        if (parent) SendMessageW(parent, scroll, MAKEWPARAM(SB_THUMBPOSITION, WORD(next)), reinterpret_cast<LPARAM>(h));
        if (parent) SendMessageW(parent, scroll, MAKEWPARAM(SB_ENDSCROLL, WORD(next)), reinterpret_cast<LPARAM>(h));
    }
}

// Plays a whole drag to one place: take the focus, store the clamped position, then send track,
// position and end to the parent in that order.
void Slide(HWND h, int to) {
    RangeState* s = S(h);
    if (!s || !IsWindowEnabled(h)) return;
    if (GetFocus() != h) SetFocus(h);
    // Taking the focus runs foreign handlers, so the earlier pointer may be stale.
    if (!(s = S(h))) return;
    s->pos = ClampTo(to, s->min, s->max);
    // Copied out because the state may vanish while the parent handles the first message.
    int pos = s->pos;
    HWND parent = GetParent(h);
    UINT scroll = (Style(h) & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    if (!parent) return;
    SendMessageW(parent, scroll, MAKEWPARAM(TB_THUMBTRACK, WORD(pos)), reinterpret_cast<LPARAM>(h));
    SendMessageW(parent, scroll, MAKEWPARAM(TB_THUMBPOSITION, WORD(pos)), reinterpret_cast<LPARAM>(h));
    SendMessageW(parent, scroll, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(h));
}

}  // namespace

LRESULT ScrollBarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_NCCREATE: SetState(h, std::make_unique<RangeState>()); return DefWindowProcW(h, msg, wp, lp);
        case SBM_SETRANGE:
            // The position is clamped after both ends are stored, so it is measured against the
            // new range.
            if (RangeState* s = S(h)) s->min = int(wp), s->max = int(lp), s->pos = ClampTo(s->pos, s->min, s->max);
            return TRUE;
        case SBM_GETRANGE:
            if (RangeState* s = S(h)) {
                if (wp) *reinterpret_cast<INT*>(wp) = s->min;
                if (lp) *reinterpret_cast<INT*>(lp) = s->max;
            }
            return 0;
        case SBM_SETPOS: {
            RangeState* s = S(h);
            if (!s) return 0;
            int old = s->pos;
            s->pos = ClampTo(int(wp), s->min, s->max);
            return old;
        }
        case SBM_GETPOS: return S(h) ? S(h)->pos : 0;
        // A scroll bar does not move itself. It sends one line request per step and a closing
        // SB_ENDSCROLL, and pos changes only when SBM_SETPOS comes back. A wp of -2 sends
        // SB_LINEUP twice.
        case ZRM_SPIN: {
            RangeState* s = S(h);
            HWND parent = GetParent(h);
            if (!s || !parent || !IsWindowEnabled(h)) return 0;
            UINT scroll = (Style(h) & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
            int steps = int(INT_PTR(wp));
            for (int i = 0; i < std::abs(steps); ++i)
                SendMessageW(parent, scroll, steps > 0 ? SB_LINEDOWN : SB_LINEUP, reinterpret_cast<LPARAM>(h));
            SendMessageW(parent, scroll, SB_ENDSCROLL, reinterpret_cast<LPARAM>(h));
            return 0;
        }
        default: return DefWindowProcW(h, msg, wp, lp);
    }
}

LRESULT UpDownProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_NCCREATE: {
            auto s = std::make_unique<RangeState>();
            s->min = 100, s->max = 0;  // the control's own default: up counts down
            SetState(h, std::move(s));
            return DefWindowProcW(h, msg, wp, lp);
        }
        case WM_CREATE:
            if (Style(h) & UDS_AUTOBUDDY) {
                // Looked up at WM_CREATE, not with the state at WM_NCCREATE, since the search
                // needs the control to be in its parent's child list.
                if (RangeState* s = S(h)) s->buddy = AutoBuddy(h);
            }
            return 0;
        case UDM_SETRANGE:
            // The low word is max and the high word is min, the reverse of TBM_SETRANGE below.
            // Both are signed, so 0xFFFF means -1.
            if (RangeState* s = S(h)) s->max = SHORT(LOWORD(lp)), s->min = SHORT(HIWORD(lp));
            return 0;
        case UDM_GETRANGE: return S(h) ? MAKELRESULT(WORD(S(h)->max), WORD(S(h)->min)) : 0;
        case UDM_SETRANGE32:
            if (RangeState* s = S(h)) s->min = int(wp), s->max = int(lp);
            return 0;
        case UDM_GETRANGE32:
            if (RangeState* s = S(h)) {
                if (wp) *reinterpret_cast<INT*>(wp) = s->min;
                if (lp) *reinterpret_cast<INT*>(lp) = s->max;
            }
            return 0;
        case UDM_SETPOS:
        case UDM_SETPOS32: {
            RangeState* s = S(h);
            if (!s) return 0;
            int old = s->pos;
            s->pos = ClampTo(msg == UDM_SETPOS ? SHORT(LOWORD(lp)) : int(lp), s->min, s->max);
            ShowInBuddy(h);
            // The 16-bit form returns the old position as an unsigned word, so -1 comes back as
            // 65535; the 32-bit form keeps the sign.
            return msg == UDM_SETPOS ? LRESULT(WORD(old)) : old;
        }
        case UDM_GETPOS: return S(h) ? LRESULT(WORD(S(h)->pos)) : 0;
        case UDM_GETPOS32: return S(h) ? S(h)->pos : 0;
        case UDM_SETBUDDY: {
            RangeState* s = S(h);
            HWND old = s ? s->buddy : nullptr;
            if (s) s->buddy = reinterpret_cast<HWND>(wp);
            return reinterpret_cast<LRESULT>(old);
        }
        case UDM_GETBUDDY: return S(h) ? reinterpret_cast<LRESULT>(S(h)->buddy) : 0;
        case UDM_SETACCEL:
        // Accepted without effect: a spin moves by single units and the buddy text is written in
        // base 10.
        case UDM_SETBASE: return TRUE;
        case ZRM_SPIN: Spin(h, int(INT_PTR(wp))); return 0;
        default: return DefWindowProcW(h, msg, wp, lp);
    }
}

LRESULT TrackBarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_NCCREATE: SetState(h, std::make_unique<RangeState>()); return DefWindowProcW(h, msg, wp, lp);
        case TBM_GETPOS: return S(h) ? S(h)->pos : 0;
        case TBM_SETPOS:
            if (RangeState* s = S(h)) s->pos = ClampTo(int(lp), s->min, s->max);
            return 0;
        case TBM_SETRANGE:
            // Both ends are signed words, min in the low one, and the position is pulled into the
            // new range at once.
            if (RangeState* s = S(h)) s->min = SHORT(LOWORD(lp)), s->max = SHORT(HIWORD(lp)), s->pos = ClampTo(s->pos, s->min, s->max);
            return 0;
        case TBM_SETRANGEMIN:
            if (RangeState* s = S(h)) s->min = int(lp), s->pos = ClampTo(s->pos, s->min, s->max);
            return 0;
        case TBM_SETRANGEMAX:
            if (RangeState* s = S(h)) s->max = int(lp), s->pos = ClampTo(s->pos, s->min, s->max);
            return 0;
        case TBM_GETRANGEMIN: return S(h) ? S(h)->min : 0;
        case TBM_GETRANGEMAX: return S(h) ? S(h)->max : 0;
        case TBM_SETPAGESIZE: {
            RangeState* s = S(h);
            int old = s ? s->page : 0;
            // Stored for the caller to read back; a slide takes its target position directly and
            // uses neither page nor line size.
            if (s) s->page = int(lp);
            return old;
        }
        case TBM_GETPAGESIZE: return S(h) ? S(h)->page : 0;
        case TBM_SETLINESIZE: {
            RangeState* s = S(h);
            int old = s ? s->line : 0;
            if (s) s->line = int(lp);
            return old;
        }
        case TBM_GETLINESIZE: return S(h) ? S(h)->line : 0;
        case TBM_SETTICFREQ:
        case TBM_SETTIC:
        // Answered with success, but no tick marks are kept.
        case TBM_CLEARTICS: return TRUE;
        case ZRM_SLIDE: Slide(h, int(lp)); return 0;
        case WM_GETDLGCODE: return DLGC_WANTARROWS;
        default: return DefWindowProcW(h, msg, wp, lp);
    }
}

}  // namespace zr::user

ZRAPI void InitCommonControls(void) { zr::user::RegisterSystemClasses(); }
ZRAPI BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX*) {
    // The structure is not read: the same registration runs whichever classes the caller names.
    zr::user::RegisterSystemClasses();
    return TRUE;
}
