// Dialogs from DLGTEMPLATE and DLGTEMPLATEEX records, the dialog manager's default procedure,
// modal dialogs run by the test's script, and the dialog-item helpers.
#include <algorithm>
#include <cstring>

#include "userint.h"
#include "zr/gdi.h"
#include "zr/usergdi.h"
#include "zrwin.h"

namespace zr::user {

namespace {

constexpr int kBaseX = 6;   // built-in font: average character width
constexpr int kBaseY = 13;  // and height, the dialog base units

int DuToX(int v) { return (v * kBaseX + (v >= 0 ? 2 : -2)) / 4; }
int DuToY(int v) { return (v * kBaseY + (v >= 0 ? 4 : -4)) / 8; }

// Reads the template's variable-length fields in order.
struct Reader {
    const BYTE* p;
    WORD Word() {
        WORD v;
        memcpy(&v, p, 2);
        p += 2;
        return v;
    }
    DWORD Dword() {
        DWORD v;
        memcpy(&v, p, 4);
        p += 4;
        return v;
    }
    short Short() { return short(Word()); }
    BYTE Byte() { return *p++; }
    std::u16string Sz() {
        std::u16string s;
        for (WORD c; (c = Word()) != 0;) s.push_back(char16_t(c));
        return s;
    }
    // A string or an ordinal (ordinal != 0 then; both empty for none).
    void SzOrOrd(std::u16string* s, WORD* ord) {
        *ord = 0;
        s->clear();
        WORD first;
        memcpy(&first, p, 2);
        if (first == 0) {
            p += 2;
        } else if (first == 0xFFFF) {
            p += 2;
            *ord = Word();
        } else {
            *s = Sz();
        }
    }
    void AlignDword(const BYTE* base) {
        size_t off = size_t(p - base);
        p += (4 - off % 4) % 4;
    }
};

struct ItemTemplate {
    DWORD helpId = 0, exStyle = 0, style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    std::u16string cls, title;
    WORD clsOrd = 0, titleOrd = 0;
    std::vector<BYTE> extra;
};

struct DialogTemplate {
    bool ex = false;
    DWORD helpId = 0, exStyle = 0, style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::u16string menu, cls, title, face;
    WORD menuOrd = 0, clsOrd = 0;
    WORD pointSize = 0, weight = 0;
    BYTE italic = 0, charset = 0;
    std::vector<ItemTemplate> items;
};

DialogTemplate Parse(const void* data) {
    const BYTE* base = static_cast<const BYTE*>(data);
    Reader r{base};
    DialogTemplate t;
    WORD count;
    WORD first[2];
    memcpy(first, base, 4);
    t.ex = first[0] == 1 && first[1] == 0xFFFF;
    if (t.ex) {
        r.p += 4;
        t.helpId = r.Dword();
        t.exStyle = r.Dword();
        t.style = r.Dword();
    } else {
        t.style = r.Dword();
        t.exStyle = r.Dword();
    }
    count = r.Word();
    t.x = r.Short(), t.y = r.Short(), t.cx = r.Short(), t.cy = r.Short();
    r.SzOrOrd(&t.menu, &t.menuOrd);
    r.SzOrOrd(&t.cls, &t.clsOrd);
    t.title = r.Sz();
    if (t.style & DS_SETFONT) {
        t.pointSize = r.Word();
        if (t.ex) {
            t.weight = r.Word();
            t.italic = r.Byte();
            t.charset = r.Byte();
        }
        t.face = r.Sz();
    }
    for (WORD i = 0; i < count; ++i) {
        r.AlignDword(base);
        ItemTemplate it;
        if (t.ex) {
            it.helpId = r.Dword();
            it.exStyle = r.Dword();
            it.style = r.Dword();
        } else {
            it.style = r.Dword();
            it.exStyle = r.Dword();
        }
        it.x = r.Short(), it.y = r.Short(), it.cx = r.Short(), it.cy = r.Short();
        it.id = t.ex ? r.Dword() : r.Word();
        r.SzOrOrd(&it.cls, &it.clsOrd);
        r.SzOrOrd(&it.title, &it.titleOrd);
        WORD extra = r.Word();
        it.extra.assign(r.p, r.p + extra);
        r.p += extra;
        t.items.push_back(std::move(it));
    }
    return t;
}

LPCWSTR AtomClass(WORD ord) {
    switch (ord) {
        case 0x80: return u"Button";
        case 0x81: return u"Edit";
        case 0x82: return u"Static";
        case 0x83: return u"ListBox";
        case 0x84: return u"ScrollBar";
        case 0x85: return u"ComboBox";
        default: return nullptr;
    }
}

HFONT DialogFont(const DialogTemplate& t) {
    if (!(t.style & DS_SETFONT)) return nullptr;
    LOGFONTW lf{};
    lf.lfHeight = -((t.pointSize * 96 + 36) / 72);
    lf.lfWeight = t.weight ? t.weight : 400;
    lf.lfItalic = t.italic;
    lf.lfCharSet = t.charset;
    size_t n = std::min<size_t>(t.face.size(), LF_FACESIZE - 1);
    std::copy_n(t.face.begin(), n, lf.lfFaceName);
    return CreateFontIndirectW(&lf);
}

bool IsSpecialResult(UINT msg) {
    switch (msg) {
        case WM_INITDIALOG:
        case 0x0039:  // WM_COMPAREITEM
        case 0x002E:  // WM_VKEYTOITEM
        case 0x002F:  // WM_CHARTOITEM
        case 0x0037:  // WM_QUERYDRAGICON
        case 0x0132: case 0x0133: case 0x0134: case 0x0135: case 0x0136: case 0x0137: case WM_CTLCOLORSTATIC:
            return true;
        default: return false;
    }
}

// The dialog manager's own focus moves select the whole text of an edit control.
void DialogFocus(HWND control) {
    SetFocus(control);
    if (IsWindow(control) && (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL))
        SendMessageW(control, EM_SETSEL, 0, -1);
}

HWND FirstTabStop(HWND dlg) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    Window* w = Find(dlg);
    if (!w) return nullptr;
    for (HWND c : w->children) {
        Window* cw = Find(c);
        if (cw && (cw->style & WS_TABSTOP) && (cw->style & WS_VISIBLE) && !(cw->style & WS_DISABLED)) return c;
    }
    return nullptr;
}

HWND CreateFromTemplate(HINSTANCE inst, LPCDLGTEMPLATEW tmpl, HWND parent, DLGPROC proc, LPARAM param) {
    if (!tmpl) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DialogTemplate t = Parse(tmpl);
    LPCWSTR cls = t.clsOrd ? MAKEINTRESOURCEW(t.clsOrd) : (t.cls.empty() ? u"#32770" : t.cls.c_str());
    int x = DuToX(t.x), y = DuToY(t.y), cx = DuToX(t.cx), cy = DuToY(t.cy);
    if (!(t.style & WS_CHILD) && (t.style & DS_CENTER)) {
        x = (GetSystemMetrics(SM_CXSCREEN) - cx) / 2;
        y = (GetSystemMetrics(SM_CYSCREEN) - cy) / 2;
    }
    HWND dlg = CreateWindowExW(t.exStyle, cls, t.title.c_str(), t.style & ~WS_VISIBLE, x, y, cx, cy, parent,
                               nullptr, inst, nullptr);
    if (!dlg) return nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(Lock());
        Window* w = Find(dlg);
        w->dialog = true;
        if (w->extra.size() < size_t(DLGWINDOWEXTRA)) w->extra.resize(DLGWINDOWEXTRA, 0);
    }
    SetWindowLongPtrW(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    HFONT font = DialogFont(t);
    if (font) SendMessageW(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    for (const ItemTemplate& it : t.items) {
        LPCWSTR icls = it.clsOrd ? AtomClass(it.clsOrd) : it.cls.c_str();
        if (!icls) continue;
        const void* create = it.extra.empty() ? nullptr : it.extra.data();
        HWND c = CreateWindowExW(it.exStyle | WS_EX_NOPARENTNOTIFY, icls, it.title.c_str(), it.style | WS_CHILD,
                                 DuToX(it.x), DuToY(it.y), DuToX(it.cx), DuToY(it.cy), dlg,
                                 reinterpret_cast<HMENU>(static_cast<uintptr_t>(WORD(it.id))), inst,
                                 const_cast<void*>(create));
        if (!c) continue;
        if (it.titleOrd) SendMessageW(c, STM_SETIMAGE, 0, 0);
        if (font) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    HWND focus = FirstTabStop(dlg);
    if (SendMessageW(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param) && focus && IsWindow(focus))
        DialogFocus(focus);
    if (!IsWindow(dlg)) return nullptr;
    bool ended;
    {
        std::lock_guard<std::recursive_mutex> g(Lock());
        ended = Find(dlg)->ended;
    }
    if ((t.style & WS_VISIBLE) && !ended) ShowWindow(dlg, SW_SHOW);
    return dlg;
}

bool Ended(HWND dlg) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    Window* w = Find(dlg);
    return !w || w->ended;
}

}  // namespace

}  // namespace zr::user

