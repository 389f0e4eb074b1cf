// System parameters: the icon-title font a sheet builds its font from.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zr/sysparams.h"
#include "zrwin.h"

namespace {

// Checks the icon-title font that SystemParametersInfoW fills in, and the calls it has to refuse.
TEST(SysParamsTest, TheIconTitleFontIsTheEightPointInterfaceFont) {
    LOGFONTW lf;
    // Filling the structure with nonzero bytes keeps a field the call leaves unwritten from
    // passing as zero, as lfItalic otherwise could.
    std::memset(&lf, 0xCC, sizeof lf);
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof lf, &lf, 0));
    EXPECT_EQ(lf.lfHeight, -11);  // 8 points at 96 dpi
    EXPECT_EQ(lf.lfWeight, 400);
    EXPECT_EQ(lf.lfItalic, 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(lf.lfFaceName)), u"Tahoma");
}

TEST(SysParamsTest, AWrongSizeANullBufferOrAnotherActionFail) {
    LOGFONTW lf{};
    // Each row breaks one argument and keeps the others valid.
    struct Case {
        UINT action, size;
        PVOID out;
    } cases[] = {{0x1F, sizeof lf - 1, &lf}, {0x1F, sizeof lf, nullptr}, {0x30, sizeof lf, &lf}};
    for (const Case& c : cases) {
        // Clears the code left by the previous row, so each failure has to set its own.
        SetLastError(0);
        EXPECT_FALSE(SystemParametersInfoW(c.action, c.size, c.out, 0));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
}

}  // namespace
