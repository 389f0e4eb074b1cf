// Range rules of the private DEVMODE fields.
#include <array>
#include <cstring>
#include <type_traits>

#include "devmoderange.h"

namespace zr::model {
namespace {

// Brings the private DEVMODE fields back into their permitted values, in place and without
// reporting what was changed. Simple fields are rows of a constant table: ZXCheckPrivateRules
// walks it, and L_Apply reads each field by offset, width and sign through L_Get, tests it and
// writes through L_Set. The functions after it handle fields that a single row can't express,
// because they pack several values into one word, allow a set with gaps, or take their replacement
// from the printer type.
enum class Rule : unsigned char {
    Range,   // outside a..b: replacement
    NoBits,  // a bit outside mask a: replacement
    And,     // masked with a
    Forced,  // always the replacement
};
struct FieldRule {
    unsigned short offset;
    // L_Get and L_Set treat 2 as a 16-bit field and any other width as 32 bits, so a one-byte
    // member must not get a row: its neighbours would be overwritten.
    unsigned char width;
    bool isSigned;
    Rule rule;
    // Bounds for Range; for NoBits and And only a counts, as the mask. The 64-bit type holds both
    // a negative bound such as -100 and a mask such as 0x8000000F without a change of sign.
    long long a, b, replacement;
};

// Takes offset, width and sign from the member's declaration, so a row follows a change of the
// field's type by itself.
#define ZX_FIELD(member) \
    offsetof(ZXPRIVATEDM, member), sizeof(ZXPRIVATEDM::member), std::is_signed_v<decltype(ZXPRIVATEDM::member)>
#define ZX_RANGE(member, lo, hi, rep) FieldRule{ZX_FIELD(member), Rule::Range, lo, hi, rep}
#define ZX_NOBITS(member, mask, rep) FieldRule{ZX_FIELD(member), Rule::NoBits, mask, 0, rep}
#define ZX_AND(member, mask) FieldRule{ZX_FIELD(member), Rule::And, mask, 0, 0}
#define ZX_FORCED(member, v) FieldRule{ZX_FIELD(member), Rule::Forced, 0, 0, v}

constexpr auto kRules = std::to_array<FieldRule>({
    ZX_RANGE(Layout, 0, 2, 0),
    ZX_NOBITS(PageOrder, 0x000F000F, 0x00020001),
    ZX_RANGE(PageBorder, 0, 5, 1),
    ZX_RANGE(MultiPageIndex, 0, 6, 0),
    ZX_NOBITS(LayoutFlags, 0x80000037, 0),
    ZX_NOBITS(FitToFlags, 0x13, 0),
    ZX_RANGE(PosterColumns, 0, 4, 2),
    ZX_RANGE(PosterRows, 0, 4, 2),
    ZX_NOBITS(PosterFlags, 0x8000000F, 0x8000000F),
    ZX_AND(RegistColor, 0xFFFFFF),
    ZX_RANGE(OverlapWidth, 0, 200, 0),
    ZX_RANGE(PosterSize, 0, 3, 0),
    ZX_RANGE(Flag180, 0, 1, 0),
    ZX_RANGE(ImageLevel1, 0, 255, 128),
    ZX_AND(RenderOptions, 7),
    ZX_FORCED(Zero208, 0),
    ZX_AND(ColorFlags, 3),
    ZX_RANGE(ImageLevel2, 0, 255, 128),
    ZX_RANGE(Option214, 0, 2, 2),
    ZX_FORCED(One228, 1),
    ZX_RANGE(Flag232, 0, 1, 0),
    ZX_RANGE(Option234, 0, 2, 1),
    ZX_RANGE(Flag240, 0, 1, 0),
    ZX_FORCED(Zero248, 0),
    ZX_RANGE(TonerSave, 0, 2, 0),
    ZX_RANGE(Option578, 0, 3, 0),
    ZX_RANGE(Option580, 0, 17, 0),
    ZX_RANGE(Option582, 0, 17, 0),
    ZX_RANGE(LandDirection, 0, 1, 1),
    ZX_RANGE(PrintMode, 0, 1, 1),
    ZX_RANGE(BandWidth, 0, 300, 0),
    ZX_RANGE(BandWidthNup, 0, 300, 0),
    ZX_RANGE(BandWidthBooklet, 0, 300, 0),
    ZX_RANGE(ColorMode, 0, 1, 1),
    // Checked before the black-finish derivation, which may then make it 2.
    ZX_RANGE(BlackFinish, 0, 1, 1),
    ZX_RANGE(Flag686, 0, 1, 0),
    ZX_RANGE(Flag688, 0, 1, 1),
    ZX_RANGE(Halftone, 0, 2, 0),
    ZX_RANGE(ColorMatching, 0, 1, 0),
    ZX_RANGE(ColorAdjust, 0, 3, 0),
    ZX_RANGE(ColorAdjustOpt, 0, 4, 0),
    ZX_RANGE(UserColorKind, 0, 1, 0),
    ZX_RANGE(UserColorNumber, 0, 100, 0),
    ZX_RANGE(ColorAdjValue1, -100, 100, 0),
    ZX_RANGE(ColorAdjValue2, -100, 100, 0),
    ZX_RANGE(Flag706, 0, 1, 0),
    ZX_RANGE(Flag708, 0, 1, 0),
    ZX_RANGE(JobType, 0, 2, 0),
    ZX_AND(DeviceOption, 0x2B),
    ZX_AND(SourceOption, 0x107),
    ZX_RANGE(ColorSource, 0, 3, 3),
    // The renderer prints the PIN as four digits.
    ZX_RANGE(JobPin, 0, 9999, 0),
    ZX_AND(JobOptions, 7),
    ZX_RANGE(OverlayMode, 0, 2, 0),
    ZX_RANGE(Flag834, 0, 1, 1),
    ZX_RANGE(ColorProcessMode, 0, 3, 0),
    ZX_RANGE(ImageThinOut, 33, 100, 100),
    ZX_RANGE(Count848, 0, 999, 2),
    ZX_NOBITS(OverPrint, 3, 0),
    ZX_NOBITS(StapleSelection, 0x03330001, 0),
});

#undef ZX_FIELD
#undef ZX_RANGE
#undef ZX_NOBITS
#undef ZX_AND
#undef ZX_FORCED

// Widens the field to 64 bits by its own sign: the 16 bits 0xFF9C are -100 in a signed field but
// 65436 in an unsigned one, and the range test depends on that.
long long L_Get(const ZXPRIVATEDM* p, const FieldRule& r) {
    const BYTE* b = reinterpret_cast<const BYTE*>(p) + r.offset;
    if (r.width == 2) {
        uint16_t v;
        std::memcpy(&v, b, 2);
        return r.isSigned ? (long long)(int16_t)v : (long long)v;
    }
    uint32_t v;
    std::memcpy(&v, b, 4);
    return r.isSigned ? (long long)(int32_t)v : (long long)v;
}

void L_Set(ZXPRIVATEDM* p, const FieldRule& r, long long v) {
    BYTE* b = reinterpret_cast<BYTE*>(p) + r.offset;
    if (r.width == 2) {
        uint16_t w = uint16_t(v);
        std::memcpy(b, &w, 2);
    } else {
        uint32_t w = uint32_t(v);
        std::memcpy(b, &w, 4);
    }
}

void L_Apply(ZXPRIVATEDM* p, const FieldRule& r) {
    long long v = L_Get(p, r);
    switch (r.rule) {
        case Rule::Range:
            // Both bounds are allowed values. A value outside is replaced, not moved to the
            // nearest bound: ImageThinOut 32 becomes 100, not 33.
            if (v < r.a || v > r.b) L_Set(p, r, r.replacement);
            break;
        case Rule::NoBits:
            // One foreign bit discards the whole value: PageOrder 0x00100001 has a bit outside
            // 0x000F000F and becomes 0x00020001.
            if (v & ~r.a) L_Set(p, r, r.replacement);
            break;
        // Unlike NoBits this keeps the permitted bits: DeviceOption 0x0C masked with 0x2B stays
        // 0x08.
        case Rule::And: L_Set(p, r, v & r.a); break;
        case Rule::Forced: L_Set(p, r, r.replacement); break;
    }
}

}  // namespace

void ZXCheckPrivateRules(ZXPRIVATEDM* priv, bool defaults) {
    for (const FieldRule& r : kRules) L_Apply(priv, r);
    // The upper limit depends on the caller, so this field has no table row: a level of 5 survives
    // in the defaults but becomes 1 after a merge.
    const SHORT maxLevel = defaults ? 5 : 4;
    if (priv->OptionLevel < 0 || priv->OptionLevel > maxLevel) priv->OptionLevel = 1;
}

// The two bytes are checked independently, low 0..3 and high 0..5 or 0xFD..0xFF. For example
// 0x0704 fails in both and becomes 0xFD01.
void ZXCheckDizaling(ZXPRIVATEDM* priv) {
    BYTE low = LOBYTE(priv->Dizaling), high = HIBYTE(priv->Dizaling);
    if (low > 3) low = 1;
    if (!(high == 0xFD || high == 0xFE || high == 0xFF || high <= 5)) high = 0xFD;
    priv->Dizaling = WORD(low | (high << 8));
}

// Each byte falls back by itself: 0x0205 has a low byte above 3 and a high byte other than 1, and
// becomes 0x0001.
void ZXCheckWord242(ZXPRIVATEDM* priv) {
    BYTE low = LOBYTE(priv->Word242), high = HIBYTE(priv->Word242);
    if (low > 3) low = 1;
    if (high != 1) high = 0;
    priv->Word242 = WORD(low | (high << 8));
}

void ZXCheckMediaNibbles(ZXPRIVATEDM* priv) {
    WORD v = priv->MediaTypes;
    WORD out = 0;
    for (int shift = 0; shift < 16; shift += 4) {
        WORD n = (v >> shift) & 0xF;
        // A nibble of 14 or 15 becomes 0 while the others keep their position: 0x1E2F becomes
        // 0x1020.
        if (n <= 13) out |= WORD(n << shift);
    }
    priv->MediaTypes = out;
}

void ZXCheckWatermark(ZXPRIVATEDM* priv) {
    // Only bits 0, 1 and 8 are allowed. Any other bit clears the flags and empties the id
    // together, while text and face are kept.
    if (priv->WmFlags & ~WORD(0x0103)) {
        priv->WmFlags = 0;
        priv->WmId[0] = 0;
    }
    // The last character of each string is forced to zero whatever the flags were, so that later
    // reads end inside the field.
    priv->WmId[19] = 0;
    priv->WmText[63] = 0;
    priv->WmFace[31] = 0;
}

void ZXCheckSignature(ZXPRIVATEDM* priv) {
    INT s = priv->Signature;
    // Zero lies between the permitted -1 and 1..4 but is itself refused, which a plain range would
    // let through.
    if (!(s == -1 || (s >= 1 && s <= 4))) priv->Signature = -1;
}

void ZXCheckOutputBin(ZXPRIVATEDM* priv) {
    SHORT b = priv->OutputBin;
    if (!(b == 0 || b == 1 || b == 17 || b == 18)) priv->OutputBin = 0;
}

void ZXCheckFlagWord(ZXPRIVATEDM* priv, DWORD printerType) {
    WORD low = LOWORD(priv->FlagWord), high = HIWORD(priv->FlagWord);
    // The halves are judged separately, so a bad low half doesn't cost the high half its value.
    // Only the high half's replacement depends on the printer type.
    if (low & ~FW_LOW_ALLOWED) low = FW_LOW_REPLACEMENT;
    if (high & ~FW_HIGH_ALLOWED) high = (printerType & PRTYPE_MKK) ? 1 : 0;
    priv->FlagWord = DWORD(low) | (DWORD(high) << 16);
}

void ZXCheckTypeFlags(ZXPRIVATEDM* priv, DWORD printerType) {
    // The printer type only supplies the replacement. A stored 0 or 1 stays, even where it differs
    // from what the type would give.
    if (priv->FontSubst != 0 && priv->FontSubst != 1) priv->FontSubst = (printerType & PRTYPE_FontSubstitution) ? 1 : 0;
    if (priv->PortDirection != 0 && priv->PortDirection != 1)
        priv->PortDirection = (printerType & PRTYPE_ReversePortrait) ? 1 : 0;
}

}  // namespace zr::model
