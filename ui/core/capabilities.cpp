// Device capabilities and job attributes: what the printer offers, from the model data and the
// installed options in the DEVMODE.
#include <cstring>

#include "entrylock.h"
#include "langbind.h"
#include "uiglobals.h"
#include "zr/model/cache.h"
#include "zr/model/lookups.h"
#include "zr/model/merge.h"
#include "zr/model/services.h"
#include "zr/model/userpaper.h"
#include "zr/spooler.h"

namespace {

// Answers the spooler's questions about the printer. DrvDeviceCapabilities gathers a CAPSTATE,
// made of a complete DEVMODE, a private copy of the model data and the EMF flag, and L_Answer
// computes one capability from it. The list answers run through shared enumerators, which count
// and fill with the same filters, so a call without a buffer returns the number of entries a later
// call writes. The installed options must be in the DEVMODE before any list is built.
// DrvQueryJobAttributes stands apart and needs only the caller's DEVMODE.
constexpr INT kPaperNameChars = 64;
// The name lengths are fixed by the DeviceCapabilities interface: callers step through the buffer
// in entries of exactly 64 or 24 characters, so they cannot be changed here.
constexpr INT kBinNameChars = 24;
constexpr INT kFileNameChars = 64;
constexpr DWORD kFinisherSources = 0xE0000;
constexpr WORD kOptionFinisher = 0x01;
constexpr WORD kOptionDuplex = 0x08;
constexpr WORD kExtraSource = 0x100;
constexpr INT kSourceAuto = 7;

// The DEVMODE and printer information the answers are taken from.
struct CAPSTATE {
    ZXDEVMODE dm;
    PInfo info;
    BOOL emf;
};

// Both sizes must match before the private part is touched; a DEVMODE of another driver or size
// may end before those fields.
bool L_WholeRecord(const DEVMODEW* dm) {
    return dm && dm->dmSize == ZX_PUBLICSIZE && dm->dmDriverExtra == sizeof(ZXPRIVATEDM);
}

// The model name of a whole record, bounded by its field.
void L_ModelName(const ZXDEVMODE& dm, LPWSTR out) {
    MyStrncpy(out, dm.dmPrivate.ModelName, INT(std::size(dm.dmPrivate.ModelName)));
}

// The DEVMODE the answers use: the caller's whole record, else the printer's defaults merged
// with its own DEVMODE. FALSE when neither can be had.
BOOL L_PrepareDevmode(HANDLE hPrinter, LPCWSTR deviceName, const DEVMODEW* given, ZXDEVMODE* dm) {
    if (L_WholeRecord(given)) {
        std::memcpy(dm, given, sizeof *dm);
        WCHAR model[33];
        L_ModelName(*dm, model);
        GetBinaryFileData(model, nullptr);
        return TRUE;
    }
    auto* p = reinterpret_cast<PRINTER_INFO_2W*>(MyGetPrinterInfo(hPrinter, 2));
    if (!p) return FALSE;
    SHORT versions[6] = {};
    const DEVMODEW* own = p->pDevMode;
    const bool ownWhole = own && own->dmSize + own->dmDriverExtra == sizeof(ZXDEVMODE);
    // Eight bytes are the first four version words. Without a whole DEVMODE of its own they stay
    // zero.
    if (ownWhole) std::memcpy(versions, reinterpret_cast<const ZXDEVMODE*>(own)->dmPrivate.DataVersion, 8);
    const bool current = GetBinaryFileData(p->pDriverName, versions) == 0;
    BOOL ok = SetDefaultZXDEVMODE(dm, deviceName, hPrinter) ? TRUE : FALSE;
    if (ok) {
        for (int i = 0; i < 4; ++i) dm->dmPrivate.DataVersion[i] = WORD(versions[i]);
        dm->dmPrivate.DataVersion[4] = dm->dmPrivate.DataVersion[5] = 0;
        // The printer's own settings are laid over the defaults only when GetBinaryFileData
        // returned 0 for their versions; otherwise the defaults stand alone.
        if (ownWhole && current) MergeEnvironment(dm, own);
    }
    // Freed only after the merge, because `own` points into this block.
    LocalFree(p);
    return ok;
}

bool L_FinisherInstalled(const CAPSTATE& s) { return s.dm.dmPrivate.DeviceOption & kOptionFinisher; }

// The paper order rows offered: every row but the free-size companion 264, and with the
// finisher installed only the rows it can take.
template <class F>
INT L_ForEachPaper(const CAPSTATE& s, F f) {
    // n numbers the rows handed out, without gaps: if row 1 of three is left out, f gets (0, 0)
    // and (2, 1) and the result is 2.
    INT n = 0;
    const bool finisher = L_FinisherInstalled(s);
    for (INT i = 0; i < s.info.Paper.Count && i < PAPER_ORDER_MAX; ++i) {
        if (GetInternlPaperID(&s.info, i) == PAPERID_FREE3) continue;
        if (finisher && !(GetInternlPaperfSource(&s.info, i) & kFinisherSources)) continue;
        f(i, n++);
    }
    return n;
}

// Rows, then the user-defined papers that fit the model: the total. kind is the user paper
// query that writes one entry of elementSize bytes.
template <class F>
INT L_Papers(const CAPSTATE& s, BYTE* out, size_t elementSize, WORD kind, F row) {
    // Without a buffer the rows are still counted. The buffer's size is not known here, so the
    // caller must provide room for the full count.
    INT n = L_ForEachPaper(s, [&](INT index, INT slot) {
        if (out) row(index, out + size_t(slot) * elementSize);
    });
    WORD users = 0;
    GetUDPInfo(&s.info, UDP_COUNT_KEPT, &users, 0);
    if (users == UDP_NONE) users = 0;
    // User papers follow directly behind the n rows: with 30 names of 128 bytes they start at byte
    // 3840.
    if (out && users) GetUDPInfo(&s.info, kind, out + size_t(n) * elementSize, 0);
    return n + users;
}

// The sources of DC_BINS and DC_BINNAMES: automatic first, then the others the installed trays
// allow, then the paper types. f(source index or 256 + paper type index, id).
template <class F>
INT L_ForEachBin(const CAPSTATE& s, F f) {
    const WORD options = WORD(s.dm.dmPrivate.SourceOption);
    // The low byte of the source options is a count of trays, the bit above it a separate source.
    const INT trays = options & 0xFF;
    INT n = 0;
    const INT sources = s.info.Source.Count < ORDER_MAX ? s.info.Source.Count : ORDER_MAX;
    // Two passes over the same rows put the automatic source first wherever the model's table has
    // it.
    for (INT k = 0; k < sources; ++k) {
        if (GetSourceSourceID(&s.info, k) == kSourceAuto) f(k, kSourceAuto, n++);
    }
    for (INT k = 0; k < sources; ++k) {
        const INT id = GetSourceSourceID(&s.info, k);
        if (id == kSourceAuto) continue;
        if (id == 258 && !(options & kExtraSource)) continue;
        // Ids 259 to 262 need one to four trays: with trays = 2, 259 and 260 stay while 261 and
        // 262 are skipped.
        if (id >= 259 && id <= 262 && trays <= id - 259) continue;
        f(k, id, n++);
    }
    const INT types = s.info.PaperType.Count < ORDER_MAX ? s.info.PaperType.Count : ORDER_MAX;
    // Indexes from 256 up mark paper types, which is how the DC_BINNAMES case picks the right name
    // lookup.
    for (INT k = 0; k < types; ++k) f(256 + k, GetSourcePaperTypeID(&s.info, 256 + k), n++);
    return n;
}

// Gives a value or an entry count, and -1 for a capability that is not supported. The list cases
// write to `out` only when it is given.
LONG L_Answer(CAPSTATE& s, WORD capability, BYTE* out) {
    const ZXPRIVATEDM& priv = s.dm.dmPrivate;
    const FREESIZELIMIT& lim = *GetFreePaperInfo(&s.info);
    switch (capability) {
        case DC_FIELDS: return LONG(s.dm.dm.dmFields);
        case DC_PAPERS:
            return L_Papers(s, out, sizeof(WORD), UDP_ID, [&](INT i, BYTE* slot) {
                WORD id = WORD(GetInternlPaperID(&s.info, i));
                std::memcpy(slot, &id, sizeof id);
            });
        case DC_PAPERSIZE:
            return L_Papers(s, out, sizeof(POINT), UDP_SIZE32, [&](INT i, BYTE* slot) {
                POINT p{};
                // A free-size row has no fixed size in the table; its measures come from the
                // DEVMODE.
                if (GetInternlPaperType(&s.info, i) & 1) {
                    p = {priv.FreeWidth, priv.FreeLength};
                } else {
                    POINTS size{};
                    GetInternlPaperSize(&s.info, i, &size);
                    // Device units at the table's resolution to 0.1 mm, rounded.
                    auto mm10 = [](LONG v) { return (v * 508 + PFBaseRes) * 5 / (PFBaseRes * 10); };
                    // The WORD casts read the signed POINTS members as unsigned. At a resolution
                    // of 600, for example, 4960 units give (4960 * 508 + 600) * 5 / 6000 = 2100,
                    // which is 210 mm.
                    p = {mm10(WORD(size.x)), mm10(WORD(size.y))};
                }
                std::memcpy(slot, &p, sizeof p);
            });
        case DC_PAPERNAMES:
            return L_Papers(s, out, kPaperNameChars * sizeof(WCHAR), UDP_TEXT, [&](INT i, BYTE* slot) {
                WCHAR name[kPaperNameChars] = {};
                GetInternlPaperNameAndID(&s.info, i, name, sizeof name, priv.FreeWidth, priv.FreeLength);
                std::memcpy(slot, name, sizeof name);
            });
        // Packed as the interface wants it: width in the low word, length in the high word.
        case DC_MINEXTENT: return LONG((DWORD(lim.v[5]) << 16) | lim.v[4]);
        case DC_MAXEXTENT: return LONG((DWORD(lim.v[1]) << 16) | lim.v[0]);
        case DC_BINS:
            // Same enumeration as DC_BINNAMES, so the nth id belongs to the nth name.
            return L_ForEachBin(s, [&](INT, INT id, INT slot) {
                if (!out) return;
                WORD w = WORD(id);
                std::memcpy(out + size_t(slot) * sizeof w, &w, sizeof w);
            });
        case DC_BINNAMES:
            return L_ForEachBin(s, [&](INT index, INT, INT slot) {
                if (!out) return;
                WCHAR name[kBinNameChars] = {};
                if (index >= 256) GetPaperTypeName(&s.info, index - 256, name, sizeof name);
                else GetPaperSourceName(&s.info, index, name, sizeof name);
                std::memcpy(out + size_t(slot) * sizeof name, name, sizeof name);
            });
        case DC_DUPLEX: return (priv.DeviceOption & kOptionDuplex) ? 1 : 0;
        case DC_SIZE: return s.dm.dm.dmSize;
        case DC_EXTRA: return s.dm.dm.dmDriverExtra;
        case DC_VERSION: return s.dm.dm.dmSpecVersion;
        case DC_DRIVER: return s.dm.dm.dmDriverVersion;
        case DC_FILEDEPENDENCIES:
            // The count is 0, yet one entry is cleared so that a caller reading the buffer finds
            // an empty name.
            if (out) std::memset(out, 0, kFileNameChars * sizeof(WCHAR));
            return 0;
        case DC_TRUETYPE:
            return (s.info.dwPrinterType & PRTYPE_ResidentFont)
                       ? (DCTT_BITMAP | DCTT_DOWNLOAD | DCTT_SUBDEV | DCTT_DOWNLOAD_OUTLINE)
                       : DCTT_BITMAP;
        case DC_ORIENTATION: return priv.LandDirection ? 90 : 270;
        case DC_COPIES: return 999;
        case DC_EMF_COMPLIANT: return s.emf ? 1 : -1;
        case DC_COLLATE: return LOBYTE(MyGetVersion()) == 4 ? -1 : 1;
        case DC_PRINTRATE:
        case DC_PRINTRATEPPM: return s.info.wPPM;
        case DC_PRINTRATEUNIT: return PRINTRATEUNIT_PPM;
        case DC_STAPLE: return L_FinisherInstalled(s) ? 1 : 0;
        case DC_COLORDEVICE: return 1;
        case DC_NUP: return 0;
        default: return -1;
    }
}

}  // namespace

