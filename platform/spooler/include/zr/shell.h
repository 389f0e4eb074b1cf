// The shell namespace as far as programs reach printers through it: the desktop folder, the
// Printers folder (CSIDL_PRINTERS) whose items are the spooler's printers, item identifier
// lists, display names, and ShellExecuteExW on an identifier list (recorded in the user log as
// "ShellExecuteExW": text = the item's path in the namespace, caption = the verb or "").
#pragma once

#include "zr/types.h"
#include "zr/user.h"

#define CSIDL_PRINTERS 0x0004

// An identifier list: items of {cb (2 bytes, counting itself), data}, ended by cb 0.
typedef struct _SHITEMID {
    WORD cb;
    BYTE abID[1];
} SHITEMID;
typedef struct _ITEMIDLIST {
    SHITEMID mkid;
} ITEMIDLIST, *LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;

#define STRRET_WSTR 0x0000
typedef struct _STRRET {
    UINT uType;
    union {
        LPWSTR pOleStr;  // freed by StrRetToBufW
        UINT uOffset;
        char cStr[260];
    };
} STRRET;

// EnumObjects flags and GetDisplayNameOf forms.
#define SHCONTF_FOLDERS 0x0020
#define SHCONTF_NONFOLDERS 0x0040
#define SHGDN_NORMAL 0x0000
#define SHGDN_INFOLDER 0x0001

#ifndef S_OK
#define S_OK ((HRESULT)0)
#endif
#ifndef S_FALSE
#define S_FALSE ((HRESULT)1)
#endif
#ifndef E_FAIL
#define E_FAIL ((HRESULT)0x80004005L)
#endif
#ifndef E_INVALIDARG
#define E_INVALIDARG ((HRESULT)0x80070057L)
#endif
#ifndef E_NOINTERFACE
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#endif
#ifndef SUCCEEDED
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#endif

struct IEnumIDList {
    // Up to celt identifiers (each freed by the caller with CoTaskMemFree); S_FALSE at the end.
    virtual HRESULT Next(ULONG celt, LPITEMIDLIST* rgelt, ULONG* pceltFetched) = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IEnumIDList() = default;
};

struct IShellFolder {
    virtual HRESULT BindToObject(LPCITEMIDLIST pidl, void* pbc, const GUID& riid, void** ppv) = 0;
    virtual HRESULT EnumObjects(HWND hwndOwner, DWORD grfFlags, IEnumIDList** ppenumIDList) = 0;
    virtual HRESULT GetDisplayNameOf(LPCITEMIDLIST pidl, DWORD uFlags, STRRET* pName) = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IShellFolder() = default;
};
inline constexpr GUID IID_IShellFolder{0x5a520001u, 0x5348, 0x4c46, {0x8b, 0x01, 0x50, 0x52, 0x4e, 0x54, 0x52, 0x53}};

ZRAPI HRESULT SHGetDesktopFolder(IShellFolder** ppshf);
// The folder's identifier list relative to the desktop; freed with CoTaskMemFree.
ZRAPI HRESULT SHGetSpecialFolderLocation(HWND hwnd, int csidl, LPITEMIDLIST* ppidl);
ZRAPI LPITEMIDLIST ILCombine(LPCITEMIDLIST pidl1, LPCITEMIDLIST pidl2);
ZRAPI void ILFree(LPITEMIDLIST pidl);
ZRAPI LPVOID CoTaskMemAlloc(SIZE_T cb);
ZRAPI void CoTaskMemFree(LPVOID pv);
ZRAPI HRESULT StrRetToBufW(STRRET* pstr, LPCITEMIDLIST pidl, LPWSTR pszBuf, UINT cchBuf);

#define SEE_MASK_IDLIST 0x00000004
#define SEE_MASK_INVOKEIDLIST 0x0000000C
typedef struct _SHELLEXECUTEINFOW {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCWSTR lpVerb;
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    LPVOID lpIDList;
    LPCWSTR lpClass;
    HANDLE hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess;
} SHELLEXECUTEINFOW, *LPSHELLEXECUTEINFOW;
// With SEE_MASK_IDLIST the item of lpIDList (absolute, from the desktop) is opened: TRUE for an
// item the namespace knows, else FALSE with ERROR_FILE_NOT_FOUND. Recorded either way.
ZRAPI BOOL ShellExecuteExW(SHELLEXECUTEINFOW* pExecInfo);
// The shell's display of printers can be refused from a test: ShellExecuteExW of a Printers
// item then fails.
ZRAPI void ZrShellFailPrinterItems(BOOL fail);
