// User-defined papers (the printer interface's process-wide user paper table) and the merge of
// predefined watermarks into the user INI.
#pragma once

#include <cstddef>

#include "zr/model/modelrecord.h"

struct UDPENTRY {
    SHORT ID;
    WCHAR Name[40];
    SHORT Width;     // 0.1 mm
    SHORT Length;    // 0.1 mm
    SHORT Envelope;
    SHORT Inch;      // 1: sizes shown in inches
};
static_assert(sizeof(UDPENTRY) == 90 && offsetof(UDPENTRY, Width) == 82 && offsetof(UDPENTRY, Inch) == 88);

struct UDPTBLHEADER {
    WORD HighestID;
    WORD Count;
};
static_assert(sizeof(UDPTBLHEADER) == 4);

// The user paper table: a movable block of the header and Count entries (built at start-up).
extern HGLOBAL hUDPInfo;

// GetUDPInfo kinds (low byte) and flags.
enum : WORD {
    UDP_COUNT_FIRST = 1,
    UDP_ID = 2,
    UDP_TEXT = 3,
    UDP_ID_TEXT = 4,
    UDP_SIZE = 5,
    UDP_ID_SIZE = 6,
    UDP_ENTRY = 7,
    UDP_ID_ENTRY = 8,
    UDP_ENVELOPE = 9,
    UDP_ID_ENVELOPE = 10,
    UDP_HIGHEST = 11,
    UDP_SIZE32 = 12,
    UDP_ID_SIZE32 = 13,
    UDP_NAME = 14,
    UDP_COUNT_KEPT = 15,
    UDP_NOFIT = 0x100,     // no fit filter
    UDP_INVERTFIT = 0x200  // keep only the entries that do not fit
};
constexpr WORD UDP_NONE = 0xFFFF;
// Set in the answer for one paper id when that paper lies outside the free-size limits (and in
// UDP_NONE).
constexpr WORD UDP_NOT_FITTING = 0x8000;

// Queries the user paper table; UDP_NONE when there is no table or the id is not registered.
WORD GetUDPInfo(const PInfo* info, WORD kindAndFlags, LPVOID out, INT paperID);

// Reads the decimal digits at text up to a comma or the end into *result; the digits counted
// (0 when the text starts with a comma or a non-digit). A number too large for an INT reads as
// INT_MAX (its digits are still counted). The printer interface exports it.
#if defined(ZR_MODEL_UI)
extern "C" __attribute__((visibility("default")))
#else
extern "C"
#endif
INT StrGetItemInt(LPCWSTR text, INT* result);

// Merges the predefined papers of the destination INI into the user INI.
void SetUDP_Read();
// Merges the predefined watermarks of the destination INI into the user INI.
void SetWMK_Read(LPCWSTR destIniPath);
