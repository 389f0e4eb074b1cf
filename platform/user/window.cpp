// Classes, windows, window words, the window tree, text, state and geometry.
#include <algorithm>
#include <cstring>
#include <map>

#include "userint.h"
#include "zr/usergdi.h"
#include "zrwin.h"

namespace zr::user {

namespace {

// Keeps the window manager's state in one record: classes by upper-case name, windows by handle,
// and the focus, capture and active handles. Lock guards that record; Find and M do not lock by
// themselves, so a Window pointer is good only while the caller holds the lock. CreateWindowExW
// copies a class into a new Window, enters it in the map and then sends the creation messages, and
// DestroyTree takes a window and its dependants apart again. SendMessageW calls the window
// procedure after releasing its lock, so handlers may change or destroy windows between two steps.
struct Manager {
    std::map<std::u16string, WindowClass> classes;  // by upper-case name
    std::map<HWND, std::unique_ptr<Window>> windows;
    ATOM nextAtom = 0xC000;
    // Handles rise by 4 and are not reused, so a stale handle finds nothing and the map's order is
    // the order of creation, which TopLevel relies on.
    uintptr_t nextHandle = 0x10000;
    HWND focus = nullptr;
    HWND capture = nullptr;
    HWND active = nullptr;
    bool systemRegistered = false;
};

Manager& M() {
    static Manager* m = new Manager;
    return *m;
}

std::u16string Upper(const std::u16string& s) {
    std::u16string u = s;
    for (auto& c : u) c = ZrUpperW(c);
    return u;
}

// A name becomes its upper-case form, so Button and BUTTON are one class. An atom is turned into
// the key of the class that owns it by a scan of the map.
std::u16string ClassKey(LPCWSTR name) {
    if (IS_INTRESOURCE(name)) {
        ATOM a = LOWORD(reinterpret_cast<ULONG_PTR>(name));
        for (auto& [k, c] : M().classes) {
            if (c.atom == a) return k;
        }
        return u"#" + std::u16string(1, char16_t(a));
    }
    return Upper(name);
}

// System classes are registered first, so a program can use Button without registering it. The
// pointer stays valid until the class is erased, because map nodes do not move; hold the lock
// while using it.
WindowClass* FindClass(LPCWSTR name) {
    RegisterSystemClasses();
    auto it = M().classes.find(ClassKey(name));
    return it == M().classes.end() ? nullptr : &it->second;
}

void LinkChild(HWND parent, HWND child) {
    if (Window* p = Find(parent)) p->children.push_back(child);
}

void UnlinkChild(HWND parent, HWND child) {
    if (Window* p = Find(parent)) {
        auto& c = p->children;
        c.erase(std::remove(c.begin(), c.end(), child), c.end());
    }
}

// Climbs from h towards the root; the window itself counts as inside.
bool IsInside(HWND ancestor, HWND h) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    for (Window* w = Find(h); w; w = Find(w->parent)) {
        if (w->handle == ancestor) return true;
        // A window without WS_CHILD is tested and then ends the climb, because its parent field
        // holds the owner, and an owned popup is not inside its owner.
        if (!(w->style & WS_CHILD)) break;
    }
    return false;
}

// Origin of a window's client area in screen coordinates.
POINT ScreenOrigin(HWND hwnd) {
    POINT p{0, 0};
    std::lock_guard<std::recursive_mutex> g(Lock());
    // Adds up the corners from the window to its top-level ancestor, whose rectangle is already in
    // screen coordinates. A child at (10, 20) in a window at (100, 50) gives (110, 70).
    for (Window* w = Find(hwnd); w; w = (w->style & WS_CHILD) ? Find(w->parent) : nullptr) {
        p.x += w->rect.left;
        p.y += w->rect.top;
    }
    return p;
}

LONG_PTR ReadExtra(Window* w, int index, size_t size) {
    // The negative test comes first because size_t(index) would turn -1 into a huge number. With 8
    // extra bytes, index 4 and size 8 fail, since 12 is more than 8.
    if (index < 0 || size_t(index) + size > w->extra.size()) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    if (size == sizeof(LONG)) {
        LONG v;
        memcpy(&v, &w->extra[size_t(index)], sizeof v);
        return v;
    }
    LONG_PTR v;
    memcpy(&v, &w->extra[size_t(index)], sizeof v);
    return v;
}

// Reads the old value through ReadExtra, which also sets the last error for a bad index; the range
// is then tested again so that nothing is written.
LONG_PTR WriteExtra(Window* w, int index, size_t size, LONG_PTR value) {
    LONG_PTR old = ReadExtra(w, index, size);
    if (index < 0 || size_t(index) + size > w->extra.size()) return 0;
    if (size == sizeof(LONG)) {
        LONG v = LONG(value);
        memcpy(&w->extra[size_t(index)], &v, sizeof v);
    } else {
        memcpy(&w->extra[size_t(index)], &value, sizeof value);
    }
    return old;
}

// Known negative indexes select a field of the window, and anything else is taken as an offset
// into the extra bytes, where an unknown negative one fails. A result of 0 may be a stored value
// or an error.
LONG_PTR GetWord(HWND hwnd, int index, size_t size) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    Window* w = Find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
        case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
        case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
        case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent);
        case GWLP_ID: return w->id;
        case GWL_STYLE: return LONG(w->style);
        case GWL_EXSTYLE: return LONG(w->exStyle);
        case GWLP_USERDATA: return w->userData;
        default: return ReadExtra(w, index, size);
    }
}

