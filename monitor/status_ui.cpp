// The status dialogs and user messages: the status window class, Retry/Cancel boxes, the error
// and warning dialogs with their texts, their flashing and the handling of their results.
#include <cstring>

#include "device_access.h"
#include "monitor_entry.h"
#include "zr/commdlg.h"
#include "zr/usergdi.h"
#include "zrsld.h"

// Shows the printer's error and warning dialogs and turns the user's answer into port flags.
// CreateStatusDialog builds and shows a dialog; StatusDialogProc puts the button's result into
// g_DialogResult and destroys the window, whose WM_DESTROY posts a message to the thread.
// PumpStatusDialog, called again and again on the thread that created the dialog, flashes it while
// no message waits and, on that posted message, applies the result and resets the state. The
// dialog's window class is shared and counted, so it must be registered before a dialog uses it.
DWORD g_DialogResult = 0;

#ifndef WA_INACTIVE
#define WA_INACTIVE 0
#endif

namespace {

constexpr DWORD kFlashMs = 750;
constexpr int kTextChars = 512;
constexpr UINT kSetItemText = WM_USER;
constexpr int kColorBtnFace = 15;
// Matches the number of codes in the warning list, so a text with each code once is shown in full.
constexpr DWORD kWarningLines = 23;

ATOM g_StatusClass = 0;
LONG g_StatusClassRefs = 0;
// The control that had the focus when the dialog was last deactivated; WM_ACTIVATE gives the focus
// back to it.
HWND g_RememberedFocus = nullptr;

constexpr WORD kClassIcon = 24080;

// A dialog with its own window class must still hand its messages to the dialog default procedure,
// or the dialog procedure would not be called.
LRESULT StatusClassProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefDlgProcW(h, m, w, l); }

// The dialog's icon is its class's: the flashing pair is set there in turn.
void SetDialogIcon(HWND dialog, DWORD iconId) {
    HICON icon = LoadIconW(g_hMonitorModule, MAKEINTRESOURCEW(iconId));
    // When the icon cannot be loaded, the class keeps the one it has.
    if (icon) SetClassLongPtrW(dialog, GCLP_HICON, reinterpret_cast<LONG_PTR>(icon));
}

// One flash of caption and taskbar button per call; the rhythm comes from PumpStatusDialog.
void FlashDialog(HWND dialog) {
    FLASHWINFO flash{};
    flash.cbSize = sizeof flash;
    flash.hwnd = dialog;
    flash.dwFlags = FLASHW_ALL;
    flash.uCount = 1;
    FlashWindowEx(&flash);
}

// The dialog closes through its buttons only.
void GrayCloseMenuItem(HWND dialog) {
    if (HMENU menu = GetSystemMenu(dialog, FALSE)) EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
}

void Widen(const char* s, char16_t* out, int cch) {
    OemToWide(s, out, static_cast<DWORD>(cch));
}

void Title(MonitorPort* port, char16_t* out, DWORD cch) {
    char16_t text[256], printer[256];
    ZrMonitorLoadString(port->hLanguageDll, 1000, text, 256);
    Widen(port->pszPrinterName, printer, 256);
    InsertIntoText(text, printer, out, cch);
}

void SetItem(HWND dlg, int id, const char16_t* text) { SetDlgItemTextW(dlg, id, text); }

// Serves both the setup of a new error dialog and RefreshErrorDialog, so it sets texts and leaves
// focus, icon and layout alone.
void SetErrorTexts(MonitorPort* port, HWND dlg, DWORD code, const PrinterStatusRow& row) {
    char16_t status[kTextChars], second[kTextChars], third[256];
    StatusTexts(port, code, row, status, second, kTextChars);
    // Item 202 is overwritten with 255 blanks.
    for (int i = 0; i < 255; ++i) third[i] = u' ';
    third[255] = 0;
    SetItem(dlg, 200, status);
    SetItem(dlg, 201, second);
    SetItem(dlg, 202, third);
    char16_t button[256];
    ZrMonitorLoadString(port->hLanguageDll, StatusMessageTable[row.dwMessageIndex].ids[4], button, 256);
    SetItem(dlg, 101, button);
}

