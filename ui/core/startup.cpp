// Library start-up: the module handles, the settings INI name and the user-defined paper table.
#include <climits>
#include <cstring>

#include "../res/zrva_ui_ids.h"
#include "uiglobals.h"
#include "zr/model/datafile.h"
#include "zr/model/lookups.h"
#include "zr/model/modelrecord.h"
#include "zr/model/userpaper.h"

HINSTANCE ghInst = nullptr;
HINSTANCE hInstLung = nullptr;
HINSTANCE hInstBmpRes = nullptr;
HINSTANCE ghInst_web = nullptr;
WCHAR gszHelpFile[ZX_HELP_CHARS] = {};
WCHAR szZXIniFileName[ZX_INI_NAME_CHARS] = {};
WCHAR szUdefPaperProf[ZX_INI_NAME_CHARS] = {};

namespace {

// The settings INI file is writable by every user, so nothing read from it may size the table
// without a bound: at most this many papers are kept.
constexpr INT kMaxUserPapers = 256;
constexpr INT kEntryListChars = 512;
constexpr INT kValueChars = 256;
constexpr INT kNameChars = 40;
constexpr INT kHighestDefault = PAPERID_USER_FIRST;

// A string of the library's own resources, or the built-in text when it cannot be loaded.
void OwnString(UINT id, LPCWSTR fallback, LPWSTR out, INT size) {
    if (LoadStringW(ghInst, id, out, size) <= 0) MyStrncpy(out, fallback, size);
}

// The number at text up to the next comma or the end (a non-digit ends the digits); the cursor
// is left on that comma or the end.
INT L_NumberField(LPCWSTR& cur) {
    INT v = 0;
    cur += StrGetItemInt(cur, &v);
    while (*cur && *cur != u',') ++cur;
    return v;
}

// Fills one entry from a "name,width,length,envelope,unit" value.
void L_FillEntry(UDPENTRY& e, INT id, LPCWSTR value) {
    e.ID = SHORT(id);
    LPCWSTR comma = value;
    while (*comma && *comma != u',') ++comma;
    INT len = INT(comma - value);
    if (len > kNameChars - 1) len = kNameChars - 1;
    std::memcpy(e.Name, value, size_t(len) * sizeof(WCHAR));
    e.Name[len] = 0;
    if (!*comma) return;
    LPCWSTR cur = comma + 1;
    SHORT* numbers[3] = {&e.Width, &e.Length, &e.Envelope};
    for (SHORT* n : numbers) {
        INT v = L_NumberField(cur);
        *n = SHORT(v > SHRT_MAX ? SHRT_MAX : v);
        if (*cur != u',') return;
        ++cur;
    }
    e.Inch = *cur == u'1' ? 1 : 0;
}

}  // namespace

void ZXIniNameFromPath(LPCWSTR modulePath, LPWSTR out) {
    LPCWSTR name = modulePath;
    for (LPCWSTR p = modulePath; *p; ++p)
        if (*p == u'\\') name = p + 1;
    INT n = 0;
    for (; n < 4 && name[n]; ++n) out[n] = name[n];
    MyStrncpy(out + n, u".ini", ZX_INI_NAME_CHARS - n);
}

LPWSTR MyStrncpy(LPWSTR destination, LPCWSTR source, INT count) {
    if (!source) return nullptr;
    if (count <= 0) return destination;
    INT i = 0;
    for (; i < count; ++i) {
        destination[i] = source[i];
        if (!source[i]) break;
    }
    destination[count - 1] = 0;
    return destination;
}

void LoadUserDefPaperTable() {
    WCHAR numKey[32], entryKey[32], keyFormat[32];
    OwnString(IDS_UDP_NUMDEFINE, u"numDefine", numKey, 32);
    OwnString(IDS_UDP_ENTRY, u"PaperEntry", entryKey, 32);
    OwnString(IDS_UDP_KEYFORMAT, u"Paper%d", keyFormat, 32);
    if (!szUdefPaperProf[0]) OwnString(IDS_UDP_SECTION, u"UserDefPaper", szUdefPaperProf, ZX_INI_NAME_CHARS);

    INT n = INT(GetPrivateProfileIntW(szUdefPaperProf, numKey, 0, szZXIniFileName));
    if (n < 0) n = 0;
    if (n > kMaxUserPapers) n = kMaxUserPapers;
    const size_t bytes = sizeof(UDPTBLHEADER) + size_t(n) * sizeof(UDPENTRY);
    HGLOBAL table = GlobalAlloc(GHND, bytes);
    if (!table) return;
    BYTE* block = static_cast<BYTE*>(GlobalLock(table));
    if (!block) {
        GlobalFree(table);
        return;
    }
    UDPTBLHEADER head{WORD(kHighestDefault), 0};
    WCHAR list[kEntryListChars + 1] = {};
    if (n > 0) GetPrivateProfileStringW(szUdefPaperProf, entryKey, u"", list, kEntryListChars, szZXIniFileName);
    if (n > 0 && list[0]) {
        LPCWSTR cur = list;
        INT slot = 0;
        while (slot < n) {
            INT id = 0;
            cur += StrGetItemInt(cur, &id);
            WCHAR key[48], value[kValueChars + 1] = {};
            // The key is built from our own format string and a number only.
            wsprintfW(key, keyFormat[0] ? keyFormat : u"Paper%d", id);
            GetPrivateProfileStringW(szUdefPaperProf, key, u"", value, kValueChars, szZXIniFileName);
            // Ids outside the 16-bit paper id range cannot name a paper: their slot stays zero.
            if (value[0] && id >= 1 && id <= SHRT_MAX) {
                UDPENTRY e{};
                L_FillEntry(e, id, value);
                std::memcpy(block + sizeof head + size_t(slot) * sizeof e, &e, sizeof e);
                if (id > head.HighestID) head.HighestID = WORD(id);
            }
            if (*cur != u',') break;
            ++cur;
            ++slot;
        }
        head.Count = WORD(slot);
    }
    std::memcpy(block, &head, sizeof head);
    GlobalUnlock(table);
    if (hUDPInfo) GlobalFree(hUDPInfo);
    hUDPInfo = table;
}

BOOL ZX_DllInitialize(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        ghInst = module;
        ghInst_web = nullptr;
        WCHAR path[ZX_PATH] = {};
        DWORD got = GetModuleFileNameW(module, path, ZX_PATH);
        // Pinned: the spooler and applications unload the library freely, while its statics
        // (the user paper table, the model table) must stay for the process.
        if (got > 0 && got < DWORD(ZX_PATH)) LoadLibraryW(path);
        else path[0] = 0;
        ZXSetModelModule(module);
        hInstLung = hInstBmpRes = ghInst;
        if (ZXIsLibrary(ghInst)) InitInternlPaperName(ghInst);
        ZXIniNameFromPath(path, szZXIniFileName);
        OwnString(IDS_UDP_SECTION, u"UserDefPaper", szUdefPaperProf, ZX_INI_NAME_CHARS);
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, szZXIniFileName);
        if (!hUDPInfo) LoadUserDefPaperTable();
    } else if (reason == DLL_PROCESS_DETACH) {
        FreeUDDetailTBL();
    }
    return TRUE;
}
