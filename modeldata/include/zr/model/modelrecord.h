// The model record (UDDetailTBL) with its printer information (PInfo) and UI default table
// (UIDefault), and the process-wide model table that holds one record per model.
//
// These layouts are stored byte for byte in the model cache file and the driver-setting files,
// so every size and offset below is fixed; all integers are little-endian, text is UTF-16.
#pragma once

#include <cstddef>

#include "zr/model/flavour.h"
#include "zrwin.h"

// Printer-type word (PInfo::dwPrinterType): one bit per Yes/No key of section PRINTERINFO.
enum : DWORD {
    PRTYPE_True1200 = 0x1,
    PRTYPE_ResidentFont = 0x2,
    PRTYPE_Japan = 0x4,
    PRTYPE_A3Printer = 0x8,
    PRTYPE_NoWatermark = 0x10,
    PRTYPE_Duplex = 0x20,
    PRTYPE_DirectRaster = 0x40,
    PRTYPE_HeiseFont = 0x80,
    PRTYPE_EnvRotate = 0x200,
    PRTYPE_Collate = 0x400,
    PRTYPE_FontSubstitution = 0x800,
    PRTYPE_DuplexOption = 0x1000,
    PRTYPE_Fast600 = 0x2000,
    PRTYPE_OnlyFast600 = 0x4000,
    PRTYPE_Monochrome = 0x8000,
    PRTYPE_ReversePortrait = 0x10000,
    PRTYPE_MKK = 0x20000,
    PRTYPE_GL2 = 0x40000,
    PRTYPE_MTP_ShortFeed = 0x100000,
    PRTYPE_Finisher = 0x200000,
    PRTYPE_WideUserDefinePaper = 0x800000,
    PRTYPE_MPT_Duplex = 0x1000000,
    PRTYPE_OptionTray = 0x4000000,
    PRTYPE_OperationPanel = 0x8000000,
    PRTYPE_FastMonoPrint = 0x10000000,
};

// Bit 15 of PInfo::wFinisherType: a finisher is installed (kept in step with the DEVMODE).
constexpr WORD FINISHER_INSTALLED = 0x8000;

constexpr int PAPER_ORDER_MAX = 64;  // entries of a paper order (and rows of the paper table)
constexpr int ORDER_MAX = 32;        // entries of the source, paper-type and media-type orders
constexpr int GRAY_ENTRY_MAX = 32;
constexpr int QUALITY_SLOTS = 4;     // quality indexes -4..-1

// A paper order with its count, default index and companion word.
struct PAPERORDERBLOCK {
    DWORD Order[PAPER_ORDER_MAX];  // row indexes into the paper table
    WORD Count;
    WORD wUnused1;
    INT Default;     // index into Order
    WORD Companion;  // carried, not interpreted
    WORD wUnused2;
};
static_assert(sizeof(PAPERORDERBLOCK) == 268);

// A source, paper-type or media-type order.
struct ORDERBLOCK {
    DWORD Order[ORDER_MAX];
    WORD Count;
    WORD wUnused1;
    INT Default;
    DWORD dwUnused2;
};
static_assert(sizeof(ORDERBLOCK) == 140);

