// The status reaction: the printer-status bits go to the spooler, or without the right to set
// them to the printer's queue window, which is brought up for errors; the console user is told.
#include <cstring>

#include "monitor_entry.h"
#include "zr/commdlg.h"
#include "zr/modules.h"
#include "zr/shell.h"
#include "zr/wts.h"

namespace {

// Turns a printer status code into something the user can see. StatusReaction looks the code up,
// then sets the status through the printer handle or, in the NT build, finds the print queue
// window by title and class, starts one for an error and sends it the bits. The port carries the
// state between calls: dwReportedStatusBits holds the last bits, so the window gets no repeat of
// an unchanged status, and bQueueWindowOpened records that the window was opened from here, so
// that CloseOpenedQueue leaves a user's own window alone.
constexpr UINT kQueueStatusMessage = 0x8001;
constexpr WPARAM kQueueStatusCommand = 5;
constexpr DWORD kConsoleTimeoutSeconds = 8;
#if defined(ZR_MONITOR_9X)
// This is the system's class for dialog boxes, so on 9x the title does most of the telling apart.
constexpr char16_t kQueueClass[] = u"#32770";
#else
constexpr char16_t kQueueClass[] = u"PrintUI_PrinterQueue";
#endif

// Travels through EnumWindows as the callback's context: name and length go in, found comes back
// and stays null when no window matches.
struct QueueSearch {
    char16_t name[256];
    int length;
    HWND found;
};

// Folds a to z and nothing else, so accented letters must match exactly. The loop stops at the
// shorter text, and the last comparison is true when both ended together: "Z3820" equals "z3820"
// but not "Z3820x".
bool SameTextNoCase(const char16_t* a, const char16_t* b) {
    for (; *a && *b; ++a, ++b) {
        char16_t x = *a >= u'a' && *a <= u'z' ? char16_t(*a - 32) : *a;
        char16_t y = *b >= u'a' && *b <= u'z' ? char16_t(*b - 32) : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

BOOL FindQueueWindowProc(HWND window, LPARAM context) {
    auto* s = reinterpret_cast<QueueSearch*>(context);
    char16_t title[256];
    // Room for exactly the printer name: a title that begins with it reads as equal.
    if (GetWindowTextW(window, title, s->length + 1) != s->length || !SameTextNoCase(title, s->name)) return TRUE;
    char16_t cls[64];
    int want = static_cast<int>(std::char_traits<char16_t>::length(kQueueClass));
    // Cut to the wanted length like the title, so a class name that merely begins with the wanted
    // one passes too.
    if (GetClassNameW(window, cls, want + 1) != want || !SameTextNoCase(cls, kQueueClass)) return TRUE;
    s->found = window;
    // FALSE ends the enumeration at the first match. EnumWindows then reports FALSE itself, which
    // is why FindQueueWindow goes by found and not by that result.
    return FALSE;
}

#if defined(ZR_MONITOR_NT)
// A printer name goes onto the command line only when it cannot end the quoted argument.
bool QuotableName(const char* printer) {
    for (const char* c = printer; *c; ++c)
        if (*c == '"' || static_cast<unsigned char>(*c) < 0x20) return false;
    return *printer != 0;
}

// Opens the printer's item of the Printers shell folder with its default verb.
BOOL OpenPrintersFolderItem(const char* printer) {
    IShellFolder* desktop = nullptr;
    if (FAILED(SHGetDesktopFolder(&desktop))) return FALSE;
    LPITEMIDLIST folderId = nullptr;
    IShellFolder* folder = nullptr;
    BOOL opened = FALSE;
    // Binding needs the folder's id list, so the order of the two calls matters. If either fails,
    // the code falls through to the releases below with opened still FALSE.
    if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_PRINTERS, &folderId)) &&
        SUCCEEDED(desktop->BindToObject(folderId, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&folder)))) {
        IEnumIDList* items = nullptr;
        if (SUCCEEDED(folder->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &items)) && items) {
            LPITEMIDLIST item = nullptr;
            ULONG fetched = 0;
            // Fetches one item at a time and stops once the printer has been opened. Each fetched
            // id list belongs to this loop and is freed at its end, match or not.
            while (!opened && items->Next(1, &item, &fetched) == S_OK && fetched == 1) {
                STRRET name{};
                char16_t wide[MAX_PATH];
                char display[MAX_PATH];
                if (SUCCEEDED(folder->GetDisplayNameOf(item, SHGDN_INFOLDER, &name)) &&
                    SUCCEEDED(StrRetToBufW(&name, item, wide, MAX_PATH))) {
                    // The port keeps the printer name as bytes, so the shell's wide name is
                    // converted to the same form before the comparison, which ignores case.
                    OemFromWide(wide, display, MAX_PATH);
                    if (lstrcmpiA(display, printer) == 0) {
                        // The item's id is relative to the Printers folder. ShellExecuteExW needs
                        // one that starts at the desktop, hence the joined list, which is a
                        // separate allocation with its own free.
                        LPITEMIDLIST full = ILCombine(folderId, item);
                        SHELLEXECUTEINFOW run{};
                        run.cbSize = sizeof run;
                        run.fMask = SEE_MASK_INVOKEIDLIST;
                        run.lpIDList = full;
                        run.nShow = SW_SHOWNORMAL;
                        opened = full && ShellExecuteExW(&run);
                        if (full) ILFree(full);
                    }
                }
                CoTaskMemFree(item);
            }
            items->Release();
        }
        folder->Release();
    }
    if (folderId) CoTaskMemFree(folderId);
    desktop->Release();
    return opened;
}

