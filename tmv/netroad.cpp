// The network road: the outside network extension asks the printer and leaves the answer in the
// registry under the printer's network address.
#include <cstring>
#include <string>

#include "tmv.h"

namespace {

constexpr char16_t kPrintersKey[] = u"SOFTWARE\\Qeldata\\QEL Network Extension\\Printers";
constexpr DWORD kValueBytes = 512;
constexpr DWORD kItemFlags = 0x02A80208;
constexpr DWORD kBusyWaitMs = 500;
constexpr DWORD kPollMs = 10;

// The address names one key below the Printers key and nothing else: an empty one would name
// the Printers key itself, one with a backslash another printer's key.
bool IsKeyName(LPCSTR address) { return address[0] != '\0' && !std::strchr(address, '\\'); }

// "Value" of the address key, read with up to 512 bytes, as ANSI text.
BOOL ReadAddressValue(LPCSTR address, char* text) {
    std::u16string path = std::u16string(kPrintersKey) + u"\\" + TmvWide(address);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return FALSE;
    char16_t value[kValueBytes / 2 + 1] = {};
    DWORD type = 0, cb = kValueBytes;
    LONG rc = RegQueryValueExW(key, u"Value", nullptr, &type, reinterpret_cast<BYTE*>(value), &cb);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return FALSE;
    value[cb / 2 < kValueBytes / 2 ? cb / 2 : kValueBytes / 2] = u'\0';  // stored without terminator too
    TmvNarrow(value, text, TMV_TEXT_SIZE);
    return TRUE;
}

}  // namespace

BOOL TmvDeleteNetExtKey(LPCSTR address) {
    if (!IsKeyName(address)) return FALSE;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPrintersKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS) return FALSE;
    LONG rc = RegDeleteKeyW(key, TmvWide(address).c_str());
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

BOOL TmvQueryNetworkPrinter(HMODULE extension, HANDLE printer, LPCSTR printerName, LPCSTR address, char* text,
                            DWORD jobId) {
    auto readItem = TmvProc<TmvReadPrinterOptionItemFlag32Fn>(extension, "ReadPrinterOptionItemFlag32");
    if (!readItem || !IsKeyName(address)) return FALSE;
    if (TmvOtherJobPrinting(printer, jobId)) {
        // The printer is busy with another job: an answer already there is taken as it is.
        for (DWORD waited = 0; waited < kBusyWaitMs; waited += kPollMs) {
            if (ReadAddressValue(address, text) && text[0]) return TRUE;
            Sleep(kPollMs);
        }
        text[0] = '\0';
    }
    TmvDeleteNetExtKey(address);
    if (readItem(printerName, nullptr, nullptr, nullptr, kItemFlags, "ItemList2") == 1)
        return ReadAddressValue(address, text);
    return FALSE;
}
