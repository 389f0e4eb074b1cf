// Resources of modules: FindResource with the Windows language choice, LoadString over string
// tables, and the enumerations.
#include <algorithm>
#include <cstring>

#include "resfile.h"
#include "zr/error.h"
#include "zr/modules.h"
#include "zr/strings.h"
#include "zr/system.h"

namespace {

// Serves the Win32 resource calls from a module's parsed ZrResFile. A lookup goes from module
// handle to file, from type and name to the matching entries, and then through a language order to
// one entry, whose address becomes the HRSRC. LoadResource and SizeofResource take that handle
// back and check it against the same module's entries before use. Strings reuse the lookup on
// numbered blocks, and the three enumerations share one loop steered by a key object. Handles and
// data pointers are borrowed from the ZrResFile, so they hold only while the module stays loaded.
constexpr WORD kEnglishUs = 0x0409;

// Joins the bytes low one first, so p needs no alignment; the caller must have checked that two
// bytes are there.
WORD Rd16(const BYTE* p) { return WORD(p[0] | (p[1] << 8)); }

// The language order Windows uses when the caller names no language.
std::vector<WORD> DefaultLanguages() {
    const WORD thread = LANGIDFROMLCID(GetThreadLocale());
    const WORD user = GetUserDefaultLangID();
    // With a thread language of 0x0C07 the order is 0, 0x0C07, 0x0007, 0x0407, the user's language
    // and 0x0409. ZrFindResourceEntry reads order[1] as the thread language, so that position must
    // not move.
    return {0, thread, WORD(MAKELANGID(PRIMARYLANGID(thread), SUBLANG_NEUTRAL)),
            WORD(MAKELANGID(PRIMARYLANGID(thread), SUBLANG_DEFAULT)), user, kEnglishUs};
}

// For 0x0C07 the order is 0x0C07, 0x0007, 0.
std::vector<WORD> ExactLanguages(WORD language) {
    return {language, WORD(MAKELANGID(PRIMARYLANGID(language), SUBLANG_NEUTRAL)), 0};
}

}  // namespace

const ZrResEntry* ZrFindResourceEntry(const ZrResFile& file, const ZrResId& type, const ZrResId& name,
                                      WORD language, bool anyLanguage) {
    // Matches stay in file order, so of two entries with the same language the first in the file
    // wins.
    std::vector<const ZrResEntry*> found;
    for (const ZrResEntry& e : file.entries)
        if (ZrResIdMatches(e.type, type) && ZrResIdMatches(e.name, name)) found.push_back(&e);
    if (found.empty()) return nullptr;
    const std::vector<WORD> order = anyLanguage ? DefaultLanguages() : ExactLanguages(language);
    for (WORD lang : order)
        for (const ZrResEntry* e : found)
            if (e->language == lang) return e;
    // No listed language matched. An entry with the same primary language comes next, so an exact
    // request for 0x0C07 can still get 0x0407, and after that the first match. Once type and name
    // match, the result is never null.
    const WORD primary = PRIMARYLANGID(anyLanguage ? order[1] : language);
    for (const ZrResEntry* e : found)
        if (PRIMARYLANGID(e->language) == primary) return e;
    return found.front();
}