// The warning lines: one per code of the last warning text, at most 23.
void WarningLines(MonitorPort* port, const PrinterStatusRow& row, DWORD code, char16_t* out, DWORD cch) {
    out[0] = 0;
    // Without a level for the code, or without a warning text, the list is replaced by the one
    // general message of the row.
    if (GetPrinterStatusLevel(code) == -1 || !port->pszLastWarning) {
        ZrMonitorLoadString(port->hLanguageDll, StatusMessageTable[row.dwMessageIndex].ids[0], out, cch);
        return;
    }
    DWORD at = 0, lines = 0;
    // Steps from item to item, seven characters each. A rest of fewer than five characters cannot
    // hold a code and ends the list.
    for (const char* item = port->pszLastWarning; lines < kWarningLines && std::strlen(item) >= 5; item += 7, ++lines) {
        DWORD value;
        if (!ParseWarningItem(item, 7, &value)) break;
        char16_t line[256];
        int n = LoadPrinterStatusString(value, line, 256);
        // A code whose text fails to load still takes up an empty line.
        if (n < 0) n = 0;
        // Counts the line, its two end characters and the terminator, so the text ends after the
        // last line that fits whole and no line is cut.
        if (at + DWORD(n) + 3 >= cch) break;
        std::memcpy(out + at, line, n * sizeof(char16_t));
        at += n;
        out[at++] = u'\r';
        out[at++] = u'\n';
        out[at] = 0;
        // The last item may lack its line end. Stepping on by seven would then jump over the
        // terminator.
        if (std::strlen(item) < 7) break;
    }
}