using namespace zr::user;

ZRAPI LRESULT DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hDlg, DWLP_DLGPROC));
    if (proc) {
        SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, 0);
        INT_PTR r = proc(hDlg, Msg, wParam, lParam);
        if (IsSpecialResult(Msg)) return r;
        if (r) return IsWindow(hDlg) ? GetWindowLongPtrW(hDlg, DWLP_MSGRESULT) : 0;
    }
    if (!IsWindow(hDlg)) return 0;
    switch (Msg) {
        case WM_CLOSE:
            SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(hDlg, IDCANCEL)));
            return 0;
        case DM_GETDEFID: {
            std::lock_guard<std::recursive_mutex> g(Lock());
            Window* w = Find(hDlg);
            if (w && w->defId) return MAKELONG(w->defId, DC_HASDEFID);
            for (HWND c : w ? w->children : std::vector<HWND>{}) {
                Window* cw = Find(c);
                if (cw && _wcsicmp(cw->className.c_str(), u"Button") == 0 &&
                    (cw->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                    return MAKELONG(WORD(cw->id), DC_HASDEFID);
            }
            return 0;
        }
        case DM_SETDEFID: {
            LRESULT old = DefDlgProcW(hDlg, DM_GETDEFID, 0, 0);
            {
                std::lock_guard<std::recursive_mutex> g(Lock());
                if (Window* w = Find(hDlg)) w->defId = int(wParam);
            }
            if (HIWORD(old) == DC_HASDEFID && LOWORD(old) != wParam)
                if (HWND b = GetDlgItem(hDlg, LOWORD(old)))
                    if ((Style(b) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) SendMessageW(b, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
            if (HWND b = GetDlgItem(hDlg, int(wParam)))
                if ((Style(b) & BS_TYPEMASK) == BS_PUSHBUTTON) SendMessageW(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
            return TRUE;
        }
        case WM_INITDIALOG: return 0;
        case WM_GETDLGCODE: return 0;
        case WM_ERASEBKGND: {
            RECT rc;
            GetClientRect(hDlg, &rc);
            ZrUserFillRect(reinterpret_cast<HDC>(wParam), &rc, GetSysColorBrush(COLOR_BTNFACE));
            return 1;
        }
        default: return DefWindowProcW(hDlg, Msg, wParam, lParam);
    }
}

ZRAPI HWND CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate, HWND hWndParent,
                                      DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    return CreateFromTemplate(hInstance, lpTemplate, hWndParent, lpDialogFunc, dwInitParam);
}

ZRAPI HWND CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                              LPARAM dwInitParam) {
    HRSRC r = FindResourceW(hInstance, lpTemplateName, RT_DIALOG);
    if (!r) return nullptr;
    auto* t = static_cast<LPCDLGTEMPLATEW>(LockResource(LoadResource(hInstance, r)));
    return CreateDialogIndirectParamW(hInstance, t, hWndParent, lpDialogFunc, dwInitParam);
}

ZRAPI INT_PTR DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate, HWND hWndParent,
                                      DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    HWND owner = hWndParent;
    while (owner && (Style(owner) & WS_CHILD)) owner = GetParent(owner);
    bool disabledOwner = owner && IsWindowEnabled(owner);
    HWND dlg = CreateFromTemplate(hInstance, hDialogTemplate, owner, lpDialogFunc, dwInitParam);
    if (!dlg) return -1;
    if (disabledOwner) EnableWindow(owner, FALSE);
    if (!Ended(dlg)) {
        ShowWindow(dlg, SW_SHOW);
        Pump();
    }
    if (!Ended(dlg)) RunDialogScript(dlg);
    if (!Ended(dlg)) {
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDCANCEL)));
    }
    if (!Ended(dlg)) EndDialog(dlg, IDCANCEL);
    INT_PTR result;
    {
        std::lock_guard<std::recursive_mutex> g(Lock());
        Window* w = Find(dlg);
        result = w ? w->result : IDCANCEL;
    }
    if (disabledOwner && IsWindow(owner)) EnableWindow(owner, TRUE);
    DestroyWindow(dlg);
    return result;
}