BOOL StartQueueProgram(const char* printer) {
    // The fixed text takes 42 characters with both quotes, so a name of 255 characters and the
    // terminator come to 298 and fit into 400. The command must be a writable array because
    // CreateProcessW may change it in place.
    char16_t wide[256], command[400];
    OemToWide(printer, wide, 256);
    wsprintfW(command, u"Rundll32 printui.dll,PrintUIEntry /o /n \"%s\"", wide);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr, &startup,
                        &started))
        return FALSE;
    // Closing the handles does not end the started program; it merely gives up this process's hold
    // on it.
    if (started.hThread) CloseHandle(started.hThread);
    if (started.hProcess) CloseHandle(started.hProcess);
    return TRUE;
}

void BringUpQueue(MonitorPort* port) {
    // Looked up before anything is started: a window that was already there is the user's, and
    // marking it as opened here would let CloseOpenedQueue close it later.
    HWND before = FindQueueWindow(port->pszPrinterName);
    bool done = QuotableName(port->pszPrinterName) && StartQueueProgram(port->pszPrinterName);
    // The shell folder is the second way, taken when the name cannot be quoted or the program does
    // not start. It passes no command line, so the quoting rule does not apply to it.
    if (!done) done = OpenPrintersFolderItem(port->pszPrinterName);
    if (done && !before) port->bQueueWindowOpened = TRUE;
}

// The console user's session, looked up at run time: systems without terminal services have
// neither the call nor a console message.
DWORD ActiveConsoleSession() {
    HMODULE kernel = LoadLibraryW(u"Kernel32.dll");
    if (!kernel) return 0;
    auto f = reinterpret_cast<PFN_WTSGETACTIVECONSOLESESSIONID>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "WTSGetActiveConsoleSessionId")));
    // 0 stands for "no console session to tell", which TellConsole takes as its cue to return.
    DWORD session = f ? f() : 0;
    FreeLibrary(kernel);
    return session;
}

