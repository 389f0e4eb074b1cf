// Paper rows of a model: names, sizes, margins, allowed sources, duplex papers and the poster
// direction; the names of sources and paper types from the language resources.
#include <array>
#include <algorithm>
#include <cstring>
#include <string>

#include "profileio.h"
#include "zr/model/devmode.h"
#include "zr/model/lookups.h"
#include "zr/model/services.h"
#include "zr/model/userpaper.h"
#include "zr/spooler.h"

using namespace zr::model;

// Answers questions about a paper, source or paper type given by its position in the model's
// order, with the row lookup left to the order functions. Names live in the process-wide tables
// and are loaded from the language resources by the Init functions, which therefore have to run
// before names are read. InitPaperSourceName also replaces this unit text, which L_FillPattern
// appends to size names. The poster and duplex functions build on the same lookups to choose a
// direction or a substitute paper.
WCHAR szMM[32] = u"mm";

namespace {
// LoadStringW counts the terminator, so a loaded name keeps at most 23 characters.
constexpr int kSourceNameChars = 24;
constexpr int kUnitStringID = 700;

// Valid only for a pointer into Paperinfo. The result is a table row, not a position in the order.
int L_RowIndex(const PAPERINFO* row) { return int(row - Paperinfo); }

// Copies a table name, which a cache may hold unterminated, into out (chars characters).
void L_CopyName(LPWSTR out, int chars, const WCHAR* name, int nameChars) {
    if (chars <= 0) return;
    int i = 0;
    for (; i + 1 < chars && i < nameChars && name[i]; ++i) out[i] = name[i];
    out[i] = 0;
}

// The row's name is a pattern with two size places ("%d" or "%s"): the texts go into them
// as text, so that no table name is ever used as a format.
void L_FillPattern(LPWSTR out, int chars, const PAPERINFO& row, LPCWSTR first, LPCWSTR second) {
    // One more than the 64 characters copied, which leaves room for the terminator when the table
    // name has none.
    WCHAR name[65];
    L_CopyName(name, 65, row.Name, 64);
    std::u16string s;
    int used = 0;
    for (int i = 0; name[i]; ++i) {
        // A third size place is copied literally. The name "A %d x %d" with "100" and "200"
        // becomes "A 100 x 200mm" while szMM holds "mm".
        if (name[i] == u'%' && (name[i + 1] == u'd' || name[i + 1] == u's') && used < 2) {
            s += used++ == 0 ? first : second;
            ++i;
        } else {
            s += name[i];
        }
    }
    s += szMM;
    L_CopyName(out, chars, s.c_str(), int(s.size()));
}
}  // namespace

// IDs above 275 are looked up through GetUDPInfo, and one it does not know is no envelope. Among
// the fixed IDs, 256 takes the caller's flag as its answer.
INT isEnvelope(const PInfo* info, INT paperID, INT flag) {
    if (paperID > 275) {
        SHORT envelope = 0;
        if (GetUDPInfo(info, UDP_ENVELOPE | UDP_NOFIT, &envelope, paperID) == UDP_NONE) return 0;
        return envelope ? 1 : 0;
    }
    switch (paperID) {
        case 73: case 74: case 91: case 264: case 271: return 1;
        case 256: return flag;
        default: return 0;
    }
}

INT GetInternlPaperType(const PInfo* info, INT index) {
    // The order test also guarantees a non-null row, since an index inside the order means the
    // order is not empty.
    return IsInPaperOrder(info, index) ? GetInternlPaperRow(info, index)->TypeBits : 0;
}

DWORD GetInternlPaperfSource(const PInfo* info, INT index) {
    const PAPERINFO* row = GetInternlPaperRow(info, index);
    const UDDetailTBL* rec = GetUDDetailTBLOfInfo(info);
    // PaperSourceType runs parallel to Paperinfo, so it is indexed by the table row and not by the
    // order position.
    return (row && rec) ? rec->PaperSourceType[L_RowIndex(row)] : 0;
}

INT GetInternlPaperSize(const PInfo* info, INT index, POINTS* out) {
    if (!IsInPaperOrder(info, index)) return 0;
    const PAPERINFO* row = GetInternlPaperRow(info, index);
    out->x = SHORT(row->Width);
    out->y = SHORT(row->Length);
    return 1;
}

