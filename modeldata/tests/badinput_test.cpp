// Model INI files full of garbage give a record whose indexes stay inside their tables and a
// DEVMODE whose every field lies in its valid range.
#include <string>
#include <vector>

#include "modelfixture.h"

namespace zr::test {
namespace {

// Feeds INI files full of bad values to the model reader and checks first the record, then the
// DEVMODE made for the model. GarbageModelIni builds the model INI text; the first test writes it
// with damaged custom and common INIs, calls BuildModel and then AllDefaultZXDEVMODE, and compares
// the fields with fixed limits, partly through Range and ReadSigned. The second test deletes the
// INIs, and later the data index file, and checks what the same calls then return. The files have
// to be in place before BuildModel runs.
class ModelBadInputTest : public ModelTest {};

// Longer than the 32 and 64 character fields it is aimed at, so a copy has to be cut to fit.
const std::string kLong(300, 'W');

// The values break in different ways: text for a number, negative or oversized numbers, empty
// lists, lists with too many items and stray quotes. Several have a matching limit in the test
// below, so a value changed here may need its check changed too.
std::string GarbageModelIni() {
    std::string s = "[VERSION]\r\nVer=zz\r\n[PRINTERINFO]\r\n";
    s += "InfoType=abc\r\nResidentFont=Perhaps\r\nDuplex=YES\r\nJapan=\r\nMonochrome=N0\r\n";
    s += "PaperSize=999,70000,-5,abc,3,0x7FFFFFFF";
    // With the six items above, the list has 86 entries, and the test expects a count of 64.
    for (int i = 0; i < 80; ++i) s += ",1";
    s += "\r\nPaperOrder=500\r\nPaperSize_inch=64,65\r\nPaperOrder_inch=-3\r\nPaperSize_mm=\r\nPaperOrder_mm=9\r\n";
    s += "Source=40,1,33,0xFFFF\r\nSourceOrder=77\r\nPaperType=99,9,8\r\nPaperTypeOrder=3\r\n";
    s += "MediaType=200,31,32\r\nMediatypeOrder=-9\r\nQualityType=9,-7,100\r\n";
    s += "wFinisherType=PUNCH.XYZ + TRAY.$$$$$\r\ndwDefAvlMemory=xyz\r\nwPPM=-1\r\n";
    s += "[DITHER]\r\nUDlpgrayEntryMesh=";
    // The values run 0, 37, 74 up to 1443, so only the first lies within the limit of 18 that the
    // test puts on a mesh slot.
    for (int i = 0; i < 40; ++i) s += std::to_string(i * 37) + ",";
    s += "\r\nUDlpgrayEntryLine=" + kLong + "\r\n";
    s += "[PaperSourceType]\r\n1=TRAY." + kLong + "\r\n2=\"\"\"\r\n";
    s += "[USERFREESIZE]\r\nUDFreeSize_Portrait=1,2\r\nUDFreeSize_Landscape=-1,-1,-1,-1,-1,-1,-1,-1,-1,-1\r\n";
    s += "[SUBSTTABLE]\r\n1=\"" + kLong + "\",\"" + kLong + "\",99999\r\n2=,,\r\n3=\\x\\x\\x\r\n";
    s += "[PAPER]\r\nUDfitpage=7\r\nUDSource_Cover=999\r\n";
    s += "[ORIENTAION]\r\nUDOrientation=77\r\nUDLandDirect=-4\r\nUDPortDirect=9\r\n";
    s += "[COPIES]\r\nUDCopies=-5\r\nUDfCollate=8\r\n";
    s += "[OPTION]\r\nUDSouceOption=0xFFFF\r\nUDDuplex=5\r\nUDFinisher=3\r\n";
    s += "[LAYOUTTYPE]\r\nUDdwFinishingMode=9\r\nUDmultipage=99\r\nUDdwPageBorder=-3\r\nUDmultiPort=9\r\n";
    s += "UDmultiLand=-1\r\nUDdwSignature=9\r\nUDEnlarge=7\r\nUDdwRegistColor=0xFFFFFFFF\r\nUDCstmX=50\r\n";
    s += "UDCstmY=-50\r\nUDOverlapWidth=100000\r\n";
    s += "[ETC]\r\nUDdmScale=-1\r\nUDBandWidth_Nup=99999\r\nUDBandWidth_BookLet=" + kLong + "\r\nUDTonerSave=9\r\n";
    s += "[FINISHING]\r\nUDOutputBin=5\r\n[DUPLEX]\r\nUDdmDuplex=40\r\n[COLORMODE]\r\nUDcolormode=7\r\n";
    s += "[COLORMODECOLOR]\r\nUDhalftone=9\r\nUDcoloradjust=9\r\nUDcoloradjustOpt=9\r\n";
    s += "[BLACKFINISH]\r\nUDBlackFinish=9\r\n[RESOLUTION]\r\nUDPrintQuality=-77\r\n";
    s += "[IMAGEQUALITY]\r\nUDImageThinOut=5\r\n[DETAILSETTING]\r\nUDfOverPrint=0xFF\r\nUDRop_MultiColor=3\r\n";
    s += "[APCOLOR]\r\nUDfColor=0xFFFF\r\n[PROCESSMODE]\r\nUDColorProcessMode=8\r\n";
    s += "[WATERMARK]\r\nUDszFont=\"" + kLong + "\"\r\nUDdwColor=zz\r\n";
    s += "[MISC]\r\nUDDizaling=0x7777\r\nUDExpand=99\r\nUDfHbrMode=9\r\nUDPrDensity=0\r\nUDPrintMode=5\r\n";
    return s;
}

// One signed field of the private part with the inclusive limits its value must keep. Equal
// limits, as in {228, 2, 1, 1}, pin the field to one value.
struct Range {
    size_t offset;  // private offset
    int width;
    long long lo, hi;
};

// Offsets count from the start of the private part, which follows the 220 bytes of the public
// DEVMODE: offset 202 is read at byte 422. Width 2 reads 16 bits, other widths 32. Both are
// sign-extended, so a stored 0xFFFF comes back as -1 and fails a lower limit of 0.
long long ReadSigned(const ZXDEVMODE& dm, size_t off, int width) {
    const size_t o = 220 + off;
    return width == 2 ? (long long)At<int16_t>(&dm, o) : (long long)At<int32_t>(&dm, o);
}

TEST_F(ModelBadInputTest, GarbageGivesAValidRecordAndDevmode) {
    WriteText(DriverFile(u"ZR3820.INI"), GarbageModelIni());
    // The empty PaperType list has to win over the three entries of the model INI, which the count
    // of 0 below shows.
    WriteText(DriverFile(u"ZR3820C.INI"), "[PRINTERINFO]\r\nPaperType=\r\n[MISC]\r\nUDExpand=-9\r\n");
    // The first row has a usable ID of 9 but a 300-character name, so the name must be cut while
    // the row is kept.
    std::string common = "[AllPaper]\r\nAllPaper1=9,\"" + kLong + "\",0,0,2480,3508\r\nAllPaper2=garbage\r\n"
                         "AllPaper_port1=1,2\r\nAllPaper_land1=\r\n";
    WriteText(DriverFile(u"ZRVACOM.INI"), common);
    UDDetailTBL* rec = BuildModel(u"Z3820");
    ASSERT_NE(rec, nullptr);
    const PInfo& p = rec->Info;

    // Orders: counts within the arrays, entries within their tables, defaults within the order.
    auto checkPaper = [&](const PAPERORDERBLOCK& b) {
        // An ASSERT in a lambda leaves only the lambda. That is enough to keep the loop from
        // reading past Order when the count is too big, and the test goes on with the next block.
        ASSERT_LE(b.Count, PAPER_ORDER_MAX);
        for (int i = 0; i < b.Count; ++i) EXPECT_LT(b.Order[i], DWORD(PAPER_ROWS));
        // An empty block has no entry to point at, so max(Count, 1) lets its default be 0 and
        // nothing else.
        EXPECT_TRUE(b.Default >= 0 && b.Default < std::max<int>(b.Count, 1)) << b.Default;
    };
    checkPaper(p.Paper);
    checkPaper(p.PaperInch);
    checkPaper(p.PaperMm);
    EXPECT_EQ(p.Paper.Count, 64);
    // The number of rows differs from table to table, so the caller passes it.
    auto checkOrder = [&](const ORDERBLOCK& b, int table) {
        ASSERT_LE(b.Count, ORDER_MAX);
        for (int i = 0; i < b.Count; ++i) EXPECT_LT(b.Order[i], DWORD(table));
        EXPECT_TRUE(b.Default >= 0 && b.Default < std::max<int>(b.Count, 1)) << b.Default;
    };
    checkOrder(p.Source, numPaperSource);
    checkOrder(p.PaperType, numPaperType);
    checkOrder(p.Media, MEDIATYPE_MAX);
    EXPECT_EQ(p.PaperType.Count, 0);  // an empty list in the custom INI
    // None of the INI's values 9, -7 and 100 lies in the accepted -1 to 7, so storing them
    // unchanged would fail.
    for (SHORT q : p.QualityType) EXPECT_TRUE(q >= -1 && q < 8) << q;
    for (int i = 0; i < 32; ++i) EXPECT_TRUE(p.GrayMeshSlot[i] <= 18);
    EXPECT_EQ(GetInternalDPI(&p, -2), 600);  // slot 2 out of range: the built-in row 1
    // Strings end within their fields.
    EXPECT_EQ(Paperinfo[0].Name[63], 0);
    // Exactly 63 shows that the name was cut to the field; the terminator check alone would also
    // pass for an empty name.
    EXPECT_EQ(std::u16string(Paperinfo[0].Name).size(), 63u);
    EXPECT_EQ(rec->UIDef.UDszFont[31], 0);
    EXPECT_EQ(rec->TTSubst[0].TrueTypeFace[63], 0);
    EXPECT_EQ(rec->TTSubst[0].DeviceFace[63], 0);
    EXPECT_EQ(rec->UIDef.DestIniPath[63], 0);

    ZXDEVMODE dm;
    // The fill exposes a field that is left unset: 0xCCCC reads as -13108 and 0xCCCCCCCC as
    // -858993460, both below every lower limit in the table.
    std::memset(&dm, 0xCC, sizeof dm);
    ASSERT_EQ(AllDefaultZXDEVMODE(&dm, GetPrinterInfo(u"Z3820"), u"Printer", u"Z3820"), 1);
    const DEVMODEW& pub = dm.dm;
    EXPECT_TRUE(pub.dmOrientation == 1 || pub.dmOrientation == 2);
    EXPECT_TRUE(pub.dmCopies >= 1 && pub.dmCopies <= 999);
    // Windows gives the named resolutions the values -1 (draft) to -4 (high), so the INI's -77
    // must not get through.
    EXPECT_TRUE(pub.dmPrintQuality >= -4 && pub.dmPrintQuality <= -1);
    EXPECT_TRUE(pub.dmScale >= 25 && pub.dmScale <= 400) << pub.dmScale;
    EXPECT_TRUE(pub.dmTTOption >= 1 && pub.dmTTOption <= 4);
    EXPECT_TRUE(pub.dmColor == 1 || pub.dmColor == 2);
    EXPECT_TRUE(pub.dmCollate == 0 || pub.dmCollate == 1);
    EXPECT_GE(SearchPaper(GetPrinterInfo(u"Z3820"), pub.dmPaperSize), 0);
    // These fields each have one unbroken signed range. Bit masks and values with gaps are checked
    // one by one after the loop.
    const std::vector<Range> ranges = {
        {0, 4, 0, 2},       {20, 4, 0, 5},      {24, 4, 0, 6},      {72, 4, 0, 4},     {76, 4, 0, 4},
        {88, 4, 0, 200},    {92, 4, 0, 3},      {180, 4, 0, 1},     {202, 2, 0, 255},  {206, 2, 0, 5},
        {208, 2, 0, 0},     {212, 2, 0, 255},   {214, 2, 0, 2},     {220, 2, -1, 6},   {226, 2, 0, 4},
        {228, 2, 1, 1},     {232, 2, 0, 1},     {234, 2, 0, 2},     {236, 2, -5, 5},   {240, 2, 0, 1},
        {248, 2, 0, 0},     {250, 2, 0, 2},     {578, 2, 0, 3},     {580, 2, 0, 17},   {582, 2, 0, 17},
        {588, 2, 0, 1},     {594, 2, 0, 1},     {596, 2, 0, 1},     {676, 2, 0, 300},  {678, 2, 0, 300},
        {680, 2, 0, 300},   {682, 2, 0, 1},     {686, 2, 0, 1},     {688, 2, 0, 1},    {690, 2, 0, 2},
        {692, 2, 0, 1},     {694, 2, 0, 3},     {696, 2, 0, 4},     {698, 2, 0, 1},    {700, 2, 0, 100},
        {702, 2, -100, 100}, {704, 2, -100, 100}, {706, 2, 0, 1},   {708, 2, 0, 1},    {710, 2, 0, 2},
        {720, 2, 0, 3},     {832, 2, 0, 2},     {834, 2, 0, 1},     {838, 2, 0, 3},    {840, 2, 33, 100},
        {842, 2, 0, 1},     {848, 2, 0, 999},
    };
    for (const auto& r : ranges) {
        long long v = ReadSigned(dm, r.offset, r.width);
        EXPECT_TRUE(v >= r.lo && v <= r.hi) << "private offset " << r.offset << " = " << v;
    }
    const ZXPRIVATEDM& q = dm.dmPrivate;
    // The INI asks for a density of 0, which must not get through.
    EXPECT_NE(q.PrDensity, 0);
    // A check of this form fails on any bit outside the mask. If the 0xFF given for UDfOverPrint
    // were stored as it is, OverPrint & ~3 would leave 0xFC.
    EXPECT_EQ(q.PageOrder & ~0x000F000Fu, 0u);
    EXPECT_EQ(q.LayoutFlags & ~0x80000037u, 0u);
    EXPECT_EQ(q.FitToFlags & ~0x13u, 0u);
    EXPECT_EQ(q.PosterFlags & ~0x8000000Fu, 0u);
    EXPECT_EQ(q.RegistColor & ~0xFFFFFFu, 0u);
    // 0 lies between the accepted values but is not accepted itself, so a single range cannot
    // express this.
    EXPECT_TRUE(q.Signature == -1 || (q.Signature >= 1 && q.Signature <= 4));
    EXPECT_LE(LOBYTE(q.Dizaling), 3);
    BYTE step = HIBYTE(q.Dizaling);
    // Read as a signed byte, the step runs from -3 (0xFD) to 5. The INI's 0x7777 has 0x77, or 119,
    // in both bytes, so it would fail here and in the low byte check.
    EXPECT_TRUE(step <= 5 || step >= 0xFD);
    // Four values are packed four bits each; 14 and 15 would fit in the bits but are not accepted.
    for (int s = 0; s < 16; s += 4) EXPECT_LE((q.MediaTypes >> s) & 0xF, 13);
    EXPECT_TRUE(LOBYTE(q.Word242) <= 3 && HIBYTE(q.Word242) <= 1);
    EXPECT_TRUE(q.OutputBin == 0 || q.OutputBin == 1 || q.OutputBin == 17 || q.OutputBin == 18);
    EXPECT_EQ(q.DeviceOption & ~0x2Bu, 0u);
    EXPECT_EQ(q.SourceOption & ~0x107u, 0u);
    EXPECT_EQ(q.JobOptions & ~7u, 0u);
    EXPECT_EQ(LOWORD(q.FlagWord) & ~FW_LOW_ALLOWED, 0);
    EXPECT_EQ(HIWORD(q.FlagWord) & ~FW_HIGH_ALLOWED, 0);
    EXPECT_EQ(q.OverPrint & ~3u, 0u);
    EXPECT_EQ(q.StapleSelection & ~0x03330001u, 0u);
    EXPECT_EQ(q.ColorFlags & ~3u, 0u);
    EXPECT_EQ(q.WmFlags & ~0x0103u, 0u);
    EXPECT_EQ(q.ModelName[31], 0);
    EXPECT_EQ(pub.dmDeviceName[31], 0);
    EXPECT_EQ(std::u16string(q.ModelName), u"Z3820");
}

// Works in two stages: with the four INIs gone but the data index file still there, BuildModel
// gives a record and a DEVMODE can be filled; with the index gone too, it gives null.
TEST_F(ModelBadInputTest, MissingDataFilesNeverFail) {
    for (const char16_t* f : {u"ZR3820.INI", u"ZR3820C.INI", u"ZRVACOM.INI", u"ZRVADST.INI"}) {
        DeleteFileW(DriverFile(f).c_str());
    }
    UDDetailTBL* rec = BuildModel(u"Z3820");
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->Info.dwPrinterType, 0x806u);
    ZXDEVMODE dm;
    EXPECT_EQ(AllDefaultZXDEVMODE(&dm, GetPrinterInfo(u"Z3820"), u"P", u"Z3820"), 1);
    // The size of the public part, the same 220 that ReadSigned adds to reach the private part.
    EXPECT_EQ(dm.dm.dmSize, 220);
    EXPECT_EQ(dm.dm.dmPaperSize, 0);  // no paper table at all: no paper
    // Without the data index file nothing is found and nothing fails.
    DeleteFileW(DriverFile(u"ZRVA.DAT").c_str());
    EXPECT_EQ(BuildModel(u"Z3820"), nullptr);
    // Preset to 9, so the zeros expected below must have been written by the call.
    SHORT v[4] = {9, 9, 9, 9};
    GetInitDataFileVersion(u"Z3820", v);
    EXPECT_EQ(std::vector<SHORT>(v, v + 4), (std::vector<SHORT>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace zr::test
