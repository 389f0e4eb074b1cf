// Classes, window words, the tree, focus, posted messages and timers, and the recorded calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zr/commdlg.h"
#include "zr/testuser.h"
#include "zr/user.h"
#include "zrwin.h"

namespace {

// Exercises windows through a class whose procedure writes what it receives to this shared log,
// and separately checks the calls recorded for a scripted user. The fixture registers the class
// and resets the user state before each test, and Make creates windows of that class. Tests send,
// post, move focus or destroy, then compare the log with the expected order. They destroy their
// windows before TearDown, because a class with live windows cannot be unregistered.
std::vector<std::string> gLog;

LRESULT LogProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CREATE: gLog.push_back("create"); return 0;
        case WM_DESTROY: gLog.push_back("destroy " + std::to_string(GetDlgCtrlID(h))); return 0;
        case WM_SETFOCUS: gLog.push_back("setfocus " + std::to_string(GetDlgCtrlID(h))); return 0;
        case WM_KILLFOCUS: gLog.push_back("killfocus " + std::to_string(GetDlgCtrlID(h))); return 0;
        case WM_TIMER: gLog.push_back("timer " + std::to_string(wp)); return 0;
        // Doubling the parameter gives the sender a result it can tell from the 0 of an
        // undelivered message.
        case WM_USER + 5: gLog.push_back("user " + std::to_string(wp)); return LRESULT(wp * 2);
        default: return DefWindowProcW(h, msg, wp, lp);
    }
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        gLog.clear();
        ZrClearUser();
        WNDCLASSW wc{};
        wc.lpfnWndProc = LogProc;
        // Room for two 8-byte window words, at offsets 0 and 8.
        wc.cbWndExtra = 16;
        wc.lpszClassName = u"ZrLogWindow";
        ASSERT_NE(RegisterClassW(&wc), 0);
    }
    void TearDown() override {
        UnregisterClassW(u"ZrLogWindow", nullptr);
        ZrClearUser();
    }
    // The id travels in the menu argument, which is the control id of a child window. It also sets
    // the position: id 2 lands at x 20, y 5.
    static HWND Make(HWND parent, int id) {
        return CreateWindowExW(0, u"ZrLogWindow", u"w", (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE, 10 * id, 5, 30, 20,
                               parent, reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
    }
};

TEST_F(WindowTest, ClassesWordsAndTree) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = LogProc;
    wc.lpszClassName = u"zrlogwindow";
    EXPECT_EQ(RegisterClassW(&wc), 0) << "class names match without case";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_ALREADY_EXISTS));
    ASSERT_TRUE(GetClassInfoW(nullptr, u"ZRLOGWINDOW", &wc));
    EXPECT_EQ(wc.cbWndExtra, 16);
    EXPECT_TRUE(GetClassInfoW(nullptr, u"button", &wc)) << "system classes exist from the start";

    HWND top = Make(nullptr, 0);
    HWND a = Make(top, 1), b = Make(top, 2);
    EXPECT_EQ(GetParent(a), top);
    EXPECT_EQ(GetDlgItem(top, 2), b);
    EXPECT_TRUE(IsChild(top, b));
    // The return value is the previous content, which is zero because extra bytes start cleared.
    EXPECT_EQ(SetWindowLongPtrW(a, 8, 0x1234), 0);
    EXPECT_EQ(GetWindowLongPtrW(a, 8), 0x1234);
    // Eight bytes from offset 9 would end at byte 16, one past the last valid byte, 15.
    EXPECT_EQ(GetWindowLongPtrW(a, 9), 0) << "past the extra bytes";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX));
    SetWindowLongPtrW(a, GWLP_USERDATA, 77);
    EXPECT_EQ(GetWindowLongPtrW(a, GWLP_USERDATA), 77);
    EXPECT_TRUE(UnregisterClassW(u"ZrLogWindow", nullptr) == FALSE) << "windows of the class still exist";

    // Children are expected in the order they were created.
    std::vector<HWND> seen;
    EnumChildWindows(top, [](HWND h, LPARAM p) { reinterpret_cast<std::vector<HWND>*>(p)->push_back(h); return TRUE; },
                     reinterpret_cast<LPARAM>(&seen));
    EXPECT_EQ(seen, (std::vector<HWND>{a, b}));

    // The parent sits at (0, 5) and the child at (20, 5) inside it, so (1, 1) becomes 1 + 20 + 0 =
    // 21 across and 1 + 5 + 5 = 11 down.
    POINT p{1, 1};
    ClientToScreen(b, &p);
    EXPECT_EQ(p.x, 21);
    EXPECT_EQ(p.y, 6 + 5);
    // SWP_NOMOVE makes the two zeros for the position ignored. The window has no border, so its
    // client width equals the new width of 50.
    SetWindowPos(b, nullptr, 0, 0, 50, 40, SWP_NOMOVE | SWP_NOZORDER);
    RECT rc;
    GetClientRect(b, &rc);
    EXPECT_EQ(rc.right, 50);
    EXPECT_EQ(SendMessageW(b, WM_USER + 5, 21, 0), 42);

    // Focus moves send kill then set; destroying takes children with it.
    gLog.clear();
    // The first move logs no killfocus, since no logging window had the focus before.
    SetFocus(a);
    SetFocus(b);
    EXPECT_EQ(gLog, (std::vector<std::string>{"setfocus 1", "killfocus 1", "setfocus 2"}));
    gLog.clear();
    EXPECT_TRUE(DestroyWindow(top));
    // The parent gets WM_DESTROY before its children, which follow in creation order.
    EXPECT_EQ(gLog, (std::vector<std::string>{"destroy 0", "destroy 1", "destroy 2"}));
    EXPECT_FALSE(IsWindow(b));
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(SendMessageW(b, WM_USER + 5, 1, 0), 0) << "a stale handle reaches nothing";
}