ZRAPI INT_PTR DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                              LPARAM dwInitParam) {
    HRSRC r = FindResourceW(hInstance, lpTemplateName, RT_DIALOG);
    if (!r) return -1;
    auto* t = static_cast<LPCDLGTEMPLATEW>(LockResource(LoadResource(hInstance, r)));
    return DialogBoxIndirectParamW(hInstance, t, hWndParent, lpDialogFunc, dwInitParam);
}

ZRAPI BOOL EndDialog(HWND hDlg, INT_PTR nResult) {
    {
        std::lock_guard<std::recursive_mutex> g(Lock());
        Window* w = Find(hDlg);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        w->ended = true;
        w->result = nResult;
    }
    ShowWindow(hDlg, SW_HIDE);
    return TRUE;
}

ZRAPI BOOL MapDialogRect(HWND, LPRECT lpRect) {
    if (!lpRect) return FALSE;
    *lpRect = RECT{DuToX(lpRect->left), DuToY(lpRect->top), DuToX(lpRect->right), DuToY(lpRect->bottom)};
    return TRUE;
}

ZRAPI LONG GetDialogBaseUnits(void) { return MAKELONG(kBaseX, kBaseY); }

ZRAPI LRESULT SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam) {
    HWND c = GetDlgItem(hDlg, nIDDlgItem);
    return c ? SendMessageW(c, Msg, wParam, lParam) : 0;
}

