// Positions and ids in a model's paper, source, paper-type and media-type orders.
//
// Orders and their default indexes come from INI files or cache files; every index and every
// entry is bounded here by the order and by the table it refers to.
#include "zr/model/lookups.h"
#include "zr/model/userpaper.h"

using namespace zr::model;

namespace {
// Turns positions in a model's orders into table rows and IDs, and IDs back into positions. A
// position goes through L_Index or a strict range check, then L_Entry converts the order's entry
// into a row of a table. Papers, sources and paper types share process-wide tables, while media
// types come from the model's own detail record. Getters that use L_Index answer a bad position
// with the default entry, whereas the Search functions report a miss with a negative number.
template <class Block>
int L_Count(const Block& b, int max) {
    return b.Count > max ? max : b.Count;
}

// The default index of an order; an out-of-range one takes the built-in default, else 0.
template <class Block>
int L_DefaultIndex(const Block& b, int max, int builtin) {
    // The built-in default is checked against the clamped count too. With 5 entries, a stored
    // default of 9 and a built-in of 2 the result is 2; a built-in of 7 gives 0. An empty order
    // also gives 0, so callers must check the count before reading an entry.
    int n = L_Count(b, max);
    if (b.Default >= 0 && b.Default < n) return b.Default;
    return builtin < n ? builtin : 0;
}

template <class Block>
int L_Index(const Block& b, int max, int builtin, INT index) {
    return (index >= 0 && index < L_Count(b, max)) ? index : L_DefaultIndex(b, max, builtin);
}

// Entry at a valid index, bounded by the size of the table it indexes (0 when beyond it).
template <class Block>
DWORD L_Entry(const Block& b, int index, int tableSize) {
    // The entry is unsigned, so one upper bound is enough. The index itself is not checked here
    // and must already lie within the order.
    DWORD e = b.Order[index];
    return e < DWORD(tableSize) ? e : 0;
}

int L_PaperDefault(const PInfo* info) {
    return L_DefaultIndex(info->Paper, PAPER_ORDER_MAX, PRINFOdefault_dummy.Paper.Default);
}
}  // namespace

// Returns null for a null info or an empty order. A bad index yields the default paper's row
// instead, so callers that must notice a bad index test IsInPaperOrder first.
const PAPERINFO* GetInternlPaperRow(const PInfo* info, INT index) {
    if (!info || L_Count(info->Paper, PAPER_ORDER_MAX) <= 0) return nullptr;
    int i = L_Index(info->Paper, PAPER_ORDER_MAX, PRINFOdefault_dummy.Paper.Default, index);
    return &Paperinfo[L_Entry(info->Paper, i, PAPER_ROWS)];
}

// Strict counterpart of GetInternlPaperRow: an index outside the order gives 0, not the default
// paper.
INT GetInternlPaperID(const PInfo* info, INT index) {
    if (!info || index < 0 || index >= L_Count(info->Paper, PAPER_ORDER_MAX)) return 0;
    return Paperinfo[L_Entry(info->Paper, index, PAPER_ROWS)].PaperID;
}

INT GetDefaultPaperID(const PInfo* info) { return info ? GetInternlPaperID(info, L_PaperDefault(info)) : 0; }

// Both outputs are written before info is tested, so they must be valid pointers; they stay 0 when
// there is no row.
void GetDefaultPaperSizeMM10(const PInfo* info, SHORT* width, SHORT* length) {
    *width = *length = 0;
    const PAPERINFO* row = info ? GetInternlPaperRow(info, L_PaperDefault(info)) : nullptr;
    if (!row) return;
    *width = PaperUnitsToMM10(row->Width);
    *length = PaperUnitsToMM10(UINT(row->Length) + (row->PaperID == 9 ? 1 : 0));
}

// Returns the first matching position, -1 for no paper, or -2 for an ID outside the order that
// counts as a custom paper. MargePaperToDuplex treats both negatives alike, but L_PosterPage
// depends on -2 to take the size from the device mode.
INT SearchPaper(const PInfo* info, INT paperID) {
    if (!info) return -1;
    int n = L_Count(info->Paper, PAPER_ORDER_MAX);
    for (int i = 0; i < n; ++i) {
        if (Paperinfo[L_Entry(info->Paper, i, PAPER_ROWS)].PaperID == paperID) return i;
    }
    if constexpr (kPrinterInterface) {
        WORD ids[2] = {};
        if (paperID != 0 && GetUDPInfo(info, UDP_ID | UDP_NOFIT, ids, paperID) != UDP_NONE) return -2;
        return -1;
    } else {
        // This flavour does not look the paper up: an ID that is nonzero and not in the order
        // counts as custom.
        return paperID == 0 ? -1 : -2;
    }
}

