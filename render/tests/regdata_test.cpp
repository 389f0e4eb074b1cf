// Printer data read at enable, and the binding of the colour and compression modules by the
// names printer data gives.
#include <memory>

#include "renderfixture.h"

namespace zr::test {
namespace {

// Works on a PDEV built by hand instead of one from an enable call: zeroed, signed and given the
// printer handle. GetRegData fills it from the printer data, and the two loaders then take the
// module names from it.
class RenderRegDataTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        p_ = std::make_unique<PDEV>();
        std::memset(static_cast<void*>(p_.get()), 0, sizeof(PDEV));
        p_->dwSignature = p_->dwSignature2 = PDEV_SIGNATURE;
        p_->hPrinter = printer_;
    }
    // Some tests have already freed the modules when this runs, so both calls must accept a PDEV
    // with nothing loaded. They run while p_ still exists and before the base fixture is torn
    // down.
    void TearDown() override {
        FreeQelColor2(p_.get());
        FreeQelJBIG(p_.get());
        RenderTest::TearDown();
    }
    std::unique_ptr<PDEV> p_;
};

TEST_F(RenderRegDataTest, DefaultsWhenNothingIsSet) {
    // Division is a global and not part of the PDEV, so it is given a wrong value first to prove
    // that GetRegData writes the default.
    Division = 1;
    GetRegData(p_.get());
    EXPECT_EQ(Division, 0x80000u);
    EXPECT_EQ(p_->band.count, 0);
    EXPECT_EQ(p_->drvComp, 1);
    EXPECT_EQ(p_->speed, 1);
    EXPECT_EQ(p_->fallDownType, 0);
    EXPECT_EQ(p_->defaultFont[0], 0);
    EXPECT_EQ(std::u16string(p_->colorModule), u"ZRVACMSK.DLL");
    EXPECT_EQ(std::u16string(p_->compressModule), u"ZRVASQMK.DLL");
}

TEST_F(RenderRegDataTest, ValuesOutOfRangeFallBack) {
    struct Case {
        const char16_t* name;
        DWORD value;
        LONG want;
    };
    // Both ends of the Division range, 0x10000 and 0x100000, are accepted, and values beyond them
    // become 0x80000. Banding is kept up to 31 and becomes 0 at 32; a Speed of 5 becomes the
    // default 1, while 0 is kept.
    const Case cases[] = {
        {u"Division", 0x8000, 0x80000},    {u"Division", 0x200000, 0x80000}, {u"Division", 0x10000, 0x10000},
        {u"Division", 0x100000, 0x100000}, {u"Banding", 31, 31},            {u"Banding", 32, 0},
        {u"Speed", 5, 1},                  {u"Speed", 0, 0},                {u"DrvComp", 0, 0},
        {u"FallDownType", 3, 3},
    };
    for (const Case& c : cases) {
        SetPrinterDword(c.name, c.value);
        GetRegData(p_.get());
        std::u16string n = c.name;
        // Compares only the field that belongs to the name, so values left by earlier cases do not
        // matter. A name without a branch here would be compared with fallDownType.
        LONG got = n == u"Division" ? LONG(Division)
                   : n == u"Banding" ? p_->band.count
                   : n == u"Speed"   ? p_->speed
                   : n == u"DrvComp" ? p_->drvComp
                                     : p_->fallDownType;
        EXPECT_EQ(got, c.want) << Utf8(n) << " " << c.value;
    }
}

