// The printer's driver information, its capability and help files, and the system version.
#include <vector>

#include "profileio.h"
#include "zr/model/datafile.h"
#include "zr/model/services.h"
#include "zr/spooler.h"

using namespace zr::model;

namespace {
// Fetches a printer's driver record from the spooler and picks the capability or help file name
// out of it, and separately works out the system version. The strings of a record lie in the same
// buffer, so both readers copy the name before they free it. The help file name is kept in this
// one shared buffer, which the next GetHelpFileName call overwrites.
WCHAR g_szHelpFile[ZX_PATH] = {};

bool L_EndsWithCap(LPCWSTR name, size_t n) {
    // Keeps the index n - 4 valid and refuses a bare ".cap" without a name.
    if (n <= 4) return false;
    auto up = [](WCHAR c) { return (c >= u'a' && c <= u'z') ? WCHAR(c - 32) : c; };
    return name[n - 4] == u'.' && up(name[n - 3]) == u'C' && up(name[n - 2]) == u'A' && up(name[n - 1]) == u'P';
}
}  // namespace

// The caller owns the result and releases it with LocalFree; null means failure.
LPBYTE MyGetPrinterDriver(HANDLE hPrinter, DWORD level) {
    DWORD needed = 0;
    GetPrinterDriverW(hPrinter, nullptr, level, nullptr, 0, &needed);
    if (needed == 0) return nullptr;
    LPBYTE b = static_cast<LPBYTE>(LocalAlloc(LPTR, needed));
    if (b && !GetPrinterDriverW(hPrinter, nullptr, level, b, needed, &needed)) {
        LocalFree(b);
        b = nullptr;
    }
    return b;
}

BOOL GetCAPFileName(HANDLE hPrinter, LPVOID, LPWSTR out, BOOL withPath) {
    LPBYTE b = MyGetPrinterDriver(hPrinter, 3);
    if (!b) return FALSE;
    BOOL found = FALSE;
    LPCWSTR files = reinterpret_cast<const DRIVER_INFO_3W*>(b)->pDependentFiles;
    // The list is a run of zero-terminated strings closed by an empty one. A null list skips the
    // loop.
    for (LPCWSTR f = files; f && *f && !found; f += ZXStrLen(f) + 1) {
        size_t n = ZXStrLen(f);
        if (!L_EndsWithCap(f, n)) continue;
        LPCWSTR name = f;
        if (!withPath) {
            for (LPCWSTR p = f; *p; ++p) {
                // The last backslash wins, so C:\x\A.CAP yields A.CAP.
                if (*p == u'\\') name = p + 1;
            }
        }
        ZXCopyString(out, name, ZX_PATH);
        found = TRUE;
    }
    LocalFree(b);
    return found;
}

LPCWSTR GetHelpFileName(HANDLE hPrinter) {
    g_szHelpFile[0] = 0;
    if (LPBYTE b = MyGetPrinterDriver(hPrinter, 3)) {
        ZXCopyString(g_szHelpFile, reinterpret_cast<const DRIVER_INFO_3W*>(b)->pHelpFile);
        LocalFree(b);
    }
    return g_szHelpFile;
}

WORD MyGetVersion() {
    WORD v = LOWORD(GetVersion());
    const BYTE major = LOBYTE(v), minor = HIBYTE(v);
    if (major == 3 && minor >= 10 && minor <= 94) {
        WCHAR path[ZX_PATH];
        UINT n = GetSystemDirectoryW(path, ZX_PATH);
        if (n > 0 && n < ZX_PATH) {
            ZXAppendString(path, u"\\SPOOL32.EXE", ZX_PATH);
            // 0x5F03 reads as major 3, minor 95, just above the tested range.
            if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) return 0x5F03;
        }
    }
    return v;
}
