// The driver-setting store: the index section of the settings INI file read back by a parser of
// its own, the setting files as bytes, and the work copies of the model record.
#include <cstring>
#include <map>
#include <sstream>

#include "drvsetting.h"
#include "langres.h"
#include "modelfixture.h"
#include "uiglobals.h"
#include "zr/model/lookups.h"
#include "zr/testuser.h"

namespace zr::test {
namespace {

using Ini = std::map<std::string, std::map<std::string, std::string>>;

// Sections and keys of an INI file's text, as a reader outside the platform sees them.
Ini ParseIni(const std::string& text) {
    // The section name starts out empty, so a key before the first header would be filed under "".
    // A section or key that comes twice is merged, the last value winning.
    Ini ini;
    std::istringstream in(text);
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // For "[x]" the bracket is found at index 2, so one character is taken from index 1.
            // With no closing bracket the count is huge and substr takes the rest of the line.
            section = line.substr(1, line.find(']') - 1);
            // Indexing alone creates the entry, so a section without keys still shows up in
            // count().
            ini[section];
            continue;
        }
        size_t eq = line.find('=');
        // The first '=' splits the line: "a=b=c" gives key "a" and value "b=c". Blanks are kept,
        // so a stray one in the file makes a comparison fail.
        if (eq != std::string::npos) ini[section][line.substr(0, eq)] = line.substr(eq + 1);
    }
    return ini;
}

void PutWide(Bytes& b, size_t at, const std::u16string& text) {
    // Each unit goes in low byte first, and no terminator is written. The new text must therefore
    // be as long as the old one, as "Z9999" is over "Z3820". A position past the end throws from
    // at().
    for (size_t i = 0; i < text.size(); ++i) {
        b.at(at + 2 * i) = uint8_t(text[i]);
        b.at(at + 2 * i + 1) = uint8_t(text[i] >> 8);
    }
}

constexpr char kSection[] = "alice, ZR3820, Driver Setting File";
constexpr char16_t kFolder[] = u"C:\\Documents and Settings\\alice\\QelData3820";

// Ties a devmode, a model record and a sheet context together for the store's functions. Tests
// edit dm_, the functions reach it through c_, and the results are read from the record's work
// copies or from the files on disk.
class DrvSettingStore : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        ZrSetUserName(u"alice");
        ZrClearUser();
        ghInst = module_;
        MyStrncpy(szZXIniFileName, u"ZRVA.ini", ZX_INI_NAME_CHARS);
        record_ = BuildModel(u"Z3820");
        ASSERT_NE(record_, nullptr);
        c_ = NewSheetContext();
        ASSERT_NE(c_, nullptr);
        c_->info = record_->Info;
        // Both pointers lead into dm_, so an edit to dm_ is seen by the next store call without
        // further setup. Tests may assign to dm_ as a whole, because that keeps its address.
        c_->pDevmode = &dm_;
        c_->pPrivate = &dm_.dmPrivate;
        c_->hStringLib = ZrLoadLanguageDLL(u"ZRTSTDS.DLL");
        ASSERT_NE(c_->hStringLib, nullptr);
        ASSERT_EQ(AllDefaultZXDEVMODE(&dm_, &record_->Info, u"Z3820", u"Z3820"), 1);
    }
    void TearDown() override {
        // The library handle is kept in the context, so it has to be released before the context
        // is freed.
        ZrFreeLanguageDLL(c_->hStringLib);
        FreeSheetContext(c_);
        // The global outlives this fixture, so it is cleared before the base class does its own
        // clean-up.
        ghInst = nullptr;
        ModelTest::TearDown();
    }
    Ini Index() const {
        // The file is read anew on each call. A missing file gives an empty map, which then fails
        // the test's comparison instead of stopping it here.
        auto text = ReadText(WindowsDir() + u"\\ZRVA.ini");
        return text ? ParseIni(*text) : Ini{};
    }
    std::vector<std::u16string> List() {
        WCHAR names[DRVSETTING_SLOTS][DRVSETTING_NAME_CHARS];
        // The count returned covers the rows that were filled, in list order. The call is more
        // than a read: it creates the section on first use and may correct DrvSettingSel.
        INT n = LoadDriverSettingIndex(c_, names);
        return std::vector<std::u16string>(names, names + n);
    }
    void Name(const char16_t* name) { MyStrncpy(dm_.dmPrivate.DrvSettingName, name, DRVSETTING_NAME_CHARS); }
    // What the Save button does once the name is given.
    void Save(const char16_t* name) {
        // The order matters. The name must be in dm_ before ADD gives it a slot, the slot decides
        // the file name, and UiDataSet must fill the work copies before File_Output writes them.
        Name(name);
        DriverSetting_ADD(c_);
        DrvSetting_UiDataSet(c_, record_);
        DrvSetting_File_Output(c_, record_);
    }

    UDDetailTBL* record_ = nullptr;
    SHEETCONTEXT* c_ = nullptr;
    ZXDEVMODE dm_{};
};

