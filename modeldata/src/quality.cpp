// Quality, resolution, printer memory and free-size limits of a model.
#include <array>

#include "zr/model/lookups.h"

using namespace zr::model;

namespace {
// Used when a PInfo belongs to no record of the table.
constexpr FREESIZELIMIT kBuiltinFreeSize = {{2159, 2970, 2550, 3507, 900, 1480, 1062, 1748}};
}  // namespace

// Never returns null, and the result points into the record or a static table, so callers must not
// free it. Finisher limits need both the A3 flag and an installed finisher. The Portrait block is
// returned in each case.
const FREESIZELIMIT* GetFreePaperInfo(const PInfo* info) {
    const UDDetailTBL* rec = GetUDDetailTBLOfInfo(info);
    if (!rec) return &kBuiltinFreeSize;
    bool finisher = (info->dwPrinterType & PRTYPE_A3Printer) && (info->wFinisherType & FINISHER_INSTALLED);
    return finisher ? &rec->UDFinisherSize.Portrait : &rec->UDFreeSize.Portrait;
}

// Only -4 to -1 count as qualities. Any other stored value, such as the key table's built-in 1,
// gives -3.
INT GetDefaultQuality(const PInfo* info) {
    const UDDetailTBL* rec = GetUDDetailTBLOfInfo(info);
    INT q = rec ? rec->UIDef.UDPrintQuality : 0;
    return (q >= -4 && q <= -1) ? q : -3;
}

// Qualities -4 to -1 map to slots 0 to 3. A slot holding -1 is unavailable, so the search steps
// down to lower slots and returns 0 when none is left.
INT GetInternalDPI(const PInfo* info, INT quality) {
    if (!info) return 0;
    int slot = (quality >= -4 && quality <= -1) ? quality + 4 : GetDefaultQuality(info) + 4;
    while (slot >= 0 && info->QualityType[slot] == -1) --slot;
    if (slot < 0) return 0;
    int row = info->QualityType[slot];
    // The row is checked before it indexes QualityTBL, since a bad value would read outside the
    // table.
    if (row < 0 || row >= int(QualityTBL.size())) row = PRINFOdefault_dummy.QualityType[slot];
    return QualityTBL[size_t(row)].Dpi;
}

INT ConvertPrintMemToID(INT memoryKB) {
    constexpr std::array<INT, 4> kUpTo{4096, 12288, 20480, 36864};
    if (memoryKB <= 0) return 0;
    for (size_t i = 0; i < kUpTo.size(); ++i) {
        if (memoryKB <= kUpTo[i]) return INT(i);
    }
    return 0;
}

// Option 1 at 600 dpi without resident fonts gives 11408 - 320 + 180 = 11268.
DWORD ConvertPrintMemToSizeTS41(const PInfo* info, INT ramOption, INT dpi) {
    constexpr std::array<DWORD, 4> kBase{3316, 11408, 19600, 35984};
    DWORD size = (ramOption >= 0 && ramOption < 4) ? kBase[size_t(ramOption)] : kBase[0];
    size -= dpi == 300 ? 160 : (dpi == 600 ? 320 : 480);
    if (!info || !(info->dwPrinterType & PRTYPE_ResidentFont)) size += 180;
    return size;
}

DWORD ConvertPrintMemToSize(const PInfo* info, INT ramOption, INT dpi) {
    return ConvertPrintMemToSizeTS41(info, ramOption, dpi);
}
