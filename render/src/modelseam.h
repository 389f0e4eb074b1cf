// What the renderer takes from the model data library, in one place: loading a model, merging
// a DEVMODE into its defaults, the resolution option, the mono dither table and the form of a
// paper.
#pragma once

#include "pdev.h"

BOOL RdLoadModel(LPCWSTR modelName);
void RdMergeEnvironment(ZXDEVMODE* current, const DEVMODEW* input);
INT RdGetInternalResOption(const PInfo* info, INT quality, INT flag);

// Mono dither table record: 16-bit width, 16-bit height, a 256-byte tone curve, thresholds.
struct DITHERTABLE {
    WORD width;
    WORD height;
    BYTE curve[256];
    BYTE thresholds[1];  // width x height
};
const DITHERTABLE* RdGetDitherTable(LPCWSTR modelName, INT dpi, INT resOption, INT dizaling);

BOOL RdGetFormData(LPCWSTR modelName, const PInfo* info, INT paperID, FORMRECORD* form, FORMEXTRA* extra);
