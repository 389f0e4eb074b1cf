// The sheet context: the one block shared by the property sheets, their pages and dialogs, and
// the scratch contexts of the print-time code. Fields keep their documented order; the record
// holds pointers and handles, so its size follows the platform's pointer width.
#pragma once

#include "llm.h"
#include "zr/model/devmode.h"
#include "zr/model/modelrecord.h"
#include "zrwin.h"
#include "zr/gditypes.h"
#include "zr/propsheet.h"

// Watermark list item (the link head is the list module's).
struct WATERMARKITEM {
    LLM_LINKS links;
    WORD size;
    SHORT angle;
    DWORD colour;
    INT xOffset;
    INT yOffset;
    WCHAR id[64];
    WCHAR faceName[32];
    WCHAR secondName[32];
    WCHAR text[64];
    INT weight;
    BYTE italic;
    BYTE charSet;
    WORD reserved;
    INT thirteenth;
    SHORT basePosition;
    SHORT frameStyle;
};

// TrueType substitution list item: a TrueType face and the device font printed instead.
constexpr int TTSUB_FACE_CHARS = 32;
struct TTSUBSTITEM {
    LLM_LINKS links;
    WCHAR faceName[TTSUB_FACE_CHARS];
    INT deviceFont;  // index into the model's device font table; -1: no substitution
};

// Overlay list item.
struct OVERLAYITEM {
    LLM_LINKS links;
    DWORD id;
    WCHAR name[64];
    WCHAR forms[32];
    DWORD pageKind;
    WCHAR customPages[256];
};

struct WATERMARKAREA {
    LLM_LIST list;
    WATERMARKITEM working;
    WCHAR chosenId[64];
};

struct TTSUBSTAREA {
    LLM_LIST list;
    TTSUBSTITEM working;
};

struct OVERLAYAREA {
    LLM_LIST list;
    OVERLAYITEM working;
};

struct DEVFONTOBJ;

// flags
constexpr WORD SHEET_CHANGED = 0x0001;
constexpr WORD SHEET_DEVICE = 0x8000;

struct SHEETCONTEXT {
    ZXDEVMODE* pDevmode;
    ZXPRIVATEDM* pPrivate;
    LLM_LIST* pWatermarkList;
    HINSTANCE hOwnModule;
    HINSTANCE hStringLib;
    HINSTANCE hResourceLib;
    WORD flags;
    PInfo info;
    WORD mediaShowFlags;
    DWORD* pMediaShowList;
    SHORT mediaShowCount;
    INT mediaShowDefault;
    DWORD permission;
    DEVFONTOBJ* pDevFonts;
    LLM_LIST* pTTSubstList;
    LLM_LIST* pOverlayList;
    HFONT hSheetFont;
    INT measurement;
    DWORD conflictBits;
    DWORD changeDescriptor;
    HANDLE hPrinter;
    BYTE layoutCancel[200];
    SHORT layoutCancelBinding[6];
    DWORD feedCancel[2];
    SHORT feedCancelWords[7];
    SHORT overlayModeCancel;
    WORD advancedFirst[4];
    SHORT environmentCancel[2];
    WCHAR optionsPrinterName[256];
    char optionsPrinterNameAnsi[512];
    SHORT advancedSecond[3];
    DWORD advancedDensityOn;
    HANDLE hComPropSheet;
    PFNCOMPROPSHEET pfnComPropSheet;
    DEVMODEW* pOutDevmode;
    WORD callMode;
    DWORD valid;
    WCHAR printerName[64];
    ZXDEVMODE defaultDevmode;
    ZXDEVMODE startDevmode;
    ZXDEVMODE editDevmode;
    WATERMARKAREA watermark;
    DWORD mediaShowList[16];
    TTSUBSTAREA ttSubst;
    OVERLAYAREA overlay;
    DWORD cbOut;  // the caller's output DEVMODE size (document sheet)
};

// A zero-filled sheet context in a movable block, locked for its whole life, with the list
// pointers on their areas; null when memory runs out. FreeSheetContext unlocks and frees it.
SHEETCONTEXT* NewSheetContext();
void FreeSheetContext(SHEETCONTEXT* context);

// Hands the sheet's DEVMODE back when the sheet is applied: with copy set, the edited DEVMODE
// becomes the starting one first. Writes the output DEVMODE only when the caller's buffer holds
// a whole ZXDEVMODE. -1 without a valid context, else 1.
LONG IUpdateDevMode(SHEETCONTEXT* context, INT copy);