namespace {

HRSRC Find(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, bool anyLanguage) {
    const ZrResFile* file = ZrModuleResources(module);
    if (!file) return nullptr;
    if (!type || !name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const ZrResId t = ZrResIdFrom(type), n = ZrResIdFrom(name);
    // The handle is the entry's own address inside file->entries, which EntryOf relies on, so the
    // vector must not grow or move while handles are in use.
    if (const ZrResEntry* e = ZrFindResourceEntry(*file, t, n, language, anyLanguage))
        return reinterpret_cast<HRSRC>(const_cast<ZrResEntry*>(e));
    // A second pass, made only on failure, tells a missing name from a missing type.
    const bool typeKnown = std::any_of(file->entries.begin(), file->entries.end(),
                                       [&](const ZrResEntry& e) { return ZrResIdMatches(e.type, t); });
    SetLastError(typeKnown ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

// The entry behind a resource handle, only when it belongs to this module's file.
const ZrResEntry* EntryOf(const ZrResFile& file, HRSRC res) {
    const auto* e = reinterpret_cast<const ZrResEntry*>(res);
    // The half-open range also refuses null and the handles of other modules.
    if (file.entries.empty() || e < file.entries.data() || e >= file.entries.data() + file.entries.size())
        return nullptr;
    return e;
}

// The string table entry of `id`: pointer to its characters and its length.
bool FindString(HINSTANCE module, UINT id, const char16_t*& text, int& length) {
    const ZrResFile* file = ZrModuleResources(module);
    if (!file) return false;
    ZrResId type, block;
    type.ordinal = 6;
    // Strings lie in blocks of 16 numbered from 1: id 1000 is in block 62 + 1 = 63, at index 1000
    // & 15 = 8.
    block.ordinal = WORD((id >> 4) + 1);
    const ZrResEntry* e = ZrFindResourceEntry(*file, type, block, 0, true);
    // A large id can wrap in the WORD cast and hit a wrong block: 0x100000 gives 0x10001, cut to
    // 1. It is refused even when an entry was found.
    if (!e || id > 0xFFFF) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return false;
    }
    const BYTE* p = file->Data(*e);
    DWORD left = e->size;
    // A block is a row of counted strings, each a 16-bit length and then its characters, so the
    // earlier ones must be walked to reach the wanted one.
    for (UINT i = 0;; ++i) {
        if (left < 2) break;
        const DWORD len = Rd16(p);
        // left is at least 2 here, so the subtraction cannot wrap. A length that runs past the
        // entry ends the search as not found.
        if (DWORD(len) * 2 > left - 2) break;
        if (i == (id & 15)) {
            text = reinterpret_cast<const char16_t*>(p + 2);
            length = int(len);
            return true;
        }
        p += 2 + len * 2;
        left -= 2 + len * 2;
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
}

}  // namespace

ZRAPI HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
    return Find(hModule, lpType, lpName, 0, true);
}

ZRAPI HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage) {
    return Find(hModule, lpType, lpName, wLanguage, false);
}

ZRAPI HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo) {
    const ZrResFile* file = ZrModuleResources(hModule);
    if (!file) return nullptr;
    const ZrResEntry* e = EntryOf(*file, hResInfo);
    if (!e) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    // The HGLOBAL is the address of the data itself, not a copy, which is why LockResource can
    // return it unchanged.
    return const_cast<BYTE*>(file->Data(*e));
}

ZRAPI LPVOID LockResource(HGLOBAL hResData) { return hResData; }

ZRAPI DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo) {
    const ZrResFile* file = ZrModuleResources(hModule);
    if (!file) return 0;
    const ZrResEntry* e = EntryOf(*file, hResInfo);
    if (!e) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return 0;
    }
    return e->size;
}

// Nothing was allocated by LoadResource, and FALSE is this call's success value in Win32.
ZRAPI BOOL FreeResource(HGLOBAL) { return FALSE; }

ZRAPI int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
    if (!lpBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char16_t* text = nullptr;
    int length = 0;
    const bool found = FindString(hInstance, uID, text, length);
    // Size 0 asks for a pointer instead of a copy: lpBuffer is then the address of a pointer
    // variable. The characters it receives have no terminator of their own, so the caller must use
    // the returned length.
    if (cchBufferMax == 0) {
        *reinterpret_cast<const char16_t**>(lpBuffer) = found ? text : nullptr;
        return found ? length : 0;
    }
    if (cchBufferMax < 0) return 0;
    // One place is kept for the terminator: 10 characters with cchBufferMax 5 give n = 4. When
    // nothing was found n is 0 and the buffer becomes an empty string.
    const int n = found ? std::min(length, cchBufferMax - 1) : 0;
    std::copy(text, text + n, lpBuffer);
    lpBuffer[n] = 0;
    return n;
}

ZRAPI int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
    if (!lpBuffer || cchBufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char16_t* text = nullptr;
    int length = 0;
    // Set before the lookup, so a missing or empty string leaves an empty buffer.
    lpBuffer[0] = 0;
    if (!FindString(hInstance, uID, text, length) || length == 0) return 0;
    int n = WideCharToMultiByte(CP_ACP, 0, text, length, lpBuffer, cchBufferMax - 1, nullptr, nullptr);
    if (n <= 0) {
        // Too long for the buffer: convert whole and cut at a character boundary.
        std::string all(size_t(length) * 2 + 1, '\0');
        n = WideCharToMultiByte(CP_ACP, 0, text, length, all.data(), int(all.size()), nullptr, nullptr);
        if (n <= 0) return 0;
        int cut = 0;
        // Steps over whole characters: with room for 3 bytes and two double-byte characters, cut
        // stops at 2 rather than splitting the second.
        while (cut < n) {
            const int step = IsDBCSLeadByte(BYTE(all[cut])) ? 2 : 1;
            if (cut + step > cchBufferMax - 1) break;
            cut += step;
        }
        std::memcpy(lpBuffer, all.data(), size_t(cut));
        n = cut;
    }
    lpBuffer[n] = 0;
    return n;
}