TEST_F(DrvSettingStore, FirstUseCreatesTheIndex) {
    // Only two entries will exist, so 5 lies outside the list and has to come back as 0.
    dm_.dmPrivate.DrvSettingSel = 5;
    EXPECT_EQ(List(), (std::vector<std::u16string>{u"Model defaults", u"Untitled"}));
    Ini ini = Index();
    ASSERT_EQ(ini.count(kSection), 1u);
    // The whole section is compared, so an extra key would fail too. Entry holds the slot numbers
    // in list order with a comma after each one, and numDefine holds their count.
    EXPECT_EQ(ini[kSection], (std::map<std::string, std::string>{
                                 {"FILE1", "Model defaults"}, {"FILE2", "Untitled"}, {"Entry", "1,2,"}, {"numDefine", "2"}}));
    EXPECT_EQ(dm_.dmPrivate.numDefine, 2);
    EXPECT_EQ(dm_.dmPrivate.DrvSettingSel, 0);
    // A second load keeps the section and a selection inside the list.
    dm_.dmPrivate.DrvSettingSel = 1;
    EXPECT_EQ(List().size(), 2u);
    EXPECT_EQ(dm_.dmPrivate.DrvSettingSel, 1);
    // Without an access token the user name stands for the profile folder.
    ZrSetAccessToken(FALSE);
    WCHAR section[ZX_PATH], base[ZX_PATH];
    CreateDrvSettingSectionName(c_, section, base);
    EXPECT_EQ(std::u16string(section), u"alice, ZR3820, Driver Setting File");
    EXPECT_EQ(std::u16string(base), u"ZR3820");
    ZrSetAccessToken(TRUE);
}

