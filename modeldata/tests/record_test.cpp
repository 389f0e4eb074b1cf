// The Z3820 record built from the sample INI files, against tables of expected values.
#include <vector>

#include "modelfixture.h"
#include "zr/model/userpaper.h"

namespace zr::test {
namespace {

// Builds the model record from the driver's INI files and compares each part of it with literal
// values. BuildModel reads the common, model and custom INI files, fills Info, UIDef and the
// limit, font, source and media tables of one record, and also updates the user's watermark list.
// Tests that need other input overwrite an INI file or set the locale first, because both are read
// while the record is built. Some tests then repeat the UI passes by hand and compare the raw
// bytes with the built record.
class ModelRecordTest : public ModelTest {};

// Copies the first n entries into a vector, so one comparison checks both the contents and the
// count: a wrong Count shows up as a different length.
std::vector<DWORD> Order(const DWORD* o, int n) { return std::vector<DWORD>(o, o + n); }

struct UIValue {
    const char* key;
    // A plain function pointer is enough because the lambdas made by UI capture nothing. Widening
    // each field to long long lets one table hold fields of different sizes and signs.
    long long (*get)(const UIDefault&);
    long long expected;
};
// The member name also becomes the text shown on a failure. The cast keeps the sign of the field:
// a signed -1 stays -1, while an unsigned 32-bit field would turn up as 4294967295.
#define UI(member, value) UIValue{#member, [](const UIDefault& u) { return (long long)u.member; }, value}

TEST_F(ModelRecordTest, PrinterInformationFromTheSampleFiles) {
    ZrSetUserLCID(1033);  // United States: Letter papers first
    UDDetailTBL* rec = BuildModel(u"Z3820");
    ASSERT_NE(rec, nullptr);
    const PInfo& p = rec->Info;
    EXPECT_EQ(numPaper, 19);
    EXPECT_EQ(p.InfoType, 1);
    EXPECT_EQ(std::u16string(p.ModelName), u"Z3820");
    // ResidentFont Duplex Collate FontSubstitution DuplexOption Fast600 MPT_Duplex OptionTray
    // OperationPanel FastMonoPrint; EnvRotate is switched off by the custom INI.
    EXPECT_EQ(p.dwPrinterType, 0x1D003C22u);
    EXPECT_EQ(p.iLogoBmpID, 3);
    // Entries are row numbers in the paper table, not paper IDs. Row 0 is A4, so the inch list
    // starts at row 1 and the millimetre list at row 0.
    const std::vector<DWORD> inch = {1, 2, 3, 7, 0, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    const std::vector<DWORD> mm = {0, 4, 5, 6, 1, 2, 3, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    EXPECT_EQ(Order(p.Paper.Order, p.Paper.Count), inch);  // chosen by the locale
    EXPECT_EQ(Order(p.PaperInch.Order, p.PaperInch.Count), inch);
    EXPECT_EQ(Order(p.PaperMm.Order, p.PaperMm.Count), mm);
    // Default is a position in the order list. Position 0 leads to row 1 in the inch order, whose
    // paper ID is 1, which is why GetDefaultPaperID gives 1 below and not the 9 of row 0.
    EXPECT_EQ(p.Paper.Default, 0);
    EXPECT_EQ(p.PaperMm.Companion, 0);
    EXPECT_EQ(Order(p.Source.Order, p.Source.Count), (std::vector<DWORD>{0, 1, 2, 3, 7}));
    EXPECT_EQ(p.Source.Default, 0);  // custom INI: 0 over the model INI's 1
    EXPECT_EQ(Order(p.PaperType.Order, p.PaperType.Count), (std::vector<DWORD>{0, 1, 2, 3, 4}));
    // Ten media are listed although the media table has twelve rows, so the length of this list
    // and numMediaType must not be used for one another.
    EXPECT_EQ(Order(p.Media.Order, p.Media.Count), (std::vector<DWORD>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Both lists number on from each other: the mesh entries run from 1 to 9 and the line entries
    // from 10 to 18, and each slot holds the same number as its ID.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(p.GrayMeshId[i], i + 1);
        EXPECT_EQ(p.GrayMeshSlot[i], DWORD(i + 1));
        EXPECT_EQ(p.GrayLineId[i], i + 10);
        EXPECT_EQ(p.GrayLineSlot[i], DWORD(i + 10));
    }
    // Only nine mesh entries are given, so the tenth must stay zero.
    EXPECT_EQ(p.GrayMeshId[9], 0);
    EXPECT_EQ(p.dwDefAvlMemory, 11408u);
    EXPECT_EQ(p.wPPM, 35);  // custom INI
    EXPECT_EQ(p.wModelID, 56);
    EXPECT_EQ(p.wFinisherType, 0x100);
    EXPECT_EQ(std::vector<SHORT>(p.QualityType, p.QualityType + 4), (std::vector<SHORT>{0, 1, 2, 5}));
    // The quality argument is a negative DEVMODE code, not a resolution. Windows names -4 high and
    // -1 draft, but here -4 gives the lowest resolution and -1 the highest, so do not rank the
    // codes by their Windows names.
    EXPECT_EQ(GetInternalDPI(&p, -4), 300);
    EXPECT_EQ(GetInternalDPI(&p, -3), 600);
    EXPECT_EQ(GetInternalDPI(&p, -1), 1200);
    // Source.Default is 0 as well, but the result is an ID: source row 0 has ID 7.
    EXPECT_EQ(GetDefaultSource(&p), 7);
    EXPECT_EQ(GetDefaultPaperID(&p), 1);
}

TEST_F(ModelRecordTest, MillimetreLocaleTakesTheMillimetreOrder) {
    // Must come before BuildModel, since the order is copied into Paper during the build.
    ZrSetUserLCID(1031);  // Germany
    UDDetailTBL* rec = BuildModel(u"Z3820");
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->Info.Paper.Order[0], 0u);
    EXPECT_EQ(GetDefaultPaperID(&rec->Info), 9);
    EXPECT_EQ(rec->UIDef.DefPaperID, 9);
    // Sizes are in tenths of a millimetre, so 2100 is 210.0 mm.
    EXPECT_EQ(rec->UIDef.DefPaperWidth, 2100);
    EXPECT_EQ(rec->UIDef.DefPaperLength, 2971);  // A4 is given one device unit more length
}

TEST_F(ModelRecordTest, UIDefaultsWithCustomOverrides) {
    ZrSetUserLCID(1033);
    UDDetailTBL* rec = BuildModel(u"Z3820");
    ASSERT_NE(rec, nullptr);
    const UIDefault& u = rec->UIDef;
    EXPECT_EQ(std::u16string(u.ModelName), u"Z3820");
    // The values are the result of two passes: the model INI over the built-in table, then the
    // custom INI over that. An entry missing from the custom INI keeps the value of the first
    // pass.
    const std::vector<UIValue> values = {
        UI(DefPaperID, 1), UI(DefPaperWidth, 2159), UI(DefPaperLength, 2794),
        UI(UDfitpage, 0), UI(UDSource_Cover, 4),  // source index 4 is the manual feed, id 4
        UI(UDDriverSetting_Pinfof, 1), UI(UDOrientation, 1), UI(UDLongEdge, 1),
        UI(UDCopies, 2),  // custom INI
        UI(UDwJobType, 0), UI(UDfCollate, 1), UI(UDdwJobTypeOption, 0), UI(UDSouceOption, 3),
        UI(UDautotray, 1), UI(UDsizechk, 1), UI(UDDuplex, 1), UI(UDHdd, 0), UI(UDFinisher, 0),
        UI(UDdwFinishingMode, 0), UI(UDmultipage, 0), UI(UDdwPageBorder, 1), UI(UDmultiPort, 0),
        UI(UDmultiLand, 1), UI(UDdwSignature, -1), UI(UDEnlarge, 1), UI(UDRegistMarks, 1),
        UI(UDdwRegistColor, 0xFF), UI(UDOverlapWidth, 100), UI(UDCstmX, 2), UI(UDCstmY, 2),
        UI(UDdmScale, 100), UI(UDBandWidth_Nup, 200),  // custom INI, string key
        UI(UDBandWidth_BookLet, 120), UI(UDOutputBin, 0), UI(UDdmDuplex, 1), UI(UDcolormode, 1),
        UI(UDBlackFinish, 1), UI(UDfColor, 1), UI(UDPrintQuality, -3), UI(UDImageThinOut, 100),
        UI(UDfDriverExpand, 1), UI(UDAdjLine, 1), UI(UDAP_Collate, 1),
        UI(UDSpoolEMF, 0),  // 1 in the model INI, inverted by the custom pass
        UI(UDOUTorBIT, 1), UI(UDwFontSize, 72), UI(UDwAngle, 45), UI(UDlfWeight, 700),
        UI(UDdwColor, 0xC0C0C0), UI(UDBasePos, 3), UI(UDWM_XOffset, 118), UI(UDEnvWarningDlg, 1),
        UI(UDFreeHdd_General32, 50), UI(UDFreeMem_General32, 32), UI(UDFreeGdi_General32, 20),
        UI(UDFreeHdd_DTP32, 200), UI(UDFreeMem_DTP32, 128), UI(UDFreeGdi_DTP32, 40), UI(UDEnableEnv, 1),
        UI(UDDizaling, 1), UI(UDPrintMode, 1), UI(UDExpand, -1), UI(UDfBanding, 1), UI(UDfHbrMode, 1),
        UI(UDfUserDefPaper, 1), UI(UDPrDensity, 2),  // custom INI
        UI(UDScaleField, 1), UI(wBuiltin610, 128), UI(wBuiltin612, 128), UI(wBuiltin438, 0),
    };
    // EXPECT and not ASSERT, so a single run reports every key that differs.
    for (const auto& v : values) EXPECT_EQ(v.get(u), v.expected) << v.key;
    EXPECT_EQ(std::u16string(u.UDszFont), u"Arial");
    // DestIniPath keeps at most 63 characters of the path. The expected text is cut the same way,
    // or the test would depend on how long the driver directory's name is.
    EXPECT_EQ(std::u16string(u.DestIniPath), (DriverDir() + u"\\ZRVADST.INI").substr(0, 63));
}

TEST_F(ModelRecordTest, LimitsSubstitutionsSourcesAndMedia) {
    UDDetailTBL* rec = BuildModel(u"Z3820");
    ASSERT_NE(rec, nullptr);
    // Compares all eight words at once: largest width and length, the same two in dots, then the
    // smallest size in the same two forms.
    auto v8 = [](const FREESIZELIMIT& l) { return std::vector<WORD>(l.v, l.v + 8); };
    // The dots are the tenths of a millimetre at 300 dpi: 2159 * 300 / 254 = 2550 and 762 * 300 /
    // 254 = 900.
    EXPECT_EQ(v8(rec->UDFreeSize.Portrait), (std::vector<WORD>{2159, 3556, 2550, 4200, 762, 1270, 900, 1500}));
    // Landscape swaps width and length inside each pair, so the order of the pairs stays the same.
    EXPECT_EQ(v8(rec->UDFreeSize.Landscape), (std::vector<WORD>{3556, 2159, 4200, 2550, 1270, 762, 1500, 900}));
    // The conversion rounds to the nearest dot: 2970 * 300 / 254 is 3507.9 and is stored as 3508.
    EXPECT_EQ(v8(rec->UDDPIChange.Portrait), (std::vector<WORD>{2159, 2970, 2550, 3508, 762, 1270, 900, 1500}));
    EXPECT_EQ(v8(rec->UDFinisherSize.Landscape),
              (std::vector<WORD>{12000, 2970, 14173, 3508, 1480, 1000, 1748, 1181}));
    // Compares addresses: the result points into the record itself and is not a copy, so it must
    // not be used once the record is gone.
    EXPECT_EQ(GetFreePaperInfo(&rec->Info), &rec->UDFreeSize.Portrait);

    // The count takes in empty entries, as entry 6 below has no face name. Code that walks the
    // table has to test the name and cannot rely on the count alone.
    EXPECT_EQ(rec->numTTSubst, 32);
    EXPECT_EQ(std::u16string(rec->TTSubst[0].TrueTypeFace), u"Arial");
    EXPECT_EQ(std::u16string(rec->TTSubst[0].DeviceFace), u"Helvetica");
    EXPECT_EQ(rec->TTSubst[5].Value, 2);
    EXPECT_EQ(std::u16string(rec->TTSubst[5].DeviceFace), u"Mincho");
    EXPECT_EQ(rec->TTSubst[6].TrueTypeFace[0], 0);

    // The index is the row in the paper table, the same number that the order lists hold.
    EXPECT_EQ(rec->PaperSourceType[0], 0x5F0301FFu);  // plain paper: every tray, duplex, both stackers
    EXPECT_EQ(rec->PaperSourceType[8], 0x5F03008Du);  // postcard, widened by the custom INI
    EXPECT_EQ(rec->PaperSourceType[9], 0x10084u);     // envelope: MPT and manual only, face up
    EXPECT_EQ(rec->PaperSourceType[19], 0u);          // beyond the paper table

    EXPECT_EQ(rec->numMediaType, 12);
    // Pairs of media ID and name resource in row order. IDs and rows part at row 6, which holds ID
    // 9, so an ID cannot serve as an index.
    const std::vector<std::pair<WORD, WORD>> ids = {{0, 1314}, {1, 1302}, {2, 1301}, {3, 1304},
                                                    {4, 1303}, {5, 1308}, {9, 1309}, {7, 1306},
                                                    {10, 1310}, {11, 1311}, {12, 1312}, {13, 1315}};
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(rec->MediaType[i].MediaID, ids[i].first) << i;
        EXPECT_EQ(rec->MediaType[i].NameResID, ids[i].second) << i;
    }
    EXPECT_EQ(rec->MediaType[6].SourceMask, 0x10084u);
    // The search turns an ID back into its row: ID 9 is found at 6.
    EXPECT_EQ(SearchMediatype(&rec->Info, 9), 6);
}

TEST_F(ModelRecordTest, PaperTableFromTheCommonIni) {
    WCHAR common[ZX_PATH];
    GetCommonIniFileName(common, TRUE);
    ASSERT_EQ(AllPaperinfo_Read(Paperinfo, common), 19);
    const PAPERINFO& a4 = Paperinfo[0];
    EXPECT_EQ(a4.PaperID, 9);
    EXPECT_EQ(std::u16string(a4.Name), u"A4");
    EXPECT_EQ(a4.NameResID, 300);
    EXPECT_EQ(a4.ShortNameResID, 9000);
    EXPECT_EQ(a4.Width, 2480);
    EXPECT_EQ(a4.Length, 3508);
    // Printable width and length come first, then the margins: 2480 - 2 * 50 = 2380 and 3508 - 2 *
    // 50 = 3408.
    EXPECT_EQ(std::vector<WORD>(a4.Port, a4.Port + 5), (std::vector<WORD>{2380, 3408, 50, 50, 0}));
    EXPECT_EQ(a4.PortText, u'P');
    // The landscape area starts with the long side, the printable length of the portrait area.
    EXPECT_EQ(a4.Land[0], 3408);
    EXPECT_EQ(a4.LandText, u'L');
    const PAPERINFO& free = Paperinfo[16];
    // 256 is the Windows ID for a user-defined paper size, so this row has a format text as its
    // name.
    EXPECT_EQ(free.PaperID, 256);
    EXPECT_EQ(free.TypeBits, 1);
    EXPECT_EQ(std::u16string(free.Name), u"Custom Size %d x %d");
    EXPECT_EQ(free.NameResID, 320);
    EXPECT_EQ(Paperinfo[12].NameResID, 321);  // Monarch, id 37
    // The row after the last one read has ID 0.
    EXPECT_EQ(Paperinfo[19].PaperID, 0);

    // A later read in the same process reads at most as many rows.
    WriteText(DriverFile(u"ZRVACOM.INI"),
              "[AllPaper]\r\n" + [] {
                  std::string s;
                  // Rows with the same ID are not merged: 25 copies of A4 count as 25 rows.
                  for (int i = 1; i <= 25; ++i) s += "AllPaper" + std::to_string(i) + "=9,\"A4\",0,0,2480,3508\r\n";
                  return s;
              }());
    // numPaper is both the result of the last read and the limit of the next one. It is still 19
    // here, so six of the 25 rows are left out.
    EXPECT_EQ(AllPaperinfo_Read(Paperinfo, common), 19);
    // Raising the shared limit to the table's capacity lets the same file be read in full.
    numPaper = PAPER_ROWS;
    EXPECT_EQ(AllPaperinfo_Read(Paperinfo, common), 25);
}

TEST_F(ModelRecordTest, ModelIniWithoutKeysUsesTheBuiltIns) {
    // The files stay in place but hold no model keys, so every lookup has to fall back to a
    // built-in value.
    WriteText(DriverFile(u"ZR3820.INI"), "[VERSION]\r\nVer=9\r\n");
    WriteText(DriverFile(u"ZR3820C.INI"), "");
    ZrSetUserLCID(1033);
    UDDetailTBL* rec = BuildModel(u"Z3820");
    ASSERT_NE(rec, nullptr);
    const PInfo& p = rec->Info;
    EXPECT_EQ(p.dwPrinterType, 0x806u);
    EXPECT_EQ(p.iLogoBmpID, 1);
    // The built-in printer type is Japanese: the current order is kept, not chosen by locale.
    EXPECT_EQ(Order(p.Paper.Order, p.Paper.Count),
              (std::vector<DWORD>{0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20, 17, 18, 33, 34, 19}));
    for (int i = 0; i < p.Paper.Count; ++i) EXPECT_LT(p.Paper.Order[i], 64u);
    EXPECT_EQ(p.Paper.Default, 1);
    // The inch list has a single row. Had locale 1033 chosen the order, Paper would hold just that
    // row and not the long list above.
    EXPECT_EQ(p.PaperInch.Count, 1);
    EXPECT_EQ(p.PaperInch.Order[0], 0u);
    EXPECT_EQ(Order(p.Source.Order, p.Source.Count), (std::vector<DWORD>{0, 7, 1, 2, 6}));
    EXPECT_EQ(Order(p.PaperType.Order, p.PaperType.Count), (std::vector<DWORD>{0, 5, 1, 4, 6, 7, 3, 2}));
    EXPECT_EQ(Order(p.Media.Order, p.Media.Count), (std::vector<DWORD>{0, 1, 2, 3, 4, 5, 9, 10, 7}));
    EXPECT_EQ(p.dwDefAvlMemory, 3696u);
    EXPECT_EQ(p.wPPM, 18);
    EXPECT_EQ(p.wModelID, 32);
    EXPECT_EQ(p.wFinisherType, 0x1A01);
    EXPECT_EQ(std::vector<SHORT>(p.QualityType, p.QualityType + 4), (std::vector<SHORT>{3, 2, 1, 0}));
    EXPECT_EQ(GetDefaultQuality(&p), -3);  // built-in UDPrintQuality 1 is out of range
    EXPECT_EQ(rec->PaperSourceType[0], 0x5F0F01FFu);
    EXPECT_EQ(rec->UDFreeSize.Portrait.v[0], 2159);
    EXPECT_EQ(rec->UDFinisherSize.Portrait.v[1], 12000);
    EXPECT_EQ(rec->TTSubst[0].TrueTypeFace[0], 0);

    const UIDefault& u = rec->UIDef;
    const UIDefault& d = UIDefault_dummy();
    // Every keyed entry equals the built-in table, except the custom pass's inverted flag and
    // the cover source (index 0 stored as its source id).
    EXPECT_EQ(u.UDSpoolEMF, 1);
    EXPECT_EQ(u.UDSource_Cover, 7);
    // Starts from the built-in table and changes the entries known to differ, so that one
    // comparison covers all the others.
    UIDefault expected = d;
    // The whole arrays are copied, not just the text, because memcmp also compares the characters
    // behind the terminator.
    std::memcpy(expected.ModelName, u.ModelName, sizeof u.ModelName);
    std::memcpy(expected.DestIniPath, u.DestIniPath, sizeof u.DestIniPath);
    // The default paper depends on the paper table and the order, not on the built-in UI table.
    // Its fields are taken from the result and are therefore not checked here.
    expected.DefPaperID = u.DefPaperID;
    expected.DefPaperWidth = u.DefPaperWidth;
    expected.DefPaperLength = u.DefPaperLength;
    expected.UDSpoolEMF = 1;
    expected.UDSource_Cover = 7;
    EXPECT_EQ(std::memcmp(&expected, &u, sizeof u), 0);
    // A rebuild over a used table leaves no stale bytes.
    std::memset(static_cast<void*>(&rec->UIDef), 0xAB, sizeof(UIDefault));
    WCHAR ini[ZX_PATH], custom[ZX_PATH];
    GetModelIniFileName(u"Z3820", ini, TRUE);
    GetModelIniFileName04(u"Z3820", custom, TRUE);
    // The first pass starts from the built-in table. It must run before the custom pass, which
    // uses its result.
    UIDefaultData_Read(rec, u"Z3820", ini, &UIDefault_dummy(), 0);
    // The custom pass takes its defaults from the very table it writes to, so an entry's old value
    // has to be read before it is overwritten.
    UIDefaultData_Read(rec, u"Z3820", custom, &rec->UIDef, 1);
    // u refers to the record's own table, so it shows the rebuilt values without being fetched
    // again.
    EXPECT_EQ(std::memcmp(&expected, &u, sizeof u), 0);
    EXPECT_EQ(std::u16string(u.UDszFont), u"Arial");
    EXPECT_EQ(u.UDdwRegistColor, 0xC0C0C0u);
    EXPECT_EQ(u.UDdwSignature, -1);
}

TEST_F(ModelRecordTest, CustomPassKeepsValuesAndInvertsSpoolEmf) {
    // Only UDCopies in the custom INI: the table equals the first pass's except UDCopies and
    // the inverted UDSpoolEMF.
    WriteText(DriverFile(u"ZR3820C.INI"), "[COPIES]\r\nUDCopies=3\r\n");
    UDDetailTBL* rec = BuildModel(u"Z3820");
    ASSERT_NE(rec, nullptr);
    WCHAR ini[ZX_PATH];
    GetModelIniFileName(u"Z3820", ini, TRUE);
    UDDetailTBL first{};
    // Info has to be there before the pass, because the default paper follows the order in it: ID
    // 1 with the inch order, ID 9 with the millimetre order.
    first.Info = rec->Info;
    UIDefaultData_Read(&first, u"Z3820", ini, &UIDefault_dummy(), 0);
    EXPECT_EQ(first.UIDef.UDSpoolEMF, 1);
    EXPECT_EQ(rec->UIDef.UDCopies, 3);
    EXPECT_EQ(rec->UIDef.UDSpoolEMF, 0);
    // With the two known differences applied by hand, the byte comparison proves that the custom
    // pass changed nothing else.
    first.UIDef.UDCopies = 3;
    first.UIDef.UDSpoolEMF = 0;
    EXPECT_EQ(std::memcmp(&first.UIDef, &rec->UIDef, sizeof(UIDefault)), 0);

    // A custom 1 turns into 0, a custom 0 into 1, whatever the model INI says.
    for (auto [value, stored] : {std::pair{"1", 0}, std::pair{"0", 1}, std::pair{"7", 1}}) {
        // Just the value 1 is stored as 0. A 7 is stored as 1, like 0, where a plain logical not
        // would give 0.
        WriteText(DriverFile(u"ZR3820C.INI"), std::string("[DETAILSETTING]\r\nUDSpoolEMF=") + value + "\r\n");
        rec = BuildModel(u"Z3820");
        EXPECT_EQ(rec->UIDef.UDSpoolEMF, stored) << value;
    }
}

TEST_F(ModelRecordTest, JobTypeIsAlwaysStoredAsZero) {
    // Other custom entries, such as UDCopies, override the model INI, but the 2 given here must
    // not reach the record.
    WriteText(DriverFile(u"ZR3820C.INI"), "[COPIES]\r\nUDwJobType=2\r\n");
    EXPECT_EQ(BuildModel(u"Z3820")->UIDef.UDwJobType, 0);
}

TEST_F(ModelRecordTest, PredefinedWatermarksComeFirstInTheUserIni) {
    const std::u16string user = WindowsDir() + u"\\ZRLB.INI";
    // One entry has a number that no predefined watermark uses, and the other shares number 1 with
    // one, so both keeping and replacing are tested.
    WriteText(user, "[Watermark]\r\nW0000009=10,0,0,0,0,400,0,0,Arial,,MINE,,,3,0\r\n"
                    "W0000001=old\r\n");
    // Called for its side effect on the user INI; the record is not needed.
    BuildModel(u"Z3820");
    auto text = ReadText(user);
    ASSERT_TRUE(text);
    // The colour is written in decimal: 12632256 is 0xC0C0C0, and 8421504 below is 0x808080.
    size_t one = text->find("W0000001=72,45,12632256");
    size_t two = text->find("W0000002=60,0,8421504");
    size_t mine = text->find("W0000009=10,0");
    ASSERT_NE(one, std::string::npos);
    ASSERT_NE(two, std::string::npos);
    ASSERT_NE(mine, std::string::npos);
    // Offsets in the file text show the order of the lines, which reading single keys would not
    // reveal.
    EXPECT_LT(one, two);
    EXPECT_LT(two, mine);
    EXPECT_EQ(text->find("=old"), std::string::npos);
}

}  // namespace
}  // namespace zr::test
