// The two operator tables against the ROP3 truth table and its ink dual.
#include <random>

#include "host.h"
#include "rop.h"

using namespace zrva32;
using conv32test::Rop3Bits;

namespace {

constexpr DWORD kListed[] = {0x00000042, 0x000500A9, 0x000A0329, 0x000F0001, 0x001100A6, 0x00220326,
                             0x00330008, 0x00440328, 0x00500325, 0x00550009, 0x005A0049, 0x005F00E9,
                             0x00660046, 0x008800C6, 0x00A000C9, 0x00A50065, 0x00AF0229, 0x00B8074A,
                             0x00BB0226, 0x00C000CA, 0x00CC0020, 0x00E20746, 0x00EE0086, 0x00F00021,
                             0x00F50225, 0x00FA0089, 0x00FB0A09, 0x00FF0062};

// The ink form of an operation, evaluated the long way: complement in, RGB operator, complement out.
BYTE InkReference(BYTE truth, BYTE d, BYTE s, BYTE p) {
    return static_cast<BYTE>(~Rop3Bits(truth, static_cast<BYTE>(~d), static_cast<BYTE>(~s), static_cast<BYTE>(~p)));
}

bool DrawsPattern(DWORD rop3) { return rop3 == 0x00000042 || rop3 == 0x00FF0062; }

}  // namespace

TEST(RopTables, ListedCodesFollowTruthTableAndItsInkDual) {
    std::mt19937 rng(11);
    for (DWORD code : kListed) {
        const BYTE truth = static_cast<BYTE>(code >> 16);
        const RopOperator rgb = RgbRopTable(code), ink = InkRopTable(code);
        for (int n = 0; n < 2000; ++n) {
            const BYTE d = static_cast<BYTE>(rng()), s = static_cast<BYTE>(rng()), p = static_cast<BYTE>(rng());
            const BYTE wantRgb = DrawsPattern(code) ? p : Rop3Bits(truth, d, s, p);
            const BYTE wantInk = DrawsPattern(code) ? p : InkReference(truth, d, s, p);
            ASSERT_EQ(rgb(d, s, p), wantRgb) << std::hex << code;
            ASSERT_EQ(ink(d, s, p), wantInk) << std::hex << code;
        }
    }
}

TEST(RopTables, UnlistedCodesLeaveTheDestination) {
    std::mt19937 rng(12);
    for (DWORD code : {0x00AA0029u, 0x00010289u, 0x00CC0021u, 0x12345678u, 0u}) {
        for (int n = 0; n < 200; ++n) {
            const BYTE d = static_cast<BYTE>(rng()), s = static_cast<BYTE>(rng()), p = static_cast<BYTE>(rng());
            ASSERT_EQ(RgbRopTable(code)(d, s, p), d);
            ASSERT_EQ(InkRopTable(code)(d, s, p), d);
        }
    }
}

TEST(RopTables, WrittenOutRows) {
    // SRCAND: union of ink on planes, intersection of light on RGB.
    EXPECT_EQ(InkRopTable(0x008800C6)(0x0F, 0xF0, 0), 0xFF);
    EXPECT_EQ(RgbRopTable(0x008800C6)(0x0F, 0xF0, 0), 0x00);
    // The second code of D AND P exists only for ink planes.
    EXPECT_EQ(RgbRopTable(0x00A0FFFF)(0x3C, 0xFF, 0x0F), 0x3C);
    EXPECT_EQ(InkRopTable(0x00A0FFFF)(0x3C, 0xFF, 0x0F), 0x3F);
    // BLACKNESS gives the pattern byte, whichever table.
    EXPECT_EQ(InkRopTable(0x00000042)(0xFF, 0xFF, 0x00), 0x00);
    EXPECT_EQ(RgbRopTable(0x00000042)(0xFF, 0xFF, 0x00), 0x00);
    // ((D xor P) and S) xor P on RGB, ((D xor P) and S) xor D on ink.
    EXPECT_EQ(RgbRopTable(0x00B8074A)(0xAA, 0xCC, 0xF0), 0xB8);
    EXPECT_EQ(InkRopTable(0x00B8074A)(0xAA, 0xCC, 0xF0), 0xE2);
}
