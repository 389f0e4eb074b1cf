// Binding of the per-language resource libraries and the help file.
#include "langbind.h"

#include "langres.h"
#include "uiglobals.h"
#include "zr/model/datafile.h"
#include "zr/model/services.h"

namespace {

// Picks the file names of a model's string library, resource library and help file by code, and
// turns each into a path in the module's own directory. A looked-up name must pass the plain-name
// check before ZXFileInDirectory joins it to that directory; library paths then go to
// ZrLoadLanguageDLL, with a fixed default name as second choice. A library that cannot be loaded
// is reported only as a null handle. Handles obtained here go back through the free functions at
// the end.
constexpr INT kStringsCode = 11;
constexpr INT kResourcesCode = 12;
constexpr INT kHelpCode = 51;
constexpr WCHAR kStringsDefault[] = u"ZRVAS%s.DLL";
constexpr WCHAR kResourcesDefault[] = u"ZRVAR%s.DLL";

// Only a bare file name may come from the data index as part of a load path.
bool L_PlainFileName(LPCWSTR name) {
    if (!name[0]) return false;
    // Only the whole names "." and ".." are refused here; dots inside a longer name, as in
    // "a..b.dll", pass.
    if (name[0] == u'.' && (name[1] == 0 || (name[1] == u'.' && name[2] == 0))) return false;
    for (LPCWSTR p = name; *p; ++p)
        if (*p == u'\\' || *p == u'/' || *p == u':') return false;
    return true;
}

HINSTANCE L_Load(LPCWSTR directory, LPCWSTR name, LPCWSTR fallback) {
    WCHAR path[ZX_PATH];
    HINSTANCE h = nullptr;
    if (ZXFileInDirectory(directory, name, path, ZX_PATH)) h = ZrLoadLanguageDLL(path);
    // The default gets its turn both when name gives no usable path and when its library fails to
    // load.
    if (!h && ZXFileInDirectory(directory, fallback, path, ZX_PATH)) h = ZrLoadLanguageDLL(path);
    return h;
}

}  // namespace

INT ZXModuleDirectory(LPWSTR out, INT size) {
    out[0] = 0;
    WCHAR path[ZX_PATH];
    DWORD n = GetModuleFileNameW(ghInst, path, ZX_PATH);
    // A count that reaches the buffer size means the path was cut, so it is treated like a failed
    // call.
    if (n == 0 || n >= DWORD(ZX_PATH)) return 0;
    INT last = -1;
    for (INT i = 0; path[i]; ++i)
        if (path[i] == u'\\') last = i;
    // The directory takes last + 1 characters plus a terminator: for C:\d\x.dll last is 4, so size
    // must be at least 6 and 5 is returned.
    if (last < 0 || last + 2 > size) return 0;
    path[last + 1] = 0;
    MyStrncpy(out, path, size);
    return last + 1;
}

BOOL ZXFileInDirectory(LPCWSTR directory, LPCWSTR name, LPWSTR out, INT size) {
    if (!L_PlainFileName(name)) return FALSE;
    INT d = lstrlenW(directory), n = lstrlenW(name);
    // No separator is added between the parts, so directory must already end in its backslash.
    if (d + n + 1 > size) return FALSE;
    MyStrncpy(out, directory, size);
    MyStrncpy(out + d, name, size - d);
    return TRUE;
}

namespace {
// The code's text when it fits size - 1 characters (a longer one is not cut into another name).
bool L_CodeText(INT code, LPCWSTR modelName, LPWSTR out, INT size) {
    WCHAR got[ZX_PATH] = {};
    INT n = GetDriverUseFileName(code, ghInst, modelName, got, ZX_PATH);
    // A text that fills the lookup buffer may have been cut, so it is refused even when size would
    // allow it. out is still untouched on this path.
    if (n <= 0 || n >= size || n >= ZX_PATH - 1) return false;
    MyStrncpy(out, got, size);
    return true;
}
}  // namespace

void ZXDriverFileText(INT code, LPCWSTR modelName, LPCWSTR defaultName, LPWSTR out, INT size) {
    if (!L_CodeText(code, modelName, out, size)) MyStrncpy(out, defaultName, size);
}

void ZXDriverFileName(INT code, LPCWSTR modelName, LPCWSTR defaultName, LPWSTR out, INT size) {
    // A text that fits but is not a plain name is already in out by then; the default overwrites
    // it.
    if (!L_CodeText(code, modelName, out, size) || !L_PlainFileName(out)) MyStrncpy(out, defaultName, size);
}

void BindLanguageLibraries(LPCWSTR modelName, LANGLIBS* out, LPWSTR helpFile, HANDLE hPrinter) {
    out->strings = out->resources = nullptr;
    WCHAR dir[ZX_PATH];
    ZXModuleDirectory(dir, ZX_PATH);
    WCHAR strings[ZX_LIBNAME_CHARS + 1], resources[ZX_LIBNAME_CHARS + 1];
    ZXDriverFileName(kStringsCode, modelName, kStringsDefault, strings, ZX_LIBNAME_CHARS + 1);
    ZXDriverFileName(kResourcesCode, modelName, kResourcesDefault, resources, ZX_LIBNAME_CHARS + 1);
    out->strings = L_Load(dir, strings, kStringsDefault);
    out->resources = L_Load(dir, resources, kResourcesDefault);
    if (!helpFile) return;
    WCHAR help[ZX_LIBNAME_CHARS + 1], path[ZX_PATH];
    ZXDriverFileName(kHelpCode, modelName, u"", help, ZX_LIBNAME_CHARS + 1);
    // The name from the lookup is used only if every step succeeds; otherwise the printer is
    // asked, and a null answer leaves helpFile empty.
    if (help[0] && ZXFileInDirectory(dir, help, path, ZX_PATH) && MakeHelpFileName_for_MultiLunguage(path) == 1) {
        MyStrncpy(helpFile, path, ZX_HELP_CHARS);
    } else {
        LPCWSTR fromPrinter = GetHelpFileName(hPrinter);
        MyStrncpy(helpFile, fromPrinter ? fromPrinter : u"", ZX_HELP_CHARS);
    }
}

HINSTANCE BindStringLibrary(LPCWSTR modelName) {
    WCHAR dir[ZX_PATH];
    ZXModuleDirectory(dir, ZX_PATH);
    WCHAR strings[ZX_LIBNAME_CHARS + 1];
    ZXDriverFileName(kStringsCode, modelName, kStringsDefault, strings, ZX_LIBNAME_CHARS + 1);
    return L_Load(dir, strings, kStringsDefault);
}

void FreeStringLibrary(HINSTANCE strings) {
    // The module's own handle is skipped, since it was not loaded here.
    if (ZXIsLibrary(strings) && strings != ghInst) ZrFreeLanguageDLL(strings);
}

void FreeLanguageLibraries(LANGLIBS* libs) {
    FreeStringLibrary(libs->strings);
    // Both handles are compared before the fields are cleared, so a shared one is not released
    // twice.
    if (libs->resources != libs->strings) FreeStringLibrary(libs->resources);
    libs->strings = libs->resources = nullptr;
}
