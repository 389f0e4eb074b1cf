// Parsers for the items of model INI values (number lists, quoted strings with escapes, Yes/No
// flags, capability mnemonics) and the priority rule of the model INI files: the custom model
// INI over the model INI over the built-in value.
//
// A parser reads one item at the cursor and leaves the cursor on the character that ended it:
// the separator, or the end of the value (a ';' ends the whole value and is overwritten with a
// terminating zero). The caller steps past the separator before the next item.
#pragma once

#include "zr/model/flavour.h"
#include "zrwin.h"

constexpr int ZX_ITEMBUF = 1024;  // the readers' shared work buffer pBuff, in characters

UINT GetItemUINT(LPWSTR& cursor, WCHAR separator);
inline UINT GetItemULONG(LPWSTR& cursor, WCHAR separator) { return GetItemUINT(cursor, separator); }
INT GetItemINT(LPWSTR& cursor, WCHAR separator);
LPWSTR GetItemStr(LPWSTR& cursor, WCHAR separator);
// 0 for No, 1 for Yes, 2 for anything else.
INT StringCheck(LPWSTR& cursor);
DWORD GetPaperTypeItemStr(LPWSTR& cursor, WCHAR separator);
WORD GetFinisherItemStr(LPWSTR& cursor, WCHAR separator);
// The printer-type word from section PRINTERINFO of the two INI files.
DWORD GetPrtypeItemStr(LPCWSTR customIni, LPCWSTR modelIni);

// Priority rule helpers. Paths may be empty or name missing files: the built-in value remains.
INT ZXGetPriorityInt(LPCWSTR section, LPCWSTR key, INT builtin, LPCWSTR modelIni, LPCWSTR customIni);
// The custom INI's string when it has the key, else the model INI's with the built-in default.
// size in characters. Returns the number of characters.
DWORD ZXGetPriorityString(LPCWSTR section, LPCWSTR key, LPCWSTR builtin, LPWSTR out, DWORD size,
                          LPCWSTR modelIni, LPCWSTR customIni);
// The string of the key from one INI when the file has the key; FALSE (out empty) otherwise.
BOOL ZXGetKeyString(LPCWSTR section, LPCWSTR key, LPWSTR out, DWORD size, LPCWSTR ini);

// Reads a number list with GetItemUINT into out (at most max entries); returns the count.
int ZXReadUIntList(LPWSTR text, DWORD* out, int max);
