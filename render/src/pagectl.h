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
