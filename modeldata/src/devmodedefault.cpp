// The default driver DEVMODE of a loaded model.
#include <cstring>

#include "devmoderange.h"
#include "profileio.h"
#include "zr/model/devmode.h"
#include "zr/model/lookups.h"
#include "zr/model/userpaper.h"

using namespace zr::model;

namespace {

// Builds a complete default DEVMODE from a model's loaded defaults and printer information.
// AllDefaultZXDEVMODE clears the record, fills it group by group and then brings the values into
// range. The order matters: L_Layout settles Layout before L_Device picks band sizes by it, and
// L_Device sets the colour source and halftone before L_FlagWord has MargeScreen_Black derive the
// black finish from them. L_Device can also change the shared model record, since it stores the
// monochrome colour mode there.
void L_Versions(ZXPUBLICDM& dm) {
    dm.dmSpecVersion = ZX_SPECVERSION;
    dm.dmDriverVersion = ZX_DRIVERVERSION;
    dm.dmSize = ZX_PUBLICSIZE;
    dm.dmDriverExtra = ZX_PRIVATESIZE;
}

DWORD L_Bit(int value, DWORD bit) { return value ? bit : 0; }

void L_Layout(ZXPRIVATEDM& p, const UIDefault& ui, DWORD type, INT defaultPaper) {
    p.Layout = ui.UDdwFinishingMode;
    // Finishing mode 1 needs a model that can print duplex and a default that has the unit
    // present; otherwise it falls back to 0.
    if (p.Layout == 1 && !((type & PRTYPE_Duplex) && ui.UDDuplex != 0)) p.Layout = 0;
    p.PagesPerSheet = p.GridColumns = p.GridRows = 1;
    DWORD order = 0;
    // Each page order is stored as one set bit, portrait in the low word and landscape in the high
    // word: 2 and 1 give 0x00020004. A value outside 0 to 3 leaves its half empty and avoids an
    // invalid shift.
    if (ui.UDmultiPort >= 0 && ui.UDmultiPort <= 3) order |= 1u << ui.UDmultiPort;
    if (ui.UDmultiLand >= 0 && ui.UDmultiLand <= 3) order |= (1u << ui.UDmultiLand) << 16;
    p.PageOrder = order;
    p.PageBorder = ui.UDdwPageBorder;
    p.MultiPageIndex = ui.UDmultipage;
    p.Signature = ui.UDdwSignature;
    p.LayoutFlags = L_Bit(ui.UDRightToLeft, 0x02) | L_Bit(ui.UD2UP, 0x20);
    p.FitToPaper = defaultPaper;
    p.FitToFlags = L_Bit(ui.UDfitpage, 0x01);
    // Enlarge 1 means 4 tiles, 2 means 9, and other values mean 2.
    p.PosterTiles = ui.UDEnlarge == 1 ? 4 : (ui.UDEnlarge == 2 ? 9 : 2);
    p.PosterColumns = ui.UDCstmX;
    p.PosterRows = ui.UDCstmY;
    p.PosterFlags = L_Bit(ui.UDDirectionAuto, 0x1) | L_Bit(ui.UDDirectionPort, 0x2) | L_Bit(ui.UDRegistMarks, 0x4) |
                    L_Bit(ui.UDOverlap, 0x8);
    p.RegistColor = ui.UDdwRegistColor;
    p.OverlapWidth = ui.UDOverlapWidth;
    p.PosterSize = ui.UDEnlarge;
}

void L_Image(ZXPRIVATEDM& p, const UIDefault& ui, const PInfo* info) {
    p.Dizaling = WORD(ui.UDDizaling);
    p.ImageLevel1 = 128;
    p.OptionLevel = 1;
    p.ColorFlags = WORD(ui.UDfColor);
    p.ImageLevel2 = 128;
    p.Option214 = 2;
    p.ScaleIndex = ui.UDExpand;
    p.HbrMode = ui.UDfHbrMode;
    p.One228 = 1;
    p.UserDefPaper = ui.UDfUserDefPaper;
    p.Option234 = 1;
    p.PrDensity = ui.UDPrDensity;
    INT media = GetMediatypeID(info, info->Media.Default);
    // The same media ID goes into both low nibbles, so 3 becomes 0x33.
    p.MediaTypes = WORD((media & 0xF) | ((media & 0xF) << 4));
    p.Word242 = 1;
    p.PaperKind = ui.UDfPaperKind;
    p.HbrMode2 = ui.UDfHbrMode;
    p.TonerSave = ui.UDTonerSave;
    p.WmFlags = ui.wBuiltin438;
}

void L_Device(ZXPRIVATEDM& p, UIDefault& ui, const PInfo* info) {
    const DWORD type = info->dwPrinterType;
    p.AutoTray = ui.UDautotray ? 1 : 0;
    // The sense is reversed: a model value of 0 gives 1.
    p.LandDirection = ui.UDLandDirect == 0 ? 1 : 0;
    p.One590 = 1;
    // Without resident fonts the model's print mode is ignored and 1 is used; the companion value
    // below follows the result, not the model's default.
    p.PrintMode = (type & PRTYPE_ResidentFont) ? ui.UDPrintMode : 1;
    p.FontSubst = (type & PRTYPE_FontSubstitution) ? 1 : 0;
    p.PrintModeCompanion = p.PrintMode == 1 ? 1 : 2;
    // The memory figure is worked out for the resolution of the default quality.
    p.PrinterMemory = ConvertPrintMemToSize(info, 0, GetInternalDPI(info, GetDefaultQuality(info)));
    // Uses the Layout already corrected by L_Layout, so a model without duplex gets the N-up sizes
    // here.
    p.BandArea = p.Layout == 1 ? ui.UDBandArea_BookLet : ui.UDBandArea_Nup;
    p.BandAreaNup = ui.UDBandArea_Nup;
    p.BandAreaBooklet = (type & PRTYPE_Duplex) ? ui.UDBandArea_BookLet : 0;
    p.BandWidth = p.Layout == 1 ? ui.UDBandWidth_BookLet : ui.UDBandWidth_Nup;
    p.BandWidthNup = ui.UDBandWidth_Nup;
    p.BandWidthBooklet = ui.UDBandWidth_BookLet;
    // A monochrome model is monochrome whatever its defaults say (the loaded table follows).
    if (type & PRTYPE_Monochrome) ui.UDcolormode = 2;
    // Must come after the monochrome override above, which makes this 0 for such models.
    p.ColorMode = ui.UDcolormode == 2 ? 0 : 1;
    p.BlackFinish = ui.UDBlackFinish == 2 ? 0 : 1;
    p.Flag688 = 1;
    p.Halftone = ui.UDhalftone;
    p.ColorAdjust = ui.UDcoloradjust;
    p.ColorAdjustOpt = ui.UDcoloradjustOpt;
    p.JobType = ui.UDwJobType;
    p.OutputBin = ui.UDOutputBin;
    // The installed options are packed as bits: a finisher and a duplex unit give 0x09.
    // AllDefaultZXDEVMODE later reads bit 0x08 to decide on DM_DUPLEX.
    p.DeviceOption = WORD(L_Bit(ui.UDFinisher, 0x01) | L_Bit(ui.UDHdd, 0x02) | L_Bit(ui.UDDuplex, 0x08) |
                          L_Bit(ui.UDJobSpool, 0x20));
    p.SourceOption = WORD(ui.UDSouceOption);
    // A nonzero colour mode gives source 0, one of the two conditions under which
    // MargeScreen_Black turns the screen flag on.
    p.ColorSource = ui.UDcolormode == 0 ? 3 : 0;
    p.JobOptions = 0x2 | L_Bit(ui.UDdwJobTypeOption, 0x1);
    // A first value only; L_FlagWord calls MargeScreen_Black, which sets this code again.
    p.BlackFinishCode = ui.UDBlackFinish == 2 ? 3 : (ui.UDBlackFinish == 1 ? 0 : 1);
    p.Flag834 = 1;
    p.ColorProcessMode = ui.UDColorProcessMode;
    p.ImageThinOut = ui.UDImageThinOut;
    p.PortDirection = ui.UDPortDirect ? 1 : 0;
    p.Count848 = 2;
    p.OverPrint = WORD(ui.UDfOverPrint);
}

void L_FlagWord(ZXPRIVATEDM& p, const UIDefault& ui, DWORD type) {
    DWORD high = 0;
    // Turns the black finish into a single bit, 2 to 4, 1 to 2 and the rest to 1, from which
    // MargeScreen_Black derives the codes 3, 0 and 1. On other models no bit is set, so the code
    // becomes 0 and BlackFinish stays as L_Device left it.
    if (type & PRTYPE_MKK) high = ui.UDBlackFinish == 2 ? 4 : (ui.UDBlackFinish == 1 ? 2 : 1);
    // A plain assignment that clears the low word, so it has to stand before the flags are added.
    p.FlagWord = high << 16;
    // Runs before the key bits are set, so only colour source and halftone can give it bit 8.
    MargeScreen_Black(&p);
    p.FlagWord |= L_Bit(ui.UDfDriverExpand, FW_DriverExpand) | L_Bit(ui.UDAdjLine, FW_AdjLine) |
                  L_Bit(ui.UDAP_Collate, FW_AP_Collate) | L_Bit(ui.UDMaintenanceCycle, FW_MaintenanceCycle) |
                  L_Bit(ui.UDTIFF, FW_TIFF) | L_Bit(ui.UDSpoolEMF, FW_SpoolEMF) |
                  L_Bit(ui.UDRop_MultiColor, FW_Rop_MultiColor);
    if (type & PRTYPE_MKK) p.FlagWord |= L_Bit(ui.UDAlMatte, FW_Matte);
}

void L_Tail(ZXPRIVATEDM& p, const UIDefault& ui, DWORD type) {
    p.CoverPrint = ui.UDCoverPrint;
    p.CoverSource = ui.UDSource_Cover;
    p.CoverThick = ui.UDCoverPrintThick;
    p.Builtin874 = ui.wBuiltin310;
    p.Builtin876 = ui.wBuiltin312;
    p.MPFisManual = ui.UDMPFisManual;
    p.EnvWarningDisplay = ui.UDEnvWarningDlg;
    // The order is fixed by the copy below: disk, memory and GDI limits for general use, then the
    // same three for DTP.
    const SHORT env[6] = {ui.UDFreeHdd_General32, ui.UDFreeMem_General32, ui.UDFreeGdi_General32,
                          ui.UDFreeHdd_DTP32,     ui.UDFreeMem_DTP32,     ui.UDFreeGdi_DTP32};
    std::memcpy(p.EnvLimits, env, sizeof env);
    p.DriverSettingPinfof = ui.UDDriverSetting_Pinfof;
    p.EnableEnv = ui.UDEnableEnv;
    // The long edge bit is given only to A3 models.
    p.PaperFlags = BYTE(L_Bit(ui.UDsizechk, 0x1) | L_Bit((type & PRTYPE_A3Printer) && ui.UDLongEdge, 0x2) |
                        L_Bit(ui.UDIntraySize, 0x4));
}

void L_PublicFields(ZXPUBLICDM& dm, const UIDefault& ui, const PInfo* info) {
    dm.dmOrientation = ui.UDOrientation;
    dm.dmDefaultSource = SHORT(GetDefaultSource(info));
    dm.dmCopies = ui.UDCopies;
    dm.dmScale = ui.UDdmScale;
    // In DEVMODE terms 2 is colour and 1 is monochrome.
    dm.dmColor = (ui.UDfColor & 1) ? 2 : 1;
    dm.dmDuplex = (info->dwPrinterType & PRTYPE_Duplex) ? ui.UDdmDuplex : 0;
    // 2 downloads TrueType fonts as soft fonts, 4 downloads them as outlines.
    dm.dmTTOption = ui.UDOUTorBIT ? 2 : 4;
}

bool L_Within(int v, int lo, int hi) { return v >= lo && v <= hi; }

void L_FreeSize(ZXPRIVATEDM& p, const PInfo* info, const FREESIZELIMIT& lim) {
    // Elements 4 and 0 bound the width, 5 and 1 the length, and one bad side replaces both. Both
    // are still 0 from the clearing when this runs, so a lower limit above 0 brings in the default
    // paper's size.
    if (!L_Within(p.FreeWidth, lim.v[4], lim.v[0]) || !L_Within(p.FreeLength, lim.v[5], lim.v[1])) {
        GetDefaultPaperSizeMM10(info, &p.FreeWidth, &p.FreeLength);
        p.LastFreeWidth = p.FreeWidth;
        p.LastFreeLength = p.FreeLength;
    }
}

// Must run after L_FreeSize, because free paper takes its dimensions from the values checked
// there.
void L_PaperDimensions(ZXDEVMODE* out, const PInfo* info) {
    ZXPUBLICDM& dm = out->dm;
    const ZXPRIVATEDM& p = out->dmPrivate;
    if (IsFreePaperID(dm.dmPaperSize)) {
        dm.dmPaperWidth = p.FreeWidth;
        dm.dmPaperLength = p.FreeLength;
        dm.dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
        return;
    }
    INT index = SearchPaper(info, dm.dmPaperSize);
    // An index of -2 marks a user-defined paper, whose size comes from GetUDPInfo. The free size
    // is put in first so that the array holds defined values before the call.
    if (index == -2) {
        SHORT size[2] = {p.FreeWidth, p.FreeLength};
        GetUDPInfo(info, UDP_SIZE, size, dm.dmPaperSize);
        dm.dmPaperWidth = size[0];
        dm.dmPaperLength = size[1];
        dm.dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
        return;
    }
    // For a built-in paper the size is filled in but not flagged in dmFields, so the paper ID
    // remains the selector. Without a row both sizes stay 0.
    if (const PAPERINFO* row = GetInternlPaperRow(info, index)) {
        dm.dmPaperWidth = PaperUnitsToMM10(row->Width);
        dm.dmPaperLength = PaperUnitsToMM10(row->Length);
    }
}

// Scale preset index and dmScale (the defaults' rule).
void L_Scale(ZXDEVMODE* out, const UIDefault& ui) {
    ZXPUBLICDM& dm = out->dm;
    ZXPRIVATEDM& p = out->dmPrivate;
    // -1 means that no preset is chosen and the model's own scale applies.
    if (!L_Within(p.ScaleIndex, -1, numExpData - 1)) p.ScaleIndex = -1;
    if (p.ScaleIndex == -1) {
        dm.dmScale = ui.UDdmScale;
    } else {
        // The last index is the exception among the presets: it keeps the dmScale already in the
        // record instead of reading the table.
        if (p.ScaleIndex != numExpData - 1) dm.dmScale = ExpData[p.ScaleIndex];
        // Covers a table value as well as a kept one; outside 25 to 400 the model's scale and
        // preset 0 are used.
        if (!L_Within(dm.dmScale, 25, 400)) {
            dm.dmScale = ui.UDdmScale;
            p.ScaleIndex = 0;
        }
        dm.dmFields |= DM_SCALE;
    }
    // A model default out of range too: the built-in scale.
    if (!L_Within(dm.dmScale, 25, 400)) dm.dmScale = 100;
}

// The private checks of the defaults, in their order.
void L_CheckPrivate(ZXDEVMODE* out, const UIDefault& ui) {
    ZXPRIVATEDM& p = out->dmPrivate;
    // Runs first of the private checks and may rewrite the field in place.
    ZXCheckDizaling(&p);
    if (!L_Within(p.ImageLevel1, 0, 255)) p.ImageLevel1 = 128;
    if (!L_Within(p.ImageLevel2, 0, 255)) p.ImageLevel2 = 128;
    if (!L_Within(p.OptionLevel, 0, 5)) p.OptionLevel = 1;
    L_Scale(out, ui);
    // The two mode fields are reset together so that they stay equal, as L_Image set them.
    if (!L_Within(p.HbrMode, 0, 4)) p.HbrMode = p.HbrMode2 = 1;
    // Density runs from -5 to 5 without 0, so 0 is replaced just like 6 would be.
    if (!L_Within(p.PrDensity, -5, 5) || p.PrDensity == 0) {
        // The model's default, unless that is out of range as well.
        p.PrDensity = (L_Within(ui.UDPrDensity, -5, 5) && ui.UDPrDensity != 0) ? ui.UDPrDensity : -3;
    }
    ZXCheckMediaNibbles(&p);
    if (!L_Within(p.Flag240, 0, 1)) p.Flag240 = 0;
    if (!L_Within(p.Option578, 0, 3)) p.Option578 = 0;
    if (!L_Within(p.TonerSave, 0, 2)) p.TonerSave = 0;
    if (!L_Within(p.Option580, 0, 17)) p.Option580 = 0;
    if (!L_Within(p.Option582, 0, 17)) p.Option582 = 0;
    if (!L_Within(p.Option214, 0, 2)) p.Option214 = 2;
    p.Zero208 = 0;
    p.ColorFlags &= 3;
    p.One228 = 1;
    ZXCheckWord242(&p);
    p.Zero248 = 0;
    // This has the last word on DM_SCALE: it can clear the flag that L_Scale has just set.
    if (ui.UDScaleField) {
        out->dm.dmFields |= DM_SCALE;
    } else {
        out->dm.dmFields &= ~DWORD(DM_SCALE);
    }
}

// Every other field to the range all holders rely on, so that bad model data cannot give an
// invalid DEVMODE.
void L_CheckRemaining(ZXPRIVATEDM& p, const PInfo* info) {
    // Held aside across the rule check and put back after it, so the derived value survives
    // whatever the check does to the field.
    const SHORT blackFinish = p.BlackFinish;  // derived by MargeScreen_Black, may be 2
    ZXCheckPrivateRules(&p, true);
    p.BlackFinish = blackFinish;
    ZXCheckSignature(&p);
    ZXCheckOutputBin(&p);
    ZXCheckWatermark(&p);
    ZXCheckFlagWord(&p, info->dwPrinterType);
    ZXCheckTypeFlags(&p, info->dwPrinterType);
    // The user-defined paper setting makes sense only if the model lists that paper ID; negative
    // results cover both kinds of miss.
    if (SearchPaper(info, PAPERID_FREE3) < 0) p.UserDefPaper = 0;
}

}  // namespace

