// The driver DEVMODE (ZXDEVMODE): the standard wide DEVMODE of 220 bytes followed by the private
// part of 1496 bytes. Applications and the spooler store and pass it whole, so every offset and
// width here is fixed, including the bytes no code interprets.
#pragma once

#include <cstddef>

#include "zr/gditypes.h"
#include "zr/model/modelrecord.h"

// Fixes a print settings record as one byte image of 1716 bytes and makes the compiler refuse any
// build in which a checked field has moved. The public DEVMODE comes first, and its size words say
// how much follows; the driver's own block starts right behind it. Some settings are held more
// than once, in the public part, in a private field or in the flag word, and helpers declared at
// the end bring those copies into step. The defaults come from a loaded model, so the model must
// be loaded before a record is filled.
constexpr WORD ZX_SPECVERSION = 0x0401;
constexpr WORD ZX_DRIVERVERSION = 0x0400;
constexpr WORD ZX_PUBLICSIZE = 220;
// dmSize counts the public bytes alone and dmDriverExtra the bytes behind them, so a whole record
// is 220 + 1496 = 1716 bytes. Adding the private size to dmSize would count it twice.
constexpr WORD ZX_PRIVATESIZE = 1496;

// The public part is the standard wide DEVMODE.
typedef DEVMODEW ZXPUBLICDM;
static_assert(sizeof(ZXPUBLICDM) == ZX_PUBLICSIZE);
// The device name is 32 characters of two bytes, which puts the next field at 64. A four-byte
// WCHAR would push it to 128 and fail here.
static_assert(offsetof(DEVMODEW, dmSpecVersion) == 64 && offsetof(DEVMODEW, dmDriverVersion) == 66);
// Both size words end at byte 72, so a buffer must hold at least 72 bytes before its claimed
// length can be read.
static_assert(offsetof(DEVMODEW, dmSize) == 68 && offsetof(DEVMODEW, dmDriverExtra) == 70);
static_assert(offsetof(DEVMODEW, dmPaperSize) == 78 && offsetof(DEVMODEW, dmPaperLength) == 80);
static_assert(offsetof(DEVMODEW, dmPaperWidth) == 82 && offsetof(DEVMODEW, dmScale) == 84);
static_assert(offsetof(DEVMODEW, dmCopies) == 86 && offsetof(DEVMODEW, dmDefaultSource) == 88);
static_assert(offsetof(DEVMODEW, dmPrintQuality) == 90 && offsetof(DEVMODEW, dmDuplex) == 94);
static_assert(offsetof(DEVMODEW, dmYResolution) == 96 && offsetof(DEVMODEW, dmTTOption) == 98);
// dmDisplayFrequency is four bytes wide and ends at 188. A record in the CDM_CONVERT351 form has a
// public part that stops there, so it needs 188 + 1496 bytes.
static_assert(offsetof(DEVMODEW, dmCollate) == 100 && offsetof(DEVMODEW, dmDisplayFrequency) == 184);

