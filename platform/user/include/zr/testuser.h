// The scripted user of the tests: scripts for modal dialogs, user actions on controls, answers
// for message boxes and common dialogs, and the log of recorded calls.
//
// User actions send what the user's input would make the control send (notifications to the
// parent); programmatic changes through messages send none.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "zr/user.h"

// A modal dialog runs the script registered for its caption ("" matches any dialog without a
// script of its own). The script drives the dialog; when it returns without EndDialog, the
// dialog is cancelled (WM_COMMAND IDCANCEL, then forced to end with IDCANCEL).
using ZrDialogScript = std::function<void(HWND dialog)>;
void ZrOnDialog(const std::u16string& caption, ZrDialogScript script);
void ZrClearUser();  // scripts, answers, held keys and the call log

// One recorded call of the user interface.
struct ZrUserCall {
    std::string function;   // "MessageBoxW", "MessageBeep", "WinHelpW", "ShellExecuteW", ...
    std::u16string text;    // message text, help file, file to execute
    std::u16string caption; // caption, operation
    UINT_PTR flags = 0;     // style, command, beep type
    UINT_PTR data = 0;      // help data
    INT_PTR result = 0;     // what the call answered
    HWND window = nullptr;
};
const std::vector<ZrUserCall>& ZrUserCalls();
std::vector<ZrUserCall> ZrUserCallsOf(const std::string& function);

// Message boxes take the queued answers in order; without one, the default button answers.
void ZrAnswerMessageBox(int answer);
// For stand-ins of other user-facing modules (a terminal-services library, ...): record a call
// in this log, and take the answer a message box of this style would get.
void ZrRecordUserCall(const ZrUserCall& call);
int ZrMessageBoxAnswer(UINT type);

// User actions. Each one returns false when the control cannot take it (disabled, hidden,
// missing, wrong kind).
bool ZrClick(HWND control);                      // push, check or radio button
bool ZrClickItem(HWND dialog, int id);
bool ZrSelect(HWND control, int index);          // list box or combo box item
bool ZrSelectItem(HWND dialog, int id, int index);
bool ZrType(HWND edit, const std::u16string& text);  // per character at the caret
bool ZrTypeItem(HWND dialog, int id, const std::u16string& text);
bool ZrKey(HWND control, int vkey);              // a key press on the focused control
bool ZrFocus(HWND control);                      // the user moves the focus there
bool ZrDoubleClick(HWND control, int index);     // list box item
bool ZrSpin(HWND updown, int steps);             // positive up, negative down
bool ZrSlide(HWND trackbar, int position);
bool ZrListViewClick(HWND listview, int item, int subItem, bool doubleClick);
// A control tells its parent a WM_NOTIFY code (a custom control's own notification).
bool ZrNotify(HWND control, UINT code);
// Keys held down while the following actions run (GetAsyncKeyState, GetKeyState).
void ZrHoldKey(int vkey, bool down);
