// The common property-sheet UI hosting a driver's sheet entry.
#include <algorithm>

#include "sheetint.h"
#include "zrwin.h"

namespace {

using namespace zr::user;

// The object behind the hComPropSheet handle. The driver's entry passes the handle back to
// HostCallback, which adds pages here and logs into run; both live on the stack of
// ZrRunPropSheetUI, so the handle is good only until that returns.
struct Host {
    ZrPropSheetRun* run;
    std::vector<HPROPSHEETPAGE> pages;
    int startPage = 0;
};

LONG_PTR HostCallback(HANDLE hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2) {
    auto* host = static_cast<Host*>(hComPropSheet);
    if (!host) return 0;
    switch (function) {
        case CPSFUNC_ADD_HPROPSHEETPAGE: {
            auto page = reinterpret_cast<HPROPSHEETPAGE>(lParam1);
            // Logged before the handle is checked, so refused requests show up in the events too.
            host->run->events.push_back("ADD_HPROPSHEETPAGE");
            if (!IsPage(page)) return 0;
            host->pages.push_back(page);
            // The new page count serves as the result: the first page gives 1, so success never
            // looks like the 0 of a refusal.
            return LONG_PTR(host->pages.size());
        }
        case CPSFUNC_ADD_PROPSHEETPAGEW: {
            host->run->events.push_back("ADD_PROPSHEETPAGEW");
            HPROPSHEETPAGE page = CreatePropertySheetPageW(reinterpret_cast<LPCPROPSHEETPAGEW>(lParam1));
            if (!page) return 0;
            host->pages.push_back(page);
            return LONG_PTR(host->pages.size());
        }
        case CPSFUNC_SET_RESULT:
            // The entry's own result goes to its parent, the host: recorded, never sent back.
            host->run->events.push_back("CPSFUNC_SET_RESULT " + std::to_string(lParam2));
            host->run->driverResults.push_back(LRESULT(lParam2));
            return 1;
        case CPSFUNC_GET_PAGECOUNT: return LONG_PTR(host->pages.size());
        case CPSFUNC_SET_HSTARTPAGE: {
            // The start page must have been added already. It is kept as an index, so naming the
            // third page stores 2.
            auto at = std::find(host->pages.begin(), host->pages.end(), reinterpret_cast<HPROPSHEETPAGE>(lParam1));
            if (at == host->pages.end()) return 0;
            host->startPage = int(at - host->pages.begin());
            return 1;
        }
        default:
            host->run->events.push_back("CPSFUNC " + std::to_string(function));
            return 0;
    }
}

}  // namespace

// Drives the entry through its life: INIT, then header, sheet and SET_RESULT if INIT succeeded,
// and DESTROY in either case. Each step's result goes into the returned run.
ZrPropSheetRun ZrRunPropSheetUI(PFNPROPSHEETUI entry, LPARAM lParamInit, HWND parent) {
    ZrPropSheetRun run;
    Host host{&run, {}, 0};
    PROPSHEETUI_INFO info{};
    info.cbSize = sizeof info;
    info.Version = PROPSHEETUI_INFO_VERSION;
    info.hComPropSheet = &host;
    info.pfnComPropSheet = HostCallback;
    info.lParamInit = lParamInit;

    info.Reason = PROPSHEETUI_REASON_INIT;
    run.initResult = entry(&info, 0);
    // Added after the entry returns, so the pages it adds during INIT are listed before the INIT
    // line.
    run.events.push_back("INIT " + std::to_string(run.initResult));
    // Zero and negative results both count as failure.
    bool initialised = run.initResult > 0;
    if (initialised) {
        PROPSHEETUI_INFO_HEADER header{};
        header.cbSize = sizeof header;
        header.hWndParent = parent;
        info.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
        run.headerResult = entry(&info, reinterpret_cast<LPARAM>(&header));
        run.events.push_back("GET_INFO_HEADER " + std::to_string(run.headerResult));
        run.headerFlags = header.Flags;
        run.title = header.pTitle ? header.pTitle : u"";
        run.headerInstance = header.hInst;
        run.iconId = header.IconID;
        // Counted before the sheet runs, since the list is emptied afterwards.
        run.pages = int(host.pages.size());
        if (!host.pages.empty()) {
            run.sheetResult = RunSheet(parent, run.title, host.pages, (header.Flags & PSUIHDRF_NOAPPLYNOW) != 0,
                                       host.startPage);
            // These pages have been handed to RunSheet, and clearing the list keeps the loop below
            // from destroying them again.
            host.pages.clear();
        }
        run.events.push_back("sheet closed " + std::to_string(run.sheetResult));
        SETRESULT_INFO result{sizeof(SETRESULT_INFO), 0, &host, run.sheetResult};
        info.Reason = PROPSHEETUI_REASON_SET_RESULT;
        // The sheet result is given twice, in info.Result and in the structure passed as lParam.
        info.Result = ULONG_PTR(run.sheetResult);
        run.setResultResult = entry(&info, reinterpret_cast<LPARAM>(&result));
        run.events.push_back("SET_RESULT " + std::to_string(run.setResultResult));
    }
    // Covers an entry that added pages and then failed INIT: no sheet took them over, so they are
    // destroyed here.
    for (HPROPSHEETPAGE p : host.pages) DestroyPropertySheetPage(p);
    info.Reason = PROPSHEETUI_REASON_DESTROY;
    // The second argument tells the entry whether its INIT had succeeded.
    run.destroyResult = entry(&info, initialised ? 1 : 0);
    run.events.push_back("DESTROY " + std::to_string(run.destroyResult));
    return run;
}
