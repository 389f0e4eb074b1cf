// Internal interface between the property sheet and the common property-sheet host.
#pragma once

#include <vector>

#include "userint.h"
#include "zr/propsheet.h"

struct _PSP {
    std::vector<BYTE> copy;  // the caller's PROPSHEETPAGEW, dwSize bytes
    HWND dialog = nullptr;
    PROPSHEETPAGEW* Page() { return reinterpret_cast<PROPSHEETPAGEW*>(copy.data()); }
};

namespace zr::user {

bool IsPage(HPROPSHEETPAGE page);
// A modal sheet over the pages (which it then owns): the user's script runs it; the result is
// CPSUI_OK after OK, else CPSUI_CANCEL. The pages are destroyed and released before it returns.
LRESULT RunSheet(HWND parent, const std::u16string& title, const std::vector<HPROPSHEETPAGE>& pages,
                 bool noApply, int startPage);

}  // namespace zr::user
