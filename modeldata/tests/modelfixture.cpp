/*
 * Prepares a driver directory with the sample data, loads the model library from it and registers
 * both with the model code. BuildModel relies on that setup when it finds the INI files and fills
 * a table record from them. TearDown releases the process-wide tables and the library, so the next
 * test starts without them.
 */
#include "modelfixture.h"

#include <fstream>
#include <iterator>

#include "zr/model/userpaper.h"

namespace zr::test {

void ModelTest::SetUp() {
    RootTest::SetUp();
    ZrResetMachine();
    CopyFolder(SourceDir() + "/data/Z3820", DriverDir());
    LinkModule("ZRVA_MDT.so", DriverDir());
    module_ = LoadLibraryW(DriverFile(u"ZRVA_MDT.DLL").c_str());
    ASSERT_NE(module_, nullptr);
    ZXSetModelModule(module_);
    ZXSetDriverPath(DriverFile(u"ZRVA_KM.DLL").c_str());
    numPaper = PAPER_ROWS;
}

void ModelTest::TearDown() {
    FreeUDDetailTBL();
    if (hUDPInfo) GlobalFree(hUDPInfo);
    // The handle is global, so a stale value would be freed again by the next TearDown.
    hUDPInfo = nullptr;
    // Unregistered before FreeLibrary, so that no handle to an unloaded library stays registered.
    ZXSetModelModule(nullptr);
    if (module_) FreeLibrary(module_);
    RootTest::TearDown();
}

UDDetailTBL* ModelTest::BuildModel(const std::u16string& model) {
    WCHAR common[ZX_PATH], ini[ZX_PATH], custom[ZX_PATH];
    if (!GetModelIniFileName(model.c_str(), ini, TRUE)) return nullptr;
    // This INI is optional: without it the path is empty, and the readers below are still called.
    if (!GetModelIniFileName04(model.c_str(), custom, TRUE)) custom[0] = 0;
    GetCommonIniFileName(common, TRUE);
    AllPaperinfo_Read(Paperinfo, common);
    UDDetailTBL* rec = GetUDDetailTBL(model.c_str());
    if (!rec) rec = AddUDDetailTBL();
    if (!rec) return nullptr;
    PrinterInfo_Read(&rec->Info, model.c_str(), ini, custom);
    UIDefaultData_Read(rec, model.c_str(), ini, &UIDefault_dummy(), 0);
    // Must come second: it is handed the UIDef that the first pass has just filled, where that
    // pass got the dummy.
    UIDefaultData_Read(rec, model.c_str(), custom, &rec->UIDef, 1);
    GetDefaultTTFSubstTBL(rec, ini);
    GetFreeinfoTBL(rec, ini, custom);
    PaperSourceType_Read(rec, ini, custom);
    Mediatypetbl_Read(rec, ini, custom);
    rec->Loaded = 1;
    return rec;
}

bool ModelTest::InstallResource(const std::string& res) {
    std::ifstream in(BinDir() + "/" + res, std::ios::binary);
    if (!in) return false;
    Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WriteBytes(DriverFile(W(res)), b);
    return true;
}

std::u16string WideAt(const void* base, size_t offset, size_t chars) {
    std::u16string s;
    for (size_t i = 0; i < chars; ++i) {
        char16_t c = At<char16_t>(base, offset + 2 * i);
        if (!c) break;
        s += c;
    }
    return s;
}

}  // namespace zr::test
