// Module loading (X.DLL maps to X.so and/or X.res), resources and version information.
//
// Module names
//   A Windows module name X.DLL (or X.DRV, X.EXE, any extension; none means .DLL) stands for
//   the shared object X.so and/or the compiled resource file X.res in the same folder; a
//   resource-only library is an X.res alone. Names match case-insensitively.
//   A name with a path (drive letter or backslash) is resolved inside the virtual root. A bare
//   name is searched in the virtual system directory, then the Windows directory, then the
//   folder that holds libzrplatform.so (where the build puts every module). That folder stands
//   for the part of the system directory that is not installed in the root: a module found
//   there reports itself as living in the system directory, and a full path into the system
//   directory that names no installed file finds it there too.
//
// Entry point
//   A module declares its Windows entry point once, in any of its source files:
//       ZR_DLL_ENTRY(MyDllMain);      // BOOL MyDllMain(HINSTANCE, DWORD reason, LPVOID)
//   A static constructor registers it with the platform while the module is being mapped, so
//   nothing extra is exported. LoadLibrary calls it with DLL_PROCESS_ATTACH on the first load
//   (FALSE fails the load and unmaps the module again); the last FreeLibrary calls it with
//   DLL_PROCESS_DETACH. Thread attach/detach notifications are never sent.
//   A module the dynamic loader maps without LoadLibrary (linked by the program, or by a module
//   being loaded) is attached too, before the module that links it, and stays for the life of
//   the process (FreeLibrary leaves it; it gets no detach). When the program links it, its entry
//   point runs during its static initialisation: it must not rely on the module's other
//   dynamically initialised globals.
//
// Export ordinals
//   A module gives a function an export ordinal with
//       ZR_EXPORT_ORDINAL(7, StretchToPlanes);
//   registered the same way (no extra export symbol); GetProcAddress(module,
//   MAKEINTRESOURCEA(7)) then answers it. Names and ordinals are independent: a function can
//   be exported by name, by ordinal, or both.
//
// Resources
//   FindResourceW chooses a language as Windows does: neutral, the thread locale's language,
//   its primary language, the user default language, US English, then any. FindResourceExW
//   tries the exact language, the language's primary with neutral sublanguage, neutral, any
//   language with the same primary, then any. A malformed or truncated .res fails the load
//   with ERROR_BAD_FORMAT; no call ever reads beyond the file.
//
// All calls are thread-safe.
#pragma once

#include "zr/types.h"

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
#define LOAD_IGNORE_CODE_AUTHZ_LEVEL 0x00000010
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040

#ifndef MAKEINTRESOURCEA
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#endif
#ifndef MAKEINTRESOURCE
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#endif

// Standard resource types.
#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_FONTDIR MAKEINTRESOURCEW(7)
#define RT_FONT MAKEINTRESOURCEW(8)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_MESSAGETABLE MAKEINTRESOURCEW(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)
#define RT_DLGINCLUDE MAKEINTRESOURCEW(17)
#define RT_MANIFEST MAKEINTRESOURCEW(24)

#ifndef LANG_NEUTRAL
#define LANG_NEUTRAL 0x00
#endif
#ifndef SUBLANG_NEUTRAL
#define SUBLANG_NEUTRAL 0x00
#endif
#ifndef SUBLANG_DEFAULT
#define SUBLANG_DEFAULT 0x01
#endif

typedef BOOL (*ZR_DLLENTRY)(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);

// Modules.
ZRAPI HMODULE LoadLibraryW(LPCWSTR lpLibFileName);
ZRAPI HMODULE LoadLibraryA(LPCSTR lpLibFileName);
// hFile must be null. LOAD_LIBRARY_AS_DATAFILE (or _AS_IMAGE_RESOURCE) maps only X.res: no code
// runs and GetProcAddress fails; a module already loaded normally is returned (and counted)
// instead.
ZRAPI HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
// By name, or by ordinal (MAKEINTRESOURCEA(n)). Only the module's own exports are found, not
// those of the libraries it links. ERROR_PROC_NOT_FOUND otherwise.
ZRAPI FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// Counts down the load count; at zero the entry point gets DLL_PROCESS_DETACH and the module
// is unmapped. A stale handle fails with ERROR_INVALID_HANDLE.
ZRAPI BOOL FreeLibrary(HMODULE hLibModule);
// A module loaded normally (not as data file), by base name or full Windows path; ".DLL" is
// assumed without an extension. NULL: the host program. Does not count a load.
ZRAPI HMODULE GetModuleHandleW(LPCWSTR lpModuleName);
// The Windows path the module was loaded by; NULL: the host program as
// <system directory>\<PROGRAM>.EXE. Truncation as Windows: nSize-1 characters and the
// terminator, return nSize, ERROR_INSUFFICIENT_BUFFER.
ZRAPI DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
ZRAPI DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
ZRAPI BOOL DisableThreadLibraryCalls(HMODULE hLibModule);

// Registration behind ZR_DLL_ENTRY and ZR_EXPORT_ORDINAL. The anchor is any address inside the
// module (it tells the platform which module registers).
ZRAPI void ZrRegisterDllEntry(const void* anchor, ZR_DLLENTRY entry);
ZRAPI void ZrRegisterExportOrdinal(const void* anchor, WORD ordinal, FARPROC proc);

#define ZR_MODULES_CAT2(a, b) a##b
#define ZR_MODULES_CAT(a, b) ZR_MODULES_CAT2(a, b)
#define ZR_DLL_ENTRY(fn)                                                              \
    namespace {                                                                       \
    const char zrDllEntryAnchor = 0;                                                  \
    struct ZrDllEntryRegistrar {                                                      \
        ZrDllEntryRegistrar() { ZrRegisterDllEntry(&zrDllEntryAnchor, (fn)); }        \
    } const zrDllEntryRegistrar;                                                      \
    }
