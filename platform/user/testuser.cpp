// The scripted user: dialog scripts, user actions, held keys, message boxes and the call log.
#include <deque>
#include <map>

#include "userint.h"
#include "zrwin.h"

namespace zr::user {

namespace {

// Keeps the script of an imaginary user and turns it into window messages. One process-wide
// instance, reached through T() and guarded by TLock(), holds the dialog scripts, queued
// message-box answers, recorded calls and held keys. The action functions check their control,
// send it a message and call Pump before they return. MessageBoxW and the calls after it open
// nothing: they obtain a result, record the call and return. ZrClearUser starts this state afresh,
// along with the answers for the common dialogs.
struct Script {
    std::map<std::u16string, ZrDialogScript> byCaption;
    std::deque<int> messageBoxAnswers;
    std::vector<ZrUserCall> calls;
    std::map<int, bool> held;
};

Script& T() {
    // Allocated once and never deleted, so it remains usable while other static objects are
    // destroyed at exit.
    static Script* t = new Script;
    return *t;
}

// The mutex is not recursive: code that holds it must not call Record or another function that
// takes it, or the thread would block on itself.
std::mutex& TLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}

// Limits actions to what a user could reach: a hidden or disabled control is refused, as is one
// inside a hidden parent.
bool Usable(HWND h) { return h && IsWindow(h) && IsWindowEnabled(h) && IsWindowVisible(h); }

bool IsClass(HWND h, LPCWSTR name) {
    // Class names longer than 31 characters are cut to fit; the names compared here are shorter.
    WCHAR cls[32];
    return GetClassNameW(h, cls, 32) && _wcsicmp(cls, name) == 0;
}

// What a message box answers without a queued answer: its first (default) button.
int DefaultAnswer(UINT type) {
    // Rows follow the numeric values of the box types from MB_OK upwards, and a zero marks a
    // button the box does not have.
    static constexpr int kButtons[][3] = {
        {IDOK, 0, 0}, {IDOK, IDCANCEL, 0}, {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
        {IDYES, IDNO, 0}, {IDRETRY, IDCANCEL, 0}, {IDCANCEL, IDTRYAGAIN, IDCONTINUE},
    };
    UINT kind = type & MB_TYPEMASK;
    // A type beyond the table is treated as a plain OK box.
    if (kind >= std::size(kButtons)) kind = 0;
    // The default-button flags step by 0x100, so MB_DEFBUTTON2 becomes 1. With MB_OKCANCEL that
    // picks row 1, column 1: IDCANCEL.
    UINT def = (type & MB_DEFMASK) >> 8;
    // A fourth button or an empty column gives 0, and the next line then falls back to the first
    // button.
    int answer = def < 3 ? kButtons[kind][def] : 0;
    return answer ? answer : kButtons[kind][0];
}

}  // namespace

void Record(ZrUserCall call) {
    std::lock_guard<std::mutex> g(TLock());
    T().calls.push_back(std::move(call));
}

void RunDialogScript(HWND dialog) {
    std::u16string caption = Text(dialog);
    // The script is copied under the lock but run after it is released, because scripts call
    // functions that take the same lock, such as those that open or answer message boxes.
    ZrDialogScript script;
    {
        std::lock_guard<std::mutex> g(TLock());
        auto it = T().byCaption.find(caption);
        // A caption without its own script gets the fallback entry, if one was registered.
        if (it == T().byCaption.end()) it = T().byCaption.find(u"");
        if (it != T().byCaption.end()) script = it->second;
    }
    if (script) script(dialog);
    Pump();
}

}  // namespace zr::user

using namespace zr::user;

void ZrOnDialog(const std::u16string& caption, ZrDialogScript script) {
    std::lock_guard<std::mutex> g(TLock());
    // A second script for the same caption replaces the first.
    T().byCaption[caption] = std::move(script);
}

void ZrClearUser() {
    {
        std::lock_guard<std::mutex> g(TLock());
        T() = Script{};
    }
    ClearCommonDialogAnswers();
}

