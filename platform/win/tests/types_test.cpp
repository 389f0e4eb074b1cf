/*
 * Checks that the basic Windows types have their expected sizes and that the macros for packing
 * and splitting words put each part in its place.
 */
#include <gtest/gtest.h>

#include "zrwin.h"

// Records cross between builds and machines: the base types must keep their Windows widths.
TEST(Types, WindowsWidths) {
    EXPECT_EQ(sizeof(BYTE), 1u);
    EXPECT_EQ(sizeof(WORD), 2u);
    EXPECT_EQ(sizeof(DWORD), 4u);
    EXPECT_EQ(sizeof(LONG), 4u);
    EXPECT_EQ(sizeof(ULONG), 4u);
    EXPECT_EQ(sizeof(BOOL), 4u);
    EXPECT_EQ(sizeof(WCHAR), 2u);
    EXPECT_EQ(sizeof(WPARAM), sizeof(void*));
    EXPECT_EQ(sizeof(LPARAM), sizeof(void*));
    EXPECT_EQ(sizeof(HANDLE), sizeof(void*));
}

TEST(Types, WordMacros) {
    // The low word comes first in the arguments; RGB likewise puts red in the lowest byte.
    EXPECT_EQ(MAKELONG(0x1234, 0xABCD), (LONG)0xABCD1234);
    EXPECT_EQ(LOWORD(0xABCD1234u), 0x1234);
    EXPECT_EQ(HIWORD(0xABCD1234u), 0xABCD);
    EXPECT_EQ(RGB(1, 2, 3), 0x030201u);
    EXPECT_EQ(MAKELANGID(0x09, 0x01), 0x0409);
    EXPECT_TRUE(IS_INTRESOURCE(MAKEINTRESOURCEW(7)));
}
