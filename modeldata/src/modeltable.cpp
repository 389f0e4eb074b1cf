// The process-wide model table: one record per model, found by name.
#include <cstring>
#include <vector>

#include "profileio.h"
#include "zr/model/modelrecord.h"

using namespace zr::model;

// Keeps the model records in one memory block, a header followed by an array of records, and finds
// them by name or by the address of their PInfo. The handle, address, byte size and allocator kind
// describe the same block and must change together. Growth adds one record at a time: the printer
// interface reallocates the block, which can move it, while the renderers copy it and keep the old
// block. Record pointers therefore last until the next growth in the printer interface, and until
// the table is freed in the renderers.
HGLOBAL hUDInfo = nullptr;
UDTBLHEADER* lpUDTbl = nullptr;

namespace {
// A block of the table: its handle, its address while in use and its size.
struct TableBlock {
    HGLOBAL handle;
    UDTBLHEADER* table;
    size_t bytes;
    bool engine;  // from the engine pool
};

// Blocks the renderers replaced while growing the table. They stay allocated, since a PDEV
// may still hold a PInfo inside one of them.
std::vector<TableBlock> g_keptBlocks;
size_t g_tableBytes = 0;
bool g_tableEngine = false;

// The kernel-mode renderer's engine pool, once the renderer hands it over.
ZXTABLEALLOC g_engineAlloc = nullptr;
ZXTABLEFREE g_engineFree = nullptr;

// Both functions are required; with one of them missing, blocks come from GlobalAlloc.
bool L_Engine() { return kKernelMode && g_engineAlloc && g_engineFree; }

// A zero-filled block, usable at once.
TableBlock L_AllocTable(size_t bytes) {
    if (L_Engine()) {
        void* p = g_engineAlloc(bytes);
        // The pool's memory is cleared here, whereas GHND below already asks for zeroed memory. A
        // pool block has no separate handle, so its address serves as both.
        if (p) std::memset(p, 0, bytes);
        return {static_cast<HGLOBAL>(p), static_cast<UDTBLHEADER*>(p), p ? bytes : 0, true};
    }
    HGLOBAL h = GlobalAlloc(GHND, bytes);
    auto* t = h ? static_cast<UDTBLHEADER*>(GlobalLock(h)) : nullptr;
    // A block that cannot be locked is given back at once, so callers need to test just the table
    // pointer.
    if (h && !t) {
        GlobalFree(h);
        h = nullptr;
    }
    return {h, t, t ? bytes : 0, false};
}

void L_FreeTable(const TableBlock& b) {
    if (!b.handle) return;
    // The block's own flag decides, not the current allocator, because the engine functions may
    // have been set after the block was made.
    if (b.engine) {
        if (g_engineFree) g_engineFree(b.handle);
        return;
    }
    GlobalUnlock(b.handle);
    GlobalFree(b.handle);
}

int L_RecordCount() {
    if (!lpUDTbl || !hUDInfo) return 0;
    size_t size = g_tableBytes;
    int fits = size > sizeof(UDTBLHEADER) ? int((size - sizeof(UDTBLHEADER)) / sizeof(UDDetailTBL)) : 0;
    int count = lpUDTbl->Count;
    // The header's count is limited to what the block's bytes can hold: a count of 5 in a block
    // with room for 3 gives 3, and a negative count gives 0.
    return count < 0 ? 0 : (count > fits ? fits : count);
}
}  // namespace

// Pool blocks are released through the function stored at that time, so it must stay set and valid
// until FreeUDDetailTBL has run.
void ZXSetTableMemory(ZXTABLEALLOC alloc, ZXTABLEFREE release) {
    g_engineAlloc = alloc;
    g_engineFree = release;
}

int ZXTableRecordCount() { return L_RecordCount(); }

// Folds a to z only, independent of the locale, and treats null as empty. When one string ends
// first the result is -1 in either order, so use it to test equality, not to sort.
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
        // Records without a name are skipped, so an empty modelName finds nothing rather than an
        // unfilled record.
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
        // The address is tried first, as it identifies the record exactly. A PInfo outside the
        // current block, such as one in a block kept after growth, is found by its model name
        // below.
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
    // Reading stops at the first non-digit or after six digits, which keeps the number well inside
    // an int. The text "1" gives 1, which is in the list; "49" gives 49, which is not.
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
        // The order is chosen again at each call, so a changed user locale takes effect without
        // reloading the record. The renderers keep the order the record holds.
        if (!(r->Info.dwPrinterType & PRTYPE_Japan)) SelectPaperOrderByLocale(&r->Info);
    }
    return &r->Info;
}

UDDetailTBL* AddUDDetailTBL() {
    if (!hUDInfo) {
        TableBlock b = L_AllocTable(UDTBL_SIZE(1));
        if (!b.table) return nullptr;
        hUDInfo = b.handle;
        lpUDTbl = b.table;
        g_tableBytes = b.bytes;
        g_tableEngine = b.engine;
        lpUDTbl->Count = 1;
        return &UDTblRecords(lpUDTbl)[0];
    }
    const int count = L_RecordCount();
    // The header stores the count as a SHORT, so 0x7FFF records is the most it can express.
    if (count >= 0x7FFF) return nullptr;
    if constexpr (kPrinterInterface) {
        // The lock is released first so that the movable block may be moved while it grows.
        GlobalUnlock(hUDInfo);
        HGLOBAL h = GlobalReAlloc(hUDInfo, UDTBL_SIZE(count + 1), GMEM_MOVEABLE | GMEM_ZEROINIT);
        if (h) {
            hUDInfo = h;
            g_tableBytes = UDTBL_SIZE(count + 1);
        }
        // Runs after a failed reallocation too: the old block is still valid then, and locking it
        // again keeps the existing records usable although null is returned.
        lpUDTbl = static_cast<UDTBLHEADER*>(GlobalLock(hUDInfo));
        if (!h || !lpUDTbl) return nullptr;
    } else {
        TableBlock b = L_AllocTable(UDTBL_SIZE(count + 1));
        if (!b.table) return nullptr;
        std::memcpy(b.table, lpUDTbl, UDTBL_SIZE(count));
        // The old block is recorded before the globals are overwritten, since they hold the only
        // description of it.
        g_keptBlocks.push_back({hUDInfo, lpUDTbl, g_tableBytes, g_tableEngine});
        hUDInfo = b.handle;
        lpUDTbl = b.table;
        g_tableBytes = b.bytes;
        g_tableEngine = b.engine;
    }
    UDDetailTBL* rec = &UDTblRecords(lpUDTbl)[count];
    // Cleared before the count includes it, so a new record starts unloaded and unnamed, the state
    // by which model loading recognises a record it may reuse.
    std::memset(static_cast<void*>(rec), 0, sizeof(UDDetailTBL));
    lpUDTbl->Count = SHORT(count + 1);
    return rec;
}

// Ends the life of the record and PInfo pointers handed out from the current block and the kept
// ones. Calling it with no table is harmless, and the next AddUDDetailTBL starts a new one.
void FreeUDDetailTBL() {
    for (const TableBlock& b : g_keptBlocks) L_FreeTable(b);
    g_keptBlocks.clear();
    L_FreeTable({hUDInfo, lpUDTbl, g_tableBytes, g_tableEngine});
    hUDInfo = nullptr;
    lpUDTbl = nullptr;
    g_tableBytes = 0;
}
