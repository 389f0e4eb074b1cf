// The printer data the renderers read, written at printer initialisation and upgrade.
#include <cstring>

#include "langbind.h"
#include "printerevents.h"
#include "sheetcontext.h"
#include "ttsubst.h"
#include "zr/model/cache.h"
#include "zr/model/lookups.h"
#include "zr/model/services.h"

namespace {

// Prepares the per-printer values that rendering code later reads through the spooler.
// SetDefalutRegValue starts from an open printer handle, takes the model from the printer's driver
// name, rebuilds that model's cached data and only then looks up its record, which steers the
// rest. For resident-font models the substitution table is saved first, and a failure there ends
// the run before any printer data is written.
constexpr INT kModuleNameChars = 40;
constexpr INT kDefaultFontChars = 64;
constexpr UINT kDefaultFontString = 3300;

void L_SetDword(HANDLE h, LPCWSTR name, DWORD value) {
    SetPrinterDataW(h, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value), sizeof value);
}

// Strings are stored with their terminator.
void L_SetString(HANDLE h, LPCWSTR name, LPCWSTR value) {
    // The size is in bytes with the terminator: ZRVACMSK.DLL has 12 characters, so (12 + 1) * 2 =
    // 26.
    SetPrinterDataW(h, const_cast<LPWSTR>(name), REG_SZ, reinterpret_cast<LPBYTE>(const_cast<LPWSTR>(value)),
                    DWORD(lstrlenW(value) + 1) * sizeof(WCHAR));
}

// The substitution table is read (INI and model defaults) and written back whole, so that the
// renderer finds every default substitution in the settings INI file.
INT L_SaveSubstitutions(HANDLE h, LPCWSTR model, const PInfo& info) {
    // A scratch context carries the record and the font object from the fetch to the save. The
    // result is -1 without a context, 0 when the fetch fails, else 1.
    SHEETCONTEXT* c = NewSheetContext();
    if (!c) return -1;
    c->info = info;
    c->pDevFonts = ConstructDataObject(h, GetUDDetailTBL(model));
    const bool ok = WMK_FetchTTFontSub(c) == 0;
    if (ok) WMK_SaveTTFontSub(c);
    if (c->pDevFonts) DestructDataObject(c->pDevFonts);
    WMK_CleanupTTFontSubTbl(c);
    FreeSheetContext(c);
    return ok ? 1 : 0;
}

}  // namespace

INT SetDefalutRegValue(HANDLE h) {
    auto* p = reinterpret_cast<PRINTER_INFO_2W*>(MyGetPrinterInfo(h, 2));
    if (!p) return 0;
    WCHAR model[ZX_PATH];
    // Copied before the block is freed, because the driver name is read through it.
    MyStrncpy(model, p->pDriverName ? p->pDriverName : u"", ZX_PATH);
    LocalFree(p);
    // Forced, so that stale cache files are rebuilt for the renderers, which only read them.
    GetBinaryFileDataEx(model, nullptr, TRUE);
    const PInfo* found = GetPrinterInfo(model);
    const PInfo info = found ? *found : PRINFOdefault_dummy;

    if (info.dwPrinterType & PRTYPE_ResidentFont) {
        INT saved = L_SaveSubstitutions(h, model, info);
        if (saved != 1) return saved;
    }

    WCHAR ini[ZX_PATH];
    UINT n = GetWindowsDirectoryW(ini, ZX_PATH);
    // A buffer that is too small makes the call return the size it needs, hence the upper limit;
    // the - 1 keeps room for a backslash and the terminator.
    if (n > 0 && n < UINT(ZX_PATH) - 1) {
        if (ini[n - 1] != u'\\') ini[n++] = u'\\', ini[n] = 0;
        if (n + lstrlenW(szZXIniFileName) < UINT(ZX_PATH)) {
            MyStrncpy(ini + n, szZXIniFileName, ZX_PATH - INT(n));
            TakeOwnership(ini);
        }
    }

    L_SetDword(h, u"PrinterData", 1);
    L_SetDword(h, u"FreeMem", info.dwDefAvlMemory);
    L_SetDword(h, u"DirectRaster", (info.dwPrinterType & PRTYPE_DirectRaster) ? 2 : 0);
    WCHAR font[kDefaultFontChars] = {};
    HINSTANCE strings = BindStringLibrary(model);
    // If nothing can be loaded, font keeps its zero fill and an empty string is stored.
    if (ZXIsLibrary(strings)) LoadStringW(strings, kDefaultFontString, font, kDefaultFontChars);
    FreeStringLibrary(strings);
    L_SetString(h, u"DefaultFont", font);
    static constexpr struct {
        LPCWSTR value;
        INT code;
        LPCWSTR fallback;
    } kModules[] = {
        {u"ColorModule2", 33, u"ZRVACMSK.DLL"},
        {u"ColorModule3", 32, u"ZRVACMSU.DLL"},
        {u"CompressModule2", 37, u"ZRVASQMK.DLL"},
        {u"CompressModule3", 38, u"ZRVASQMU.DLL"},
    };
    for (const auto& m : kModules) {
        WCHAR name[kModuleNameChars];
        ZXDriverFileText(m.code, model, m.fallback, name, kModuleNameChars);
        L_SetString(h, m.value, name);
    }
    if (ZXMajorVersion() == 4) SetupCustomPrintProcessor(h);
    return 1;
}