// Returns 0 when memory or a DEVMODE cannot be had; an unsupported capability comes back as -1
// converted to DWORD.
ZX_EXPORT DWORD DrvDeviceCapabilities(HANDLE hPrinter, PWSTR pDeviceName, WORD iDevCap, PVOID pvOutput,
                                      PDEVMODEW pDevMode) {
    ZXEntryLock lock;
    auto* s = static_cast<CAPSTATE*>(LocalAlloc(LPTR, sizeof(CAPSTATE)));
    if (!s) return 0;
    const WORD v = MyGetVersion();
    // Low byte is the major version, high byte the minor: 3.95 and 4.0 pass, 3.51 does not.
    s->emf = (LOBYTE(v) > 3 || (LOBYTE(v) == 3 && HIBYTE(v) >= 95)) ? TRUE : FALSE;
    if (!L_PrepareDevmode(hPrinter, pDeviceName, pDevMode, &s->dm)) {
        LocalFree(s);
        return 0;
    }
    // Has to precede the finisher test below and the paper, bin and duplex answers, which read the
    // option fields of this DEVMODE.
    GetDeviceOption(hPrinter, &s->dm);
    WCHAR model[33];
    L_ModelName(s->dm, model);
    HINSTANCE strings = BindStringLibrary(model);
    const PInfo* info = GetPrinterInfo(model);
    // Copied by value, so the finisher flag set below changes only this call's data and not the
    // shared model table. An unknown model gets the default record.
    s->info = info ? *info : PRINFOdefault_dummy;
    if (ZXIsLibrary(strings)) {
        InitInternlPaperName(strings);
        InitPaperSourceName(strings, &s->info);
        InitPaperTypeName(strings, &s->info);
    }
    if (L_FinisherInstalled(*s)) s->info.wFinisherType |= FINISHER_INSTALLED;
    else s->info.wFinisherType &= WORD(~FINISHER_INSTALLED);
    LONG answer = L_Answer(*s, iDevCap, static_cast<BYTE*>(pvOutput));
    // Released only after the answer, since the name lookups were set up from this library.
    FreeStringLibrary(strings);
    LocalFree(s);
    return DWORD(answer);
}

