// The data index file: <driver directory>\<first four characters of the library name>.DAT.
#include <array>

#include "profileio.h"
#include "zr/model/datafile.h"
#include "zr/model/modelrecord.h"

using namespace zr::model;

namespace {
// Finds the data index file beside the driver library and looks up other file names in it by
// section and key. A lookup runs from L_LibraryPath through L_DataIndexOf to a profile read, and
// the thin getters below only choose the section and key. The module handle and the driver path
// are shared state set by ZXSetModelModule and ZXSetDriverPath, which must run before the lookups
// that depend on them. GetDriverUseFileName takes its module from the caller instead and maps a
// numeric code to a key.
HMODULE g_hModelModule = nullptr;
// The one source of the library path in kernel mode, where the module handle is not consulted.
WCHAR g_szDriverPath[ZX_PATH] = {};

struct DriverFileCode {
    INT code;
    const char16_t* key;
};
// The codes have gaps and are searched for by value, so the position of a row does not matter but
// its code must stay unique.
constexpr auto kDriverFileCodes = std::to_array<DriverFileCode>({
    {1, u"VersionINFFile"},
    {2, u"CommonVerInfDLL"},
    {11, u"StringResDLL"},
    {12, u"DialogResDLL"},
    {21, u"NetworkExtensionFile"},
    {22, u"JobAccountingFile"},
    {23, u"TMVLoadFile"},
    {24, u"TMVExeFile"},
    {25, u"TMVService"},
    {26, u"TMVDisplay"},
    {27, u"RegKey_TMV"},
    {31, u"ColorModuleCommonFile"},
    {32, u"ColorModuleUserModeFile"},
    {33, u"ColorModuleKernelModeFile"},
    {34, u"TMVModuleFile"},
    {35, u"TMVDataTableFile"},
    {36, u"JBIG_W9x"},
    {37, u"JBIG_NT4"},
    {38, u"JBIG_W2k"},
    {39, u"ColorModuleCacheFile"},
    {40, u"PrintProcessor_V0"},
    {41, u"PrintProcessor_V2"},
    {42, u"PrintProcessor_V3"},
    {49, u"CCMFile"},
    {50, u"DataFolder"},
    {51, u"Help File"},
    {52, u"ZXSPOOL.DLL"},
    {53, u"ZXPRINT.INI"},
    {70, u"UserDefineInfo"},
    {71, u"UserDefPaperInfo"},
    {72, u"WatermarkInfo"},
    {73, u"WatermarkDir"},
    {74, u"MediatypeInfo"},
    {75, u"CustomPrinterInfo"},
    {90, u"UsermodeDriverName"},
    {101, u"OptionInf_Tray"},
    {110, u"OptionInf_Duplex"},
    {111, u"OptionInf_HD"},
    {112, u"OptionInf_Finisher"},
    {120, u"OptionInf_RAM"},
    {121, u"OptionInf_Flash"},
    {130, u"RegKey_Swatch"},
    {131, u"SwatchFile"},
});

// Splits a library path into its directory (with the trailing backslash) and the name of the
// data index file beside it.
void L_DataIndexOf(LPCWSTR libraryPath, LPWSTR dir, size_t dirSize, LPWSTR datPath, size_t datSize) {
    // For "C:\drv\ABCDEF.DLL" dir becomes "C:\drv\", base "ABCD" and datPath "C:\drv\ABCD.DAT".
    size_t n = ZXStrLen(libraryPath);
    size_t cut = 0;  // characters of the directory part
    for (size_t i = 0; i < n; ++i) {
        if (libraryPath[i] == u'\\') cut = i + 1;
    }
    if (cut >= dirSize) cut = dirSize - 1;
    for (size_t i = 0; i < cut; ++i) dir[i] = libraryPath[i];
    dir[cut] = 0;
    // Five zeroed characters leave a terminator after four. A dot is copied like any other
    // character, so "AB.DLL" gives "AB.D" and then "AB.D.DAT".
    WCHAR base[5] = {};
    for (size_t i = 0; i < 4 && libraryPath[cut + i]; ++i) base[i] = libraryPath[cut + i];
    ZXCopyString(datPath, dir, datSize);
    ZXAppendString(datPath, base, datSize);
    ZXAppendString(datPath, u".DAT", datSize);
}

// The path of the library whose directory holds the data files.
void L_LibraryPath(LPWSTR path, DWORD size) {
    path[0] = 0;
    if constexpr (kKernelMode) {
        ZXCopyString(path, g_szDriverPath, size);
        return;
    }
    DWORD n = g_hModelModule ? GetModuleFileNameW(g_hModelModule, path, size) : 0;
    // A result equal to size means that the module path was cut off, so it is treated like a
    // failure.
    if (n == 0 || n >= size) {
        UINT m = GetSystemDirectoryW(path, size);
        if (m == 0 || m >= size) path[0] = 0;
        // Without the trailing backslash L_DataIndexOf would take the last directory for the
        // library name. With it the whole system directory is kept and the name part is empty.
        ZXAppendString(path, u"\\", size);
    }
}
}  // namespace