void Centre(HWND dlg) {
    RECT r{};
    GetWindowRect(dlg, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    // Places the dialog in the middle of the primary screen: 400 wide on a screen of 1024, it
    // starts at 312.
    SetWindowPos(dlg, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
}

// Puts the button at a fraction of the free width and keeps its height in the dialog. With a
// client width of 400 and a button of 100, 1/2 gives 150 and 2/3 gives 200.
void MoveButton(HWND dlg, int id, int numerator, int denominator) {
    HWND b = GetDlgItem(dlg, id);
    if (!b) return;
    RECT client{}, r{};
    GetClientRect(dlg, &client);
    GetWindowRect(b, &r);
    POINT p{r.left, r.top};
    // SetWindowPos takes a child's position in the parent's client coordinates, while
    // GetWindowRect gives it for the screen.
    ScreenToClient(dlg, &p);
    int w = r.right - r.left;
    SetWindowPos(b, nullptr, (client.right - w) * numerator / denominator, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// An error leaves one choice: button 100 is disabled and hidden, and 101 becomes the default
// button, gets the focus and moves to the middle.
void SetupError(MonitorPort* port, HWND dlg, DWORD code, const PrinterStatusRow& row) {
    SetDialogIcon(dlg, 104);
    SetErrorTexts(port, dlg, code, row);
    HWND hundred = GetDlgItem(dlg, 100);
    if (hundred) {
        EnableWindow(hundred, FALSE);
        ShowWindow(hundred, SW_HIDE);
    }
    HWND b = GetDlgItem(dlg, 101);
    if (b) {
        SendMessageW(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        SetFocus(b);
    }
    MoveButton(dlg, 101, 1, 2);
}

// Here both buttons are in use. Button 100 is the default with the focus, and 101 stands at two
// thirds of the free width.
void SetupWarning(MonitorPort* port, HWND dlg, DWORD code, const PrinterStatusRow& row) {
    SetDialogIcon(dlg, 102);
    // The line holds string 3001 (up to 511 characters) with button text (up to 255) put in.
    char16_t text[4096], s[512], button[256], line[512 + 256];
    ZrMonitorLoadString(port->hLanguageDll, 3501, s, 512);
    SetItem(dlg, 1001, s);
    WarningLines(port, row, code, text, 4096);
    SetItem(dlg, 1000, text);
    ZrMonitorLoadString(port->hLanguageDll, 2001, button, 256);
    SetItem(dlg, 100, button);
    // The sentence names the button by its own label, so the label is loaded first and put in at
    // the %s.
    ZrMonitorLoadString(port->hLanguageDll, 3001, s, 512);
    InsertIntoText(s, button, line, sizeof line / sizeof line[0]);
    SetItem(dlg, 201, line);
    ZrMonitorLoadString(port->hLanguageDll, 1001, s, 512);
    SetItem(dlg, 203, s);
    ZrMonitorLoadString(port->hLanguageDll, StatusMessageTable[row.dwMessageIndex].ids[4], s, 512);
    SetItem(dlg, 101, s);
    if (HWND b = GetDlgItem(dlg, 100)) {
        EnableWindow(b, TRUE);
        ShowWindow(b, SW_SHOW);
        SendMessageW(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        SetFocus(b);
    }
    MoveButton(dlg, 101, 2, 3);
}

}  // namespace

// Appends after the text already in out, which must therefore hold a terminated string. What does
// not fit is dropped, the result is terminated, and a null text adds nothing.
void AppendText(char16_t* out, DWORD cch, const char16_t* text) {
    if (!cch) return;
    DWORD at = 0;
    while (at + 1 < cch && out[at]) ++at;
    for (; text && *text && at + 1 < cch; ++text) out[at++] = *text;
    out[at] = 0;
}

// Replaces the first %s and copies a later one as it stands: "Printer %s" with "Z3820" becomes
// "Printer Z3820". A result that is too long is cut, and a null text gives an empty one.
void InsertIntoText(const char16_t* text, const char16_t* insert, char16_t* out, DWORD cch) {
    if (!cch) return;
    out[0] = 0;
    DWORD at = 0;
    bool inserted = false;
    for (const char16_t* c = text; c && *c && at + 1 < cch; ++c) {
        if (!inserted && c[0] == u'%' && c[1] == u's') {
            inserted = true;
            AppendText(out, cch, insert);
            while (at + 1 < cch && out[at]) ++at;
            // Skips the percent sign here, and the loop's own step skips the s.
            ++c;
            continue;
        }
        out[at++] = *c;
        // The output is terminated after each character because AppendText finds its place by
        // looking for the end.
        out[at] = 0;
    }
}

// The buffer holds a valid text whatever happens. Id 0 means "no text" and gives an empty one, as
// for table rows without a second message.
void ZrMonitorLoadString(HMODULE library, DWORD id, char16_t* buffer, DWORD cch) {
    buffer[0] = 0;
    if (!library || !id) return;
    if (ZrLoadString(library, id, buffer, static_cast<int>(cch)) <= 0) buffer[0] = 0;
}

// The first reference registers the class and later ones just count. The count rises even when the
// registration fails, so each call needs its DropStatusClassRef; StatusClassRegistered tells
// whether the class exists.
void TakeStatusClassRef(MonitorPort* port) {
    if (port->hJobMutex) WaitForSingleObject(port->hJobMutex, INFINITE);
    if (g_StatusClassRefs++ == 0) {
        WNDCLASSW wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = StatusClassProc;
        wc.cbWndExtra = 30;
        wc.hInstance = g_hMonitorModule;
        wc.hIcon = LoadIconW(g_hMonitorModule, MAKEINTRESOURCEW(kClassIcon));
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // A class background given as a system color is the color's index plus one, cast to a
        // brush; no brush is created that would need deleting.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(kColorBtnFace + 1));
        wc.lpszClassName = STATUS_DIALOG_CLASS;
        g_StatusClass = RegisterClassW(&wc);
    }
    if (port->hJobMutex) ReleaseMutex(port->hJobMutex);
}

void DropStatusClassRef(MonitorPort* port) {
    if (port->hJobMutex) WaitForSingleObject(port->hJobMutex, INFINITE);
    // The test for a positive count keeps an extra call from going below zero. Windows refuses to
    // unregister a class that still has windows, so the dialogs must be gone before the last
    // reference is dropped.
    if (g_StatusClassRefs > 0 && --g_StatusClassRefs == 0 && g_StatusClass) {
        UnregisterClassW(STATUS_DIALOG_CLASS, g_hMonitorModule);
        g_StatusClass = 0;
    }
    if (port->hJobMutex) ReleaseMutex(port->hJobMutex);
}

BOOL StatusClassRegistered() { return g_StatusClass != 0; }

// Waits for the user and returns the button from MessageBoxW. Without insert the text is shown
// unchanged, so a %s in it would stay visible.
int MonitorMessageBox(HMODULE library, HWND owner, DWORD captionId, DWORD textId, UINT style, const char* insert) {
    char16_t caption[256], text[256], formatted[512], wide[256];
    ZrMonitorLoadString(library, captionId, caption, 256);
    ZrMonitorLoadString(library, textId, text, 256);
    if (!insert) return MessageBoxW(owner, text, caption, style);
    OemToWide(insert, wide, 256);
    InsertIntoText(text, wide, formatted, 512);
    return MessageBoxW(owner, formatted, caption, style);
}

void StatusTexts(MonitorPort* port, DWORD code, const PrinterStatusRow& row, char16_t* status, char16_t* second,
                 DWORD cch) {
    // An index beyond the table falls back to row 10, the same one LookupStatusCode gives to
    // unknown codes.
    const StatusMessageRow& m = StatusMessageTable[row.dwMessageIndex < STATUS_MESSAGE_ROWS ? row.dwMessageIndex : 10];
    status[0] = 0;
    if (GetPrinterStatusLevel(code) != -1)
        LoadPrinterDetailStatusString(code, status, static_cast<int>(cch));
    else
        ZrMonitorLoadString(port->hLanguageDll, m.ids[0], status, cch);
    ZrMonitorLoadString(port->hLanguageDll, m.ids[1], second, cch);
}

// Returns the window without storing it in the port. RefreshErrorDialog and PumpStatusDialog read
// port->hStatusDialog, so the caller has to put it there. The thread runs at raised priority while
// the dialog is up and drops to the lowest when creation fails or the dialog ends.
HWND CreateStatusDialog(MonitorPort* port, DWORD kind, DWORD code, const PrinterStatusRow& row) {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    UINT id = kind == DIALOG_KIND_ERROR ? 101 : 102;
    HWND dlg = ZrLanguageCreateDialog(g_hMonitorModule, port->hLanguageDll, id, nullptr, StatusDialogProc);
    if (!dlg) {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
        return nullptr;
    }
    GrayCloseMenuItem(dlg);
    char16_t title[512];
    Title(port, title, 512);
    SetWindowTextW(dlg, title);
    if (kind == DIALOG_KIND_ERROR)
        SetupError(port, dlg, code, row);
    else
        SetupWarning(port, dlg, code, row);
    // Taken after the setup has put the focus on a button and before the window is shown, so that
    // the activation handler has a control to return to.
    g_RememberedFocus = GetFocus();
    Centre(dlg);
    ShowWindow(dlg, SW_SHOW);
    return dlg;
}

void RefreshErrorDialog(MonitorPort* port, DWORD code) {
    if (!port->hStatusDialog) return;
    PrinterStatusRow row;
    LookupStatusCode(code, &row);
    SetErrorTexts(port, port->hStatusDialog, code, row);
}

INT_PTR StatusDialogProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_INITDIALOG: return TRUE;
        case WM_COMMAND: {
            WORD id = LOWORD(wParam);
            if (id != 100 && id != 101) return FALSE;
            // Read before DestroyWindow, while the check box still exists. A dialog without item
            // 203 counts as unticked.
            bool checked = GetDlgItem(hDlg, 203) && IsDlgButtonChecked(hDlg, 203) == BST_CHECKED;
            // Button 100 gives 2, or 6 with the box ticked; button 101 gives 1, or 7 with the box
            // ticked. PumpStatusDialog tells the four apart.
            g_DialogResult = id == 100 ? (checked ? 6 : 2) : (checked ? 7 : 1);
            DestroyWindow(hDlg);
            return TRUE;
        }
        case kSetItemText:
            SetDlgItemTextW(hDlg, static_cast<int>(wParam), reinterpret_cast<LPCWSTR>(lParam));
            return TRUE;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE) {
                if (g_RememberedFocus) SetFocus(g_RememberedFocus);
            } else {
                g_RememberedFocus = GetFocus();
            }
            return FALSE;
        // The message goes to the thread and not to a window, since this window is about to
        // vanish. Its null window handle is how PumpStatusDialog recognizes it.
        case WM_DESTROY: PostThreadMessageW(GetCurrentThreadId(), DIALOG_ENDED_MESSAGE, 0, 0); return FALSE;
        default: return FALSE;
    }
}

// Handles at most one message per call and does not block, so the worker can go on with its other
// duties between calls.
void PumpStatusDialog(MonitorPort* port, WorkerDialogState* st) {
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        DWORD now = GetTickCount();
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x200
        // it is 768, which is due.
        if (now - st->flashTime >= kFlashMs) {
            st->flashTime = now;
            // Swaps within a pair: 104 and 105 for an error, 102 and 103 for a warning.
            st->iconState = st->iconState == 104 ? 105 : st->iconState == 105 ? 104 : st->iconState == 102 ? 103 : 102;
            SetDialogIcon(port->hStatusDialog, st->iconState);
            FlashDialog(port->hStatusDialog);
        }
        return;
    }
    PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
    if (msg.hwnd == nullptr && msg.message == DIALOG_ENDED_MESSAGE) {
        DWORD result = g_DialogResult;
        if (result >= 1 && result <= 7) {
            // A close the monitor posted (the job ended, the worker stops) is not the user's Cancel.
            bool byMonitor = st->dlgFlags & DLG_CLOSE_POSTED;
            st->dlgFlags &= ~DLG_CLOSE_POSTED;
            port->dwFlags &= ~PORT_DIALOG_OPEN;
            bool warning = st->kind == DIALOG_KIND_WARNING;
            if ((result == 1 || result == 7) && byMonitor) {
                st->dlgFlags &= ~DLG_ERROR_PENDING;
            } else if (result == 1 || result == 7) {
                // Button 101 on a warning also empties the kept warning text, unless the box was
                // ticked: result 7 leaves it in place.
                if (warning && result == 1 && port->pszLastWarning) port->pszLastWarning[0] = 0;
                port->dwFlags |= PORT_CANCELLED;
                // A transfer under way is stopped as well, since setting the flag alone does not
                // end it.
                if (port->dwFlags & PORT_SENDING) DevCancelSend(port);
            } else {
                st->dlgFlags &= ~DLG_ERROR_PENDING;
                // Result 2 forgets the warning text, while 6, with the box ticked, keeps it.
                if (warning && result != 6 && port->pszLastWarning) port->pszLastWarning[0] = 0;
            }
        }
        port->hStatusDialog = nullptr;
        st->kind = 0;
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
        st->nextPollDue = 1;
        // Cleared so that the next dialog does not start with this one's answer.
        g_DialogResult = 0;
        return;
    }
    // IsDialogMessageW handles the keyboard, such as Tab and Enter, and dispatches what belongs to
    // the dialog. Dispatching such a message again would handle it twice.
    if (!port->hStatusDialog || !IsDialogMessageW(port->hStatusDialog, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}
