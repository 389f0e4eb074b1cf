// The spooler calls of the density roads, on the ANSI names the roads work with.
#include <cstring>
#include <string>
#include <vector>

#include "spoolext.h"
#include "tmv.h"

// The first call measures with the terminator counted, and the last resize drops it again: "abc"
// gives n = 4 and a size of 3. Null or a failed conversion gives an empty string.
std::u16string TmvWide(LPCSTR s) {
    if (!s) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    if (n <= 0) return {};
    std::u16string w(size_t(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, s, -1, w.data(), n);
    w.resize(size_t(n - 1));
    return w;
}

// Converts the whole text first and cuts it afterwards, because WideCharToMultiByte fails on a
// short buffer instead of truncating. The size must be at least 1, as the terminator is written
// before anything is checked.
void TmvNarrow(LPCWSTR s, char* out, DWORD size) {
    out[0] = '\0';
    if (!s || !*s) return;
    int n = WideCharToMultiByte(CP_ACP, 0, s, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return;
    std::string a(size_t(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, s, -1, a.data(), n, nullptr, nullptr);
    TmvCopyText(out, size, a.c_str(), DWORD(std::strlen(a.c_str())));
}

// The source needs no terminator, only a true length. With size 512 and length 600, 511 bytes are
// copied and the terminator goes to index 511.
void TmvCopyText(char* dest, DWORD size, const char* src, DWORD length) {
    if (!dest || size == 0) return;
    DWORD n = length < size - 1 ? length : size - 1;
    if (n) std::memcpy(dest, src, n);
    dest[n] = '\0';
}

BOOL TmvOpenPrinter(LPCSTR printerName, HANDLE* printer, DWORD access, DWORD fallbackAccess) {
    if (!printerName) return FALSE;
    std::u16string name = TmvWide(printerName);
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    if (OpenPrinterW(name.data(), printer, &defaults)) return TRUE;
    // A second try with other rights; a fallbackAccess of 0 passes no defaults at all, so the
    // spooler chooses the access.
    PRINTER_DEFAULTSW fallback{nullptr, nullptr, fallbackAccess};
    return OpenPrinterW(name.data(), printer, fallbackAccess ? &fallback : nullptr);
}

BOOL TmvReadPrinterInfo(HANDLE printer, TmvPrinterInfo* info) {
    std::memset(info, 0, sizeof *info);
    DWORD needed = 0;
    // This call is meant to fail: it only reports the size needed for the record and its strings.
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    if (needed < sizeof(TmvPrinterInfo2W)) return FALSE;
    std::vector<BYTE> buf(needed);
    if (!GetPrinterW(printer, 2, buf.data(), needed, &needed)) return FALSE;
    TmvPrinterInfo2W pi;
    std::memcpy(&pi, buf.data(), sizeof pi);
    // The record's pointers lead into buf, so the texts must be copied out before it goes out of
    // scope.
    TmvNarrow(pi.pServerName, info->serverName, sizeof info->serverName);
    TmvNarrow(pi.pShareName, info->shareName, sizeof info->shareName);
    TmvNarrow(pi.pPortName, info->portName, sizeof info->portName);
    info->attributes = pi.Attributes;
    return TRUE;
}

DWORD TmvGetPrinterData(HANDLE printer, LPCSTR valueName, BYTE* data, DWORD size, DWORD* needed) {
    std::u16string name = TmvWide(valueName);
    DWORD type = 0, cb = 0;
    DWORD rc = GetPrinterDataW(printer, name.data(), &type, data, size, &cb);
    // The size is handed back on failure too; CacheStep relies on this when it measures with a
    // null buffer.
    if (needed) *needed = cb;
    return rc;
}

DWORD TmvSetPrinterData(HANDLE printer, LPCSTR valueName, DWORD type, const BYTE* data, DWORD size) {
    std::u16string name = TmvWide(valueName);
    return SetPrinterDataW(printer, name.data(), type, const_cast<BYTE*>(data), size);
}

// The adjust channel job that makes the monitor ask the printer for its density value.
DWORD TmvStartTmvJob(HANDLE printer) {
    std::u16string doc = u"TMVAdjust";
    if (TmvIsNtFamily()) {
        TmvDocInfo3W di{doc.data(), nullptr, nullptr, TMV_DI_CHANNEL};
        return StartDocPrinterW(printer, 3, reinterpret_cast<LPBYTE>(&di));
    }
    TmvDocInfo2W di{doc.data(), nullptr, nullptr, 1, 0};
    return StartDocPrinterW(printer, 2, reinterpret_cast<LPBYTE>(&di));
}

BOOL TmvWriteTmvRequest(HANDLE printer) {
    static constexpr char kRequest[] = "QelXferAdjustTMV";
    static_assert(sizeof kRequest - 1 == 16);
    DWORD written = 0;
    // A short write counts as a failure even when the call itself succeeds.
    return WritePrinter(printer, const_cast<char*>(kRequest), 16, &written) && written == 16;
}

// The top bit of GetVersion is clear on the NT family and set on Windows 9x.
BOOL TmvIsNtFamily() { return (GetVersion() & 0x80000000u) == 0; }
