// SysListView32 in report view: columns, items with sub-item texts, item data and states.
#include <algorithm>

#include "userint.h"
#include "zrwin.h"

namespace zr::user {

namespace {

// texts grows only when a sub-item is set, so it may be shorter than the number of columns;
// readers treat a missing entry as empty.
struct LvItem {
    std::vector<std::u16string> texts;  // [0] the item, then the sub-items
    LPARAM param = 0;
    UINT state = 0;
    int image = 0;
};

struct LvColumn {
    std::u16string text;
    int width = 0;
    int fmt = 0;
};

struct ListViewState : ControlState {
    std::vector<LvColumn> columns;
    std::vector<LvItem> items;
    DWORD exStyle = 0;
};

// As in the list box, null means that no state is attached, and callers check for it.
ListViewState* S(HWND h) { return State<ListViewState>(h); }

// max counts the terminator: "Hello" with max 4 is copied as "Hel" plus the null. A null buffer or
// a max of 0 or less writes nothing.
void CopyText(const std::u16string& t, LPWSTR out, int max) {
    if (!out || max <= 0) return;
    size_t n = std::min<size_t>(t.size(), size_t(max - 1));
    std::copy_n(t.begin(), n, out);
    out[n] = 0;
}

void SetText(LvItem& it, int sub, LPCWSTR text) {
    if (sub < 0) return;
    // Setting sub-item 3 of an item with one text grows the vector to 4 entries, leaving 1 and 2
    // empty.
    if (it.texts.size() <= size_t(sub)) it.texts.resize(size_t(sub) + 1);
    it.texts[size_t(sub)] = text ? text : u"";
}

// Copies only the fields named in the mask, so the others keep their values or, for a new item,
// their defaults.
void ApplyItem(LvItem& it, const LVITEMW& lv) {
    if (lv.mask & LVIF_TEXT) SetText(it, lv.iSubItem, lv.pszText);
    // A sub-item has only a text here; parameter, state and image belong to the whole item.
    if (lv.iSubItem != 0) return;
    if (lv.mask & LVIF_PARAM) it.param = lv.lParam;
    // Only bits in stateMask change: state 3 with stateMask 2 and new state 0 becomes 1.
    if (lv.mask & LVIF_STATE) it.state = (it.state & ~lv.stateMask) | (lv.state & lv.stateMask);
    if (lv.mask & LVIF_IMAGE) it.image = lv.iImage;
}

LRESULT Insert(HWND h, const LVITEMW* lv) {
    ListViewState* s = S(h);
    // Only a whole item can be inserted; sub-item texts are set afterwards on the existing item.
    if (!s || !lv || lv->iSubItem != 0) return -1;
    // An index past the end appends, so 99 in a list of 3 gives 3, and a negative one inserts at
    // the front. The caller learns the real position from the result.
    int at = std::clamp(lv->iItem, 0, int(s->items.size()));
    LvItem it;
    ApplyItem(it, *lv);
    // Keeps the rule that each inserted item has at least its own text entry, even if the mask had
    // no LVIF_TEXT.
    if (it.texts.empty()) it.texts.resize(1);
    s->items.insert(s->items.begin() + at, it);
    return at;
}

LRESULT GetItem(HWND h, LVITEMW* lv) {
    ListViewState* s = S(h);
    if (!s || !lv || lv->iItem < 0 || lv->iItem >= int(s->items.size())) return FALSE;
    const LvItem& it = s->items[size_t(lv->iItem)];
    if (lv->mask & LVIF_TEXT) {
        // A negative sub-item index becomes a huge size_t, fails the comparison and reads as
        // empty, like one past the end.
        std::u16string t = size_t(lv->iSubItem) < it.texts.size() ? it.texts[size_t(lv->iSubItem)] : u"";
        CopyText(t, lv->pszText, lv->cchTextMax);
    }
    if (lv->mask & LVIF_PARAM) lv->lParam = it.param;
    // Returns only the bits asked for in stateMask; with a mask of 0 the result is 0.
    if (lv->mask & LVIF_STATE) lv->state = it.state & lv->stateMask;
    if (lv->mask & LVIF_IMAGE) lv->iImage = it.image;
    return TRUE;
}

// Changes the state without notifying the parent; the change notifications come from UserClick.
LRESULT SetState(HWND h, int index, const LVITEMW* lv) {
    ListViewState* s = S(h);
    if (!s || !lv) return FALSE;
    auto set = [&](LvItem& it) { it.state = (it.state & ~lv->stateMask) | (lv->state & lv->stateMask); };
    // Index -1 applies the change to all items.
    if (index == -1) {
        for (LvItem& it : s->items) set(it);
        return TRUE;
    }
    if (index < 0 || index >= int(s->items.size())) return FALSE;
    // One selected item only in a single-selection view.
    if ((Style(h) & LVS_SINGLESEL) && (lv->stateMask & lv->state & LVIS_SELECTED)) {
        // Clears just the selected bit; focus and other state bits of the items remain.
        for (LvItem& it : s->items) it.state &= ~LVIS_SELECTED;
    }
    set(s->items[size_t(index)]);
    return TRUE;
}

// The search starts after `start`, so -1 includes the first item, and it doesn't wrap. With items
// 1 and 4 selected, start 1 gives 4 and start 4 gives -1.
LRESULT NextItem(HWND h, int start, UINT flags) {
    ListViewState* s = S(h);
    if (!s) return -1;
    // With neither flag the wanted bits are 0, which every item satisfies, so the next item is
    // returned.
    UINT want = (flags & LVNI_SELECTED ? LVIS_SELECTED : 0) | (flags & LVNI_FOCUSED ? LVIS_FOCUSED : 0);
    for (int i = start + 1; i < int(s->items.size()); ++i) {
        if ((s->items[size_t(i)].state & want) == want) return i;
    }
    return -1;
}

// hdr is the leading part of a larger structure that the parent reads through the same pointer.
// The send is synchronous, so that structure may live on the caller's stack. Without a parent the
// answer is 0, which UserClick takes as consent.
LRESULT Notify(HWND h, UINT code, NMHDR* hdr) {
    HWND parent = GetParent(h);
    hdr->hwndFrom = h;
    hdr->idFrom = UINT_PTR(GetDlgCtrlID(h));
    hdr->code = code;
    return parent ? SendMessageW(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr)) : 0;
}

// The user clicks an item (or empty space with item -1): the selection moves there with the
// change notifications, then the click itself is reported.
void UserClick(HWND h, int item, int sub, bool dbl) {
    if (!IsWindowEnabled(h)) return;
    if (GetFocus() != h) SetFocus(h);
    ListViewState* s = S(h);
    if (!s) return;
    int n = int(s->items.size());
    // Ctrl has no effect in a single-selection view, where a click replaces the selection.
    bool ctrl = GetKeyState(VK_CONTROL) < 0 && !(Style(h) & LVS_SINGLESEL);
    for (int i = 0; i < n; ++i) {
        // Each notification can run code that deletes items or the window, so state and index are
        // checked again on every pass.
        if (!(s = S(h)) || i >= int(s->items.size())) return;
        UINT old = s->items[size_t(i)].state;
        UINT now = old;
        // A plain click selects and focuses the item and strips both bits from the others. With
        // Ctrl the item's selection is toggled, and the others lose only the focus. Item -1
        // matches no index, so a plain click on empty space clears everything.
        if (i == item) now = ctrl ? (old ^ LVIS_SELECTED) | LVIS_FOCUSED : old | LVIS_SELECTED | LVIS_FOCUSED;
        else if (!ctrl) now = old & ~(LVIS_SELECTED | LVIS_FOCUSED);
        else now = old & ~LVIS_FOCUSED;
        if (now == old) continue;
        NMLISTVIEW nm{};
        nm.iItem = i;
        nm.uNewState = now;
        nm.uOldState = old;
        nm.uChanged = LVIF_STATE;
        nm.lParam = s->items[size_t(i)].param;
        // A nonzero answer vetoes the change for this item; the remaining items are still
        // processed.
        if (Notify(h, LVN_ITEMCHANGING, &nm.hdr)) continue;
        if (!(s = S(h)) || i >= int(s->items.size())) return;
        s->items[size_t(i)].state = now;
        // Sent once the new state is stored, so a handler that queries the item sees the change.
        Notify(h, LVN_ITEMCHANGED, &nm.hdr);
    }
    NMITEMACTIVATE act{};
    act.iItem = item;
    act.iSubItem = sub;
    Notify(h, NM_CLICK, &act.hdr);
    // A double click is reported after the ordinary click, not instead of it.
    if (dbl) {
        NMITEMACTIVATE again{};
        again.iItem = item;
        again.iSubItem = sub;
        Notify(h, NM_DBLCLK, &again.hdr);
    }
}

}  // namespace