LONG_PTR SetWord(HWND hwnd, int index, size_t size, LONG_PTR value) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    Window* w = Find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR old = GetWord(hwnd, index, size);
    switch (index) {
        case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
        case GWLP_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(value); break;
        case GWLP_HWNDPARENT: w->parent = reinterpret_cast<HWND>(value); break;
        case GWLP_ID: w->id = value; break;
        case GWL_STYLE: w->style = DWORD(value); break;
        case GWL_EXSTYLE: w->exStyle = DWORD(value); break;
        case GWLP_USERDATA: w->userData = value; break;
        default: return WriteExtra(w, index, size, value);
    }
    return old;
}

// Destroys a window in a fixed order: WM_DESTROY to the window, then its children, then the popups
// it owns, then WM_NCDESTROY, then removal from the map. So a parent hears WM_DESTROY before its
// children, and WM_NCDESTROY after they have been taken down.
void DestroyTree(HWND hwnd) {
    std::vector<HWND> children;
    {
        std::lock_guard<std::recursive_mutex> g(Lock());
        Window* w = Find(hwnd);
        if (!w || w->destroying) return;
        // Set before a message goes out, so a handler that destroys the same window again returns
        // at the test above. IsWindow now says no, but Find still returns the window and messages
        // still reach it.
        w->destroying = true;
        // A copy is needed, since children remove themselves from the parent's list as they are
        // destroyed.
        children = w->children;
        if (M().focus && IsInside(hwnd, M().focus)) M().focus = nullptr;
        if (M().capture && IsInside(hwnd, M().capture)) M().capture = nullptr;
        if (M().active == hwnd) M().active = nullptr;
    }
    SendMessageW(hwnd, WM_DESTROY, 0, 0);
    for (HWND c : children) DestroyTree(c);
    // Owned popups go with their owner.
    std::vector<HWND> owned;
    {
        // The popups are collected first and destroyed afterwards, because each DestroyTree call
        // erases from the map being walked here.
        std::lock_guard<std::recursive_mutex> g(Lock());
        for (auto& [h, w] : M().windows) {
            if (w->parent == hwnd && !(w->style & WS_CHILD) && !w->destroying) owned.push_back(h);
        }
    }
    for (HWND o : owned) DestroyTree(o);
    SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
    {
        std::lock_guard<std::recursive_mutex> g(Lock());
        // Looked up afresh: the handlers ran without this lock, so the earlier pointer can't be
        // relied on.
        Window* w = Find(hwnd);
        if (!w) return;
        if (w->style & WS_CHILD) UnlinkChild(w->parent, hwnd);
        M().windows.erase(hwnd);
    }
    ForgetWindowMessages(hwnd);
    ForgetSurface(hwnd);
}

}  // namespace

// Recursive, because functions that hold it call others that take it, as GetWindowRect does with
// ScreenOrigin.
std::recursive_mutex& Lock() {
    static std::recursive_mutex* m = new std::recursive_mutex;
    return *m;
}

// Takes no lock itself; the caller must hold it for as long as the pointer is used. A window being
// destroyed is still found until DestroyTree erases it.
Window* Find(HWND hwnd) {
    auto it = M().windows.find(hwnd);
    return it == M().windows.end() ? nullptr : it->second.get();
}

void SetState(HWND hwnd, std::unique_ptr<ControlState> state) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    if (Window* w = Find(hwnd)) w->control = std::move(state);
}

void RegisterSystemClass(LPCWSTR name, WNDPROC proc, UINT style, int wndExtra) {
    WindowClass c;
    c.name = name;
    c.wc.style = style | CS_GLOBALCLASS;
    c.wc.lpfnWndProc = proc;
    c.wc.cbWndExtra = wndExtra;
    c.atom = M().nextAtom++;
    M().classes[Upper(name)] = c;
    // The name pointer must aim at the string in the map, since the local record c is gone after
    // the return.
    M().classes[Upper(name)].wc.lpszClassName = M().classes[Upper(name)].name.c_str();
}