const std::vector<ZrUserCall>& ZrUserCalls() { return T().calls; }

// Returns copies in the order recorded, so the result stays valid while further calls are logged
// or the log is cleared.
std::vector<ZrUserCall> ZrUserCallsOf(const std::string& function) {
    std::lock_guard<std::mutex> g(TLock());
    std::vector<ZrUserCall> out;
    for (const ZrUserCall& c : T().calls) {
        if (c.function == function) out.push_back(c);
    }
    return out;
}

void ZrAnswerMessageBox(int answer) {
    std::lock_guard<std::mutex> g(TLock());
    T().messageBoxAnswers.push_back(answer);
}

bool ZrClick(HWND control) {
    if (!Usable(control)) return false;
    SendMessageW(control, ZRM_CLICK, 0, 0);
    Pump();
    return true;
}

bool ZrClickItem(HWND dialog, int id) { return ZrClick(GetDlgItem(dialog, id)); }

bool ZrSelect(HWND control, int index) {
    if (!Usable(control) || !(IsClass(control, u"ListBox") || IsClass(control, u"ComboBox"))) return false;
    UINT count = IsClass(control, u"ListBox") ? LB_GETCOUNT : CB_GETCOUNT;
    // A list of 3 items accepts 0 to 2; other indexes are refused before a message is sent.
    if (index < 0 || index >= int(SendMessageW(control, count, 0, 0))) return false;
    SendMessageW(control, ZRM_SELECT, WPARAM(index), 0);
    Pump();
    return true;
}

bool ZrSelectItem(HWND dialog, int id, int index) { return ZrSelect(GetDlgItem(dialog, id), index); }

bool ZrType(HWND edit, const std::u16string& text) {
    if (!Usable(edit)) return false;
    // Focus moves only when needed, so typing twice into one field does not repeat its focus
    // messages.
    if (GetFocus() != edit) SetFocus(edit);
    for (char16_t c : text) {
        // Handling one character may destroy the field, so it is checked before each. On false,
        // the characters before that point have already been delivered.
        if (!IsWindow(edit)) return false;
        SendMessageW(edit, WM_CHAR, c, 1);
    }
    Pump();
    return true;
}

bool ZrTypeItem(HWND dialog, int id, const std::u16string& text) { return ZrType(GetDlgItem(dialog, id), text); }

bool ZrKey(HWND control, int vkey) {
    if (!Usable(control)) return false;
    HWND dlg = GetParent(control);
    MSG m{control, WM_KEYDOWN, WPARAM(vkey), 1, 0, {0, 0}};
    // The parent dialog sees the key first, so that keys such as Tab, Enter and Escape act on the
    // dialog. The control gets the key itself only if the dialog does not take it.
    if (!dlg || !IsDialogMessageW(dlg, &m)) SendMessageW(control, WM_KEYDOWN, WPARAM(vkey), 1);
    // The key press may have closed the dialog, so the release is sent only if the control still
    // exists.
    if (IsWindow(control)) SendMessageW(control, WM_KEYUP, WPARAM(vkey), 1);
    Pump();
    return true;
}

bool ZrFocus(HWND control) {
    // Null is let through on purpose and takes the focus away from every window.
    if (control && !Usable(control)) return false;
    SetFocus(control);
    Pump();
    return true;
}

bool ZrDoubleClick(HWND control, int index) {
    if (!Usable(control) || !IsClass(control, u"ListBox")) return false;
    SendMessageW(control, ZRM_DBLCLK, WPARAM(index), 0);
    Pump();
    return true;
}

bool ZrSpin(HWND updown, int steps) {
    if (!Usable(updown)) return false;
    // Widening to a signed pointer-sized integer first keeps a negative step count intact in the
    // message parameter.
    SendMessageW(updown, ZRM_SPIN, WPARAM(INT_PTR(steps)), 0);
    Pump();
    return true;
}

