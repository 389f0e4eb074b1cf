// Modal dialogs from compiled templates driven by the scripted user: notifications, control
// states and recorded calls, per control class and for a whole session with a nested dialog
// and a message box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../tests/testdlg_ids.h"
#include "zr/testing.h"
#include "zr/testuser.h"
#include "zr/user.h"
#include "zr/usergdi.h"
#include "zrwin.h"

namespace {

// Runs dialogs from the templates in ZRTSTDLG.DLL and checks what their procedures are told. The
// procedures append a short string per notification to the shared gLog, and tests compare it, in
// order, with an expected list. The fixture loads the module into gRes and clears the log and the
// scripted user around the tests. A modal dialog returns only once it has ended, so its script and
// message-box answers must be registered beforehand; table tests use a modeless dialog and drive
// its controls directly. The last tests cover painting to PNG, module resources and the keyboard.
std::vector<std::string> gLog;

// Formats a message as the expected lists spell it. A WM_VSCROLL with request 4 at position 5
// becomes "vscroll 4 5"; messages other than the four handled give an empty string.
std::string Code(UINT msg, WPARAM wp, LPARAM lp) {
    std::string id = std::to_string(LOWORD(wp));
    switch (msg) {
        case WM_COMMAND: return "cmd " + id + " " + std::to_string(HIWORD(wp));
        case WM_NOTIFY: {
            auto* h = reinterpret_cast<NMHDR*>(lp);
            // Notification codes are negative numbers held in an unsigned field; the cast prints
            // them signed, and the expected strings use the same cast.
            return "notify " + std::to_string(h->idFrom) + " " + std::to_string(int(h->code));
        }
        case WM_VSCROLL: return "vscroll " + std::to_string(LOWORD(wp)) + " " + std::to_string(SHORT(HIWORD(wp)));
        case WM_HSCROLL: return "hscroll " + std::to_string(LOWORD(wp)) + " " + std::to_string(SHORT(HIWORD(wp)));
        default: return "";
    }
}

// Builds the expected counterpart of a WM_COMMAND entry, so its format must stay identical to the
// one in Code.
std::string Cmd(int id, int code) { return "cmd " + std::to_string(id) + " " + std::to_string(code); }

HMODULE gRes;

INT_PTR NestedProc(HWND h, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_INITDIALOG) {
        SetDlgItemTextW(h, IDC_NAME, u"nested");
        return TRUE;
    }
    if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
        gLog.push_back("nested end " + std::to_string(LOWORD(wp)));
        // 77 differs from the button's id, so the caller can tell that the value given to
        // EndDialog came back and not the id of OK.
        EndDialog(h, LOWORD(wp) == IDOK ? 77 : IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

// The main dialog: fills its lists, logs every notification, opens the nested dialog from
// "More..." and asks with a message box before it ends with OK.
INT_PTR MainProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG: {
            // lp is the value passed when the dialog was created: 42 from RunMain, 1 from Open.
            gLog.push_back("init " + std::to_string(lp));
            // Added out of order on purpose: the tests expect the list sorted as Alpha, Beta,
            // Gamma.
            for (LPCWSTR s : {u"Beta", u"Alpha", u"Gamma"}) SendDlgItemMessageW(h, IDC_LIST, LB_ADDSTRING, 0, LPARAM(s));
            for (LPCWSTR s : {u"A4", u"Letter", u"Legal"}) SendDlgItemMessageW(h, IDC_COMBO, CB_ADDSTRING, 0, LPARAM(s));
            // Index 0 refers to the sorted combo, where A4 comes first.
            SendDlgItemMessageW(h, IDC_COMBO, CB_SETCURSEL, 0, 0);
            // The up-down control takes its maximum in the low word and minimum in the high word,
            // so this is 0 to 10.
            SendDlgItemMessageW(h, IDC_SPIN, UDM_SETRANGE, 0, MAKELPARAM(10, 0));
            // Also writes 5 into the buddy edit control, which puts an EN_UPDATE and EN_CHANGE
            // pair into the log.
            SendDlgItemMessageW(h, IDC_SPIN, UDM_SETPOS, 0, MAKELPARAM(5, 0));
            // The track bar has the opposite word order from the up-down control: low word
            // minimum, high word maximum, so 0 to 20.
            SendDlgItemMessageW(h, IDC_SLIDER, TBM_SETRANGE, TRUE, MAKELPARAM(0, 20));
            HWND view = GetDlgItem(h, IDC_VIEW);
            LVCOLUMNW col{LVCF_TEXT | LVCF_WIDTH, 0, 60, const_cast<LPWSTR>(u"Name"), 0, 0};
            SendMessageW(view, LVM_INSERTCOLUMNW, 0, LPARAM(&col));
            for (int i = 0; i < 3; ++i) {
                std::u16string t = u"item" + std::u16string(1, char16_t(u'0' + i));
                // The item borrows t's buffer, which lives until the synchronous send below has
                // returned. The last values set are the item data, 100 to 102.
                LVITEMW it{LVIF_TEXT | LVIF_PARAM, i, 0, 0, 0, t.data(), 0, 0, 100 + i, 0};
                SendMessageW(view, LVM_INSERTITEMW, 0, LPARAM(&it));
            }
            CheckRadioButton(h, IDC_RADIO1, IDC_RADIO3, IDC_RADIO1);
            SetDlgItemTextW(h, IDC_NAME, u"x");
            return TRUE;
        }
        case WM_MEASUREITEM: {
            auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
            // Arrives while the controls are being created, so it is logged ahead of the "init"
            // entry.
            gLog.push_back("measure " + std::to_string(mi->CtlID));
            mi->itemHeight = 18;
            return TRUE;
        }
        case WM_COMMAND:
            gLog.push_back(Code(msg, wp, lp));
            if (LOWORD(wp) == IDC_MORE && HIWORD(wp) == BN_CLICKED) {
                HRSRC r = FindResourceW(gRes, MAKEINTRESOURCEW(IDD_NESTED), RT_DIALOG);
                auto* t = static_cast<LPCDLGTEMPLATEW>(LockResource(LoadResource(gRes, r)));
                // Runs the nested dialog to its end inside this command handler. The entries after
                // it therefore show its result and whether this window was enabled again.
                INT_PTR got = DialogBoxIndirectParamW(gRes, t, h, NestedProc, 0);
                gLog.push_back("nested result " + std::to_string(got));
                gLog.push_back(std::string("owner enabled ") + (IsWindowEnabled(h) ? "yes" : "no"));
            }
            if (LOWORD(wp) == IDOK) {
                // Any answer but Yes leaves the dialog open, so a script can press OK a second
                // time.
                if (MessageBoxW(h, u"Save?", nullptr, MB_YESNO | MB_ICONWARNING) == IDYES) EndDialog(h, IDOK);
            }
            if (LOWORD(wp) == IDCANCEL) EndDialog(h, IDCANCEL);
            return TRUE;
        case WM_NOTIFY:
        case WM_VSCROLL:
        case WM_HSCROLL: gLog.push_back(Code(msg, wp, lp)); return TRUE;
        default: return FALSE;
    }
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        gRes = LoadLibraryW(u"ZRTSTDLG.DLL");
        // A fatal assertion, because the templates used by the tests come from this module.
        ASSERT_NE(gRes, nullptr);
        gLog.clear();
        ZrClearUser();
    }
    void TearDown() override {
        ZrClearUser();
        FreeLibrary(gRes);
    }
    static LPCDLGTEMPLATEW Template(int id) {
        HRSRC r = FindResourceW(gRes, MAKEINTRESOURCEW(id), RT_DIALOG);
        // The pointer refers to data inside the loaded module, so it is valid until TearDown frees
        // the library. A missing id gives null.
        return r ? static_cast<LPCDLGTEMPLATEW>(LockResource(LoadResource(gRes, r))) : nullptr;
    }
    static INT_PTR RunMain(ZrDialogScript script) {
        // Registered before the dialog starts, since the call below returns only after the dialog
        // has ended.
        ZrOnDialog(u"Main", std::move(script));
        return DialogBoxIndirectParamW(gRes, Template(IDD_MAIN), nullptr, MainProc, 42);
    }
    // Modeless main dialog for control tables.
    HWND Open() {
        HWND h = CreateDialogIndirectParamW(gRes, Template(IDD_MAIN), nullptr, MainProc, 1);
        ShowWindow(h, SW_SHOW);
        // Drops the entries made during creation, so a test sees just what its own actions cause.
        gLog.clear();
        return h;
    }
};

