// The printer information of a model from sections PRINTERINFO and DITHER.
#include <algorithm>
#include <array>
#include <vector>

#include "profileio.h"
#include "zr/model/iniitems.h"
#include "zr/model/inireaders.h"

using namespace zr::model;

namespace {
// Fills a PInfo from the model's INI files, with built-in values where a key is missing. Each
// order is read as a list of table rows together with its default index, and both are bounded
// before they are stored. The dither lists become IDs with matching gray tables, and the remaining
// items are parsed one after another through one shared buffer. PrinterInfo_Read drives all this
// and finally lets the locale adjust the paper orders unless the model has the Japan bit.
constexpr WCHAR kSection[] = u"PRINTERINFO";

// Describes one order: its INI key, the list used when neither INI file has the key, and the
// bounds for count and entries.
struct ListKey {
    const char16_t* key;
    const char16_t* builtin;
    int max;        // entries the order holds
    int tableSize;  // rows of the table its entries index
    // When set, a key that is present but empty means an order without entries; a missing key
    // still takes the built-in list.
    bool emptyIsNone;
};
constexpr ListKey kPaperSize{u"PaperSize", u"0, 1, 2, 3, 5, 6, 7, 8, 9,10,11,12,13,14,15,16,20,17,18,33,34,19",
                             PAPER_ORDER_MAX, PAPER_ROWS, false};
constexpr ListKey kPaperSizeInch{u"PaperSize_inch", u"", PAPER_ORDER_MAX, PAPER_ROWS, false};
constexpr ListKey kPaperSizeMm{u"PaperSize_mm", u"", PAPER_ORDER_MAX, PAPER_ROWS, false};
constexpr ListKey kSource{u"Source", u"0,7,1,2,6", ORDER_MAX, numPaperSource, false};
constexpr ListKey kPaperType{u"PaperType", u"0,5,1,4,6,7,3,2", ORDER_MAX, numPaperType, true};
constexpr ListKey kMediaType{u"MediaType", u"0,1,2,3,4,5,9,10,7", ORDER_MAX, MEDIATYPE_MAX, false};

// Reads a list key into order; entries beyond the table they index become 0.
int L_ReadOrder(const ListKey& k, DWORD* order, LPCWSTR modelIni, LPCWSTR customIni) {
    std::vector<WCHAR> buf(ZX_ITEMBUF);
    ZXGetPriorityString(kSection, k.key, k.builtin, buf.data(), ZX_ITEMBUF, modelIni, customIni);
    // The whole order is cleared first, so positions after the last entry read hold 0. The
    // caller's array must therefore have room for k.max entries.
    std::fill(order, order + k.max, 0u);
    if (k.emptyIsNone && buf[0] == 0) return 0;
    int n = ZXReadUIntList(buf.data(), order, k.max);
    for (int i = 0; i < n; ++i) {
        // A bad entry is replaced rather than removed, so the entries after it keep their
        // positions and the default index still points at the intended one.
        if (order[i] >= DWORD(k.tableSize)) order[i] = 0;
    }
    return n;
}

// A default index read from the INI; one outside the order takes the built-in default (or 0).
INT L_ReadDefault(LPCWSTR key, INT builtin, int count, LPCWSTR modelIni, LPCWSTR customIni, bool allowNone) {
    INT v = ZXGetPriorityInt(kSection, key, builtin, modelIni, customIni);
    // -1 has to survive here for the source order, where GetDefaultSource reads it as "use the
    // default paper type". Without allowNone it is handled like an out-of-range index.
    if (allowNone && v == -1) return v;
    if (v >= 0 && v < count) return v;
    return builtin < count ? builtin : 0;
}

template <class Block>
void L_ReadBlock(Block& b, const ListKey& list, LPCWSTR defaultKey, INT builtin, LPCWSTR modelIni,
                 LPCWSTR customIni, bool allowNone = false) {
    // The order must be read before the default, because the default is checked against the new
    // count.
    b.Count = WORD(L_ReadOrder(list, b.Order, modelIni, customIni));
    b.Default = L_ReadDefault(defaultKey, builtin, b.Count, modelIni, customIni, allowNone);
}

// ids and slots are parallel arrays of the same length, which the shared N enforces. Places beyond
// the entries read are set to 0 in both.
template <size_t N>
void L_ReadGray(LPCWSTR key, LPCWSTR builtin, BYTE (&ids)[N], DWORD (&slots)[N], GRAYTABLE (*choose)(UINT),
                LPCWSTR modelIni, LPCWSTR customIni) {
    std::vector<WCHAR> buf(ZX_ITEMBUF);
    ZXGetPriorityString(u"DITHER", key, builtin, buf.data(), ZX_ITEMBUF, modelIni, customIni);
    DWORD list[N] = {};
    int n = ZXReadUIntList(buf.data(), list, int(N));
    std::fill(ids, ids + N, BYTE(0));
    std::fill(slots, slots + N, 0u);
    for (int i = 0; i < n; ++i) {
        ids[i] = BYTE(list[i]);
        slots[i] = DWORD(choose(list[i]));
    }
}
}  // namespace

