// The two operator tables. Both list the same codes; the ink table sees each operation through
// the ink dual, because a set plane bit is ink where an RGB bit is light. BLACKNESS and WHITENESS
// draw the pattern byte, which the caller sets to the black or white it needs.
#include "rop.h"

#include <array>

namespace zrva32 {
namespace {

enum class Listed : BYTE { Both, InkOnly };

struct RopRow {
    DWORD code;
    Listed listed;
};

constexpr std::array<RopRow, 29> kRops{{
    {0x00000042, Listed::Both}, {0x000500A9, Listed::Both}, {0x000A0329, Listed::Both},
    {0x000F0001, Listed::Both}, {0x001100A6, Listed::Both}, {0x00220326, Listed::Both},
    {0x00330008, Listed::Both}, {0x00440328, Listed::Both}, {0x00500325, Listed::Both},
    {0x00550009, Listed::Both}, {0x005A0049, Listed::Both}, {0x005F00E9, Listed::Both},
    {0x00660046, Listed::Both}, {0x008800C6, Listed::Both}, {0x00A000C9, Listed::Both},
    {0x00A0FFFF, Listed::InkOnly}, {0x00A50065, Listed::Both}, {0x00AF0229, Listed::Both},
    {0x00B8074A, Listed::Both}, {0x00BB0226, Listed::Both}, {0x00C000CA, Listed::Both},
    {0x00CC0020, Listed::Both}, {0x00E20746, Listed::Both}, {0x00EE0086, Listed::Both},
    {0x00F00021, Listed::Both}, {0x00F50225, Listed::Both}, {0x00FA0089, Listed::Both},
    {0x00FB0A09, Listed::Both}, {0x00FF0062, Listed::Both},
}};

constexpr BYTE TruthOf(DWORD code) { return static_cast<BYTE>(code >> 16); }
constexpr bool DrawsPattern(DWORD code) { return code == kBlackness || code == kWhiteness; }

constexpr const RopRow* Find(DWORD code) {
    for (const RopRow& row : kRops)
        if (row.code == code) return &row;
    return nullptr;
}

// A few rows of the ink column, checked against their written-out form.
constexpr BYTE kD = 0xAA, kS = 0xCC, kP = 0xF0;
static_assert(InkDual(TruthOf(0x00B8074A)) == static_cast<BYTE>(((kD ^ kP) & kS) ^ kD));
static_assert(InkDual(TruthOf(0x00FB0A09)) == static_cast<BYTE>(kD & kP & ~kS));
static_assert(InkDual(TruthOf(0x008800C6)) == static_cast<BYTE>(kD | kS));
static_assert(InkDual(TruthOf(0x005A0049)) == static_cast<BYTE>(~(kD ^ kP)));

}  // namespace

RopOperator InkRopTable(DWORD rop3) {
    const RopRow* row = Find(rop3);
    if (!row) return kRopDest;
    if (DrawsPattern(rop3)) return kRopPattern;
    return RopOperator{InkDual(TruthOf(rop3))};
}

RopOperator RgbRopTable(DWORD rop3) {
    const RopRow* row = Find(rop3);
    if (!row || row->listed == Listed::InkOnly) return kRopDest;
    if (DrawsPattern(rop3)) return kRopPattern;
    return RopOperator{TruthOf(rop3)};
}

}  // namespace zrva32
