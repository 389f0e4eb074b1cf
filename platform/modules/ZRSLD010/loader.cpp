// The string and dialog loader: message libraries by language, their strings and dialogs, and
// the printer's own texts for the status codes it knows.
#include <cstdio>

#include "zr/modules.h"
#include "zr/strings.h"
#include "zrsld.h"

namespace {

struct StatusText {
    DWORD code;
    const char16_t* text;
    const char16_t* detail;
};

constexpr StatusText kStatusTexts[] = {
    {10001, u"Ready", u"The printer is ready."},
    {10081, u"Toner low (black)", u"Black toner is running low."},
    {10082, u"Toner low (cyan)", u"Cyan toner is running low."},
    {10083, u"Toner low (magenta)", u"Magenta toner is running low."},
    {10084, u"Toner low (yellow)", u"Yellow toner is running low."},
    {40021, u"Cover open", u"Close the printer's front cover."},
    {41100, u"Manual feed", u"Load paper into the manual feed slot."},
};

// Scans the table in order and returns a pointer into the constant table, so the result stays
// valid for good. A null means the code is not listed; the text functions turn that into an empty
// string and the level function into -1.
const StatusText* Find(DWORD code) {
    for (const StatusText& t : kStatusTexts)
        if (t.code == code) return &t;
    return nullptr;
}

// The buffer is emptied before the text is looked at, so an unknown code leaves an empty string
// and not old contents. The result counts the characters stored, without the terminator: "Ready"
// into a buffer of 4 gives "Rea" and 3.
int Copy(const char16_t* text, LPWSTR buffer, int cch) {
    if (!buffer || cch <= 0) return 0;
    buffer[0] = 0;
    if (!text) return 0;
    lstrcpynW(buffer, text, cch);
    return lstrlenW(buffer);
}

}  // namespace

ZRSLD_API HMODULE ZrLoadLanguageDLL(LPCSTR pattern) {
    if (!pattern) return nullptr;
    // Only the pattern's own %s is filled in; any other conversion is refused.
    const char* s = pattern;
    int conversions = 0;
    for (; *s; ++s)
        if (*s == '%') {
            // Reading s[1] stays inside the string, since a '%' in last place is followed by the
            // terminator, which is refused here like any other character. A doubled "%%" is
            // refused too.
            if (s[1] != 's') return nullptr;
            ++conversions;
            ++s;
        }
    // The call below passes exactly one argument, so a second %s would have nothing to read.
    if (conversions != 1) return nullptr;
    char name[MAX_PATH];
    std::snprintf(name, sizeof name, pattern, "ENU");
    return LoadLibraryA(name);
}

ZRSLD_API int ZrLoadString(HMODULE library, UINT id, LPWSTR buffer, int cch) {
    if (!buffer || cch <= 0) return 0;
    buffer[0] = 0;
    if (!library) return 0;
    int n = LoadStringW(library, id, buffer, cch);
    if (n <= 0) buffer[0] = 0;
    return n > 0 ? n : 0;
}

ZRSLD_API void ZrFreeLanguageDLL(HMODULE library) {
    if (library) FreeLibrary(library);
}

ZRSLD_API HWND ZrLanguageCreateDialog(HINSTANCE instance, HMODULE library, UINT dialogId, HWND parent, DLGPROC proc) {
    (void)instance;
    if (!library) return nullptr;
    return CreateDialogParamW(library, MAKEINTRESOURCEW(dialogId), parent, proc, 0);
}

ZRSLD_API int LoadPrinterStatusString(DWORD code, LPWSTR buffer, int cch) {
    const StatusText* t = Find(code);
    return Copy(t ? t->text : nullptr, buffer, cch);
}

ZRSLD_API int LoadPrinterDetailStatusString(DWORD code, LPWSTR buffer, int cch) {
    const StatusText* t = Find(code);
    return Copy(t ? t->detail : nullptr, buffer, cch);
}

// Each listed code has level 2, plain "Ready" included; -1 marks an unlisted one.
ZRSLD_API LONG GetPrinterStatusLevel(DWORD code) { return Find(code) ? 2 : -1; }