TEST_F(DialogTest, TemplateBuildsTheControlsWithTheirClassesTextsAndGeometry) {
    HWND h = Open();
    ASSERT_NE(h, nullptr);
    struct Case {
        int id;
        const char16_t* cls;
        const char16_t* text;
    };
    for (const Case& c : {Case{IDC_LABEL, u"Static", u"Name:"}, Case{IDC_NAME, u"Edit", u"x"},
                          Case{IDC_CHECK, u"Button", u"Check"}, Case{IDC_LIST, u"ListBox", u""},
                          Case{IDC_COMBO, u"ComboBox", u"A4"}, Case{IDC_SPIN, u"msctls_updown32", u""},
                          Case{IDC_VIEW, u"SysListView32", u""}, Case{IDOK, u"Button", u"OK"}}) {
        HWND ctl = GetDlgItem(h, c.id);
        ASSERT_NE(ctl, nullptr) << c.id;
        WCHAR buf[64];
        GetClassNameW(ctl, buf, 64);
        EXPECT_EQ(std::u16string(buf), c.cls);
        GetWindowTextW(ctl, buf, 64);
        EXPECT_EQ(std::u16string(buf), c.text);
        EXPECT_EQ(GetDlgCtrlID(ctl), c.id);
        EXPECT_EQ(GetParent(ctl), h);
        EXPECT_TRUE(GetWindowLongW(ctl, GWL_STYLE) & WS_CHILD);
    }
    // 8-point dialog units: x * 6 / 4, y * 13 / 8.
    RECT r;
    GetClientRect(h, &r);
    // The expected client size corresponds to 240 by 200 dialog units: 240 * 6 / 4 = 360 and 200 *
    // 13 / 8 = 325.
    EXPECT_EQ(r.right, 360);
    EXPECT_EQ(r.bottom, 325);
    GetWindowRect(GetDlgItem(h, IDOK), &r);
    RECT d;
    GetWindowRect(h, &d);
    EXPECT_EQ(r.left - d.left, 195);
    EXPECT_EQ(r.top - d.top, 293);
    POINT p{0, 0};
    MapWindowPoints(GetDlgItem(h, IDOK), h, &p, 1);
    // The same 195 as between the window rectangles above, so the client area starts at the
    // window's left edge.
    EXPECT_EQ(p.x, 195);
    // The low word holds the default button's id, the high word the flag that there is one.
    EXPECT_EQ(SendMessageW(h, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));
    EXPECT_NE(SendMessageW(h, WM_GETFONT, 0, 0), 0) << "the template's font";
    EXPECT_TRUE(DestroyWindow(h));
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(DialogTest, SessionWithNestedDialogAndMessageBox) {
    // Runs later, when the main script clicks the button that opens the nested dialog.
    ZrOnDialog(u"Nested", [](HWND n) {
        EXPECT_TRUE(ZrTypeItem(n, IDC_NAME, u"!"));
        EXPECT_TRUE(ZrClickItem(n, IDOK));
    });
    // Answers are used up in the order given: the first OK is met with No, the second with Yes.
    ZrAnswerMessageBox(IDNO);
    ZrAnswerMessageBox(IDYES);
    HWND seen = nullptr;
    // The script runs while the modal dialog is open, so the checks inside it see live controls.
    // Capturing locals by reference works because RunMain returns before they go out of scope.
    INT_PTR r = RunMain([&](HWND h) {
        seen = h;
        EXPECT_TRUE(IsWindowVisible(h));
        EXPECT_TRUE(ZrTypeItem(h, IDC_NAME, u"ab"));
        EXPECT_TRUE(ZrClickItem(h, IDC_CHECK));
        EXPECT_TRUE(ZrClickItem(h, IDC_RADIO2));
        // Indexes count in sorted order: 2 is Gamma in the list, and 1 in the combo below is
        // Legal.
        EXPECT_TRUE(ZrSelectItem(h, IDC_LIST, 2));
        EXPECT_TRUE(ZrSelectItem(h, IDC_COMBO, 1));
        EXPECT_TRUE(ZrClickItem(h, IDC_MORE));
        EXPECT_TRUE(ZrClickItem(h, IDOK));  // answered No: stays open
        EXPECT_TRUE(IsWindow(h));
        WCHAR t[16];
        GetDlgItemTextW(h, IDC_NAME, t, 16);
        EXPECT_EQ(std::u16string(t), u"ab") << "the first control got the focus with its text selected";
        EXPECT_EQ(IsDlgButtonChecked(h, IDC_CHECK), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(h, IDC_RADIO1), BST_UNCHECKED);
        EXPECT_EQ(IsDlgButtonChecked(h, IDC_RADIO2), BST_CHECKED);
        EXPECT_EQ(SendDlgItemMessageW(h, IDC_LIST, LB_GETCURSEL, 0, 0), 2);
        EXPECT_EQ(SendDlgItemMessageW(h, IDC_COMBO, CB_GETCURSEL, 0, 0), 1);
        // Typing sets the modify flag.
        EXPECT_TRUE(SendDlgItemMessageW(h, IDC_NAME, EM_GETMODIFY, 0, 0));
        EXPECT_TRUE(ZrClickItem(h, IDOK));  // answered Yes: ends
    });
    EXPECT_EQ(r, IDOK);
    EXPECT_FALSE(IsWindow(seen));
    // The list is sorted: Alpha, Beta, Gamma; the combo: A4, Legal, Letter.
    const std::vector<std::string> want = {
        "measure 1015",  // owner-drawn combo box, while the controls are made
        "init 42",
        Cmd(IDC_NUMBER, EN_UPDATE), Cmd(IDC_NUMBER, EN_CHANGE),     // the spin's buddy shows 5
        Cmd(IDC_NAME, EN_UPDATE), Cmd(IDC_NAME, EN_CHANGE),         // SetDlgItemText in init
        Cmd(IDC_NAME, EN_SETFOCUS),                                   // focus from the script's typing
        Cmd(IDC_NAME, EN_UPDATE), Cmd(IDC_NAME, EN_CHANGE),         // 'a'
        Cmd(IDC_NAME, EN_UPDATE), Cmd(IDC_NAME, EN_CHANGE),         // 'b'
        Cmd(IDC_NAME, EN_KILLFOCUS), Cmd(IDC_CHECK, BN_CLICKED),
        Cmd(IDC_RADIO2, BN_CLICKED),
        Cmd(IDC_LIST, LBN_SETFOCUS), Cmd(IDC_LIST, LBN_SELCHANGE),
        Cmd(IDC_LIST, LBN_KILLFOCUS), Cmd(IDC_COMBO, CBN_SETFOCUS),
        Cmd(IDC_COMBO, CBN_DROPDOWN), Cmd(IDC_COMBO, CBN_SELENDOK), Cmd(IDC_COMBO, CBN_CLOSEUP),
        Cmd(IDC_COMBO, CBN_SELCHANGE),
        Cmd(IDC_COMBO, CBN_KILLFOCUS), Cmd(IDC_MORE, BN_CLICKED),
        "nested end 1", "nested result 77", "owner enabled yes",
        Cmd(IDOK, BN_CLICKED), Cmd(IDOK, BN_CLICKED),
    };
    // Compares the whole log, so one extra, missing or reordered notification fails the test. Two
    // OK clicks stand next to each other at the end because the first was answered No.
    EXPECT_EQ(gLog, want);
    auto boxes = ZrUserCallsOf("MessageBoxW");
    // Must stop the test on a wrong count, because the lines below index both entries.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, u"Save?");
    EXPECT_EQ(boxes[0].flags, MB_YESNO | MB_ICONWARNING);
    EXPECT_EQ(boxes[0].result, IDNO);
    EXPECT_EQ(boxes[1].result, IDYES);
    // The message box was recorded with the main dialog as its owner.
    EXPECT_EQ(boxes[0].window, seen);
}

TEST_F(DialogTest, ScriptEndingWithoutEndDialogCancels) {
    EXPECT_EQ(RunMain([](HWND) {}), IDCANCEL);
    // Cancelled as by the Esc key; ending takes the focus from the edit control.
    EXPECT_EQ(std::vector<std::string>(gLog.end() - 2, gLog.end()),
              (std::vector<std::string>{Cmd(IDCANCEL, BN_CLICKED), Cmd(IDC_NAME, EN_KILLFOCUS)}));
    // No script at all: the same.
    ZrClearUser();
    // The log still holds the main dialog's entries, and the comparison below expects the nested
    // dialog's alone.
    gLog.clear();
    EXPECT_EQ(DialogBoxIndirectParamW(gRes, Template(IDD_NESTED), nullptr, NestedProc, 0), IDCANCEL);
    // The 2 is IDCANCEL: the cancellation reached the procedure as a command, which then ended the
    // dialog itself.
    EXPECT_EQ(gLog, std::vector<std::string>{"nested end 2"});
}

TEST_F(DialogTest, ButtonTable) {
    HWND h = Open();
    struct Case {
        int id;
        int clicks;
        UINT check;
        int notifications;
    };
    // Auto check boxes toggle, three-state ones cycle, radio buttons stay checked.
    for (const Case& c : {Case{IDC_CHECK, 1, BST_CHECKED, 1}, Case{IDC_CHECK, 2, BST_UNCHECKED, 2},
                          Case{IDC_CHECK3, 2, BST_INDETERMINATE, 2}, Case{IDC_CHECK3, 3, BST_UNCHECKED, 3},
                          Case{IDC_RADIO3, 2, BST_CHECKED, 2}, Case{IDOK, 1, BST_UNCHECKED, 1}}) {
        // Puts the button into a known state, so the click count alone decides the outcome. From
        // unchecked, a three-state box goes to checked, indeterminate and back to unchecked.
        CheckDlgButton(h, c.id, BST_UNCHECKED);
        gLog.clear();
        for (int i = 0; i < c.clicks; ++i) ZrClickItem(h, c.id);
        EXPECT_EQ(IsDlgButtonChecked(h, c.id), c.check) << c.id << " x" << c.clicks;
        // One notification per click, even for a radio button that is already checked and does not
        // change.
        EXPECT_EQ(std::count(gLog.begin(), gLog.end(), Cmd(c.id, BN_CLICKED)), c.notifications);
    }
    EXPECT_EQ(IsDlgButtonChecked(h, IDC_RADIO1), BST_UNCHECKED) << "the group's other buttons go off";
    // Programmatic checking notifies nobody; a disabled button takes no click.
    gLog.clear();
    CheckRadioButton(h, IDC_RADIO1, IDC_RADIO3, IDC_RADIO2);
    SendDlgItemMessageW(h, IDC_CHECK, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_TRUE(gLog.empty());
    EXPECT_EQ(IsDlgButtonChecked(h, IDC_RADIO3), BST_UNCHECKED);
    EnableWindow(GetDlgItem(h, IDC_CHECK), FALSE);
    EXPECT_FALSE(ZrClickItem(h, IDC_CHECK));
    // Still checked from the BM_SETCHECK above; the click on the disabled box changed nothing.
    EXPECT_EQ(IsDlgButtonChecked(h, IDC_CHECK), BST_CHECKED);
    // The default button follows DM_SETDEFID.
    SendMessageW(h, DM_SETDEFID, IDC_MORE, 0);
    EXPECT_EQ(LOWORD(SendMessageW(h, DM_GETDEFID, 0, 0)), IDC_MORE);
    // The button kind is a number in the low style bits, so it is masked out before comparing. The
    // default look has moved from OK to this button.
    EXPECT_EQ(GetWindowLongW(GetDlgItem(h, IDC_MORE), GWL_STYLE) & BS_TYPEMASK, LONG(BS_DEFPUSHBUTTON));
    EXPECT_EQ(GetWindowLongW(GetDlgItem(h, IDOK), GWL_STYLE) & BS_TYPEMASK, LONG(BS_PUSHBUTTON));
    DestroyWindow(h);
}

// Changes the edit text from inside its own EN_CHANGE. Only the text "first" triggers the change,
// so the inner EN_CHANGE, which sees "second", ends the recursion.
INT_PTR ReentrantProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COMMAND && LOWORD(wp) == IDC_NAME && HIWORD(wp) == EN_CHANGE) {
        // Logged before the text is set again, so the outer pair of entries comes ahead of the
        // inner pair.
        gLog.push_back(Code(msg, wp, lp));
        WCHAR t[32];
        GetDlgItemTextW(h, IDC_NAME, t, 32);
        if (std::u16string(t) == u"first") SetDlgItemTextW(h, IDC_NAME, u"second");
        return TRUE;
    }
    if (msg == WM_COMMAND) gLog.push_back(Code(msg, wp, lp));
    return msg == WM_INITDIALOG;
}

