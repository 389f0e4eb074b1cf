// LISTBOX and COMBOBOX: one item list (text and item data, sorted or in insertion order) with a
// current selection; the combo box adds its selection field and drop-down state.
#include <algorithm>

#include "userint.h"
#include "zrwin.h"

namespace zr::user {

namespace {

// With strings, Make fills text and data stays 0 until an item-data message sets it. Without
// strings, data is the item itself and text stays empty.
struct Item {
    std::u16string text;
    ULONG_PTR data = 0;
};

struct ListState : ControlState {
    std::vector<Item> items;
    // Index of the selected item, or -1 for none. Each operation that adds or removes items
    // adjusts it, so that it keeps pointing at the same item.
    int sel = -1;
    int top = 0;
    bool dropped = false;
    // Starts at 13; the parent's answer in MeasureOwnerDraw or CB_SETITEMHEIGHT replaces it.
    int itemHeight = 13;
    DWORD editLimit = 0;
};

// Gives null when the window has no state, so callers test the result before use.
ListState* S(HWND h) { return State<ListState>(h); }

// Ignores case, so "abc" and "ABC" count as equal both for sorting and for an exact search.
int Compare(const std::u16string& a, const std::u16string& b) { return lstrcmpiW(a.c_str(), b.c_str()); }

// Ignores case. An empty prefix matches every string, because zero characters are compared.
bool StartsWith(const std::u16string& s, const std::u16string& prefix) {
    return s.size() >= prefix.size() && _wcsnicmp(s.c_str(), prefix.c_str(), prefix.size()) == 0;
}

// The generic list operations; `sorted` and `hasStrings` come from the control's style.
struct ListOps {
    // The operations are rebuilt from the window's style for each message and keep only the
    // handle; the items themselves live in ListState.
    HWND h;
    bool sorted;
    bool hasStrings;
    // LB_ERR or CB_ERR, which lets both controls share the same failure paths.
    int err;

