// Raster operations on whole bytes: the ink-plane and RGB operator tables.
#pragma once

#include <array>
#include <cstddef>

#include "zr/types.h"

namespace zrva32 {

// ROP3 codes the library knows by name.
constexpr DWORD kBlackness = 0x00000042;
constexpr DWORD kNotSrcErase = 0x001100A6;
constexpr DWORD kNotSrcCopy = 0x00330008;
constexpr DWORD kSrcErase = 0x00440328;
constexpr DWORD kDstInvert = 0x00550009;
constexpr DWORD kPatInvert = 0x005A0049;
constexpr DWORD kSrcInvert = 0x00660046;
constexpr DWORD kSrcAnd = 0x008800C6;
constexpr DWORD kDandP = 0x00A000C9;
constexpr DWORD kDandPInk = 0x00A0FFFF;
constexpr DWORD kNop = 0x00AA0029;
constexpr DWORD kPSDPSxax = 0x00B8074A;  // ((D xor P) and S) xor P
constexpr DWORD kMergePaint = 0x00BB0226;
constexpr DWORD kMergeCopy = 0x00C000CA;
constexpr DWORD kSrcCopy = 0x00CC0020;
constexpr DWORD kDSPDxax = 0x00E20746;  // ((D xor P) and S) xor D
constexpr DWORD kSrcPaint = 0x00EE0086;
constexpr DWORD kPatCopy = 0x00F00021;
constexpr DWORD kPatPaint = 0x00FB0A09;
constexpr DWORD kWhiteness = 0x00FF0062;

// A row of a table that sorts ROP3 codes into the ways one operation carries them out.
template <typename Way>
struct RopWay {
    DWORD rop3;
    Way way;
};

// The way the table gives rop3, or `otherwise` for a code it does not list.
template <typename Way, size_t N>
constexpr Way WayOf(const std::array<RopWay<Way>, N>& table, DWORD rop3, Way otherwise) {
    for (const RopWay<Way>& row : table)
        if (row.rop3 == rop3) return row.way;
    return otherwise;
}

// An operator on (D, S, P) bytes, as the truth table of bits 16-23 of a ROP3 code: bit
// (P << 2 | S << 1 | D) of truth is the result for those input bits.
struct RopOperator {
    BYTE truth;
    constexpr BYTE operator()(BYTE d, BYTE s, BYTE p) const {
        BYTE r = 0;
        for (int i = 0; i < 8; ++i) {
            if (!((truth >> i) & 1)) continue;
            const BYTE pp = (i & 4) ? p : static_cast<BYTE>(~p);
            const BYTE ss = (i & 2) ? s : static_cast<BYTE>(~s);
            const BYTE dd = (i & 1) ? d : static_cast<BYTE>(~d);
            r |= pp & ss & dd;
        }
        return r;
    }
};

constexpr RopOperator kRopDest{0xAA};
constexpr RopOperator kRopPattern{0xF0};

// The same operation seen on ink (1 = ink) instead of light: NOT op(NOT D, NOT S, NOT P).
constexpr BYTE InkDual(BYTE truth) {
    BYTE r = 0;
    for (int i = 0; i < 8; ++i)
        if ((truth >> (7 - i)) & 1) r |= static_cast<BYTE>(1 << i);
    return static_cast<BYTE>(~r);
}

// Operator for ink planes; unlisted codes give D.
RopOperator InkRopTable(DWORD rop3);
// Operator for RGB bytes; unlisted codes give D.
RopOperator RgbRopTable(DWORD rop3);

}  // namespace zrva32