void GetInternlPaperPageSize(const PInfo* info, INT index, INT orientation, POINTS* out) {
    const PAPERINFO* row = GetInternlPaperRow(info, index);
    // Without a row, out keeps what the caller put there, which is why L_PosterPage clears its
    // POINTS first.
    if (!row) return;
    const WORD* v = orientation == 1 ? row->Port : row->Land;
    out->x = SHORT(v[0]);
    out->y = SHORT(v[1]);
}

void GetInternlPaperMargine(const PInfo* info, INT index, INT orientation, POINTS* out) {
    const PAPERINFO* row = GetInternlPaperRow(info, index);
    if (!row) return;
    const WORD* v = orientation == 1 ? row->Port : row->Land;
    out->x = SHORT(v[2]);
    out->y = SHORT(v[3]);
}

INT GetInternlPaperNameAndID(const PInfo* info, INT index, LPWSTR out, INT size, INT width, INT length) {
    const PAPERINFO* row = GetInternlPaperRow(info, index);
    // size is in bytes and a character takes two. The paper ID is returned even when no character
    // fits.
    const int chars = size / 2;
    if (!row) {
        if (chars > 0) out[0] = 0;
        return 0;
    }
    if (row->TypeBits & 1) {
        WCHAR w[16], l[16];
        MakeSizeText(w, width, 1);
        MakeSizeText(l, length, 1);
        L_FillPattern(out, chars, *row, w, l);
    } else {
        L_CopyName(out, chars, row->Name, 64);
    }
    return row->PaperID;
}

INT GetInternlShortPaperNameAndID(HINSTANCE hLang, const PInfo* info, INT index, LPWSTR out, INT size) {
    const PAPERINFO* row = GetInternlPaperRow(info, index);
    if (size / 2 > 0) out[0] = 0;
    if (!row) return 0;
    // The size test matters because LoadStringW with a count of 0 writes a pointer into the buffer
    // instead of text.
    if (size / 2 > 0) LoadStringW(hLang, row->ShortNameResID, out, size / 2);
    return row->PaperID;
}

void InitInternlPaperName(HINSTANCE hLang) {
    for (PAPERINFO& row : Paperinfo) {
        if (row.NameResID) LoadStringW(hLang, row.NameResID, row.Name, 64);
    }
}

void InitPaperSourceName(HINSTANCE hLang, const PInfo*) {
    for (PAPERSOURCESLOT& s : PaperSource) {
        if (s.NameResID) LoadStringW(hLang, s.NameResID, s.Name, kSourceNameChars);
    }
    WCHAR unit[32];
    // A missing unit string leaves the present text in szMM.
    if (LoadStringW(hLang, kUnitStringID, unit, 32) > 0) ZXCopyString(szMM, unit);
}

void InitPaperTypeName(HINSTANCE hLang, const PInfo*) {
    for (PAPERSOURCESLOT& s : PaperType) {
        if (s.NameResID) LoadStringW(hLang, s.NameResID, s.Name, kSourceNameChars);
    }
}

void GetPaperSourceName(const PInfo* info, INT index, LPWSTR out, INT size) {
    const PAPERSOURCESLOT* s = GetPaperSourceSlot(info, index);
    if (size / 2 <= 0) return;
    out[0] = 0;
    if (s) L_CopyName(out, size / 2, s->Name, 30);
}

void GetPaperTypeName(const PInfo* info, INT index, LPWSTR out, INT size) {
    const PAPERSOURCESLOT* s = GetPaperTypeSlot(info, index);
    if (size / 2 <= 0) return;
    out[0] = 0;
    if (s) L_CopyName(out, size / 2, s->Name, 30);
}

INT MargePaperToDuplex(const PInfo* info, INT paperID) {
    if (paperID > PAPERID_USER_FIRST) paperID = PAPERID_FREE;
    INT index = SearchPaper(info, paperID);
    // A paper outside the order is replaced by the default first, then bit 0x100 of its source
    // word decides. The default paper is the last resort and is returned without needing that bit.
    if (index < 0) paperID = GetDefaultPaperID(info);
    if (GetInternlPaperfSource(info, SearchPaper(info, paperID)) & 0x100) return paperID;
    return GetDefaultPaperID(info);
}

