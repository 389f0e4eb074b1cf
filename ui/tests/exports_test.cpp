// The library as the spooler loads it: exactly the entries built so far are visible, the
// entry point is ordinal 20, and loading attaches once.
#include <cstdio>
#include <set>

#include "uifixture.h"

namespace zr::test {
namespace {

// Every export of the finished library; the ones not built yet are marked and must not show.
struct ExportName {
    const char* name;
    bool built;
};
constexpr ExportName kExports[] = {
    {"ZX_DllInitialize", true},       {"StrGetItemInt", true},        {"DrvDocumentPropertySheets", true},
    {"DrvConvertDevMode", true},      {"DrvDevicePropertySheets", false}, {"DrvDriverEvent", true},
    {"DrvDeviceCapabilities", true},  {"DrvQueryJobAttributes", true}, {"DrvPrinterEvent", true},
    {"DevQueryPrintEx", true},        {"DrvUpgradePrinter", true},    {"DrvDocumentEvent", true},
    {"MemBmpWndProc", false},         {"RgnSelectWndProc", false},    {"WatermarkProc", false},
    {"LayoutPreviewProc", false},     {"FontDlgProc", false},         {"SetupDlgProc", false},
    {"JobOptionDlgProc", false},      {"ImageDlgProc", false},        {"AdvancedDlgProc", false},
    {"WatermarkDlg", false},          {"DetailWatermarkDlg", false},  {"DialogDm_POSCustom", false},
    {"OverlayDlgProc", false},        {"OverlayDefineDlgProc", false},
};

std::set<std::string> DefinedSymbols(const std::string& file) {
    std::set<std::string> out;
    FILE* p = popen(("nm -D --defined-only " + file).c_str(), "r");
    if (!p) return out;
    char line[512];
    while (fgets(line, sizeof line, p)) {
        std::string l = line;
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
        out.insert(l.substr(l.rfind(' ') + 1));
    }
    pclose(p);
    return out;
}

TEST(UiExports, ExactlyTheEntriesBuiltSoFar) {
    static_assert(std::size(kExports) == 26);
    std::set<std::string> expected;
    for (const auto& e : kExports)
        if (e.built) expected.insert(e.name);
    EXPECT_EQ(DefinedSymbols(BinDir() + "/ZRVA_UI.so"), expected);
}

class UiLoad : public UiTest {};

TEST_F(UiLoad, OrdinalTwentyIsTheEntryPoint) {
    Load();
    FARPROC byName = GetProcAddress(module_, "ZX_DllInitialize");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(20)), byName);
    for (const auto& e : kExports)
        EXPECT_EQ(GetProcAddress(module_, e.name) != nullptr, e.built) << e.name;
}

// The attach reads the user papers once; a later load of the pinned library neither runs it
// again nor unloads it in between.
TEST_F(UiLoad, AttachRunsOnceAndTheLibraryStays) {
    WriteText(WindowsDir() + u"\\ZRVA.ini",
              "[UserDefPaper]\r\nnumDefine=1\r\nPaperEntry=276,\r\nPaper276=Slip,1500,2500,0,0\r\n");
    Load();
    auto caps = Entry<DeviceCapsFn>("DrvDeviceCapabilities");
    HANDLE h = Open(u"Z3820");
    const DWORD first = caps(h, const_cast<LPWSTR>(u"Z3820"), DC_PAPERS, nullptr, nullptr);
    FreeLibrary(module_);
    module_ = nullptr;
    EXPECT_NE(GetModuleHandleW(DriverFile(u"ZRVA_UI.DLL").c_str()), nullptr);
    WriteText(WindowsDir() + u"\\ZRVA.ini", "[UserDefPaper]\r\nnumDefine=0\r\n");
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, u"ZRVA.ini");
    Load();
    caps = Entry<DeviceCapsFn>("DrvDeviceCapabilities");
    EXPECT_EQ(caps(h, const_cast<LPWSTR>(u"Z3820"), DC_PAPERS, nullptr, nullptr), first);
}

}  // namespace
}  // namespace zr::test