ZRAPI BOOL SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString) {
    HWND c = GetDlgItem(hDlg, nIDDlgItem);
    return c ? SetWindowTextW(c, lpString) : FALSE;
}

ZRAPI UINT GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax) {
    HWND c = GetDlgItem(hDlg, nIDDlgItem);
    if (!c) {
        if (lpString && cchMax > 0) lpString[0] = 0;
        return 0;
    }
    return UINT(GetWindowTextW(c, lpString, cchMax));
}

ZRAPI BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned) {
    WCHAR buf[16];
    if (bSigned && INT(uValue) < 0) ZrUlToW(0u - uValue, buf, 10, TRUE);
    else ZrUlToW(uValue, buf, 10, FALSE);
    return SetDlgItemTextW(hDlg, nIDDlgItem, buf);
}

ZRAPI UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned) {
    if (lpTranslated) *lpTranslated = FALSE;
    WCHAR buf[64];
    if (!GetDlgItemTextW(hDlg, nIDDlgItem, buf, 64)) return 0;
    const WCHAR* p = buf;
    while (*p == u' ') ++p;
    bool negative = false;
    if (bSigned && *p == u'-') negative = true, ++p;
    if (*p < u'0' || *p > u'9') return 0;
    unsigned long long v = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p) {
        v = v * 10 + unsigned(*p - u'0');
        if (v > (bSigned ? 0x80000000ull : 0xFFFFFFFFull)) return 0;
    }
    while (*p == u' ') ++p;
    if (*p) return 0;
    if (bSigned && !negative && v > 0x7FFFFFFFull) return 0;
    if (lpTranslated) *lpTranslated = TRUE;
    return negative ? UINT(0u - UINT(v)) : UINT(v);
}

