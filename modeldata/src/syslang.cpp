// The system's language and code page, from the version translation of USER.EXE.
#include "profileio.h"
#include "zr/model/lookups.h"

using namespace zr::model;

// Both outputs are zeroed first and stay 0 whenever FALSE is returned.
BOOL GetSystemLanguageID(WORD* language, WORD* codePage) {
    *language = 0;
    *codePage = 0;
    WCHAR path[MAX_PATH];
    UINT n = GetSystemDirectoryW(path, MAX_PATH);
    // A result of MAX_PATH or more is the size needed, and the path was not stored.
    if (n == 0 || n >= MAX_PATH) return FALSE;
    ZXAppendString(path, u"\\USER.EXE", MAX_PATH);
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0) return FALSE;
    HGLOBAL h = GlobalAlloc(GHND, size);
    if (!h) return FALSE;
    BOOL ok = FALSE;
    if (LPVOID block = GlobalLock(h)) {
        LPVOID value = nullptr;
        UINT len = 0;
        if (GetFileVersionInfoW(path, handle, size, block) &&
            VerQueryValueW(block, u"\\VarFileInfo\\Translation", &value, &len) && value && len >= 4) {
            // Only the first translation is read: bytes 09 04 E4 04 give language 0x0409 and code
            // page 1252. The value points into the block, so it is read before the unlock and free
            // below.
            const BYTE* b = static_cast<const BYTE*>(value);
            *language = WORD(b[0] | (b[1] << 8));
            *codePage = WORD(b[2] | (b[3] << 8));
            ok = TRUE;
        }
        GlobalUnlock(h);
    }
    GlobalFree(h);
    return ok;
}
