// The TrueType substitution store in the settings INI file.
#include "ttsubst.h"

#include <cstring>

#include "../res/zrva_ui_ids.h"
#include "uiglobals.h"
#include "zr/model/services.h"

namespace {

// Keeps a sheet context's list of TrueType faces and device font indexes in step with the settings
// INI file. Fetching empties the list, fills it from the section chosen by the printer type, then
// adds the font table's defaults for faces the section did not name, so a stored choice wins over
// a default. Saving walks the same list and writes the section anew, and cleaning up frees its
// items. Both act on the list a fetch has built, so the fetch comes first.
constexpr DWORD kKeyListChars = 4096;
constexpr INT kMaxKeys = 107;
constexpr DWORD kValueChars = 128;
constexpr INT kSectionChars = 64;
constexpr BYTE kOfferedForSubstitution = 0x08;
constexpr size_t kFlagsOffset = 17;

// A list set through the context's pointer takes precedence; without one the list embedded in the
// context is used.
LLM_LIST* L_List(SHEETCONTEXT* c) { return c->pTTSubstList ? c->pTTSubstList : &c->ttSubst.list; }

bool L_Add(LLM_LIST* list, LPCWSTR face, INT index) {
    HGLOBAL h = LLM_NewItem(list);
    if (!h) return false;
    auto* item = static_cast<TTSUBSTITEM*>(GlobalLock(h));
    if (!item) return false;
    MyStrncpy(item->faceName, face, TTSUB_FACE_CHARS);
    item->deviceFont = index;
    GlobalUnlock(h);
    return true;
}

bool L_HasFace(LLM_LIST* list, LPCWSTR face) {
    bool found = false;
    if (!LLM_RewindList(list)) return false;
    while (auto* item = static_cast<TTSUBSTITEM*>(LLM_NextElement(list))) {
        if (lstrcmpW(item->faceName, face) == 0) {
            found = true;
            // LLM_NextElement drops the cursor itself when the walk runs out. On an early hit it
            // must be killed here, or it stays on the list's stack with the item locked.
            LLM_KillWalk(list);
            break;
        }
    }
    return found;
}

}  // namespace

void TTFontSubSection(DWORD printerType, LPWSTR out, INT size) {
    UINT id = IDS_TTSUB_SECTION_ZR;
    LPCWSTR fallback = u"TrueType Substitutions ZR";
    if (printerType & PRTYPE_Japan) {
        if (printerType & PRTYPE_HeiseFont) {
            id = IDS_TTSUB_SECTION_HEISEI;
            fallback = u"TrueType Substitutions Heisei";
        } else {
            id = IDS_TTSUB_SECTION_JAPAN;
            fallback = u"TrueType Substitutions";
        }
    }
    if (LoadStringW(ghInst, id, out, size) <= 0) MyStrncpy(out, fallback, size);
}

INT WMK_FetchTTFontSub(SHEETCONTEXT* context) {
    LLM_LIST* list = L_List(context);
    // LLM_InitList resets the header without freeing anything, so existing items must go first or
    // they would leak.
    if (list->count) LLM_KillList(list);
    LLM_InitList(list, sizeof(TTSUBSTITEM));
    WCHAR section[kSectionChars];
    TTFontSubSection(context->info.dwPrinterType, section, kSectionChars);

    auto* keys = static_cast<LPWSTR>(LocalAlloc(LPTR, (kKeyListChars + 2) * sizeof(WCHAR)));
    if (!keys) return 1;
    // A null key asks for the section's key names, each ended by a null and the list by one more.
    // After "Arial" the loop steps on 5 + 1 characters, and an empty name ends it.
    GetPrivateProfileStringW(section, nullptr, u"", keys, kKeyListChars, szZXIniFileName);
    INT read = 0;
    for (LPCWSTR key = keys; *key && read < kMaxKeys; key += lstrlenW(key) + 1, ++read) {
        WCHAR value[kValueChars] = {};
        GetPrivateProfileStringW(section, key, u"", value, kValueChars, szZXIniFileName);
        if (!L_Add(list, key, ZX_atoi(value))) {
            LocalFree(keys);
            return 1;
        }
    }
    LocalFree(keys);

    const DEVFONTOBJ* fonts = context->pDevFonts;
    const DWORD count = fonts ? GetDevFontCount(fonts) : 0;
    const DEVFONTENTRY* table = fonts ? GetDevFontTable(fonts) : nullptr;
    for (DWORD i = 0; table && i < count; ++i) {
        BYTE flags;
        std::memcpy(&flags, reinterpret_cast<const BYTE*>(&table[i]) + kFlagsOffset, 1);
        const TTSUBSTENTRY* def = fonts->Subst[i];
        if (!(flags & kOfferedForSubstitution) || !def) continue;
        WCHAR face[TTSUB_FACE_CHARS];
        // Cut to the stored length before comparing, so that the face is matched in the form L_Add
        // keeps.
        MyStrncpy(face, def->TrueTypeFace, TTSUB_FACE_CHARS);
        if (!L_HasFace(list, face) && !L_Add(list, face, INT(i))) return 1;
    }
    return 0;
}

void WMK_SaveTTFontSub(SHEETCONTEXT* context) {
    LLM_LIST* list = L_List(context);
    WCHAR section[kSectionChars];
    TTFontSubSection(context->info.dwPrinterType, section, kSectionChars);
    // A null key removes the whole section, so faces no longer in the list do not linger in the
    // file.
    WritePrivateProfileStringW(section, nullptr, nullptr, szZXIniFileName);
    if (!LLM_RewindList(list)) return;
    while (auto* item = static_cast<TTSUBSTITEM*>(LLM_NextElement(list))) {
        WCHAR value[16];
        wsprintfW(value, u"%ld", item->deviceFont);
        WritePrivateProfileStringW(section, item->faceName, value, szZXIniFileName);
    }
}

void WMK_CleanupTTFontSubTbl(SHEETCONTEXT* context) {
    LLM_LIST* list = L_List(context);
    if (list->count) LLM_KillList(list);
}