void RegisterSystemClasses() {
    std::lock_guard<std::recursive_mutex> g(Lock());
    if (M().systemRegistered) return;
    M().systemRegistered = true;
    RegisterSystemClass(u"#32770", DefDlgProcW, CS_DBLCLKS, DLGWINDOWEXTRA);
    RegisterSystemClass(u"Button", ButtonProc, CS_DBLCLKS, 0);
    RegisterSystemClass(u"Edit", EditProc, CS_DBLCLKS, 0);
    RegisterSystemClass(u"Static", StaticProc, 0, 0);
    RegisterSystemClass(u"ListBox", ListBoxProc, CS_DBLCLKS, 0);
    RegisterSystemClass(u"ComboBox", ComboBoxProc, CS_DBLCLKS, 0);
    RegisterSystemClass(u"ScrollBar", ScrollBarProc, 0, 0);
    RegisterSystemClass(u"msctls_updown32", UpDownProc, 0, 0);
    RegisterSystemClass(u"msctls_trackbar32", TrackBarProc, 0, 0);
    RegisterSystemClass(u"SysListView32", ListViewProc, CS_DBLCLKS, 0);
}

HBRUSH ClassBackground(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    Window* w = Find(hwnd);
    return w ? w->background : nullptr;
}

void ValidateWindow(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    if (Window* w = Find(hwnd)) w->invalid = false;
}

void NotifyParent(HWND control, WORD code) {
    HWND parent = GetParent(control);
    // The id goes in the low word and the code in the high word: id 5 with code 0x0300 gives
    // 0x03000005. The call returns after the parent has handled it.
    if (parent) SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
}

DWORD Style(HWND hwnd) { return DWORD(GetWindowLongW(hwnd, GWL_STYLE)); }

std::u16string Text(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    Window* w = Find(hwnd);
    return w ? w->text : std::u16string();
}

void SetTextRaw(HWND hwnd, const std::u16string& text) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    if (Window* w = Find(hwnd)) w->text = text;
}

}  // namespace zr::user

using namespace zr::user;

ZRAPI ATOM RegisterClassW(const WNDCLASSW* lpWndClass) {
    if (!lpWndClass || !lpWndClass->lpszClassName || !lpWndClass->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::recursive_mutex> g(Lock());
    // Done before the lookup, so a program's class named edit is refused as a duplicate of the
    // system's Edit.
    RegisterSystemClasses();
    std::u16string key = ClassKey(lpWndClass->lpszClassName);
    auto it = M().classes.find(key);
    if (it != M().classes.end()) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    WindowClass& c = M().classes[key];
    c.name = lpWndClass->lpszClassName;
    c.wc = *lpWndClass;
    // The stored record points to its own copy of the name, so the caller's string may go away
    // after the call.
    c.wc.lpszClassName = c.name.c_str();
    // The menu name would still point into the caller's memory, so it is dropped.
    c.wc.lpszMenuName = nullptr;
    c.atom = M().nextAtom++;
    return c.atom;
}

ZRAPI BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    std::u16string key = ClassKey(lpClassName);
    auto it = M().classes.find(key);
    if (it == M().classes.end()) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    for (auto& [h, w] : M().windows) {
        // A class is in use until its last window has left the map, which includes windows still
        // being destroyed.
        if (Upper(w->className) == key) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
    }
    M().classes.erase(it);
    return TRUE;
}

ZRAPI BOOL GetClassInfoW(HINSTANCE, LPCWSTR lpClassName, LPWNDCLASSW lpWndClass) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    WindowClass* c = FindClass(lpClassName);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    if (lpWndClass) *lpWndClass = c->wc;
    return TRUE;
}

ZRAPI int GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    Window* w = Find(hWnd);
    if (!w || !lpClassName || nMaxCount <= 0) return 0;
    // One place is kept for the terminator: Button in a buffer of 4 gives But and returns 3.
    int n = std::min<int>(int(w->className.size()), nMaxCount - 1);
    std::copy_n(w->className.begin(), n, lpClassName);
    lpClassName[n] = 0;
    return n;
}