TEST_F(DialogTest, EditTable) {
    HWND h = CreateDialogIndirectParamW(gRes, Template(IDD_NESTED), nullptr, ReentrantProc, 0);
    ShowWindow(h, SW_SHOW);
    HWND e = GetDlgItem(h, IDC_NAME);
    gLog.clear();
    // Setting the text notifies, and a handler that sets it again nests its notifications.
    SetWindowTextW(e, u"first");
    EXPECT_EQ(gLog, (std::vector<std::string>{Cmd(IDC_NAME, EN_UPDATE), Cmd(IDC_NAME, EN_CHANGE),
                                              Cmd(IDC_NAME, EN_UPDATE), Cmd(IDC_NAME, EN_CHANGE)}));
    // Text set by the program leaves the modify flag clear, even when a handler set it again.
    EXPECT_FALSE(SendMessageW(e, EM_GETMODIFY, 0, 0));

    struct Case {
        const char16_t* start;
        LONG selA, selB;
        DWORD limit;
        const char16_t* typed;
        const char16_t* want;
    };
    // The selection 0, -1 covers the whole text, so "x" replaces "hello". With 1, 3 selected, one
    // backspace removes "el" and leaves "hlo". A limit of 4 lets "abc" take one more letter, and a
    // limit of 0 restricts none of these cases.
    for (const Case& c : {Case{u"hello", 5, 5, 0, u"!", u"hello!"}, Case{u"hello", 0, -1, 0, u"x", u"x"},
                          Case{u"hello", 1, 3, 0, u"\b", u"hlo"}, Case{u"hello", 5, 5, 0, u"\b\b", u"hel"},
                          Case{u"abc", 3, 3, 4, u"def", u"abcd"}, Case{u"", 0, 0, 0, u"\b", u""}}) {
        SetWindowTextW(e, c.start);
        // Set again for each case, or the limit of 4 would carry over to the next one.
        SendMessageW(e, EM_LIMITTEXT, c.limit, 0);
        // Follows the text change, because the positions refer to the new text.
        SendMessageW(e, EM_SETSEL, WPARAM(c.selA), LPARAM(c.selB));
        ZrType(e, c.typed);
        WCHAR t[32];
        GetWindowTextW(e, t, 32);
        EXPECT_EQ(std::u16string(t), c.want) << zr::test::Utf8(c.start);
    }
    DWORD a = 0, b = 0;
    SetWindowTextW(e, u"hello");
    SendMessageW(e, EM_SETSEL, 1, 4);
    // The end is the position after the last selected character, so 1 and 4 cover "ell".
    SendMessageW(e, EM_GETSEL, WPARAM(&a), LPARAM(&b));
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 4u);
    // A number field refuses letters with a beep.
    HWND main = Open();
    HWND num = GetDlgItem(main, IDC_NUMBER);
    SetWindowTextW(num, u"");
    // The digits are accepted and the letter is dropped, which leaves "12" and exactly one
    // recorded beep.
    ZrType(num, u"1a2");
    WCHAR t[8];
    GetWindowTextW(num, t, 8);
    EXPECT_EQ(std::u16string(t), u"12");
    EXPECT_EQ(ZrUserCallsOf("MessageBeep").size(), 1u);
    DestroyWindow(main);
    DestroyWindow(h);
}

