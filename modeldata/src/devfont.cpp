// The device font table of the driver's data file.
#include <cstring>
#include <new>

#include "zr/model/datafile.h"
#include "zr/model/services.h"

namespace {
// Builds the device font table from a resource in the driver's data file. ConstructDataObject
// loads the file as a library, and L_Build copies the resource, drops entries that do not suit the
// system code page and fills the Face and Subst arrays in step with the entries kept. The library
// can be freed afterwards because Face points into the copied block. Subst points into the model
// record instead, so that record must outlive the object. DestructDataObject releases the result.
constexpr WORD kJapaneseCodePage = 932;

// The face name of an entry, when it lies wholly (terminator included) inside the block.
LPCWSTR L_Face(const BYTE* block, DWORD size, DWORD offset) {
    // The offset must be even for the text to be read as WCHARs.
    if (offset % sizeof(WCHAR) || offset >= size) return nullptr;
    auto* s = reinterpret_cast<LPCWSTR>(block + offset);
    // Tests the end of character i before reading it: with size 10 and offset 6, i may be 0 or 1.
    for (DWORD i = 0; offset + (i + 1) * sizeof(WCHAR) <= size; ++i) {
        if (!s[i]) return s;
    }
    return nullptr;
}

const TTSUBSTENTRY* L_Subst(const UDDetailTBL* record, LPCWSTR face) {
    if (!record) return nullptr;
    // The stored count is held to the array's size.
    int n = record->numTTSubst > TTSUBST_MAX ? TTSUBST_MAX : record->numTTSubst;
    for (int i = 0; i < n; ++i) {
        // A stored face may fill its field without a terminator, so the comparison uses a copy
        // that is ended by force.
        WCHAR dev[65];
        std::memcpy(dev, record->TTSubst[i].DeviceFace, sizeof record->TTSubst[i].DeviceFace);
        dev[64] = 0;
        if (lstrcmpiW(dev, face) == 0) return &record->TTSubst[i];
    }
    return nullptr;
}

// Copies the block and binds its entries; false when the entries or their names do not lie
// within the block.
bool L_Build(DEVFONTOBJ* o, const BYTE* res, DWORD resSize, const UDDetailTBL* record) {
    // The resource starts with two DWORDs, the entry count and the block size; the block follows
    // at byte 8.
    std::memcpy(&o->Count, res, 4);
    std::memcpy(&o->BlockSize, res + 4, 4);
    // The caller has checked for at least 8 bytes, so the subtraction cannot wrap. Dividing the
    // block size avoids the overflow that multiplying a huge count could cause.
    if (o->BlockSize != resSize - 8 || o->Count > o->BlockSize / sizeof(DEVFONTENTRY)) return false;
    o->Block = new (std::nothrow) BYTE[o->BlockSize + 1];
    o->Face = new (std::nothrow) LPCWSTR[o->Count + 1];
    o->Subst = new (std::nothrow) const TTSUBSTENTRY*[o->Count + 1];
    // Whatever was allocated stays in the object, and the caller's DestructDataObject frees it.
    if (!o->Block || !o->Face || !o->Subst) return false;
    std::memcpy(o->Block, res + 8, o->BlockSize);
    auto* entries = reinterpret_cast<DEVFONTENTRY*>(o->Block);
    const bool keepJapanese = GetACP() == kJapaneseCodePage;
    DWORD kept = 0;
    for (DWORD i = 0; i < o->Count; ++i) {
        DEVFONTENTRY e;
        std::memcpy(&e, &entries[i], sizeof e);
        // Skipped before the name is checked, so a bad name in a dropped entry does not fail the
        // table.
        if (e.CodePage == kJapaneseCodePage && !keepJapanese) continue;
        LPCWSTR face = L_Face(o->Block, o->BlockSize, e.FaceOffset);
        if (!face) return false;
        // Entries are packed in place. kept never passes i, so no unread entry is overwritten, and
        // name offsets count from the block start and need no change.
        std::memcpy(&entries[kept], &e, sizeof e);
        o->Face[kept] = face;
        o->Subst[kept] = L_Subst(record, face);
        ++kept;
    }
    o->Count = kept;
    return true;
}
}  // namespace

// The returned memory belongs to the module and must not be used after it is freed; *size is 0 on
// failure.
LPVOID FINDRESOURCE(HMODULE hModule, LPCWSTR name, LPCWSTR type, DWORD* size) {
    if (size) *size = 0;
    HRSRC r = hModule ? FindResourceW(hModule, name, type) : nullptr;
    HGLOBAL g = r ? LoadResource(hModule, r) : nullptr;
    LPVOID p = g ? LockResource(g) : nullptr;
    if (p && size) *size = SizeofResource(hModule, r);
    return p;
}

DEVFONTOBJ* ConstructDataObject(HANDLE hPrinter, const UDDetailTBL* record) {
    WCHAR path[ZX_PATH];
    GETDATAFILENAME(hPrinter, path);
    HMODULE h = path[0] ? LoadLibraryW(path) : nullptr;
    if (!h) return nullptr;
    DWORD size = 0;
    auto* res = static_cast<const BYTE*>(FINDRESOURCE(h, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(DEVFONT_RESOURCE_TYPE), &size));
    DEVFONTOBJ* o = new (std::nothrow) DEVFONTOBJ{};
    if (o && (!res || size < 8 || !L_Build(o, res, size, record))) {
        DestructDataObject(o);
        o = nullptr;
    }
    FreeLibrary(h);
    return o;
}

// Also accepts a half-built object, since its unset pointers are null.
void DestructDataObject(DEVFONTOBJ* object) {
    if (!object) return;
    delete[] object->Block;
    delete[] object->Face;
    delete[] object->Subst;
    delete object;
}

// Counts the entries left after the code page filter, not those in the resource.
DWORD GetDevFontCount(const DEVFONTOBJ* object) { return object ? object->Count : 0; }
const DEVFONTENTRY* GetDevFontTable(const DEVFONTOBJ* object) {
    return (object && object->Block) ? reinterpret_cast<const DEVFONTENTRY*>(object->Block) : nullptr;
}
