// Model loading: the model's record in the process-wide table, kept current with the INI files
// through the cache files. Only the printer interface rebuilds and writes the caches; the
// renderers take what the caches hold.
#include <cstring>

#include "profileio.h"
#include "zr/model/cache.h"
#include "zr/model/datafile.h"
#include "zr/model/inireaders.h"
#include "zr/model/userpaper.h"

using namespace zr::model;

namespace {
INT g_gray[GRAY_TABLES][GRAY_TABLE_DWORDS] = {};

bool L_NameIs(const UDDetailTBL& rec, LPCWSTR modelName) {
    WCHAR name[64 + 1];
    ZXCopyString(name, rec.UIDef.ModelName, 64 + 1);
    if constexpr (kPrinterInterface) return lstrcmpiW(name, modelName) == 0;
    return lstrcmpiKm(name, modelName) == 0;
}

bool L_Versions(const WORD* have, const SHORT* want, int from, int to) {
    for (int i = from; i < to; ++i) {
        if (have[i] != WORD(want[i])) return false;
    }
    return true;
}

// The record of the model, or one to fill: a record never loaded and never named is reused
// before the table grows, so that a renderer without caches does not grow it on every call.
UDDetailTBL* L_Record(LPCWSTR modelName, bool* found) {
    *found = false;
    if (!hUDInfo) return AddUDDetailTBL();
    if (UDDetailTBL* r = GetUDDetailTBL(modelName)) {
        *found = true;
        return r;
    }
    UDDetailTBL* recs = UDTblRecords(lpUDTbl);
    for (int i = 0, n = ZXTableRecordCount(); i < n; ++i) {
        if (!recs[i].Loaded && !recs[i].UIDef.ModelName[0]) return &recs[i];
    }
    return AddUDDetailTBL();
}
}  // namespace

INT* GetGrayTable(INT table) {
    return (table >= 1 && table <= GRAY_TABLES) ? g_gray[table - 1] : nullptr;
}

void DitherTable_ResGet(LPVOID dest, DWORD bytes, INT resID, LPCWSTR libraryPath) {
    HMODULE h = (libraryPath && *libraryPath) ? LoadLibraryW(libraryPath) : nullptr;
    if (!h) return;
    HRSRC r = FindResourceW(h, MAKEINTRESOURCEW(resID), MAKEINTRESOURCEW(GRAY_RESOURCE_TYPE));
    HGLOBAL g = r ? LoadResource(h, r) : nullptr;
    const void* p = g ? LockResource(g) : nullptr;
    // A resource shorter than asked for would be read beyond its end.
    if (p && SizeofResource(h, r) >= bytes) std::memcpy(dest, p, bytes);
    FreeLibrary(h);
}

void StaticTblDefault_Read() {
    WCHAR lib[ZX_PATH], common[ZX_PATH];
    if (!GetCommonDLLFileName(lib, TRUE)) lib[0] = 0;
    for (int id = 1; id <= GRAY_TABLES; ++id) DitherTable_ResGet(g_gray[id - 1], sizeof g_gray[0], id, lib);
    if (!GetCommonIniFileName(common, TRUE)) common[0] = 0;
    AllPaperinfo_Read(Paperinfo, common);
    SetUDP_Read();
}

void UIDefault_Read(LPCWSTR modelName, UDDetailTBL* record) {
    WCHAR ini[ZX_PATH], custom[ZX_PATH];
    if (!GetModelIniFileName(modelName, ini, TRUE)) ini[0] = 0;
    if (!GetModelIniFileName04(modelName, custom, TRUE)) custom[0] = 0;
    PrinterInfo_Read(&record->Info, modelName, ini, custom);
    UIDefaultData_Read(record, modelName, ini, &UIDefault_dummy(), 0);
    UIDefaultData_Read(record, modelName, custom, &record->UIDef, 1);
    GetDefaultTTFSubstTBL(record, ini);
    GetFreeinfoTBL(record, ini, custom);
    PaperSourceType_Read(record, ini, custom);
    record->numMediaType = WORD(Mediatypetbl_Read(record, ini, custom));
}

