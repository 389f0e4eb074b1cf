// Process-wide values of the printer interface and the start-up helpers every entry uses.
#pragma once

#include "zrwin.h"

#define ZX_EXPORT extern "C" __attribute__((visibility("default")))

constexpr int ZX_INI_NAME_CHARS = 20;
constexpr int ZX_HELP_CHARS = 256;
constexpr int ZX_LIBNAME_CHARS = 40;

extern HINSTANCE ghInst;
extern HINSTANCE hInstLung;
extern HINSTANCE hInstBmpRes;
extern HINSTANCE ghInst_web;
extern WCHAR gszHelpFile[ZX_HELP_CHARS];
extern WCHAR szZXIniFileName[ZX_INI_NAME_CHARS];
extern WCHAR szUdefPaperProf[ZX_INI_NAME_CHARS];

ZX_EXPORT BOOL ZX_DllInitialize(HINSTANCE module, DWORD reason, LPVOID reserved);

// The settings INI name of a module path: the (at most) four characters after its last
// backslash, then ".ini". out holds ZX_INI_NAME_CHARS characters.
void ZXIniNameFromPath(LPCWSTR modulePath, LPWSTR out);

// Builds the user-defined paper table from [UserDefPaper] of the settings INI file and puts it
// in place of the one the process holds (when the new one can be built).
void LoadUserDefPaperTable();

// Copies at most count - 1 characters and always ends the destination within count characters;
// null (nothing written) without a source; nothing written with count 0.
LPWSTR MyStrncpy(LPWSTR destination, LPCWSTR source, INT count);

// A module handle that stands for a loaded library (as the platform's 32-bit handles did).
inline bool ZXIsLibrary(HINSTANCE h) { return reinterpret_cast<ULONG_PTR>(h) >= 32; }
