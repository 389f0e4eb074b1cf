// The keyed entries of the UI default table: section, key, place and built-in value, in the
// order the reader reads them. The place and width come from the UIDefault struct itself.
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

#include "zr/model/modelrecord.h"

namespace zr::model {

// The kind selects how an entry is read and converted, while offset and width only say where it is
// stored. A member that needs its own treatment gets its own kind here, and the code that handles
// the kinds has to know it.
enum class UDKind : unsigned char {
    Int,          // GetPrivateProfileInt with the defaults table's value as default
    SourceCover,  // read as a source index, stored as its source id
    JobType,      // any non-zero value is stored as 0
    SpoolEMF,     // stored inverted in the custom pass
    UIntItem,     // string key parsed with GetItemUINT
    StrItem,      // string key parsed with GetItemStr (UDszFont)
    AfterFont,    // not a key: the destination INI and its predefined watermarks
};

// One row ties an INI key to a place inside UIDefault, so the same table can drive reading,
// copying and storing without code per member.
struct UDKey {
    const char16_t* section;
    const char16_t* key;
    // Byte offset from the start of UIDefault. The rows are brace-initialised constants, so an
    // offset or width too large for its type fails to compile instead of being cut off.
    unsigned short offset;
    // Size in bytes of the whole member. For an array such as UDszFont that is the full array, not
    // one element.
    unsigned char width;
    // Tells whether a narrow value is sign-extended when widened: a two-byte 0xFFFD is -3 if
    // signed and 65533 if not.
    bool isSigned;
    // Wide enough to hold both negative values such as -3 and colours such as 0xC0C0C0 unchanged,
    // whatever the member's own type.
    long long builtin;
    UDKind kind;
};

// The member name itself becomes the key text through #member, so renaming a member of UIDefault
// also renames its INI key, and existing INI files would no longer match. Offset, width and
// signedness are taken from the struct, so a changed member type needs no edit here. The extents
// are removed first because an array type is never signed, whatever its elements are.
#define ZX_UDKEY(sec, member, builtin, kind)                                                       \
    UDKey {                                                                                        \
        u"" sec, u"" #member, offsetof(UIDefault, member), sizeof(UIDefault::member),              \
            std::is_signed_v<std::remove_all_extents_t<decltype(UIDefault::member)>>, builtin, kind \
    }
// Shorthand for the plain integer entries; a member that needs conversion uses ZX_UDKEY with its
// kind.
#define ZX_UDINT(sec, member, builtin) ZX_UDKEY(sec, member, builtin, UDKind::Int)

// The array size follows from the rows, so one can be added without adjusting a count. Position
// matters around the AfterFont row: it marks the step between the FONT and WATERMARK keys, so
// moving a watermark key above it changes which of the two is handled first. That row has empty
// names and width 0, so code walking the table must test the kind before using the other fields.
// Section and key texts are matched against the INI files and must keep their exact spelling.
inline constexpr auto kUIDefaultKeys = std::to_array<UDKey>({
    ZX_UDINT("PAPER", UDfitpage, 0),
    ZX_UDINT("PAPER", UDCoverPrint, 0),
    ZX_UDKEY("PAPER", UDSource_Cover, 0, UDKind::SourceCover),
    ZX_UDINT("PAPER", UDCoverPrintThick, 0),
    ZX_UDINT("PAPER", UDDriverSetting_Pinfof, 1),
    ZX_UDINT("ORIENTAION", UDOrientation, 1),
    ZX_UDINT("ORIENTAION", UDPortDirect, 0),
    ZX_UDINT("ORIENTAION", UDLandDirect, 0),
    ZX_UDINT("ORIENTAION", UDLongEdge, 1),
    ZX_UDINT("ORIENTAION", UDMPFisManual, 0),
    ZX_UDINT("COPIES", UDCopies, 1),
    ZX_UDKEY("COPIES", UDwJobType, 0, UDKind::JobType),
    ZX_UDINT("COPIES", UDfCollate, 0),
    ZX_UDINT("REQUESTEVERY", UDdwJobTypeOption, 1),
    ZX_UDINT("OPTION", UDSouceOption, 0),
    ZX_UDINT("OPTION", UDautotray, 1),
    ZX_UDINT("OPTION", UDsizechk, 1),
    ZX_UDINT("OPTION", UDDuplex, 0),
    ZX_UDINT("OPTION", UDHdd, 0),
    ZX_UDINT("OPTION", UDJobSpool, 0),
    ZX_UDINT("OPTION", UDFinisher, 0),
    ZX_UDINT("OPTION", UDIntraySize, 0),
    ZX_UDINT("LAYOUTTYPE", UDdwFinishingMode, 0),
    ZX_UDINT("LAYOUTTYPE", UDmultipage, 0),
    ZX_UDINT("LAYOUTTYPE", UDdwPageBorder, 1),
    ZX_UDINT("LAYOUTTYPE", UDmultiPort, 0),
    ZX_UDINT("LAYOUTTYPE", UDmultiLand, 0),
    ZX_UDINT("LAYOUTTYPE", UDdwSignature, -1),
    ZX_UDINT("LAYOUTTYPE", UD2UP, 0),
    ZX_UDINT("LAYOUTTYPE", UDRightToLeft, 0),
    ZX_UDINT("LAYOUTTYPE", UDEnlarge, 0),
    ZX_UDINT("LAYOUTTYPE", UDRegistMarks, 1),
    ZX_UDKEY("LAYOUTTYPE", UDdwRegistColor, 0xC0C0C0, UDKind::UIntItem),
    ZX_UDINT("LAYOUTTYPE", UDOverlap, 1),
    ZX_UDINT("LAYOUTTYPE", UDOverlapWidth, 100),
    ZX_UDINT("LAYOUTTYPE", UDCstmX, 2),
    ZX_UDINT("LAYOUTTYPE", UDCstmY, 2),
    ZX_UDINT("LAYOUTTYPE", UDDirectionPort, 1),
    ZX_UDINT("LAYOUTTYPE", UDDirectionAuto, 1),
    ZX_UDINT("ETC", UDdmScale, 100),
    ZX_UDINT("ETC", UDBandArea_Nup, 0),
    ZX_UDINT("ETC", UDBandArea_BookLet, 0),
    ZX_UDKEY("ETC", UDBandWidth_Nup, 0, UDKind::UIntItem),
    ZX_UDKEY("ETC", UDBandWidth_BookLet, 0, UDKind::UIntItem),
    ZX_UDINT("ETC", UDTonerSave, 0),
    ZX_UDINT("FINISHING", UDOutputBin, 0),
    ZX_UDINT("DUPLEX", UDdmDuplex, 1),
    ZX_UDINT("COLORMODE", UDcolormode, 0),
    ZX_UDINT("COLORMODECOLOR", UDhalftone, 0),
    ZX_UDINT("COLORMODECOLOR", UDcoloradjust, 0),
    ZX_UDINT("COLORMODECOLOR", UDcoloradjustOpt, 0),
    ZX_UDINT("BLACKFINISH", UDBlackFinish, 1),
    ZX_UDINT("RESOLUTION", UDPrintQuality, 1),
    ZX_UDINT("IMAGEQUALITY", UDImageThinOut, -3),
    ZX_UDINT("DETAILSETTING", UDfOverPrint, 0),
    ZX_UDINT("DETAILSETTING", UDfDriverExpand, 100),
    ZX_UDINT("DETAILSETTING", UDRop_MultiColor, 0),
    ZX_UDINT("DETAILSETTING", UDAlMatte, 0),
    ZX_UDKEY("DETAILSETTING", UDSpoolEMF, 0, UDKind::SpoolEMF),
    ZX_UDINT("DETAILSETTING", UDTIFF, 0),
    ZX_UDINT("DETAILSETTING", UDAdjLine, 0),
    ZX_UDINT("DETAILSETTING", UDAP_Collate, 0),
    ZX_UDINT("DETAILSETTING", UDMaintenanceCycle, 0),
    ZX_UDINT("APCOLOR", UDfColor, 1),
    ZX_UDINT("PROCESSMODE", UDColorProcessMode, 0),
    ZX_UDINT("FONT", UDOUTorBIT, 1),
    UDKey{u"", u"", 0, 0, false, 0, UDKind::AfterFont},
    ZX_UDINT("WATERMARK", UDwFontSize, 72),
    ZX_UDINT("WATERMARK", UDwAngle, 45),
    ZX_UDKEY("WATERMARK", UDszFont, 0, UDKind::StrItem),
    ZX_UDINT("WATERMARK", UDlfWeight, 400),
    ZX_UDINT("WATERMARK", UDlfItalic, 0),
    ZX_UDKEY("WATERMARK", UDdwColor, 0xC0C0C0, UDKind::UIntItem),
    ZX_UDINT("WATERMARK", UDxOffset, 0),
    ZX_UDINT("WATERMARK", UDyOffset, 0),
    ZX_UDINT("WATERMARK", UDBasePos, 3),
    ZX_UDINT("WATERMARK", UDTrim, 0),
    ZX_UDINT("WATERMARK", UDWM_XOffset, 118),
    ZX_UDINT("WATERMARK", UDWM_YOffset, 118),
    ZX_UDINT("PCENV", UDDocContents, 0),
    ZX_UDINT("PCENV", UDEnvWarningDlg, 0),
    ZX_UDINT("PCENV", UDFreeHdd_General32, 0),
    ZX_UDINT("PCENV", UDFreeMem_General32, 0),
    ZX_UDINT("PCENV", UDFreeGdi_General32, 0),
    ZX_UDINT("PCENV", UDFreeHdd_DTP32, 0),
    ZX_UDINT("PCENV", UDFreeMem_DTP32, 0),
    ZX_UDINT("PCENV", UDFreeGdi_DTP32, 0),
    ZX_UDINT("PCENV", UDEnableEnv, 0),
    ZX_UDINT("MISC", UDDizaling, 1),
    ZX_UDINT("MISC", UDPrintMode, 0),
    ZX_UDINT("MISC", UDExpand, 0),
    ZX_UDINT("MISC", UDfBanding, 1),
    ZX_UDINT("MISC", UDfHbrMode, 1),
    ZX_UDINT("MISC", UDfPaperKind, 0),
    ZX_UDINT("MISC", UDfUserDefPaper, 0),
    ZX_UDINT("MISC", UDPrDensity, -3),
    ZX_UDINT("MISC", UDScaleField, 1),
});

#undef ZX_UDINT
#undef ZX_UDKEY

// Entries without a key, copied from the defaults table on every read: offset and size.
struct UDKeyless {
    // Byte offset inside UIDefault, used the same way as in UDKey.
    unsigned short offset;
    // Number of bytes to copy, not characters or elements.
    unsigned short size;
};
// The sizes are written by hand, unlike those of the keyed rows, so changing the type of one of
// these members means changing its number here. The count of 11 must be raised with each added row
// or the initialiser does not compile; a count that is too high would leave trailing rows of
// offset 0 and size 0. Together the rows cover 64 bytes.
inline constexpr std::array<UDKeyless, 11> kUIDefaultKeyless{{
    {offsetof(UIDefault, wBuiltin310), 2},  {offsetof(UIDefault, wBuiltin312), 2},
    {offsetof(UIDefault, wBuiltin606), 2},  {offsetof(UIDefault, wBuiltin608), 2},
    {offsetof(UIDefault, wBuiltin610), 2},  {offsetof(UIDefault, wBuiltin612), 2},
    {offsetof(UIDefault, wBuiltin438), 2},  {offsetof(UIDefault, szBuiltin440), 40},
    {offsetof(UIDefault, dwBuiltin600), 4}, {offsetof(UIDefault, dwBuiltin396), 4},
    {offsetof(UIDefault, wBuiltin560), 2},
}};

// Value of an entry of a table, sign-extended by its width; and the store of a value.
long long UDGetValue(const UIDefault& t, const UDKey& k);
// Changes t in place, at the position the key row names. The AfterFont row has no place of its
// own: its offset 0 is merely the start of the struct, so it is not a meaningful argument here or
// for UDGetValue.
void UDSetValue(UIDefault& t, const UDKey& k, long long v);

}  // namespace zr::model