TEST_F(WindowTest, PostedMessagesAndTimers) {
    HWND w = Make(nullptr, 3);
    PostMessageW(w, WM_USER + 5, 1, 0);
    PostMessageW(w, WM_USER + 5, 2, 0);
    // Quit is reported only once the posted messages are taken, so both are dispatched before the
    // loop ends.
    PostQuitMessage(9);
    MSG m;
    std::vector<std::string> got;
    while (GetMessageW(&m, nullptr, 0, 0)) DispatchMessageW(&m);
    // GetMessageW returns 0 for WM_QUIT but still fills in the message, which is why it can be
    // examined after the loop.
    EXPECT_EQ(m.message, UINT(WM_QUIT));
    EXPECT_EQ(m.wParam, 9u);
    // The "create" line comes from Make, as the log was last cleared in SetUp.
    EXPECT_EQ(gLog, (std::vector<std::string>{"create", "user 1", "user 2"}));
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));

    gLog.clear();
    ZrSetClockSpeed(1000);
    EXPECT_EQ(SetTimer(w, 7, 1000, nullptr), 7u);
    ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
    DispatchMessageW(&m);
    EXPECT_EQ(gLog, std::vector<std::string>{"timer 7"});
    EXPECT_TRUE(KillTimer(w, 7));
    EXPECT_FALSE(KillTimer(w, 7));
    // Puts the clock speed back so a later test does not run with the changed one.
    ZrSetClockSpeed(1);
    DestroyWindow(w);
}

TEST_F(WindowTest, RecordedCallsAndScriptedAnswers) {
    // With no answer queued, the default button flag decides: the second button of OK and Cancel
    // is Cancel.
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL) << "the default button";
    EXPECT_EQ(MessageBoxW(nullptr, u"t", nullptr, MB_RETRYCANCEL), IDRETRY);
    // A queued answer goes to the next message box and is used up by it.
    ZrAnswerMessageBox(IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, u"q", nullptr, MB_YESNO), IDNO);
    MessageBeep(MB_ICONEXCLAMATION);
    WinHelpW(nullptr, u"C:\\HELP\\Z.HLP", HELP_CONTEXT, 5029);
    // ShellExecuteW reports success with a value above 32, not with a real instance handle.
    EXPECT_GT(INT_PTR(ShellExecuteW(nullptr, u"open", u"http://support", nullptr, nullptr, SW_SHOWNORMAL)), 32);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessW(u"C:\\SWATCH\\swatch.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    // This refusal is for the next call; the failed attempt is still expected in the recorded
    // calls below.
    ZrAnswerCreateProcess(false);
    EXPECT_FALSE(CreateProcessW(u"x.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));

    COLORREF custom[16] = {};
    CHOOSECOLORW cc{sizeof cc, nullptr, nullptr, RGB(1, 2, 3), custom, CC_RGBINIT | CC_FULLOPEN, 0, nullptr, nullptr};
    EXPECT_FALSE(ChooseColorW(&cc)) << "no answer: cancelled";
    ZrAnswerChooseColor(true, RGB(9, 8, 7));
    EXPECT_TRUE(ChooseColorW(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(9, 8, 7));

    LOGFONTW lf{};
    lstrcpyW(lf.lfFaceName, u"Arial");
    CHOOSEFONTW cf{};
    cf.lStructSize = sizeof cf;
    cf.lpLogFont = &lf;
    cf.Flags = CF_SCREENFONTS | CF_PRINTERFONTS | CF_INITTOLOGFONTSTRUCT | CF_TTONLY;
    LOGFONTW chosen{};
    lstrcpyW(chosen.lfFaceName, u"Courier New");
    chosen.lfWeight = 700;
    // The point size is in tenths, so 120 means 12 points.
    ZrAnswerChooseFont(true, chosen, 120);
    EXPECT_TRUE(ChooseFontW(&cf));
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"Courier New");
    EXPECT_EQ(cf.iPointSize, 120);

    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 11, u"First");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, 12, u"Second");
    EXPECT_EQ(GetMenuItemCount(menu), 3);
    ZrAnswerMenu(12);
    // TPM_RETURNCMD makes the return value the chosen command id. The answer serves one call, so
    // the same menu returns 0 the next time.
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 5, 6, 0, nullptr, nullptr), 12);
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 5, 6, 0, nullptr, nullptr), 0) << "dismissed";
    DestroyMenu(menu);

    std::vector<std::string> order;
    // Building and destroying the menu leaves no entry; the expected list holds a line for each
    // dialog, launch, beep, help or menu display, failed ones included.
    for (const ZrUserCall& c : ZrUserCalls()) order.push_back(c.function);
    EXPECT_EQ(order, (std::vector<std::string>{"MessageBoxW", "MessageBoxW", "MessageBoxW", "MessageBeep", "WinHelpW",
                                               "ShellExecuteW", "CreateProcessW", "CreateProcessW", "ChooseColorW",
                                               "ChooseColorW", "ChooseFontW", "TrackPopupMenu", "TrackPopupMenu"}));
    auto help = ZrUserCallsOf("WinHelpW");
    EXPECT_EQ(help[0].text, u"C:\\HELP\\Z.HLP");
    EXPECT_EQ(help[0].flags, HELP_CONTEXT);
    EXPECT_EQ(help[0].data, 5029u);
    EXPECT_EQ(ZrUserCallsOf("CreateProcessW")[0].text, u"C:\\SWATCH\\swatch.exe");
    // Each item adds its text and a line break, and the separator adds just the line break, hence
    // the empty line in the middle.
    EXPECT_EQ(ZrUserCallsOf("TrackPopupMenu")[0].text, u"First\n\nSecond\n");
}

}  // namespace

