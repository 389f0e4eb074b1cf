// Text and number helpers, user papers and watermarks merged into the user INI, printer data,
// device fonts and colour-matching files.
#include <vector>

#include "modelfixture.h"
#include "zr/model/services.h"
#include "zr/model/userpaper.h"
#include "zr/spooler.h"

namespace zr::test {
namespace {

// Checks the service functions around the model data, from text parsing up to printer settings.
// The text tests call helpers on literal strings and need no setup. The ModelServicesTest cases
// write INI or resource files into the driver and Windows directories, and several register a
// printer with Printer(), whose handle leads the library to its data file, dependent files and
// stored values. TearDown closes the handles before it resets the spooler.
TEST(ModelTextTest, StrGetItemInt) {
    INT v = -1;
    // The result is the number of digits read, not the length of the item: reading stops at the
    // letter, so the caller still has to find the comma.
    EXPECT_EQ(StrGetItemInt(u"12a,3", &v), 2);
    EXPECT_EQ(v, 12);
    // An empty item also stores 0. The digit count of 0 is what tells it from a written zero.
    EXPECT_EQ(StrGetItemInt(u",5", &v), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(StrGetItemInt(u"277", &v), 3);
    EXPECT_EQ(v, 277);
    // Digits past the INT range are counted but do not wrap the number.
    EXPECT_EQ(StrGetItemInt(u"2147483647,", &v), 10);
    EXPECT_EQ(v, 2147483647);
    // All twelve digits are counted, so the caller can step over the item although the value stays
    // at the INT maximum.
    EXPECT_EQ(StrGetItemInt(u"123456789012,7", &v), 12);
    EXPECT_EQ(v, 2147483647);
}

TEST(ModelTextTest, SizeTexts) {
    struct Case {
        INT value, decimals;
        const char16_t* text;
    };
    for (Case c : {Case{2100, 1, u"210.0"}, Case{5, 2, u"0.05"}, Case{0, 1, u"0.0"}, Case{0, 0, u"0"},
                   Case{99999, 0, u"99999"}, Case{1234, 3, u"1.234"}}) {
        WCHAR out[16];
        // The value is a whole number of the smallest unit, and decimals says how many digits go
        // behind the point. Zeros are filled in: 5 with two decimals becomes 0.05.
        MakeSizeText(out, c.value, c.decimals);
        EXPECT_EQ(std::u16string(out), c.text) << c.value;
        INT back = -1;
        // MakeSizeInt returns 0 for success. Reading the text back with the same number of
        // decimals must give the first value again.
        EXPECT_EQ(MakeSizeInt(out, c.decimals, &back), 0);
        EXPECT_EQ(back, c.value);
    }
    INT v = 0;
    SHORT s = 0;
    // Missing decimals count as zeros, so 210 with one decimal is 2100.
    EXPECT_EQ(MakeSizeInt(u"210", 1, &v), 0);
    EXPECT_EQ(v, 2100);
    // The value is cut, not rounded: 8.279 gives 827, not 828.
    EXPECT_EQ(MakeSizeShort(u"8.279", 2, &s), 0);  // further decimals are ignored
    EXPECT_EQ(s, 827);
    // A second point is an error, and so is a letter behind the digits.
    EXPECT_EQ(MakeSizeInt(u"1.2.3", 1, &v), 1);
    EXPECT_EQ(MakeSizeInt(u"12x", 1, &v), 1);
}

TEST(ModelTextTest, PageLists) {
    struct Case {
        const char16_t* in;
        INT result;
        const char16_t* canonical;
    };
    // The list is sorted, overlaps are merged and neighbours are joined, so even 1,2 becomes 1-2.
    // A missing start means page 1, a missing end page 999, and a reversed range is turned round.
    // Bad syntax gives -1, a page above 999 gives -2, and an empty list is valid.
    for (Case c : {Case{u"5,1-3,2", 0, u"1-3,5"}, Case{u"7-", 0, u"7-999"}, Case{u"1000", -2, nullptr},
                   Case{u"1-3-5", -1, nullptr}, Case{u"3-1", 0, u"1-3"}, Case{u" 4 , 6 ", 0, u"4,6"},
                   Case{u"-3", 0, u"1-3"}, Case{u"1,2", 0, u"1-2"}, Case{u"a", -1, nullptr}, Case{u"", 0, u""}}) {
        WCHAR text[64];
        std::u16string in(c.in);
        std::copy(in.begin(), in.end(), text);
        // std::copy does not write a terminator, and the function reads the list from this same
        // buffer that it then rewrites.
        text[in.size()] = 0;
        EXPECT_EQ(GetCustomPageString(text, 64), c.result) << Utf8(in);
        // For a failed call there is no expected text, so the buffer is not checked.
        if (c.canonical) {
            EXPECT_EQ(std::u16string(text), c.canonical) << Utf8(in);
        }
    }
    BYTE bits[128];
    EXPECT_EQ(GetCustomPageBmp(u"1-3,999", bits), 0);
    // Page n is bit n % 8 of byte n / 8. Pages 1 to 3 set bits 1, 2 and 3 of byte 0, which is
    // 0x0E; bit 0 stays clear because there is no page 0.
    EXPECT_EQ(bits[0], 0x0E);
    // 999 is 124 * 8 + 7, so it is the top bit of byte 124.
    EXPECT_EQ(bits[124], 0x80);
    WCHAR small[4] = u"7-";
    // The full text 7-999 needs six characters with its terminator. The result is 0 even so, which
    // means that the return value does not report the cut.
    EXPECT_EQ(GetCustomPageString(small, 4), 0);
    EXPECT_EQ(std::u16string(small), u"7-9");  // cut to the buffer, still terminated
}

TEST(ModelTextTest, Numbers) {
    WCHAR out[16];
    // The returned length includes the sign but not the terminator.
    EXPECT_EQ(ZX_itoa(-120, out), 4);
    EXPECT_EQ(std::u16string(out), u"-120");
    EXPECT_EQ(ZX_itoa(0, out), 1);
    // Leading blanks are skipped, and the number ends at the first character that is not a digit.
    EXPECT_EQ(ZX_atoi(u"  -42x"), -42);
    EXPECT_EQ(ZX_atoi(u"+7"), 7);
    // A writable array, because reverse changes the text in place.
    WCHAR r[] = u"abc";
    reverse(r);
    EXPECT_EQ(std::u16string(r), u"cba");
}

class ModelServicesTest : public ModelTest {
protected:
    HANDLE Printer(const std::u16string& dependent = u"", const std::u16string& name = u"Office") {
        std::u16string data = DriverFile(u"ZR3820FN.DLL");
        // Dependent files form a list in which each name ends in a zero and one more zero ends the
        // list. The last of these is added by c_str().
        std::u16string deps = dependent + u'\0';
        ZR_PRINTER_SETUP s{};
        s.pPrinterName = name.c_str();
        s.pDriverName = u"Z3820";
        s.cVersion = 3;
        s.pDataFile = data.c_str();
        s.pHelpFile = u"C:\\HELP\\ZR.HLP";
        s.pDependentFiles = dependent.empty() ? nullptr : deps.c_str();
        EXPECT_TRUE(ZrSpoolerAddPrinter(&s));
        HANDLE h = nullptr;
        EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &h, nullptr));
        // Kept so that TearDown can close it; the tests never close a printer themselves.
        printers_.push_back(h);
        return h;
    }
    void TearDown() override {
        // Handles are closed while the spooler still knows the printers, so this must come before
        // the reset.
        for (HANDLE h : printers_) ClosePrinter(h);
        ZrSpoolerReset();
        ModelTest::TearDown();
    }
    std::vector<HANDLE> printers_;
};

TEST_F(ModelServicesTest, UserPapersMergeIntoTheUserIni) {
    WriteText(DriverFile(u"ZRVADST.INI"),
              "[UserDefPaper]\r\nnumDefine=2\r\nPaperEntry=276,277\r\nPaper276=Card,1270,2032,0,1\r\n"
              "Paper277=Banner,2100,9000,0,0\r\n");
    // 277 is in both files and 300 just in the user's, so the test covers a duplicate as well as
    // an entry to be kept.
    WriteText(WindowsDir() + u"\\ZRLB.INI", "[UserDefPaper]\r\nnumDefine=2\r\nPaperEntry=277,300,\r\n");
    SetUDP_Read();
    WCHAR v[128];
    // An INI name without a path is looked up in the Windows directory, which is where the file
    // above was written.
    GetPrivateProfileStringW(u"UserDefPaper", u"PaperEntry", u"", v, 128, u"ZRLB.INI");
    // The driver's papers come first, then the user's own; the shared 277 is listed once, so
    // numDefine becomes 3.
    EXPECT_EQ(std::u16string(v), u"276,277,300,");
    EXPECT_EQ(GetPrivateProfileIntW(u"UserDefPaper", u"numDefine", 0, u"ZRLB.INI"), 3u);
    GetPrivateProfileStringW(u"UserDefPaper", u"Paper276", u"", v, 128, u"ZRLB.INI");
    EXPECT_EQ(std::u16string(v), u"Card,1270,2032,0,1");
}

TEST_F(ModelServicesTest, PredefinedWatermarksComeFirstInTheUserIni) {
    WriteText(WindowsDir() + u"\\ZRLB.INI", "[Watermark]\r\nW0000009=mine\r\nW0000005=old\r\n");
    WriteText(DriverFile(u"ZRVADST.INI"), "[WatermarkList]\r\nnumDefine=1\r\nWatermarkEntry=5,\r\nWMK5=new\r\n");
    SetWMK_Read(DriverFile(u"ZRVADST.INI").c_str());
    // A call with three null arguments flushes cached INI data. The text is read straight from the
    // file next, past the profile functions.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, u"ZRLB.INI");
    std::string text = ReadText(WindowsDir() + u"\\ZRLB.INI").value_or("");
    // Entry 5 becomes the key W0000005, its number padded to seven digits, and replaces the user's
    // old value.
    EXPECT_NE(text.find("W0000005=new"), std::string::npos);
    // The old entry stood after the user's own one, so it is not enough to change its value in
    // place: it has to move to the front.
    EXPECT_LT(text.find("W0000005"), text.find("W0000009=mine"));
}

TEST_F(ModelServicesTest, DeviceOptionsFollowThePrinterData) {
    HANDLE h = Printer();
    ZXDEVMODE dm{};
    dm.dmPrivate.DeviceOption = 0x0B;
    dm.dmPrivate.SourceOption = 0x101;
    // A negative value shows whether the sign survives storage as a DWORD and the way back.
    dm.dmPrivate.EnvDocContents = -1;
    dm.dmPrivate.EnvWarningDisplay = 1;
    EXPECT_EQ(SetDeviceOption(h, &dm), DWORD(ERROR_SUCCESS));
    DWORD v = 0, type = 0, needed = 0;
    EXPECT_EQ(GetPrinterDataW(h, const_cast<LPWSTR>(u"EnvDocContents"), &type, reinterpret_cast<LPBYTE>(&v), 4, &needed),
              DWORD(ERROR_SUCCESS));
    EXPECT_EQ(v, 0xFFFFFFFFu);  // sign-extended
    EXPECT_EQ(type, DWORD(REG_DWORD));
    v = 0xFF;
    SetPrinterDataW(h, const_cast<LPWSTR>(u"DeviceOption"), REG_DWORD, reinterpret_cast<LPBYTE>(&v), 4);
    ZXDEVMODE read{};
    read.dmPrivate.EnvWarningDisplay = 7;
    // The result is 1 when all four values were found. When values had to be written, as in the
    // second half, it is ERROR_SUCCESS, which is 0.
    EXPECT_EQ(GetDeviceOption(h, &read), 1u);
    // Just the bits in 0x2B are taken over from the stored 0xFF.
    EXPECT_EQ(read.dmPrivate.DeviceOption, 0x2B);
    EXPECT_EQ(read.dmPrivate.EnvDocContents, -1);

    // One value missing: all four are written again from the DEVMODE.
    HANDLE fresh = Printer(u"", u"Second");
    SetPrinterDataW(fresh, const_cast<LPWSTR>(u"DeviceOption"), REG_DWORD, reinterpret_cast<LPBYTE>(&v), 4);
    ZXDEVMODE mine{};
    mine.dmPrivate.EnvWarningDisplay = 1;
    mine.dmPrivate.DeviceOption = 0x08;
    EXPECT_EQ(GetDeviceOption(fresh, &mine), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(mine.dmPrivate.DeviceOption, 0x2B);  // read before the missing value was met
    // The value that was missing is now stored, taken from the DEVMODE passed in.
    EXPECT_EQ(GetPrinterDataW(fresh, const_cast<LPWSTR>(u"EnvWarningDisplay"), &type, reinterpret_cast<LPBYTE>(&v), 4,
                              &needed),
              DWORD(ERROR_SUCCESS));
    EXPECT_EQ(v, 1u);
}

TEST_F(ModelServicesTest, DeviceFontsOfTheDataFile) {
    if (!InstallResource("ZR3820FN.res")) GTEST_SKIP() << "resource compiler not built";
    UDDetailTBL* rec = BuildModel(u"Z3820");
    ASSERT_NE(rec, nullptr);
    HANDLE h = Printer();
    ZrSetSystemLCID(1033);  // code page 1252: the code-page-932 face is dropped
    // The fonts come from the data file registered for the printer. The caller owns the table and
    // has to release it with DestructDataObject.
    DEVFONTOBJ* fonts = ConstructDataObject(h, rec);
    ASSERT_NE(fonts, nullptr);
    EXPECT_EQ(GetDevFontCount(fonts), 4u);
    EXPECT_EQ(std::u16string(fonts->Face[0]), u"Courier");
    EXPECT_EQ(std::u16string(fonts->Face[3]), u"Helvetica");
    EXPECT_EQ(GetDevFontTable(fonts)[3].CodePage, 1252);
    DestructDataObject(fonts);
    // 1041 is Japanese with code page 932, so the fifth face is kept this time.
    ZrSetSystemLCID(1041);
    fonts = ConstructDataObject(h, rec);
    ASSERT_NE(fonts, nullptr);
    EXPECT_EQ(GetDevFontCount(fonts), 5u);
    DestructDataObject(fonts);
    // The system locale is shared by the whole process and is put back for later tests.
    ZrSetSystemLCID(1033);
}

TEST_F(ModelServicesTest, MalformedFontResourcesGiveNoTable) {
    // count, block size, entries: the stated size one byte short, a face beyond the block,
    // more entries than fit.
    auto resource = [](DWORD count, DWORD stated, DWORD face, size_t blockBytes) {
        // Eight header bytes hold the count and the stated size, and the block follows. The stated
        // size covers the block alone.
        Bytes b(8 + blockBytes, 0);
        std::memcpy(b.data(), &count, 4);
        std::memcpy(b.data() + 4, &stated, 4);
        // The first field of an entry is the offset of its face name, counted from the start of
        // the block. An entry takes 52 bytes, so 52 is the first place behind it.
        if (blockBytes >= 52) std::memcpy(b.data() + 8, &face, 4);
        // The zero fill ends the name in a 60-byte block. In a 54-byte block the single character
        // uses up the space, and no terminator fits.
        if (blockBytes >= 54) b[8 + 52] = 'A';
        return b;
    };
    struct Case {
        const char* what;
        Bytes data;
    };
    // Each case breaks one rule: 61 bytes stated for a block of 60, offset 400 in 60 bytes, a name
    // without an end, and three entries that would need 156 bytes.
    std::vector<Case> cases = {{"size one short", resource(1, 61, 52, 60)},
                               {"face beyond block", resource(1, 60, 400, 60)},
                               {"face unterminated", resource(1, 54, 52, 54)},
                               {"too many entries", resource(3, 60, 52, 60)}};
    HANDLE h = Printer();
    for (const Case& c : cases) {
        // A resource-only library holding resource 1 of type 0x110, in the resource file format.
        Bytes res;
        // Writes the low byte first, as the resource format requires.
        auto put32 = [&](DWORD v) { for (int i = 0; i < 4; ++i) res.push_back(BYTE(v >> (8 * i))); };
        auto put16 = [&](WORD v) { res.push_back(BYTE(v)); res.push_back(BYTE(v >> 8)); };
        // The empty entry that starts every 32-bit resource file.
        put32(0); put32(32); put16(0xFFFF); put16(0); put16(0xFFFF); put16(0);
        put32(0); put16(0); put16(0); put32(0); put32(0);
        // The data size leaves out the padding added at the end; 32 is the size of this entry's
        // header.
        put32(DWORD(c.data.size())); put32(32);
        // 0xFFFF says that a number follows in place of a name: first the type, then the resource
        // ID.
        put16(0xFFFF); put16(0x110); put16(0xFFFF); put16(1);
        put32(0); put16(0x30); put16(0x409); put32(0); put32(0);
        res.insert(res.end(), c.data.begin(), c.data.end());
        while (res.size() % 4) res.push_back(0);
        WriteBytes(DriverFile(u"ZR3820FN.res"), res);
        // A rejected resource gives null, so there is nothing to release. The same printer serves
        // every case, since just the file is replaced.
        EXPECT_EQ(ConstructDataObject(h, nullptr), nullptr) << c.what;
    }
}

TEST_F(ModelServicesTest, ColourMatchingFiles) {
    // -9 is not an expected result, so an output that was never written shows up.
    INT nt = -9, nv = -9;
    EXPECT_EQ(GetCCMSourceNameInt(u"Z3820", 5, &nt, &nv), 0);
    EXPECT_EQ(nt, 0);  // Auto: Natural and Vivid
    EXPECT_EQ(nv, 1);
    // There is no setting 7, and the call reports this with 2.
    EXPECT_EQ(GetCCMSourceNameInt(u"Z3820", 7, &nt, &nv), 2);
    // The custom INI's -1 defers to the model INI.
    WritePrivateProfileStringW(u"COLORMATCHING_FILE", u"Natural", u"-1", DriverFile(u"ZR3820C.INI").c_str());
    // Source 0 uses the key Natural. The -1 in the custom INI passes the lookup on to this 6,
    // whereas the 8 for Light is taken directly from the custom INI.
    WritePrivateProfileStringW(u"COLORMATCHING_FILE", u"Natural", u"6", DriverFile(u"ZR3820.INI").c_str());
    WritePrivateProfileStringW(u"COLORMATCHING_FILE", u"Light", u"8", DriverFile(u"ZR3820C.INI").c_str());
    GetCCMSourceNameInt(u"Z3820", 0, &nt, &nv);
    EXPECT_EQ(nt, 6);
    GetCCMSourceNameInt(u"Z3820", 2, &nt, &nv);
    EXPECT_EQ(nt, 8);
    INT id = -9;
    // A name behind a semicolon is a comment and gives no match, and neither does a misspelt name.
    EXPECT_FALSE(GetCCMFileNameInt(u"  ;Vivid", &id, u"", u""));
    EXPECT_FALSE(GetCCMFileNameInt(u"  Vivdi", &id, u"", u""));
    EXPECT_TRUE(GetCCMFileNameInt(u" 1 srgb", &id, u"", u""));
    // The ID comes from the name, not from the 1 in front of it.
    EXPECT_EQ(id, 4);
}

TEST_F(ModelServicesTest, CapabilityAndColourSettingFiles) {
    std::u16string cap = DriverFile(u"ZR3820.CAP");
    // The model name leads to a section of its own, and that section names the colour file.
    WriteText(cap, "[Capability]\r\nZ3820=Z3820Caps\r\n[Z3820Caps]\r\nCCMInfoFile=ZRCCM.INI\r\n");
    WriteText(DriverFile(u"ZRCCM.INI"),
              "[Color]\r\nSettingNum=2\r\nSettingID0=4\r\nSettingName4=Photo\r\n[Gamma]\r\nSettingNum=1\r\n");
    // The capability file is the second name in the list, so it has to be picked out from among
    // the dependent files.
    HANDLE h = Printer(DriverFile(u"ZRVA.DAT") + u'\0' + cap);
    WCHAR out[ZX_PATH];
    ASSERT_TRUE(GetCAPFileName(h, nullptr, out, FALSE));
    EXPECT_EQ(std::u16string(out), u"ZR3820.CAP");
    ASSERT_TRUE(GetCCMInfoFileName32(h, u"Z3820", out, TRUE));
    EXPECT_EQ(std::u16string(out), DriverFile(u"ZRCCM.INI"));
    EXPECT_EQ(GetCCMColorSettingNum32(h, u"Z3820"), 2);
    EXPECT_EQ(GetCCMGammaSettingNum32(h, u"Z3820"), 1);
    INT ids[4] = {};
    WCHAR name[64];
    // The lookup takes two steps: index 0 gives ID 4 through SettingID0, and the ID gives the name
    // through SettingName4.
    EXPECT_EQ(GetCCMColorSettingName32(h, u"Z3820", 0, name, ids), 1);
    EXPECT_EQ(ids[0], 4);
    EXPECT_EQ(std::u16string(name), u"Photo");
    // SettingNum says 2, but there is no SettingID1, so index 1 returns 0.
    EXPECT_EQ(GetCCMColorSettingName32(h, u"Z3820", 1, name, ids), 0);
    EXPECT_TRUE(InitCCMConfigSection32(h, u"Z3820"));
    // The default of 9 would come back if the section had not been written.
    EXPECT_EQ(GetPrivateProfileIntW(u"Config", u"Update", 9, DriverFile(u"ZRCCM.INI").c_str()), 0u);
    EXPECT_EQ(std::u16string(GetHelpFileName(h)), u"C:\\HELP\\ZR.HLP");
}

TEST_F(ModelServicesTest, VersionWord) {
    ZrSetWindowsVersion(5, 1, 2600, 2, u"");
    // The major version is in the low byte and the minor version in the high byte, so 5.1 is
    // 0x0105.
    EXPECT_EQ(MyGetVersion(), 0x0105);
    ZrSetWindowsVersion(3, 51, 1057, 2, u"");
    // Minor version 51 is 0x33.
    EXPECT_EQ(MyGetVersion(), 0x3303);
    // The file's presence is enough: the minor byte becomes 0x5F, which is 95, while the major
    // version stays 3.
    WriteText(SystemDir() + u"\\SPOOL32.EXE", "MZ");
    EXPECT_EQ(MyGetVersion(), 0x5F03);
}

}  // namespace
}  // namespace zr::test
