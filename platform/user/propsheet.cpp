// Property-sheet pages and the sheet window: page activation, OK, Apply, Cancel and Help.
#include <algorithm>
#include <cstring>
#include <set>

#include "sheetint.h"
#include "zr/gdi.h"
#include "zrwin.h"

namespace zr::user {

namespace {

// Keeps property-sheet pages and runs a modal sheet over them. CreatePropertySheetPageW copies the
// caller's description and registers the handle in Pages(), and Release later undoes both.
// RunSheet creates the window, whose SheetState is attached during WM_NCCREATE, activates a page
// and lets the dialog script act through messages or the ZrSheet functions. Buttons end up in
// Press, which marks the sheet closed but leaves the window standing; RunSheet then reads the
// result and tears everything down. Page handlers can run arbitrary code, so the state is looked
// up again after many notifications.
std::set<HPROPSHEETPAGE>& Pages() {
    // Allocated once and not freed, so the set stays usable while other static objects are being
    // destroyed at exit.
    static auto* s = new std::set<HPROPSHEETPAGE>;
    return *s;
}

struct SheetState : ControlState {
    std::vector<HPROPSHEETPAGE> pages;
    // Index into pages, or -1 until a page has been activated successfully.
    int current = -1;
    bool applyEnabled = false;
    bool noApply = false;
    bool closed = false;
    // Starts as cancel, and RunSheet uses it only when closed is set.
    LRESULT result = CPSUI_CANCEL;
};

SheetState* S(HWND sheet) { return State<SheetState>(sheet); }

void Release(HPROPSHEETPAGE page) {
    PROPSHEETPAGEW* p = page->Page();
    // The callback gets the page's own copy and must run before the delete below frees it.
    if ((p->dwFlags & PSP_USECALLBACK) && p->pfnCallback) p->pfnCallback(nullptr, PSPCB_RELEASE, p);
    std::lock_guard<std::recursive_mutex> g(Lock());
    Pages().erase(page);
    delete page;
}

LRESULT Notify(HWND sheet, HPROPSHEETPAGE page, UINT code, LPARAM lParam) {
    // A page that was not shown yet has no dialog to ask. The 0 returned for it counts as consent
    // in the callers.
    if (!page->dialog || !IsWindow(page->dialog)) return 0;
    PSHNOTIFY n{{sheet, 0, code}, lParam};
    return SendMessageW(page->dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// Makes the page's dialog the first time the page is shown.
bool MakePage(HWND sheet, HPROPSHEETPAGE page) {
    if (page->dialog) return true;
    PROPSHEETPAGEW* p = page->Page();
    // A zero answer to PSPCB_CREATE vetoes the page; no dialog is made, and a later activation
    // asks again.
    if ((p->dwFlags & PSP_USECALLBACK) && p->pfnCallback && !p->pfnCallback(nullptr, PSPCB_CREATE, p)) return false;
    LPCDLGTEMPLATEW tmpl = nullptr;
    if (p->dwFlags & PSP_DLGINDIRECT) {
        tmpl = p->pResource;
    } else if (HRSRC r = FindResourceW(p->hInstance, p->pszTemplate, RT_DIALOG)) {
        tmpl = static_cast<LPCDLGTEMPLATEW>(LockResource(LoadResource(p->hInstance, r)));
    }
    if (!tmpl) return false;
    // The dialog receives a pointer to the page's stored copy as its creation parameter, so the
    // page must outlive the dialog.
    page->dialog = CreateDialogIndirectParamW(p->hInstance, tmpl, sheet, p->pfnDlgProc, reinterpret_cast<LPARAM>(p));
    if (!page->dialog) return false;
    SetWindowPos(page->dialog, nullptr, 7, 7, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    return true;
}

// Switches pages in a fixed order: the old page may refuse to leave, the new one is created if
// needed and may refuse to appear, and only then are the two swapped on screen. Asking for the
// current page succeeds without notifications.
bool Activate(HWND sheet, int index) {
    SheetState* s = S(sheet);
    if (!s || index < 0 || index >= int(s->pages.size())) return false;
    if (index == s->current) return true;
    if (s->current >= 0) {
        HPROPSHEETPAGE old = s->pages[size_t(s->current)];
        if (Notify(sheet, old, PSN_KILLACTIVE, 0)) return false;
    }
    HPROPSHEETPAGE next = s->pages[size_t(index)];
    if (!MakePage(sheet, next)) return false;
    if (Notify(sheet, next, PSN_SETACTIVE, 0) == -1) return false;
    // PSN_SETACTIVE ran page code that may have destroyed the sheet, so the state pointer is
    // fetched afresh before it is written.
    if (!(s = S(sheet))) return false;
    if (s->current >= 0) ShowWindow(s->pages[size_t(s->current)]->dialog, SW_HIDE);
    s->current = index;
    ShowWindow(next->dialog, SW_SHOW);
    SendMessageW(next->dialog, WM_CHILDACTIVATE, 0, 0);
    return true;
}

// PSN_APPLY to every page made so far; a page that refuses becomes (or stays) the current one.
bool ApplyAll(HWND sheet, bool ok) {
    SheetState* s = S(sheet);
    if (!s) return false;
    // The current page validates its input first; a nonzero answer stops the whole operation
    // before any page gets PSN_APPLY.
    if (s->current >= 0 && Notify(sheet, s->pages[size_t(s->current)], PSN_KILLACTIVE, 0)) return false;
    std::vector<HPROPSHEETPAGE> pages = s->pages;
    for (size_t i = 0; i < pages.size(); ++i) {
        LRESULT r = Notify(sheet, pages[i], PSN_APPLY, ok ? TRUE : FALSE);
        // Pages earlier in the list have already applied by now. If page 1 of three refuses, page
        // 0 has applied and page 2 is not asked.
        if (r == PSNRET_INVALID_NOCHANGEPAGE) return false;
        if (r == PSNRET_INVALID) {
            Activate(sheet, int(i));
            return false;
        }
    }
    if ((s = S(sheet)) != nullptr) s->applyEnabled = false;
    return true;
}

// Returns whether the button took effect. A sheet that is already closed ignores further presses.
bool Press(HWND sheet, int button) {
    SheetState* s = S(sheet);
    if (!s || s->closed) return false;
    switch (button) {
        case PSBTN_OK:
        case PSBTN_FINISH:
            if (!ApplyAll(sheet, true)) return false;
            if ((s = S(sheet)) != nullptr) s->closed = true, s->result = CPSUI_OK;
            return true;
        case PSBTN_APPLYNOW:
            if (s->noApply || !s->applyEnabled) return false;
            return ApplyAll(sheet, false);
        case PSBTN_CANCEL: {
            // A nonzero answer from the current page keeps the sheet open and no page is reset.
            if (s->current >= 0 && Notify(sheet, s->pages[size_t(s->current)], PSN_QUERYCANCEL, 0)) return false;
            std::vector<HPROPSHEETPAGE> pages = s->pages;
            for (HPROPSHEETPAGE p : pages) Notify(sheet, p, PSN_RESET, 0);
            if ((s = S(sheet)) != nullptr) s->closed = true, s->result = CPSUI_CANCEL;
            return true;
        }
        case PSBTN_HELP:
            if (s->current < 0) return false;
            Notify(sheet, s->pages[size_t(s->current)], PSN_HELP, 0);
            return true;
        default: return false;
    }
}

LRESULT SheetProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_NCCREATE: SetState(h, std::make_unique<SheetState>()); return DefWindowProcW(h, msg, wp, lp);
        case PSM_CHANGED:
            if (SheetState* s = S(h)) s->applyEnabled = true;
            return 0;
        case PSM_UNCHANGED:
            if (SheetState* s = S(h)) s->applyEnabled = false;
            return 0;
        case PSM_SETCURSEL: {
            SheetState* s = S(h);
            if (!s) return FALSE;
            int index = int(wp);
            // A page handle in lParam takes precedence over the index in wParam. A handle that is
            // not in this sheet becomes -1, which Activate rejects.
            if (lp) {
                auto at = std::find(s->pages.begin(), s->pages.end(), reinterpret_cast<HPROPSHEETPAGE>(lp));
                index = at == s->pages.end() ? -1 : int(at - s->pages.begin());
            }
            return Activate(h, index);
        }
        case PSM_PRESSBUTTON: Press(h, int(wp)); return 0;
        case PSM_GETCURRENTPAGEHWND: {
            SheetState* s = S(h);
            return s && s->current >= 0 ? reinterpret_cast<LRESULT>(s->pages[size_t(s->current)]->dialog) : 0;
        }
        case PSM_QUERYSIBLINGS: {
            SheetState* s = S(h);
            std::vector<HPROPSHEETPAGE> pages = s ? s->pages : std::vector<HPROPSHEETPAGE>{};
            for (HPROPSHEETPAGE p : pages) {
                // Pages without a dialog are skipped, and the first nonzero answer ends the query.
                if (p->dialog)
                    if (LRESULT r = SendMessageW(p->dialog, PSM_QUERYSIBLINGS, wp, lp)) return r;
            }
            return 0;
        }
        case PSM_CANCELTOCLOSE:
        case PSM_REBOOTSYSTEM:
        case PSM_RESTARTWINDOWS: return 0;
        case WM_CLOSE: Press(h, PSBTN_CANCEL); return 0;
        default: return DefWindowProcW(h, msg, wp, lp);
    }
}

constexpr const char16_t* kSheetClass = u"ZrPropertySheet";

}  // namespace

bool IsPage(HPROPSHEETPAGE page) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    // Compares the handle value without reading through it, so a handle that has already been
    // released can be tested too.
    return Pages().count(page) != 0;
}

LRESULT RunSheet(HWND parent, const std::u16string& title, const std::vector<HPROPSHEETPAGE>& pages, bool noApply,
                 int startPage) {
    {
        std::lock_guard<std::recursive_mutex> g(Lock());
        WNDCLASSW wc{};
        if (!GetClassInfoW(nullptr, kSheetClass, &wc)) RegisterSystemClass(kSheetClass, SheetProc, 0, DLGWINDOWEXTRA);
    }
    HWND sheet = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kSheetClass, title.c_str(),
                                 WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 440, 420, parent, nullptr,
                                 nullptr, nullptr);
    if (!sheet) {
        // The pages belong to this function from the call on, so they are released even when no
        // window could be made.
        for (HPROPSHEETPAGE p : pages) Release(p);
        return CPSUI_CANCEL;
    }
    LOGFONTW lf{};
    lf.lfHeight = -11;
    lf.lfWeight = 400;
    lstrcpyW(lf.lfFaceName, u"MS Sans Serif");
    SendMessageW(sheet, WM_SETFONT, reinterpret_cast<WPARAM>(CreateFontIndirectW(&lf)), FALSE);
    if (SheetState* s = S(sheet)) s->pages = pages, s->noApply = noApply;
    // The owner is enabled again at the end only if it was enabled here, so one that was disabled
    // beforehand stays that way.
    bool disabledOwner = parent && IsWindowEnabled(parent);
    if (disabledOwner) EnableWindow(parent, FALSE);
    ShowWindow(sheet, SW_SHOW);
    // Forces the start index into range: with three pages, 9 becomes 2. The inner max keeps the
    // upper bound at 0 for an empty list, since clamp requires low <= high.
    if (!Activate(sheet, std::clamp(startPage, 0, std::max(0, int(pages.size()) - 1)))) {
        // If the wanted page refuses or cannot be made, the first page that accepts is shown
        // instead.
        for (int i = 0; i < int(pages.size()) && !Activate(sheet, i); ++i) {
        }
    }
    Pump();
    SheetState* s = S(sheet);
    if (s && !s->closed) RunDialogScript(sheet);
    // A script that returns without closing the sheet counts as Cancel. A page may still refuse
    // that, and the result is then CPSUI_CANCEL anyway.
    if ((s = S(sheet)) && !s->closed) Press(sheet, PSBTN_CANCEL);
    LRESULT result = CPSUI_CANCEL;
    if ((s = S(sheet)) != nullptr) result = s->closed ? s->result : CPSUI_CANCEL;
    ShowWindow(sheet, SW_HIDE);
    for (HPROPSHEETPAGE p : pages) {
        // Dialogs go before their pages, as they were given pointers into the page copies.
        if (p->dialog && IsWindow(p->dialog)) DestroyWindow(p->dialog);
        p->dialog = nullptr;
    }
    for (HPROPSHEETPAGE p : pages) Release(p);
    // The font is fetched while the window still exists and deleted after the window that uses it.
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(sheet, WM_GETFONT, 0, 0));
    DestroyWindow(sheet);
    if (font) DeleteObject(font);
    if (disabledOwner && IsWindow(parent)) EnableWindow(parent, TRUE);
    return result;
}

}  // namespace zr::user

