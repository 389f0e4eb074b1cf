// Binding of the two per-language resource libraries (strings, dialogs and pictures) and the
// help file of a model. The handles are the caller's: it frees them with FreeLanguageLibraries.
#pragma once

#include "zrwin.h"

struct LANGLIBS {
    HINSTANCE strings;
    HINSTANCE resources;
};

// Binds the libraries for the model; with a help buffer (ZX_HELP_CHARS) the help file too,
// found for the printer when the data index names none. resources is null when neither name
// loads; strings likewise.
void BindLanguageLibraries(LPCWSTR modelName, LANGLIBS* out, LPWSTR helpFile, HANDLE hPrinter);
// Only the string library.
HINSTANCE BindStringLibrary(LPCWSTR modelName);
void FreeLanguageLibraries(LANGLIBS* libs);
void FreeStringLibrary(HINSTANCE strings);

// The library's own directory (with its last backslash); 0 when the module path is unknown.
INT ZXModuleDirectory(LPWSTR out, INT size);
// Directory + a driver file name, as a load path: the name must be a plain file name (no
// folder, drive or parent reference) and the whole path must fit size characters.
BOOL ZXFileInDirectory(LPCWSTR directory, LPCWSTR name, LPWSTR out, INT size);
// The text of a driver file code for the model when it has at most size - 1 characters, else
// the default.
void ZXDriverFileText(INT code, LPCWSTR modelName, LPCWSTR defaultName, LPWSTR out, INT size);
// The same for a name that becomes part of a load path: only a plain file name is taken.
void ZXDriverFileName(INT code, LPCWSTR modelName, LPCWSTR defaultName, LPWSTR out, INT size);