INT GetInternalResOption(const PInfo* info, INT quality, INT flag) {
    if (!info || quality < -4 || quality > -1) return -1;
    // Qualities -4 to -1 map to slots 0 to 3, so -3 reads slot 1. A slot may hold -1, which the
    // next check turns into the result -1.
    int row = info->QualityType[quality + 4];
    if (row < 0 || row >= int(QualityTBL.size())) return -1;
    if ((info->dwPrinterType & PRTYPE_True1200) && quality == -3 && flag) return 32;
    return QualityTBL[size_t(row)].ResOption;
}

namespace {
// Page size (300-dpi units) of a paper for the poster direction.
void L_PosterPage(const ZXDEVMODE* dm, const PInfo* info, INT paper, int& w, int& l) {
    if (IsFreePaperID(paper) || SearchPaper(info, paper) == -2) {
        // Converts tenths of a millimetre to 300-dpi units, with 127 added for rounding: 2100
        // gives 630127 / 254 = 2480.
        w = (dm->dm.dmPaperWidth * 300 + 127) / 254;
        l = (dm->dm.dmPaperLength * 300 + 127) / 254;
        return;
    }
    POINTS s{};
    GetInternlPaperPageSize(info, SearchPaper(info, paper), dm->dm.dmOrientation, &s);
    w = s.x;
    l = s.y;
}
}  // namespace

INT PosterPaperDirection(const ZXDEVMODE* dm, const PInfo* info) {
    const ZXPRIVATEDM& p = dm->dmPrivate;
    // With bit 0 clear nothing is computed, and bit 1 alone picks the direction.
    if (!(p.PosterFlags & 0x1)) return (p.PosterFlags & 0x2) ? 1 : 2;
    int w = 0, l = 0;
    L_PosterPage(dm, info, dm->dm.dmPaperSize, w, l);
    const bool portrait = dm->dm.dmOrientation == 1;
    // c and e keep the size of the document paper, because w and l may be overwritten by the
    // fit-to paper on the next line.
    const long long c = portrait ? w : l, e = portrait ? l : w;
    if (p.FitToFlags & 1) L_PosterPage(dm, info, p.FitToPaper, w, l);
    const long long f = (p.OverlapWidth * 300LL + 127) / 254, g = p.PosterColumns, h = p.PosterRows;
    // The sizes stay 0 when no paper row was found; returning here avoids a division by zero.
    if (c == 0 || e == 0) return 1;
    // Percentages by which the page can grow across and down the joined sheets, less their
    // overlaps; the next line does the same with the sheets turned. The smaller percentage limits
    // each layout. For 2480 x 3508 portrait on one column and two rows without overlap, upright
    // gives min(100, 200) = 100 and turned gives min(141, 141) = 141, so the result is 2.
    const long long r = (g * w - f * (g - 1)) * 100 / c, o = (h * l - f * (h - 1)) * 100 / e;
    const long long g2 = (g * l - f * (g - 1)) * 100 / c, h2 = (h * w - f * (h - 1)) * 100 / e;
    return std::min(r, o) < std::min(g2, h2) ? 2 : 1;
}

LPBYTE MyGetPrinterInfo(HANDLE hPrinter, DWORD level) {
#if defined(ZR_HAVE_GETPRINTERW)
    DWORD needed = 0;
    // This first call passes no buffer and serves to learn the size needed. The block returned
    // below is allocated with LocalAlloc, so the caller releases it with LocalFree; null means
    // failure.
    GetPrinterW(hPrinter, level, nullptr, 0, &needed);
    if (needed == 0) return nullptr;
    LPBYTE b = static_cast<LPBYTE>(LocalAlloc(LPTR, needed));
    if (b && !GetPrinterW(hPrinter, level, b, needed, &needed)) {
        LocalFree(b);
        b = nullptr;
    }
    return b;
#else
    // The spooler stand-in offers no printer information yet.
    (void)hPrinter;
    (void)level;
    return nullptr;
#endif
}