TEST_F(DrvSettingStore, SaveWritesSlotThreeAndDeleteFreesIt) {
    // Creates the section with its two fixed entries, so the first saved setting gets slot 3 and a
    // file ending in B3.
    List();
    Save(u"Office");
    WCHAR path[ZX_PATH];
    CreateDrvSettingFileName(c_, path, ZX_PATH);
    EXPECT_EQ(std::u16string(path), std::u16string(kFolder) + u"\\ZR3820.B3");
    auto bytes = ReadBytes(path);
    ASSERT_TRUE(bytes);
    // The size follows from the headers checked below: 6 bytes, a block of 0x06B0 = 1712 bytes up
    // to 1718, a 4-byte header up to 1722, and a block of 0x0950 = 2384 bytes up to 4106.
    ASSERT_EQ(bytes->size(), 4106u);
    EXPECT_EQ(Bytes(bytes->begin(), bytes->begin() + 6), (Bytes{0x02, 0x00, 0x01, 0x00, 0xB0, 0x06}));
    EXPECT_EQ(Bytes(bytes->begin() + 1718, bytes->begin() + 1722), (Bytes{0x02, 0x00, 0x50, 0x09}));
    // The model name sits 2 bytes into the first block, but at the very start of the second one.
    EXPECT_EQ(WideAt(bytes->data(), 6 + 2, 65), u"Z3820");
    EXPECT_EQ(WideAt(bytes->data(), 1722, 64), u"Z3820");
    Ini ini = Index();
    EXPECT_EQ(ini[kSection]["FILE3"], "Office");
    EXPECT_EQ(ini[kSection]["Entry"], "1,2,3,");
    EXPECT_EQ(ini[kSection]["numDefine"], "3");
    EXPECT_EQ(DriverSetting_NameChk(c_, u"Office"), 1);
    // Setting names are compared with case, unlike the model name inside a setting file.
    EXPECT_EQ(DriverSetting_NameChk(c_, u"office"), 0);
    // Without an access token the system directory holds the file.
    ZrSetAccessToken(FALSE);
    CreateDrvSettingFileName(c_, path, ZX_PATH);
    EXPECT_EQ(std::u16string(path), SystemDir() + u"\\ZR3820.B3");
    // The later path checks expect the profile folder again.
    ZrSetAccessToken(TRUE);

    Save(u"Home");
    EXPECT_EQ(Index()[kSection]["Entry"], "1,2,3,4,");
    Name(u"Office");
    DriverSetting_DEL(c_);
    ini = Index();
    // Deleting takes the number 3 out of Entry and lowers the count from 4 to 3.
    EXPECT_EQ(ini[kSection]["Entry"], "1,2,4,");
    EXPECT_EQ(ini[kSection]["numDefine"], "3");
    EXPECT_EQ(ini[kSection]["FILE3"], "Office");  // the key stays, as does the file
    EXPECT_TRUE(Exists(std::u16string(kFolder) + u"\\ZR3820.B3"));
    // The name check goes by the numbers in Entry: FILE3 still reads "Office", yet the name counts
    // as free.
    EXPECT_EQ(DriverSetting_NameChk(c_, u"Office"), 0);
    // A second delete of the same name finds no listed slot and changes nothing.
    DriverSetting_DEL(c_);
    EXPECT_EQ(Index()[kSection]["numDefine"], "3");
    // The freed number 3 is used again before 5 would be, but it is added at the end of Entry.
    Save(u"Travel");
    ini = Index();
    EXPECT_EQ(ini[kSection]["FILE3"], "Travel");
    EXPECT_EQ(ini[kSection]["Entry"], "1,2,4,3,");
    EXPECT_EQ(ini[kSection]["numDefine"], "4");
    CreateDrvSettingFileName(c_, path, ZX_PATH);
    EXPECT_EQ(std::u16string(path), std::u16string(kFolder) + u"\\ZR3820.B3");
    WCHAR names[DRVSETTING_SLOTS][DRVSETTING_NAME_CHARS];
    EXPECT_EQ(LoadDriverSettingIndex(c_, names), 4);
    // Rows follow Entry, not the slot numbers: with "1,2,4,3," row 2 is slot 4 and row 3 is slot
    // 3.
    EXPECT_EQ(std::u16string(names[2]), u"Home");
    EXPECT_EQ(std::u16string(names[3]), u"Travel");
    // The fixed entries are never deleted.
    Name(u"Untitled");
    DriverSetting_DEL(c_);
    EXPECT_EQ(Index()[kSection]["Entry"], "1,2,4,3,");
}

TEST_F(DrvSettingStore, FullListWarnsAndWritesNothing) {
    List();
    // Fourteen saves on top of the two fixed entries bring the list to 16, the point at which the
    // next one is refused.
    for (int i = 3; i <= 16; ++i) Save(W("S" + std::to_string(i)).c_str());
    Ini before = Index();
    EXPECT_EQ(before[kSection]["numDefine"], "16");
    // No message so far, so the single box found later belongs to the refused save.
    EXPECT_TRUE(ZrUserCallsOf("MessageBoxW").empty());
    // Save does not stop when ADD refuses, so File_Output also runs here with a name that has no
    // slot.
    Save(u"Extra");
    EXPECT_EQ(Index(), before);
    auto boxes = ZrUserCallsOf("MessageBoxW");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"No more settings can be saved.");
    // The mask leaves out other flag bits, such as those for the buttons.
    EXPECT_EQ(boxes[0].flags & MB_ICONWARNING, UINT_PTR(MB_ICONWARNING));
    // Nothing was written for the refused name either: no slot carries it.
    WCHAR path[ZX_PATH];
    CreateDrvSettingFileName(c_, path, ZX_PATH);
    EXPECT_EQ(std::u16string(path), std::u16string(kFolder) + u"\\");
}

