// Look-ups on a model's printer information: where a paper, source or paper type stands in the
// model's orders, their ids, the free-size limits, quality and printer memory.
//
// An index outside its order stands for the order's default index, and every order entry is
// bounded by the table it indexes, so values from an INI or a cache never read out of bounds.
#pragma once

#include "zr/model/modelrecord.h"
#include "zr/model/tables.h"

INT SearchSource(const PInfo* info, UINT sourceID);
INT SearchPaperType(const PInfo* info, UINT paperTypeID);
// Index in the current paper order; -2 for a registered user-defined paper, else -1.
INT SearchPaper(const PInfo* info, INT paperID);
INT SearchMediatype(const PInfo* info, UINT mediaID);
INT GetMediatypeID(const PInfo* info, INT index);

// The paper table row at an index of the current paper order (the default for an index outside
// it), or null when the order is empty.
const PAPERINFO* GetInternlPaperRow(const PInfo* info, INT index);
INT GetInternlPaperID(const PInfo* info, INT index);
// The default paper's id and its size in 0.1 mm (one device unit longer for paper id 9).
INT GetDefaultPaperID(const PInfo* info);
void GetDefaultPaperSizeMM10(const PInfo* info, SHORT* width, SHORT* length);

INT GetDefaultSource(const PInfo* info);
INT GetSourceID(const PInfo* info, INT index);
INT GetSourceSourceID(const PInfo* info, INT index);
INT GetSourcePaperTypeID(const PInfo* info, INT index);

// The free-size limit block the model uses now (finisher limits on an A3 printer with a
// finisher installed).
const FREESIZELIMIT* GetFreePaperInfo(const PInfo* info);

INT GetDefaultQuality(const PInfo* info);
INT GetInternalDPI(const PInfo* info, INT quality);

INT ConvertPrintMemToID(INT memoryKB);
DWORD ConvertPrintMemToSizeTS41(const PInfo* info, INT ramOption, INT dpi);
inline DWORD ConvertPrintMemToSizeTS29(const PInfo* info, INT ramOption, INT dpi) {
    return ConvertPrintMemToSizeTS41(info, ramOption, dpi);
}
DWORD ConvertPrintMemToSize(const PInfo* info, INT ramOption, INT dpi);

// Entries at an index of the media-type, source and paper-type orders (the default entry for an
// index outside the order); null when the order is empty.
const MEDIATYPEENTRY* GetMediatypeEntry(const PInfo* info, INT index);
const PAPERSOURCESLOT* GetPaperSourceSlot(const PInfo* info, INT index);
const PAPERSOURCESLOT* GetPaperTypeSlot(const PInfo* info, INT index);
BOOL IsInPaperOrder(const PInfo* info, INT index);

// Where a paper may be fed from and what it is.
INT isEnvelope(const PInfo* info, INT paperID, INT flag);
INT GetInternlPaperType(const PInfo* info, INT index);
DWORD GetInternlPaperfSource(const PInfo* info, INT index);
// 1 and width, length (300 dpi units) of the row; 0 for an index outside the order.
INT GetInternlPaperSize(const PInfo* info, INT index, POINTS* out);
// Page size pair and margin pair of the row: portrait for orientation 1, else landscape.
void GetInternlPaperPageSize(const PInfo* info, INT index, INT orientation, POINTS* out);
void GetInternlPaperMargine(const PInfo* info, INT index, INT orientation, POINTS* out);
// The paper's id; its display name into out (size in bytes). A name that is a format gets the
// width and length (0.1 mm) as text and the unit text.
INT GetInternlPaperNameAndID(const PInfo* info, INT index, LPWSTR out, INT size, INT width, INT length);
INT GetInternlShortPaperNameAndID(HINSTANCE hLang, const PInfo* info, INT index, LPWSTR out, INT size);
void InitInternlPaperName(HINSTANCE hLang);

// Unit text of the paper names ("mm" until the language resources give string 700).
extern WCHAR szMM[32];
void InitPaperSourceName(HINSTANCE hLang, const PInfo* info);
void InitPaperTypeName(HINSTANCE hLang, const PInfo* info);
void GetPaperSourceName(const PInfo* info, INT index, LPWSTR out, INT size);
void GetPaperTypeName(const PInfo* info, INT index, LPWSTR out, INT size);

// The record's media type table (null without a record) and the fields of an order index.
const MEDIATYPEENTRY* GetMediatypeData(const PInfo* info);
DWORD GetMediatypeSource(const PInfo* info, INT index);
INT GetMediatypeResID(const PInfo* info, INT index);

// A paper usable for duplex printing: the paper itself when its row allows it, else the
// model's default paper.
INT MargePaperToDuplex(const PInfo* info, INT paperID);
// Resolution option of a quality index; -1 when the quality is not offered.
INT GetInternalResOption(const PInfo* info, INT quality, INT flag);
struct ZXDEVMODE;
// 1 (portrait tiling) or 2 (landscape tiling) of a poster.
INT PosterPaperDirection(const ZXDEVMODE* dm, const PInfo* info);

// The printer information of a level in a new block (LocalAlloc); null on failure.
LPBYTE MyGetPrinterInfo(HANDLE hPrinter, DWORD level);

// Language and code page of the first translation of USER.EXE in the system directory;
// FALSE when unavailable.
BOOL GetSystemLanguageID(WORD* language, WORD* codePage);
