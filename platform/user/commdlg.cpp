// Colour and font dialogs, pop-up menus and program starts answered from the script.
#include <deque>
#include <map>

#include "userint.h"
#include "zr/commdlg.h"
#include "zrwin.h"

namespace {

using zr::user::Record;

// One scripted outcome of the colour dialog. When ok is false the dialog counts as cancelled and
// the colour is not used.
struct ColorAnswer {
    bool ok;
    COLORREF color;
};
struct FontAnswer {
    bool ok;
    LOGFONTW font;
    INT points;
};
// The two vectors run in parallel, one entry each per item. AppendMenuW adds to both; code that
// adds or removes items must do the same, or states will be read for the wrong item.
struct Menu {
    std::vector<std::pair<UINT_PTR, std::u16string>> items;
    std::vector<UINT> states;  // per item: MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR
};

// All state of the file, under one lock that is not recursive: a function that holds it must not
// call another that takes it. The deques are scripted answers, used first in, first out; the maps
// hold the menus themselves.
struct Answers {
    std::mutex lock;
    std::deque<ColorAnswer> colors;
    std::deque<FontAnswer> fonts;
    std::deque<UINT_PTR> menus;
    std::deque<bool> processes;
    std::map<HMENU, Menu> menuTable;
    // Handles are plain numbers, not pointers: 0x20000, 0x20004 and so on. They are not reused, so
    // a destroyed menu's handle is not found again.
    uintptr_t nextMenu = 0x20000;
    std::map<HWND, HMENU> systemMenus;
};

// Allocated once and not deleted, so it can still be used while other static objects are being
// destroyed at exit.
Answers& A() {
    static auto* a = new Answers;
    return *a;
}

// Takes the next scripted answer. With an empty queue it leaves *out alone, so the value the
// caller put there beforehand is the default. It locks for itself, and q must be one of the queues
// in A().
template <typename T>
bool Take(std::deque<T>& q, T* out) {
    std::lock_guard<std::mutex> g(A().lock);
    if (q.empty()) return false;
    *out = q.front();
    q.pop_front();
    return true;
}

}  // namespace

// Drops only the answers not yet used. Menus stay, as program code may still hold their handles.
void zr::user::ClearCommonDialogAnswers() {
    std::lock_guard<std::mutex> g(A().lock);
    A().colors.clear();
    A().fonts.clear();
    A().menus.clear();
    A().processes.clear();
}

void ZrAnswerChooseColor(bool ok, COLORREF color) {
    std::lock_guard<std::mutex> g(A().lock);
    A().colors.push_back({ok, color});
}
void ZrAnswerChooseFont(bool ok, const LOGFONTW& font, INT pointSize) {
    std::lock_guard<std::mutex> g(A().lock);
    A().fonts.push_back({ok, font, pointSize});
}
// A command of 0 stands for a menu closed without a choice, the same as having no answer queued.
void ZrAnswerMenu(UINT_PTR command) {
    std::lock_guard<std::mutex> g(A().lock);
    A().menus.push_back(command);
}
void ZrAnswerCreateProcess(bool ok) {
    std::lock_guard<std::mutex> g(A().lock);
    A().processes.push_back(ok);
}

ZRAPI BOOL ChooseColorW(LPCHOOSECOLORW lpcc) {
    // A malformed call is turned away before an answer is taken, so it does not use up the script
    // or appear in the record.
    if (!lpcc || lpcc->lStructSize != sizeof(CHOOSECOLORW)) return FALSE;
    ColorAnswer a{false, 0};
    Take(A().colors, &a);
    ZrUserCall c;
    c.function = "ChooseColorW";
    c.flags = lpcc->Flags;
    // Recorded before the answer is written back, so the log shows the colour the caller passed
    // in.
    c.data = lpcc->rgbResult;
    c.window = lpcc->hwndOwner;
    c.result = a.ok;
    Record(c);
    if (a.ok) lpcc->rgbResult = a.color;
    return a.ok;
}