struct PInfo {
    WORD InfoType;
    WCHAR ModelName[65];
    DWORD dwPrinterType;
    INT iLogoBmpID;
    PAPERORDERBLOCK Paper;      // current paper order (PaperOrder is its default)
    PAPERORDERBLOCK PaperInch;  // PaperOrder_inch
    PAPERORDERBLOCK PaperMm;    // PaperOrder_mm
    DWORD dwZero944;
    ORDERBLOCK Source;     // entries index PaperSource; default SourceOrder
    ORDERBLOCK PaperType;  // entries index PaperType; default PaperTypeOrder
    ORDERBLOCK Media;      // entries index the record's media type table; default MediatypeOrder
    // References to the process's gray tables; this library stores the gray table number
    // (its resource id 1..18), since a pointer does not fit and no reader uses them.
    DWORD GrayMeshSlot[GRAY_ENTRY_MAX];
    DWORD GrayLineSlot[GRAY_ENTRY_MAX];
    DWORD dwDefAvlMemory;
    WORD wPPM;
    WORD wModelID;
    WORD wFinisherType;
    BYTE GrayMeshId[GRAY_ENTRY_MAX];
    BYTE GrayLineId[GRAY_ENTRY_MAX];
    SHORT QualityType[QUALITY_SLOTS];  // QualityTBL row per quality -4..-1, or -1
    BYTE bUnused[6];
};
static_assert(sizeof(PInfo) == 1712);
static_assert(offsetof(PInfo, ModelName) == 2 && offsetof(PInfo, dwPrinterType) == 132);
static_assert(offsetof(PInfo, iLogoBmpID) == 136 && offsetof(PInfo, Paper) == 140);
static_assert(offsetof(PInfo, Paper.Count) == 396 && offsetof(PInfo, Paper.Default) == 400);
static_assert(offsetof(PInfo, Paper.Companion) == 404 && offsetof(PInfo, PaperInch) == 408);
static_assert(offsetof(PInfo, PaperInch.Count) == 664 && offsetof(PInfo, PaperInch.Default) == 668);
static_assert(offsetof(PInfo, PaperInch.Companion) == 672 && offsetof(PInfo, PaperMm) == 676);
static_assert(offsetof(PInfo, PaperMm.Count) == 932 && offsetof(PInfo, PaperMm.Default) == 936);
static_assert(offsetof(PInfo, PaperMm.Companion) == 940 && offsetof(PInfo, dwZero944) == 944);
static_assert(offsetof(PInfo, Source) == 948 && offsetof(PInfo, Source.Count) == 1076);
static_assert(offsetof(PInfo, Source.Default) == 1080 && offsetof(PInfo, PaperType) == 1088);
static_assert(offsetof(PInfo, PaperType.Count) == 1216 && offsetof(PInfo, PaperType.Default) == 1220);
static_assert(offsetof(PInfo, Media) == 1228 && offsetof(PInfo, Media.Count) == 1356);
static_assert(offsetof(PInfo, Media.Default) == 1360 && offsetof(PInfo, GrayMeshSlot) == 1368);
static_assert(offsetof(PInfo, GrayLineSlot) == 1496 && offsetof(PInfo, dwDefAvlMemory) == 1624);
static_assert(offsetof(PInfo, wPPM) == 1628 && offsetof(PInfo, wModelID) == 1630);
static_assert(offsetof(PInfo, wFinisherType) == 1632 && offsetof(PInfo, GrayMeshId) == 1634);
static_assert(offsetof(PInfo, GrayLineId) == 1666 && offsetof(PInfo, QualityType) == 1698);

