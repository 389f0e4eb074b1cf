// The paper steps of the merge: the input's paper, its size and the free-size fields.
#include <utility>

#include "mergeparts.h"
#include "zr/model/userpaper.h"

namespace zr::model {
namespace {

// Settles which paper the merged record uses and writes its id and its size in 0.1 mm. The paper
// search picks one of three ways: a row of the paper table, a user-defined paper, or the model's
// default when neither applies. Table sizes are converted at 254 units per inch, so 11 inches
// become 2794, and a null row gives 0. Once the paper is settled, the booklet layout may switch on
// fit-to printing; for other layouts the input's duplex setting is checked against the paper.
SHORT L_TableMM10(const PAPERINFO* row, bool length) {
    return row ? SHORT((length ? row->Length : row->Width) * 254 / PFBaseRes) : 0;
}

// The free-size fields take a size; a width above the length is stored turned unless the model
// allows wide user papers.
void L_FreeFields(ZXPRIVATEDM& p, const PInfo* info, SHORT w, SHORT l) {
    // Turning affects the free-size fields alone: 2970 x 2100 is stored here as 2100 x 2970, while
    // the public width and length stay as the caller set them.
    if (!(info->dwPrinterType & PRTYPE_WideUserDefinePaper) && w > l) {
        p.FreeWidth = l;
        p.FreeLength = w;
    } else {
        p.FreeWidth = w;
        p.FreeLength = l;
    }
}

// Replaces id and both sizes together, so the record does not keep a rejected paper's size. The
// free-size fields are not touched.
void L_DefaultPaper(ZXDEVMODE* cur, const PInfo* info) {
    cur->dm.dmPaperSize = SHORT(GetDefaultPaperID(info));
    const PAPERINFO* row = GetInternlPaperRow(info, SearchPaper(info, cur->dm.dmPaperSize));
    cur->dm.dmPaperWidth = L_TableMM10(row, false);
    cur->dm.dmPaperLength = L_TableMM10(row, true);
}

void L_RowPaper(ZXDEVMODE* cur, const ZXDEVMODE& in, const PInfo* info, const FREESIZELIMIT& lim, INT index) {
    ZXPUBLICDM& dm = cur->dm;
    dm.dmPaperSize = in.dm.dmPaperSize;
    if (IsFreePaperID(dm.dmPaperSize)) {
        // Width and length are accepted or replaced as a pair. The free paper id stays even when
        // the default size is taken.
        if (ZXFitsFreeSize(lim, in.dm.dmPaperWidth, in.dm.dmPaperLength)) {
            dm.dmPaperWidth = in.dm.dmPaperWidth;
            dm.dmPaperLength = in.dm.dmPaperLength;
        } else {
            GetDefaultPaperSizeMM10(info, &dm.dmPaperWidth, &dm.dmPaperLength);
        }
        // Has to follow the size choice, so that the free-size fields receive the accepted size
        // and not the rejected input.
        L_FreeFields(cur->dmPrivate, info, dm.dmPaperWidth, dm.dmPaperLength);
        return;
    }
    const PAPERINFO* row = GetInternlPaperRow(info, index);
    dm.dmPaperWidth = L_TableMM10(row, false);
    dm.dmPaperLength = L_TableMM10(row, true);
    if constexpr (kRenderer) {
        ZXPRIVATEDM& p = cur->dmPrivate;
        // On a model without A3, a paper whose source mask has bit 0x200 gets fit-to printing
        // switched on, unless it is on already.
        if (!(info->dwPrinterType & PRTYPE_A3Printer) && !(p.FitToFlags & 1) &&
            (GetInternlPaperfSource(info, index) & 0x200))
            p.FitToFlags |= 1;
    }
}

// A registered user-defined paper. The renderers know no user paper table and take the
// application's size, which must be a size this model can print.
void L_UserPaper(ZXDEVMODE* cur, const ZXDEVMODE& in, const PInfo* info, const FREESIZELIMIT& lim) {
    ZXPUBLICDM& dm = cur->dm;
    if constexpr (kPrinterInterface) {
        // Not registered, or outside the current free-size limits: no size is given.
        SHORT size[2] = {};
        // Tested before anything is written to the record, so a paper that does not fit leaves no
        // trace and the default paper is complete.
        if (GetUDPInfo(info, UDP_SIZE, size, in.dm.dmPaperSize) & UDP_NOT_FITTING) {
            L_DefaultPaper(cur, info);
            return;
        }
        dm.dmPaperSize = in.dm.dmPaperSize;
        dm.dmPaperWidth = size[0];
        dm.dmPaperLength = size[1];
        L_FreeFields(cur->dmPrivate, info, size[0], size[1]);
    } else {
        SHORT w = in.dm.dmPaperWidth, l = in.dm.dmPaperLength;
        // The size is turned before the limit test, and the turned size goes into the public
        // fields: 4200 x 2970 becomes 2970 x 4200 unless the model allows wide papers. The printer
        // interface branch turns just the free-size copy.
        if (!(info->dwPrinterType & PRTYPE_WideUserDefinePaper) && w > l) std::swap(w, l);
        if (!ZXFitsFreeSize(lim, w, l)) {
            L_DefaultPaper(cur, info);
            return;
        }
        dm.dmPaperSize = in.dm.dmPaperSize;
        dm.dmPaperWidth = w;
        dm.dmPaperLength = l;
    }
}

void L_Booklet(ZXPRIVATEDM& p, const PInfo* info, INT paper) {
    // A paper that MargePaperToDuplex maps to another id cannot stay as it is in this layout, so
    // fit-to is switched on. The block below then maps FitToPaper as well.
    if (!(p.FitToFlags & 1) && MargePaperToDuplex(info, paper) != paper) p.FitToFlags |= 1;
    if (p.FitToFlags & 1) {
        INT duplex = MargePaperToDuplex(info, p.FitToPaper);
        // Compared before FitToPaper is overwritten, since the old id is needed to see a change.
        // Bit 0x10 survives when the mapping returns the same id.
        if (duplex != p.FitToPaper) p.FitToFlags &= ~DWORD(0x10);
        p.FitToPaper = duplex;
    }
}

}  // namespace

void ZXMergePaper(ZXDEVMODE* cur, ZXDEVMODE& in, const PInfo* info, const FREESIZELIMIT& lim) {
    const INT id = in.dm.dmPaperSize;
    const INT r = SearchPaper(info, id);
    if (r >= 0) {
        // A result of -2 counts as a user paper just for ids from PAPERID_USER_FIRST up; other
        // negative results lead to the default paper.
        L_RowPaper(cur, in, info, lim, r);
    } else if (r == -2 && id >= PAPERID_USER_FIRST) {
        L_UserPaper(cur, in, info, lim);
    } else {
        L_DefaultPaper(cur, info);
    }
    ZXPRIVATEDM& p = cur->dmPrivate;
    if (p.Layout == 1) {
        L_Booklet(p, info, cur->dm.dmPaperSize);
    } else if (in.dm.dmDuplex != 1) {
        // Duplex is tested on the sheet that is printed, which is the fit-to paper when fit-to is
        // on. Without bit 0x100 in its mask, the input's dmDuplex becomes 1; the change goes into
        // the input, so the caller must read it after this call.
        INT paper = (p.FitToFlags & 1) ? p.FitToPaper : cur->dm.dmPaperSize;
        if (paper > PAPERID_USER_FIRST) paper = PAPERID_FREE;
        if (!(ZXPaperSourceMask(info, paper) & 0x100)) in.dm.dmDuplex = 1;
    }
}

}  // namespace zr::model