// Builds the Window under the lock, then sends WM_NCCREATE and WM_CREATE outside it and shows the
// window last. The window must be in the map before the first message, or SendMessageW could not
// find its procedure.
ZRAPI HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X,
                           int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                           LPVOID lpParam) {
    HWND hwnd;
    {
        std::lock_guard<std::recursive_mutex> g(Lock());
        WindowClass* c = FindClass(lpClassName);
        if (!c) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        if ((dwStyle & WS_CHILD) && !Find(hWndParent)) {
            SetLastError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
        auto w = std::make_unique<Window>();
        hwnd = reinterpret_cast<HWND>(M().nextHandle);
        M().nextHandle += 4;
        w->handle = hwnd;
        w->className = c->name;
        w->proc = c->wc.lpfnWndProc;
        w->instance = hInstance;
        w->parent = hWndParent;
        // For a child window the hMenu argument carries the control id.
        w->id = (dwStyle & WS_CHILD) ? reinterpret_cast<LONG_PTR>(hMenu) : 0;
        // WS_VISIBLE is held back so that ShowWindow at the end sees a change; with the bit
        // already set it would return early, without WM_SHOWWINDOW or a mark for painting.
        w->style = dwStyle & ~WS_VISIBLE;
        w->exStyle = dwExStyle;
        w->text = lpWindowName && !IS_INTRESOURCE(lpWindowName) ? lpWindowName : u"";
        if (X == CW_USEDEFAULT) X = 0, Y = 0;
        if (nWidth == CW_USEDEFAULT) nWidth = 640, nHeight = 480;
        w->rect = RECT{X, Y, X + nWidth, Y + nHeight};
        w->extra.assign(size_t(std::max(0, c->wc.cbWndExtra)), 0);
        w->thread = GetCurrentThreadId();
        w->background = c->wc.hbrBackground;
        M().windows[hwnd] = std::move(w);
        if (dwStyle & WS_CHILD) LinkChild(hWndParent, hwnd);
    }
    CREATESTRUCTW cs{lpParam, hInstance, hMenu, hWndParent, nHeight, nWidth, Y, X, LONG(dwStyle), lpWindowName,
                     lpClassName, dwExStyle};
    // The window's procedure can refuse creation by returning 0 from WM_NCCREATE or -1 from
    // WM_CREATE. WM_CREATE is not sent after a refused WM_NCCREATE.
    if (!SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    if (dwStyle & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

ZRAPI BOOL DestroyWindow(HWND hWnd) {
    // IsWindow is false for a window already being destroyed, so a nested call from its WM_DESTROY
    // handler fails here.
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    DestroyTree(hWnd);
    return TRUE;
}

ZRAPI BOOL IsWindow(HWND hWnd) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    Window* w = Find(hWnd);
    return w && !w->destroying;
}

ZRAPI LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

ZRAPI LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex) { return GetWord(hWnd, nIndex, sizeof(LONG_PTR)); }
ZRAPI LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR v) { return SetWord(hWnd, nIndex, sizeof(LONG_PTR), v); }
ZRAPI LONG GetWindowLongW(HWND hWnd, int nIndex) { return LONG(GetWord(hWnd, nIndex, sizeof(LONG))); }
ZRAPI LONG SetWindowLongW(HWND hWnd, int nIndex, LONG v) { return LONG(SetWord(hWnd, nIndex, sizeof(LONG), v)); }

ZRAPI HWND GetParent(HWND hWnd) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    Window* w = Find(hWnd);
    return w ? w->parent : nullptr;
}

// Searches direct children only, in sibling order; if two share an id, the first one wins.
ZRAPI HWND GetDlgItem(HWND hDlg, int nIDDlgItem) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    Window* w = Find(hDlg);
    if (!w) return nullptr;
    for (HWND c : w->children) {
        Window* cw = Find(c);
        if (cw && LONG(cw->id) == nIDDlgItem) return c;
    }
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

ZRAPI int GetDlgCtrlID(HWND hWnd) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    Window* w = Find(hWnd);
    return w ? int(w->id) : 0;
}

// Gathers the handles first, each child followed by its own descendants: A with child A1, then B,
// gives A, A1, B. The callback runs outside the lock taken here and may create or destroy windows.
ZRAPI BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
    std::vector<HWND> all;
    std::function<void(HWND)> collect = [&](HWND p) {
        std::vector<HWND> kids;
        {
            std::lock_guard<std::recursive_mutex> g(Lock());
            if (Window* w = Find(p)) kids = w->children;
        }
        for (HWND k : kids) {
            all.push_back(k);
            collect(k);
        }
    };
    collect(hWndParent);
    for (HWND h : all) {
        if (IsWindow(h) && !lpEnumFunc(h, lParam)) return FALSE;
    }
    return TRUE;
}

// This fixed value lies below the first handle given out, so Find does not know it; ScreenOrigin
// gives (0, 0) for it, which suits the screen.
ZRAPI HWND GetDesktopWindow(void) { return reinterpret_cast<HWND>(uintptr_t(0x10)); }

ZRAPI BOOL IsChild(HWND hWndParent, HWND hWnd) { return hWndParent != hWnd && IsInside(hWndParent, hWnd); }

ZRAPI BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
    if (!IsWindow(hWnd)) return FALSE;
    return BOOL(SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString ? lpString : u"")));
}