// With no default given, the private setting is copied to the public field. Otherwise exactly 1
// turns collating on and other values turn it off, in both places alike.
void SetCollateStatus(ZXPUBLICDM* dm, ZXPRIVATEDM* priv, const SHORT* collateDefault) {
    dm->dmFields |= DM_COLLATE;
    if (!collateDefault) {
        dm->dmCollate = priv->Collate;
    } else if (*collateDefault == 1) {
        dm->dmCollate = priv->Collate = 1;
    } else {
        dm->dmCollate = priv->Collate = 0;
    }
}

// Derives the screen flag and the black finish fields from the high word of FlagWord. It works on
// a copy, so FlagWord itself does not change. For a high word of 1 with colour source 0 and
// halftone 2, v becomes 0x101 and then 0x102, which gives ScreenFlag 1, BlackFinish 1 and code 0.
void MargeScreen_Black(ZXPRIVATEDM* priv) {
    WORD v = HIWORD(priv->FlagWord);
    if (priv->ColorSource == 0 && priv->Halftone == 2) v |= 0x100;
    if (v & 0x100) {
        // With the screen bit set, a finish of exactly 1 is treated as 2; other low nibbles are
        // kept.
        if ((v & 0xF) == 1) v = WORD((v & ~0xF) | 2);
        priv->ScreenFlag = 1;
    } else {
        priv->ScreenFlag = 0;
    }
    // The bits are tested in the order 1, 4, 2, and the first one set decides.
    if (v & 0x1) {
        priv->BlackFinish = 1;
        priv->BlackFinishCode = 1;
    } else if (v & 0x4) {
        priv->BlackFinish = 0;
        priv->BlackFinishCode = 3;
    } else {
        priv->BlackFinishCode = 0;
        // With none of the three bits set, BlackFinish keeps its earlier value while the code
        // still becomes 0.
        if (v & 0x2) priv->BlackFinish = 1;
    }
    // These two bits override the finish chosen above but leave its code alone; 0x10 wins if both
    // are set.
    if (v & 0x10) {
        priv->BlackFinish = 2;
    } else if (v & 0x20) {
        priv->BlackFinish = 0;
    }
}