TEST_F(DrvSettingStore, FileInputLoadsOrResets) {
    List();
    dm_.dm.dmCopies = 7;
    dm_.dmPrivate.DriverSettingPinfof = 1;
    Save(u"Office");
    // The selection counts from 0: model defaults, the unnamed entry, then Office.
    dm_.dmPrivate.DrvSettingSel = 2;
    // The work copies come back from the file.
    record_->UIDefWork.UDCopies = 1;
    EXPECT_EQ(DrvSetting_File_Input(c_, record_), 1);
    EXPECT_EQ(record_->UIDefWork.UDCopies, 7);
    EXPECT_EQ(DrvSetting_ChangeOK(c_), 1);

    std::u16string file = std::u16string(kFolder) + u"\\ZR3820.B3";
    Bytes good = *ReadBytes(file);
    auto resetCase = [&](const char* what, Bytes bytes) {
        WriteBytes(file, bytes);
        record_->UIDefWork.UDCopies = 7;
        EXPECT_EQ(DrvSetting_File_Input(c_, record_), 0) << what;
        // The model name lies before UDfitpage and keeps the record's own value, so the comparison
        // with the dummy defaults starts at UDfitpage and runs to the end of the structure.
        EXPECT_EQ(std::memcmp(&record_->UIDefWork.UDfitpage, &UIDefault_dummy().UDfitpage,
                              sizeof(UIDefault) - offsetof(UIDefault, UDfitpage)),
                  0)
            << what;
        EXPECT_EQ(std::u16string(record_->UIDefWork.ModelName), u"Z3820") << what;
        EXPECT_EQ(std::u16string(record_->InfoWork.ModelName), u"Z3820") << what;
        EXPECT_EQ(record_->InfoWork.dwPrinterType, PRINFOdefault_dummy.dwPrinterType) << what;
    };
    // A file of another model.
    Bytes other = good;
    // 1722 is where the second block's data begins, and with it the model name.
    PutWide(other, 1722, u"Z9999");
    resetCase("other model", other);
    // The model name compares without case.
    Bytes lower = good;
    PutWide(lower, 1722, u"z3820");
    WriteBytes(file, lower);
    EXPECT_EQ(DrvSetting_File_Input(c_, record_), 1);
    EXPECT_EQ(record_->UIDefWork.UDCopies, 7);
    // Blocks that reach past the file's 4106 bytes make it unreadable.
    Bytes longBlock = good;
    // Raises the second block's size from 0x0950 to 0x09FF = 2559, so it would end at 1722 + 2559
    // = 4281.
    longBlock[1720] = 0xFF;
    longBlock[1721] = 0x09;
    resetCase("block past the end", longBlock);
    Bytes manyBlocks = good;
    // The first two bytes are the block count. After two blocks the reader stands at 4106, the end
    // of the file, with no room for a third header.
    manyBlocks[0] = 3;
    resetCase("third header past the end", manyBlocks);
    // Missing file.
    DeleteFileW(file.c_str());
    record_->UIDefWork.UDCopies = 7;
    EXPECT_EQ(DrvSetting_File_Input(c_, record_), 0);
    EXPECT_EQ(record_->UIDefWork.UDCopies, UIDefault_dummy().UDCopies);
    // A short file changes nothing.
    WriteBytes(file, Bytes(good.begin(), good.begin() + 4000));
    record_->UIDefWork.UDCopies = 9;
    EXPECT_EQ(DrvSetting_File_Input(c_, record_), 1);
    EXPECT_EQ(record_->UIDefWork.UDCopies, 9);
}