TEST_F(DialogTest, ListAndComboTable) {
    HWND h = Open();
    HWND list = GetDlgItem(h, IDC_LIST), combo = GetDlgItem(h, IDC_COMBO);
    WCHAR t[16];
    struct Case {
        HWND ctl;
        UINT getText;
        int index;
        const char16_t* text;
    };
    for (const Case& c : {Case{list, LB_GETTEXT, 0, u"Alpha"}, Case{list, LB_GETTEXT, 2, u"Gamma"},
                          Case{combo, CB_GETLBTEXT, 1, u"Legal"}, Case{combo, CB_GETLBTEXT, 2, u"Letter"}}) {
        // The message returns the text's length without the terminator.
        EXPECT_EQ(SendMessageW(c.ctl, c.getText, WPARAM(c.index), LPARAM(t)), LRESULT(lstrlenW(c.text)));
        EXPECT_EQ(std::u16string(t), c.text);
    }
    EXPECT_EQ(SendMessageW(list, LB_GETTEXT, 9, LPARAM(t)), LB_ERR);
    // A start of -1 searches from the first item, and the comparison ignores case: "beta" finds
    // Beta at 1.
    EXPECT_EQ(SendMessageW(list, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(u"beta")), 1);
    // The search begins after item 1, so it tries Gamma and then comes round to Alpha at 0.
    EXPECT_EQ(SendMessageW(list, LB_FINDSTRING, 1, LPARAM(u"A")), 0) << "the search wraps";
    EXPECT_EQ(SendMessageW(combo, CB_FINDSTRING, WPARAM(-1), LPARAM(u"Le")), 1);
    // Programmatic selection is silent and shows in the combo's field; user selection notifies.
    SendMessageW(combo, CB_SETCURSEL, 2, 0);
    SendMessageW(list, LB_SETCURSEL, 1, 0);
    EXPECT_TRUE(gLog.empty());
    GetWindowTextW(combo, t, 16);
    EXPECT_EQ(std::u16string(t), u"Letter");
    // An index out of range fails and also clears the selection, as the next check shows.
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 7, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    // Deleting items moves the selection with them.
    SendMessageW(list, LB_DELETESTRING, 0, 0);
    // Beta was selected at 1; with Alpha gone it is still selected, now at 0.
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    SendMessageW(list, LB_SETITEMDATA, 1, 99);
    EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 1, 0), 99);
    // The list now holds Beta and Gamma. Index -1 appends, so "Aaa" lands at 2, although sorting
    // would put it first.
    EXPECT_EQ(SendMessageW(list, LB_INSERTSTRING, WPARAM(-1), LPARAM(u"Aaa")), 2) << "insert keeps the position";
    gLog.clear();
    ZrDoubleClick(list, 2);
    // Focus moves from the edit control to the list before the selection changes, and the double
    // click is reported last.
    EXPECT_EQ(gLog, (std::vector<std::string>{Cmd(IDC_NAME, EN_KILLFOCUS), Cmd(IDC_LIST, LBN_SETFOCUS),
                                              Cmd(IDC_LIST, LBN_SELCHANGE),
                                              Cmd(IDC_LIST, LBN_DBLCLK)}));
    EXPECT_FALSE(ZrSelect(list, 9));
    DestroyWindow(h);
}

