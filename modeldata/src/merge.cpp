// MergeEnvironment: an incoming DEVMODE over the model's defaults, then every private field
// into its range and into agreement with the model's papers, sources, media and bins.
#include <cstring>

#include "devmoderange.h"
#include "mergeparts.h"
#include "profileio.h"
#include "zr/model/merge.h"
#include "zr/model/renderer.h"
#include "zr/model/services.h"

using namespace zr::model;

namespace zr::model {

// Merges an incoming DEVMODE into the current one. MergeEnvironment first makes a bounded copy of
// the input, takes over its private part if version and model agree, and then merges the public
// fields that the input marks in dmFields. The private checks and the agreement with the model run
// last, on the merged result. The order matters, since duplex and finisher depend on the
// DeviceOption that was just taken over.
bool ZXWithin(int v, int lo, int hi) { return v >= lo && v <= hi; }

bool ZXFitsFreeSize(const FREESIZELIMIT& lim, int width, int length) {
    // v[0] and v[1] are the largest width and length, v[4] and v[5] the smallest; the limits
    // themselves fit.
    return ZXWithin(width, lim.v[4], lim.v[0]) && ZXWithin(length, lim.v[5], lim.v[1]);
}

DWORD ZXPaperSourceMask(const PInfo* info, INT paperID) {
    return GetInternlPaperfSource(info, SearchPaper(info, paperID));
}

DWORD ZXMediaSourceMask(const PInfo* info, WORD mediaTypes) {
    // Only the lowest nibble of the packed media types is looked up: 0x0021 asks for type 1.
    return GetMediatypeSource(info, SearchMediatype(info, mediaTypes & 0xF));
}

}  // namespace zr::model