ZRAPI BOOL ChooseFontW(LPCHOOSEFONTW lpcf) {
    if (!lpcf || lpcf->lStructSize != sizeof(CHOOSEFONTW) || !lpcf->lpLogFont) return FALSE;
    FontAnswer a{false, {}, 0};
    Take(A().fonts, &a);
    ZrUserCall c;
    c.function = "ChooseFontW";
    c.text = lpcf->lpLogFont->lfFaceName;
    c.flags = lpcf->Flags;
    c.window = lpcf->hwndOwner;
    c.result = a.ok;
    Record(c);
    // A cancelled dialog must leave the caller's font as it was, so the outputs are written only
    // on success.
    if (a.ok) {
        *lpcf->lpLogFont = a.font;
        lpcf->iPointSize = a.points;
        lpcf->nFontType = WORD((lpcf->Flags & CF_PRINTERFONTS) ? PRINTER_FONTTYPE : SCREEN_FONTTYPE);
    }
    return a.ok;
}

// Zero means no error, so a caller that got FALSE from a dialog takes it as the user cancelling.
ZRAPI DWORD CommDlgExtendedError(void) { return 0; }

ZRAPI HMENU CreatePopupMenu(void) {
    std::lock_guard<std::mutex> g(A().lock);
    auto h = reinterpret_cast<HMENU>(A().nextMenu);
    A().nextMenu += 4;
    A().menuTable[h] = Menu{};
    return h;
}

ZRAPI BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
    std::lock_guard<std::mutex> g(A().lock);
    auto it = A().menuTable.find(hMenu);
    if (it == A().menuTable.end()) return FALSE;
    // A pointer value below 0x10000 is a number and not a string, and reading it would fault. Such
    // items and separators get an empty text.
    bool text = !(uFlags & MF_SEPARATOR) && lpNewItem && !IS_INTRESOURCE(lpNewItem);
    it->second.items.emplace_back(uFlags & MF_SEPARATOR ? 0 : uIDNewItem, text ? lpNewItem : u"");
    it->second.states.push_back(uFlags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR));
    return TRUE;
}

ZRAPI BOOL DestroyMenu(HMENU hMenu) {
    std::lock_guard<std::mutex> g(A().lock);
    return A().menuTable.erase(hMenu) ? TRUE : FALSE;
}

ZRAPI int GetMenuItemCount(HMENU hMenu) {
    std::lock_guard<std::mutex> g(A().lock);
    auto it = A().menuTable.find(hMenu);
    return it == A().menuTable.end() ? -1 : int(it->second.items.size());
}

// Shows nothing: it records the item texts, takes the scripted command and delivers it as the
// flags ask. Each text ends in a newline, so Copy, a separator and Paste are recorded as
// "Copy\n\nPaste\n".
ZRAPI BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int, HWND hWnd, const RECT*) {
    std::u16string items;
    {
        // The lock has to be released before Take, which locks the same mutex, and before the
        // window's handler runs, which may call menu functions.
        std::lock_guard<std::mutex> g(A().lock);
        auto it = A().menuTable.find(hMenu);
        if (it == A().menuTable.end()) return FALSE;
        for (auto& [id, text] : it->second.items) items += text + u"\n";
    }
    UINT_PTR command = 0;
    Take(A().menus, &command);
    ZrUserCall c;
    c.function = "TrackPopupMenu";
    c.text = items;
    c.flags = uFlags;
    c.data = UINT_PTR(MAKELONG(x, y));
    c.window = hWnd;
    c.result = INT_PTR(command);
    Record(c);
    // With TPM_RETURNCMD the command is the return value and no WM_COMMAND is sent.
    if (uFlags & TPM_RETURNCMD) return BOOL(command);
    if (command && hWnd) SendMessageW(hWnd, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    return TRUE;
}

ZRAPI BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                          LPSECURITY_ATTRIBUTES, BOOL, DWORD dwCreationFlags, LPVOID, LPCWSTR,
                          LPSTARTUPINFOW, LPPROCESS_INFORMATION lpProcessInformation) {
    // Unlike the dialogs, a start with no scripted answer succeeds.
    bool ok = true;
    Take(A().processes, &ok);
    ZrUserCall c;
    c.function = "CreateProcessW";
    c.text = lpApplicationName ? lpApplicationName : u"";
    c.caption = lpCommandLine ? lpCommandLine : u"";
    c.flags = dwCreationFlags;
    c.result = ok;
    Record(c);
    if (!ok) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // No process is started, so there are no handles to give, only fixed process and thread ids.
    if (lpProcessInformation) *lpProcessInformation = PROCESS_INFORMATION{nullptr, nullptr, 4242, 4243};
    return TRUE;
}