// The queue window's title is "<printer> - <status>": the console user is told the status.
void TellConsole(MonitorPort* port, HWND queue) {
    DWORD session = ActiveConsoleSession();
    if (!session) return;
    char16_t title[257], printer[256];
    int n = GetWindowTextW(queue, title, 257);
    OemToWide(port->pszPrinterName, printer, 256);
    // Both lengths in characters of the wide title: the printer name's bytes may be more.
    int nameLength = lstrlenW(printer);
    if (n <= nameLength) return;
    // Skips the name and the three characters of " - ". With the name "Z3820" the status begins at
    // index 8 of "Z3820 - Paper jam"; a title with nothing after the separator gives an empty
    // message.
    const char16_t* text = n > nameLength + 3 ? title + nameLength + 3 : u"";
    HMODULE wts = LoadLibraryW(u"WTSAPI32.DLL");
    if (!wts) return;
    auto send = reinterpret_cast<PFN_WTSSENDMESSAGEW>(reinterpret_cast<void*>(GetProcAddress(wts, "WTSSendMessageW")));
    if (send) {
        char16_t message[257];
        lstrcpynW(message, text, 257);
        DWORD response = 0;
        // The call takes both lengths in bytes, hence the multiplication. The final FALSE makes it
        // return at once, so the port does not wait for the user; the box goes away after eight
        // seconds.
        send(WTS_CURRENT_SERVER_HANDLE, session, printer, static_cast<DWORD>(lstrlenW(printer) * sizeof(WCHAR)), message,
             static_cast<DWORD>(lstrlenW(message) * sizeof(WCHAR)), 0, kConsoleTimeoutSeconds, &response, FALSE);
    }
    FreeLibrary(wts);
}
#endif

void CloseOpenedQueue(MonitorPort* port) {
    if (!port->bQueueWindowOpened) return;
    HWND queue = FindQueueWindow(port->pszPrinterName);
    if (!queue) return;
    // Posted and not sent, so a queue window that does not respond cannot hold up the port.
    PostMessageW(queue, WM_CLOSE, 0, 0);
    port->bQueueWindowOpened = FALSE;
}

}  // namespace

HWND FindQueueWindow(const char* printer) {
    if (!printer) return nullptr;
    QueueSearch s{};
    OemToWide(printer, s.name, 256);
    // Ends a name that fills the buffer, so that the length measured next is at most 255 and the
    // callback's 256-character title has room for it.
    s.name[255] = 0;
    s.length = static_cast<int>(std::char_traits<char16_t>::length(s.name));
    EnumWindows(FindQueueWindowProc, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// Code 40077 gives the bits 0x8 with severity 2 and counts as an error. On a port without
// PORT_BIDI the same code ends as 0x1000 and no error, so no queue window is brought up.
void StatusReaction(MonitorPort* port, DWORD code) {
    PrinterStatusRow row;
    LookupStatusCode(code, &row);
    DWORD bits = row.dwStatusBits;
    bool error = row.lSeverity == 2 || row.lSeverity == 3;
    if (!(port->dwFlags & PORT_BIDI)) {
        bits = 0x1000;  // NOT_AVAILABLE
        error = false;
    }
#if defined(ZR_MONITOR_9X)
    bool react = port->dwDocLevel == 2 && port->dwChannelMode == CHANNEL_MODE_JOB;
#else
    bool react = port->dwChannelMode == CHANNEL_MODE_JOB;
#endif
    if (react) {
        // The handle is opened on first need. If that fails it stays null, and the branch for a
        // port without the right to set the status is taken.
        if (!port->hPrinter) OpenPortPrinter(port);
        if (port->hPrinter && port->bPrinterAccess == 2) {
            SetPrinterW(port->hPrinter, 0, reinterpret_cast<LPBYTE>(&bits), PRINTER_CONTROL_SET_STATUS);
            port->dwFlags |= PORT_STATUS_SET;
            if (!error) CloseOpenedQueue(port);
        }
#if defined(ZR_MONITOR_NT)
        else {
            // Runs for an error even when the bits have not changed, and before the search below,
            // so that a window which is up by then receives the bits.
            if (error) BringUpQueue(port);
            if (bits != port->dwReportedStatusBits) {
                HWND queue = FindQueueWindow(port->pszPrinterName);
                if (!queue) {
                    port->bQueueWindowOpened = FALSE;
                } else {
                    SendMessageW(queue, kQueueStatusMessage, kQueueStatusCommand, static_cast<LPARAM>(bits));
                    port->dwFlags |= PORT_STATUS_SET;
                    if (error) TellConsole(port, queue);
                }
            }
        }
#else
        else if (!error) {
            CloseOpenedQueue(port);
        }
#endif
    }
    port->dwReportedStatusBits = bits;
}