void InputCommonCacheFile(const SHORT* current) {
    if (!lpUDTbl) return;
    WCHAR path[ZX_PATH] = {};
    CommonCacheNameMake(path);
    HANDLE file = nullptr;
    BYTE* buf = nullptr;
    bool stale = false;
    if (ZXOpenAndReadFile(path, COMMON_CACHE_SIZE, &file, &buf)) {
        const auto* c = reinterpret_cast<const COMMONCACHE*>(buf);
        if (kRenderer || (c->CommonVersion == WORD(current[0]) && c->DestVersion == WORD(current[1]))) {
            std::memcpy(Paperinfo, c->Paper, sizeof Paperinfo);
            for (int i = 0; i < GRAY_TABLES; ++i) {
                std::memcpy(GetGrayTable(kCommonCacheGrayOrder[i]), c->Gray[i], sizeof c->Gray[i]);
            }
            lpUDTbl->CommonLoaded = 1;
            lpUDTbl->CommonVersion = c->CommonVersion;
            lpUDTbl->DestVersion = c->DestVersion;
        } else {
            stale = true;
        }
        ZXCloseReadFile(file, buf);
    }
    if constexpr (kPrinterInterface) {
        if (lpUDTbl->CommonLoaded && !stale) return;
        lpUDTbl->CommonVersion = WORD(current[0]);
        lpUDTbl->DestVersion = WORD(current[1]);
        StaticTblDefault_Read();
        OutputCommonCacheFile();
        lpUDTbl->CommonLoaded = 1;
    }
}

void InputModelCacheFile(LPCWSTR modelName, UDDetailTBL* record, const SHORT* current, BOOL force) {
    (void)force;  // forcing rebuilds stale caches; it never makes another model's cache acceptable
    WCHAR path[ZX_PATH] = {};
    ModelCacheNameMake(modelName, path);
    HANDLE file = nullptr;
    BYTE* buf = nullptr;
    bool stale = false;
    if (ZXOpenAndReadFile(path, MODEL_CACHE_SIZE, &file, &buf)) {
        const auto* c = reinterpret_cast<const MODELCACHE*>(buf);
        bool current4 = kRenderer || L_Versions(c->Record.DataVersion, current, 0, 4);
        if (current4 && L_NameIs(c->Record, modelName)) {
            std::memcpy(static_cast<void*>(record), &c->Record, sizeof *record);
            record->Loaded = 1;
        } else {
            stale = true;
        }
        ZXCloseReadFile(file, buf);
    }
    if constexpr (kPrinterInterface) {
        if (record->Loaded && !stale) return;
        for (int i = 0; i < 4; ++i) record->DataVersion[i] = WORD(current[i]);
        record->wZero[0] = record->wZero[1] = 0;
        UIDefault_Read(modelName, record);
        OutputModelCacheFile(modelName, record);
        record->Loaded = 1;
    }
}

INT GetBinaryFileDataEx(LPCWSTR modelName, SHORT* versions, BOOL force) {
    if (!modelName) return 0;
    bool found = false;
    UDDetailTBL* rec = L_Record(modelName, &found);
    if (!rec || !lpUDTbl) return 0;
    bool localForce = false;
    if constexpr (kPrinterInterface) localForce = found && !L_NameIs(*rec, modelName);

    SHORT cur[4] = {};
    GetInitDataFileVersion(modelName, cur);
    // The record's versions decide. The common part this process holds counts as well: a
    // record keeps its old common versions until its own part is rebuilt, and re-reading the
    // tables at every call would undo what was set in them since (the paper names).
    const bool recordStale = !L_Versions(rec->DataVersion, cur, 0, 2);
    const bool tablesStale = lpUDTbl->CommonVersion != WORD(cur[0]) || lpUDTbl->DestVersion != WORD(cur[1]);
    if (!lpUDTbl->CommonLoaded || (recordStale && tablesStale) || force) InputCommonCacheFile(cur);
    if (!rec->Loaded || !L_Versions(rec->DataVersion, cur, 2, 4) || force || localForce) {
        InputModelCacheFile(modelName, rec, cur, force || localForce);
    }
    if (!versions) return 0;
    bool same = true;
    for (int i = 0; i < 4; ++i) same = same && WORD(versions[i]) == rec->DataVersion[i];
    if (same) return 0;
    for (int i = 0; i < 4; ++i) versions[i] = SHORT(rec->DataVersion[i]);
    versions[4] = versions[5] = 0;
    return 1;
}

INT GetBinaryFileData(LPCWSTR modelName, SHORT* versions) { return GetBinaryFileDataEx(modelName, versions, FALSE); }
