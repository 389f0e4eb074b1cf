// Agreement of the merged record with the model: the source and media against the paper, the
// output bin and finishing against both, the long-edge feed and the page arrangement.
#include <array>

#include "mergeparts.h"
#include "zr/model/userpaper.h"

namespace zr::model {
namespace {

// Brings paper source, media type, output bin and stapling of the merged record into line with one
// another. Two masks drive the work: S holds what the paper allows and M what the media allows,
// and the tables here turn an id into the bit to test in them. The source step may reset the media
// and refresh M, so it runs before the bin step, which tests both masks. The long-edge step reads
// the source, bin and staple values those steps leave, so it has to follow them.
struct IdBit {
    INT id;
    DWORD bit;
};
constexpr std::array<IdBit, 8> kSourceBits{{
    {1, 0x01}, {4, 0x04}, {0x101, 0x04}, {0x102, 0x08}, {0x103, 0x02}, {0x104, 0x10}, {0x105, 0x20}, {0x106, 0x40},
}};
constexpr std::array<IdBit, 4> kBinBits{{{0, 0x20000}, {1, 0x10000}, {17, 0x40000}, {18, 0x80000}}};
constexpr std::array<IdBit, 6> kStapleBin17{{
    {0x10000, 0x2000000}, {0x20000, 0x1000000}, {0x100000, 0x8000000},
    {0x1000000, 0x8000000}, {0x200000, 0x4000000}, {0x2000000, 0x4000000},
}};

// The first matching entry wins; an id missing from the table gives the caller's fallback, which
// is 0x80 for sources and 0 for bins and staples.
template <size_t N>
DWORD L_Bit(const std::array<IdBit, N>& t, INT id, DWORD other) {
    for (const IdBit& e : t) {
        if (e.id == id) return e.bit;
    }
    return other;
}

// The paper the source and media must suit (a user paper counts as a free size).
INT L_CheckedPaper(ZXPRIVATEDM& p, const ZXPUBLICDM& dm, const PInfo* info) {
    INT paper = (p.FitToFlags & 1) ? p.FitToPaper : dm.dmPaperSize;
    if (paper < PAPERID_USER_FIRST) return paper;
    if constexpr (kPrinterInterface) {
        // A user paper outside the current free-size limits answers nothing and counts as a
        // custom size.
        SHORT envelope = 0;
        // If the call leaves envelope at 0, the paper counts as PAPERID_FREE and UserDefPaper is
        // cleared. For a paper below PAPERID_USER_FIRST the field is left alone.
        GetUDPInfo(info, UDP_ENVELOPE, &envelope, paper);
        p.UserDefPaper = envelope ? 1 : 0;
        return envelope ? PAPERID_FREE3 : PAPERID_FREE;
    } else {
        return PAPERID_FREE;
    }
}

void L_SourceAndMedia(ZXDEVMODE* cur, const PInfo* info, DWORD S, DWORD& M) {
    ZXPRIVATEDM& p = cur->dmPrivate;
    SHORT& source = cur->dm.dmDefaultSource;
    auto mediaZero = [&] {
        p.MediaTypes = 0;
        M = ZXMediaSourceMask(info, p.MediaTypes);
    };
    // Layout 1 does not consult S: sources 4 and 0x101 are turned into 1, and the media must allow
    // bit 0x1 or it is reset.
    if (p.Layout == 1) {
        if (source == 4 || source == 0x101) source = 1;
        if (!(M & 0x1)) mediaZero();
        return;
    }
    DWORD bit = L_Bit(kSourceBits, source, 0x80);
    // The media is tested here only when the paper refuses the source. The replacement 0x101 has
    // bit 0x04 in the table, so M is tested against that bit.
    if (!(S & bit)) {
        source = 0x101;
        bit = 0x04;
        if (!(M & bit)) mediaZero();
    }
}

DWORD L_StapleNeed(INT bin, DWORD staple) {
    switch (bin) {
        // Matches whole values, so 0x1000000 needs 0x8000000, while a combination such as
        // 0x1010000 finds no entry and gives 0.
        case 17: return L_Bit(kStapleBin17, INT(staple), 0);
        case 18:
            return (staple == 1 || (staple >= 0x10000 && staple <= 0x10001) || (staple >= 0x100000 && staple <= 0x100001) ||
                    (staple >= 0x1000000 && staple <= 0x1000001))
                       ? 0x10000000
                       : 0;
        default: return 0;
    }
}

void L_BinAndStaple(ZXPRIVATEDM& p, DWORD S, DWORD M) {
    DWORD bit = L_Bit(kBinBits, p.OutputBin, 0);
    // A bin missing from the table has bit 0 and fails here too. With the finisher a refused 18
    // becomes 17 and a refused 17 becomes 0; without it the bin becomes 1. The staple test below
    // then works on the new bin.
    if (!(S & bit) || !(M & bit)) {
        const bool finisher = p.DeviceOption & 0x01;
        p.OutputBin = finisher ? (p.OutputBin != 17 ? 17 : 0) : 1;
    }
    if (p.StapleSelection == 0) return;
    // The selection stays as it is when the bin, paper and media allow what it needs.
    DWORD need = L_StapleNeed(p.OutputBin, p.StapleSelection);
    if (need == 0 || !(S & need) || !(M & need)) p.StapleSelection = 0;
}

void L_LongEdge(ZXDEVMODE* cur) {
    ZXPRIVATEDM& p = cur->dmPrivate;
    const SHORT source = cur->dm.dmDefaultSource, paper = cur->dm.dmPaperSize;
    if (!(source == 4 || source == 0x101) || !(paper == 9 || paper == 1 || paper == 13)) return;
    // Bin 18 decides before the staple bits. When neither staple group matches, flag 0x2 keeps its
    // earlier value.
    if (p.OutputBin == 18 || (p.StapleSelection & 0x1110000)) {
        p.PaperFlags |= 0x2;
    } else if (p.StapleSelection & 0x2220000) {
        p.PaperFlags &= BYTE(~0x2);
    }
}

void L_Arrangement(ZXDEVMODE* cur) {
    ZXPRIVATEDM& p = cur->dmPrivate;
    const bool portrait = cur->dm.dmOrientation == 1;
    // Each orientation has its own half of PageOrder. With 0x00040002 and MultiPageIndex 2,
    // portrait reads 2 and gets arrangement 3, while the other orientation reads 4 and gets 5.
    const DWORD order = portrait ? LOWORD(p.PageOrder) : HIWORD(p.PageOrder);
    switch (p.MultiPageIndex) {
        case 0: p.PageArrange = 0; break;
        case 1: p.PageArrange = (portrait && (order == 4 || order == 8)) ? 4 : 1; break;
        default: p.PageArrange = order == 2 ? 3 : order == 4 ? 5 : order == 8 ? 6 : 2; break;
    }
    p.PageBorderCopy = SHORT(LOWORD(p.PageBorder));
}

}  // namespace

void ZXMergeAgreement(ZXDEVMODE* cur, const PInfo* info) {
    ZXPRIVATEDM& p = cur->dmPrivate;
    const INT paper = L_CheckedPaper(p, cur->dm, info);
    const DWORD S = ZXPaperSourceMask(info, paper);
    DWORD M = ZXMediaSourceMask(info, p.MediaTypes);
    L_SourceAndMedia(cur, info, S, M);
    L_BinAndStaple(p, S, M);
    L_LongEdge(cur);
    L_Arrangement(cur);
}

}  // namespace zr::model
