// The document events GDI sends the printer interface around the steps of printing on a DC:
// they track each DC's DEVMODE, ask for the job name at print time, warn about the PC
// environment and hand the renderer the job information and colour data.
#include <cstddef>
#include <cstring>

#include "docevent.h"
#include "entrylock.h"
#include "jobinfo.h"
#include "langbind.h"
#include "printerevents.h"
#include "sheetcontext.h"
#include "zr/docevent.h"
#include "zr/gdi.h"
#include "zr/model/cache.h"
#include "zr/model/lookups.h"
#include "zr/model/merge.h"
#include "zr/model/services.h"
#include "zr/qelescape.h"
#include "zr/lmhost.h"
#include "zr/spooler.h"
#include "zr/sysparams.h"
#include "zr/user.h"
#include "zr/commctl.h"

namespace {

constexpr DWORD kAskJobName = 0x1;        // job option: ask for the job name when printing
constexpr INT kJobNameChars = 16;         // what the job-name dialog lets the user enter
constexpr INT kUserPaper = -2;

// The bytes a DEVMODE says it holds.
DWORD L_Extent(const DEVMODEW* dm) { return DWORD(dm->dmSize) + dm->dmDriverExtra; }

// Only a whole DEVMODE of this driver has the private fields the events write into.
bool L_Whole(const DEVMODEW* dm) { return L_Extent(dm) >= sizeof(ZXDEVMODE); }

// A zero-filled copy of at most a whole DEVMODE of this driver: what the application handed in
// stays readable after the remembered DEVMODE (which it may be) is rebuilt.
void L_Snapshot(const DEVMODEW* dm, ZXDEVMODE* out) {
    std::memset(out, 0, sizeof *out);
    DWORD n = L_Extent(dm);
    if (n > sizeof *out) n = sizeof *out;
    std::memcpy(out, dm, n);
}

bool L_ProofCopies(const ZXDEVMODE& d) {
    return ((d.dmPrivate.FlagWord & FW_AP_Collate) || d.dm.dmCollate != 1) && d.dm.dmCopies > 1;
}

bool L_JobNameDue(const ZXDEVMODE& d) {
    if (!(d.dmPrivate.JobOptions & kAskJobName)) return false;
    return d.dmPrivate.JobType == 2 || (d.dmPrivate.JobType == 1 && L_ProofCopies(d));
}

void L_MergeInto(HANDLE hPrinter, const DEVMODEW* dm) {
    MergeEnvironment(&gDocEvent.dmMerge, dm);
    GetDeviceOption(hPrinter, &gDocEvent.dmMerge);
}

// The job-name dialog, then the DC reset with its answer.
void L_AskJobName(HDC hdc, DWORD shownBit) {
    DisplayJobNameDialog(hdc, &gDocEvent.dmMerge, gDocEvent.bJobNameReload);
    ResetDCW(hdc, &gDocEvent.dmMerge.dm);
    gDocEvent.dwDisplayJobDlg |= shownBit;
    gDocEvent.bJobName = 1;
    gDocEvent.bJobNameReload = 1;
}

void L_CreateOrResetPre(HANDLE hPrinter, const PRINTER_INFO_2W* printer, DEVMODEW* incoming, bool reset) {
    const bool whole = L_Whole(incoming);
    auto* in = reinterpret_cast<ZXDEVMODE*>(incoming);
    // Installed options land on private fields: an application DEVMODE of another size has none.
    if (whole) GetDeviceOption(hPrinter, in);
    if (!printer->pPrinterName) return;
    gDocEvent.bDisplayDialog = 0;
    if (gDocEvent.bJobName == 1) {
        if (whole) std::memcpy(in->dmPrivate.JobName, gDocEvent.dmMerge.dmPrivate.JobName,
                               sizeof in->dmPrivate.JobName + sizeof in->dmPrivate.JobName2);
    } else if (gDocEvent.bJobNameReload == 1) {
        gDocEvent.bJobNameReload = 0;
    }
    ZXDEVMODE snap;
    L_Snapshot(incoming, &snap);
    const DWORD dlg = gDocEvent.dwDisplayJobDlg;
    if (reset && (dlg & JOBDLG_DOC_STARTED) && !(dlg & (JOBDLG_SHOWN_AT_START | JOBDLG_SHOWN_AT_RESET)) &&
        snap.dm.dmCopies != gDocEvent.dmMerge.dm.dmCopies && snap.dmPrivate.JobType == 1 &&
        ((snap.dmPrivate.FlagWord & FW_AP_Collate) || snap.dm.dmCollate != 1) &&
        (snap.dmPrivate.JobOptions & kAskJobName))
        gDocEvent.bDisplayDialog = 1;
    // The incoming DEVMODE may be the remembered one itself (the dialog's own reset): it is
    // merged from the snapshot, not from the defaults written over it.
    ZXDEVMODE defaults;
    SetDefaultZXDEVMODE(&defaults, printer->pPrinterName, hPrinter);
    gDocEvent.dmMerge = defaults;
    L_MergeInto(hPrinter, &snap.dm);
    if (gDocEvent.bCheckPP == 1) {
        SetupCustomPrintProcessor_V3(printer);
        gDocEvent.bCheckPP = 0;
    }
    ZXDEVMODE& m = gDocEvent.dmMerge;
    if (m.dm.dmPaperSize >= 276 && printer->pDriverName) {
        const PInfo* info = GetPrinterInfo(printer->pDriverName);
        if (info && SearchPaper(info, m.dm.dmPaperSize) == kUserPaper && m.dm.dmSize == incoming->dmSize) {
            incoming->dmPaperLength = m.dm.dmPaperLength;
            incoming->dmPaperWidth = m.dm.dmPaperWidth;
            if (m.dm.dmDriverExtra == incoming->dmDriverExtra && whole) {
                in->dmPrivate.FreeWidth = m.dmPrivate.FreeWidth;
                in->dmPrivate.FreeLength = m.dmPrivate.FreeLength;
            }
        }
    }
}

void L_CreateOrResetPost(HANDLE hPrinter, HDC hdc, const DEVMODEW* made, bool reset) {
    if (made) L_MergeInto(hPrinter, made);
    if (!reset) {
        if (!CheckHDC_DEVMODE(hdc, &gDocEvent.lpHDC_DM)) CreateHDC_DEVMODE(hdc, &gDocEvent.dmMerge, &gDocEvent.lpHDC_DM);
        return;
    }
    ResetHDC_DEVMODE(hdc, &gDocEvent.dmMerge, &gDocEvent.lpHDC_DM);
    if (gDocEvent.bDisplayDialog == 1) {
        L_AskJobName(hdc, JOBDLG_SHOWN_AT_RESET);
        gDocEvent.bDisplayDialog = 0;
    }
}

// The renderer's job id; the escape's answer in *answer.
DWORD L_RendererJobId(HDC hdc, INT* answer) {
    DWORD id = 0;
    *answer = ExtEscape(hdc, ESC_QEL_JOBID, 0, nullptr, sizeof id, reinterpret_cast<LPSTR>(&id));
    return id;
}

void L_SendColour(HANDLE hPrinter, HDC hdc, const PRINTER_INFO_2W* printer, HDC_DEVMODE* r, DWORD id) {
    r->success = SendColorModuleHandle(hPrinter, hdc, printer, &r->devmode, id) ? 1 : 0;
}

void L_StartDocPost(HANDLE hPrinter, HDC hdc, const PRINTER_INFO_2W* printer, DWORD spoolerJob) {
    HDC_DEVMODE* r = CheckHDC_DEVMODE(hdc, &gDocEvent.lpHDC_DM);
    if (r) gDocEvent.dmMerge = r->devmode;
    if (L_JobNameDue(gDocEvent.dmMerge)) L_AskJobName(hdc, JOBDLG_SHOWN_AT_START);
    gDocEvent.dwDisplayJobDlg |= JOBDLG_DOC_STARTED;
    if (gDocEvent.dmMerge.dmPrivate.EnvWarningDisplay) CheckPcEnv(&gDocEvent.dmMerge);
    // The dialog's reset may have replaced the record: look it up again.
    r = CheckHDC_DEVMODE(hdc, &gDocEvent.lpHDC_DM);
    INT answer = 0;
    const DWORD id = L_RendererJobId(hdc, &answer);
    if (answer <= 0 || id != spoolerJob) return;
    SendJobInfo(hPrinter, hdc, printer, r ? &r->devmode : &gDocEvent.dmMerge, id);
    ++gDocEvent.stPC2;
    if (r) {
        L_SendColour(hPrinter, hdc, printer, r, id);
        ++r->sends;
    }
}

INT L_StartPage(HANDLE hPrinter, HDC hdc, const PRINTER_INFO_2W* printer) {
    HDC_DEVMODE* r = CheckHDC_DEVMODE(hdc, &gDocEvent.lpHDC_DM);
    ZXDEVMODE page = r ? r->devmode : gDocEvent.dmMerge;
    // Only an id the renderer answered names a job to cancel.
    DWORD id = 0;
    bool known = false;
    if ((r ? r->sends : gDocEvent.stPC2) == 0) {
        INT answer = 0;
        const DWORD got = L_RendererJobId(hdc, &answer);
        if (answer > 0) {
            id = got;
            known = got != 0;
        }
        SendJobInfo(hPrinter, hdc, printer, &page, id);
        if (r) L_SendColour(hPrinter, hdc, printer, r, id);
    }
    ++gDocEvent.stPC2;
    if (!r) return DOCUMENTEVENT_SUCCESS;
    ++r->sends;
    if (r->success) return DOCUMENTEVENT_SUCCESS;
    AbortDoc(hdc);
    if (known) SetJobW(hPrinter, id, 0, nullptr, JOB_CONTROL_CANCEL);
    return DOCUMENTEVENT_FAILURE;
}

INT L_Dispatch(HANDLE hPrinter, HDC hdc, int event, ULONG cbIn, PVOID pvIn, const PRINTER_INFO_2W* printer) {
    switch (event) {
    case DOCUMENTEVENT_CREATEDCPRE: {
        if (!pvIn || cbIn < sizeof(DOCEVENT_CREATEDCPRE)) return 1;
        DEVMODEW* dm = static_cast<DOCEVENT_CREATEDCPRE*>(pvIn)->pdm;
        if (dm) L_CreateOrResetPre(hPrinter, printer, dm, false);
        return 1;
    }
    case DOCUMENTEVENT_RESETDCPRE:
        if (!pvIn || cbIn < sizeof(PDEVMODEW)) return 1;
        if (DEVMODEW* dm = *static_cast<PDEVMODEW*>(pvIn)) L_CreateOrResetPre(hPrinter, printer, dm, true);
        return 1;
    case DOCUMENTEVENT_CREATEDCPOST:
    case DOCUMENTEVENT_RESETDCPOST:
        if (!pvIn || cbIn < sizeof(PDEVMODEW)) return 1;
        L_CreateOrResetPost(hPrinter, hdc, *static_cast<PDEVMODEW*>(pvIn), event == DOCUMENTEVENT_RESETDCPOST);
        return 1;
    case DOCUMENTEVENT_STARTDOCPRE:
        if (HDC_DEVMODE* r = CheckHDC_DEVMODE(hdc, &gDocEvent.lpHDC_DM)) {
            r->sends = 0;
            r->success = 1;
        }
        gDocEvent.stPC2 = 0;
        return 1;
    case DOCUMENTEVENT_STARTDOCPOST:
        if (!pvIn || cbIn < sizeof(DWORD)) return 1;
        L_StartDocPost(hPrinter, hdc, printer, *static_cast<DWORD*>(pvIn));
        return 1;
    case DOCUMENTEVENT_STARTPAGE:
        return L_StartPage(hPrinter, hdc, printer);
    case DOCUMENTEVENT_ENDDOCPRE:
    case DOCUMENTEVENT_ABORTDOC:
        if (HDC_DEVMODE* r = CheckHDC_DEVMODE(hdc, &gDocEvent.lpHDC_DM)) r->sends = 0;
        gDocEvent.stPC2 = 0;
        gDocEvent.bJobName = 0;
        return 1;
    case DOCUMENTEVENT_DELETEDC:
        gDocEvent.bJobName = 0;
        gDocEvent.dwDisplayJobDlg = 0;
        DeleteHDC_DEVMODE(hdc, &gDocEvent.lpHDC_DM);
        return 1;
    default:
        return 1;
    }
}

}  // namespace