// The private part. Offsets in the comments count from its first byte (byte 220 of the record).
struct ZXPRIVATEDM {
    INT Layout;              // 0: 0 normal, 1 booklet, 2 poster
    INT PagesPerSheet;       // 4
    INT GridColumns;         // 8
    INT GridRows;            // 12
    // The two orders are independent and share one word: 0x00020001 holds 1 for portrait in its
    // low nibble and, after a shift right by 16, 2 for landscape.
    DWORD PageOrder;         // 16: bits 0-3 portrait, 16-19 landscape
    INT PageBorder;          // 20
    // An index, not a page count: 3 means 6 pages and 5 means 9, so it can't be used in arithmetic
    // in place of PagesPerSheet.
    INT MultiPageIndex;      // 24: 0..6 = 1, 2, 4, 6, 8, 9, 16 pages
    // The bRes arrays hold the following fields at their offsets: 28 + 4 = 32, where Signature
    // starts. A new field has to take its bytes out of such an array, with the array shrunk by the
    // same amount.
    BYTE bRes28[4];
    INT Signature;           // 32
    DWORD LayoutFlags;       // 36
    BYTE bRes40[8];
    INT FitToPaper;          // 48
    DWORD FitToFlags;        // 52
    SHORT LastFreeWidth;     // 56
    SHORT LastFreeLength;    // 58
    BYTE bRes60[8];
    INT PosterTiles;         // 68
    INT PosterColumns;       // 72
    INT PosterRows;          // 76
    DWORD PosterFlags;       // 80
    DWORD RegistColor;       // 84
    INT OverlapWidth;        // 88
    INT PosterSize;          // 92
    BYTE bRes96[84];
    INT Flag180;             // 180
    BYTE bRes184[16];
    WORD Dizaling;           // 200
    SHORT ImageLevel1;       // 202
    WORD RenderOptions;      // 204
    SHORT OptionLevel;       // 206
    SHORT Zero208;           // 208
    WORD ColorFlags;         // 210
    SHORT ImageLevel2;       // 212
    SHORT Option214;         // 214
    SHORT FreeWidth;         // 216
    SHORT FreeLength;        // 218
    SHORT ScaleIndex;        // 220
    SHORT PageArrange;       // 222
    SHORT PageBorderCopy;    // 224
    SHORT HbrMode;           // 226
    SHORT One228;            // 228
    SHORT UserDefPaper;      // 230
    SHORT Flag232;           // 232
    SHORT Option234;         // 234
    SHORT PrDensity;         // 236
    // Each kind has four bits and so a range of 0 to 15: 0x32 is kind 2 for the document and kind
    // 3 for the second media. Mask before shifting or comparing.
    WORD MediaTypes;         // 238: low nibble document, next nibble second media
    SHORT Flag240;           // 240
    WORD Word242;            // 242
    SHORT PaperKind;         // 244
    SHORT HbrMode2;          // 246
    SHORT Zero248;           // 248
    SHORT TonerSave;         // 250
    WORD WmFlags;            // 252
    WCHAR WmId[20];          // 254
    // The terminator counts among the 64 characters. MergeEnvironment leaves element 63 zero, so
    // at most 63 characters are text.
    WCHAR WmText[64];        // 294
    WCHAR WmFace[32];        // 422
    WORD Wm486;              // 486
    BYTE bRes488[62];
    WORD WmFontSize;         // 550
    SHORT WmAngle;           // 552
    // WmAngle ends at 554, and these two bytes spell out the gap a DWORD needs to start on a
    // multiple of four.
    BYTE bRes554[2];
    DWORD WmColor;           // 556
    SHORT WmX;               // 560
    SHORT WmY;               // 562
    WORD WmItalic;           // 564
    BYTE bRes566[2];
    INT WmWeight;            // 568
    WORD WmCharSet;          // 572
    WORD WmBasePos;          // 574
    WORD WmFrame;            // 576
    SHORT Option578;         // 578
    SHORT Option580;         // 580
    SHORT Option582;         // 582
    SHORT AutoTray;          // 584
    BYTE bRes586[2];
    SHORT LandDirection;     // 588
    SHORT One590;            // 590
    BYTE bRes592[2];
    SHORT PrintMode;         // 594
    SHORT FontSubst;         // 596
    SHORT PrintModeCompanion;  // 598
    // Element 31 is zero after a merge, leaving room for 31 characters. The array takes 64 bytes,
    // from 600 to 664.
    WCHAR ModelName[32];     // 600
    // In KB a WORD would be too small: 64 MB is 65536, one more than it can hold.
    DWORD PrinterMemory;     // 664: KB
    SHORT Zero668;           // 668
    SHORT BandArea;          // 670
    SHORT BandAreaNup;       // 672
    SHORT BandAreaBooklet;   // 674
    SHORT BandWidth;         // 676
    SHORT BandWidthNup;      // 678
    SHORT BandWidthBooklet;  // 680
    SHORT ColorMode;         // 682: 1 colour, 0 monochrome
    // Derived by MargeScreen_Black, as are ScreenFlag and BlackFinishCode. After the high half of
    // FlagWord changes, that call is needed or the three keep their former values.
    SHORT BlackFinish;       // 684
    SHORT Flag686;           // 686
    SHORT Flag688;           // 688
    SHORT Halftone;          // 690
    SHORT ColorMatching;     // 692
    SHORT ColorAdjust;       // 694
    SHORT ColorAdjustOpt;    // 696
    SHORT UserColorKind;     // 698
    SHORT UserColorNumber;   // 700
    SHORT ColorAdjValue1;    // 702
    SHORT ColorAdjValue2;    // 704
    SHORT Flag706;           // 706
    SHORT Flag708;           // 708
    SHORT JobType;           // 710
    SHORT OutputBin;         // 712
    WORD DeviceOption;       // 714
    BYTE bRes716[2];
    WORD SourceOption;       // 718
    SHORT ColorSource;       // 720
    BYTE bRes722[2];
    DWORD JobPin;            // 724
    // Like ModelName and WmText, this ends in a zero after a merge, so 19 characters are usable.
    WCHAR JobName[20];       // 728
    WCHAR JobName2[20];      // 768
    DWORD JobOptions;        // 808
    SHORT ScreenFlag;        // 812
    SHORT BlackFinishCode;   // 814
    DWORD Overlays[4];       // 816
    SHORT OverlayMode;       // 832
    SHORT Flag834;           // 834
    // Second copy of the collate setting beside dmCollate. SetCollateStatus sets both; writing one
    // alone lets them disagree.
    SHORT Collate;           // 836
    SHORT ColorProcessMode;  // 838
    SHORT ImageThinOut;      // 840
    SHORT PortDirection;     // 842
    DWORD FlagWord;          // 844
    SHORT Count848;          // 848
    WORD OverPrint;          // 850
    DWORD StapleSelection;   // 852
    WORD DataVersion[6];     // 856
    SHORT CoverPrint;        // 868
    SHORT CoverSource;       // 870
    SHORT CoverThick;        // 872
    SHORT Builtin874;        // 874
    SHORT Builtin876;        // 876
    SHORT MPFisManual;       // 878
    SHORT EnvDocContents;    // 880
    SHORT EnvWarningDisplay;  // 882
    SHORT EnvLimits[6];      // 884
    SHORT DrvSettingSel;     // 896
    WCHAR DrvSettingName[32];  // 898
    SHORT numDefine;         // 962
    SHORT DriverSettingPinfof;  // 964
    SHORT EnableEnv;         // 966
    BYTE CCMBlock1[256];     // 968
    // Signed, so a raw incoming record can carry a negative or huge value. After MergeEnvironment
    // it lies between 0 and 256, the size of CCMBlock1; check that range before using it as a byte
    // count on any other record.
    SHORT CCMLength1;        // 1224
    BYTE CCMBlock2[256];     // 1226
    SHORT CCMLength2;        // 1482
    BYTE PaperFlags;         // 1484
    // Fills the block to 1485 + 11 = 1496, a multiple of four, so the compiler adds no tail
    // padding of its own.
    BYTE bRes1485[11];
};
static_assert(sizeof(ZXPRIVATEDM) == 1496);
// The total size alone can't show two fields of equal width changing places, so chosen offsets are
// checked too. For a field not named here, the offset in its comment is the reference.
static_assert(offsetof(ZXPRIVATEDM, Signature) == 32 && offsetof(ZXPRIVATEDM, FitToPaper) == 48);
static_assert(offsetof(ZXPRIVATEDM, LastFreeWidth) == 56 && offsetof(ZXPRIVATEDM, PosterTiles) == 68);
static_assert(offsetof(ZXPRIVATEDM, PosterSize) == 92 && offsetof(ZXPRIVATEDM, Flag180) == 180);
static_assert(offsetof(ZXPRIVATEDM, Dizaling) == 200 && offsetof(ZXPRIVATEDM, FreeWidth) == 216);
static_assert(offsetof(ZXPRIVATEDM, ScaleIndex) == 220 && offsetof(ZXPRIVATEDM, MediaTypes) == 238);
static_assert(offsetof(ZXPRIVATEDM, WmFlags) == 252 && offsetof(ZXPRIVATEDM, WmId) == 254);
static_assert(offsetof(ZXPRIVATEDM, WmText) == 294 && offsetof(ZXPRIVATEDM, WmFace) == 422);
static_assert(offsetof(ZXPRIVATEDM, Wm486) == 486 && offsetof(ZXPRIVATEDM, WmFontSize) == 550);
static_assert(offsetof(ZXPRIVATEDM, WmColor) == 556 && offsetof(ZXPRIVATEDM, WmItalic) == 564);
static_assert(offsetof(ZXPRIVATEDM, WmWeight) == 568 && offsetof(ZXPRIVATEDM, WmFrame) == 576);
static_assert(offsetof(ZXPRIVATEDM, AutoTray) == 584 && offsetof(ZXPRIVATEDM, LandDirection) == 588);
static_assert(offsetof(ZXPRIVATEDM, PrintMode) == 594 && offsetof(ZXPRIVATEDM, ModelName) == 600);
static_assert(offsetof(ZXPRIVATEDM, PrinterMemory) == 664 && offsetof(ZXPRIVATEDM, BandArea) == 670);
static_assert(offsetof(ZXPRIVATEDM, ColorMode) == 682 && offsetof(ZXPRIVATEDM, Halftone) == 690);
static_assert(offsetof(ZXPRIVATEDM, JobType) == 710 && offsetof(ZXPRIVATEDM, DeviceOption) == 714);
static_assert(offsetof(ZXPRIVATEDM, SourceOption) == 718 && offsetof(ZXPRIVATEDM, ColorSource) == 720);
static_assert(offsetof(ZXPRIVATEDM, JobPin) == 724 && offsetof(ZXPRIVATEDM, JobName) == 728);
static_assert(offsetof(ZXPRIVATEDM, JobName2) == 768 && offsetof(ZXPRIVATEDM, JobOptions) == 808);
static_assert(offsetof(ZXPRIVATEDM, ScreenFlag) == 812 && offsetof(ZXPRIVATEDM, Overlays) == 816);
static_assert(offsetof(ZXPRIVATEDM, OverlayMode) == 832 && offsetof(ZXPRIVATEDM, Collate) == 836);
static_assert(offsetof(ZXPRIVATEDM, PortDirection) == 842 && offsetof(ZXPRIVATEDM, FlagWord) == 844);
static_assert(offsetof(ZXPRIVATEDM, Count848) == 848 && offsetof(ZXPRIVATEDM, StapleSelection) == 852);
static_assert(offsetof(ZXPRIVATEDM, DataVersion) == 856 && offsetof(ZXPRIVATEDM, CoverPrint) == 868);
static_assert(offsetof(ZXPRIVATEDM, Builtin874) == 874 && offsetof(ZXPRIVATEDM, MPFisManual) == 878);
static_assert(offsetof(ZXPRIVATEDM, EnvLimits) == 884 && offsetof(ZXPRIVATEDM, DrvSettingSel) == 896);
static_assert(offsetof(ZXPRIVATEDM, DrvSettingName) == 898 && offsetof(ZXPRIVATEDM, numDefine) == 962);
static_assert(offsetof(ZXPRIVATEDM, EnableEnv) == 966 && offsetof(ZXPRIVATEDM, CCMBlock1) == 968);
static_assert(offsetof(ZXPRIVATEDM, CCMLength1) == 1224 && offsetof(ZXPRIVATEDM, CCMBlock2) == 1226);
static_assert(offsetof(ZXPRIVATEDM, CCMLength2) == 1482 && offsetof(ZXPRIVATEDM, PaperFlags) == 1484);

