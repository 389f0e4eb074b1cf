// STATIC: text, frames and pictures.
#include "userint.h"
#include "zrwin.h"

namespace zr::user {

namespace {

// Window procedure of the STATIC control, which remembers one image handle per window and leaves
// drawing to PaintControl.
struct StaticState : ControlState {
    HANDLE image = nullptr;
};

}  // namespace

LRESULT StaticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_NCCREATE: SetState(h, std::make_unique<StaticState>()); return DefWindowProcW(h, msg, wp, lp);
        case STM_SETIMAGE:
        case STM_SETICON: {
            auto* s = State<StaticState>(h);
            HANDLE old = s ? s->image : nullptr;
            // STM_SETICON carries the handle in wParam, STM_SETIMAGE in lParam. The replaced
            // handle is returned and not deleted here, so it is left to the caller.
            if (s) s->image = msg == STM_SETICON ? reinterpret_cast<HANDLE>(wp) : reinterpret_cast<HANDLE>(lp);
            InvalidateRect(h, nullptr, TRUE);
            return reinterpret_cast<LRESULT>(old);
        }
        case STM_GETIMAGE:
        case STM_GETICON: {
            auto* s = State<StaticState>(h);
            return s ? reinterpret_cast<LRESULT>(s->image) : 0;
        }
        case ZRM_CLICK:
            // Clicks reach the parent only with SS_NOTIFY set and the control enabled.
            if ((Style(h) & SS_NOTIFY) && IsWindowEnabled(h)) NotifyParent(h, STN_CLICKED);
            return 0;
        case WM_PAINT: PaintControl(h, ControlKind::Static); return 0;
        case WM_GETDLGCODE: return DLGC_STATIC;
        default: return DefWindowProcW(h, msg, wp, lp);
    }
}

}  // namespace zr::user
