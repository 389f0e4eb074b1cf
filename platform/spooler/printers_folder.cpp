// The shell namespace as far as printers go: the desktop holds the Printers folder, whose items
// are the spooler's printers. Identifier lists carry their names as UTF-16 bytes; opening an item
// through ShellExecuteExW is recorded in the user log.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zr/error.h"
#include "zr/shell.h"
#include "zr/spooler.h"
#include "zr/strings.h"
#include "zr/testuser.h"

namespace {

using WStr = std::u16string;

// Models a two-level shell tree over the spooler's printers, with item lists as the currency
// between its parts. A caller gets the desktop, binds the list from SHGetSpecialFolderLocation to
// reach the printers folder, enumerates it, and joins folder and item with ILCombine for
// ShellExecuteExW. MakeList and NamesOf are the two ends of the list format, and printer names are
// checked against the spooler at the time of use. Folders and enumerators have no reference count:
// one Release deletes them.
constexpr char16_t kPrintersId[] = u"::Printers";
constexpr char16_t kPrintersName[] = u"Printers";
std::atomic<bool> g_failPrinterItems{false};

// One identifier list of the given names, each an item of UTF-16 bytes.
LPITEMIDLIST MakeList(const std::vector<WStr>& names) {
    // The starting 2 is the closing zero size. For the single name "Lab" the list takes 2 + 2 + 6
    // = 10 bytes.
    size_t bytes = 2;
    for (const WStr& n : names) bytes += 2 + n.size() * 2;
    auto* p = static_cast<BYTE*>(CoTaskMemAlloc(bytes));
    if (!p) return nullptr;
    BYTE* at = p;
    for (const WStr& n : names) {
        // The size counts its own two bytes, so "Lab" gives 8. Being 16 bits wide, it can describe
        // a name of at most 32766 units.
        WORD cb = static_cast<WORD>(2 + n.size() * 2);
        std::memcpy(at, &cb, 2);
        std::memcpy(at + 2, n.data(), n.size() * 2);
        at += cb;
    }
    std::memset(at, 0, 2);
    return reinterpret_cast<LPITEMIDLIST>(p);
}

// Reverses MakeList; a null list gives no names because the loop never starts.
std::vector<WStr> NamesOf(LPCITEMIDLIST pidl) {
    std::vector<WStr> names;
    const BYTE* at = reinterpret_cast<const BYTE*>(pidl);
    for (WORD cb = 0; at; at += cb) {
        std::memcpy(&cb, at, 2);
        // Zero is the terminator, and a size of 1 could not even cover its own prefix, so both end
        // the walk.
        if (cb < 2) break;
        WStr n((cb - 2) / 2, u'\0');
        std::memcpy(n.data(), at + 2, n.size() * 2);
        names.push_back(n);
    }
    return names;
}

// Counts the items without the terminator, so that ILCombine can append straight after them. The
// list must not be null.
size_t ListBytes(LPCITEMIDLIST pidl) {
    size_t bytes = 0;
    const BYTE* at = reinterpret_cast<const BYTE*>(pidl);
    for (WORD cb = 0;; bytes += cb) {
        std::memcpy(&cb, at + bytes, 2);
        if (cb < 2) return bytes;
    }
}

std::vector<WStr> PrinterNames() {
    std::vector<WStr> names;
    char16_t name[256];
    // The spooler refuses the first index past its last printer, which ends the loop. Names arrive
    // cut to 255 units by the buffer size.
    for (DWORD i = 0; ZrSpoolerPrinterName(i, name, 256); ++i) names.push_back(name);
    return names;
}

bool SameName(const WStr& a, const WStr& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

bool IsPrinter(const WStr& name) {
    for (const WStr& p : PrinterNames())
        if (SameName(p, name)) return true;
    return false;
}

// Works on a copy of the names made at creation, so printers added later do not appear in a
// running enumeration.
class EnumItems : public IEnumIDList {
public:
    explicit EnumItems(std::vector<WStr> names) : names_(std::move(names)) {}
    HRESULT Next(ULONG celt, LPITEMIDLIST* rgelt, ULONG* fetched) override {
        ULONG n = 0;
        // With three names, Next(2) gives two lists and S_OK, and a second Next(2) gives one list
        // and S_FALSE. The caller owns each list.
        for (; n < celt && next_ < names_.size(); ++n) rgelt[n] = MakeList({names_[next_++]});
        if (fetched) *fetched = n;
        return n == celt ? S_OK : S_FALSE;
    }
    ULONG Release() override {
        delete this;
        return 0;
    }

private:
    std::vector<WStr> names_;
    size_t next_ = 0;
};

HRESULT WideResult(const WStr& text, STRRET* out) {
    if (!out) return E_INVALIDARG;
    out->uType = STRRET_WSTR;
    // The string passes to the caller with the STRRET; StrRetToBufW frees it.
    out->pOleStr = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * 2));
    if (!out->pOleStr) return E_FAIL;
    std::copy(text.begin(), text.end(), out->pOleStr);
    out->pOleStr[text.size()] = 0;
    return S_OK;
}

class PrintersFolder : public IShellFolder {
public:
    HRESULT BindToObject(LPCITEMIDLIST, void*, const GUID&, void**) override { return E_FAIL; }
    // Printers are not folders, so without SHCONTF_NONFOLDERS the caller gets an empty enumerator
    // rather than an error.
    HRESULT EnumObjects(HWND, DWORD flags, IEnumIDList** out) override {
        if (!out) return E_INVALIDARG;
        *out = new EnumItems(flags & SHCONTF_NONFOLDERS ? PrinterNames() : std::vector<WStr>{});
        return S_OK;
    }
    HRESULT GetDisplayNameOf(LPCITEMIDLIST pidl, DWORD, STRRET* name) override {
        std::vector<WStr> names = pidl ? NamesOf(pidl) : std::vector<WStr>{};
        // The list must be relative to this folder, hence one item, and the printer must still
        // exist in the spooler.
        if (names.size() != 1 || !IsPrinter(names[0])) return E_INVALIDARG;
        return WideResult(names[0], name);
    }
    ULONG Release() override {
        delete this;
        return 0;
    }
};

