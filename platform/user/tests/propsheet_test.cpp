// A driver's sheet entry run by the common property-sheet host: reasons, page notifications,
// page callbacks and results, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../tests/testdlg_ids.h"
#include "zr/propsheet.h"
#include "zr/testuser.h"
#include "zrwin.h"

namespace {

// Runs a two-page driver sheet through ZrRunPropSheetUI and checks the order of what its parts
// receive. SheetEntry, PageProc and PageCallback append short lines to this shared log, while a
// script registered with ZrOnDialog under the sheet's title plays the user. The tests then compare
// the log, the driver's state and the returned run record. SetUp has to load the template module
// first, because SheetEntry puts its handle into each page.
std::vector<std::string> gLog;
// Module with the page templates, loaded for each test and freed in TearDown after the sheet has
// closed.
HMODULE gRes;
// While set, page 1 refuses to lose activation as long as its name field is empty. SetUp clears it
// so the refusal does not carry into the next test.
bool gRefuseEmptyName;

std::string Notification(UINT code) {
    switch (code) {
        case PSN_SETACTIVE: return "SETACTIVE";
        case PSN_KILLACTIVE: return "KILLACTIVE";
        case PSN_APPLY: return "APPLY";
        case PSN_RESET: return "RESET";
        case PSN_HELP: return "HELP";
        case PSN_QUERYCANCEL: return "QUERYCANCEL";
        // Notification codes are negative numbers kept in a UINT; the cast prints an unlisted one
        // as a small negative number instead of a value near four billion.
        default: return std::to_string(int(code));
    }
}

// The page procedure of both pages; the page's number is its PROPSHEETPAGE parameter.
INT_PTR PageProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG: {
            auto* psp = reinterpret_cast<PROPSHEETPAGEW*>(lp);
            // The page structure arrives only with WM_INITDIALOG, so the number is stored in the
            // window for the later messages that log it.
            SetWindowLongPtrW(h, DWLP_USER, psp->lParam);
            gLog.push_back("page" + std::to_string(psp->lParam) + " INITDIALOG");
            return TRUE;
        }
        case WM_CHILDACTIVATE:
            gLog.push_back("page" + std::to_string(GetWindowLongPtrW(h, DWLP_USER)) + " CHILDACTIVATE");
            return FALSE;
        case WM_COMMAND:
            // Tells the sheet that this page has unsaved changes, which would normally enable its
            // Apply button.
            if (LOWORD(wp) == IDC_CHECK && HIWORD(wp) == BN_CLICKED) SendMessageW(GetParent(h), PSM_CHANGED, WPARAM(h), 0);
            return TRUE;
        case WM_NOTIFY: {
            auto* n = reinterpret_cast<PSHNOTIFY*>(lp);
            LONG_PTR page = GetWindowLongPtrW(h, DWLP_USER);
            std::string s = "page" + std::to_string(page) + " " + Notification(n->hdr.code);
            // The lParam of PSN_APPLY is nonzero when OK was pressed and zero for Apply.
            if (n->hdr.code == PSN_APPLY) s += n->lParam ? " ok" : " apply";
            gLog.push_back(s);
            LONG_PTR result = 0;
            // TRUE as the result of PSN_KILLACTIVE keeps the page active, which blocks both a page
            // change and OK.
            if (n->hdr.code == PSN_KILLACTIVE && page == 1 && gRefuseEmptyName &&
                GetWindowTextLengthW(GetDlgItem(h, IDC_NAME)) == 0)
                result = TRUE;
            // The TRUE returned below only says the message was handled; the sheet reads the real
            // answer from DWLP_MSGRESULT. Writing 0 also replaces an earlier refusal.
            SetWindowLongPtrW(h, DWLP_MSGRESULT, result);
            return TRUE;
        }
        default: return FALSE;
    }
}

UINT PageCallback(HWND, UINT msg, PROPSHEETPAGEW* psp) {
    static const char* kNames[] = {"ADDREF", "RELEASE", "CREATE"};
    // The message value indexes the table directly (0 add reference, 1 release, 2 create), so a
    // further callback message would need its own name here.
    gLog.push_back("page" + std::to_string(psp->lParam) + " callback " + kNames[msg]);
    // Nonzero lets the page be created when the message is the create one.
    return 1;
}

// State of one test, handed to SheetEntry through lParamInit. A resultHandedIn of -1 means that no
// result arrived, since OK is 1 and cancel is 0.
struct Driver {
    bool failInit = false;
    LRESULT resultHandedIn = -1;
};