// Returns 1 when out is filled, or 0 with out untouched when an argument or the loaded record is
// missing.
INT AllDefaultZXDEVMODE(ZXDEVMODE* out, PInfo* info, LPCWSTR deviceName, LPCWSTR modelName) {
    // The model must be loaded: a record that was never filled holds no defaults.
    UDDetailTBL* rec = GetUDDetailTBL(modelName);
    if (!out || !info || !rec || !rec->Loaded) return 0;
    // A writable reference, because L_Device may store the monochrome colour mode in the record.
    UIDefault& ui = rec->UIDef;
    const FREESIZELIMIT lim = *GetFreePaperInfo(info);
    // Fields that no step below sets rely on this zero.
    std::memset(out, 0, sizeof *out);
    ZXPUBLICDM& dm = out->dm;
    ZXPRIVATEDM& p = out->dmPrivate;
    ZXCopyString(p.ModelName, modelName);
    ZXCopyString(dm.dmDeviceName, deviceName);

    L_Versions(dm);
    dm.dmPrintQuality = SHORT(GetDefaultQuality(info));
    // Set before L_Layout, which takes the default paper as the fit-to-paper target.
    dm.dmPaperSize = SHORT(GetDefaultPaperID(info));

    const DWORD type = info->dwPrinterType;
    L_PublicFields(dm, ui, info);
    L_Layout(p, ui, type, dm.dmPaperSize);
    L_Image(p, ui, info);
    L_Device(p, ui, info);
    L_FlagWord(p, ui, type);
    L_Tail(p, ui, type);

    // Marks orientation, paper size, copies, source, quality and colour as valid. It is an
    // assignment, so later steps that add flags must stay below it.
    dm.dmFields = 0x0F03;
    SetCollateStatus(&dm, &p, &ui.UDfCollate);
    // The flag depends on the unit being present in the defaults, not merely on the model type.
    if (p.DeviceOption & 0x08) dm.dmFields |= DM_DUPLEX;

    if (dm.dmOrientation != 1 && dm.dmOrientation != 2) dm.dmOrientation = 1;
    // -4 to -1 are the standard DEVMODE quality levels, from high down to draft.
    if (!L_Within(dm.dmPrintQuality, -4, -1)) dm.dmPrintQuality = SHORT(GetDefaultQuality(info));
    // Only -1 counts as unknown here; -2, a user-defined paper, is kept for L_PaperDimensions.
    if (SearchPaper(info, dm.dmPaperSize) == -1) dm.dmPaperSize = SHORT(GetDefaultPaperID(info));

    L_FreeSize(p, info, lim);
    L_PaperDimensions(out, info);

    // The source may be a tray or a paper type; it is replaced only when it is neither.
    if (SearchSource(info, UINT(dm.dmDefaultSource)) < 0 && SearchPaperType(info, UINT(dm.dmDefaultSource)) < 0)
        dm.dmDefaultSource = SHORT(GetDefaultSource(info));
    if (!L_Within(dm.dmCopies, 1, 999)) dm.dmCopies = 1;

    L_CheckPrivate(out, ui);
    // Comes last because it checks values that the earlier steps may still have replaced.
    L_CheckRemaining(p, info);
    return 1;
}