namespace {

// The incoming record as a whole ZXDEVMODE: public bytes beyond its dmSize are zero, and its
// private part is used only under the version rule.
bool L_ReadInput(const DEVMODEW* input, const ZXDEVMODE* current, ZXDEVMODE* in) {
    std::memset(static_cast<void*>(in), 0, sizeof *in);
    WORD size = input->dmSize;
    // Copies no more than the sender declares and no more than the public part holds; the rest
    // stays zero from the memset.
    std::memcpy(in, input, size < ZX_PUBLICSIZE ? size : ZX_PUBLICSIZE);
    in->dm.dmSize = size;
    // Sizes and versions must all match, because the private part is then read at a fixed offset
    // with a fixed layout. Otherwise it stays zero and is reported as unusable.
    if (size != ZX_PUBLICSIZE || input->dmSpecVersion != ZX_SPECVERSION || input->dmDriverVersion != ZX_DRIVERVERSION ||
        input->dmDriverExtra != ZX_PRIVATESIZE)
        return false;
    std::memcpy(&in->dmPrivate, reinterpret_cast<const BYTE*>(input) + ZX_PUBLICSIZE, ZX_PRIVATESIZE);
    // Room for 32 characters and the zero. The names are compared without regard to case, and a
    // record of another model is refused.
    WCHAR a[33], b[33];
    ZXCopyString(a, in->dmPrivate.ModelName, 33);
    ZXCopyString(b, current->dmPrivate.ModelName, 33);
    a[32] = b[32] = 0;
    if constexpr (kPrinterInterface) return lstrcmpiW(a, b) == 0;
    return lstrcmpiKm(a, b) == 0;
}

template <size_t N>
void L_Terminate(WCHAR (&s)[N]) {
    s[N - 1] = 0;
}

// Strings and lengths of a taken-over private part stay within their fields.
void L_BoundPrivate(ZXPRIVATEDM& p) {
    L_Terminate(p.WmId);
    L_Terminate(p.WmText);
    L_Terminate(p.WmFace);
    L_Terminate(p.ModelName);
    L_Terminate(p.JobName);
    L_Terminate(p.JobName2);
    L_Terminate(p.DrvSettingName);
    // A length that its block can't hold becomes 0, not the block's size, so a damaged block
    // counts as empty.
    if (!ZXWithin(p.CCMLength1, 0, sizeof p.CCMBlock1)) p.CCMLength1 = 0;
    if (!ZXWithin(p.CCMLength2, 0, sizeof p.CCMBlock2)) p.CCMLength2 = 0;
}

bool L_SystemNewEnough() {
    if constexpr (kRenderer) return true;
    WORD v = MyGetVersion();
    // Accepts major version 4 and up, and the special value MyGetVersion returns when it finds the
    // spooler file on a 3.x system. A plain 3.51, 0x3303, is refused.
    return LOBYTE(v) >= 4 || v == 0x5F03;
}

void L_TakeOver(ZXDEVMODE* cur, const ZXDEVMODE& in, bool privateOk) {
    if (privateOk) {
        cur->dmPrivate = in.dmPrivate;
        L_BoundPrivate(cur->dmPrivate);
    }
    // From here on the fields are taken without looking at dmFields or at the private part's
    // validity.
    std::memcpy(cur->dm.dmFormName, in.dm.dmFormName, sizeof cur->dm.dmFormName);
    cur->dm.dmFormName[CCHFORMNAME - 1] = 0;
    cur->dm.dmLogPixels = in.dm.dmLogPixels;
    cur->dm.dmBitsPerPel = in.dm.dmBitsPerPel;
    cur->dm.dmPelsWidth = in.dm.dmPelsWidth;
    cur->dm.dmPelsHeight = in.dm.dmPelsHeight;
    cur->dm.dmDisplayFlags = in.dm.dmDisplayFlags;
    cur->dm.dmDisplayFrequency = in.dm.dmDisplayFrequency;
}

void L_Duplex(ZXDEVMODE* cur, ZXDEVMODE& in) {
    // The option bit, not the input's dmFields, decides whether duplex exists. The value is
    // corrected in the input copy, from which MergeEnvironment later transfers it.
    if (cur->dmPrivate.DeviceOption & 0x08) {
        cur->dm.dmFields |= DM_DUPLEX;
        if (!ZXWithin(in.dm.dmDuplex, 1, 3)) in.dm.dmDuplex = 1;
    } else {
        cur->dm.dmFields &= ~DWORD(DM_DUPLEX);
        in.dm.dmDuplex = 1;
    }
}

void L_Source(ZXDEVMODE* cur, const ZXDEVMODE& in, const PInfo* info) {
    SHORT s = in.dm.dmDefaultSource;
    // An id is accepted as a paper source or as a paper type. An unknown 4 is tried as 0x101
    // before the model's default is used.
    if (SearchSource(info, UINT(s)) >= 0 || SearchPaperType(info, UINT(s)) >= 0) {
        cur->dm.dmDefaultSource = s;
    } else if (s == 4 && SearchSource(info, 0x101) >= 0) {
        cur->dm.dmDefaultSource = 0x101;
    } else {
        cur->dm.dmDefaultSource = SHORT(GetDefaultSource(info));
    }
}

void L_Scale(ZXDEVMODE* cur, const ZXDEVMODE& in) {
    // A scale of 0 leaves both the old scale and its index alone.
    if (in.dm.dmScale != 0) {
        SHORT s = in.dm.dmScale < 25 ? 25 : (in.dm.dmScale > 400 ? 400 : in.dm.dmScale);
        cur->dm.dmScale = s;
        // The last index stands for every scale not found among the earlier entries, so the search
        // leaves that entry out.
        SHORT index = numExpData - 1;
        for (int i = 0; i < numExpData - 1; ++i) {
            if (ExpData[i] == s) {
                index = SHORT(i);
                break;
            }
        }
        cur->dmPrivate.ScaleIndex = index;
    }
    if (in.dm.dmFields & DM_SCALE) {
        cur->dm.dmFields |= DM_SCALE;
    } else {
        cur->dm.dmFields &= ~DWORD(DM_SCALE);
    }
}

void L_Collate(ZXDEVMODE* cur, const ZXDEVMODE& in) {
    SHORT c = in.dm.dmCollate;
    if (c != 0 && c != 1) return;
    ZXPRIVATEDM& p = cur->dmPrivate;
    // With the flag set the input decides alone. Without it a 1 on either side wins, so an input
    // of 0 can't switch off a stored 1.
    if (p.FlagWord & FW_AP_Collate) {
        cur->dm.dmCollate = p.Collate = c;
    } else if (c == 1 || p.Collate == 1) {
        cur->dm.dmCollate = p.Collate = 1;
    } else {
        cur->dm.dmCollate = p.Collate = 0;
    }
}

void L_PublicFields(ZXDEVMODE* cur, ZXDEVMODE& in, const PInfo* info, const FREESIZELIMIT& lim) {
    const DWORD f = in.dm.dmFields;
    ZXPUBLICDM& dm = cur->dm;
    if (f & DM_ORIENTATION) dm.dmOrientation = (in.dm.dmOrientation == 1 || in.dm.dmOrientation == 2) ? in.dm.dmOrientation : 1;
    // Copies are clamped, not replaced: 0 becomes 1 and 5000 becomes 999.
    if (f & DM_COPIES) dm.dmCopies = in.dm.dmCopies < 1 ? 1 : (in.dm.dmCopies > 999 ? 999 : in.dm.dmCopies);
    if (f & DM_PRINTQUALITY)
        dm.dmPrintQuality = ZXWithin(in.dm.dmPrintQuality, -4, -1) ? in.dm.dmPrintQuality : SHORT(GetDefaultQuality(info));
    // Must come before the free-size test below, which looks at the merged paper size.
    if (f & DM_PAPERSIZE) ZXMergePaper(cur, in, info, lim);
    const bool free = dm.dmPaperSize == PAPERID_FREE;
    if (free) {
        dm.dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
    } else {
        dm.dmFields &= ~DWORD(DM_PAPERLENGTH | DM_PAPERWIDTH);
    }
    // Width and length are taken only as a pair; if either is outside the limits, both old values
    // stay.
    if ((f & (DM_PAPERLENGTH | DM_PAPERWIDTH)) && free && ZXFitsFreeSize(lim, in.dm.dmPaperWidth, in.dm.dmPaperLength)) {
        dm.dmPaperWidth = in.dm.dmPaperWidth;
        dm.dmPaperLength = in.dm.dmPaperLength;
    }
    if (f & DM_DEFAULTSOURCE) L_Source(cur, in, info);
    if (f & DM_SCALE) L_Scale(cur, in);
    if (f & DM_COLOR && (in.dm.dmColor == 1 || in.dm.dmColor == 2)) dm.dmColor = in.dm.dmColor;
    if (f & DM_COLLATE) L_Collate(cur, in);
}

}  // namespace

