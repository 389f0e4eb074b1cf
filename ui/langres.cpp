// Language-resource loader of the printer interface.
#include "langres.h"

#include <array>

// Loads language libraries and finds their strings, dialogs and other resources in the order of
// the user's languages. GetLunguageID builds that order; ZrLoadLanguageDLL then loads either one
// library per language, chosen by a name pattern, or one library for several languages, which
// takes a slot in this table. A slot's entries are locales to switch to or base ids to add to
// resource ids, depending on its mode. The lookups find the slot by module handle and treat a
// library without one as a plain resource library.
MULTILANGINFO mutiinf[ZR_LANG_SLOTS];

// Abbreviation, language id and base id. Bases lie 1000 apart, so string 25 is 25 in US English,
// 1025 in Japanese and 7025 in German.
const LANGBASEROW lungbaseid[25] = {
    {u"ENU", 1033, 0},     {u"JPN", 1041, 1000},  {u"DAN", 1030, 2000},  {u"NLD", 1043, 3000},
    {u"ENG", 2057, 4000},  {u"FIN", 1035, 5000},  {u"FRA", 1036, 6000},  {u"DEU", 1031, 7000},
    {u"ELL", 1032, 8000},  {u"HEB", 1037, 9000},  {u"ITA", 1040, 10000}, {u"NOR", 1044, 11000},
    {u"PTG", 2070, 12000}, {u"ESP", 1034, 13000}, {u"SVE", 1053, 14000}, {u"TRK", 1055, 15000},
    {u"BUL", 1026, 16000}, {u"CSY", 1029, 17000}, {u"HUN", 1038, 18000}, {u"PLK", 1045, 19000},
    {u"RUS", 1049, 20000}, {u"UKR", 1058, 21000}, {u"CHN", 2052, 22000}, {u"CHT", 1028, 23000},
    {u"KOR", 1042, 24000},
};