TEST_F(RenderRegDataTest, StringsAreCutToTheirBuffers) {
    SetPrinterString(u"ColorModule2", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.DLL");
    SetPrinterString(u"DefaultFont", u"Mincho");
    GetRegData(p_.get());
    // The name of 40 characters is cut to 31, and the terminator must still fit behind them, since
    // the string is read up to it.
    EXPECT_EQ(std::u16string(p_->colorModule), u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
    EXPECT_EQ(std::u16string(p_->defaultFont), u"Mincho");
}

TEST_F(RenderRegDataTest, ModulesBindByNameFromTheDriverFolder) {
    GetRegData(p_.get());
    ASSERT_TRUE(LoadQelColor2(p_.get()));
    EXPECT_NE(p_->pfnCopyColorTransformMToH, nullptr);
    EXPECT_NE(p_->pfnTranslateStretchRGBBitmapToGrayBinary, nullptr);
    ASSERT_TRUE(LoadQelJBIG(p_.get()));
    EXPECT_NE(p_->pfnJBIGlibEndEncode, nullptr);
    // Freeing must clear the handles and the entry pointers too, so that no pointer into an
    // unloaded module remains.
    FreeQelColor2(p_.get());
    FreeQelJBIG(p_.get());
    EXPECT_EQ(p_->hColor, nullptr);
    EXPECT_EQ(p_->pfnTranslateColors, nullptr);
    EXPECT_EQ(p_->hJbig, nullptr);
}

TEST_F(RenderRegDataTest, MissingModuleOrEntryFails) {
    SetPrinterString(u"ColorModule2", u"ZRNONE.DLL");
    SetPrinterString(u"CompressModule2", u"ZRVACMSK.DLL");  // lacks the JBIG entries
    GetRegData(p_.get());
    EXPECT_FALSE(LoadQelColor2(p_.get()));
    EXPECT_EQ(p_->hColor, nullptr);
    EXPECT_FALSE(LoadQelJBIG(p_.get()));
    EXPECT_NE(p_->hJbig, nullptr);  // stays loaded for the caller's failure path
    // A module that loads but lacks entries keeps its handle, so the caller has to free it after
    // the failure. Here that happens before the next names are read.
    FreeQelJBIG(p_.get());
    SetPrinterString(u"ColorModule2", u"ZRVASQMK.DLL");  // lacks the colour entries
    GetRegData(p_.get());
    EXPECT_FALSE(LoadQelColor2(p_.get()));
    EXPECT_EQ(p_->pfnCopyColorTransformMToH, nullptr);
}

TEST_F(RenderRegDataTest, NamesWithAPathAreRefused) {
    // Puts a real module into the Windows folder, so the refusals below are not just the result of
    // a file that cannot be found.
    LinkModule("ZRVACMSK.so", WindowsDir());
    for (const char16_t* name : {u"..\\ZRVACMSK.DLL", u"C:ZRVACMSK.DLL", u"x/ZRVACMSK.DLL", u"SUB\\ZRVACMSK.DLL",
                                 u"C:\\WINDOWS\\ZRVACMSK.DLL", u"..", u""}) {
        SetPrinterString(u"ColorModule2", name);
        GetRegData(p_.get());
        ZrGdiLogClear();
        EXPECT_FALSE(LoadQelColor2(p_.get())) << Utf8(name);
        EXPECT_EQ(p_->hColor, nullptr);
        EXPECT_EQ(ZrGdiLogCount(), 0u) << Utf8(name);  // nothing was even tried
    }
    EXPECT_TRUE(IsPlainModuleName(u"ZRVACMSK.DLL"));
    EXPECT_TRUE(IsPlainModuleName(u"A.B.DLL"));
}

TEST_F(RenderRegDataTest, DriverPathWithoutFolderLoadsTheBareName) {
    LinkModule("ZRVACMSK.so", SystemDir());
    // The whole buffer is cleared first because the copy below brings no terminator with it.
    std::memset(gDriverPath, 0, sizeof gDriverPath);
    std::u16string bare = u"ZRVA_KM.DLL";
    std::copy(bare.begin(), bare.end(), gDriverPath);
    GetRegData(p_.get());
    EXPECT_TRUE(LoadQelColor2(p_.get()));
    FreeQelColor2(p_.get());
    // Only the system folder is searched for the bare name.
    SetPrinterString(u"ColorModule2", u"ZRVACMSU.DLL");
    LinkModule("ZRVACMSU.so", WindowsDir());
    GetRegData(p_.get());
    EXPECT_FALSE(LoadQelColor2(p_.get()));
}

TEST(RenderPixels, ColourWordsAndBytes) {
    WORD rgb[3];
    // The lowest byte is the first component. Multiplying by 257 repeats a byte in both halves of
    // the word, so 0x01 becomes 0x0101 and 0xFF becomes 0xFFFF, the full range.
    MakeWordToByte_RGBColor(0x00FF8001, rgb);
    EXPECT_EQ(rgb[0], 257);
    EXPECT_EQ(rgb[1], 0x80 * 257);
    EXPECT_EQ(rgb[2], 0xFFFF);
    const WORD cmyk[4] = {0x1234, 0x00FF, 0xFF00, 7};
    BYTE out[4];
    // Words go in and bytes come out, and the low byte is kept without scaling: 0x1234 gives 0x34,
    // and 0xFF00 gives 0.
    MakeByteToWord_CMYKColor(out, cmyk);
    EXPECT_EQ(out[0], 0x34);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(out[2], 0x00);
    EXPECT_EQ(out[3], 7);
}

TEST(RenderPixels, OtherFormatsBecomePacked24Bits) {
    // 1 bit: 0b10100000, 4 bits: 0x12 0x34, 16 bits: 0x0102.
    BYTE one[4] = {0xA0, 0, 0, 0}, four[4] = {0x12, 0x34, 0, 0};
    SURFOBJ so{};
    so.lDelta = 4;
    BYTE out[8] = {};
    so.pvScan0 = one;
    // Each pixel takes three output bytes, so the second one starts at out[3]. The top bits of
    // 0xA0 are 1 and 0, and these values arrive unchanged.
    Make24BPPBitmapFromOtherBPPSurfobj(&so, out, nullptr, POINTL{0, 0}, 1, SIZEL{2, 1});
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[3], 0);
    so.pvScan0 = four;
    Make24BPPBitmapFromOtherBPPSurfobj(&so, out, nullptr, POINTL{1, 0}, 4, SIZEL{2, 1});
    EXPECT_EQ(out[0], 2);  // x = 1: the low nibble
    EXPECT_EQ(out[3], 3);
}

}  // namespace
}  // namespace zr::test