// Returns 1 on every path, so the result doesn't tell success: with a null current or an unknown
// model nothing has been merged.
INT MergeEnvironment(ZXDEVMODE* current, const DEVMODEW* input) {
    if (!current) return 1;
    WCHAR model[33];
    // Copied out before the take-over, which may replace the private part that holds the name.
    ZXCopyString(model, current->dmPrivate.ModelName, 33);
    PInfo* info = GetPrinterInfo(model);
    if (!info) return 1;
    ZXDEVMODE inRecord;
    ZXDEVMODE* in = &inRecord;
    bool privateOk = false;
    // Without input the current record is merged with itself, so its own values still go through
    // the checks.
    if (input) {
        privateOk = L_ReadInput(input, current, in);
    } else {
        *in = *current;
    }
    if (L_SystemNewEnough() && input) L_TakeOver(current, *in, privateOk);

    ZXPRIVATEDM& p = current->dmPrivate;
    const INT dpi = GetInternalDPI(info, in->dm.dmPrintQuality);
    if (!ZXWithin(p.Layout, 0, 2)) p.Layout = 0;
    if (p.FitToFlags & ~DWORD(0x13)) p.FitToFlags = 0;
    // The renderer lays the sheet out on the fit-to paper's row, so an id the model does not
    // know would leave the sheet without a size. Only the printer interface knows user papers.
    const INT fitTo = SearchPaper(info, p.FitToPaper);
    if (fitTo < 0 && !(kPrinterInterface && fitTo == -2)) p.FitToPaper = GetDefaultPaperID(info);
    // Masked before its bits are used: 0x01 sets the finisher just below and 0x08 decides on
    // duplex.
    p.DeviceOption &= 0x2B;
    // Changes the model's record itself, so the bit shows the DeviceOption of this merge to later
    // users of info.
    info->wFinisherType = WORD((info->wFinisherType & ~FINISHER_INSTALLED) | ((p.DeviceOption & 1) ? FINISHER_INSTALLED : 0));
    const FREESIZELIMIT lim = *GetFreePaperInfo(info);

    L_Duplex(current, *in);
    L_PublicFields(current, *in, info, lim);
    // Outside 1..4 becomes 2. Like duplex and the Y resolution, it is then copied whether or not
    // dmFields names it.
    if (!ZXWithin(in->dm.dmTTOption, 1, 4)) in->dm.dmTTOption = 2;
    current->dm.dmDuplex = in->dm.dmDuplex;
    current->dm.dmYResolution = in->dm.dmYResolution;
    current->dm.dmTTOption = in->dm.dmTTOption;

    // Both steps work on the merged record, so they have to follow the public fields.
    ZXMergeCheckPrivate(current, info, lim, dpi);
    ZXMergeAgreement(current, info);
    return 1;
}
