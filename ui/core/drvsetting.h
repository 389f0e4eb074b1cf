// The driver-setting store: named snapshots of the DEVMODE per user and model, each in a file of
// the user's data folder and listed in an index section of the settings INI file.
#pragma once

#include "sheetcontext.h"

constexpr int DRVSETTING_SLOTS = 16;
constexpr int DRVSETTING_NAME_CHARS = 32;
constexpr DWORD DRVSETTING_FILE_SIZE = 4106;

// The index section ("<profile folder>, <model INI base>, Driver Setting File"); section holds
// ZX_PATH characters, modelBase (when given) ZX_PATH characters.
void CreateDrvSettingSectionName(SHEETCONTEXT* context, LPWSTR section, LPWSTR modelBase);
// The file of the selected entry (the name at private 898); only the directory when no listed
// slot carries that name. The data folder is created when missing.
void CreateDrvSettingFileName(SHEETCONTEXT* context, LPWSTR path, INT size);
// Reads the selected entry's file into the record's work copies: 1 when loaded or left as they
// were, 0 when they were reset to the built-in tables of the model name.
INT DrvSetting_File_Input(SHEETCONTEXT* context, UDDetailTBL* record);
// Writes the work copies to the selected entry's file.
void DrvSetting_File_Output(SHEETCONTEXT* context, UDDetailTBL* record);
// Takes the snapshot of the current DEVMODE into the record's work copies.
void DrvSetting_UiDataSet(SHEETCONTEXT* context, UDDetailTBL* record);
// Non-zero when the current DEVMODE differs from the selected entry.
INT DrvSetting_UiDataCompare(SHEETCONTEXT* context);
// 1 when the selected entry may drive the pages' defaults (entry 0, or a saved entry with paper
// information), else 0.
INT DrvSetting_ChangeOK(SHEETCONTEXT* context);
// 1 when a listed slot carries the name (case-sensitive).
INT DriverSetting_NameChk(SHEETCONTEXT* context, LPCWSTR name);
// Adds the name at private 898 to the index in the lowest free slot; without one, shows the
// warning of a full list and writes nothing.
void DriverSetting_ADD(SHEETCONTEXT* context);
// Removes the listed slot of the name at private 898 from the index (never slots 1 and 2).
void DriverSetting_DEL(SHEETCONTEXT* context);
// The index half of filling the setting list: creates the section on first use, stores the
// number of entries at private 962 (a selection outside the list becomes 0) and gives the
// entries' names in list order. Returns the number of names.
INT LoadDriverSettingIndex(SHEETCONTEXT* context, WCHAR names[DRVSETTING_SLOTS][DRVSETTING_NAME_CHARS]);
