// The PJL frame of a job: document header, job settings before the first page and whenever a
// page needs other settings, and the trailer.
#pragma once

#include "mediadesc.h"
#include "pdev.h"

struct PAPERIDROW {
    SHORT paperId;
    LPCSTR pjlPaper;
};
extern const PAPERIDROW PaperIDTbl[];
extern const int PaperIDTblCount;

// Row of a paper id in PaperIDTbl (0, A4, when unknown) and whether it is a custom size.
DWORD PaperRowOf(SHORT paperId, DWORD* customSize);

BOOL WritePJL(PDEV* pdev, LPCSTR keyword, LPCSTR terminator, LPCSTR value);
void GetMediaSourceAndType(DWORD source, DWORD mediaType, BOOL manual, DWORD* outSource, DWORD* outPrinterSource,
                           LPCSTR* outPjlMediaType, LPCSTR* outPjlMediaWeight, LPCSTR* outMediaName, PDEV* pdev);
BOOL bRasDocHeader(PDEV* pdev);
BOOL PJL_Begin(PDEV* pdev, const MEDIADESC* media, INT firstPage);
BOOL PJL_Endjob(PDEV* pdev);