// The UI default table. Member names are the INI key names they are read from.
struct UIDefault {
    WCHAR ModelName[64];
    WCHAR DestIniPath[64];  // full path of the destination INI (cut to the field)
    INT UDfitpage;
    INT DefPaperID;
    SHORT DefPaperWidth;   // 0.1 mm
    SHORT DefPaperLength;  // 0.1 mm
    SHORT UDCoverPrint;
    SHORT UDSource_Cover;
    SHORT UDCoverPrintThick;
    SHORT UDDriverSetting_Pinfof;
    SHORT UDOrientation;
    SHORT UDPortDirect;
    SHORT UDLandDirect;
    SHORT UDLongEdge;
    SHORT UDCopies;
    SHORT UDwJobType;
    SHORT UDfCollate;
    SHORT sUnused290;
    INT UDdwJobTypeOption;
    SHORT UDSouceOption;
    SHORT UDautotray;
    SHORT UDsizechk;
    SHORT UDDuplex;
    SHORT UDHdd;
    SHORT UDJobSpool;
    SHORT UDFinisher;
    SHORT wBuiltin310;  // keyless entries: carried from UIDefault_dummy
    SHORT wBuiltin312;
    SHORT sUnused314;
    INT UDdwFinishingMode;
    INT UDmultipage;
    INT UDdwPageBorder;
    INT UDmultiPort;
    INT UDmultiLand;
    INT UDdwSignature;
    INT UD2UP;
    INT UDRightToLeft;
    INT UDEnlarge;
    INT UDRegistMarks;
    DWORD UDdwRegistColor;
    INT UDOverlap;
    INT UDOverlapWidth;
    INT UDCstmX;
    INT UDCstmY;
    INT UDDirectionPort;
    INT UDDirectionAuto;
    SHORT UDdmScale;
    SHORT UDBandArea_Nup;
    SHORT UDBandArea_BookLet;
    SHORT UDBandWidth_Nup;
    SHORT UDBandWidth_BookLet;
    SHORT UDOutputBin;
    DWORD dwBuiltin396;
    SHORT UDColorProcessMode;
    SHORT UDdmDuplex;
    SHORT UDcolormode;
    SHORT UDhalftone;
    SHORT UDcoloradjust;
    SHORT UDcoloradjustOpt;
    SHORT UDfOverPrint;
    SHORT UDBlackFinish;
    SHORT UDfColor;
    SHORT UDPrintQuality;
    SHORT UDImageThinOut;
    SHORT UDfDriverExpand;
    SHORT UDRop_MultiColor;
    SHORT UDAlMatte;
    SHORT UDSpoolEMF;
    SHORT UDTIFF;
    SHORT UDAdjLine;
    SHORT UDAP_Collate;
    SHORT UDOUTorBIT;
    WORD wBuiltin438;        // watermark flags of a default DEVMODE
    WCHAR szBuiltin440[20];  // watermark id of a default DEVMODE
    SHORT UDwFontSize;
    SHORT UDwAngle;
    WCHAR UDszFont[32];
    INT UDlfWeight;
    BYTE UDlfItalic;
    BYTE bUnused553[3];
    DWORD UDdwColor;
    SHORT wBuiltin560;
    SHORT sUnused562;
    INT UDxOffset;
    INT UDyOffset;
    SHORT UDBasePos;
    SHORT UDTrim;
    SHORT UDWM_XOffset;
    SHORT UDWM_YOffset;
    SHORT UDDocContents;
    SHORT UDEnvWarningDlg;
    SHORT UDFreeHdd_General32;
    SHORT UDFreeMem_General32;
    SHORT UDFreeGdi_General32;
    SHORT UDFreeHdd_DTP32;
    SHORT UDFreeMem_DTP32;
    SHORT UDFreeGdi_DTP32;
    SHORT UDEnableEnv;
    SHORT sUnused598;
    DWORD dwBuiltin600;
    SHORT UDTonerSave;
    SHORT wBuiltin606;
    SHORT wBuiltin608;
    SHORT wBuiltin610;
    SHORT wBuiltin612;
    SHORT UDMPFisManual;
    BYTE bUnused616[1744];
    SHORT UDMaintenanceCycle;
    SHORT UDDizaling;
    SHORT UDPrintMode;
    SHORT UDExpand;
    SHORT UDfBanding;
    SHORT UDfHbrMode;
    SHORT UDfPaperKind;
    SHORT UDfUserDefPaper;
    SHORT UDPrDensity;
    SHORT UDIntraySize;
    SHORT UDScaleField;
    SHORT sUnused2382;
};
static_assert(sizeof(UIDefault) == 2384);
static_assert(offsetof(UIDefault, DestIniPath) == 128 && offsetof(UIDefault, UDfitpage) == 256);
static_assert(offsetof(UIDefault, DefPaperID) == 260 && offsetof(UIDefault, DefPaperWidth) == 264);
static_assert(offsetof(UIDefault, DefPaperLength) == 266 && offsetof(UIDefault, UDCoverPrint) == 268);
static_assert(offsetof(UIDefault, UDDriverSetting_Pinfof) == 274 && offsetof(UIDefault, UDOrientation) == 276);
static_assert(offsetof(UIDefault, UDLongEdge) == 282 && offsetof(UIDefault, UDfCollate) == 288);
static_assert(offsetof(UIDefault, UDdwJobTypeOption) == 292 && offsetof(UIDefault, UDSouceOption) == 296);
static_assert(offsetof(UIDefault, UDFinisher) == 308 && offsetof(UIDefault, wBuiltin310) == 310);
static_assert(offsetof(UIDefault, wBuiltin312) == 312 && offsetof(UIDefault, UDdwFinishingMode) == 316);
static_assert(offsetof(UIDefault, UDdwRegistColor) == 356 && offsetof(UIDefault, UDDirectionAuto) == 380);
static_assert(offsetof(UIDefault, UDdmScale) == 384 && offsetof(UIDefault, UDOutputBin) == 394);
static_assert(offsetof(UIDefault, dwBuiltin396) == 396 && offsetof(UIDefault, UDColorProcessMode) == 400);
static_assert(offsetof(UIDefault, UDBlackFinish) == 414 && offsetof(UIDefault, UDImageThinOut) == 420);
static_assert(offsetof(UIDefault, UDOUTorBIT) == 436 && offsetof(UIDefault, wBuiltin438) == 438);
static_assert(offsetof(UIDefault, szBuiltin440) == 440 && offsetof(UIDefault, UDwFontSize) == 480);
static_assert(offsetof(UIDefault, UDszFont) == 484 && offsetof(UIDefault, UDlfWeight) == 548);
static_assert(offsetof(UIDefault, UDlfItalic) == 552 && offsetof(UIDefault, UDdwColor) == 556);
static_assert(offsetof(UIDefault, wBuiltin560) == 560 && offsetof(UIDefault, UDxOffset) == 564);
static_assert(offsetof(UIDefault, UDBasePos) == 572 && offsetof(UIDefault, UDWM_YOffset) == 578);
static_assert(offsetof(UIDefault, UDDocContents) == 580 && offsetof(UIDefault, UDEnableEnv) == 596);
static_assert(offsetof(UIDefault, dwBuiltin600) == 600 && offsetof(UIDefault, UDTonerSave) == 604);
static_assert(offsetof(UIDefault, wBuiltin606) == 606 && offsetof(UIDefault, wBuiltin612) == 612);
static_assert(offsetof(UIDefault, UDMPFisManual) == 614 && offsetof(UIDefault, UDMaintenanceCycle) == 2360);
static_assert(offsetof(UIDefault, UDDizaling) == 2362 && offsetof(UIDefault, UDfHbrMode) == 2370);
static_assert(offsetof(UIDefault, UDPrDensity) == 2376 && offsetof(UIDefault, UDScaleField) == 2380);

