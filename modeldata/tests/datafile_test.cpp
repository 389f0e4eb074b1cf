// Data index file look-ups against the sample data set's ZRVA.DAT.
#include <vector>

#include "modelfixture.h"

namespace zr::test {
namespace {

// Checks how driver file codes and data file names are looked up in the data index file, both with
// a module and, when none is set, in the system directory. kCodes drives the main test through
// Lookup, which wraps GetDriverUseFileName and hands back its text and count. Some tests overwrite
// the index file first to leave keys out; the others rely on the sample set, so its names and
// versions are repeated here as expected values.
class ModelDataFileTest : public ModelTest {};

struct CodeCase {
    INT code;
    const char16_t* general;  // value of section General
    const char16_t* model;    // value of section Z3820, null when the model has no such key
};

// A null model name means that a look-up in section Z3820 must fall back to the General value.
// Names with %s are expected exactly as stored, not filled in. The gaps between the codes matter
// too: the test for unknown codes picks its numbers from them.
const std::vector<CodeCase> kCodes = {
    {1, u"ZRVAVER.INF", nullptr},
    {2, u"ZRVAVER.DLL", nullptr},
    {11, u"ZRVAS%s.DLL", u"ZRVAS%s.DLL"},
    {12, u"ZRVAR%s.DLL", u"ZRVAR%s.DLL"},
    {21, u"ZRNETEXT.DLL", nullptr},
    {22, u"ZRLOGEXT.DLL", nullptr},
    {23, u"ZRVALTMV.DLL", nullptr},
    {24, u"ZRVALTMV.EXE", nullptr},
    {25, u"TMVLoader", nullptr},
    {26, u"QEL TMV Loader", nullptr},
    {27, u"Software\\Qeldata\\QEL TMV Loader", nullptr},
    {31, u"ZRVACMSC.DLL", nullptr},
    {32, u"ZRVACMSU.DLL", nullptr},
    {33, u"ZRVACMSK.DLL", nullptr},
    {34, u"ZRVATMV.DLL", nullptr},
    {35, u"ZRVATMV.TBL", nullptr},
    {36, u"ZRVASQM9.DLL", nullptr},
    {37, u"ZRVASQMK.DLL", nullptr},
    {38, u"ZRVASQMU.DLL", nullptr},
    {39, u"ZRVACMS", nullptr},
    {40, u"ZRVAPP0", nullptr},
    {41, u"ZRVAPP2", nullptr},
    {42, u"ZRVAPP3", nullptr},
    {49, u"QLCCM031.BIN", u"QLCCM382.BIN"},
    {50, u"QelData", u"QelData3820"},
    {51, u"ZRVA.HLP", nullptr},
    {52, u"ZXSPOOL.DLL", nullptr},
    {53, u"ZXPRINT.INI", nullptr},
    {70, u"ZRVAUSR.INI", nullptr},
    {71, u"ZRVAUDP.INI", nullptr},
    {72, u"ZRVAWMK.INI", nullptr},
    {73, u"Watermark", nullptr},
    {74, u"ZRVAMED.INI", nullptr},
    {75, u"ZRVACPI.INI", nullptr},
    {90, u"ZRVA_UM.DLL", nullptr},
    {101, u"ZRVAOPT.INF", nullptr},
    {110, u"ZRVAOPT.INF", nullptr},
    {111, u"ZRVAOPT.INF", nullptr},
    {112, u"ZRVAOPT.INF", nullptr},
    {120, u"ZRVAOPT.INF", nullptr},
    {121, u"ZRVAOPT.INF", nullptr},
    {130, u"Software\\Qeldata\\QEL Color Swatch", nullptr},
    {131, u"ZRVASWT.EXE", nullptr},
};

std::u16string Lookup(INT code, HMODULE m, LPCWSTR section, INT* result, INT size = ZX_PATH) {
    // Without the '?' fill, the vector's own zeros could stand in for a terminator the call did
    // not write. One element is kept for size 0, so the call still gets a valid pointer.
    std::vector<WCHAR> out(size_t(size > 0 ? size : 1), u'?');
    *result = GetDriverUseFileName(code, m, section, out.data(), size);
    // With size 0 there is no room for a terminator, so the buffer must not be read as a string.
    return size > 0 ? std::u16string(out.data()) : std::u16string();
}

TEST_F(ModelDataFileTest, EveryDriverFileCodeWithAndWithoutTheModelSection) {
    for (const auto& c : kCodes) {
        INT n = 0;
        std::u16string general = c.general;
        // Code 50 expects QelData3820 for the model and QelData for General; code 51 has no model
        // key, so both expect ZRVA.HLP.
        std::u16string model = c.model ? c.model : c.general;
        EXPECT_EQ(Lookup(c.code, module_, u"Z3820", &n), model) << c.code;
        EXPECT_EQ(n, INT(model.size())) << c.code;
        EXPECT_EQ(Lookup(c.code, module_, u"z3820", &n), model) << c.code;  // sections ignore case
        EXPECT_EQ(Lookup(c.code, module_, nullptr, &n), general) << c.code;
        EXPECT_EQ(Lookup(c.code, module_, u"General", &n), general) << c.code;
        // An unknown section falls back to General just as a missing key does.
        EXPECT_EQ(Lookup(c.code, module_, u"Z9999", &n), general) << c.code;
    }
}

TEST_F(ModelDataFileTest, UnknownCodesAndUnreadableModulesGiveNothing) {
    // Apart from 0 and -1, these sit at the edges of the gaps in kCodes, such as 3 after 2, or 43
    // and 48 between 42 and 49.
    for (INT code : {0, 3, 10, 13, 43, 48, 54, 76, 91, 100, 132, -1}) {
        INT n = 1;
        EXPECT_EQ(Lookup(code, module_, u"Z3820", &n), u"") << code;
        EXPECT_EQ(n, 0) << code;
    }
    INT n = 1;
    // Code 50 is a known one, so the empty result comes from the null module.
    EXPECT_EQ(Lookup(50, nullptr, u"Z3820", &n), u"");
    EXPECT_EQ(n, 0);
    // A key in neither section.
    WriteText(DriverFile(u"ZRVA.DAT"), "[Common]\r\nInitDataFile1=ZRVACOM.DLL\r\n");
    EXPECT_EQ(Lookup(50, module_, u"Z3820", &n), u"");
    EXPECT_EQ(n, 0);
}

TEST_F(ModelDataFileTest, ResultIsCutToTheCallersBuffer) {
    INT n = 0;
    // A size of 9 leaves room for eight characters and the terminator. The count is that of the
    // text copied, 8, not the full length of 31.
    EXPECT_EQ(Lookup(27, module_, u"Z3820", &n, 9), u"Software");
    EXPECT_EQ(n, 8);
    // Lookup itself supplies the empty string here, so the count of 0 is what tests the call.
    EXPECT_EQ(Lookup(27, module_, u"Z3820", &n, 0), u"");
    EXPECT_EQ(n, 0);
}

// The fallback goes by key, not by section: Z3820 exists here but holds only DefaultFile, so code
// 50 takes DataFolder from General.
TEST_F(ModelDataFileTest, ModelSectionWithoutTheKeyFallsBackToGeneral) {
    WriteText(DriverFile(u"ZRVA.DAT"),
              "[Z3820]\r\nDefaultFile=ZR3820.INI\r\n[General]\r\nDataFolder=SharedData\r\n");
    INT n = 0;
    EXPECT_EQ(Lookup(50, module_, u"Z3820", &n), u"SharedData");
    EXPECT_EQ(n, 10);
}

TEST_F(ModelDataFileTest, DataFileNamesWithAndWithoutDirectory) {
    WCHAR out[ZX_PATH];
    const std::u16string dir = DriverDir() + u"\\";
    EXPECT_EQ(GetCommonDLLFileName(out, FALSE), 11);
    EXPECT_EQ(std::u16string(out), u"ZRVACOM.DLL");
    // The count covers the file name only: 11 for ZRVACOM.INI, although the buffer holds the
    // directory as well. A count of 0 therefore marks a missing key even when the directory has
    // been written.
    EXPECT_EQ(GetCommonIniFileName(out, TRUE), 11);
    EXPECT_EQ(std::u16string(out), dir + u"ZRVACOM.INI");
    EXPECT_EQ(GetShimukeIniFileName(out, TRUE), 11);
    EXPECT_EQ(std::u16string(out), dir + u"ZRVADST.INI");
    EXPECT_EQ(GetModelIniFileName(u"Z3820", out, TRUE), 10);
    EXPECT_EQ(std::u16string(out), dir + u"ZR3820.INI");
    EXPECT_EQ(GetModelIniFileName04(u"Z3820", out, FALSE), 11);
    EXPECT_EQ(std::u16string(out), u"ZR3820C.INI");
    // A missing key leaves the directory alone, or nothing.
    EXPECT_EQ(GetModelIniFileName(u"Z9999", out, TRUE), 0);
    EXPECT_EQ(std::u16string(out), dir);
    // The buffer still holds the directory from the call before, so the empty string shows that it
    // was cleared.
    EXPECT_EQ(GetModelIniFileName(u"Z9999", out, FALSE), 0);
    EXPECT_EQ(std::u16string(out), u"");
    EXPECT_EQ(ZXGetDataFileName(nullptr, u"DefaultFile", out, FALSE), 0);
}

TEST_F(ModelDataFileTest, VersionWordsOfTheFourDataFiles) {
    // The words stand for the common, destination, model and custom model INI, in that order. The
    // preset of -1 exposes a word that is not written.
    SHORT v[4] = {-1, -1, -1, -1};
    GetInitDataFileVersion(u"Z3820", v);
    EXPECT_EQ(std::vector<SHORT>(v, v + 4), (std::vector<SHORT>{3, 2, 5, 1}));
    // The last two words still hold 5 and 1 from the first call, so the zeros must be written, not
    // just left out.
    GetInitDataFileVersion(u"Z9999", v);  // no model INI files: their words are 0
    EXPECT_EQ(std::vector<SHORT>(v, v + 4), (std::vector<SHORT>{3, 2, 0, 0}));
}

TEST_F(ModelDataFileTest, WithoutModuleTheSystemDirectoryIsUsed) {
    ZXSetModelModule(nullptr);
    WCHAR out[ZX_PATH];
    // No name is found at this point, but the directory is written even so.
    EXPECT_EQ(GetCommonIniFileName(out, TRUE), 0);
    EXPECT_EQ(std::u16string(out), SystemDir() + u"\\");
    CopyFolder(SourceDir() + "/data/Z3820", SystemDir());
    // The system directory holds no library, so its data index file is the four characters
    // after the last backslash: nothing, then ".DAT".
    WriteText(SystemDir() + u"\\.DAT", "[Common]\r\nInitDataFile2=FROMSYS.INI\r\n");
    // FROMSYS.INI is as long as ZRVACOM.INI, so only the text compared next tells which index file
    // was read.
    EXPECT_EQ(GetCommonIniFileName(out, FALSE), 11);
    EXPECT_EQ(std::u16string(out), u"FROMSYS.INI");
}

}  // namespace
}  // namespace zr::test
