// Device options kept in the printer's data, the device font table of the driver's data file,
// the colour-matching files of a model, and the text and number helpers of the pages.
#pragma once

#include "zr/model/devmode.h"

// Four private fields mirrored in printer data (REG_DWORD).
DWORD SetDeviceOption(HANDLE hPrinter, const ZXDEVMODE* dm);
DWORD GetDeviceOption(HANDLE hPrinter, ZXDEVMODE* dm);

constexpr int DEVFONT_RESOURCE_TYPE = 0x110;
// One device font entry (52 bytes in the resource). In the table object the face-name offset
// has become a reference into the copied block and Link a substitution default or none.
struct DEVFONTENTRY {
    DWORD FaceOffset;
    BYTE b4[6];
    WORD CodePage;
    BYTE b12[8];
    DWORD Link;
    BYTE b24[28];
};
static_assert(sizeof(DEVFONTENTRY) == 52);
struct DEVFONTOBJ {
    DWORD Count;
    DWORD BlockSize;
    BYTE* Block;                   // entries, then their strings
    LPCWSTR* Face;                 // per entry: its face name in Block
    const TTSUBSTENTRY** Subst;    // per entry: matching substitution default or null
};
DEVFONTOBJ* ConstructDataObject(HANDLE hPrinter, const UDDetailTBL* record);
void DestructDataObject(DEVFONTOBJ* object);
DWORD GetDevFontCount(const DEVFONTOBJ* object);
const DEVFONTENTRY* GetDevFontTable(const DEVFONTOBJ* object);
LPVOID FINDRESOURCE(HMODULE hModule, LPCWSTR name, LPCWSTR type, DWORD* size);

// Colour-matching file ids of a mode (mode above 5: mode - 5, nothing written).
INT GetCCMSourceNameInt(LPCWSTR modelName, INT mode, INT* idNT, INT* idNV);
BOOL GetCCMFileNameInt(LPCWSTR cursor, INT* id, LPCWSTR modelIni, LPCWSTR customIni);
BOOL GetCAPFileName(HANDLE hPrinter, LPVOID unused, LPWSTR out, BOOL withPath);
BOOL GetCCMInfoFileName32(HANDLE hPrinter, LPCWSTR modelName, LPWSTR out, BOOL withDir);
INT GetCCMColorSettingNum32(HANDLE hPrinter, LPCWSTR modelName);
INT GetCCMGammaSettingNum32(HANDLE hPrinter, LPCWSTR modelName);
// name: at least 64 characters.
INT GetCCMColorSettingName32(HANDLE hPrinter, LPCWSTR modelName, INT index, LPWSTR name, INT* ids);
INT GetCCMGammaSettingName32(HANDLE hPrinter, LPCWSTR modelName, INT index, LPWSTR name, INT* ids);
BOOL InitCCMConfigSection32(HANDLE hPrinter, LPCWSTR modelName);

// Fixed-point text and its parse (0 success, 1 bad character).
void MakeSizeText(LPWSTR out, INT value, INT decimals);
INT MakeSizeInt(LPCWSTR text, INT decimals, INT* out);
INT MakeSizeShort(LPCWSTR text, INT decimals, SHORT* out);

// Page lists such as 1-3,5: bits 1..999 of a 1024-bit set. 0, -1 bad text, -2 above 999.
INT GetCustomPageBmp(LPCWSTR text, BYTE* bits128);
// Rewrites the text in canonical form, cut to size characters (the canonical form can be
// longer than the text: "7-" becomes "7-999").
INT GetCustomPageString(LPWSTR text, INT size);

INT ZX_itoa(INT value, LPWSTR out);
INT ZX_atoi(LPCWSTR text);
void reverse(LPWSTR text);

WORD MyGetVersion();
LPBYTE MyGetPrinterDriver(HANDLE hPrinter, DWORD level);
LPCWSTR GetHelpFileName(HANDLE hPrinter);
