// ZRTSTUI: a printer interface for the document-event tests. Its DrvDocumentEvent records in the
// engine's call log what it receives (lines starting "TU ") and, when scripted, answers an event
// with a failure or calls back into GDI on the same DC from inside it.
#include <map>
#include <string>

#include "zr/docevent.h"
#include "zr/gdi.h"
#include "zr/gditest.h"
#include "zrwin.h"

#define TU_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

enum Action { kNone, kFail, kAbort, kEscape, kReset, kCopies, kReplace };
std::map<int, int> gScript;  // event -> action
DEVMODEW gReplacement{};

void Rec(const std::string& s) { ZrGdiLogAdd(("TU " + s).c_str()); }

std::string Copies(const DEVMODEW* dm) { return dm ? std::to_string(dm->dmCopies) : "none"; }

std::string Narrow(LPCWSTR s) {
    std::string out;
    for (; s && *s; ++s) out += char(*s);
    return out;
}

}  // namespace

// action for event: 0 none, 1 answer DOCUMENTEVENT_FAILURE, 2 AbortDoc then failure, 3 ExtEscape
// 4321 with a 4-byte output, 4 ResetDC with 5 copies, 5 write 7 copies into the incoming
// DEVMODE, 6 answer a DEVMODE of 3 copies of its own. Event 0 clears the script.
TU_EXPORT void TestUiScript(int event, int action) {
    if (event == 0)
        gScript.clear();
    else
        gScript[event] = action;
}

TU_EXPORT int DrvDocumentEvent(HANDLE hPrinter, HDC hdc, int iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut) {
    std::string line = "event=" + std::to_string(iEsc) + " printer=" + (hPrinter ? "1" : "0") +
                       " hdc=" + (hdc ? "1" : "0") + " in=" + std::to_string(cbIn) + " out=" + std::to_string(cbOut);
    DEVMODEW* incoming = nullptr;
    switch (iEsc) {
        case DOCUMENTEVENT_CREATEDCPRE: {
            auto* pre = static_cast<DOCEVENT_CREATEDCPRE*>(pvIn);
            incoming = pre->pdm;
            line += " device=" + Narrow(pre->pszDevice) + " copies=" + Copies(incoming);
            break;
        }
        case DOCUMENTEVENT_CREATEDCPOST:
        case DOCUMENTEVENT_RESETDCPRE:
        case DOCUMENTEVENT_RESETDCPOST:
            incoming = *static_cast<DEVMODEW**>(pvIn);
            line += " copies=" + Copies(incoming);
            break;
        case DOCUMENTEVENT_STARTDOCPRE:
            line += " doc=" + Narrow((*static_cast<const DOCINFOW**>(pvIn))->lpszDocName);
            break;
        case DOCUMENTEVENT_STARTDOCPOST:
            line += " job=" + std::to_string(*static_cast<DWORD*>(pvIn));
            break;
        case DOCUMENTEVENT_ESCAPE:
            line += " esc=" + std::to_string(static_cast<DOCEVENT_ESCAPE*>(pvIn)->iEscape);
            break;
    }
    Rec(line);
    auto it = gScript.find(iEsc);
    if (it == gScript.end()) return DOCUMENTEVENT_SUCCESS;
    switch (it->second) {
        case kFail: return DOCUMENTEVENT_FAILURE;
        case kAbort:
            Rec("AbortDoc=" + std::to_string(AbortDoc(hdc)));
            return DOCUMENTEVENT_FAILURE;
        case kEscape: {
            char out[4] = {};
            Rec("ExtEscape=" + std::to_string(ExtEscape(hdc, 4321, 0, nullptr, sizeof out, out)));
            break;
        }
        case kReset: {
            DEVMODEW dm{};
            dm.dmSize = sizeof dm;
            dm.dmCopies = 5;
            gScript.erase(it);  // once: the reset sends events of its own
            Rec(std::string("ResetDC=") + (ResetDCW(hdc, &dm) == hdc ? "1" : "0"));
            break;
        }
        case kCopies:
            if (incoming) incoming->dmCopies = 7;
            break;
        case kReplace:
            gReplacement = DEVMODEW{};
            gReplacement.dmSize = sizeof gReplacement;
            gReplacement.dmCopies = 3;
            *static_cast<DEVMODEW**>(pvOut) = &gReplacement;
            break;
    }
    return DOCUMENTEVENT_SUCCESS;
}
