// INI profile functions with Win32 semantics.
//
// A file name without a folder lives in the Windows directory; other relative names are taken
// against the current directory. Sections and keys are matched case-insensitively and keep their
// file order; a key written anew goes to the end of its section, a section written anew to the end
// of the file. Files are read as UTF-16LE when they start with its byte-order mark (UTF-8 with its
// mark too), else as ANSI (code page 1252); a file is written back in the encoding it has, new files
// as ANSI with CRLF line ends. Lines that are neither a section, a key nor a comment are skipped
// and kept as they are.
//
// Results follow Windows: a value is copied with at most size-1 characters and the count copied is
// returned; lists (section names, key names, section lines) end with two NULs, and a list cut short
// returns size-2. A missing key gives the default with its trailing blanks removed; a value in
// matching single or double quotes loses them.
#pragma once

#include "zr/types.h"

ZRAPI DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                     LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName);
// The value's number (leading blanks, a sign, a 0x/0o/0b base prefix, digits up to the first other
// character); a missing or empty value gives the default.
ZRAPI UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName);
ZRAPI DWORD GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize,
                                      LPCWSTR lpFileName);
ZRAPI DWORD GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName);
// NULL value deletes the key, NULL key deletes the section, all NULL only flushes (nothing is
// cached, so it has nothing to do).
ZRAPI BOOL WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString,
                                      LPCWSTR lpFileName);
// Replaces the whole section with the "key=value" lines of a double-NUL list; NULL deletes it.
ZRAPI BOOL WritePrivateProfileSectionW(LPCWSTR lpAppName, LPCWSTR lpString, LPCWSTR lpFileName);

// The WIN.INI forms.
ZRAPI DWORD GetProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                              DWORD nSize);
ZRAPI UINT GetProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault);
ZRAPI BOOL WriteProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString);
