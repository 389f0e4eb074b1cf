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

// Language and code page of the first translation of USER.EXE in the system directory;
// FALSE when unavailable.
BOOL GetSystemLanguageID(WORD* language, WORD* codePage);