INT SearchSource(const PInfo* info, UINT sourceID) {
    if (!info) return -1;
    int n = L_Count(info->Source, ORDER_MAX);
    for (int i = 0; i < n; ++i) {
        if (PaperSource[L_Entry(info->Source, i, numPaperSource)].ID == sourceID) return i;
    }
    return -1;
}

INT SearchPaperType(const PInfo* info, UINT paperTypeID) {
    if (!info) return -1;
    int n = L_Count(info->PaperType, ORDER_MAX);
    for (int i = 0; i < n; ++i) {
        if (PaperType[L_Entry(info->PaperType, i, numPaperType)].ID == paperTypeID) return i;
    }
    return -1;
}

INT SearchMediatype(const PInfo* info, UINT mediaID) {
    const UDDetailTBL* rec = GetUDDetailTBLOfInfo(info);
    if (!rec) return -1;
    int n = L_Count(info->Media, ORDER_MAX);
    for (int i = 0; i < n; ++i) {
        if (rec->MediaType[L_Entry(info->Media, i, MEDIATYPE_MAX)].MediaID == mediaID) return i;
    }
    return -1;
}

INT GetSourceSourceID(const PInfo* info, INT index) {
    if (!info || L_Count(info->Source, ORDER_MAX) <= 0) return 0;
    int i = L_Index(info->Source, ORDER_MAX, PRINFOdefault_dummy.Source.Default, index);
    return PaperSource[L_Entry(info->Source, i, numPaperSource)].ID;
}

// Paper types are numbered from 256 here, so index 258 means position 2 of the paper-type order.
// An index below 256 becomes negative and selects the default paper type.
INT GetSourcePaperTypeID(const PInfo* info, INT index) {
    if (!info || L_Count(info->PaperType, ORDER_MAX) <= 0) return 0;
    int i = L_Index(info->PaperType, ORDER_MAX, PRINFOdefault_dummy.PaperType.Default, index - 256);
    return PaperType[L_Entry(info->PaperType, i, numPaperType)].ID;
}

INT GetSourceID(const PInfo* info, INT index) {
    return index >= 256 ? GetSourcePaperTypeID(info, index) : GetSourceSourceID(info, index);
}

INT GetDefaultSource(const PInfo* info) {
    if (!info) return 0;
    // A source default of -1 hands over to the paper types. The 256 is added because
    // GetSourcePaperTypeID subtracts it again.
    if (info->Source.Default == -1) return GetSourcePaperTypeID(info, 256 + info->PaperType.Default);
    return GetSourceSourceID(info, info->Source.Default);
}

const MEDIATYPEENTRY* GetMediatypeEntry(const PInfo* info, INT index) {
    const UDDetailTBL* rec = GetUDDetailTBLOfInfo(info);
    if (!rec || L_Count(info->Media, ORDER_MAX) <= 0) return nullptr;
    int i = L_Index(info->Media, ORDER_MAX, PRINFOdefault_dummy.Media.Default, index);
    return &rec->MediaType[L_Entry(info->Media, i, MEDIATYPE_MAX)];
}

INT GetMediatypeID(const PInfo* info, INT index) {
    const MEDIATYPEENTRY* e = GetMediatypeEntry(info, index);
    return e ? e->MediaID : 0;
}
DWORD GetMediatypeSource(const PInfo* info, INT index) {
    const MEDIATYPEENTRY* e = GetMediatypeEntry(info, index);
    return e ? e->SourceMask : 0;
}
INT GetMediatypeResID(const PInfo* info, INT index) {
    const MEDIATYPEENTRY* e = GetMediatypeEntry(info, index);
    return e ? e->NameResID : 0;
}
const MEDIATYPEENTRY* GetMediatypeData(const PInfo* info) {
    const UDDetailTBL* rec = GetUDDetailTBLOfInfo(info);
    return rec ? rec->MediaType : nullptr;
}

const PAPERSOURCESLOT* GetPaperSourceSlot(const PInfo* info, INT index) {
    if (!info || L_Count(info->Source, ORDER_MAX) <= 0) return nullptr;
    int i = L_Index(info->Source, ORDER_MAX, PRINFOdefault_dummy.Source.Default, index);
    return &PaperSource[L_Entry(info->Source, i, numPaperSource)];
}

// Takes a plain position in the paper-type order, without the 256 offset that GetSourcePaperTypeID
// expects.
const PAPERSOURCESLOT* GetPaperTypeSlot(const PInfo* info, INT index) {
    if (!info || L_Count(info->PaperType, ORDER_MAX) <= 0) return nullptr;
    int i = L_Index(info->PaperType, ORDER_MAX, PRINFOdefault_dummy.PaperType.Default, index);
    return &PaperType[L_Entry(info->PaperType, i, numPaperType)];
}

BOOL IsInPaperOrder(const PInfo* info, INT index) {
    return info && index >= 0 && index < L_Count(info->Paper, PAPER_ORDER_MAX);
}