class DesktopFolder : public IShellFolder {
public:
    HRESULT BindToObject(LPCITEMIDLIST pidl, void*, const GUID& riid, void** out) override {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        if (std::memcmp(&riid, &IID_IShellFolder, sizeof(GUID)) != 0) return E_NOINTERFACE;
        std::vector<WStr> names = pidl ? NamesOf(pidl) : std::vector<WStr>{};
        // The folder's identifier is compared exactly, whereas printer names ignore case.
        if (names.size() != 1 || names[0] != kPrintersId) return E_FAIL;
        *out = static_cast<IShellFolder*>(new PrintersFolder);
        return S_OK;
    }
    HRESULT EnumObjects(HWND, DWORD flags, IEnumIDList** out) override {
        if (!out) return E_INVALIDARG;
        *out = new EnumItems(flags & SHCONTF_FOLDERS ? std::vector<WStr>{kPrintersId} : std::vector<WStr>{});
        return S_OK;
    }
    HRESULT GetDisplayNameOf(LPCITEMIDLIST pidl, DWORD, STRRET* name) override {
        std::vector<WStr> names = pidl ? NamesOf(pidl) : std::vector<WStr>{};
        if (names.size() != 1 || names[0] != kPrintersId) return E_INVALIDARG;
        return WideResult(kPrintersName, name);
    }
    ULONG Release() override {
        delete this;
        return 0;
    }
};

}  // namespace

// A zero request still allocates a byte, so null means failure alone.
ZRAPI LPVOID CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb ? cb : 1); }
ZRAPI void CoTaskMemFree(LPVOID pv) { std::free(pv); }
ZRAPI void ILFree(LPITEMIDLIST pidl) { CoTaskMemFree(pidl); }

ZRAPI HRESULT SHGetDesktopFolder(IShellFolder** ppshf) {
    if (!ppshf) return E_INVALIDARG;
    *ppshf = new DesktopFolder;
    return S_OK;
}

ZRAPI HRESULT SHGetSpecialFolderLocation(HWND, int csidl, LPITEMIDLIST* ppidl) {
    if (!ppidl) return E_INVALIDARG;
    *ppidl = nullptr;
    if (csidl != CSIDL_PRINTERS) return E_INVALIDARG;
    *ppidl = MakeList({kPrintersId});
    return *ppidl ? S_OK : E_FAIL;
}

ZRAPI LPITEMIDLIST ILCombine(LPCITEMIDLIST pidl1, LPCITEMIDLIST pidl2) {
    // Null counts as an empty list. The folder item takes 22 bytes and "Lab" 8, so joining them
    // needs 22 + 8 + 2 = 32.
    size_t a = pidl1 ? ListBytes(pidl1) : 0, b = pidl2 ? ListBytes(pidl2) : 0;
    auto* p = static_cast<BYTE*>(CoTaskMemAlloc(a + b + 2));
    if (!p) return nullptr;
    if (a) std::memcpy(p, pidl1, a);
    if (b) std::memcpy(p + a, pidl2, b);
    std::memset(p + a + b, 0, 2);
    return reinterpret_cast<LPITEMIDLIST>(p);
}

ZRAPI HRESULT StrRetToBufW(STRRET* pstr, LPCITEMIDLIST, LPWSTR pszBuf, UINT cchBuf) {
    if (!pstr || !pszBuf || !cchBuf || pstr->uType != STRRET_WSTR || !pstr->pOleStr) return E_INVALIDARG;
    WStr text = pstr->pOleStr;
    CoTaskMemFree(pstr->pOleStr);
    // The source string is consumed even when the buffer cuts the text; clearing the pointer makes
    // a repeated call fail instead of freeing twice.
    pstr->pOleStr = nullptr;
    size_t n = std::min<size_t>(text.size(), cchBuf - 1);
    std::copy_n(text.begin(), n, pszBuf);
    pszBuf[n] = 0;
    return S_OK;
}

ZRAPI void ZrShellFailPrinterItems(BOOL fail) { g_failPrinterItems = fail != FALSE; }

ZRAPI BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
    if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ZrUserCall c;
    c.function = "ShellExecuteExW";
    c.caption = info->lpVerb ? info->lpVerb : u"";
    c.flags = info->fMask;
    c.data = static_cast<UINT_PTR>(info->nShow);
    bool known = false;
    if ((info->fMask & SEE_MASK_IDLIST) && info->lpIDList) {
        std::vector<WStr> names = NamesOf(static_cast<LPCITEMIDLIST>(info->lpIDList));
        // Only a full path of folder item and printer item counts. A plain lpFile is recorded
        // below but leaves known false.
        if (names.size() == 2 && names[0] == kPrintersId) {
            c.text = WStr(kPrintersName) + u"\\" + names[1];
            known = IsPrinter(names[1]) && !g_failPrinterItems;
        }
    } else if (info->lpFile) {
        c.text = info->lpFile;
    }
    c.result = known;
    ZrRecordUserCall(c);
    // Set after the recording, so that nothing done there can replace the error the caller reads.
    if (!known) SetLastError(ERROR_FILE_NOT_FOUND);
    return known ? TRUE : FALSE;
}