// A driver's sheet entry in the shape the printer interface has.
LONG SheetEntry(PPROPSHEETUI_INFO info, LPARAM lParam) {
    auto* d = reinterpret_cast<Driver*>(info->lParamInit);
    // Static, so the pointer placed in the header stays valid after the entry returns.
    static WCHAR title[] = u"Z3820 on LPT1";
    switch (info->Reason) {
        case PROPSHEETUI_REASON_INIT: {
            gLog.push_back("entry INIT");
            // Fails before a page is added, so no page callback can appear in the log.
            if (d->failInit) return -1;
            for (int i = 1; i <= 2; ++i) {
                PROPSHEETPAGEW p{};
                p.dwSize = sizeof p;
                p.dwFlags = PSP_USECALLBACK | PSP_HASHELP;
                p.hInstance = gRes;
                p.pszTemplate = MAKEINTRESOURCEW(i == 1 ? IDD_PAGE1 : IDD_PAGE2);
                p.pfnDlgProc = PageProc;
                p.lParam = i;
                p.pfnCallback = i == 1 ? PageCallback : nullptr;
                // Page 2 drops the flag along with the pointer, so the callback lines in the log
                // come from page 1 alone. It keeps PSP_HASHELP, which lets the Help button reach
                // it.
                if (i == 2) p.dwFlags &= ~PSP_USECALLBACK;
                HPROPSHEETPAGE h = CreatePropertySheetPageW(&p);
                info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE, LPARAM(h), 0);
            }
            return 1;
        }
        case PROPSHEETUI_REASON_GET_INFO_HEADER: {
            auto* header = reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lParam);
            header->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
            header->pTitle = title;
            header->IconID = 13;
            return 1;
        }
        case PROPSHEETUI_REASON_SET_RESULT:
            d->resultHandedIn = reinterpret_cast<PSETRESULT_INFO>(lParam)->Result;
            gLog.push_back("entry SET_RESULT " + std::to_string(d->resultHandedIn));
            return 1;
        case PROPSHEETUI_REASON_DESTROY:
            // The logged lParam tells the two endings apart: 1 after a sheet was run, 0 after a
            // failed INIT.
            gLog.push_back("entry DESTROY " + std::to_string(lParam));
            // Sets the driver's own result on its own handle. The call is nested in DESTROY, so
            // the run's events list CPSFUNC_SET_RESULT before DESTROY.
            info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_RESULT, LPARAM(info->hComPropSheet), 1);
            return 1;
        default: return -1;
    }
}

class PropSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        gRes = LoadLibraryW(u"ZRTSTDLG.DLL");
        ASSERT_NE(gRes, nullptr);
        gLog.clear();
        gRefuseEmptyName = false;
        // Drops scripts left by an earlier test; a leftover one with the same title would
        // otherwise drive this sheet.
        ZrClearUser();
    }
    void TearDown() override {
        ZrClearUser();
        FreeLibrary(gRes);
    }
};

