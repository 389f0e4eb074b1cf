// The process-wide model table: one record per model, found by name.
#include <cstring>
#include <vector>

#include "profileio.h"
#include "zr/model/modelrecord.h"

using namespace zr::model;

HGLOBAL hUDInfo = nullptr;
UDTBLHEADER* lpUDTbl = nullptr;

namespace {
// Blocks the renderers replaced while growing the table. They stay allocated and locked, since
// a PDEV may still hold a PInfo inside one of them.
std::vector<HGLOBAL> g_keptBlocks;

// Memory of the table. The kernel-mode renderer's engine pool belongs here; until its build has
// the engine services, all flavours use movable global blocks.
HGLOBAL L_AllocTable(size_t bytes) { return GlobalAlloc(GHND, bytes); }

int L_RecordCount() {
    if (!lpUDTbl || !hUDInfo) return 0;
    SIZE_T size = GlobalSize(hUDInfo);
    int fits = size > sizeof(UDTBLHEADER) ? int((size - sizeof(UDTBLHEADER)) / sizeof(UDDetailTBL)) : 0;
    int count = lpUDTbl->Count;
    return count < 0 ? 0 : (count > fits ? fits : count);
}
}  // namespace

int ZXlstrcmpi(LPCWSTR a, LPCWSTR b) {
    static constexpr WCHAR empty[] = u"";
    if (!a) a = empty;
    if (!b) b = empty;
    auto fold = [](WCHAR c) { return (c >= u'a' && c <= u'z') ? WCHAR(c - 32) : c; };
    for (;; ++a, ++b) {
        if (!*a && !*b) return 0;
        if (!*a || !*b) return -1;
        WCHAR x = fold(*a), y = fold(*b);
        if (x != y) return int(x) - int(y);
    }
}

UDDetailTBL* GetUDDetailTBL(LPCWSTR modelName) {
    if (!modelName) return nullptr;
    int n = L_RecordCount();
    UDDetailTBL* rec = n ? UDTblRecords(lpUDTbl) : nullptr;
    for (int i = 0; i < n; ++i) {
        WCHAR name[65];
        ZXCopyString(name, rec[i].UIDef.ModelName, 65);
        if (name[0] && ZXlstrcmpi(name, modelName) == 0) return &rec[i];
    }
    return nullptr;
}

UIDefault* GetUIDefauleTBL(LPCWSTR modelName) {
    UDDetailTBL* r = GetUDDetailTBL(modelName);
    return r ? &r->UIDef : nullptr;
}

UDDetailTBL* GetUDDetailTBLOfInfo(const PInfo* info) {
    if (!info) return nullptr;
    int n = L_RecordCount();
    UDDetailTBL* rec = n ? UDTblRecords(lpUDTbl) : nullptr;
    for (int i = 0; i < n; ++i) {
        if (info == &rec[i].Info || info == &rec[i].InfoWork) return &rec[i];
    }
    WCHAR name[65];
    ZXCopyString(name, info->ModelName, 65);
    return GetUDDetailTBL(name);
}

BOOL isPaperDefaultLetter() {
    static constexpr int kLetterCountries[] = {1,   2,   51,  52,  54,  56,  57,  58,  501, 502,
                                               503, 504, 505, 506, 507, 591, 593, 595, 598};
    WCHAR buf[16] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buf, 16) <= 0) return FALSE;
    int country = 0;
    for (int i = 0; buf[i] >= u'0' && buf[i] <= u'9' && i < 6; ++i) country = country * 10 + (buf[i] - u'0');
    for (int c : kLetterCountries) {
        if (c == country) return TRUE;
    }
    return FALSE;
}

void SelectPaperOrderByLocale(PInfo* info) {
    info->Paper = isPaperDefaultLetter() ? info->PaperInch : info->PaperMm;
}

PInfo* GetPrinterInfo(LPCWSTR modelName) {
    UDDetailTBL* r = GetUDDetailTBL(modelName);
    if (!r) return nullptr;
    r->Info.InfoType &= WORD(~1u);
    if constexpr (kPrinterInterface) {
        if (!(r->Info.dwPrinterType & PRTYPE_Japan)) SelectPaperOrderByLocale(&r->Info);
    }
    return &r->Info;
}

UDDetailTBL* AddUDDetailTBL() {
    if (!hUDInfo) {
        HGLOBAL h = L_AllocTable(UDTBL_SIZE(1));
        if (!h) return nullptr;
        auto* t = static_cast<UDTBLHEADER*>(GlobalLock(h));
        if (!t) {
            GlobalFree(h);
            return nullptr;
        }
        hUDInfo = h;
        lpUDTbl = t;
        lpUDTbl->Count = 1;
        return &UDTblRecords(lpUDTbl)[0];
    }
    const int count = L_RecordCount();
    if (count >= 0x7FFF) return nullptr;
    if constexpr (kPrinterInterface) {
        GlobalUnlock(hUDInfo);
        HGLOBAL h = GlobalReAlloc(hUDInfo, UDTBL_SIZE(count + 1), GMEM_MOVEABLE | GMEM_ZEROINIT);
        if (h) hUDInfo = h;
        lpUDTbl = static_cast<UDTBLHEADER*>(GlobalLock(hUDInfo));
        if (!h || !lpUDTbl) return nullptr;
    } else {
        HGLOBAL h = L_AllocTable(UDTBL_SIZE(count + 1));
        if (!h) return nullptr;
        auto* t = static_cast<UDTBLHEADER*>(GlobalLock(h));
        if (!t) {
            GlobalFree(h);
            return nullptr;
        }
        std::memcpy(t, lpUDTbl, UDTBL_SIZE(count));
        g_keptBlocks.push_back(hUDInfo);
        hUDInfo = h;
        lpUDTbl = t;
    }
    UDDetailTBL* rec = &UDTblRecords(lpUDTbl)[count];
    std::memset(static_cast<void*>(rec), 0, sizeof(UDDetailTBL));
    lpUDTbl->Count = SHORT(count + 1);
    return rec;
}

void FreeUDDetailTBL() {
    for (HGLOBAL h : g_keptBlocks) {
        GlobalUnlock(h);
        GlobalFree(h);
    }
    g_keptBlocks.clear();
    if (hUDInfo) {
        GlobalUnlock(hUDInfo);
        GlobalFree(hUDInfo);
    }
    hUDInfo = nullptr;
    lpUDTbl = nullptr;
}