// Levels 1 to 3 are accepted; anything else, or a null argument, gives FALSE with nothing written.
ZX_EXPORT BOOL DrvQueryJobAttributes(HANDLE hPrinter, PDEVMODEW pDevmode, DWORD dwLevel, LPBYTE lpAttributeInfo) {
    if (!hPrinter || !pDevmode || !lpAttributeInfo || dwLevel < 1 || dwLevel > 3) return FALSE;
    ATTRIBUTE_INFO_3 a{};
    a.dwJobNumberOfPagesPerSide = 1;
    a.dwDrvNumberOfPagesPerSide = 1;
    a.dwNupBorderFlags = 0;
    a.dwJobPageOrderFlags = 0;
    a.dwDrvPageOrderFlags = 0;
    a.dwJobNumberOfCopies = DWORD(pDevmode->dmCopies);
    a.dwDrvNumberOfCopies = 999;
    a.dwColorOptimization = 0;
    a.dmPrintQuality = pDevmode->dmPrintQuality;
    a.dmYResolution = pDevmode->dmYResolution;
    static constexpr size_t kSizes[] = {sizeof(ATTRIBUTE_INFO_1), sizeof(ATTRIBUTE_INFO_2), sizeof(ATTRIBUTE_INFO_3)};
    // Each level's structure begins with the fields of the one before, so a filled level 3 record
    // is cut to the requested size and nothing is written beyond it.
    std::memcpy(lpAttributeInfo, &a, kSizes[dwLevel - 1]);
    return TRUE;
}