LRESULT ListViewProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        // The qualified name selects the function that attaches the control's state, not the
        // item-state function above.
        case WM_NCCREATE: zr::user::SetState(h, std::make_unique<ListViewState>()); return DefWindowProcW(h, msg, wp, lp);
        case LVM_INSERTCOLUMNW: {
            ListViewState* s = S(h);
            auto* c = reinterpret_cast<const LVCOLUMNW*>(lp);
            if (!s || !c) return -1;
            // Same clamping as for items: a position past the end appends the column.
            int at = std::clamp(int(wp), 0, int(s->columns.size()));
            LvColumn col;
            if (c->mask & LVCF_TEXT) col.text = c->pszText ? c->pszText : u"";
            if (c->mask & LVCF_WIDTH) col.width = c->cx;
            if (c->mask & LVCF_FMT) col.fmt = c->fmt;
            s->columns.insert(s->columns.begin() + at, col);
            return at;
        }
        case LVM_DELETECOLUMN: {
            ListViewState* s = S(h);
            if (!s || wp >= s->columns.size()) return FALSE;
            s->columns.erase(s->columns.begin() + LONG_PTR(wp));
            return TRUE;
        }
        case LVM_SETCOLUMNWIDTH: {
            ListViewState* s = S(h);
            if (!s || wp >= s->columns.size()) return FALSE;
            // The width is the signed low word of lp, so negative values keep their sign.
            s->columns[wp].width = SHORT(LOWORD(lp));
            return TRUE;
        }
        case LVM_GETCOLUMNWIDTH: {
            ListViewState* s = S(h);
            return s && wp < s->columns.size() ? s->columns[wp].width : 0;
        }
        case LVM_INSERTITEMW: return Insert(h, reinterpret_cast<const LVITEMW*>(lp));
        case LVM_SETITEMW: {
            ListViewState* s = S(h);
            auto* lv = reinterpret_cast<const LVITEMW*>(lp);
            if (!s || !lv || lv->iItem < 0 || lv->iItem >= int(s->items.size())) return FALSE;
            ApplyItem(s->items[size_t(lv->iItem)], *lv);
            return TRUE;
        }
        case LVM_GETITEMW: return GetItem(h, reinterpret_cast<LVITEMW*>(lp));
        case LVM_SETITEMTEXTW: {
            ListViewState* s = S(h);
            auto* lv = reinterpret_cast<const LVITEMW*>(lp);
            if (!s || !lv || int(wp) < 0 || int(wp) >= int(s->items.size())) return FALSE;
            SetText(s->items[wp], lv->iSubItem, lv->pszText);
            return TRUE;
        }
        case LVM_GETITEMTEXTW: {
            ListViewState* s = S(h);
            auto* lv = reinterpret_cast<LVITEMW*>(lp);
            if (!s || !lv || int(wp) < 0 || int(wp) >= int(s->items.size())) return 0;
            const LvItem& it = s->items[wp];
            std::u16string t = size_t(lv->iSubItem) < it.texts.size() ? it.texts[size_t(lv->iSubItem)] : u"";
            CopyText(t, lv->pszText, lv->cchTextMax);
            // Returns the number of characters copied, without the terminator: 3 for "Hello" with
            // cchTextMax 4.
            return LRESULT(std::min<size_t>(t.size(), lv->cchTextMax > 0 ? size_t(lv->cchTextMax - 1) : 0));
        }
        case LVM_SETITEMSTATE: return SetState(h, int(wp), reinterpret_cast<const LVITEMW*>(lp));
        case LVM_GETITEMSTATE: {
            ListViewState* s = S(h);
            return s && int(wp) >= 0 && int(wp) < int(s->items.size()) ? LRESULT(s->items[wp].state & UINT(lp)) : 0;
        }
        case LVM_GETITEMCOUNT: return S(h) ? LRESULT(S(h)->items.size()) : 0;
        case LVM_GETSELECTEDCOUNT: {
            ListViewState* s = S(h);
            return s ? LRESULT(std::count_if(s->items.begin(), s->items.end(),
                                             [](const LvItem& it) { return it.state & LVIS_SELECTED; }))
                     : 0;
        }
        case LVM_GETNEXTITEM: return NextItem(h, int(wp), UINT(lp));
        case LVM_DELETEITEM: {
            ListViewState* s = S(h);
            if (!s || int(wp) < 0 || int(wp) >= int(s->items.size())) return FALSE;
            s->items.erase(s->items.begin() + LONG_PTR(wp));
            return TRUE;
        }
        case LVM_DELETEALLITEMS:
            if (ListViewState* s = S(h)) s->items.clear();
            return TRUE;
        case LVM_ENSUREVISIBLE: return TRUE;
        case LVM_SETEXTENDEDLISTVIEWSTYLE: {
            ListViewState* s = S(h);
            if (!s) return 0;
            DWORD old = s->exStyle;
            // A wParam of 0 means all bits are replaced. Otherwise only masked bits change: old
            // 0x21 with mask 0x20 and lp 0 becomes 0x01. The former style is returned.
            DWORD mask = wp ? DWORD(wp) : ~0u;
            s->exStyle = (old & ~mask) | (DWORD(lp) & mask);
            return old;
        }
        case LVM_GETEXTENDEDLISTVIEWSTYLE: return S(h) ? S(h)->exStyle : 0;
        // wParam is the item, where -1 stands for empty space; the low word of lp is the sub-item,
        // and a nonzero high word marks a double click.
        case ZRM_LVCLICK: UserClick(h, int(INT_PTR(wp)), SHORT(LOWORD(lp)), HIWORD(lp) != 0); return 0;
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        default: return DefWindowProcW(h, msg, wp, lp);
    }
}

}  // namespace zr::user
