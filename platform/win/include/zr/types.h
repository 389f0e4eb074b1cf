// Windows base types with their Windows widths, for the code that was written for Windows.
// Never let Linux wchar_t or long into a record: LONG is 32-bit here, WCHAR is char16_t.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(ZR_PLATFORM_BUILD)
// Default visibility exports the function from the shared object even when the build hides symbols
// by default. Users of the library get the plain declaration below. Both forms use C linkage, so a
// lookup by name finds the unmangled name.
#define ZRAPI extern "C" __attribute__((visibility("default")))
#else
#define ZRAPI extern "C"
#endif

// Calling-convention words of the Windows sources; they mean nothing on this machine.
#define WINAPI
#define APIENTRY
#define CALLBACK
#define PASCAL
#define STDMETHODCALLTYPE
#define CDECL
#define FAR
#define NEAR
#define IN
#define OUT
#define OPTIONAL
#define CONST const
#define VOID void

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint64_t DWORD64;
typedef uint64_t ULONGLONG;
typedef int64_t LONGLONG;
// Plain long is 64 bits wide on 64-bit Linux, so LONG, ULONG and HRESULT are spelled with
// fixed-width types to keep record layouts at their Windows sizes.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t INT;
typedef uint32_t UINT;
// A 32-bit integer, not bool: any nonzero value means true, so test it against zero rather than
// comparing it with TRUE.
typedef int32_t BOOL;
typedef uint8_t BOOLEAN;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef uint8_t UCHAR;
typedef char CHAR;
typedef char16_t WCHAR;
// Text is wide throughout: TCHAR strings need u"" literals, since L"" yields wchar_t.
typedef WCHAR TCHAR;
typedef float FLOAT;
typedef int32_t LONG32;
typedef uint32_t ULONG32;
typedef int64_t INT64;
typedef uint64_t UINT64;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
typedef intptr_t SSIZE_T;
// Message parameters are pointer-sized, so a pointer survives a trip through them. Storing one in
// a DWORD or LONG would cut it on a 64-bit machine.
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef LONG HRESULT;
typedef WORD ATOM;
typedef WORD LANGID;
typedef DWORD LCID;
typedef DWORD LCTYPE;
typedef DWORD COLORREF;
// The low four bits are sixteenths: 40 is 2 + 8/16, or 2.5.
typedef LONG FIX;  // 28.4 fixed point of the graphics engine
typedef ULONG FLONG;
typedef ULONG ROP4;
typedef ULONG MIX;

typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* PBYTE;
typedef BYTE* LPBYTE;
typedef WORD* PWORD;
typedef WORD* LPWORD;
typedef DWORD* PDWORD;
typedef DWORD* LPDWORD;
typedef LONG* PLONG;
typedef LONG* LPLONG;
typedef ULONG* PULONG;
typedef INT* PINT;
typedef INT* LPINT;
typedef UINT* PUINT;
typedef BOOL* PBOOL;
typedef BOOL* LPBOOL;
typedef SHORT* PSHORT;
typedef CHAR* PCHAR;
typedef CHAR* PSTR;
typedef CHAR* LPSTR;
typedef const CHAR* PCSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* PWCHAR;
typedef WCHAR* PWSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* PCWSTR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* LPTSTR;
typedef const WCHAR* LPCTSTR;
typedef SIZE_T* PSIZE_T;
typedef ULONG_PTR* PULONG_PTR;

// Handles are opaque pointers, as on Windows.
#define ZR_DECLARE_HANDLE(name) \
    struct name##__ {           \
        int unused;             \
    };                          \
    typedef struct name##__* name
typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef HANDLE* LPHANDLE;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
// Each declared handle points to its own dummy struct, so the compiler rejects an HWND where an
// HDC is expected. HANDLE is void* and accepts them all without a cast.
ZR_DECLARE_HANDLE(HINSTANCE);
typedef HINSTANCE HMODULE;
ZR_DECLARE_HANDLE(HKEY);
typedef HKEY* PHKEY;
ZR_DECLARE_HANDLE(HRSRC);
ZR_DECLARE_HANDLE(HWND);
ZR_DECLARE_HANDLE(HDC);
ZR_DECLARE_HANDLE(HMENU);
ZR_DECLARE_HANDLE(HICON);
ZR_DECLARE_HANDLE(HBITMAP);
ZR_DECLARE_HANDLE(HBRUSH);
ZR_DECLARE_HANDLE(HPEN);
ZR_DECLARE_HANDLE(HFONT);
ZR_DECLARE_HANDLE(HRGN);
ZR_DECLARE_HANDLE(HPALETTE);
ZR_DECLARE_HANDLE(HGDIOBJ__);
// Being void*, this takes pens, brushes, fonts and bitmaps without a cast; the way back to a
// specific handle type needs one.
typedef void* HGDIOBJ;
typedef HICON HCURSOR;

// Carries no parameter list, so cast it to the function's real signature before calling.
typedef INT_PTR (*FARPROC)();

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef NULL
#define NULL nullptr
#endif
// All bits set, which differs from null: a check for null does not catch it.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define MAX_PATH 260

// The low part comes first: MAKEWORD(0x34, 0x12) is 0x1234, and MAKELONG(0x5678, 0x1234) is
// 0x12345678. Excess high bits of either argument are masked off.
#define MAKEWORD(a, b) ((WORD)(((BYTE)(((DWORD_PTR)(a)) & 0xff)) | ((WORD)((BYTE)(((DWORD_PTR)(b)) & 0xff))) << 8))
#define MAKELONG(a, b) ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
#define HIBYTE(w) ((BYTE)((((DWORD_PTR)(w)) >> 8) & 0xff))
// The sublanguage sits above ten bits of primary language: MAKELANGID(0x09, 0x01) is 0x0400 | 0x09
// = 0x0409, which the two macros below split into 0x09 and 0x01 again.
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
#define PRIMARYLANGID(lgid) ((WORD)(lgid) & 0x3ff)
#define SUBLANGID(lgid) ((WORD)(lgid) >> 10)
#define MAKELCID(lgid, srtid) ((DWORD)((((DWORD)((WORD)(srtid))) << 16) | ((DWORD)((WORD)(lgid)))))
// The cast drops the sort identifier that MAKELCID put in the upper 16 bits.
#define LANGIDFROMLCID(lcid) ((WORD)(lcid))
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
// True for a number packed into a pointer by MAKEINTRESOURCEW, and for null as well, so code that
// must tell null apart checks it first.
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
// Red is in the lowest byte: RGB(0x11, 0x22, 0x33) is 0x00332211.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *PPOINT, *LPPOINT;
typedef POINT POINTL;
typedef POINT* PPOINTL;

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE, *PSIZE, *LPSIZE;
typedef SIZE SIZEL;
typedef SIZE* PSIZEL;

typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT* LPCRECT;
typedef RECT RECTL;
typedef RECT* PRECTL;
typedef RECT* LPRECTL;

typedef struct tagPOINTS {
    SHORT x;
    SHORT y;
} POINTS;

// The 64-bit value is high << 32 | low. The struct is aligned to four bytes only, so combine the
// halves rather than reading it through a 64-bit pointer.
typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;

typedef struct _GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
} GUID, UUID;

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// Stops the build if a base type or record loses its Windows size, before a wrong layout can reach
// stored or shared data.
static_assert(sizeof(WCHAR) == 2 && sizeof(LONG) == 4 && sizeof(DWORD) == 4 && sizeof(BOOL) == 4);
static_assert(sizeof(RECT) == 16 && sizeof(POINT) == 8 && sizeof(SYSTEMTIME) == 16);