ZRAPI int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
    if (!lpString || nMaxCount <= 0) return 0;
    // Leaves an empty string if the window is gone or its procedure writes nothing.
    lpString[0] = 0;
    return int(SendMessageW(hWnd, WM_GETTEXT, WPARAM(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

ZRAPI int GetWindowTextLengthW(HWND hWnd) { return int(SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0)); }

ZRAPI BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    bool was;
    bool show = nCmdShow != SW_HIDE;
    {
        std::lock_guard<std::recursive_mutex> g(Lock());
        Window* w = Find(hWnd);
        if (!w) return FALSE;
        was = (w->style & WS_VISIBLE) != 0;
        if (was == show) return was;
        if (show) w->style |= WS_VISIBLE;
        else w->style &= ~WS_VISIBLE;
        w->invalid = show;
    }
    SendMessageW(hWnd, WM_SHOWWINDOW, show, 0);
    if (!show && GetFocus() && IsInside(hWnd, GetFocus())) SetFocus(nullptr);
    return was;
}

// Visible means that the window and each ancestor up to the top-level window have WS_VISIBLE; an
// owner is not asked.
ZRAPI BOOL IsWindowVisible(HWND hWnd) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    for (Window* w = Find(hWnd); w; w = (w->style & WS_CHILD) ? Find(w->parent) : nullptr) {
        if (!(w->style & WS_VISIBLE)) return FALSE;
    }
    // The loop also ends at once for an unknown handle, so existence is tested here.
    return Find(hWnd) != nullptr;
}

ZRAPI BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
    bool wasDisabled;
    {
        std::lock_guard<std::recursive_mutex> g(Lock());
        Window* w = Find(hWnd);
        if (!w) return FALSE;
        wasDisabled = (w->style & WS_DISABLED) != 0;
        // Both sides are true when a disabled window is disabled again and false when an enabled
        // one is enabled again; neither case sends a message.
        if (wasDisabled == !bEnable) return wasDisabled;
        if (bEnable) w->style &= ~WS_DISABLED;
        else w->style |= WS_DISABLED;
        w->invalid = true;
    }
    if (!bEnable && GetFocus() && IsInside(hWnd, GetFocus())) SetFocus(nullptr);
    SendMessageW(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    return wasDisabled;
}

ZRAPI BOOL IsWindowEnabled(HWND hWnd) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    Window* w = Find(hWnd);
    return w && !(w->style & WS_DISABLED);
}

// The new focus is stored before either message, so GetFocus in a WM_KILLFOCUS handler gives the
// new window.
ZRAPI HWND SetFocus(HWND hWnd) {
    HWND old;
    {
        std::lock_guard<std::recursive_mutex> g(Lock());
        if (hWnd && !Find(hWnd)) return nullptr;
        old = M().focus;
        if (old == hWnd) return old;
        M().focus = hWnd;
    }
    if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    // The WM_KILLFOCUS handler may have moved the focus elsewhere; then the window no longer has
    // it and gets no WM_SETFOCUS.
    if (hWnd && GetFocus() == hWnd) SendMessageW(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

ZRAPI HWND GetFocus(void) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    return M().focus;
}

ZRAPI HWND SetCapture(HWND hWnd) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    HWND old = M().capture;
    M().capture = hWnd;
    return old;
}

ZRAPI BOOL ReleaseCapture(void) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    M().capture = nullptr;
    return TRUE;
}

ZRAPI HWND GetCapture(void) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    return M().capture;
}

// Stores the new handle first, then tells the old window (wParam 0) and the new one (wParam 1),
// each with the other's handle in lParam.
ZRAPI HWND SetActiveWindow(HWND hWnd) {
    HWND old;
    {
        std::lock_guard<std::recursive_mutex> g(Lock());
        old = M().active;
        M().active = hWnd;
    }
    if (old != hWnd) {
        if (old && IsWindow(old)) SendMessageW(old, WM_ACTIVATE, 0, reinterpret_cast<LPARAM>(hWnd));
        if (hWnd) SendMessageW(hWnd, WM_ACTIVATE, 1, reinterpret_cast<LPARAM>(old));
    }
    return old;
}

ZRAPI HWND GetActiveWindow(void) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    return M().active;
}

ZRAPI BOOL SetForegroundWindow(HWND hWnd) {
    SetActiveWindow(hWnd);
    return IsWindow(hWnd);
}

// Windows have no frame here, so the client area is as large as the window rectangle, moved to (0,
// 0).
ZRAPI BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    Window* w = Find(hWnd);
    if (!w || !lpRect) return FALSE;
    *lpRect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return TRUE;
}

