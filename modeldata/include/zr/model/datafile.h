// The data index file beside the driver library, which names the model data files and the
// companion files, folders and registry keys of the package by driver file code.
#pragma once

#include "zr/model/flavour.h"
#include "zrwin.h"

constexpr int ZX_PATH = 260;         // path buffers of the library
constexpr int ZX_MODULE_PATH = 512;  // module path buffer of GetDriverUseFileName

// The section that holds fallbacks for every driver file code.
inline constexpr WCHAR szGeneralSection[] = u"General";

// The module whose directory holds the data index file (the deliverable passes its own handle
// when it is attached; the kernel-mode renderer passes the driver path instead).
void ZXSetModelModule(HMODULE hModule);
void ZXSetDriverPath(LPCWSTR driverPath);

// The value of key in section of the data index file, behind the driver directory when
// withDir is non-zero. Returns the number of characters read (0: key missing).
INT ZXGetDataFileName(LPCWSTR section, LPCWSTR key, LPWSTR out, BOOL withDir);
INT GetCommonDLLFileName(LPWSTR out, BOOL withDir);
INT GetCommonIniFileName(LPWSTR out, BOOL withDir);
INT GetShimukeIniFileName(LPWSTR out, BOOL withDir);
INT GetModelIniFileName(LPCWSTR modelName, LPWSTR out, BOOL withDir);
INT GetModelIniFileName04(LPCWSTR modelName, LPWSTR out, BOOL withDir);
// Ver of section VERSION of the common, destination, model and custom model INI (0 absent).
void GetInitDataFileVersion(LPCWSTR modelName, SHORT versions[4]);

// The key of a driver file code, or null for an unknown code.
LPCWSTR DriverFileKey(INT code);
// Looks the code's key up in section (the model name), then in General. size in characters.
INT GetDriverUseFileName(INT code, HMODULE hModule, LPCWSTR section, LPWSTR out, INT size);
// The data file of the printer's driver; empty when the driver cannot be read.
void GETDATAFILENAME(HANDLE hPrinter, LPWSTR out);