namespace {

constexpr int kPatternMax = 64;
// Zero cannot mean "not found", because it is the base of US English.
constexpr WORD kNoBase = 0xFFFF;

// Keeps the primary language (low 10 bits) and sets sublanguage 1: 2057 (0x809) becomes 0x409 =
// 1033, and 3084 (0xC0C) becomes 0x40C = 1036.
DWORD PrimaryDefault(DWORD id) { return (id & 0x3FF) | 0x400; }

bool Abbreviation(DWORD id, WCHAR* out, int size) {
    return id != 0 && GetLocaleInfoW(id, LOCALE_SABBREVLANGNAME, out, size) > 0;
}

bool ReadDword(HKEY key, LPCWSTR name, DWORD* value) {
    DWORD type = 0, size = sizeof(DWORD);
    return RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
           type == REG_DWORD && size == sizeof(DWORD);
}

void AddKnown(DWORD* list, int* n, DWORD id) {
    WCHAR abbr[16];
    // An id the platform has no abbreviation for is dropped. Duplicates stay and merely repeat an
    // attempt.
    if (Abbreviation(id, abbr, 16)) list[(*n)++] = id;
}

bool CanOpenForReading(LPCWSTR path) {
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// The resource name shifted by a base id; string names are taken as they stand.
LPCWSTR ShiftedName(LPCWSTR name, DWORD base) {
    if (!IS_INTRESOURCE(name)) return name;
    // Id 120 with base 7000 becomes 7120; base 0, used in thread-locale mode, leaves the id alone.
    return MAKEINTRESOURCEW(LOWORD(reinterpret_cast<ULONG_PTR>(name)) + base);
}

// Runs `load` once per entry of the slot, in thread-locale mode with the thread's locale set to
// the entry's language, otherwise with the entry's base id; stops at the first success.
template <typename Load>
auto EachEntry(int slot, Load load) -> decltype(load(DWORD{0})) {
    const MULTILANGINFO& info = mutiinf[slot];
    for (int i = 0; i < ZR_LANG_ENTRIES && info.entry[i] != ZR_LANG_END; ++i) {
        decltype(load(DWORD{0})) r{};
        if (info.threadLocaleMode) {
            LCID saved = GetThreadLocale();
            SetThreadLocale(info.entry[i]);
            r = load(DWORD{0});
            // Restored before the result is looked at, so a hit and a miss both leave the thread's
            // locale as it was.
            SetThreadLocale(saved);
        } else {
            r = load(info.entry[i]);
        }
        if (r) return r;
    }
    return {};
}

BOOL CALLBACK FirstType(HMODULE, LPWSTR type, LONG_PTR param) {
    if (IS_INTRESOURCE(type) && LOWORD(reinterpret_cast<ULONG_PTR>(type)) != 16) {
        *reinterpret_cast<LPWSTR*>(param) = type;
        // Stopping early makes the enumeration itself report failure, so the caller checks the
        // stored type instead.
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FirstName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
    auto* out = reinterpret_cast<std::u16string*>(param);
    // The name may not outlive the callback, so it is copied. A numeric id is kept as a zero
    // character followed by the id, which no string name can look like.
    if (IS_INTRESOURCE(name)) *out = std::u16string(1, char16_t(0)) + char16_t(LOWORD(reinterpret_cast<ULONG_PTR>(name)));
    else *out = name;
    return FALSE;
}

BOOL CALLBACK CountLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD, LONG_PTR param) {
    ++*reinterpret_cast<int*>(param);
    return TRUE;
}

// Languages of the library's first resource (its first type other than the version).
int FirstResourceLanguages(HMODULE module) {
    LPWSTR type = nullptr;
    EnumResourceTypesW(module, FirstType, reinterpret_cast<LONG_PTR>(&type));
    if (!type) return 0;
    std::u16string name;
    EnumResourceNamesW(module, type, FirstName, reinterpret_cast<LONG_PTR>(&name));
    if (name.empty()) return 0;
    LPCWSTR n = name[0] == 0 ? MAKEINTRESOURCEW(name[1]) : name.c_str();
    int count = 0;
    EnumResourceLanguagesW(module, type, n, CountLanguage, reinterpret_cast<LONG_PTR>(&count));
    return count;
}

}  // namespace

void ZrFormatLanguagePattern(LPCWSTR pattern, LPCWSTR abbreviation, LPWSTR out) {
    std::u16string s(pattern ? pattern : u"");
    size_t at = s.find(u"%s");
    // Replaced as text, not used as a format, so other percent signs stay literal. Only the first
    // %s counts: "ZR%s.DLL" with "DEU" gives "ZRDEU.DLL".
    if (at != std::u16string::npos) s.replace(at, 2, abbreviation);
    // Cut to leave room for the terminator; out must hold MAX_PATH characters.
    if (s.size() >= MAX_PATH) s.resize(MAX_PATH - 1);
    std::copy(s.begin(), s.end(), out);
    out[s.size()] = 0;
}

// Fills the list in order of preference and returns the count without the end mark. The list needs
// room for seven values: two from LanguageID, two from the user's locale, DefaultLanguageID, 1033
// and the end mark. A user locale of 3084 with no registry values gives 3084, 1036, 1033.
int GetLunguageID(DWORD* list) {
    int n = 0;
    HKEY key = nullptr;
    DWORD reg = 0, def = 0;
    bool haveReg = false, haveDef = false;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, ZR_LANG_KEY, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        haveReg = ReadDword(key, u"LanguageID", &reg);
        haveDef = ReadDword(key, u"DefaultLanguageID", &def);
        RegCloseKey(key);
    }
    if (haveReg) {
        AddKnown(list, &n, reg);
        AddKnown(list, &n, PrimaryDefault(reg));
    }
    DWORD user = LANGIDFROMLCID(GetUserDefaultLCID());
    AddKnown(list, &n, user);
    AddKnown(list, &n, PrimaryDefault(user));
    if (haveDef) AddKnown(list, &n, def);
    // Added unchecked, so the list is never empty and US English is the last resort.
    list[n++] = 1033;
    list[n] = ZR_LANG_END;
    return n;
}

WORD FindLungugeBaseID32(DWORD languageId) {
    for (const LANGBASEROW& r : lungbaseid) {
        if (r.languageId == languageId) return r.baseId;
    }
    return kNoBase;
}

