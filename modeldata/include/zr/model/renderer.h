// String and INI substitutes that the kernel-mode build of this library reads the data files
// through, and model accessors that only the renderers use.
#pragma once

#include <cstddef>

#include "zr/model/modelrecord.h"
#include "zr/model/tables.h"

// Characters before the terminating zero.
INT lstrlenKm(LPCWSTR s);
// 0 when equal after folding a-z to A-Z (nothing else is folded), -1 otherwise.
INT lstrcmpiKm(LPCWSTR a, LPCWSTR b);
// 0 when the first count bytes are equal, else a - b of the first differing (signed) bytes.
INT lmemcmpiKm(const void* a, const void* b, ULONG count);
// Copies at most count-1 characters and zero-fills the rest of the count characters.
void CopyStringW(LPWSTR destination, LPCWSTR source, ULONG count);

// INI reading through the engine's module mapping: ASCII bytes, exact case; a key is searched
// only up to the next section header. count in characters; returns the characters in out.
DWORD GetPrivateProfileStringKm(LPCWSTR section, LPCWSTR key, LPCWSTR def, LPWSTR out, DWORD count, LPCWSTR file);
// The leading decimal digits of the value; 0 without any (the default is not used).
INT GetPrivateProfileIntKm(LPCWSTR section, LPCWSTR key, INT def, LPCWSTR file);

// The first quality index -4..-1 that gives the dpi; -1 when none does.
INT SearchQuality(const PInfo* info, INT dpi);

// Mono dither table records: width, height, a tone curve, then width x height thresholds.
template <int N>
struct MONODITHER {
    WORD Width;
    WORD Height;
    BYTE Curve[256];
    BYTE Threshold[N * N];
};
typedef MONODITHER<16> MONODITHER600;
typedef MONODITHER<32> MONODITHER1200;
extern const MONODITHER600 gray600dpi;
extern const MONODITHER1200 gray600x1200dpi;
// gray600x1200dpi when dpi is 600 and bit 0 of the option word is set, else gray600dpi (the
// record starts with its width and height).
const void* GetDitherTable(LPCWSTR modelName, INT dpi, INT resOption, INT dizaling);

// Form of a paper, at 300 dpi: the paper table row's fields.
struct ZXFORMDATA {
    SHORT PaperID;
    SHORT NameResID;
    WORD TypeBits;
    WORD Fourth;  // low half of the row's fourth value
    SHORT Width;
    SHORT Length;
    SHORT Port[9];  // printable width, printable length, left margin, top margin, ...
    SHORT Land[9];
};
static_assert(sizeof(ZXFORMDATA) == 48);
// The paper's size in 0.01 mm.
struct ZXFORMEXTRA {
    SHORT PaperID;
    INT Width;
    INT Length;
};
static_assert(sizeof(ZXFORMEXTRA) == 12);
BOOL GetFormData(LPCWSTR modelName, const PInfo* info, INT paperID, ZXFORMDATA* form, ZXFORMEXTRA* extra);

// Margin differences of the paper table against the model's margin table (0, 0 without a row).
struct ZXMARGINDIFF {
    INT dx;
    INT dy;
};
ZXMARGINDIFF GetDiffPaperMargin(LPCWSTR modelName, INT orientation, INT paperID);

// The size limits the renderers' resolution fall-back uses (the record's UDDPIChange block).
const FREESIZEPAIR* GetUnPOPPaperInfo(const PInfo* info);
