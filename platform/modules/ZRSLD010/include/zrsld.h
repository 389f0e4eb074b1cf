// The outside string and dialog loader: per-language message libraries, their strings and
// dialog templates, and texts for printer status codes.
#pragma once

#include "zr/user.h"
#include "zrwin.h"

#if defined(ZRSLD_BUILD)
#define ZRSLD_API extern "C" __attribute__((visibility("default")))
#else
#define ZRSLD_API extern "C"
#endif

// pattern holds one %s for the language suffix ("ZRS01%s.DLL"); the library of the user's
// language (falling back to English), or 0.
ZRSLD_API HMODULE ZrLoadLanguageDLL(LPCSTR pattern);
// The string (cch characters with the terminator at most); empty and 0 when missing.
ZRSLD_API int ZrLoadString(HMODULE library, UINT id, LPWSTR buffer, int cch);
ZRSLD_API void ZrFreeLanguageDLL(HMODULE library);
// A modeless dialog from the library's template, or 0.
ZRSLD_API HWND ZrLanguageCreateDialog(HINSTANCE instance, HMODULE library, UINT dialogId, HWND parent, DLGPROC proc);
// Texts for a printer status code; both give the number of characters (0: no text).
ZRSLD_API int LoadPrinterStatusString(DWORD code, LPWSTR buffer, int cch);
ZRSLD_API int LoadPrinterDetailStatusString(DWORD code, LPWSTR buffer, int cch);
// -1 when the loader has no text for the code, else its level.
ZRSLD_API LONG GetPrinterStatusLevel(DWORD code);