// Registry values under the library's own subkey, named by the decimal language id, override the
// built-in table. In both places the exact id is tried before its primary default: 2057 has its
// own row and gives 4000, while 3084 falls back to 1036 and gives 6000. An unknown language gives
// 0, the US English base.
WORD GetLunguageBaseID32(DWORD languageId, LPCWSTR libraryPath) {
    std::u16string sub = std::u16string(ZR_LANG_KEY) + u"\\" + (libraryPath ? libraryPath : u"");
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, sub.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        DWORD base = 0;
        WCHAR name[16];
        bool found = false;
        for (DWORD id : {languageId, PrimaryDefault(languageId)}) {
            ZrUlToW(id, name, 10, FALSE);
            if (ReadDword(key, name, &base)) {
                found = true;
                break;
            }
        }
        RegCloseKey(key);
        if (found) return WORD(base);
    }
    WORD base = FindLungugeBaseID32(languageId);
    if (base == kNoBase) base = FindLungugeBaseID32(PrimaryDefault(languageId));
    return base == kNoBase ? 0 : base;
}

HMODULE LoadSingleLunguageDLL(LPCWSTR pattern) {
    DWORD list[ZR_LANG_ENTRIES];
    int n = GetLunguageID(list);
    WCHAR path[MAX_PATH];
    for (int i = 0; i < n; ++i) {
        WCHAR abbr[16];
        if (!Abbreviation(list[i], abbr, 16)) continue;
        // LOC is tried within each round, so a LOC library wins over the second language in the
        // list.
        for (LPCWSTR a : {static_cast<LPCWSTR>(abbr), u"LOC"}) {
            ZrFormatLanguagePattern(pattern, a, path);
            if (HMODULE m = LoadLibraryW(path)) return m;
        }
    }
    return nullptr;
}

int FindMultiLungInfo(HMODULE library) {
    // Free slots hold a null handle, so a null library would otherwise match one.
    if (!library) return -1;
    for (int i = 0; i < ZR_LANG_SLOTS; ++i) {
        if (mutiinf[i].hModule == library) return i;
    }
    return -1;
}

HMODULE LoadMultiLunguageDLL(LPCWSTR path) {
    int slot = -1;
    for (int i = 0; i < ZR_LANG_SLOTS && slot < 0; ++i) {
        if (!mutiinf[i].hModule) slot = i;
    }
    if (slot < 0) return nullptr;
    MULTILANGINFO& info = mutiinf[slot];
    DWORD list[ZR_LANG_ENTRIES];
    int n = GetLunguageID(list);
    // Runs to n inclusive to copy the end mark, where EachEntry stops.
    for (int i = 0; i <= n; ++i) info.entry[i] = list[i];
    HMODULE module = LoadLibraryW(path);
    if (!module) return nullptr;
    // With two or more languages under one resource, the thread's locale selects among them.
    // Otherwise the languages are told apart by shifted ids.
    if (FirstResourceLanguages(module) >= 2) {
        info.threadLocaleMode = 1;
    } else {
        info.threadLocaleMode = 0;
        // Language ids turn into base ids in place: 1031, 1033 becomes 7000, 0, unless the
        // registry overrides them. The end mark at n is left alone.
        for (int i = 0; i < n; ++i) info.entry[i] = GetLunguageBaseID32(info.entry[i], path);
    }
    // Set last, because this handle is what claims the slot; after a failed load the slot is still
    // free.
    info.hModule = module;
    return module;
}

HMODULE ZrLoadLanguageDLL(LPCWSTR pattern) {
    if (!pattern) return nullptr;
    WCHAR name[MAX_PATH];
    lstrcpynW(name, pattern, MAX_PATH);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, ZR_LANG_KEY, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        WCHAR value[kPatternMax + 1] = {};
        // One character is held back because registry strings may come without a terminator; it is
        // added below.
        DWORD type = 0, size = sizeof(value) - sizeof(WCHAR);
        if (RegQueryValueExW(key, pattern, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ)) {
            value[size / sizeof(WCHAR)] = 0;
            // Only a replacement of at least two characters takes the place of the given name.
            if (lstrlenW(value) > 1) lstrcpynW(name, value, kPatternMax + 1);
        }
        RegCloseKey(key);
    }
    // Libraries loaded by pattern get no slot, so later lookups use their ids unshifted.
    return wcschr(name, u'%') ? LoadSingleLunguageDLL(name) : LoadMultiLunguageDLL(name);
}