TEST_F(DialogTest, UpDownTrackBarAndListView) {
    HWND h = Open();
    HWND spin = GetDlgItem(h, IDC_SPIN);
    EXPECT_EQ(SendMessageW(spin, UDM_GETBUDDY, 0, 0), LRESULT(GetDlgItem(h, IDC_NUMBER)));
    struct Case {
        int steps;
        int pos;
    };
    // The cases build on one another from the initial 5: 5 + 1 = 6, 6 - 3 = 3, then 3 + 20 stops
    // at 10 and 10 - 20 stops at 0.
    for (const Case& c : {Case{1, 6}, Case{-3, 3}, Case{20, 10}, Case{-20, 0}}) {
        ZrSpin(spin, c.steps);
        // The position is the low word, read as a signed 16-bit number.
        EXPECT_EQ(SHORT(LOWORD(SendMessageW(spin, UDM_GETPOS, 0, 0))), c.pos);
        EXPECT_EQ(GetDlgItemInt(h, IDC_NUMBER, nullptr, FALSE), UINT(c.pos)) << "the buddy shows it";
    }
    SendMessageW(spin, UDM_SETPOS, 0, MAKELPARAM(4, 0));
    gLog.clear();
    ZrSpin(spin, 1);
    // The owner hears of the step before it happens, then the buddy's text changes, then the
    // scroll messages follow: request 4 carries the new position 5 and request 8 ends the
    // scrolling.
    EXPECT_EQ(gLog, (std::vector<std::string>{"notify 1010 " + std::to_string(int(UDN_DELTAPOS)),
                                              Cmd(IDC_NUMBER, EN_UPDATE), Cmd(IDC_NUMBER, EN_CHANGE),
                                              "vscroll 4 5", "vscroll 8 5"}));

    gLog.clear();
    ZrSlide(GetDlgItem(h, IDC_SLIDER), 25);
    // The requested 25 stops at the range's maximum of 20, and the scroll messages below carry the
    // limited value.
    EXPECT_EQ(SendDlgItemMessageW(h, IDC_SLIDER, TBM_GETPOS, 0, 0), 20);
    EXPECT_EQ(gLog, (std::vector<std::string>{Cmd(IDC_NAME, EN_KILLFOCUS), "hscroll 5 20", "hscroll 4 20",
                                              "hscroll 8 0"}));

    HWND view = GetDlgItem(h, IDC_VIEW);
    gLog.clear();
    ZrListViewClick(view, 1, 0, true);
    auto n = [](UINT code) { return "notify 1012 " + std::to_string(int(code)); };
    // A double click in this list view reports the selection change first, then a click and then
    // the double click.
    EXPECT_EQ(gLog, (std::vector<std::string>{n(LVN_ITEMCHANGING), n(LVN_ITEMCHANGED), n(NM_CLICK), n(NM_DBLCLK)}));
    // Starting from -1 searches from the first row; the clicked row 1 is the selected one.
    EXPECT_EQ(SendMessageW(view, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 1);
    WCHAR t[16];
    LVITEMW it{};
    it.pszText = t;
    it.cchTextMax = 16;
    // Returns the number of characters copied, 5 for "item2".
    EXPECT_EQ(SendMessageW(view, LVM_GETITEMTEXTW, 2, LPARAM(&it)), 5);
    EXPECT_EQ(std::u16string(t), u"item2");
    LVITEMW sel{};
    sel.stateMask = LVIS_SELECTED;
    sel.state = LVIS_SELECTED;
    gLog.clear();
    SendMessageW(view, LVM_SETITEMSTATE, 0, LPARAM(&sel));
    // Row 1 was selected by the click; selecting row 0 took its selection away, so the count stays
    // at 1.
    EXPECT_EQ(SendMessageW(view, LVM_GETSELECTEDCOUNT, 0, 0), 1) << "single selection";
    EXPECT_TRUE(gLog.empty());
    DestroyWindow(h);
}

TEST_F(DialogTest, DlgItemIntTable) {
    HWND h = CreateDialogIndirectParamW(gRes, Template(IDD_NESTED), nullptr, NestedProc, 0);
    struct Case {
        const char16_t* text;
        BOOL isSigned;
        UINT value;
        BOOL ok;
    };
    // Surrounding spaces are accepted, trailing letters and an empty text are not. The limits
    // depend on the sign flag: 4294967295 is the largest unsigned value, and 2147483648 is one too
    // many when signed.
    for (const Case& c : {Case{u"42", FALSE, 42, TRUE}, Case{u" 7 ", FALSE, 7, TRUE}, Case{u"-5", TRUE, UINT(-5), TRUE},
                          Case{u"-5", FALSE, 0, FALSE}, Case{u"12x", FALSE, 0, FALSE}, Case{u"", FALSE, 0, FALSE},
                          Case{u"4294967295", FALSE, 4294967295u, TRUE}, Case{u"4294967296", FALSE, 0, FALSE},
                          Case{u"2147483648", TRUE, 0, FALSE}}) {
        SetDlgItemTextW(h, IDC_NAME, c.text);
        // Neither TRUE nor FALSE, so the check below fails if the call does not write the flag.
        BOOL ok = -1;
        EXPECT_EQ(GetDlgItemInt(h, IDC_NAME, &ok, c.isSigned), c.value) << zr::test::Utf8(c.text);
        EXPECT_EQ(ok, c.ok);
    }
    // The cast value is a large unsigned number; the signed flag makes it appear as "-12".
    SetDlgItemInt(h, IDC_NAME, UINT(-12), TRUE);
    WCHAR t[16];
    GetDlgItemTextW(h, IDC_NAME, t, 16);
    EXPECT_EQ(std::u16string(t), u"-12");
    DestroyWindow(h);
}

}  // namespace

