// The status reaction: the printer-status bits go to the spooler, or without the right to set
// them to the printer's queue window, which is brought up for errors; the console user is told.
#include <cstring>

#include "monitor_entry.h"
#include "zr/modules.h"

namespace {

constexpr UINT kQueueStatusMessage = 0x8001;
constexpr WPARAM kQueueStatusCommand = 5;
constexpr DWORD kConsoleTimeoutSeconds = 8;
#if defined(ZR_MONITOR_9X)
constexpr char16_t kQueueClass[] = u"#32770";
#else
constexpr char16_t kQueueClass[] = u"PrintUI_PrinterQueue";
#endif

void NoWindows(BOOL (*)(HWND, LPARAM), LPARAM) {}
BOOL NoProcess(const char16_t*) { return FALSE; }
BOOL NoFolder(const char*) { return FALSE; }
// The console session is looked up at run time: systems without it get no message.
DWORD ConsoleSession() {
    HMODULE k = GetModuleHandleW(u"Kernel32.dll");
    FARPROC f = k ? GetProcAddress(k, "WTSGetActiveConsoleSessionId") : nullptr;
    return f ? reinterpret_cast<DWORD (*)()>(reinterpret_cast<void*>(f))() : 0;
}
void NoConsoleMessage(DWORD, const char*, const char*, DWORD) {}
void NoIcon(HWND, HMODULE, DWORD) {}
void NoFlash(HWND) {}
void NoMenu(HWND) {}

struct QueueSearch {
    char16_t name[256];
    int length;
    HWND found;
};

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
    if (GetClassNameW(window, cls, want + 1) != want || !SameTextNoCase(cls, kQueueClass)) return TRUE;
    s->found = window;
    return FALSE;
}

#if defined(ZR_MONITOR_NT)
// A printer name goes onto the command line only when it cannot end the quoted argument.
bool QuotableName(const char* printer) {
    for (const char* c = printer; *c; ++c)
        if (*c == '"' || static_cast<unsigned char>(*c) < 0x20) return false;
    return *printer != 0;
}

void BringUpQueue(MonitorPort* port) {
    HWND before = FindQueueWindow(port->pszPrinterName);
    bool done = false;
    if (QuotableName(port->pszPrinterName)) {
        char16_t printer[256], command[400];
        OemToWide(port->pszPrinterName, printer, 256);
        wsprintfW(command, u"Rundll32 printui.dll,PrintUIEntry /o /n \"%s\"", printer);
        done = g_MonitorShell.StartProcess(command);
    }
    if (!done) done = g_MonitorShell.OpenPrintersFolderItem(port->pszPrinterName);
    if (done && !before) port->bQueueWindowOpened = TRUE;
}

void TellConsole(MonitorPort* port, HWND queue) {
    DWORD session = g_MonitorShell.ActiveConsoleSession();
    if (!session) return;
    char16_t title[257];
    int n = GetWindowTextW(queue, title, 257);
    int nameLength = static_cast<int>(std::strlen(port->pszPrinterName));
    if (n <= nameLength + 3) return;
    char text[300];
    OemFromWide(title + nameLength + 3, text, sizeof text);
    g_MonitorShell.SendConsoleMessage(session, port->pszPrinterName, text, kConsoleTimeoutSeconds);
}
#endif

void CloseOpenedQueue(MonitorPort* port) {
    if (!port->bQueueWindowOpened) return;
    HWND queue = FindQueueWindow(port->pszPrinterName);
    if (!queue) return;
    PostMessageW(queue, WM_CLOSE, 0, 0);
    port->bQueueWindowOpened = FALSE;
}

}  // namespace

MonitorShell g_MonitorShell = {NoWindows, NoProcess, NoFolder, ConsoleSession, NoConsoleMessage,
                               NoIcon,    NoFlash,   NoMenu};

HWND FindQueueWindow(const char* printer) {
    if (!printer) return nullptr;
    QueueSearch s{};
    OemToWide(printer, s.name, 256);
    s.name[255] = 0;
    s.length = static_cast<int>(std::char_traits<char16_t>::length(s.name));
    g_MonitorShell.EnumTopWindows(FindQueueWindowProc, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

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
        if (!port->hPrinter) OpenPortPrinter(port);
        if (port->hPrinter && port->bPrinterAccess == 2) {
            SetPrinterW(port->hPrinter, 0, reinterpret_cast<LPBYTE>(&bits), PRINTER_CONTROL_SET_STATUS);
            port->dwFlags |= PORT_STATUS_SET;
            if (!error) CloseOpenedQueue(port);
        }
#if defined(ZR_MONITOR_NT)
        else {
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