// One TrueType substitution default.
struct TTSUBSTENTRY {
    WCHAR TrueTypeFace[64];
    WCHAR DeviceFace[64];
    SHORT Value;
};
static_assert(sizeof(TTSUBSTENTRY) == 258);
constexpr int TTSUBST_MAX = 32;

// One free-size limit block: [0] max width, [1] max length, [2][3] second maxima,
// [4] min width, [5] min length, [6][7] second minima; 0.1 mm.
struct FREESIZELIMIT {
    WORD v[8];
};
struct FREESIZEPAIR {
    FREESIZELIMIT Portrait;
    FREESIZELIMIT Landscape;
};
static_assert(sizeof(FREESIZEPAIR) == 32);

struct MEDIATYPEENTRY {
    WORD MediaID;
    WORD NameResID;
    DWORD SourceMask;  // allowed paper sources
    WORD Third;
    WORD wZero;
    BYTE bUnused[8];
};
static_assert(sizeof(MEDIATYPEENTRY) == 20);
constexpr int MEDIATYPE_MAX = 32;

struct UDDetailTBL {
    DWORD Loaded;
    WORD DataVersion[4];  // common, destination, model, custom model INI
    WORD wZero[2];
    PInfo Info;
    UIDefault UIDef;
    TTSUBSTENTRY TTSubst[TTSUBST_MAX];
    WORD numTTSubst;
    FREESIZEPAIR UDDPIChange;
    FREESIZEPAIR UDFreeSize;
    FREESIZEPAIR UDFinisherSize;
    WORD wUnused12466;
    DWORD PaperSourceType[PAPER_ORDER_MAX];  // allowed-source mask per paper table row
    MEDIATYPEENTRY MediaType[MEDIATYPE_MAX];
    WORD numMediaType;
    WORD wUnused13366;
    PInfo InfoWork;
    UIDefault UIDefWork;
};
static_assert(sizeof(UDDetailTBL) == 17464);
static_assert(offsetof(UDDetailTBL, DataVersion) == 4 && offsetof(UDDetailTBL, wZero) == 12);
static_assert(offsetof(UDDetailTBL, Info) == 16 && offsetof(UDDetailTBL, UIDef) == 1728);
static_assert(offsetof(UDDetailTBL, TTSubst) == 4112 && offsetof(UDDetailTBL, numTTSubst) == 12368);
static_assert(offsetof(UDDetailTBL, UDDPIChange) == 12370 && offsetof(UDDetailTBL, UDFreeSize) == 12402);
static_assert(offsetof(UDDetailTBL, UDFinisherSize) == 12434 && offsetof(UDDetailTBL, PaperSourceType) == 12468);
static_assert(offsetof(UDDetailTBL, MediaType) == 12724 && offsetof(UDDetailTBL, numMediaType) == 13364);
static_assert(offsetof(UDDetailTBL, InfoWork) == 13368 && offsetof(UDDetailTBL, UIDefWork) == 15080);

