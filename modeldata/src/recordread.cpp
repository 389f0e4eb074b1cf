// The paper table from the common INI, and the paper-source types, media types, free-size
// limits and TrueType substitution defaults of a model record.
#include <array>
#include <cstring>
#include <vector>

#include "profileio.h"
#include "zr/model/iniitems.h"
#include "zr/model/inireaders.h"

using namespace zr::model;

namespace {
// Shared built-in value of the paper-source and media-type keys; GetPaperTypeItemStr parses it
// exactly as it parses an INI value.
constexpr WCHAR kCapabilityBuiltin[] = u"TRAY.12345AMPD_ + STK.UD + FIN.UD + EJS23L23PS";

// Steps over one comma at most. At the end of the text the cursor stays on the terminator, so a
// line with too few items is never read past its end.
void L_Next(LPWSTR& cur) {
    if (*cur == u',') ++cur;
}

// An unknown id gets the names of the first row, so the caller always has a valid reference as
// long as the list is not empty.
const PAPERNAMEROW& L_PaperName(UINT id) {
    for (const auto& r : PaperNameList) {
        if (r.PaperID == id) return r;
    }
    return PaperNameList[0];
}

// Five numbers and a text item whose first character is kept.
void L_ReadPaperSide(LPCWSTR key, LPCWSTR commonIni, WORD (&values)[5], WCHAR& text) {
    std::vector<WCHAR> buf(ZX_ITEMBUF);
    // A missing key leaves values and text untouched, so the caller has to clear them beforehand.
    if (!ZXGetKeyString(u"AllPaper", key, buf.data(), ZX_ITEMBUF, commonIni)) return;
    LPWSTR cur = buf.data();
    for (WORD& v : values) {
        v = WORD(GetItemUINT(cur, u','));
        L_Next(cur);
    }
    text = GetItemStr(cur, u',')[0];
}

struct FreeSizeKey {
    const char16_t* key;
    const char16_t* builtin;
};
}  // namespace

// numPaper is the limit on entry and the number of rows found on return, so it must be set before
// the call, and a repeated call cannot find more rows than the previous one left in it. Keys count
// up from AllPaper1 and the first missing one ends the list: with 1, 2 and 4 present, only two
// rows are read. The table must have room for PAPER_ROWS rows.
int AllPaperinfo_Read(PAPERINFO* table, LPCWSTR commonIni) {
    std::vector<WCHAR> buf(ZX_ITEMBUF);
    const int bound = numPaper < 0 ? 0 : (numPaper > PAPER_ROWS ? PAPER_ROWS : numPaper);
    int rows = 0;
    for (int n = 1; n <= bound; ++n) {
        WCHAR key[32];
        wsprintfW(key, u"AllPaper%d", n);
        if (!ZXGetKeyString(u"AllPaper", key, buf.data(), ZX_ITEMBUF, commonIni)) break;
        PAPERINFO& row = table[n - 1];
        // Clearing comes first because L_ReadPaperSide writes nothing when a port or land key is
        // missing; the margins would otherwise keep values from an earlier read.
        std::memset(&row, 0, sizeof row);
        LPWSTR cur = buf.data();
        row.PaperID = WORD(GetItemUINT(cur, u','));
        L_Next(cur);
        ZXCopyString(row.Name, GetItemStr(cur, u','));
        L_Next(cur);
        row.TypeBits = WORD(GetItemUINT(cur, u','));
        L_Next(cur);
        row.Fourth = GetItemUINT(cur, u',');
        L_Next(cur);
        row.Width = WORD(GetItemUINT(cur, u','));
        L_Next(cur);
        row.Length = WORD(GetItemUINT(cur, u','));
        const PAPERNAMEROW& names = L_PaperName(row.PaperID);
        row.NameResID = names.NameResID;
        row.ShortNameResID = names.ShortNameResID;
        wsprintfW(key, u"AllPaper_port%d", n);
        L_ReadPaperSide(key, commonIni, row.Port, row.PortText);
        wsprintfW(key, u"AllPaper_land%d", n);
        L_ReadPaperSide(key, commonIni, row.Land, row.LandText);
        ++rows;
    }
    // Rows after the last one read are zeroed, so no entry of an earlier, longer table survives.
    for (int n = rows; n < PAPER_ROWS; ++n) std::memset(&table[n], 0, sizeof table[n]);
    numPaper = rows;
    return rows;
}

// Entry n - 1 belongs to row n - 1 of the paper table. Run this after AllPaperinfo_Read, which
// sets numPaper; entries beyond that count are left as they were.
void PaperSourceType_Read(UDDetailTBL* record, LPCWSTR modelIni, LPCWSTR customIni) {
    std::vector<WCHAR> buf(ZX_ITEMBUF);
    const int bound = numPaper < 0 ? 0 : (numPaper > PAPER_ROWS ? PAPER_ROWS : numPaper);
    for (int n = 1; n <= bound; ++n) {
        WCHAR key[16];
        wsprintfW(key, u"%d", n);
        ZXGetPriorityString(u"PaperSourceType", key, kCapabilityBuiltin, buf.data(), ZX_ITEMBUF, modelIni, customIni);
        LPWSTR cur = buf.data();
        record->PaperSourceType[n - 1] = GetPaperTypeItemStr(cur, u',');
    }
}