bool ZrSlide(HWND trackbar, int position) {
    if (!Usable(trackbar) || !IsClass(trackbar, TRACKBAR_CLASSW)) return false;
    SendMessageW(trackbar, ZRM_SLIDE, 0, LPARAM(position));
    Pump();
    return true;
}

bool ZrListViewClick(HWND listview, int item, int subItem, bool doubleClick) {
    if (!Usable(listview) || !IsClass(listview, WC_LISTVIEWW)) return false;
    // The low word carries the column and the high word is 1 for a double click.
    SendMessageW(listview, ZRM_LVCLICK, WPARAM(INT_PTR(item)), MAKELPARAM(WORD(subItem), doubleClick ? 1 : 0));
    Pump();
    return true;
}

void ZrHoldKey(int vkey, bool down) {
    std::lock_guard<std::mutex> g(TLock());
    T().held[vkey] = down;
}

ZRAPI SHORT GetAsyncKeyState(int vKey) {
    std::lock_guard<std::mutex> g(TLock());
    auto it = T().held.find(vKey);
    // The high bit marks a key as down. A key that was never set reads as up, and looking it up
    // adds no entry.
    return it != T().held.end() && it->second ? SHORT(0x8000) : 0;
}

// Held keys are the one source of key state, so the toggle bit of keys such as Caps Lock is not
// reported.
ZRAPI SHORT GetKeyState(int nVirtKey) { return GetAsyncKeyState(nVirtKey); }

void ZrRecordUserCall(const ZrUserCall& call) { Record(call); }

int ZrMessageBoxAnswer(UINT type) {
    std::lock_guard<std::mutex> g(TLock());
    if (T().messageBoxAnswers.empty()) return DefaultAnswer(type);
    // Answers are used oldest first, one per box; once the queue is empty the default button
    // answers.
    int answer = T().messageBoxAnswers.front();
    T().messageBoxAnswers.pop_front();
    return answer;
}

bool ZrNotify(HWND control, UINT code) {
    HWND parent = GetParent(control);
    if (!IsWindow(control) || !parent) return false;
    NMHDR n{control, UINT_PTR(GetDlgCtrlID(control)), code};
    // The header lives on the stack, which works because SendMessageW returns only after the
    // parent has handled it.
    SendMessageW(parent, WM_NOTIFY, n.idFrom, reinterpret_cast<LPARAM>(&n));
    Pump();
    return true;
}

ZRAPI int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    // Taken before recording, because the record includes the answer, and each step takes the lock
    // for itself.
    int answer = ZrMessageBoxAnswer(uType);
    ZrUserCall c;
    c.function = "MessageBoxW";
    c.text = lpText ? lpText : u"";
    c.caption = lpCaption ? lpCaption : u"";
    c.flags = uType;
    c.result = answer;
    c.window = hWnd;
    Record(c);
    return answer;
}

ZRAPI BOOL MessageBeep(UINT uType) {
    ZrUserCall c;
    c.function = "MessageBeep";
    c.flags = uType;
    c.result = TRUE;
    Record(c);
    return TRUE;
}

ZRAPI BOOL WinHelpW(HWND hWndMain, LPCWSTR lpszHelp, UINT uCommand, ULONG_PTR dwData) {
    ZrUserCall c;
    c.function = "WinHelpW";
    c.text = lpszHelp ? lpszHelp : u"";
    c.flags = uCommand;
    c.data = dwData;
    c.result = TRUE;
    c.window = hWndMain;
    Record(c);
    return TRUE;
}

ZRAPI HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                              LPCWSTR, INT nShowCmd) {
    ZrUserCall c;
    c.function = "ShellExecuteW";
    c.text = lpFile ? lpFile : u"";
    c.caption = lpOperation ? lpOperation : u"";
    // Parameters are joined to the file name with a space, so "a.exe" with "/p" is recorded as
    // "a.exe /p".
    if (lpParameters) c.text += std::u16string(u" ") + lpParameters;
    c.flags = UINT_PTR(nShowCmd);
    c.result = 42;  // above 32: success
    c.window = hwnd;
    Record(c);
    return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(42));
}