namespace {

// Item ids from WM_DRAWITEM, in the order they were drawn.
std::vector<UINT> gDrawn;

INT_PTR DrawProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DRAWITEM) {
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        gDrawn.push_back(di->itemID);
        EXPECT_EQ(di->CtlType, UINT(ODT_COMBOBOX));
        // The combo's selection field is being drawn, not a row of its list.
        EXPECT_TRUE(di->itemState & ODS_COMBOBOXEDIT);
        EXPECT_EQ(di->itemData, 55u);
        HBRUSH b = CreateSolidBrush(RGB(0, 200, 0));
        ZrUserFillRect(di->hDC, &di->rcItem, b);
        DeleteObject(b);
        return TRUE;
    }
    // Everything else goes to the main procedure, so this dialog is filled and logged like the
    // others.
    return MainProc(h, msg, wp, lp);
}

TEST_F(DialogTest, PaintedDialogWithOwnerDrawnComboAsPng) {
    gDrawn.clear();
    HWND h = CreateDialogIndirectParamW(gRes, Template(IDD_MAIN), nullptr, DrawProc, 0);
    ShowWindow(h, SW_SHOW);
    HWND drawn = GetDlgItem(h, IDC_DRAWN);
    // This owner-drawn combo keeps the lParam as item data and not as a string, which is why
    // DrawProc sees 55.
    SendMessageW(drawn, CB_ADDSTRING, 0, 55);
    SendMessageW(drawn, CB_SETCURSEL, 0, 0);
    CheckDlgButton(h, IDC_CHECK, BST_CHECKED);
    std::string path = ::testing::TempDir() + "zr_dialog.png";
    // Painting happens inside this call, so gDrawn is filled and the surfaces can be read once it
    // returns.
    ASSERT_TRUE(ZrWriteWindowPng(h, path));
    // One paint asked for one item, the selected item 0.
    EXPECT_EQ(gDrawn, std::vector<UINT>{0});
    // The owner's green fills the selection field; the checked box shows its mark.
    EXPECT_EQ(ZrWindowPixel(drawn, 10, 8), RGB(0, 200, 0));
    HWND check = GetDlgItem(h, IDC_CHECK);
    RECT rc;
    GetClientRect(check, &rc);
    EXPECT_EQ(ZrWindowPixel(check, 6, rc.bottom / 2), GetSysColor(COLOR_WINDOWTEXT));
    CheckDlgButton(h, IDC_CHECK, BST_UNCHECKED);
    // Written again for its repainting: ZrWindowPixel reads the surface as it is and would still
    // find the old mark.
    ZrWriteWindowPng(h, path);
    EXPECT_EQ(ZrWindowPixel(check, 6, rc.bottom / 2), GetSysColor(COLOR_WINDOW));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char sig[8] = {};
    EXPECT_EQ(std::fread(sig, 1, 8, f), 8u);
    std::fclose(f);
    // In a PNG signature the letters follow a leading 0x89 byte, so P is at index 1.
    EXPECT_EQ(sig[1], 'P');
    std::remove(path.c_str());
    DestroyWindow(h);
}

