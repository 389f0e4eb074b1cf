// Internal records of the window manager, shared by its source files.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zr/user.h"
#include "zr/testuser.h"

namespace zr::user {

// State of a standard control; each control class keeps its own behind this.
struct ControlState {
    virtual ~ControlState() = default;
};

struct WindowClass {
    std::u16string name;
    WNDCLASSW wc{};
    ATOM atom = 0;
};

struct Window {
    HWND handle = nullptr;
    std::u16string className;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HWND parent = nullptr;  // parent of a child window, owner of a popup
    std::vector<HWND> children;
    LONG_PTR id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::u16string text;
    RECT rect{};  // in the parent's client coordinates (screen for top-level windows)
    std::vector<BYTE> extra;
    LONG_PTR userData = 0;
    HFONT font = nullptr;
    DWORD thread = 0;
    bool destroying = false;
    bool invalid = false;
    int defId = 0;
    HBRUSH background = nullptr;  // the class's, as registered (a brush or COLOR_x + 1)  // dialog: the default push button set by DM_SETDEFID
    // Modal dialog state.
    bool dialog = false;
    bool ended = false;
    INT_PTR result = 0;
    std::unique_ptr<ControlState> control;
};

std::recursive_mutex& Lock();
// The window of a handle, or null for a stale or foreign one.
Window* Find(HWND hwnd);
template <typename T>
T* State(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    Window* w = Find(hwnd);
    return w ? dynamic_cast<T*>(w->control.get()) : nullptr;
}
void SetState(HWND hwnd, std::unique_ptr<ControlState> state);

// The system classes (BUTTON, EDIT, ... and the dialog class) are registered on first use.
void RegisterSystemClasses();
void RegisterSystemClass(LPCWSTR name, WNDPROC proc, UINT style, int wndExtra);

// Control procedures.
LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ScrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT UpDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TrackBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListViewProc(HWND, UINT, WPARAM, LPARAM);

// The look of the standard controls (WM_PAINT).
enum class ControlKind { Button, Edit, Static, ListBox, ComboBox };
void PaintControl(HWND hwnd, ControlKind kind);

// WM_COMMAND notification from a control to its parent.
void NotifyParent(HWND control, WORD code);
DWORD Style(HWND hwnd);
std::u16string Text(HWND hwnd);
void SetTextRaw(HWND hwnd, const std::u16string& text);

// The script of a modal dialog (testuser.cpp).
void RunDialogScript(HWND dialog);
void Record(ZrUserCall call);
void ClearCommonDialogAnswers();
// Delivers the posted messages of this thread (the modal loop between user actions).
void Pump();
// Marks the window painted; drops a destroyed window's surface.
void ValidateWindow(HWND hwnd);
HBRUSH ClassBackground(HWND hwnd);
void ForgetSurface(HWND hwnd);
// Drops the queued messages and timers of a window being destroyed.
void ForgetWindowMessages(HWND hwnd);

}  // namespace zr::user

namespace zr::user {
// Private messages by which the scripted user acts on a standard control; they pass through a
// subclassing procedure like any other message.
constexpr UINT ZRM_CLICK = 0x7F01;     // the user clicks the control
constexpr UINT ZRM_SELECT = 0x7F02;    // the user picks item wParam
constexpr UINT ZRM_DBLCLK = 0x7F03;    // the user double-clicks item wParam
constexpr UINT ZRM_SPIN = 0x7F04;      // the user presses an arrow (wParam: signed steps)
constexpr UINT ZRM_SLIDE = 0x7F05;     // the user drags the thumb to lParam
constexpr UINT ZRM_LVCLICK = 0x7F06;   // list view: wParam item, lParam MAKELONG(subitem, double)
}  // namespace zr::user
