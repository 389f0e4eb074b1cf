// Version information: the VS_VERSIONINFO resource of a module and queries into it.
#include <algorithm>
#include <cstring>
#include <string>

#include "resfile.h"
#include "zr/error.h"
#include "zr/modules.h"

namespace {

WORD Rd16(const BYTE* p) { return WORD(p[0] | (p[1] << 8)); }

char16_t Fold(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

// One block of the version tree: WORD length, WORD value length, WORD type, key, padding,
// value, padding, children. Offsets are from the start of the whole resource; `end` is the end
// of the enclosing block, past which nothing is read.
struct Block {
    size_t start = 0, end = 0;       // this block
    size_t value = 0, valueSize = 0;  // bytes
    UINT valueLength = 0;             // as reported to the caller
    size_t children = 0;
    std::u16string key;
};

size_t Align4(size_t v) { return (v + 3) & ~size_t(3); }

bool ReadBlock(const BYTE* base, size_t at, size_t limit, Block& b) {
    if (at + 6 > limit) return false;
    const size_t length = Rd16(base + at);
    if (length < 6 || at + length > limit) return false;
    b.start = at;
    b.end = at + length;
    const WORD valueLength = Rd16(base + at + 2);
    const bool text = Rd16(base + at + 4) == 1;
    size_t pos = at + 6;
    b.key.clear();
    for (;;) {
        if (pos + 2 > b.end) return false;
        const char16_t c = Rd16(base + pos);
        pos += 2;
        if (c == 0) break;
        b.key.push_back(c);
    }
    pos = Align4(pos);
    b.value = std::min(pos, b.end);
    b.valueSize = std::min<size_t>(text ? size_t(valueLength) * 2 : valueLength, b.end - b.value);
    b.valueLength = text ? UINT(b.valueSize / 2) : UINT(b.valueSize);
    b.children = Align4(b.value + b.valueSize);
    return true;
}

bool SameKey(const std::u16string& a, const std::u16string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return Fold(x) == Fold(y); });
}

bool FindChild(const BYTE* base, const Block& parent, const std::u16string& key, Block& out) {
    for (size_t at = parent.children; at < parent.end;) {
        Block child;
        if (!ReadBlock(base, at, parent.end, child)) return false;
        if (SameKey(child.key, key)) return out = child, true;
        at = Align4(child.end);
    }
    return false;
}

// The version resource of a module file, loaded as a data file for the call.
template <typename Use>
bool WithVersionResource(LPCWSTR fileName, Use use) {
    HMODULE module = LoadLibraryExW(fileName, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return false;
    bool ok = false;
    if (HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(1), RT_VERSION)) {
        const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, res)));
        const DWORD size = SizeofResource(module, res);
        if (data && size >= 6) {
            use(data, size);
            ok = true;
        } else {
            SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        }
    }
    const DWORD error = GetLastError();
    FreeLibrary(module);
    if (!ok) SetLastError(error == ERROR_SUCCESS ? DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND) : error);
    return ok;
}

}  // namespace

ZRAPI DWORD GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle) {
    if (lpdwHandle) *lpdwHandle = 0;
    DWORD size = 0;
    if (!lptstrFilename) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WithVersionResource(lptstrFilename, [&](const BYTE* data, DWORD bytes) {
        size = std::min<DWORD>(bytes, Rd16(data));
    });
    return size;
}

ZRAPI BOOL GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
    if (!lptstrFilename || !lpData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Less than one block header could not be queried safely.
    if (dwLen < 6) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    return WithVersionResource(lptstrFilename, [&](const BYTE* data, DWORD bytes) {
        const DWORD copy = std::min({bytes, DWORD(Rd16(data)), dwLen});
        std::memcpy(lpData, data, copy);
        // A copy shorter than the block's own length (the caller's buffer, or a resource cut
        // short) says so in that length, so that queries stay inside the copy.
        if (copy < Rd16(data)) {
            auto* out = static_cast<BYTE*>(lpData);
            out[0] = BYTE(copy & 0xFF);
            out[1] = BYTE(copy >> 8);
        }
    }) ? TRUE : FALSE;
}

ZRAPI BOOL VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen) {
    if (!pBlock || !lpSubBlock || !lplpBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto* base = static_cast<const BYTE*>(pBlock);
    Block block;
    if (!ReadBlock(base, 0, Rd16(base), block)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return FALSE;
    }
    const std::u16string path = lpSubBlock;
    for (size_t pos = 0; pos < path.size();) {
        const size_t next = std::min(path.find(u'\\', pos), path.size());
        if (next > pos && !FindChild(base, block, path.substr(pos, next - pos), block)) {
            SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
            return FALSE;
        }
        pos = next + 1;
    }
    *lplpBuffer = const_cast<BYTE*>(base + block.value);
    if (puLen) *puLen = block.valueLength;
    return TRUE;
}