struct ZXDEVMODE {
    DEVMODEW dm;
    // 220 is a multiple of four, so no padding slips in between the parts. The fixed position
    // holds only where dmSize is 220; in a record with another dmSize the private bytes start at
    // that offset instead.
    ZXPRIVATEDM dmPrivate;
};
static_assert(sizeof(ZXDEVMODE) == 1716 && offsetof(ZXDEVMODE, dmPrivate) == 220);

// Flag word (private 844) bits.
enum : DWORD {
    FW_DriverExpand = 0x1,
    FW_AdjLine = 0x8,
    FW_AP_Collate = 0x10,
    FW_MaintenanceCycle = 0x20,
    FW_TIFF = 0x80,
    FW_SpoolEMF = 0x8000,
    // To get the choice, mask and shift right by 16: 0x20000 gives 2. Clear the whole mask before
    // setting a new one, or two choices end up set together.
    FW_BlackFinishMask = 0x70000,  // one of 1, 2, 4 in the high half
    FW_BlackVariant = 0x100000,
    FW_Matte = 0x200000,
    FW_Rop_MultiColor = 0x1000000,  // set: banding path; clear: plane path
};
// Covers the low-half flags named above and also bits 0x2, 0x40 and 0x800, which have no name
// here.
constexpr WORD FW_LOW_ALLOWED = 0x88FB;
// Equals FW_SpoolEMF, FW_AP_Collate and FW_AdjLine together: 0x8000 + 0x10 + 0x8.
constexpr WORD FW_LOW_REPLACEMENT = 0x8018;
// Applies to the flag word shifted right by 16. It is the sum of the high flags above: 0x7 for the
// black finish, 0x10, 0x20 and 0x100. A new high flag needs its bit added here too.
constexpr WORD FW_HIGH_ALLOWED = 0x0137;

// Scale presets (percent); the last entry stands for a custom scale and is never looked up.
inline constexpr SHORT ExpData[] = {100, 141, 115, 86, 81, 70, 0};
// Counts the custom entry as well and isn't derived from the array, so change both together. A
// search for a percentage must stop before index 6, or a scale of 0 would match the custom entry.
inline constexpr int numExpData = 7;

// Fills the record with the defaults of the model whose PInfo is given and whose UIDefault is
// found by the model name. Returns 1; 0 when the model is not loaded (no record of that name,
// or one not filled yet).
INT AllDefaultZXDEVMODE(ZXDEVMODE* out, PInfo* info, LPCWSTR deviceName, LPCWSTR modelName);
// The defaults of the model that drives the printer; 0 when its driver name cannot be read.
INT SetDefaultZXDEVMODE(ZXDEVMODE* out, LPCWSTR deviceName, HANDLE hPrinter);
// Sets DM_COLLATE and dmCollate / private 836 from the collate default.
void SetCollateStatus(ZXPUBLICDM* dm, ZXPRIVATEDM* priv, const SHORT* collateDefault);
// Derives the black-finish fields (812, 684, 814) from the high half of the flag word.
void MargeScreen_Black(ZXPRIVATEDM* priv);