TEST_F(PropSheetTest, OkThroughTwoPages) {
    Driver d;
    // The caption has to equal the title SheetEntry puts in the header, as that is how the script
    // is found.
    ZrOnDialog(u"Z3820 on LPT1", [](HWND sheet) {
        gLog.push_back("script");
        HWND first = ZrSheetPage(sheet, 0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(ZrSheetPage(sheet, 1), nullptr) << "a page is made when first shown";
        EXPECT_EQ(GetParent(first), sheet);
        EXPECT_NE(SendMessageW(sheet, WM_GETFONT, 0, 0), 0);
        // The click makes PageProc send PSM_CHANGED, so the disabled Apply below comes from
        // PSUIHDRF_NOAPPLYNOW and not from a lack of changes.
        EXPECT_TRUE(ZrClickItem(first, IDC_CHECK));
        EXPECT_FALSE(ZrSheetApplyEnabled(sheet)) << "no Apply button on this sheet";
        EXPECT_TRUE(ZrSheetSelect(sheet, 1));
        EXPECT_FALSE(IsWindowVisible(first));
        EXPECT_TRUE(ZrSheetButton(sheet, PSBTN_HELP));
        EXPECT_FALSE(ZrSheetButton(sheet, PSBTN_APPLYNOW));
        EXPECT_TRUE(ZrSheetButton(sheet, PSBTN_OK));
    });
    ZrPropSheetRun run = ZrRunPropSheetUI(SheetEntry, LPARAM(&d), nullptr);
    EXPECT_EQ(run.title, u"Z3820 on LPT1");
    EXPECT_EQ(run.headerFlags, PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE);
    EXPECT_EQ(run.iconId, 13u);
    EXPECT_EQ(run.pages, 2);
    EXPECT_EQ(run.sheetResult, CPSUI_OK);
    EXPECT_EQ(d.resultHandedIn, CPSUI_OK);
    EXPECT_EQ(run.driverResults, std::vector<LRESULT>{1});
    // OK asks the current page 2 for KILLACTIVE first and then sends APPLY to both pages in order.
    // Page 2 is initialised only when it is selected.
    const std::vector<std::string> want = {
        "entry INIT", "page1 callback ADDREF",
        "page1 callback CREATE", "page1 INITDIALOG", "page1 SETACTIVE", "page1 CHILDACTIVATE",
        "script",
        "page1 KILLACTIVE", "page2 INITDIALOG", "page2 SETACTIVE", "page2 CHILDACTIVATE",
        "page2 HELP",
        "page2 KILLACTIVE", "page1 APPLY ok", "page2 APPLY ok",
        "page1 callback RELEASE",
        "entry SET_RESULT 1", "entry DESTROY 1",
    };
    EXPECT_EQ(gLog, want);
    EXPECT_EQ(run.events, (std::vector<std::string>{"ADD_HPROPSHEETPAGE", "ADD_HPROPSHEETPAGE", "INIT 1",
                                                    "GET_INFO_HEADER 1", "sheet closed 1", "SET_RESULT 1",
                                                    "CPSFUNC_SET_RESULT 1", "DESTROY 1"}));
}

TEST_F(PropSheetTest, KillActiveKeepsThePageAndCancelResetsEveryMadePage) {
    Driver d;
    gRefuseEmptyName = true;
    ZrOnDialog(u"Z3820 on LPT1", [](HWND sheet) {
        EXPECT_FALSE(ZrSheetSelect(sheet, 1)) << "the first page keeps the focus while its name is empty";
        EXPECT_EQ(ZrSheetCurrent(sheet), 0);
        EXPECT_FALSE(ZrSheetButton(sheet, PSBTN_OK)) << "OK is refused the same way";
        EXPECT_TRUE(ZrTypeItem(ZrSheetPage(sheet, 0), IDC_NAME, u"n"));
        EXPECT_TRUE(ZrSheetSelect(sheet, 1));
        EXPECT_TRUE(ZrSheetButton(sheet, PSBTN_CANCEL));
    });
    ZrPropSheetRun run = ZrRunPropSheetUI(SheetEntry, LPARAM(&d), nullptr);
    EXPECT_EQ(run.sheetResult, CPSUI_CANCEL);
    EXPECT_EQ(d.resultHandedIn, CPSUI_CANCEL);
    const std::vector<std::string> tail = {"page1 KILLACTIVE", "page2 INITDIALOG", "page2 SETACTIVE",
                                           "page2 CHILDACTIVATE", "page2 QUERYCANCEL", "page1 RESET",
                                           "page2 RESET", "page1 callback RELEASE", "entry SET_RESULT 0",
                                           "entry DESTROY 1"};
    ASSERT_GE(gLog.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(gLog.end() - long(tail.size()), gLog.end()), tail);
    // One for the refused page change, one for the refused OK, and one for the change that
    // succeeds after a name is typed.
    EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "page1 KILLACTIVE"), 3);
}

TEST_F(PropSheetTest, ScriptThatLeavesTheSheetOpenCancelsIt) {
    Driver d;
    // No script is registered, so nothing presses a button on the sheet.
    ZrPropSheetRun run = ZrRunPropSheetUI(SheetEntry, LPARAM(&d), nullptr);
    EXPECT_EQ(run.sheetResult, CPSUI_CANCEL);
    EXPECT_NE(std::find(gLog.begin(), gLog.end(), "page1 RESET"), gLog.end());
}

TEST_F(PropSheetTest, FailedInitShowsNoSheetAndOnlyDestroyFollows) {
    Driver d;
    d.failInit = true;
    ZrPropSheetRun run = ZrRunPropSheetUI(SheetEntry, LPARAM(&d), nullptr);
    EXPECT_EQ(run.initResult, -1);
    EXPECT_EQ(gLog, (std::vector<std::string>{"entry INIT", "entry DESTROY 0"}));
    EXPECT_EQ(d.resultHandedIn, -1);
}

}  // namespace