// The id and name of each entry come from MediaWeight, and the INI supplies only the source mask.
// Key n therefore belongs to the n-th MediaWeight row, and reordering that table changes the
// meaning of existing INI keys.
int Mediatypetbl_Read(UDDetailTBL* record, LPCWSTR modelIni, LPCWSTR customIni) {
    std::vector<WCHAR> buf(ZX_ITEMBUF);
    for (int n = 1; n <= numMediaWeight; ++n) {
        WCHAR key[16];
        wsprintfW(key, u"%d", n);
        ZXGetPriorityString(u"AllMediatype", key, kCapabilityBuiltin, buf.data(), ZX_ITEMBUF, modelIni, customIni);
        LPWSTR cur = buf.data();
        MEDIATYPEENTRY& e = record->MediaType[n - 1];
        std::memset(&e, 0, sizeof e);
        e.MediaID = MediaWeight[size_t(n - 1)].ID;
        e.NameResID = MediaWeight[size_t(n - 1)].ResID;
        e.SourceMask = GetPaperTypeItemStr(cur, u',');
        e.wZero = 0;
    }
    record->numMediaType = WORD(numMediaWeight);
    return numMediaWeight;
}

// Each of the six blocks starts from its built-in list and is then overlaid with the INI list. In
// a block, v[0] and v[1] are the largest width and length, v[4] and v[5] the smallest, as L_Fits
// uses them.
void GetFreeinfoTBL(UDDetailTBL* record, LPCWSTR modelIni, LPCWSTR customIni) {
    static constexpr WCHAR kPort[] = u" 2159,  2970,  2550,  3507,    900, 1480,  1062,  1748";
    // The portrait list with the two numbers of each pair swapped, so both must be changed
    // together.
    static constexpr WCHAR kLand[] = u" 2970,  2159,  3507,  2550,   1480,  900,  1748,  1062";
    static const std::array<FreeSizeKey, 6> kKeys{{
        {u"UDDPIChange_Portrait", kPort},
        {u"UDDPIChange_Landscape", kLand},
        {u"UDFreeSize_Portrait", kPort},
        {u"UDFreeSize_Landscape", kLand},
        {u"UDFinisherSize_Portrait", u" 2970, 12000,  3508, 14173,  1000,  1480,  1181,  1748"},
        {u"UDFinisherSize_Landscape", u"12000,  2970, 14173,  3508,  1480,  1000,  1748,  1181"},
    }};
    // Paired with kKeys by index: a key added or moved there needs the same change here, or its
    // limits land in another block.
    FREESIZELIMIT* blocks[6] = {&record->UDDPIChange.Portrait, &record->UDDPIChange.Landscape,
                                &record->UDFreeSize.Portrait,  &record->UDFreeSize.Landscape,
                                &record->UDFinisherSize.Portrait, &record->UDFinisherSize.Landscape};
    std::vector<WCHAR> buf(ZX_ITEMBUF);
    for (size_t k = 0; k < kKeys.size(); ++k) {
        // Items the INI value lacks keep the built-in values.
        DWORD values[8] = {};
        // The + 1 copies the terminator too, which the list reader needs to find the end.
        std::vector<WCHAR> builtin(kKeys[k].builtin, kKeys[k].builtin + ZXStrLen(kKeys[k].builtin) + 1);
        ZXReadUIntList(builtin.data(), values, 8);
        ZXGetPriorityString(u"USERFREESIZE", kKeys[k].key, kKeys[k].builtin, buf.data(), ZX_ITEMBUF, modelIni,
                            customIni);
        DWORD read[8] = {};
        int n = ZXReadUIntList(buf.data(), read, 8);
        // An INI value of "3000, 4000" replaces only items 0 and 1.
        for (int i = 0; i < n; ++i) values[i] = read[i];
        for (int i = 0; i < 8; ++i) blocks[k]->v[i] = WORD(values[i]);
    }
}

void GetDefaultTTFSubstTBL(UDDetailTBL* record, LPCWSTR modelIni) {
    // This is the capacity, not the number of pairs read. Entries after the first missing key stay
    // zeroed, so a reader has to recognise an unused entry by its empty face name.
    record->numTTSubst = TTSUBST_MAX;
    std::memset(record->TTSubst, 0, sizeof record->TTSubst);
    std::vector<WCHAR> buf(ZX_ITEMBUF);
    for (int n = 1; n <= TTSUBST_MAX; ++n) {
        WCHAR key[16];
        wsprintfW(key, u"%d", n);
        if (!ZXGetKeyString(u"SUBSTTABLE", key, buf.data(), ZX_ITEMBUF, modelIni)) break;
        TTSUBSTENTRY& e = record->TTSubst[n - 1];
        LPWSTR cur = buf.data();
        ZXCopyString(e.TrueTypeFace, GetItemStr(cur, u','));
        L_Next(cur);
        ZXCopyString(e.DeviceFace, GetItemStr(cur, u','));
        L_Next(cur);
        e.Value = SHORT(GetItemINT(cur, u','));
    }
}