TEST_F(DialogTest, BitmapsIconsAndFontFamiliesFromTheModule) {
    HBITMAP bm = LoadBitmapW(gRes, MAKEINTRESOURCEW(IDB_PICTURE));
    ASSERT_NE(bm, nullptr);
    BITMAP info{};
    GetObjectW(bm, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 2);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = ZrUserSelectObject(mem, bm);
    EXPECT_EQ(GetPixel(mem, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(mem, 1, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(mem, 0, 1), RGB(0, 255, 0));
    // The bitmap is taken out of the DC before it is deleted at the end.
    ZrUserSelectObject(mem, old);
    EXPECT_EQ(LoadBitmapW(gRes, MAKEINTRESOURCEW(999)), nullptr);
    EXPECT_NE(LoadIconW(nullptr, IDI_WARNING), nullptr);
    EXPECT_EQ(LoadIconW(gRes, MAKEINTRESOURCEW(999)), nullptr);

    ZrSetFontFamilies({{u"Arial", ANSI_CHARSET, TRUETYPE_FONTTYPE}, {u"@Gothic", SHIFTJIS_CHARSET, TRUETYPE_FONTTYPE},
                       {u"Small Fonts", ANSI_CHARSET, RASTER_FONTTYPE}});
    std::vector<std::u16string> faces;
    // A lambda without captures converts to the plain callback pointer, so the result list travels
    // through the LPARAM. Returning 1 keeps the enumeration going.
    auto collect = [](const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM p) -> int {
        auto* out = reinterpret_cast<std::vector<std::u16string>*>(p);
        out->push_back(std::u16string(lf->lfFaceName) + (type & TRUETYPE_FONTTYPE ? u" TT" : u""));
        return 1;
    };
    EnumFontFamiliesW(mem, nullptr, collect, reinterpret_cast<LPARAM>(&faces));
    EXPECT_EQ(faces, (std::vector<std::u16string>{u"Arial TT", u"@Gothic TT", u"Small Fonts"}));
    faces.clear();
    // A family name limits the enumeration to that family, and its case does not matter.
    EnumFontFamiliesW(mem, u"arial", collect, reinterpret_cast<LPARAM>(&faces));
    EXPECT_EQ(faces, std::vector<std::u16string>{u"Arial TT"});
    ZrSetFontFamilies({{u"Arial"}, {u"Courier New"}, {u"Times New Roman"}, {u"Symbol", SYMBOL_CHARSET},
                       {u"@MS Mincho", SHIFTJIS_CHARSET}, {u"MS Sans Serif", ANSI_CHARSET, RASTER_FONTTYPE}});
    ZrUserDeleteDC(mem);
    ZrUserDeleteObject(bm);
}

}  // namespace

namespace {

TEST_F(DialogTest, KeyboardThroughTheDialogManager) {
    struct Case {
        int key;
        INT_PTR result;
    };
    // Enter presses the default OK button, so the dialog ends with its 77; Escape cancels it.
    for (const Case& c : {Case{VK_RETURN, 77}, Case{VK_ESCAPE, IDCANCEL}}) {
        // The script is registered anew for each pass, because it uses that pass's key.
        ZrOnDialog(u"Nested", [&](HWND n) {
            HWND edit = GetDlgItem(n, IDC_NAME);
            EXPECT_EQ(GetFocus(), edit);
            // Starting values that differ from the expected 0 and 6, so the checks show that the
            // message wrote both.
            DWORD a = 9, b = 9;
            SendMessageW(edit, EM_GETSEL, WPARAM(&a), LPARAM(&b));
            EXPECT_EQ(a, 0u);
            // The six characters are "nested", the text NestedProc sets on initialisation.
            EXPECT_EQ(b, 6u) << "the first control's text is selected";
            EXPECT_TRUE(ZrKey(edit, VK_TAB));
            EXPECT_EQ(GetFocus(), GetDlgItem(n, IDOK));
            // Shift must be held during the Tab press to reverse its direction, and is released
            // before the final key.
            ZrHoldKey(VK_SHIFT, true);
            ZrKey(GetFocus(), VK_TAB);
            ZrHoldKey(VK_SHIFT, false);
            EXPECT_EQ(GetFocus(), edit) << "Shift+Tab goes back";
            EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 1);
            ZrKey(edit, c.key);
        });
        EXPECT_EQ(DialogBoxIndirectParamW(gRes, Template(IDD_NESTED), nullptr, NestedProc, 0), c.result) << c.key;
    }
}

}  // namespace