    Item Make(LPARAM lp) const {
        Item it;
        // A null pointer gives an empty string, since a u16string must not be built from null.
        if (hasStrings) it.text = lp ? reinterpret_cast<LPCWSTR>(lp) : u"";
        else it.data = ULONG_PTR(lp);
        return it;
    }
    LRESULT Add(LPARAM lp) {
        ListState* s = S(h);
        if (!s) return err;
        Item it = Make(lp);
        // The default place is the end; a sorted list without strings stays there too, as there is
        // no text to compare.
        size_t at = s->items.size();
        if (sorted && hasStrings) {
            // upper_bound puts an equal text after those already present: adding "B" to "a", "b",
            // "c" gives index 2. The binary search relies on the items being in Compare order.
            at = size_t(std::upper_bound(s->items.begin(), s->items.end(), it,
                                         [](const Item& a, const Item& b) { return Compare(a.text, b.text) < 0; }) -
                        s->items.begin());
        }
        s->items.insert(s->items.begin() + LONG_PTR(at), it);
        // The selection follows its item: with sel 1, an insertion at 1 moves it to 2 and one at 2
        // leaves it. The value -1 is below every index and so never moves.
        if (s->sel >= int(at)) s->sel++;
        return LRESULT(at);
    }
    // The position is used as given, even in a sorted list; only Add looks for the sorted place.
    // Index -1 appends, and an index equal to the item count is also valid.
    LRESULT Insert(WPARAM wp, LPARAM lp) {
        ListState* s = S(h);
        if (!s) return err;
        int at = int(wp);
        if (at == -1) at = int(s->items.size());
        if (at < 0 || at > int(s->items.size())) return err;
        s->items.insert(s->items.begin() + at, Make(lp));
        if (s->sel >= at) s->sel++;
        return at;
    }
    // Returns the number of items left. With sel 3, deleting item 1 makes it 2, while deleting
    // item 3 itself leaves no selection.
    LRESULT Delete(WPARAM wp) {
        ListState* s = S(h);
        int at = int(wp);
        if (!s || at < 0 || at >= int(s->items.size())) return err;
        s->items.erase(s->items.begin() + at);
        if (s->sel == at) s->sel = -1;
        else if (s->sel > at) s->sel--;
        return LRESULT(s->items.size());
    }
    // The length returned excludes the terminator, so the caller's buffer needs room for TextLen
    // plus one character. Without strings the item data is written instead, and the buffer must
    // hold a ULONG_PTR.
    LRESULT GetText(WPARAM wp, LPARAM lp) const {
        ListState* s = S(h);
        int at = int(wp);
        if (!s || at < 0 || at >= int(s->items.size())) return err;
        if (!hasStrings) {
            if (lp) *reinterpret_cast<ULONG_PTR*>(lp) = s->items[size_t(at)].data;
            return sizeof(ULONG_PTR);
        }
        const std::u16string& t = s->items[size_t(at)].text;
        if (lp) {
            auto* out = reinterpret_cast<LPWSTR>(lp);
            std::copy(t.begin(), t.end(), out);
            out[t.size()] = 0;
        }
        return LRESULT(t.size());
    }
    LRESULT TextLen(WPARAM wp) const {
        ListState* s = S(h);
        int at = int(wp);
        if (!s || at < 0 || at >= int(s->items.size())) return err;
        return hasStrings ? LRESULT(s->items[size_t(at)].text.size()) : LRESULT(sizeof(ULONG_PTR));
    }
    // Searches circularly, beginning after item wp. With 4 items and wp 2 the order is 3, 0, 1, 2,
    // so the starting item is tested last. Without strings, lp is compared with the item data and
    // `exact` has no effect.
    LRESULT Find(WPARAM wp, LPARAM lp, bool exact) const {
        ListState* s = S(h);
        if (!s || s->items.empty()) return err;
        int n = int(s->items.size());
        int start = int(wp);
        // An index outside the list becomes -1, which makes (start + k) % n begin at item 0.
        if (start < -1 || start >= n) start = -1;
        for (int k = 1; k <= n; ++k) {
            int i = (start + k) % n;
            const Item& it = s->items[size_t(i)];
            bool hit = hasStrings ? (exact ? Compare(it.text, reinterpret_cast<LPCWSTR>(lp)) == 0
                                           : StartsWith(it.text, reinterpret_cast<LPCWSTR>(lp)))
                                  : it.data == ULONG_PTR(lp);
            if (hit) return i;
        }
        return err;
    }
    LRESULT SetSel(WPARAM wp) {
        ListState* s = S(h);
        if (!s) return err;
        int at = int(wp);
        // Index -1 is the way to clear the selection, and it returns the error value just as any
        // other index outside the list does.
        if (at < 0 || at >= int(s->items.size())) {
            s->sel = -1;
            return err;
        }
        s->sel = at;
        return at;
    }
    LRESULT GetData(WPARAM wp) const {
        ListState* s = S(h);
        int at = int(wp);
        if (!s || at < 0 || at >= int(s->items.size())) return err;
        return LRESULT(s->items[size_t(at)].data);
    }
    LRESULT SetData(WPARAM wp, LPARAM lp) {
        ListState* s = S(h);
        int at = int(wp);
        if (!s || at < -1 || at >= int(s->items.size())) return err;
        // Index -1 writes the value to every item, and succeeds on an empty list as well.
        if (at == -1) {
            for (Item& it : s->items) it.data = ULONG_PTR(lp);
        } else {
            s->items[size_t(at)].data = ULONG_PTR(lp);
        }
        return TRUE;
    }
};

// Items are strings unless the list is owner-drawn without LBS_HASSTRINGS; then the lParam of an
// add or insert is kept as plain data.
ListOps ListBoxOps(HWND h) {
    DWORD st = Style(h);
    bool owner = st & LBS_OWNERDRAWFIXED;
    return ListOps{h, (st & LBS_SORT) != 0, !owner || (st & LBS_HASSTRINGS), LB_ERR};
}

ListOps ComboOps(HWND h) {
    DWORD st = Style(h);
    bool owner = st & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE);
    return ListOps{h, (st & CBS_SORT) != 0, !owner || (st & CBS_HASSTRINGS), CB_ERR};
}

// The combo box's selection field shows the selected item's text.
void ShowSelection(HWND h) {
    ListState* s = S(h);
    if (!s) return;
    // With no selection, or with items that hold only data, the field becomes empty.
    std::u16string t = (s->sel >= 0 && s->sel < int(s->items.size())) ? s->items[size_t(s->sel)].text : u"";
    SetTextRaw(h, t);
    InvalidateRect(h, nullptr, FALSE);
}

// Plays a user's click, so unlike SetSel it notifies the parent, provided the style has
// LBS_NOTIFY. A disabled list ignores it. An index outside the list still takes the focus but
// selects nothing.
void UserSelectList(HWND h, int index, bool dbl) {
    if (!IsWindowEnabled(h)) return;
    if (GetFocus() != h) SetFocus(h);
    // Fetched only after SetFocus, because focus handlers run inside that call and may change or
    // destroy the control.
    ListState* s = S(h);
    if (!s || index < 0 || index >= int(s->items.size())) return;
    bool changed = s->sel != index;
    s->sel = index;
    InvalidateRect(h, nullptr, FALSE);
    if (!(Style(h) & LBS_NOTIFY)) return;
    // Sent after sel is stored, so a handler that asks for LB_GETCURSEL gets the new item.
    // Clicking the item already selected sends no LBN_SELCHANGE, though a double click is still
    // reported.
    if (changed) NotifyParent(h, LBN_SELCHANGE);
    if (dbl) NotifyParent(h, LBN_DBLCLK);
}

// Runs a whole drop-down and choice in one call. The parent sees CBN_DROPDOWN, CBN_SELENDOK,
// CBN_CLOSEUP and, if the item differs from the former one, CBN_SELCHANGE.
void UserSelectCombo(HWND h, int index) {
    if (!IsWindowEnabled(h)) return;
    if (GetFocus() != h) SetFocus(h);
    ListState* s = S(h);
    if (!s || index < 0 || index >= int(s->items.size())) return;
    s->dropped = true;
    NotifyParent(h, CBN_DROPDOWN);
    // The parent's handler may have destroyed the window, so the earlier pointer must not be used
    // again. The old selection is also read only now, after any change made by that handler.
    if (!(s = S(h))) return;
    bool changed = s->sel != index;
    s->sel = index;
    ShowSelection(h);
    NotifyParent(h, CBN_SELENDOK);
    // Cleared before CBN_CLOSEUP, so that the handler finds CB_GETDROPPEDSTATE false.
    if ((s = S(h)) != nullptr) s->dropped = false;
    NotifyParent(h, CBN_CLOSEUP);
    if (changed) NotifyParent(h, CBN_SELCHANGE);
}

void MeasureOwnerDraw(HWND h, UINT type) {
    HWND parent = GetParent(h);
    if (!parent) return;
    // The height is preset to 13, which remains if the parent leaves the structure alone.
    MEASUREITEMSTRUCT mi{type, UINT(GetDlgCtrlID(h)), 0, 0, 13, 0};
    SendMessageW(parent, WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
    if (ListState* s = S(h)) s->itemHeight = int(mi.itemHeight);
}

}  // namespace

LRESULT ListBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    ListOps ops = ListBoxOps(h);
    switch (msg) {
        // The state is attached before the default handling, so later messages, WM_CREATE among
        // them, find it.
        case WM_NCCREATE: SetState(h, std::make_unique<ListState>()); return DefWindowProcW(h, msg, wp, lp);
        case WM_CREATE:
            if (Style(h) & LBS_OWNERDRAWFIXED) MeasureOwnerDraw(h, ODT_LISTBOX);
            return 0;
        case LB_ADDSTRING: return ops.Add(lp);
        case LB_INSERTSTRING: return ops.Insert(wp, lp);
        case LB_DELETESTRING: return ops.Delete(wp);
        case LB_RESETCONTENT:
            if (ListState* s = S(h)) s->items.clear(), s->sel = -1, s->top = 0;
            return 0;
        case LB_GETCOUNT: return S(h) ? LRESULT(S(h)->items.size()) : LB_ERR;
        case LB_SETCURSEL: return ops.SetSel(wp);
        case LB_GETCURSEL: return S(h) ? S(h)->sel : LB_ERR;
        // The test for sel >= 0 keeps a wParam of -1 from matching the "no selection" value.
        case LB_GETSEL: return S(h) && int(wp) == S(h)->sel && S(h)->sel >= 0;
        case WM_PAINT: PaintControl(h, ControlKind::ListBox); return 0;
        case LB_GETSELCOUNT: return LB_ERR;
        case LB_GETTEXT: return ops.GetText(wp, lp);
        case LB_GETTEXTLEN: return ops.TextLen(wp);
        case LB_GETITEMDATA: return ops.GetData(wp);
        case LB_SETITEMDATA: return ops.SetData(wp, lp);
        case LB_FINDSTRING: return ops.Find(wp, lp, false);
        case LB_FINDSTRINGEXACT: return ops.Find(wp, lp, true);
        // Matches by prefix; when nothing matches, the present selection stays.
        case LB_SELECTSTRING: {
            LRESULT i = ops.Find(wp, lp, false);
            return i == LB_ERR ? LB_ERR : ops.SetSel(WPARAM(i));
        }
        case LB_GETTOPINDEX: return S(h) ? S(h)->top : 0;
        case LB_SETTOPINDEX: {
            ListState* s = S(h);
            // The limit is at least 1, so index 0 is accepted even for an empty list.
            if (!s || int(wp) < 0 || int(wp) >= std::max<int>(1, int(s->items.size()))) return LB_ERR;
            s->top = int(wp);
            return 0;
        }
        case ZRM_SELECT: UserSelectList(h, int(wp), false); return 0;
        case ZRM_DBLCLK: UserSelectList(h, int(wp), true); return 0;
        case WM_SETFOCUS:
            if (Style(h) & LBS_NOTIFY) NotifyParent(h, LBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            if (Style(h) & LBS_NOTIFY) NotifyParent(h, LBN_KILLFOCUS);
            return 0;
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        default: return DefWindowProcW(h, msg, wp, lp);
    }
}

LRESULT ComboBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    ListOps ops = ComboOps(h);
    switch (msg) {
        case WM_NCCREATE: SetState(h, std::make_unique<ListState>()); return DefWindowProcW(h, msg, wp, lp);
        case WM_CREATE:
            if (Style(h) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) MeasureOwnerDraw(h, ODT_COMBOBOX);
            return 0;
        case CB_ADDSTRING: return ops.Add(lp);
        case CB_INSERTSTRING: return ops.Insert(wp, lp);
        case CB_DELETESTRING: {
            LRESULT r = ops.Delete(wp);
            // Deleting the selected item clears sel, and the field has to be emptied with it.
            ShowSelection(h);
            return r;
        }
        case CB_RESETCONTENT:
            if (ListState* s = S(h)) s->items.clear(), s->sel = -1;
            SetTextRaw(h, u"");
            return 0;
        case CB_GETCOUNT: return S(h) ? LRESULT(S(h)->items.size()) : CB_ERR;
        case CB_SETCURSEL: {
            LRESULT r = ops.SetSel(wp);
            // Programmatic selection updates the field but sends no notification; an index outside
            // the list empties the field.
            ShowSelection(h);
            return r;
        }
        case CB_GETCURSEL: return S(h) ? S(h)->sel : CB_ERR;
        case CB_GETLBTEXT: return ops.GetText(wp, lp);
        case CB_GETLBTEXTLEN: return ops.TextLen(wp);
        case CB_GETITEMDATA: return ops.GetData(wp);
        case CB_SETITEMDATA: return ops.SetData(wp, lp);
        case CB_FINDSTRING: return ops.Find(wp, lp, false);
        case CB_FINDSTRINGEXACT: return ops.Find(wp, lp, true);
        case CB_SELECTSTRING: {
            LRESULT i = ops.Find(wp, lp, false);
            // On a miss the selection stays, and the field is rewritten from it.
            if (i != CB_ERR) ops.SetSel(WPARAM(i));
            ShowSelection(h);
            return i;
        }
        case CB_SHOWDROPDOWN:
            if (ListState* s = S(h)) s->dropped = wp != 0;
            return TRUE;
        case CB_GETDROPPEDSTATE: return S(h) && S(h)->dropped;
        case CB_LIMITTEXT:
            if (ListState* s = S(h)) s->editLimit = DWORD(wp);
            return TRUE;
        case CB_SETDROPPEDWIDTH: return LRESULT(wp);
        case CB_SETITEMHEIGHT:
            if (ListState* s = S(h)) s->itemHeight = int(lp);
            return 0;
        case CB_GETITEMHEIGHT: return S(h) ? S(h)->itemHeight : CB_ERR;
        case WM_PAINT: PaintControl(h, ControlKind::ComboBox); return 0;
        case CB_GETEDITSEL: return 0;
        case CB_SETEDITSEL: return TRUE;
        case ZRM_SELECT: UserSelectCombo(h, int(wp)); return 0;
        case WM_SETFOCUS: NotifyParent(h, CBN_SETFOCUS); return 0;
        case WM_KILLFOCUS: NotifyParent(h, CBN_KILLFOCUS); return 0;
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        default: return DefWindowProcW(h, msg, wp, lp);
    }
}

}  // namespace zr::user