ZRAPI BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    Window* w = Find(hWnd);
    if (!w || !lpRect) return FALSE;
    POINT o = ScreenOrigin(hWnd);
    *lpRect = RECT{o.x, o.y, o.x + w->rect.right - w->rect.left, o.y + w->rect.bottom - w->rect.top};
    return TRUE;
}

// Shifts points by the difference of the two origins; a null window means the screen. From a
// window at (110, 70) to the screen, (5, 5) becomes (115, 75).
ZRAPI int MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints) {
    POINT from = hWndFrom ? ScreenOrigin(hWndFrom) : POINT{0, 0};
    POINT to = hWndTo ? ScreenOrigin(hWndTo) : POINT{0, 0};
    LONG dx = from.x - to.x, dy = from.y - to.y;
    for (UINT i = 0; lpPoints && i < cPoints; ++i) {
        lpPoints[i].x += dx;
        lpPoints[i].y += dy;
    }
    return MAKELONG(WORD(SHORT(dx)), WORD(SHORT(dy)));
}

ZRAPI BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
    if (!IsWindow(hWnd) || !lpPoint) return FALSE;
    MapWindowPoints(hWnd, nullptr, lpPoint, 1);
    return TRUE;
}

ZRAPI BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
    if (!IsWindow(hWnd) || !lpPoint) return FALSE;
    MapWindowPoints(nullptr, hWnd, lpPoint, 1);
    return TRUE;
}

// Works out the new rectangle and sibling order under the lock, then shows or hides, then reports
// the change. WM_SIZE follows only a real change of size.
ZRAPI BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
    bool moved = false, sized = false;
    {
        std::lock_guard<std::recursive_mutex> g(Lock());
        Window* w = Find(hWnd);
        if (!w) return FALSE;
        RECT r = w->rect;
        if (!(uFlags & SWP_NOMOVE)) {
            moved = X != r.left || Y != r.top;
            // Moving keeps the size: (10, 10, 110, 60) moved to (30, 40) becomes (30, 40, 130,
            // 90).
            r = RECT{X, Y, X + (r.right - r.left), Y + (r.bottom - r.top)};
        }
        if (!(uFlags & SWP_NOSIZE)) {
            sized = cx != r.right - r.left || cy != r.bottom - r.top;
            r.right = r.left + cx;
            r.bottom = r.top + cy;
        }
        w->rect = r;
        // A window cannot be placed after itself, since it is taken out of the list before the
        // search.
        if (!(uFlags & SWP_NOZORDER) && (w->style & WS_CHILD) && hWndInsertAfter != hWnd) {
            if (Window* p = Find(w->parent)) {
                auto& c = p->children;
                c.erase(std::remove(c.begin(), c.end(), hWnd), c.end());
                auto at = std::find(c.begin(), c.end(), hWndInsertAfter);
                // The front of the list is the top. A handle not found among the siblings, such as
                // HWND_BOTTOM, sends the window to the end.
                if (hWndInsertAfter == HWND_TOP || hWndInsertAfter == HWND_TOPMOST) c.insert(c.begin(), hWnd);
                else if (at != c.end()) c.insert(at + 1, hWnd);
                else c.push_back(hWnd);
            }
        }
    }
    if (uFlags & SWP_SHOWWINDOW) ShowWindow(hWnd, SW_SHOWNA);
    if (uFlags & SWP_HIDEWINDOW) ShowWindow(hWnd, SW_HIDE);
    if (moved || sized) SendMessageW(hWnd, WM_WINDOWPOSCHANGED, 0, 0);
    if (sized) {
        RECT rc;
        GetClientRect(hWnd, &rc);
        SendMessageW(hWnd, WM_SIZE, 0, MAKELPARAM(rc.right, rc.bottom));
    }
    return TRUE;
}

ZRAPI BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL) {
    // SWP_NOZORDER matters: the null passed as hWndInsertAfter equals HWND_TOP and would bring a
    // child to the front.
    return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

ZRAPI int GetSystemMetrics(int nIndex) {
    struct Metric {
        int index, value;
    };
    static constexpr Metric kMetrics[] = {
        {SM_CXSCREEN, 1024}, {SM_CYSCREEN, 768}, {SM_CXVSCROLL, 16}, {SM_CYHSCROLL, 16}, {SM_CYCAPTION, 19},
        {SM_CXBORDER, 1},    {SM_CYBORDER, 1},   {SM_CXDLGFRAME, 3}, {SM_CYDLGFRAME, 3}, {SM_CXICON, 32},
        {SM_CYICON, 32},     {SM_CXCURSOR, 32},  {SM_CYCURSOR, 32},  {SM_CXEDGE, 2},     {SM_CYEDGE, 2},
        {SM_CXSMICON, 16},   {SM_CYSMICON, 16},  {SM_REMOTESESSION, 0},
    };
    for (const Metric& m : kMetrics) {
        if (m.index == nIndex) return m.value;
    }
    return 0;
}

// Marks the whole window, whatever rectangle is passed; no WM_PAINT is sent from here.
ZRAPI BOOL InvalidateRect(HWND hWnd, const RECT*, BOOL) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    w->invalid = true;
    return TRUE;
}

