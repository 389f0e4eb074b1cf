// Document and page control of the plane path, and the page framing both paths share.
#pragma once

#include "mediadesc.h"
#include "pdev.h"

BOOL RasStartDoc2(PDEV* pdev, LPCWSTR docName);
BOOL RasStartPage2(PDEV* pdev);
BOOL RasSendPage2(SURFOBJ* pso, PDEV* pdev);
BOOL RasMySendPage2(SURFOBJ* pso, PDEV* pdev);
BOOL RasWritePage2(PDEV* pdev);
BOOL RasEndDoc2(SURFOBJ* pso, PDEV* pdev);
void CheckCMYKBlackAndCMYBitOFF(PDEV* pdev, BYTE* c, BYTE* m, BYTE* y, BYTE* k, DWORD count);
BOOL bRasOutputHeader(PDEV* pdev, INT firstPage);
BOOL bRasPageEnd(PDEV* pdev);
BOOL bRasDocEnd(PDEV* pdev);
BOOL WriteResetPrinter(PDEV* pdev);
void FreeStripeBuffers(PDEV* pdev);
// Frees the output buffer, the stripe buffers and the row buffers of a document.
void FreeDocumentBuffers(PDEV* pdev);
// Logical pages a sheet holds (columns x rows, at least 1).
ULONG NupCells(const PDEV* pdev);

// Pieces both paths share. StartDocument is RasStartDoc2 with the banding path's buffers when
// asked (stripe buffers also when compressing, the two row buffers); LogicalPageStart is the
// first-page and N-up bookkeeping of a page start; WriteDocHeaderIfPending writes the document
// header before the first page (its result says whether this is the job's first page, *ok
// turns FALSE on a failed write); WriteSheetPlanes writes the page planes as stripes and ends
// the page; FinishDocument writes the trailer and frees the document.
BOOL StartDocument(PDEV* pdev, LPCWSTR docName, bool banding);
void LogicalPageStart(PDEV* pdev);
INT WriteDocHeaderIfPending(PDEV* pdev, BOOL* ok);
BOOL WriteSheetPlanes(PDEV* pdev);
BOOL FinishDocument(PDEV* pdev);
// Sends the stripe collected in the stripe buffers (padded to 256 lines with their zero lines)
// and counts it; beyond the declared page height it only clears them.
BOOL WriteHeldStripe(PDEV* pdev);

// The work of the document and page DDI entries: the job id, then the path's member.
BOOL DrvStartDocImpl(SURFOBJ* pso, LPWSTR docName, DWORD jobId);
BOOL DrvStartPageImpl(SURFOBJ* pso);
BOOL DrvSendPageImpl(SURFOBJ* pso);
BOOL DrvEndDocImpl(SURFOBJ* pso, FLONG fl);

// The banding path's members.
BOOL RasStartDoc(PDEV* pdev, LPCWSTR docName);
BOOL RasStartPage(PDEV* pdev);
BOOL RasSendPage(SURFOBJ* pso, PDEV* pdev);
BOOL RasEndDoc(SURFOBJ* pso, PDEV* pdev);
BOOL RasMySendPage(SURFOBJ* pso, PDEV* pdev);
BOOL RasWritePage(SURFOBJ* pso, PDEV* pdev, BOOL final);
BOOL RasStartBanding(SURFOBJ* pso, PDEV* pdev, POINTL* origin);
BOOL RasNextBand(SURFOBJ* pso, PDEV* pdev, POINTL* origin);
void InitBandPos(PDEV* pdev, POINTL* origin);
BOOL ColMakeBmpToOutputBuffer(PDEV* pdev, SURFOBJ* band);
BOOL ColMakeBmpToPlaneBuffer(PDEV* pdev, SURFOBJ* band, BOOL* final);
BOOL bRasPageEnd_Banding(PDEV* pdev);