TEST_F(DrvSettingStore, SnapshotTakesTheDevmode) {
    ZXPRIVATEDM& p = dm_.dmPrivate;
    dm_.dm.dmOrientation = 2;
    dm_.dm.dmCopies = 5;
    dm_.dm.dmScale = 90;
    dm_.dm.dmDuplex = 3;
    dm_.dm.dmTTOption = 2;
    dm_.dm.dmFields |= DM_SCALE;
    p.FitToFlags = 1;
    p.FitToPaper = 9;
    p.FreeWidth = 1000;
    p.FreeLength = 1500;
    p.CoverPrint = 1;
    p.CoverSource = 3;
    p.CoverThick = 1;
    p.DriverSettingPinfof = 1;
    p.PortDirection = 1;
    p.LandDirection = 0;
    p.PaperFlags = 0x2 | 0x4;
    p.JobType = 2;
    p.Collate = 1;
    p.JobOptions = 0x3;
    p.AutoTray = 1;
    p.Layout = 2;
    p.MultiPageIndex = 3;
    p.PageBorder = 1;
    p.Signature = 4;
    // The low half is for portrait and the high half for landscape, one bit each. The stored value
    // is the bit's number: 0x4 gives 2 and 0x8 gives 3.
    p.PageOrder = 0x4 | (0x8u << 16);
    p.LayoutFlags = 0x22;
    p.PosterSize = 3;
    p.PosterColumns = 2;
    p.PosterRows = 4;
    p.OverlapWidth = 10;
    p.RegistColor = 0x00FF00;
    p.PosterFlags = 0x4 | 0x1;
    p.ColorMode = 0;
    p.ColorSource = 0;
    p.BlackFinish = 0;
    p.BlackFinishCode = 3;
    p.FlagWord = 0x1 | 0x80 | 0x8000 | 0x200000;
    p.FontSubst = 1;
    p.WmFlags = 0x5;
    MyStrncpy(p.WmId, u"CONFIDENTIAL", 20);
    p.OverlayMode = 2;
    p.ColorAdjValue1 = 11;
    p.ColorAdjValue2 = 12;
    p.ImageLevel1 = 13;
    p.ImageLevel2 = 14;
    p.PrDensity = 4;
    DrvSetting_UiDataSet(c_, record_);
    // A reference into the record, so it also shows the result of the second snapshot below.
    const UIDefault& u = record_->UIDefWork;
    EXPECT_EQ(u.UDOrientation, 2);
    EXPECT_EQ(u.UDCopies, 5);
    EXPECT_EQ(u.UDdmScale, 90);
    EXPECT_EQ(u.UDdmDuplex, 3);
    EXPECT_EQ(u.UDOUTorBIT, 1);
    EXPECT_EQ(u.UDScaleField, 1);
    EXPECT_EQ(u.UDfitpage, 1);
    EXPECT_EQ(u.DefPaperID, 9);
    EXPECT_EQ(u.DefPaperWidth, 1000);
    EXPECT_EQ(u.DefPaperLength, 1500);
    EXPECT_EQ(u.UDCoverPrint, 1);
    EXPECT_EQ(u.UDSource_Cover, 3);
    EXPECT_EQ(u.UDCoverPrintThick, 1);
    EXPECT_EQ(u.UDDriverSetting_Pinfof, 1);
    EXPECT_EQ(u.UDPortDirect, 1);
    EXPECT_EQ(u.UDLandDirect, 1);
    EXPECT_EQ(u.UDLongEdge, 1);
    EXPECT_EQ(u.UDsizechk, 0);
    EXPECT_EQ(u.UDIntraySize, 1);
    EXPECT_EQ(u.UDwJobType, 2);
    EXPECT_EQ(u.UDfCollate, 1);
    EXPECT_EQ(u.UDdwJobTypeOption, 1);
    EXPECT_EQ(u.UDautotray, 1);
    EXPECT_EQ(u.UDdwFinishingMode, 2);
    EXPECT_EQ(u.UDmultipage, 3);
    EXPECT_EQ(u.UDdwPageBorder, 1);
    EXPECT_EQ(u.UDdwSignature, 4);
    EXPECT_EQ(u.UDmultiPort, 2);
    EXPECT_EQ(u.UDmultiLand, 3);
    EXPECT_EQ(u.UDRightToLeft, 1);
    EXPECT_EQ(u.UD2UP, 1);
    EXPECT_EQ(u.UDEnlarge, 3);
    EXPECT_EQ(u.UDCstmX, 2);
    EXPECT_EQ(u.UDCstmY, 4);
    EXPECT_EQ(u.UDOverlapWidth, 10);
    EXPECT_EQ(u.UDdwRegistColor, 0x00FF00u);
    EXPECT_EQ(u.UDRegistMarks, 1);
    EXPECT_EQ(u.UDOverlap, 0);
    EXPECT_EQ(u.UDDirectionPort, 0);
    EXPECT_EQ(u.UDDirectionAuto, 1);
    EXPECT_EQ(u.UDcolormode, 2);
    EXPECT_EQ(u.UDBlackFinish, 2);
    EXPECT_EQ(u.UDfDriverExpand, 1);
    EXPECT_EQ(u.UDTIFF, 1);
    EXPECT_EQ(u.UDSpoolEMF, 1);
    EXPECT_EQ(u.UDAlMatte, 1);
    EXPECT_EQ(u.UDRop_MultiColor, 0);
    EXPECT_EQ(u.UDAdjLine, 0);
    EXPECT_EQ(u.wBuiltin438, 0x5);
    EXPECT_EQ(std::u16string(u.szBuiltin440), u"CONFIDENTIAL");
    EXPECT_EQ(u.dwBuiltin600, 2u);
    EXPECT_EQ(u.wBuiltin606, 11);
    EXPECT_EQ(u.wBuiltin608, 12);
    EXPECT_EQ(u.wBuiltin610, 13);
    EXPECT_EQ(u.wBuiltin612, 14);
    EXPECT_EQ(u.UDPrDensity, 4);
    EXPECT_TRUE(record_->InfoWork.dwPrinterType & PRTYPE_FontSubstitution);
    EXPECT_EQ(std::u16string(u.ModelName), u"Z3820");
    // Order values that are not a single bit, and black-finish pairs outside the table, keep
    // the model's own entries.
    p.PageOrder = 0x3 | (0x0u << 16);
    p.BlackFinish = 1;
    p.BlackFinishCode = 3;
    p.ColorMode = 1;
    p.ColorSource = 2;
    DrvSetting_UiDataSet(c_, record_);
    // Equality with UIDef shows that the fields were refilled from the model and not left at 2 and
    // 3 from the first snapshot.
    EXPECT_EQ(u.UDmultiPort, record_->UIDef.UDmultiPort);
    EXPECT_EQ(u.UDmultiLand, record_->UIDef.UDmultiLand);
    EXPECT_EQ(u.UDBlackFinish, record_->UIDef.UDBlackFinish);
    EXPECT_EQ(u.UDcolormode, 0);
}