// Stores the handle without taking a reference, so the module must stay loaded while lookups run.
void ZXSetModelModule(HMODULE hModule) { g_hModelModule = hModule; }
void ZXSetDriverPath(LPCWSTR driverPath) { ZXCopyString(g_szDriverPath, driverPath); }

// Returns the length of the name read. With withDir set, out holds the directory even when nothing
// was found, so callers must test the result and not the string.
INT ZXGetDataFileName(LPCWSTR section, LPCWSTR key, LPWSTR out, BOOL withDir) {
    WCHAR lib[ZX_PATH], dir[ZX_PATH], dat[ZX_PATH], value[ZX_PATH];
    L_LibraryPath(lib, ZX_PATH);
    L_DataIndexOf(lib, dir, ZX_PATH, dat, ZX_PATH);
    // A missing section name must not turn the read into a listing of the sections.
    DWORD n = (section && key) ? ZXProfileString(section, key, u"", value, ZX_PATH, dat) : (value[0] = 0, 0u);
    out[0] = 0;
    if (withDir) ZXCopyString(out, dir, ZX_PATH);
    ZXAppendString(out, value, ZX_PATH);
    return INT(n);
}

INT GetCommonDLLFileName(LPWSTR out, BOOL withDir) { return ZXGetDataFileName(u"Common", u"InitDataFile1", out, withDir); }
INT GetCommonIniFileName(LPWSTR out, BOOL withDir) { return ZXGetDataFileName(u"Common", u"InitDataFile2", out, withDir); }
INT GetShimukeIniFileName(LPWSTR out, BOOL withDir) { return ZXGetDataFileName(u"Common", u"InitDataFile3", out, withDir); }
INT GetModelIniFileName(LPCWSTR modelName, LPWSTR out, BOOL withDir) {
    return ZXGetDataFileName(modelName, u"DefaultFile", out, withDir);
}
INT GetModelIniFileName04(LPCWSTR modelName, LPWSTR out, BOOL withDir) {
    return ZXGetDataFileName(modelName, u"CustomFile", out, withDir);
}

// A version is 0 when the index does not name the file or the file has no Ver entry.
void GetInitDataFileVersion(LPCWSTR modelName, SHORT versions[4]) {
    WCHAR path[ZX_PATH];
    INT found[4] = {GetCommonIniFileName(path, TRUE), 0, 0, 0};
    // The same path buffer serves all four files, so the version must be read before the next name
    // is fetched.
    versions[0] = found[0] ? SHORT(ZXProfileInt(u"VERSION", u"Ver", 0, path)) : 0;
    found[1] = GetShimukeIniFileName(path, TRUE);
    versions[1] = found[1] ? SHORT(ZXProfileInt(u"VERSION", u"Ver", 0, path)) : 0;
    found[2] = GetModelIniFileName(modelName, path, TRUE);
    versions[2] = found[2] ? SHORT(ZXProfileInt(u"VERSION", u"Ver", 0, path)) : 0;
    found[3] = GetModelIniFileName04(modelName, path, TRUE);
    versions[3] = found[3] ? SHORT(ZXProfileInt(u"VERSION", u"Ver", 0, path)) : 0;
}

// Returns a static string, or null for a code not in the table, such as 3.
LPCWSTR DriverFileKey(INT code) {
    for (const auto& c : kDriverFileCodes) {
        if (c.code == code) return c.key;
    }
    return nullptr;
}

// Returns the number of characters stored; out is emptied first, so an unknown code leaves an
// empty string.
INT GetDriverUseFileName(INT code, HMODULE hModule, LPCWSTR section, LPWSTR out, INT size) {
    if (!out || size <= 0) return 0;
    out[0] = 0;
    LPCWSTR key = DriverFileKey(code);
    if (!key) return 0;
    WCHAR lib[ZX_MODULE_PATH], dir[ZX_MODULE_PATH], dat[ZX_MODULE_PATH];
    DWORD n = hModule ? GetModuleFileNameW(hModule, lib, ZX_MODULE_PATH) : 0;
    if (n == 0 || n >= DWORD(ZX_MODULE_PATH)) {
        // In user mode the caller's module is the only source and its failure ends the call;
        // kernel mode can use the stored driver path, if one was set.
        if (!kKernelMode || !g_szDriverPath[0]) return 0;
        ZXCopyString(lib, g_szDriverPath, ZX_MODULE_PATH);
    }
    L_DataIndexOf(lib, dir, ZX_MODULE_PATH, dat, ZX_MODULE_PATH);
    DWORD got = 0;
    if (section && *section) got = ZXProfileString(section, key, u"", out, DWORD(size), dat);
    // Falls back to the general section when the specific one gave nothing. The comparison avoids
    // reading the same section twice, and a null section comes straight here.
    if (got == 0 && !(section && ZXlstrcmpi(section, szGeneralSection) == 0)) {
        got = ZXProfileString(szGeneralSection, key, u"", out, DWORD(size), dat);
    }
    return INT(got);
}