namespace {

TEST_F(WindowTest, TopLevelSearchBroadcastAndRectangles) {
    HWND a = Make(nullptr, 0);
    SetWindowTextW(a, u"Z3820 - Printing");
    HWND b = Make(nullptr, 0);
    HWND kid = Make(a, 4);
    // Both the class name and the title are matched without regard to case.
    EXPECT_EQ(FindWindowW(u"zrlogwindow", u"z3820 - printing"), a);
    EXPECT_EQ(FindWindowW(nullptr, u"nothing"), nullptr);
    EXPECT_EQ(GetWindow(a, GW_CHILD), kid);
    EXPECT_EQ(GetWindow(kid, GW_HWNDNEXT), nullptr);
    std::vector<HWND> tops;
    EnumWindows([](HWND h, LPARAM p) { reinterpret_cast<std::vector<HWND>*>(p)->push_back(h); return TRUE; },
                reinterpret_cast<LPARAM>(&tops));
    // Looks for membership rather than an exact list, so other top-level windows do not disturb
    // the check.
    EXPECT_NE(std::find(tops.begin(), tops.end(), a), tops.end());
    EXPECT_EQ(std::find(tops.begin(), tops.end(), kid), tops.end()) << "children are not top-level";
    gLog.clear();
    SendMessageW(HWND_BROADCAST, WM_USER + 5, 3, 0);
    EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "user 3"), 2) << "both top-level windows, not the child";
    DestroyWindow(a);
    DestroyWindow(b);

    struct Case {
        int a, b, c, want;
    };
    // Halves round away from zero: 10*3/2 is 15, -30/4 is -7.5 and gives -8, 7/2 gives 4 and -7/2
    // gives -4. A zero divisor gives -1, and so does 0x40000000*4, whose result does not fit in 32
    // bits.
    for (const Case& c : {Case{10, 3, 2, 15}, Case{-10, 3, 4, -8}, Case{7, 1, 2, 4}, Case{-7, 1, 2, -4},
                          Case{5, 5, 0, -1}, Case{0x40000000, 4, 1, -1}}) {
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
    }
    RECT r1{0, 0, 10, 10}, r2{5, 5, 20, 8}, out{};
    EXPECT_TRUE(IntersectRect(&out, &r1, &r2));
    // The overlap takes the larger left and top (5, 5) and the smaller right and bottom (10, 8).
    EXPECT_TRUE(EqualRect(&out, &(const RECT&)RECT{5, 5, 10, 8}));
    RECT far{30, 30, 40, 40};
    EXPECT_FALSE(IntersectRect(&out, &r1, &far));
    // A failed intersection also empties the output, replacing the rectangle left by the previous
    // call.
    EXPECT_TRUE(IsRectEmpty(&out));
    UnionRect(&out, &r1, &far);
    // The union spans both rectangles and the gap between them, from (0, 0) to (40, 40).
    EXPECT_EQ(out.right, 40);
    InflateRect(&r1, 2, 1);
    // Inflating by 2 moves the left edge out from 0 to -2.
    EXPECT_EQ(r1.left, -2);
    EXPECT_FALSE(PtInRect(&r2, POINT{20, 6})) << "right edge is outside";
}

}  // namespace