TEST_F(DrvSettingStore, CompareAfterSaveAndAfterAChange) {
    List();
    dm_.dmPrivate.DriverSettingPinfof = 1;
    // Black finish as the pages leave it: flag word high half 2 (plain black), 684 = 1, 814 = 0.
    dm_.dmPrivate.FlagWord = (dm_.dmPrivate.FlagWord & 0xFFFF) | 0x20000;
    MargeScreen_Black(&dm_.dmPrivate);
    Save(u"Office");
    dm_.dmPrivate.DrvSettingSel = 2;
    EXPECT_EQ(DrvSetting_UiDataCompare(c_), 0);
    // Each entry alters one setting to a value sure to differ: 3 - x swaps orientations 1 and 2,
    // and the XOR with 0x30000 turns the flag word's high half from 2 into 1.
    struct Change {
        const char* what;
        void (*apply)(ZXDEVMODE&);
    } changes[] = {
        {"copies", [](ZXDEVMODE& d) { d.dm.dmCopies = SHORT(d.dm.dmCopies + 1); }},
        {"halftone", [](ZXDEVMODE& d) { d.dmPrivate.Halftone = SHORT(d.dmPrivate.Halftone + 1); }},
        {"orientation", [](ZXDEVMODE& d) { d.dm.dmOrientation = SHORT(3 - d.dm.dmOrientation); }},
        {"paper", [](ZXDEVMODE& d) { d.dm.dmPaperSize = SHORT(d.dm.dmPaperSize == 9 ? 1 : 9); }},
        {"media", [](ZXDEVMODE& d) { d.dmPrivate.MediaTypes = WORD(d.dmPrivate.MediaTypes ^ 0x11); }},
        {"colour mode", [](ZXDEVMODE& d) { d.dmPrivate.ColorSource = SHORT(d.dmPrivate.ColorSource ? 0 : 3); }},
        {"black finish", [](ZXDEVMODE& d) { d.dmPrivate.FlagWord ^= 0x30000; }},
        {"layout", [](ZXDEVMODE& d) { d.dmPrivate.Layout = d.dmPrivate.Layout ? 0 : 2; }},
        {"duplex without a unit", [](ZXDEVMODE& d) { d.dm.dmDuplex = 2; }},
    };
    for (const Change& k : changes) {
        ZXDEVMODE saved = dm_;
        k.apply(dm_);
        EXPECT_EQ(DrvSetting_UiDataCompare(c_), 1) << k.what;
        // Restoring by assignment keeps the address that c_ points to. The second comparison shows
        // that the difference came from this one change.
        dm_ = saved;
        EXPECT_EQ(DrvSetting_UiDataCompare(c_), 0) << k.what;
    }
    // With a duplex unit the saved duplex counts; a saved booklet without one is compared as 0.
    dm_.dmPrivate.DeviceOption |= 0x08;
    EXPECT_EQ(DrvSetting_UiDataCompare(c_), 0);
    dm_.dm.dmDuplex = 2;
    EXPECT_EQ(DrvSetting_UiDataCompare(c_), 1);
    dm_.dm.dmDuplex = 1;
    dm_.dmPrivate.DeviceOption &= WORD(~0x08);
    // The saved side is edited in the work copy directly, without a file. Its 1 is taken as 0 and
    // so matches Layout 0, while a Layout of 1 in the devmode is not converted and differs.
    record_->UIDefWork.UDdwFinishingMode = 1;
    EXPECT_EQ(DrvSetting_UiDataCompare(c_), 0);
    dm_.dmPrivate.Layout = 1;
    EXPECT_EQ(DrvSetting_UiDataCompare(c_), 1);
    dm_.dmPrivate.Layout = 0;
    record_->UIDefWork.UDdwFinishingMode = 0;
    // Without paper information in the saved setting, the paper is not compared.
    record_->UIDefWork.UDDriverSetting_Pinfof = 0;
    dm_.dmPrivate.DriverSettingPinfof = 0;
    EXPECT_EQ(DrvSetting_ChangeOK(c_), 0);
    // The same change counted as a difference in the table above, while the paper flag was set.
    dm_.dm.dmOrientation = SHORT(3 - dm_.dm.dmOrientation);
    EXPECT_EQ(DrvSetting_UiDataCompare(c_), 0);
    // The unnamed entry is always different.
    dm_.dmPrivate.DrvSettingSel = 1;
    EXPECT_EQ(DrvSetting_UiDataCompare(c_), 1);
    EXPECT_EQ(DrvSetting_ChangeOK(c_), 0);
    dm_.dmPrivate.DrvSettingSel = 0;
    EXPECT_EQ(DrvSetting_ChangeOK(c_), 1);
}

}  // namespace
}  // namespace zr::test