int ZrLoadString(HMODULE library, UINT stringId, LPWSTR buffer, int bufferSize) {
    int slot = FindMultiLungInfo(library);
    if (slot < 0) return LoadStringW(library, stringId, buffer, bufferSize);
    // A length of 0 counts as a miss, so a string absent in one language is looked for in the
    // next.
    return EachEntry(slot, [&](DWORD base) { return LoadStringW(library, stringId + base, buffer, bufferSize); });
}

void ZrFreeLanguageDLL(HMODULE library) {
    int slot = FindMultiLungInfo(library);
    // Cleared along with the library, since a later module could be loaded at the same handle
    // value.
    if (slot >= 0) mutiinf[slot] = MULTILANGINFO{};
    if (library) FreeLibrary(library);
}

HGLOBAL FindLoadLockResource(HMODULE library, LPCWSTR name, LPCWSTR type, LPVOID* locked, int slot) {
    HRSRC found = nullptr;
    if (slot < 0 || slot >= ZR_LANG_SLOTS) {
        found = FindResourceW(library, name, type);
    } else {
        found = EachEntry(slot, [&](DWORD base) { return FindResourceW(library, ShiftedName(name, base), type); });
    }
    if (!found) return nullptr;
    HGLOBAL data = LoadResource(library, found);
    if (!data) return nullptr;
    if (locked) *locked = LockResource(data);
    return data;
}

void UnlockFreeResource(HGLOBAL resource) {
    if (resource) FreeResource(resource);
}

INT_PTR ZrLanguageDialogBoxParam(HINSTANCE instance, HMODULE library, UINT templateId, HWND parent,
                                 DLGPROC dialogProc, LPARAM param) {
    LPVOID tmpl = nullptr;
    HGLOBAL res = FindLoadLockResource(library, MAKEINTRESOURCEW(templateId), RT_DIALOG, &tmpl,
                                       FindMultiLungInfo(library));
    // A missing template gives 0 and no dialog is shown.
    if (!res || !tmpl) return 0;
    INT_PTR result = DialogBoxIndirectParamW(instance, static_cast<LPCDLGTEMPLATEW>(tmpl), parent, dialogProc, param);
    // Released only after the modal dialog has ended, as the dialog is built from this memory.
    UnlockFreeResource(res);
    return result;
}

UINT ZrFindFirstRes(HMODULE library, UINT resourceId, LPCWSTR type) {
    int slot = FindMultiLungInfo(library);
    UINT id = resourceId;
    if (slot >= 0 && !mutiinf[slot].threadLocaleMode) {
        // Only the preferred language is checked: id 120 with a first base of 7000 returns 7120,
        // or 0 if that resource does not exist.
        DWORD first = mutiinf[slot].entry[0];
        id += first == ZR_LANG_END ? 0 : first;
    }
    return FindResourceW(library, MAKEINTRESOURCEW(id), type) ? id : 0;
}

BOOL MakeHelpFileName_for_MultiLunguage(LPWSTR path) {
    if (!path) return 0;
    if (!wcschr(path, u'%')) return CanOpenForReading(path) ? 1 : 0;
    WCHAR pattern[MAX_PATH];
    // The pattern is kept apart because path is also the output. It is overwritten only on success
    // and needs room for MAX_PATH characters.
    lstrcpynW(pattern, path, MAX_PATH);
    WCHAR candidate[MAX_PATH];
    DWORD list[ZR_LANG_ENTRIES];
    int n = GetLunguageID(list);
    for (int i = 0; i < n; ++i) {
        WCHAR abbr[16];
        if (!Abbreviation(list[i], abbr, 16)) continue;
        ZrFormatLanguagePattern(pattern, abbr, candidate);
        if (CanOpenForReading(candidate)) {
            lstrcpyW(path, candidate);
            return 1;
        }
    }
    // Here LOC comes after all languages, unlike in LoadSingleLunguageDLL.
    ZrFormatLanguagePattern(pattern, u"LOC", candidate);
    if (!CanOpenForReading(candidate)) return 0;
    lstrcpyW(path, candidate);
    return 1;
}
