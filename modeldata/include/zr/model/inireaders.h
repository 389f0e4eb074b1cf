// Readers that fill a model record and the common paper table from the model INI files.
// They run when a cache is rebuilt, in the printer interface.
#pragma once

#include "zr/model/modelrecord.h"
#include "zr/model/tables.h"

void PrinterInfo_Read(PInfo* info, LPCWSTR modelName, LPCWSTR modelIni, LPCWSTR customIni);
int PaperOrder_Read(DWORD* order, LPCWSTR modelIni, LPCWSTR customIni);
int PaperOrder_inch_Read(DWORD* order, LPCWSTR modelIni, LPCWSTR customIni);
int PaperOrder_mm_Read(DWORD* order, LPCWSTR modelIni, LPCWSTR customIni);
int SourceOrder_Read(DWORD* order, LPCWSTR modelIni, LPCWSTR customIni);
int PaperTypeOrder_Read(DWORD* order, LPCWSTR modelIni, LPCWSTR customIni);
int MediatypeOrder_Read(DWORD* order, LPCWSTR modelIni, LPCWSTR customIni);

int AllPaperinfo_Read(PAPERINFO* table, LPCWSTR commonIni);
int Mediatypetbl_Read(UDDetailTBL* record, LPCWSTR modelIni, LPCWSTR customIni);
void PaperSourceType_Read(UDDetailTBL* record, LPCWSTR modelIni, LPCWSTR customIni);
void GetFreeinfoTBL(UDDetailTBL* record, LPCWSTR modelIni, LPCWSTR customIni);
void GetDefaultTTFSubstTBL(UDDetailTBL* record, LPCWSTR modelIni);

// Fills record->UIDef from one INI over the given defaults (customPass 0 for the model INI over
// UIDefault_dummy, 1 for the custom model INI over the first pass's result).
void UIDefaultData_Read(UDDetailTBL* record, LPCWSTR modelName, LPCWSTR ini, const UIDefault* defaults,
                        INT customPass);