// Header of the process-wide model table; the records follow it.
struct UDTBLHEADER {
    DWORD CommonLoaded;
    WORD CommonVersion;
    WORD DestVersion;
    SHORT Count;
    WORD wUnused;
};
static_assert(sizeof(UDTBLHEADER) == 12);
constexpr size_t UDTBL_SIZE(int count) { return sizeof(UDTBLHEADER) + size_t(count) * sizeof(UDDetailTBL); }
inline UDDetailTBL* UDTblRecords(UDTBLHEADER* t) { return reinterpret_cast<UDDetailTBL*>(t + 1); }

// The process-wide model table: its movable block and, while locked, its pointer.
extern HGLOBAL hUDInfo;
extern UDTBLHEADER* lpUDTbl;

// Built-in printer information and UI defaults used where neither INI has a key.
extern const PInfo PRINFOdefault_dummy;
const UIDefault& UIDefault_dummy();

// Record look-ups (null when the table or the model is missing).
UDDetailTBL* GetUDDetailTBL(LPCWSTR modelName);
UIDefault* GetUIDefauleTBL(LPCWSTR modelName);
PInfo* GetPrinterInfo(LPCWSTR modelName);
// The record whose PInfo this is, or null when it does not lie in a record of the table.
UDDetailTBL* GetUDDetailTBLOfInfo(const PInfo* info);

// Creates the table with one zero record on first use, or appends a zero record (in place in
// the printer interface; the renderers copy into a new block and keep the old one so that
// records handed out before stay valid). Returns the new record, null when memory fails.
UDDetailTBL* AddUDDetailTBL();
// Frees the table (and the blocks the renderers kept). The kernel-mode renderer never calls it.
void FreeUDDetailTBL();
// Records the table holds (bounded by its block).
int ZXTableRecordCount();

// Memory of the table in the kernel-mode renderer: the renderer hands over its engine pool
// (zero-filled blocks with its pool tag) before the first model is loaded; without it the
// table lives in global blocks, as in the other builds. Blocks of the engine pool are
// addressed directly (hUDInfo then holds the address).
typedef PVOID (*ZXTABLEALLOC)(SIZE_T bytes);
typedef VOID (*ZXTABLEFREE)(PVOID block);
void ZXSetTableMemory(ZXTABLEALLOC alloc, ZXTABLEFREE release);

// ASCII-folding comparison of two wide strings.
int ZXlstrcmpi(LPCWSTR a, LPCWSTR b);
// True in countries whose default paper is Letter (by the user locale's country code).
BOOL isPaperDefaultLetter();
// Copies the inch or millimetre paper order over the current one by locale.
void SelectPaperOrderByLocale(PInfo* info);