using namespace zr::user;

ZRAPI HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW p) {
    // Accepts the shorter structure that ends before pcRefParent, as older callers pass it.
    if (!p || p->dwSize < offsetof(PROPSHEETPAGEW, pcRefParent)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* page = new _PSP;
    // The buffer has at least the full structure size and is zero-filled, so fields missing from a
    // short caller structure read as zero.
    page->copy.assign(std::max<size_t>(p->dwSize, sizeof(PROPSHEETPAGEW)), 0);
    memcpy(page->copy.data(), p, p->dwSize);
    {
        std::lock_guard<std::recursive_mutex> g(Lock());
        Pages().insert(page);
    }
    PROPSHEETPAGEW* copy = page->Page();
    if ((copy->dwFlags & PSP_USECALLBACK) && copy->pfnCallback) copy->pfnCallback(nullptr, PSPCB_ADDREF, copy);
    return page;
}

ZRAPI BOOL DestroyPropertySheetPage(HPROPSHEETPAGE hPSPage) {
    if (!IsPage(hPSPage)) return FALSE;
    if (hPSPage->dialog && IsWindow(hPSPage->dialog)) DestroyWindow(hPSPage->dialog);
    Release(hPSPage);
    return TRUE;
}

bool ZrSheetSelect(HWND sheet, int index) {
    bool ok = SendMessageW(sheet, PSM_SETCURSEL, WPARAM(index), 0) != 0;
    Pump();
    return ok;
}

bool ZrSheetButton(HWND sheet, int button) {
    // Calls Press directly because PSM_PRESSBUTTON returns 0 whatever happened.
    bool ok = Press(sheet, button);
    Pump();
    return ok;
}

HWND ZrSheetPage(HWND sheet, int index) {
    SheetState* s = S(sheet);
    // Null also for a valid index whose page has not been shown yet.
    return s && index >= 0 && index < int(s->pages.size()) ? s->pages[size_t(index)]->dialog : nullptr;
}

int ZrSheetCurrent(HWND sheet) {
    SheetState* s = S(sheet);
    return s ? s->current : -1;
}

bool ZrSheetApplyEnabled(HWND sheet) {
    SheetState* s = S(sheet);
    return s && s->applyEnabled && !s->noApply;
}