void DisplayJobNameDialog(HDC, ZXDEVMODE* dm, INT reload) {
    SHEETCONTEXT* context = NewSheetContext();
    if (!context) return;
    LANGLIBS libs{};
    BindLanguageLibraries(dm->dmPrivate.ModelName, &libs, nullptr, nullptr);
    dm->dmPrivate.JobOptions &= ~kAskJobName;
    context->editDevmode = *dm;
    context->pDevmode = &context->editDevmode;
    context->pPrivate = &context->editDevmode.dmPrivate;
    context->hStringLib = libs.strings;
    context->hResourceLib = libs.resources ? libs.resources : libs.strings;
    context->permission = 0;
    LOGFONTW font{};
    if (SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof font, &font, 0))
        context->hSheetFont = CreateFontIndirectW(&font);
    InitCommonControls();
    ZXPRIVATEDM& edit = context->editDevmode.dmPrivate;
    if (reload == 1) std::memcpy(edit.JobName, dm->dmPrivate.JobName2, sizeof edit.JobName);
    else std::memcpy(dm->dmPrivate.JobName2, dm->dmPrivate.JobName, sizeof edit.JobName);
    std::memset(dm->dmPrivate.JobName, 0, sizeof dm->dmPrivate.JobName);
    for (INT i = 0; i < kJobNameChars && edit.JobName[i]; ++i) dm->dmPrivate.JobName[i] = edit.JobName[i];
    if (context->hSheetFont) DeleteObject(context->hSheetFont);
    FreeLanguageLibraries(&libs);
    FreeSheetContext(context);
}

ZX_EXPORT int DrvDocumentEvent(HANDLE hPrinter, HDC hdc, int iEsc, ULONG cbIn, PVOID pvIn, ULONG, PVOID) {
    ZXEntryLock lock;
    auto* printer = reinterpret_cast<PRINTER_INFO_2W*>(MyGetPrinterInfo(hPrinter, 2));
    if (!printer) return 1;
    if (printer->pDriverName) GetBinaryFileData(printer->pDriverName, nullptr);
    const INT result = L_Dispatch(hPrinter, hdc, iEsc, cbIn, pvIn, printer);
    LocalFree(printer);
    return result;
}