ZRAPI BOOL UpdateWindow(HWND hWnd) {
    bool paint;
    {
        std::lock_guard<std::recursive_mutex> g(Lock());
        Window* w = Find(hWnd);
        if (!w) return FALSE;
        paint = w->invalid && (w->style & WS_VISIBLE);
        // Cleared before WM_PAINT goes out, so an InvalidateRect from the handler sets a new mark.
        // A hidden window loses its mark too, but ShowWindow sets it again.
        w->invalid = false;
    }
    if (paint) SendMessageW(hWnd, WM_PAINT, 0, 0);
    return TRUE;
}

namespace {
// Gives a copy, so callers can run callbacks or send messages without holding the lock; windows
// being destroyed are left out.
std::vector<HWND> TopLevel() {
    std::vector<HWND> out;
    std::lock_guard<std::recursive_mutex> g(Lock());
    for (auto& [h, w] : M().windows) {
        if (!(w->style & WS_CHILD) && !w->destroying) out.push_back(h);
    }
    return out;  // handles grow with creation, so the map's order is the creation order
}
}  // namespace

ZRAPI BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam) {
    if (!lpEnumFunc) return FALSE;
    for (HWND h : TopLevel()) {
        if (IsWindow(h) && !lpEnumFunc(h, lParam)) return FALSE;
    }
    return TRUE;
}

// Returns the first match in creation order, comparing without regard to case; a null argument
// matches any window.
ZRAPI HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
    for (HWND h : TopLevel()) {
        std::lock_guard<std::recursive_mutex> g(Lock());
        Window* w = Find(h);
        if (!w) continue;
        if (lpClassName && !IS_INTRESOURCE(lpClassName) && Upper(w->className) != Upper(lpClassName)) continue;
        if (lpWindowName && Upper(w->text) != Upper(lpWindowName)) continue;
        return h;
    }
    return nullptr;
}

ZRAPI HWND GetWindow(HWND hWnd, UINT uCmd) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    Window* w = Find(hWnd);
    if (!w) return nullptr;
    if (uCmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
    if (uCmd == GW_OWNER) return (w->style & WS_CHILD) ? nullptr : w->parent;
    // Siblings of a child come in the parent's list order, top first; top-level windows come in
    // creation order.
    std::vector<HWND> siblings;
    if (w->style & WS_CHILD) {
        if (Window* p = Find(w->parent)) siblings = p->children;
    } else {
        siblings = TopLevel();
    }
    auto at = std::find(siblings.begin(), siblings.end(), hWnd);
    if (siblings.empty() || at == siblings.end()) return nullptr;
    switch (uCmd) {
        case GW_HWNDFIRST: return siblings.front();
        case GW_HWNDLAST: return siblings.back();
        case GW_HWNDNEXT: return at + 1 == siblings.end() ? nullptr : *(at + 1);
        case GW_HWNDPREV: return at == siblings.begin() ? nullptr : *(at - 1);
        default: return nullptr;
    }
}

ZRAPI int SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL) {
    if (nBar != SB_CTL) return 0;
    return int(SendMessageW(hWnd, SBM_SETPOS, WPARAM(nPos), TRUE));
}

ZRAPI int GetScrollPos(HWND hWnd, int nBar) { return nBar == SB_CTL ? int(SendMessageW(hWnd, SBM_GETPOS, 0, 0)) : 0; }

ZRAPI BOOL SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL) {
    if (nBar != SB_CTL) return FALSE;
    SendMessageW(hWnd, SBM_SETRANGE, WPARAM(nMinPos), LPARAM(nMaxPos));
    return TRUE;
}

// Calls the procedure directly on the calling thread, whichever thread made the window.
ZRAPI LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (hWnd == HWND_BROADCAST) {
        for (HWND h : TopLevel()) SendMessageW(h, Msg, wParam, lParam);
        return 0;
    }
    WNDPROC proc;
    {
        std::lock_guard<std::recursive_mutex> g(Lock());
        Window* w = Find(hWnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // The pointer is copied so that the procedure runs after this lock is released; the window
        // may be destroyed during the call.
        proc = w->proc;
    }
    return proc ? proc(hWnd, Msg, wParam, lParam) : 0;
}

