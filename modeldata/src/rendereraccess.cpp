// Model accessors that only the renderers use: the quality of a dpi, the mono dither tables,
// the form of a paper and its margin differences, and the resolution fall-back limits.
#include <array>
#include <cstring>

#include "zr/model/lookups.h"
#include "zr/model/renderer.h"

namespace {
// Ordered-dither thresholds (a recursive Bayer matrix scaled to 0..255) and an identity curve.
constexpr int L_Bayer(int x, int y, int n) {
    if (n == 1) return 0;
    const int h = n / 2;
    constexpr int quad[2][2] = {{0, 2}, {3, 1}};
    return 4 * L_Bayer(x % h, y % h, h) + quad[y / h][x / h];
}

template <int N>
constexpr MONODITHER<N> L_MonoDither() {
    MONODITHER<N> t{};
    t.Width = N;
    t.Height = N;
    for (int i = 0; i < 256; ++i) t.Curve[i] = BYTE(i);
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) t.Threshold[y * N + x] = BYTE(L_Bayer(x, y, N) * 256 / (N * N));
    }
    return t;
}

// The margin table of the model data: paper id and the margin pair the printer itself uses.
struct PAPERMARGINROW {
    WORD PaperID;
    WORD Margin[2];
};
// No paper needs a margin other than its paper table row's.
constexpr std::array<PAPERMARGINROW, 0> PaperMargin{};
}  // namespace

constinit const MONODITHER600 gray600dpi = L_MonoDither<16>();
constinit const MONODITHER1200 gray600x1200dpi = L_MonoDither<32>();

INT SearchQuality(const PInfo* info, INT dpi) {
    for (INT q = -4; q <= -1; ++q) {
        if (GetInternalDPI(info, q) == dpi) return q;
    }
    return -1;
}

const void* GetDitherTable(LPCWSTR, INT dpi, INT resOption, INT) {
    if (dpi == 600 && (resOption & 1)) return &gray600x1200dpi;
    return &gray600dpi;
}

namespace {
const PAPERINFO* L_OrderRow(const PInfo* info, INT id) {
    for (INT i = 0; info && IsInPaperOrder(info, i); ++i) {
        if (GetInternlPaperID(info, i) == id) return GetInternlPaperRow(info, i);
    }
    return nullptr;
}
}  // namespace

BOOL GetFormData(LPCWSTR, const PInfo* info, INT paperID, ZXFORMDATA* form, ZXFORMEXTRA* extra) {
    INT id = IsFreePaperID(paperID) ? PAPERID_FREE : paperID;
    if (form) std::memset(form, 0, sizeof *form);
    if (extra) std::memset(extra, 0, sizeof *extra);
    // A paper the model does not offer prints on the model's default paper; a model without even
    // that row has no form at all.
    const PAPERINFO* row = L_OrderRow(info, id);
    if (!row) {
        id = GetDefaultPaperID(info);
        row = L_OrderRow(info, id);
    }
    if (!row) return FALSE;
    if (form) {
        form->PaperID = SHORT(row->PaperID);
        form->NameResID = SHORT(row->NameResID);
        form->TypeBits = row->TypeBits;
        form->Fourth = LOWORD(row->Fourth);
        form->Width = SHORT(row->Width);
        form->Length = SHORT(row->Length);
        const BYTE* b = reinterpret_cast<const BYTE*>(row);
        std::memcpy(form->Port, b + offsetof(PAPERINFO, Port), sizeof form->Port);
        std::memcpy(form->Land, b + offsetof(PAPERINFO, Land), sizeof form->Land);
        if (id == PAPERID_FREE) {
            const FREESIZELIMIT& lim = *GetFreePaperInfo(info);
            form->Width = SHORT(lim.v[0] * PFBaseRes / 254);
            form->Length = SHORT(lim.v[1] * PFBaseRes / 254);
            form->Port[0] = SHORT(form->Width - 2 * form->Port[2]);
            form->Port[1] = SHORT(form->Length - 2 * form->Port[3]);
            std::memcpy(form->Land, form->Port, sizeof form->Land);
            form->PaperID = paperID == PAPERID_FREE3 ? PAPERID_FREE3 : PAPERID_FREE2;
            form->TypeBits = paperID == PAPERID_FREE3 ? 7 : 1;
        }
    }
    if (extra) {
        extra->PaperID = SHORT(row->PaperID);
        extra->Width = INT(row->Width) * 2540 / PFBaseRes;
        extra->Length = INT(row->Length) * 2540 / PFBaseRes;
    }
    return TRUE;
}

ZXMARGINDIFF GetDiffPaperMargin(LPCWSTR modelName, INT orientation, INT paperID) {
    const INT id = IsFreePaperID(paperID) ? PAPERID_FREE : paperID;
    const PInfo* info = GetPrinterInfo(modelName);
    ZXMARGINDIFF d{0, 0};
    for (INT i = 0; info && IsInPaperOrder(info, i); ++i) {
        const PAPERINFO* row = GetInternlPaperRow(info, i);
        for (const PAPERMARGINROW& m : PaperMargin) {
            if (m.PaperID != id || row->PaperID != id) continue;
            const WORD* v = orientation == 1 ? row->Port : row->Land;
            d = {INT(v[2]) - INT(m.Margin[0]), INT(v[3]) - INT(m.Margin[1])};
        }
    }
    return d;
}

const FREESIZEPAIR* GetUnPOPPaperInfo(const PInfo* info) {
    const UDDetailTBL* rec = GetUDDetailTBLOfInfo(info);
    return rec ? &rec->UDDPIChange : nullptr;
}
