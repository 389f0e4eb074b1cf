// The TrueType substitution table: kept in the settings INI file, loaded into a sheet context's
// substitution list and completed with the model's default substitutions.
#pragma once

#include "sheetcontext.h"

// Rebuilds the context's list from the INI section of its model and the device font table's
// defaults: 0, or 1 when memory runs out.
INT WMK_FetchTTFontSub(SHEETCONTEXT* context);
// Rewrites the section from the list.
void WMK_SaveTTFontSub(SHEETCONTEXT* context);
// Frees the list's items.
void WMK_CleanupTTFontSubTbl(SHEETCONTEXT* context);
// The section name for a printer-type word (text of the library's own strings).
void TTFontSubSection(DWORD printerType, LPWSTR out, INT size);
