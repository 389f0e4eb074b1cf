// Colour and font dialogs, pop-up menus and program starts answered from the script.
#include <deque>
#include <map>

#include "userint.h"
#include "zr/commdlg.h"
#include "zrwin.h"

namespace {

using zr::user::Record;

struct ColorAnswer {
    bool ok;
    COLORREF color;
};
struct FontAnswer {
    bool ok;
    LOGFONTW font;
    INT points;
};
struct Menu {
    std::vector<std::pair<UINT_PTR, std::u16string>> items;
};

struct Answers {
    std::mutex lock;
    std::deque<ColorAnswer> colors;
    std::deque<FontAnswer> fonts;
    std::deque<UINT_PTR> menus;
    std::deque<bool> processes;
    std::map<HMENU, Menu> menuTable;
    uintptr_t nextMenu = 0x20000;
};

Answers& A() {
    static auto* a = new Answers;
    return *a;
}

template <typename T>
bool Take(std::deque<T>& q, T* out) {
    std::lock_guard<std::mutex> g(A().lock);
    if (q.empty()) return false;
    *out = q.front();
    q.pop_front();
    return true;
}

}  // namespace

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
void ZrAnswerMenu(UINT_PTR command) {
    std::lock_guard<std::mutex> g(A().lock);
    A().menus.push_back(command);
}
void ZrAnswerCreateProcess(bool ok) {
    std::lock_guard<std::mutex> g(A().lock);
    A().processes.push_back(ok);
}

ZRAPI BOOL ChooseColorW(LPCHOOSECOLORW lpcc) {
    if (!lpcc || lpcc->lStructSize != sizeof(CHOOSECOLORW)) return FALSE;
    ColorAnswer a{false, 0};
    Take(A().colors, &a);
    ZrUserCall c;
    c.function = "ChooseColorW";
    c.flags = lpcc->Flags;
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
    if (a.ok) {
        *lpcf->lpLogFont = a.font;
        lpcf->iPointSize = a.points;
        lpcf->nFontType = WORD((lpcf->Flags & CF_PRINTERFONTS) ? PRINTER_FONTTYPE : SCREEN_FONTTYPE);
    }
    return a.ok;
}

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
    bool text = !(uFlags & MF_SEPARATOR) && lpNewItem && !IS_INTRESOURCE(lpNewItem);
    it->second.items.emplace_back(uFlags & MF_SEPARATOR ? 0 : uIDNewItem, text ? lpNewItem : u"");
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

ZRAPI BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int, HWND hWnd, const RECT*) {
    std::u16string items;
    {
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
    if (uFlags & TPM_RETURNCMD) return BOOL(command);
    if (command && hWnd) SendMessageW(hWnd, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    return TRUE;
}

ZRAPI BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                          LPSECURITY_ATTRIBUTES, BOOL, DWORD dwCreationFlags, LPVOID, LPCWSTR,
                          LPSTARTUPINFOW, LPPROCESS_INFORMATION lpProcessInformation) {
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
    if (lpProcessInformation) *lpProcessInformation = PROCESS_INFORMATION{nullptr, nullptr, 4242, 4243};
    return TRUE;
}