namespace {

// Owned copy of an id in the form the enumeration callbacks receive.
struct IdArg {
    // Backs the pointer that Get returns for a string id, so the IdArg must outlive the callback
    // that receives it.
    std::u16string text;
    LPWSTR Get(const ZrResId& id) {
        if (id.isOrdinal) return MAKEINTRESOURCEW(id.ordinal);
        text = id.text;
        return text.data();
    }
};

// Visits the selected entries in file order, skipping those the key calls the same as one already
// visited. A visitor that returns false stops the loop with FALSE and leaves the last error alone;
// notFound is set only when nothing was selected. The loop runs over the module's own entries, so
// a callback must not unload the module.
template <typename Key, typename Visit>
BOOL EnumUnique(const ZrResFile& file, Key key, Visit visit, DWORD notFound) {
    std::vector<const ZrResEntry*> seen;
    bool any = false;
    for (const ZrResEntry& e : file.entries) {
        if (!key.Selects(e)) continue;
        if (std::any_of(seen.begin(), seen.end(), [&](const ZrResEntry* s) { return key.Same(*s, e); }))
            continue;
        seen.push_back(&e);
        any = true;
        if (!visit(e)) return FALSE;
    }
    if (!any) SetLastError(notFound);
    return any ? TRUE : FALSE;
}

struct TypeKey {
    bool Selects(const ZrResEntry&) const { return true; }
    bool Same(const ZrResEntry& a, const ZrResEntry& b) const { return ZrResIdMatches(a.type, b.type); }
};
struct NameKey {
    ZrResId type;
    bool Selects(const ZrResEntry& e) const { return ZrResIdMatches(e.type, type); }
    bool Same(const ZrResEntry& a, const ZrResEntry& b) const { return ZrResIdMatches(a.name, b.name); }
};
// Selects fixes type and name, so comparing the language alone is enough in Same.
struct LangKey {
    ZrResId type, name;
    bool Selects(const ZrResEntry& e) const { return ZrResIdMatches(e.type, type) && ZrResIdMatches(e.name, name); }
    bool Same(const ZrResEntry& a, const ZrResEntry& b) const { return a.language == b.language; }
};

}  // namespace

ZRAPI BOOL EnumResourceTypesW(HMODULE hModule, ENUMRESTYPEPROCW lpEnumFunc, LONG_PTR lParam) {
    const ZrResFile* file = ZrModuleResources(hModule);
    if (!file || !lpEnumFunc) return FALSE;
    return EnumUnique(*file, TypeKey{}, [&](const ZrResEntry& e) {
        IdArg t;
        return lpEnumFunc(hModule, t.Get(e.type), lParam) != FALSE;
    }, ERROR_RESOURCE_TYPE_NOT_FOUND);
}

// Only the type filters here, so an empty result means that the type is missing.
ZRAPI BOOL EnumResourceNamesW(HMODULE hModule, LPCWSTR lpType, ENUMRESNAMEPROCW lpEnumFunc, LONG_PTR lParam) {
    const ZrResFile* file = ZrModuleResources(hModule);
    if (!file || !lpEnumFunc || !lpType) return FALSE;
    return EnumUnique(*file, NameKey{ZrResIdFrom(lpType)}, [&](const ZrResEntry& e) {
        IdArg n;
        return lpEnumFunc(hModule, lpType, n.Get(e.name), lParam) != FALSE;
    }, ERROR_RESOURCE_TYPE_NOT_FOUND);
}

ZRAPI BOOL EnumResourceLanguagesW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, ENUMRESLANGPROCW lpEnumFunc,
                                  LONG_PTR lParam) {
    const ZrResFile* file = ZrModuleResources(hModule);
    if (!file || !lpEnumFunc || !lpType || !lpName) return FALSE;
    return EnumUnique(*file, LangKey{ZrResIdFrom(lpType), ZrResIdFrom(lpName)}, [&](const ZrResEntry& e) {
        return lpEnumFunc(hModule, lpType, lpName, e.language, lParam) != FALSE;
    }, ERROR_RESOURCE_NAME_NOT_FOUND);
}