namespace {

// The index of an item by command or position, or -1.
int MenuItemIndex(const Menu& m, UINT id, UINT flags) {
    // MF_BYCOMMAND is zero and cannot be tested for, so the absence of MF_BYPOSITION means a
    // search by command. Separators count as positions, but the search by command skips them,
    // since they are stored with id 0.
    if (flags & MF_BYPOSITION) return id < m.items.size() ? int(id) : -1;
    for (size_t i = 0; i < m.items.size(); ++i)
        if (!(m.states[i] & MF_SEPARATOR) && m.items[i].first == id) return int(i);
    return -1;
}

HMENU NewSystemMenu() {
    HMENU h = CreatePopupMenu();
    const std::pair<UINT_PTR, const char16_t*> items[] = {
        {SC_RESTORE, u"&Restore"}, {SC_MOVE, u"&Move"},     {SC_SIZE, u"&Size"}, {SC_MINIMIZE, u"Mi&nimize"},
        {SC_MAXIMIZE, u"Ma&ximize"}, {0, nullptr}, {SC_CLOSE, u"&Close"},
    };
    // The entry with a null text becomes the separator, at position 5, with Close after it at 6.
    for (const auto& [id, text] : items) AppendMenuW(h, text ? MF_STRING : MF_SEPARATOR, id, text);
    return h;
}

}  // namespace

// Creates a window's system menu on first request and returns the same handle afterwards. With
// bRevert it discards the current one and returns null, so the next plain call builds a fresh
// default menu.
ZRAPI HMENU GetSystemMenu(HWND hWnd, BOOL bRevert) {
    if (!IsWindow(hWnd) || !(GetWindowLongPtrW(hWnd, GWL_STYLE) & WS_SYSMENU)) return nullptr;
    HMENU old = nullptr;
    {
        std::lock_guard<std::mutex> g(A().lock);
        auto it = A().systemMenus.find(hWnd);
        if (it != A().systemMenus.end() && !bRevert) return it->second;
        if (it != A().systemMenus.end()) {
            old = it->second;
            A().systemMenus.erase(it);
        }
    }
    if (old) DestroyMenu(old);
    if (bRevert) return nullptr;
    // Built without the lock, because CreatePopupMenu and AppendMenuW each take it.
    HMENU made = NewSystemMenu();
    std::lock_guard<std::mutex> g(A().lock);
    auto [it, added] = A().systemMenus.emplace(hWnd, made);
    if (!added) {
        // Erased directly, as DestroyMenu would lock the mutex this function already holds.
        A().menuTable.erase(made);  // another thread made it first
        return it->second;
    }
    return made;
}

ZRAPI BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) {
    std::lock_guard<std::mutex> g(A().lock);
    auto it = A().menuTable.find(hMenu);
    if (it == A().menuTable.end()) return -1;
    int i = MenuItemIndex(it->second, uIDEnableItem, uEnable);
    if (i < 0) return -1;
    UINT& state = it->second.states[size_t(i)];
    BOOL previous = BOOL(state & (MF_GRAYED | MF_DISABLED));
    // Only the grey and disabled bits are replaced. An item with state 9, checked and greyed,
    // enabled with 0 returns 1 and keeps 8, its check mark.
    state = (state & ~(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
    return previous;
}

ZRAPI UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) {
    std::lock_guard<std::mutex> g(A().lock);
    auto it = A().menuTable.find(hMenu);
    if (it == A().menuTable.end()) return UINT(-1);
    int i = MenuItemIndex(it->second, uId, uFlags);
    return i < 0 ? UINT(-1) : it->second.states[size_t(i)];
}