#define ZR_EXPORT_ORDINAL(ordinal, fn)                                                         \
    namespace {                                                                                \
    const char ZR_MODULES_CAT(zrOrdinalAnchor, __LINE__) = 0;                                  \
    struct ZR_MODULES_CAT(ZrOrdinalRegistrar, __LINE__) {                                      \
        ZR_MODULES_CAT(ZrOrdinalRegistrar, __LINE__)() {                                       \
            ZrRegisterExportOrdinal(&ZR_MODULES_CAT(zrOrdinalAnchor, __LINE__), (ordinal),     \
                                    reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&(fn)))); \
        }                                                                                      \
    } const ZR_MODULES_CAT(zrOrdinalRegistrar, __LINE__);                                      \
    }

// Resources.
typedef BOOL (*ENUMRESTYPEPROCW)(HMODULE hModule, LPWSTR lpType, LONG_PTR lParam);
typedef BOOL (*ENUMRESNAMEPROCW)(HMODULE hModule, LPCWSTR lpType, LPWSTR lpName, LONG_PTR lParam);
typedef BOOL (*ENUMRESLANGPROCW)(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage,
                                 LONG_PTR lParam);

// hModule NULL: the host program (resources from <program>.res beside it, if any).
ZRAPI HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
ZRAPI HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage);
// The data handle is the data's address (LockResource returns it); it stays valid while the
// module is loaded. FreeResource does nothing and returns FALSE, as on Windows.
ZRAPI HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
ZRAPI LPVOID LockResource(HGLOBAL hResData);
ZRAPI DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
ZRAPI BOOL FreeResource(HGLOBAL hResData);
// cchBufferMax 0: *lpBuffer receives a read-only pointer to the (not terminated) string and the
// return value is its length. Otherwise at most cchBufferMax-1 characters and a terminator.
// 0 when the string is missing or empty.
ZRAPI int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);
ZRAPI int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);
// Each type, name or language once, in the order of first appearance in the file. A callback
// returning FALSE stops the walk (the call then returns FALSE).
ZRAPI BOOL EnumResourceTypesW(HMODULE hModule, ENUMRESTYPEPROCW lpEnumFunc, LONG_PTR lParam);
ZRAPI BOOL EnumResourceNamesW(HMODULE hModule, LPCWSTR lpType, ENUMRESNAMEPROCW lpEnumFunc,
                              LONG_PTR lParam);
ZRAPI BOOL EnumResourceLanguagesW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName,
                                  ENUMRESLANGPROCW lpEnumFunc, LONG_PTR lParam);

// Version information.
#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FFI_STRUCVERSION 0x00010000u
#define VS_FFI_FILEFLAGSMASK 0x0000003Fu
#define VS_FF_DEBUG 0x00000001u
#define VS_FF_PRERELEASE 0x00000002u
#define VS_FF_PATCHED 0x00000004u
#define VS_FF_PRIVATEBUILD 0x00000008u
#define VS_FF_INFOINFERRED 0x00000010u
#define VS_FF_SPECIALBUILD 0x00000020u
#define VOS_UNKNOWN 0x00000000u
#define VOS_NT 0x00040000u
#define VOS__WINDOWS32 0x00000004u
#define VOS_NT_WINDOWS32 0x00040004u
#define VFT_UNKNOWN 0x00000000u
#define VFT_APP 0x00000001u
#define VFT_DLL 0x00000002u
#define VFT_DRV 0x00000003u
#define VFT2_UNKNOWN 0x00000000u
#define VFT2_DRV_PRINTER 0x00000001u

typedef struct tagVS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

// The module file is found as LoadLibraryW finds it; its version resource (RT_VERSION, id 1)
// is the version information. 0 / FALSE with ERROR_RESOURCE_TYPE_NOT_FOUND (or the load error)
// when there is none. *lpdwHandle is set to 0.
ZRAPI DWORD GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle);
// Copies at most dwLen bytes (at least 6, one block header); a shortened copy is marked so that
// VerQueryValueW stays inside it.
ZRAPI BOOL GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
// "\" gives the VS_FIXEDFILEINFO (length in bytes); "\VarFileInfo\Translation" the DWORD list
// (bytes); "\StringFileInfo\<lang><cp>\<name>" the string (length in characters with the
// terminator). Keys match case-insensitively.
ZRAPI BOOL VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen);

#ifdef __cplusplus
#include <string>
#include <vector>

// An entry point found by GetProcAddress as its own function type, without the warning a direct
// cast between unrelated function types gives: ZrProc<INT (*)(INT)>(GetProcAddress(m, "F")).
template <typename F>
F ZrProc(FARPROC proc) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(proc));
}

// Load log for tests: one record per LoadLibrary call (data-file loads included).
struct ZrModuleLoadRecord {
    std::u16string requested;  // the name as the caller gave it
    std::string soFile;        // real path of the X.so found, empty when none
    std::string resFile;       // real path of the X.res found, empty when none
    DWORD error;               // 0 on success, else the last error the call left
};
std::vector<ZrModuleLoadRecord> ZrModuleLoadLog();
void ZrClearModuleLoadLog();
// The load count of a module (0 for a stale handle).
int ZrModuleLoadCount(HMODULE hModule);
#endif

// Takes a module off the machine for the tests (hidden TRUE) or puts it back: while hidden, every
// LoadLibrary of that file name (".DLL" when given without extension; any folder) fails with
// ERROR_MOD_NOT_FOUND. A module already loaded stays loaded. (NULL, FALSE) puts every one back.
ZRAPI void ZrHideModule(LPCWSTR lpModuleName, BOOL hidden);
