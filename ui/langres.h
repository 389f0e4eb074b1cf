// Language-resource loader: picks the string or dialog library for the user's language, from a
// library per language (a name pattern with %s for the language abbreviation) or from one library
// that holds several languages, and finds the right language's resources in either.
#pragma once

#include "zrwin.h"
#include "zr/user.h"

#define ZR_LANG_KEY u"SOFTWARE\\Qeldata\\ZRZXLG\\0.0"
#define ZR_LANG_SLOTS 8
#define ZR_LANG_ENTRIES 8
#define ZR_LANG_END 0xFFFFFFFFu

// One multi-language library: its handle (none = free slot), the mode and the candidate
// entries ended by ZR_LANG_END: language ids in thread-locale mode, resource base ids otherwise.
struct MULTILANGINFO {
    HMODULE hModule;
    DWORD threadLocaleMode;  // 1: set the thread locale per entry; 0: add the entry's base id
    DWORD entry[ZR_LANG_ENTRIES];
};

extern MULTILANGINFO mutiinf[ZR_LANG_SLOTS];

struct LANGBASEROW {
    WCHAR abbreviation[4];
    WORD languageId;
    WORD baseId;
};
extern const LANGBASEROW lungbaseid[25];

HMODULE ZrLoadLanguageDLL(LPCWSTR pattern);
int ZrLoadString(HMODULE library, UINT stringId, LPWSTR buffer, int bufferSize);
void ZrFreeLanguageDLL(HMODULE library);
INT_PTR ZrLanguageDialogBoxParam(HINSTANCE instance, HMODULE library, UINT templateId, HWND parent,
                                 DLGPROC dialogProc, LPARAM param);
UINT ZrFindFirstRes(HMODULE library, UINT resourceId, LPCWSTR type);

HGLOBAL FindLoadLockResource(HMODULE library, LPCWSTR name, LPCWSTR type, LPVOID* locked, int slot);
void UnlockFreeResource(HGLOBAL resource);
int GetLunguageID(DWORD* list);
WORD GetLunguageBaseID32(DWORD languageId, LPCWSTR libraryPath);
WORD FindLungugeBaseID32(DWORD languageId);
HMODULE LoadSingleLunguageDLL(LPCWSTR pattern);
HMODULE LoadMultiLunguageDLL(LPCWSTR path);
int FindMultiLungInfo(HMODULE library);
BOOL MakeHelpFileName_for_MultiLunguage(LPWSTR path);

// The pattern with its first "%s" replaced by the abbreviation (the rest is taken as it
// stands: a pattern may come from the registry and is never used as a format). Truncated to
// MAX_PATH characters.
void ZrFormatLanguagePattern(LPCWSTR pattern, LPCWSTR abbreviation, LPWSTR out);
