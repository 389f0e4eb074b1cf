// The default driver DEVMODE of Z3820, checked byte by byte at the record's offsets.
#include <vector>

#include "modelfixture.h"
#include "zr/spooler.h"

namespace zr::test {
namespace {

// Builds the model from its INI files, asks for the default DEVMODE and compares the result with
// expected values, by raw offset or by field. The tests write INI keys and set the locale before
// calling BuildModel, because the defaults come from the tables that the build loads. Two tests at
// the end need no model and run the derivation routines on zeroed records. The last one goes
// through the spooler, with a printer handle in place of a model name.
class ModelDevmodeTest : public ModelTest {
protected:
    ZXDEVMODE Defaults(const std::u16string& model = u"Z3820") {
        ZXDEVMODE dm;
        // The 0xCC fill makes a byte that the defaults routine leaves untouched show up as nonzero
        // in the checks for zero.
        std::memset(&dm, 0xCC, sizeof dm);
        PInfo* info = GetPrinterInfo(model.c_str());
        EXPECT_NE(info, nullptr);
        EXPECT_EQ(AllDefaultZXDEVMODE(&dm, info, u"Office colour printer", model.c_str()), 1);
        return dm;
    }
    // Writes to the model's main INI file. The tests that put text in ZR3820C.INI use the second
    // file that the build reads for the same model. Either change counts only from the next
    // BuildModel.
    void SetKey(const char* section, const char* key, const char* value) {
        WritePrivateProfileStringW(W(section).c_str(), W(key).c_str(), W(value).c_str(),
                                   DriverFile(u"ZR3820.INI").c_str());
    }
};

struct Field {
    size_t offset;  // from the start of the record
    int width;      // 1, 2 or 4 bytes
    long long expected;
};
// The same 220 is expected as the public size at offset 68. With the 1496 private bytes expected
// at offset 70, the whole record is 1716 bytes.
constexpr size_t P = 220;  // start of the private part

// Values are read unsigned and widened, so the table must give negative fields in their unsigned
// form: -3 in two bytes as 0xFFFD, -1 in four bytes as 0xFFFFFFFF. A width other than 1 or 2 reads
// four bytes.
long long Read(const ZXDEVMODE& dm, const Field& f) {
    switch (f.width) {
        case 1: return At<uint8_t>(&dm, f.offset);
        case 2: return At<uint16_t>(&dm, f.offset);
        default: return At<uint32_t>(&dm, f.offset);
    }
}

TEST_F(ModelDevmodeTest, Z3820DefaultsByteByByte) {
    // The US locale makes Letter the default paper: id 1, 2794 long and 2159 wide in tenths of a
    // millimetre. It has to be set before the model is built.
    ZrSetUserLCID(1033);
    ASSERT_NE(BuildModel(u"Z3820"), nullptr);
    const ZXDEVMODE dm = Defaults();
    // The dmFields value at offset 72 adds up as 0x0F03 + 0x8000 (DM_COLLATE) + 0x1000 (DM_DUPLEX)
    // + 0x10 (DM_SCALE) = 0x9F13.
    const std::vector<Field> fields = {
        // public part
        {64, 2, 0x0401}, {66, 2, 0x0400}, {68, 2, 220}, {70, 2, 1496},
        {72, 4, 0x9F13},  // 0x0F03 + collate + duplex + scale
        {76, 2, 1}, {78, 2, 1}, {80, 2, 2794}, {82, 2, 2159}, {84, 2, 100}, {86, 2, 2}, {88, 2, 7},
        {90, 2, 0xFFFD}, {92, 2, 2}, {94, 2, 1}, {96, 2, 0}, {98, 2, 2}, {100, 2, 1}, {102, 2, 0},
        {166, 2, 0}, {168, 4, 0}, {184, 4, 0}, {188, 4, 0}, {216, 4, 0},
        // private part
        {P + 0, 4, 0}, {P + 4, 4, 1}, {P + 8, 4, 1}, {P + 12, 4, 1}, {P + 16, 4, 0x00020001},
        {P + 20, 4, 1}, {P + 24, 4, 0}, {P + 28, 4, 0}, {P + 32, 4, 0xFFFFFFFF}, {P + 36, 4, 0},
        {P + 48, 4, 1}, {P + 52, 4, 0}, {P + 56, 2, 2159}, {P + 58, 2, 2794}, {P + 68, 4, 4},
        {P + 72, 4, 2}, {P + 76, 4, 2}, {P + 80, 4, 0xF}, {P + 84, 4, 0xFF}, {P + 88, 4, 100},
        {P + 92, 4, 1}, {P + 180, 4, 0}, {P + 200, 2, 0x0001}, {P + 202, 2, 128}, {P + 204, 2, 0},
        {P + 206, 2, 1}, {P + 208, 2, 0}, {P + 210, 2, 1}, {P + 212, 2, 128}, {P + 214, 2, 2},
        {P + 216, 2, 2159}, {P + 218, 2, 2794}, {P + 220, 2, 0xFFFF}, {P + 222, 2, 0}, {P + 224, 2, 0},
        {P + 226, 2, 1}, {P + 228, 2, 1}, {P + 230, 2, 1}, {P + 232, 2, 0}, {P + 234, 2, 1},
        {P + 236, 2, 2}, {P + 238, 2, 0}, {P + 240, 2, 0}, {P + 242, 2, 1}, {P + 244, 2, 0},
        {P + 246, 2, 1}, {P + 248, 2, 0}, {P + 250, 2, 0}, {P + 252, 2, 0}, {P + 254, 2, 0},
        {P + 294, 2, 0}, {P + 422, 2, 0}, {P + 550, 2, 0}, {P + 578, 2, 0}, {P + 584, 2, 1},
        {P + 588, 2, 1}, {P + 590, 2, 1}, {P + 594, 2, 1}, {P + 596, 2, 1}, {P + 598, 2, 1},
        {P + 664, 4, 2996},  // RAM option 0 at 600 dpi with resident fonts
        {P + 668, 2, 0}, {P + 670, 2, 0}, {P + 672, 2, 0}, {P + 674, 2, 0}, {P + 676, 2, 200},
        {P + 678, 2, 200}, {P + 680, 2, 120}, {P + 682, 2, 1}, {P + 684, 2, 1}, {P + 686, 2, 0},
        {P + 688, 2, 1}, {P + 690, 2, 0}, {P + 692, 2, 0}, {P + 694, 2, 0}, {P + 696, 2, 0},
        {P + 710, 2, 0}, {P + 712, 2, 0}, {P + 714, 2, 0x08}, {P + 718, 2, 3}, {P + 720, 2, 0},
        {P + 724, 4, 0}, {P + 728, 2, 0}, {P + 768, 2, 0}, {P + 808, 4, 0x2}, {P + 812, 2, 0},
        {P + 814, 2, 0}, {P + 816, 4, 0}, {P + 832, 2, 0}, {P + 834, 2, 1}, {P + 836, 2, 1},
        {P + 838, 2, 0}, {P + 840, 2, 100}, {P + 842, 2, 0},
        {P + 844, 4, 0x19},  // driver expansion, line adjustment, printer collation
        {P + 848, 2, 2}, {P + 850, 2, 0}, {P + 852, 4, 0}, {P + 856, 2, 0}, {P + 866, 2, 0},
        {P + 868, 2, 0}, {P + 870, 2, 4}, {P + 872, 2, 0}, {P + 874, 2, 0}, {P + 876, 2, 0},
        {P + 878, 2, 0}, {P + 880, 2, 0}, {P + 882, 2, 1}, {P + 884, 2, 50}, {P + 886, 2, 32},
        {P + 888, 2, 20}, {P + 890, 2, 200}, {P + 892, 2, 128}, {P + 894, 2, 40}, {P + 896, 2, 0},
        {P + 898, 2, 0}, {P + 962, 2, 0}, {P + 964, 2, 1}, {P + 966, 2, 1}, {P + 968, 1, 0},
        {P + 1224, 2, 0}, {P + 1482, 2, 0}, {P + 1484, 1, 0x01}, {P + 1485, 1, 0}, {P + 1495, 1, 0},
    };
    // A non-fatal check, so one run reports every offset that differs.
    for (const Field& f : fields) EXPECT_EQ(Read(dm, f), f.expected) << "offset " << f.offset;
    EXPECT_EQ(WideAt(&dm, 0, 32), u"Office colour printer");
    EXPECT_EQ(WideAt(&dm, P + 600, 32), u"Z3820");
    // Bytes the defaults do not set are zero.
    for (size_t o : {size_t(P + 28), size_t(P + 40), size_t(P + 96), size_t(P + 184), size_t(P + 488),
                     size_t(P + 1485)}) {
        EXPECT_EQ(At<uint8_t>(&dm, o), 0) << o;
    }
}

TEST_F(ModelDevmodeTest, NamesAreCutToThirtyOneCharacters) {
    ASSERT_NE(BuildModel(u"Z3820"), nullptr);
    ZXDEVMODE dm;
    const std::u16string longName(40, u'N');
    ASSERT_EQ(AllDefaultZXDEVMODE(&dm, GetPrinterInfo(u"Z3820"), longName.c_str(), u"Z3820"), 1);
    EXPECT_EQ(WideAt(&dm, 0, 32), longName.substr(0, 31));
    // The name field has 32 characters and ends at byte 64. Character 31, at byte 62, must
    // therefore be the terminator.
    EXPECT_EQ(At<char16_t>(&dm, 62), 0);
}

TEST_F(ModelDevmodeTest, ModelThatIsNotLoadedFailsCleanly) {
    ZXDEVMODE dm;
    std::memset(&dm, 0xCC, sizeof dm);
    // A local copy that no BuildModel call produced, so the defaults must refuse it although the
    // pointer itself is good.
    PInfo stray = PRINFOdefault_dummy;
    EXPECT_EQ(AllDefaultZXDEVMODE(&dm, &stray, u"P", u"Z3820"), 0);
    EXPECT_EQ(AllDefaultZXDEVMODE(&dm, nullptr, u"P", u"Z3820"), 0);
    ASSERT_NE(BuildModel(u"Z3820"), nullptr);
    // A good info record does not make up for a model name that was not built; the name has to
    // match a loaded model too.
    EXPECT_EQ(AllDefaultZXDEVMODE(&dm, GetPrinterInfo(u"Z3820"), u"P", u"Z9999"), 0);
    EXPECT_EQ(GetPrinterInfo(u"Z9999"), nullptr);
    // Clearing the flag alone, with the rest of the record still in place, is enough for the
    // defaults to be refused.
    GetUDDetailTBL(u"Z3820")->Loaded = 0;
    EXPECT_EQ(AllDefaultZXDEVMODE(&dm, GetPrinterInfo(u"Z3820"), u"P", u"Z3820"), 0);
}

TEST_F(ModelDevmodeTest, EdgeCasesOfTheDefaults) {
    SetKey("LAYOUTTYPE", "UDdwFinishingMode", "1");
    SetKey("OPTION", "UDDuplex", "0");  // booklet needs the duplex unit
    // Orientation 3 and 0 copies are not usable values; both come out as 1 below.
    SetKey("ORIENTAION", "UDOrientation", "3");
    SetKey("COPIES", "UDCopies", "0");
    // 1796 is 7 * 256 + 4. Neither byte survives: the word comes out as 0xFD01.
    WriteText(DriverFile(u"ZR3820C.INI"), "[MISC]\r\nUDDizaling=1796\r\n");  // 0x0704
    ZrSetUserLCID(1031);  // A4 default
    ASSERT_NE(BuildModel(u"Z3820"), nullptr);
    ZXDEVMODE dm = Defaults();
    EXPECT_EQ(dm.dmPrivate.Layout, 0);
    EXPECT_EQ(dm.dm.dmOrientation, 1);
    EXPECT_EQ(dm.dm.dmCopies, 1);
    EXPECT_EQ(dm.dmPrivate.Dizaling, 0xFD01);
    EXPECT_EQ(dm.dm.dmPaperSize, 9);
    EXPECT_EQ(dm.dmPrivate.FreeWidth, 2100);
    EXPECT_EQ(dm.dmPrivate.FreeLength, 2971);  // one device unit longer for A4
    EXPECT_EQ(dm.dm.dmPaperLength, 2970);      // the table size itself is not
    EXPECT_EQ(dm.dmPrivate.JobName[0], 0);
    EXPECT_EQ(dm.dmPrivate.JobName2[0], 0);
    EXPECT_EQ(dm.dmPrivate.JobPin, 0u);
    EXPECT_TRUE(dm.dmPrivate.JobOptions & 0x2);
    // With the duplex unit switched off, the field bit goes as well, so an application does not
    // see duplex as a set field.
    EXPECT_FALSE(dm.dm.dmFields & DM_DUPLEX);
}

TEST_F(ModelDevmodeTest, BookletNeedsDuplexTypeAndUnit) {
    SetKey("LAYOUTTYPE", "UDdwFinishingMode", "1");
    ASSERT_NE(BuildModel(u"Z3820"), nullptr);
    // With the duplex unit present, the finishing mode 1 from the INI reaches the DEVMODE as
    // booklet layout.
    EXPECT_EQ(Defaults().dmPrivate.Layout, 1);
    WriteText(DriverFile(u"ZR3820C.INI"), "[PRINTERINFO]\r\nDuplex=No\r\n");
    // The model is built again to pick up the new text. The finishing mode key is still 1, so the
    // fall to layout 0 comes from Duplex=No alone.
    ASSERT_NE(BuildModel(u"Z3820"), nullptr);
    ZXDEVMODE dm = Defaults();
    EXPECT_EQ(dm.dmPrivate.Layout, 0);
    EXPECT_EQ(dm.dm.dmDuplex, 0);
    EXPECT_EQ(dm.dmPrivate.BandAreaBooklet, 0);
}

TEST_F(ModelDevmodeTest, MonochromeModelIsMonochrome) {
    WriteText(DriverFile(u"ZR3820C.INI"), "[PRINTERINFO]\r\nMonochrome=Yes\r\n[COLORMODE]\r\nUDcolormode=0\r\n");
    UDDetailTBL* rec = BuildModel(u"Z3820");
    ASSERT_NE(rec, nullptr);
    ZXDEVMODE dm = Defaults();
    EXPECT_EQ(dm.dmPrivate.ColorMode, 0);
    // The INI asked for 0, yet the record holds 2 once the defaults have been made, while the
    // DEVMODE's ColorMode is 0. The two fields number monochrome differently.
    EXPECT_EQ(rec->UIDef.UDcolormode, 2);  // the loaded table follows
    EXPECT_EQ(dm.dmPrivate.ColorSource, 0);
}

TEST_F(ModelDevmodeTest, FreeSizeDefaultPaperTakesTheFreeFields) {
    WriteText(DriverFile(u"ZR3820C.INI"), "[PRINTERINFO]\r\nPaperSize_inch=16,0,1\r\nPaperOrder_inch=0\r\n");
    // The keys above end in _inch, and the US locale is what makes the build's inch paper list the
    // one in use.
    ZrSetUserLCID(1033);
    ASSERT_NE(BuildModel(u"Z3820"), nullptr);
    ZXDEVMODE dm = Defaults();
    EXPECT_EQ(dm.dm.dmPaperSize, 256);
    // A free-size paper has no fixed size behind its id, so both size bits must be set for the
    // width and length to count.
    EXPECT_EQ(dm.dm.dmFields & (DM_PAPERWIDTH | DM_PAPERLENGTH), DWORD(DM_PAPERWIDTH | DM_PAPERLENGTH));
    // Its table size (2550 x 4200 dots) lies within the limits.
    EXPECT_EQ(dm.dmPrivate.FreeWidth, 2159);
    // Dots at 300 dpi become tenths of a millimetre: 2550 * 254 / 300 = 2159 and 4200 * 254 / 300
    // = 3556.
    EXPECT_EQ(dm.dmPrivate.FreeLength, 3556);
    EXPECT_EQ(dm.dm.dmPaperWidth, 2159);
    EXPECT_EQ(dm.dm.dmPaperLength, 3556);
}

TEST_F(ModelDevmodeTest, ScalePresetsAndScaleField) {
    struct Case {
        const char* expand;
        const char* scale;
        const char* field;
        SHORT index, dmScale;
        bool scaleBit;
    };
    // Presets 1 and 5 bring their own percentages, 141 and 70, over the INI's 100. Index 6 keeps
    // the INI's scale, here 120. Indexes 7 and -2 are no presets and become -1, also with the
    // INI's scale. A scale of 999 is refused, which gives index 0 and 100 percent. The field bit
    // follows UDScaleField alone.
    const std::vector<Case> cases = {
        {"-1", "100", "1", -1, 100, true}, {"1", "100", "1", 1, 141, true}, {"5", "100", "0", 5, 70, false},
        {"6", "120", "1", 6, 120, true},   {"7", "90", "1", -1, 90, true},   {"-2", "100", "0", -1, 100, false},
        {"6", "999", "1", 0, 100, true},
    };
    // Every case writes all three keys and rebuilds the model, so nothing is left over from the
    // case before.
    for (const auto& c : cases) {
        SetKey("MISC", "UDExpand", c.expand);
        SetKey("ETC", "UDdmScale", c.scale);
        SetKey("MISC", "UDScaleField", c.field);
        ASSERT_NE(BuildModel(u"Z3820"), nullptr);
        ZXDEVMODE dm = Defaults();
        EXPECT_EQ(dm.dmPrivate.ScaleIndex, c.index) << c.expand << " " << c.scale;
        EXPECT_EQ(dm.dm.dmScale, c.dmScale) << c.expand << " " << c.scale;
        EXPECT_EQ(bool(dm.dm.dmFields & DM_SCALE), c.scaleBit) << c.expand;
    }
}

TEST(ModelDevmodeDerivations, SetCollateStatus) {
    ZXDEVMODE dm{};
    dm.dmPrivate.Collate = 1;
    // Without a third argument the private Collate value is copied to the public field and the
    // field bit is set.
    SetCollateStatus(&dm.dm, &dm.dmPrivate, nullptr);
    EXPECT_EQ(dm.dm.dmCollate, 1);
    EXPECT_TRUE(dm.dm.dmFields & DM_COLLATE);
    // A value passed in overrides the private field and is written to both places: 2 turns
    // collation off, 1 turns it on.
    const SHORT two = 2, one = 1;
    SetCollateStatus(&dm.dm, &dm.dmPrivate, &two);
    EXPECT_EQ(dm.dm.dmCollate, 0);
    EXPECT_EQ(dm.dmPrivate.Collate, 0);
    SetCollateStatus(&dm.dm, &dm.dmPrivate, &one);
    EXPECT_EQ(dm.dm.dmCollate, 1);
    EXPECT_EQ(dm.dmPrivate.Collate, 1);
}

TEST(ModelDevmodeDerivations, MargeScreenBlack) {
    struct Case {
        WORD high;
        SHORT colorSource, halftone, blackIn;
        SHORT screen, black, code;
        WORD highAfter;  // the flag word is never written back
    };
    // Bit 0x0100 of the high half, or colour source 0 with halftone 2, sets the screen flag. Bit
    // 0x0001 gives black finish 1 with code 1, but code 0 once the screen flag is set. Bit 0x0004
    // turns finish 1 into 0 with code 3, and 0x0010 on top of 0x0001 gives finish 2.
    const std::vector<Case> cases = {
        {0x0000, 3, 0, 1, 0, 1, 0, 0x0000}, {0x0001, 3, 0, 0, 0, 1, 1, 0x0001},
        {0x0004, 3, 0, 1, 0, 0, 3, 0x0004}, {0x0002, 3, 0, 0, 0, 1, 0, 0x0002},
        {0x0001, 0, 2, 0, 1, 1, 0, 0x0001},  // bit 8 from colour source 0 and halftone 2: 1 becomes 2
        {0x0101, 3, 0, 0, 1, 1, 0, 0x0101},  {0x0011, 3, 0, 0, 0, 2, 1, 0x0011},
        {0x0024, 3, 0, 1, 0, 0, 3, 0x0024},  {0x0000, 0, 2, 0, 1, 0, 0, 0x0000},
    };
    for (const auto& c : cases) {
        ZXPRIVATEDM p{};
        // The case's flags go in the upper 16 bits. The low half gets 0x19, the default value, so
        // the last check also shows that it is kept.
        p.FlagWord = DWORD(c.high) << 16 | 0x19;
        p.ColorSource = c.colorSource;
        p.Halftone = c.halftone;
        p.BlackFinish = c.blackIn;
        MargeScreen_Black(&p);
        EXPECT_EQ(p.ScreenFlag, c.screen) << std::hex << c.high;
        EXPECT_EQ(p.BlackFinish, c.black) << std::hex << c.high;
        EXPECT_EQ(p.BlackFinishCode, c.code) << std::hex << c.high;
        EXPECT_EQ(p.FlagWord, DWORD(c.highAfter) << 16 | 0x19);
    }
}

TEST_F(ModelDevmodeTest, SetDefaultFromThePrintersDriver) {
    ASSERT_NE(BuildModel(u"Z3820"), nullptr);
    ZR_PRINTER_SETUP setup{};
    setup.pPrinterName = u"Office";
    setup.pDriverName = u"Z3820";
    setup.cVersion = 3;
    setup.pDataFile = u"ZR3820FN.DLL";
    // The printer must be registered before it can be opened, and its driver name must be that of
    // the model built above, because the defaults are looked up through it.
    ASSERT_TRUE(ZrSpoolerAddPrinter(&setup));
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Office"), &h, nullptr));
    ZXDEVMODE dm;
    // No model name is passed here. Finding Z3820 at private offset 600 shows that it was taken
    // from the printer behind the handle.
    EXPECT_EQ(SetDefaultZXDEVMODE(&dm, u"Office", h), 1);
    EXPECT_EQ(WideAt(&dm, P + 600, 32), u"Z3820");
    EXPECT_EQ(WideAt(&dm, 0, 32), u"Office");
    WCHAR data[ZX_PATH];
    GETDATAFILENAME(h, data);
    EXPECT_NE(std::u16string(data).find(u"ZR3820FN.DLL"), std::u16string::npos);
    ClosePrinter(h);
    EXPECT_EQ(SetDefaultZXDEVMODE(&dm, u"Office", nullptr), 0);
    // The buffer still holds the path from the call above, so an empty string here proves that a
    // null handle clears it.
    GETDATAFILENAME(nullptr, data);
    EXPECT_EQ(data[0], 0);
    ZrSpoolerReset();
}

}  // namespace
}  // namespace zr::test