// This and the following order readers give the entries without their default index and return the
// count.
int PaperOrder_Read(DWORD* order, LPCWSTR modelIni, LPCWSTR customIni) {
    return L_ReadOrder(kPaperSize, order, modelIni, customIni);
}
int PaperOrder_inch_Read(DWORD* order, LPCWSTR modelIni, LPCWSTR customIni) {
    return L_ReadOrder(kPaperSizeInch, order, modelIni, customIni);
}
int PaperOrder_mm_Read(DWORD* order, LPCWSTR modelIni, LPCWSTR customIni) {
    return L_ReadOrder(kPaperSizeMm, order, modelIni, customIni);
}
int SourceOrder_Read(DWORD* order, LPCWSTR modelIni, LPCWSTR customIni) {
    return L_ReadOrder(kSource, order, modelIni, customIni);
}
int PaperTypeOrder_Read(DWORD* order, LPCWSTR modelIni, LPCWSTR customIni) {
    return L_ReadOrder(kPaperType, order, modelIni, customIni);
}
int MediatypeOrder_Read(DWORD* order, LPCWSTR modelIni, LPCWSTR customIni) {
    return L_ReadOrder(kMediaType, order, modelIni, customIni);
}

void PrinterInfo_Read(PInfo* info, LPCWSTR modelName, LPCWSTR modelIni, LPCWSTR customIni) {
    const PInfo& def = PRINFOdefault_dummy;
    info->InfoType = WORD(ZXGetPriorityInt(kSection, u"InfoType", def.InfoType, modelIni, customIni));
    ZXCopyString(info->ModelName, modelName);
    // The custom INI comes first in this call, unlike in the others here. Both parameters have the
    // same type, so the compiler would not notice a swap.
    info->dwPrinterType = GetPrtypeItemStr(customIni, modelIni);
    info->iLogoBmpID = ZXGetPriorityInt(kSection, u"iLogoBmpID", def.iLogoBmpID, modelIni, customIni);

    L_ReadBlock(info->Paper, kPaperSize, u"PaperOrder", def.Paper.Default, modelIni, customIni);
    L_ReadBlock(info->PaperInch, kPaperSizeInch, u"PaperOrder_inch", def.PaperInch.Default, modelIni, customIni);
    L_ReadBlock(info->PaperMm, kPaperSizeMm, u"PaperOrder_mm", def.PaperMm.Default, modelIni, customIni);
    info->PaperMm.Companion = 0;

    // A default source of -1 means the default is a paper type.
    L_ReadBlock(info->Source, kSource, u"SourceOrder", def.Source.Default, modelIni, customIni, true);
    L_ReadBlock(info->PaperType, kPaperType, u"PaperTypeOrder", def.PaperType.Default, modelIni, customIni);
    L_ReadBlock(info->Media, kMediaType, u"MediatypeOrder", def.Media.Default, modelIni, customIni);

    L_ReadGray(u"UDlpgrayEntryMesh", u" 1, 2, 3, 4, 5, 6, 7, 8, 9", info->GrayMeshId, info->GrayMeshSlot,
               GrayTableOfMeshId, modelIni, customIni);
    L_ReadGray(u"UDlpgrayEntryLine", u"10,11,12,13,14,15,16,17,18", info->GrayLineId, info->GrayLineSlot,
               GrayTableOfLineId, modelIni, customIni);

    std::vector<WCHAR> buf(ZX_ITEMBUF);
    ZXGetPriorityString(kSection, u"dwDefAvlMemory", u"3696", buf.data(), ZX_ITEMBUF, modelIni, customIni);
    // buf is reused by the reads below, so a value has to be parsed before the next one is
    // fetched, and cur set back to the start each time.
    LPWSTR cur = buf.data();
    info->dwDefAvlMemory = GetItemULONG(cur, u',');
    info->wPPM = WORD(ZXGetPriorityInt(kSection, u"wPPM", def.wPPM, modelIni, customIni));
    info->wModelID = WORD(ZXGetPriorityInt(kSection, u"wModelID", def.wModelID, modelIni, customIni));
    ZXGetPriorityString(kSection, u"wFinisherType", u"PUNCH.2__ + TRAY._2_45", buf.data(), ZX_ITEMBUF, modelIni,
                        customIni);
    cur = buf.data();
    info->wFinisherType = GetFinisherItemStr(cur, u',');

    // Quality slots index QualityTBL: a missing or out-of-range item takes the built-in slot.
    ZXGetPriorityString(kSection, u"QualityType", u"3,2,1,0", buf.data(), ZX_ITEMBUF, modelIni, customIni);
    cur = buf.data();
    // The built-in slots are stored first, so a short list or a rejected item leaves them
    // standing.
    for (int i = 0; i < QUALITY_SLOTS; ++i) info->QualityType[i] = def.QualityType[i];
    for (int i = 0; i < QUALITY_SLOTS && *cur; ++i) {
        INT q = GetItemINT(cur, u',');
        // -1 is accepted and makes GetInternalResOption return -1 for that quality. In "3,-5,1"
        // the -5 is rejected, so slot 1 keeps its built-in value and reading goes on with slot 2.
        if (q >= -1 && q < INT(QualityTBL.size())) info->QualityType[i] = SHORT(q);
        // Anything but a comma after an item ends the list; the remaining slots stay built-in.
        if (*cur != u',') break;
        ++cur;
    }

    // Comes after the printer type and the three paper blocks have been read, since it tests the
    // one and is meant to choose among the others.
    if (!(info->dwPrinterType & PRTYPE_Japan)) SelectPaperOrderByLocale(info);
}
