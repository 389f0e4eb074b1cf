// The private checks of the merge, in their order: ranges, pages per sheet, poster, the
// resolution rule of the renderers and the black finish.
#include <array>

#include "devmoderange.h"
#include "mergeparts.h"
#include "zr/model/renderer.h"

namespace zr::model {
namespace {

struct PagesPerSheet {
    INT pages, columns, rows;
};
constexpr std::array<PagesPerSheet, 7> kPages{{{1, 1, 1}, {2, 1, 2}, {4, 2, 2}, {6, 2, 3}, {8, 2, 4}, {9, 3, 3}, {16, 4, 4}}};
constexpr std::array<INT, 4> kPosterTiles{2, 4, 9, -1};

// A free size outside the model's limits becomes A4 portrait.
void L_FreeSize(SHORT& width, SHORT& length, const FREESIZELIMIT& lim) {
    if (!ZXFitsFreeSize(lim, width, length)) {
        width = 2100;
        length = 2970;
    }
}

void L_Ranges(ZXDEVMODE* cur, const PInfo* info, const FREESIZELIMIT& lim) {
    ZXPRIVATEDM& p = cur->dmPrivate;
    ZXCheckDizaling(&p);
    ZXCheckPrivateRules(&p, false);
    L_FreeSize(p.FreeWidth, p.FreeLength, lim);
    // The last free size is the page size of a fit-to free paper.
    L_FreeSize(p.LastFreeWidth, p.LastFreeLength, lim);
    if (!ZXWithin(p.HbrMode, 0, 4)) p.HbrMode = 0;
    if (SearchPaper(info, PAPERID_FREE3) < 0) p.UserDefPaper = 0;
    if (!ZXWithin(p.PrDensity, -5, 5) || p.PrDensity == 0) p.PrDensity = -3;
    ZXCheckMediaNibbles(&p);
    ZXCheckWord242(&p);
    ZXCheckWatermark(&p);
    ZXCheckTypeFlags(&p, info->dwPrinterType);
}

void L_PagesAndPoster(ZXDEVMODE* cur, const PInfo* info) {
    ZXPRIVATEDM& p = cur->dmPrivate;
    if (!ZXWithin(p.MultiPageIndex, 0, 6)) p.MultiPageIndex = 0;
    const PagesPerSheet& n = kPages[size_t(p.MultiPageIndex)];
    p.PagesPerSheet = n.pages;
    p.GridColumns = n.columns;
    p.GridRows = n.rows;
    ZXCheckSignature(&p);
    if (!ZXWithin(p.PosterSize, 0, 3)) p.PosterSize = 0;
    p.PosterTiles = kPosterTiles[size_t(p.PosterSize)];
    if (p.PosterFlags & 0x1) {
        if (PosterPaperDirection(cur, info) == 1) {
            p.PosterFlags |= 0x2;
        } else {
            p.PosterFlags &= ~DWORD(0x2);
        }
    }
}

// The renderers print at 600 dpi a page longer than the model can take at 1200 dpi.
[[maybe_unused]] void L_Resolution1200(ZXDEVMODE* cur, const PInfo* info, INT dpi) {
    if (dpi != 1200) return;
    ZXPRIVATEDM& p = cur->dmPrivate;
    const FREESIZEPAIR* lim = GetUnPOPPaperInfo(info);
    if (!lim) return;
    const int maxLength = lim->Portrait.v[1];
    bool to600 = !(p.FitToFlags & 1) && cur->dm.dmPaperLength > maxLength;
    if (p.Layout == 2) {
        int n = p.PosterTiles == -1 ? p.PosterRows
              : p.PosterTiles == 4  ? 2
              : p.PosterTiles == 9  ? 3
                                    : (cur->dm.dmOrientation == 2 ? 2 : 1);
        int length = cur->dm.dmPaperLength;
        if (p.FitToFlags & 1) {
            const PAPERINFO* row = GetInternlPaperRow(info, SearchPaper(info, p.FitToPaper));
            length = row ? row->Length * 254 / PFBaseRes : 0;
        }
        to600 = to600 || length * n > maxLength;
    }
    if (to600) {
        cur->dm.dmPrintQuality = SHORT(SearchQuality(info, 600));
        p.Flag232 = 0;
    }
}

}  // namespace

void ZXMergeCheckPrivate(ZXDEVMODE* cur, const PInfo* info, const FREESIZELIMIT& lim, INT dpi) {
    ZXPRIVATEDM& p = cur->dmPrivate;
    L_Ranges(cur, info, lim);
    L_PagesAndPoster(cur, info);
    if constexpr (kRenderer) {
        if (p.ColorSource == 3) p.ColorAdjValue1 = p.ColorAdjValue2 = 0;
        L_Resolution1200(cur, info, dpi);
    }
    if (dpi >= 600) p.Flag232 = 0;
    ZXCheckOutputBin(&p);
    ZXCheckFlagWord(&p, info->dwPrinterType);
    MargeScreen_Black(&p);
}

}  // namespace zr::model
