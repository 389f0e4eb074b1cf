// Merge of an incoming DEVMODE into a model's default ZXDEVMODE, and the conversions between
// DEVMODE sizes and versions that the spooler asks for.
//
// The incoming record is outside input: public fields beyond its dmSize read as zero, and its
// private part is used only when it is a whole record of this driver for the same model.
#pragma once

#include "zr/model/devmode.h"
#include "zr/printui.h"  // CDM_* modes

// Updates current (the model's defaults, with the model name at private offset 600) from
// input. Returns 1. input may be null (then only the checks run).
INT MergeEnvironment(ZXDEVMODE* current, const DEVMODEW* input);

// 0 for no record; 0x0320 for dmSize 188, 0x0400 for 212, 0x0401 for 220; else dmSpecVersion.
WORD CheckDevmodeVersion(const DEVMODEW* dm);
// Copies the public and private parts between records of different sizes; the number of
// bytes copied, -1 when a record is missing. Each record must be dmSize + dmDriverExtra long.
INT ConvertDevmode(const DEVMODEW* source, DEVMODEW* destination);
// The current record in the sizes of the reference (or whole without one).
INT ConvertDevmodeOut(const ZXDEVMODE* current, const DEVMODEW* reference, DEVMODEW* output);

// Version block of CommonDrvConvertDevmode.
struct ZXCONVERTVERSIONS {
    WORD DriverVersion;    // 0x0400
    WORD PrivateSize;      // 1496
    WORD DriverVersion351; // 0x0350
    WORD PrivateSize351;   // 1496
};
static_assert(sizeof(ZXCONVERTVERSIONS) == 8);


// The work of DrvConvertDevMode: 1 done, 2 for the caller to finish (defaults, other modes),
// 0 with the last error (ERROR_INVALID_PARAMETER, ERROR_INSUFFICIENT_BUFFER) and, where the
// mode has one, the required size in *size.
INT CommonDrvConvertDevmode(LPCWSTR printerName, const DEVMODEW* input, DEVMODEW* output, LONG* size, DWORD mode,
                            const ZXCONVERTVERSIONS* versions);
