// Document events: the printer's interface (the config file of its driver) hears of every step
// of printing on the DC before or after GDI takes it. The interface may call back into GDI on the
// same DC from inside an event (escapes, AbortDoc, ResetDC), so no lock is held across a call.
#include <atomic>

#include "gdiint.h"
#include "zr/modules.h"

namespace zr::gdi {
namespace {
std::atomic<DWORD> gJobIdOffset{0};
}

void LoadDocEvents(Dc& dc, const std::u16string& configFile) {
    if (configFile.empty()) return;
    dc.uiModule = LoadLibraryW(reinterpret_cast<LPCWSTR>(configFile.c_str()));
    if (!dc.uiModule) return;
    dc.docEvent = ZrProc<PFN_DrvDocumentEvent>(GetProcAddress(dc.uiModule, "DrvDocumentEvent"));
    if (!dc.docEvent) {
        FreeLibrary(dc.uiModule);
        dc.uiModule = nullptr;
    }
}

void FreeDocEvents(Dc& dc) {
    if (dc.uiModule) FreeLibrary(dc.uiModule);
    dc.uiModule = nullptr;
    dc.docEvent = nullptr;
}

int DocEvent(Dc& dc, HDC hdc, int event, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut) {
    if (!dc.docEvent) return DOCUMENTEVENT_UNSUPPORTED;
    // The inputs may carry a DEVMODE with a job's PIN: the log names only the event, the sizes
    // and the plain numbers of an escape or a job start.
    std::string line = "DrvDocumentEvent event=" + std::to_string(event) + " in=" + std::to_string(cbIn) +
                       " out=" + std::to_string(cbOut);
    if (event == DOCUMENTEVENT_ESCAPE && pvIn) line += " esc=" + std::to_string(static_cast<DOCEVENT_ESCAPE*>(pvIn)->iEscape);
    if (event == DOCUMENTEVENT_STARTDOCPOST && pvIn) line += " job=" + std::to_string(*static_cast<DWORD*>(pvIn));
    Log(line);
    return dc.docEvent(dc.hPrinter, hdc, event, cbIn, pvIn, cbOut, pvOut);
}

DWORD RendererJobId(DWORD spoolerJob) { return spoolerJob + gJobIdOffset.load(); }

}  // namespace zr::gdi

ZRAPI void ZrGdiSetRendererJobIdOffset(DWORD offset) { zr::gdi::gJobIdOffset.store(offset); }