ZRAPI BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
    HWND c = GetDlgItem(hDlg, nIDButton);
    if (!c) return FALSE;
    SendMessageW(c, BM_SETCHECK, uCheck, 0);
    return TRUE;
}

ZRAPI UINT IsDlgButtonChecked(HWND hDlg, int nIDButton) {
    return UINT(SendDlgItemMessageW(hDlg, nIDButton, BM_GETCHECK, 0, 0));
}

ZRAPI BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
    for (int id = nIDFirstButton; id <= nIDLastButton; ++id) {
        if (HWND c = GetDlgItem(hDlg, id)) SendMessageW(c, BM_SETCHECK, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return TRUE;
}

ZRAPI HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
    std::vector<HWND> kids;
    {
        std::lock_guard<std::recursive_mutex> g(Lock());
        Window* w = Find(hDlg);
        if (!w) return nullptr;
        kids = w->children;
    }
    auto at = std::find(kids.begin(), kids.end(), hCtl);
    if (at == kids.end()) return kids.empty() ? nullptr : kids.front();
    // The group: from the control with WS_GROUP at or before hCtl to the one before the next WS_GROUP.
    size_t i = size_t(at - kids.begin());
    size_t start = i;
    while (start > 0 && !(Style(kids[start]) & WS_GROUP)) --start;
    size_t end = i + 1;
    while (end < kids.size() && !(Style(kids[end]) & WS_GROUP)) ++end;
    size_t n = end - start;
    for (size_t step = 1; step < n; ++step) {
        size_t j = bPrevious ? start + (i - start + n - step) % n : start + (i - start + step) % n;
        if (IsWindowVisible(kids[j]) && IsWindowEnabled(kids[j])) return kids[j];
    }
    return hCtl;
}

ZRAPI HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
    std::vector<HWND> kids;
    {
        std::lock_guard<std::recursive_mutex> g(Lock());
        Window* w = Find(hDlg);
        if (!w) return nullptr;
        kids = w->children;
    }
    size_t n = kids.size();
    if (!n) return nullptr;
    auto at = std::find(kids.begin(), kids.end(), hCtl);
    size_t i = at == kids.end() ? (bPrevious ? 0 : n - 1) : size_t(at - kids.begin());
    for (size_t step = 1; step <= n; ++step) {
        size_t j = bPrevious ? (i + n - step) % n : (i + step) % n;
        DWORD s = Style(kids[j]);
        if ((s & WS_TABSTOP) && (s & WS_VISIBLE) && !(s & WS_DISABLED)) return kids[j];
    }
    return nullptr;
}

ZRAPI BOOL IsDialogMessageW(HWND hDlg, LPMSG lpMsg) {
    if (!lpMsg || !IsWindow(hDlg) || (lpMsg->hwnd != hDlg && !IsChild(hDlg, lpMsg->hwnd))) return FALSE;
    if (lpMsg->message == WM_KEYDOWN) {
        LRESULT code = lpMsg->hwnd ? SendMessageW(lpMsg->hwnd, WM_GETDLGCODE, lpMsg->wParam, reinterpret_cast<LPARAM>(lpMsg)) : 0;
        switch (lpMsg->wParam) {
            case VK_TAB:
                if (!(code & (DLGC_WANTTAB | DLGC_WANTALLKEYS))) {
                    bool back = GetKeyState(VK_SHIFT) < 0;
                    if (HWND next = GetNextDlgTabItem(hDlg, GetFocus(), back)) DialogFocus(next);
                    return TRUE;
                }
                break;
            case VK_RETURN:
                if (!(code & DLGC_WANTALLKEYS)) {
                    LRESULT def = SendMessageW(hDlg, DM_GETDEFID, 0, 0);
                    WORD id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
                    HWND b = GetDlgItem(hDlg, id);
                    if (!b || IsWindowEnabled(b))
                        SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(b));
                    return TRUE;
                }
                break;
            case VK_ESCAPE:
                SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(hDlg, IDCANCEL)));
                return TRUE;
            default: break;
        }
    }
    TranslateMessage(lpMsg);
    DispatchMessageW(lpMsg);
    return TRUE;
}
