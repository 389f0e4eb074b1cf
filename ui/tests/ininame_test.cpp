// The settings INI name comes from the library's own file name: loaded as AB.DLL it reads its
// user papers from AB.D.ini, not ZRVA.ini. (A process of its own: the library pins itself at its first load.)
#include <filesystem>

#include "uifixture.h"

namespace zr::test {
namespace {

class UiIniName : public UiTest {};

TEST_F(UiIniName, LibraryNamedABReadsABDotDIni) {
    namespace fs = std::filesystem;
    const fs::path dir = RealPath(DriverDir());
    fs::create_symlink(fs::path(BinDir()) / "ZRVA_UI.so", dir / "AB.so");
    fs::create_symlink(fs::path(BinDir()) / "ZRVA_UI.res", dir / "AB.res");
    // The data index file takes its name from the library's the same way.
    fs::copy_file(dir / "ZRVA.DAT", dir / "AB.D.DAT");
    const std::string paper = "[UserDefPaper]\r\nnumDefine=1\r\nPaperEntry=276,\r\nPaper276=Slip,1500,2500,0,0\r\n";
    WriteText(WindowsDir() + u"\\AB.D.ini", paper);
    WriteText(WindowsDir() + u"\\ZRVA.ini", "[UserDefPaper]\r\nnumDefine=0\r\n");
    module_ = LoadLibraryW(DriverFile(u"AB.DLL").c_str());
    ASSERT_NE(module_, nullptr);
    auto caps = Entry<DeviceCapsFn>("DrvDeviceCapabilities");
    ASSERT_NE(caps, nullptr);
    HANDLE h = Open(u"Z3820");
    EXPECT_EQ(caps(h, const_cast<LPWSTR>(u"Z3820"), DC_PAPERS, nullptr, nullptr), 19u);
}

}  // namespace
}  // namespace zr::test
