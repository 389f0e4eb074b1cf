// The USB road: the language monitor asks the printer (through the printer-data query or the
// adjust channel job) and stores the answer under the port's key, where it is read back.
#include <cstring>
#include <string>
#include <vector>

#include "tmv.h"

namespace {

constexpr char16_t kQeldataKey[] = u"SOFTWARE\\Qeldata";
const char kAdjustName[] = "QelXferAdjustTMV";
constexpr DWORD kPrinterRead = 0x00020008;  // STANDARD_RIGHTS_READ | PRINTER_ACCESS_USE
constexpr DWORD kBusyWaitMs = 500;
constexpr DWORD kPollMs = 10;
constexpr DWORD kJobPolls = 2000;
constexpr DWORD kHandlePolls = 3000;
constexpr DWORD kMaxValueSize = 65536;

// The port names one key below Qeldata and nothing else: an empty name would be Qeldata itself.
bool IsKeyName(LPCSTR port) { return port[0] != '\0' && !std::strchr(port, '\\'); }

// The printer-data question the monitor answers; its answer becomes the text.
DWORD AskMonitor(HANDLE printer, char* text) {
    BYTE answer[TMV_TEXT_SIZE];
    DWORD needed = 0;
    DWORD rc = TmvGetPrinterData(printer, kAdjustName, answer, sizeof answer, &needed);
    if (rc == ERROR_SUCCESS)
        TmvCopyText(text, TMV_TEXT_SIZE, reinterpret_cast<const char*>(answer), needed < sizeof answer ? needed : DWORD(sizeof answer));
    return rc;
}

bool WaitForStoredValue(HANDLE printer, LPCSTR port, char* text, DWORD jobId) {
    if (!TmvOtherJobPrinting(printer, jobId)) return false;
    for (DWORD waited = 0; waited < kBusyWaitMs; waited += kPollMs) {
        if (TmvReadPortValue(port, text) && text[0]) return true;
        Sleep(kPollMs);
    }
    text[0] = '\0';
    return false;
}

BOOL Query9x(HANDLE printer, LPCSTR port, char* text) {
    TmvStartTmvJob(printer);
    TmvWriteTmvRequest(printer);
    EndDocPrinter(printer);
    return TmvReadPortValue(port, text);
}

BOOL QueryNt(HANDLE printer, LPCSTR port, char* text) {
    DWORD rc = AskMonitor(printer, text);
    if (rc != ERROR_FILE_NOT_FOUND) return rc == ERROR_SUCCESS;
    TmvStartTmvJob(printer);
    if (AskMonitor(printer, text) == ERROR_SUCCESS) {
        EndDocPrinter(printer);
        return TRUE;
    }
    TmvWriteTmvRequest(printer);
    EndDocPrinter(printer);
    for (DWORD i = 0; i < kJobPolls; ++i) {
        if (TmvReadPortValue(port, text)) return TRUE;
        Sleep(kPollMs);
    }
    return FALSE;
}

// On the caller's handle no job is started: the request goes into whatever it has open.
BOOL QueryNtHandle(HANDLE printer, LPCSTR port, char* text) {
    DWORD rc = AskMonitor(printer, text);
    if (rc == ERROR_FILE_NOT_FOUND) rc = AskMonitor(printer, text);
    if (rc == ERROR_FILE_NOT_FOUND) {
        TmvWriteTmvRequest(printer);
        for (DWORD i = 0; i < kHandlePolls && !TmvReadPortValue(port, text); ++i) {
            Sleep(kPollMs);
            TmvWriteTmvRequest(printer);
        }
        rc = AskMonitor(printer, text);
    }
    return rc == ERROR_SUCCESS && text[0];
}

}  // namespace

BOOL TmvReadPortValue(LPCSTR port, char* text) {
    if (!IsKeyName(port)) return FALSE;
    std::u16string path = std::u16string(kQeldataKey) + u"\\" + TmvWide(port);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return FALSE;
    std::u16string name = TmvWide(kAdjustName);
    DWORD cb = 0;
    LONG rc = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, &cb);
    std::vector<BYTE> data(cb + 1);
    // Read whole and cut afterwards: a longer value would otherwise not be read at all.
    if (rc == ERROR_SUCCESS && cb <= kMaxValueSize)
        rc = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, data.data(), &cb);
    else if (rc == ERROR_SUCCESS)
        rc = ERROR_MORE_DATA;
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return FALSE;
    TmvCopyText(text, TMV_TEXT_SIZE, reinterpret_cast<const char*>(data.data()), cb);
    return TRUE;
}

int TmvResetPortValue(LPCSTR port, char* text) {
    if (!IsKeyName(port)) return -1;
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kQeldataKey, 0, KEY_WRITE, &key);
    if (rc == ERROR_ACCESS_DENIED) return TmvReadPortValue(port, text) ? 1 : -1;
    if (rc != ERROR_SUCCESS) return 0;  // no answers stored at all
    RegDeleteKeyW(key, TmvWide(port).c_str());
    RegCloseKey(key);
    return 0;
}

BOOL TmvQueryUsbPrinter(LPCSTR printerName, char* text, DWORD jobId) {
    HANDLE printer = nullptr;
    if (!TmvOpenPrinter(printerName, &printer, PRINTER_ALL_ACCESS, kPrinterRead)) return FALSE;
    TmvPrinterInfo info;
    BOOL ok = TmvReadPrinterInfo(printer, &info);
    if (ok && !WaitForStoredValue(printer, info.portName, text, jobId)) {
        int reset = TmvResetPortValue(info.portName, text);
        if (reset != 1) ok = TmvIsNtFamily() ? QueryNt(printer, info.portName, text) : Query9x(printer, info.portName, text);
    }
    ClosePrinter(printer);
    return ok;
}

BOOL TmvQueryUsbPrinterHandle(HANDLE printer, char* text, DWORD jobId) {
    TmvPrinterInfo info;
    if (!TmvReadPrinterInfo(printer, &info)) return FALSE;
    if (WaitForStoredValue(printer, info.portName, text, jobId)) return TRUE;
    TmvResetPortValue(info.portName, text);
    text[0] = '\0';
    if (TmvIsNtFamily()) return QueryNtHandle(printer, info.portName, text);
    return Query9x(printer, info.portName, text) && text[0];
}
