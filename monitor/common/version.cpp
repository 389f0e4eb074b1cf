// Version strings of a module, copied out of its version resource.
#include <array>
#include <vector>

#include "text.h"
#include "zrclb.h"

namespace {

// Fills a ModuleVersionInfo with ANSI copies of a file's version strings and releases them again.
// This list and Slots are parallel: entry i here names the string stored through slot i, so both
// must change together. The strings found are copied with GlobalCopy and belong to the caller
// until FreeModuleVersionInformation is called.
constexpr std::array<const char16_t*, 12> kNames{
    u"Comments",         u"CompanyName",     u"FileDescription", u"FileVersion",
    u"InternalName",     u"LegalCopyright",  u"LegalTrademarks", u"OriginalFilename",
    u"PrivateBuild",     u"ProductName",     u"ProductVersion",  u"SpecialBuild",
};

std::array<LPSTR*, 12> Slots(ModuleVersionInfo* p) {
    return {&p->Comments,       &p->CompanyName,    &p->FileDescription, &p->FileVersion,
            &p->InternalName,   &p->LegalCopyright, &p->LegalTrademarks, &p->OriginalFilename,
            &p->PrivateBuild,   &p->ProductName,    &p->ProductVersion,  &p->SpecialBuild};
}

// Writes four digits, highest first, and no terminator: 0x0409 becomes "0409".
void Hex4(char16_t* out, WORD v) {
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    for (int i = 0; i < 4; ++i) out[i] = kHex[(v >> (12 - 4 * i)) & 0xF];
}

}  // namespace

ZRCLBAPI BOOL GetModuleVersionInformation(HMODULE hModule, LPCSTR pszFileName, ModuleVersionInfo* pInfo) {
    SetLastError(ERROR_SUCCESS);
    if (!pInfo || pInfo->cbSize != MODULE_VERSION_INFO_SIZE) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    // Clearing before the first file access leaves the record fit for freeing after a later
    // failure. Strings from an earlier call are not freed here, so free a filled record before
    // reusing it.
    for (LPSTR* slot : Slots(pInfo)) *slot = nullptr;
    std::u16string file;
    if (pszFileName) {
        file = zrclb::Wide(pszFileName);
    } else {
        WCHAR path[MAX_PATH] = {};
        if (GetModuleFileNameW(hModule, path, MAX_PATH) == 0) return FALSE;
        file = path;
    }
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
    if (size == 0) return FALSE;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(file.c_str(), handle, size, block.data())) return FALSE;
    LPVOID translation = nullptr;
    UINT len = 0;
    if (!VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &translation, &len) || len < 4) return FALSE;
    const auto* pair = static_cast<const WORD*>(translation);
    std::u16string prefix = u"\\StringFileInfo\\00000000\\";
    // The eight zeros start at index 16, after "\StringFileInfo\". Only the first translation pair
    // is used: 0x0409 and 0x04B0 give "040904B0".
    Hex4(prefix.data() + 16, pair[0]);
    Hex4(prefix.data() + 20, pair[1]);
    bool any = false;
    auto slots = Slots(pInfo);
    for (size_t i = 0; i < kNames.size(); ++i) {
        LPVOID value = nullptr;
        UINT chars = 0;
        std::u16string query = prefix + kNames[i];
        if (!VerQueryValueW(block.data(), query.c_str(), &value, &chars) || !value) continue;
        // The text lies inside block, which is gone on return, hence the copy below.
        const auto* text = static_cast<const char16_t*>(value);
        if (chars == 0 || text[0] == u'\0') continue;
        *slots[i] = zrclb::GlobalCopy(zrclb::Ansi(text));
        any = any || *slots[i] != nullptr;
    }
    // One copied string is enough for TRUE, so callers must still check each field for null.
    return any ? TRUE : FALSE;
}

ZRCLBAPI BOOL FreeModuleVersionInformation(ModuleVersionInfo* pInfo) {
    SetLastError(ERROR_SUCCESS);
    if (!pInfo) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    // Nulling each slot means a second call finds nothing to free.
    for (LPSTR* slot : Slots(pInfo)) {
        if (*slot) GlobalFree(*slot);
        *slot = nullptr;
    }
    return TRUE;
}