ZRAPI LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    switch (Msg) {
        case WM_NCCREATE: {
            auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
            if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) SetTextRaw(hWnd, cs->lpszName);
            return TRUE;
        }
        case WM_SETTEXT:
            SetTextRaw(hWnd, lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"");
            InvalidateRect(hWnd, nullptr, TRUE);
            return TRUE;
        case WM_GETTEXT: {
            auto* out = reinterpret_cast<LPWSTR>(lParam);
            if (!out || wParam == 0) return 0;
            std::u16string t = Text(hWnd);
            // wParam counts the terminator: Hello with wParam 4 gives Hel and returns 3.
            size_t n = std::min<size_t>(t.size(), size_t(wParam) - 1);
            std::copy_n(t.begin(), n, out);
            out[n] = 0;
            return LRESULT(n);
        }
        case WM_GETTEXTLENGTH: return LRESULT(Text(hWnd).size());
        case WM_SETFONT: {
            std::lock_guard<std::recursive_mutex> g(Lock());
            if (Window* w = Find(hWnd)) w->font = reinterpret_cast<HFONT>(wParam);
            return 0;
        }
        case WM_GETFONT: {
            std::lock_guard<std::recursive_mutex> g(Lock());
            Window* w = Find(hWnd);
            return w ? reinterpret_cast<LRESULT>(w->font) : 0;
        }
        case WM_CLOSE: DestroyWindow(hWnd); return 0;
        case WM_HELP:
        case WM_CONTEXTMENU: {
            // Unhandled help and context-menu requests go up to the parent.
            HWND parent = (Style(hWnd) & WS_CHILD) ? GetParent(hWnd) : nullptr;
            // A parent that falls back on DefWindowProcW passes the request on in the same way.
            // For WM_CONTEXTMENU wParam is kept, so it stays the same at each level.
            return parent ? SendMessageW(parent, Msg, Msg == WM_CONTEXTMENU ? wParam : 0, lParam) : 0;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hWnd, &ps);
            EndPaint(hWnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND: {
            HBRUSH b = ClassBackground(hWnd);
            if (!b) return 0;
            // A class background of COLOR_x + 1 stands for that system colour's brush.
            if (reinterpret_cast<ULONG_PTR>(b) <= 31) b = GetSysColorBrush(int(reinterpret_cast<ULONG_PTR>(b) - 1));
            RECT rc;
            GetClientRect(hWnd, &rc);
            ZrUserFillRect(reinterpret_cast<HDC>(wParam), &rc, b);
            return 1;
        }
        default: return 0;
    }
}

namespace {
// The class of a window, under the window manager's lock.
WindowClass* ClassOfWindow(HWND hWnd) {
    Window* w = Find(hWnd);
    return w ? FindClass(w->className.c_str()) : nullptr;
}

// Gives the address of a field, so that reading and writing share one list of indexes. The address
// lies in the class record and needs the lock while it is used.
ULONG_PTR* ClassField(WindowClass& c, int index) {
    switch (index) {
        case GCLP_HICON: return reinterpret_cast<ULONG_PTR*>(&c.wc.hIcon);
        case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR*>(&c.wc.hCursor);
        case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR*>(&c.wc.hbrBackground);
        default: return nullptr;
    }
}
}  // namespace

ZRAPI ULONG_PTR GetClassLongPtrW(HWND hWnd, int nIndex) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    WindowClass* c = ClassOfWindow(hWnd);
    if (!c) return 0;
    // cbWndExtra is an int, not pointer-sized, so it cannot go through ClassField;
    // SetClassLongPtrW therefore refuses this index.
    if (nIndex == GCL_CBWNDEXTRA) return ULONG_PTR(c->wc.cbWndExtra);
    if (nIndex == GCLP_HICONSM) return reinterpret_cast<ULONG_PTR>(c->wc.hIcon);  // no small icons of their own
    ULONG_PTR* f = ClassField(*c, nIndex);
    return f ? *f : 0;
}

ZRAPI ULONG_PTR SetClassLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    WindowClass* c = ClassOfWindow(hWnd);
    ULONG_PTR* f = c ? ClassField(*c, nIndex) : nullptr;
    if (!f) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ULONG_PTR old = *f;
    *f = ULONG_PTR(dwNewLong);
    return old;
}

ZRAPI BOOL FlashWindowEx(PFLASHWINFO pfwi) {
    if (!pfwi || pfwi->cbSize != sizeof(FLASHWINFO) || !IsWindow(pfwi->hwnd)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The request is recorded and no caption is redrawn here. FALSE stands for a caption that was
    // not active before the call.
    ZrUserCall c;
    c.function = "FlashWindowEx";
    c.window = pfwi->hwnd;
    c.flags = pfwi->dwFlags;
    c.data = pfwi->uCount;
    c.result = FALSE;
    ZrRecordUserCall(c);
    return FALSE;
}
