// Reading and writing of the cache files: exact-size images whose first value is their size.
#include <cstring>
#include <new>

#include "profileio.h"
#include "zr/eng.h"
#include "zr/model/cache.h"
#include "zr/model/datafile.h"

using namespace zr::model;

namespace {
// The base of a data file name up to its first '.', or false when there is none within 256
// characters.
bool L_Base(LPCWSTR value, LPWSTR base) {
    for (int i = 0; i < 256 && value[i]; ++i) {
        // Cuts at the first dot, so "ABC.X.DLL" gives "ABC".
        if (value[i] == u'.') {
            base[i] = 0;
            return true;
        }
        base[i] = value[i];
    }
    // Here base holds characters but no terminator, so a caller may use it only after a true
    // result.
    return false;
}

// Joins the system directory, the base of the data file name and ".cah". When the index names no
// file, out is left untouched, so the caller must pass in an emptied buffer.
void L_CacheName(LPCWSTR section, LPCWSTR key, LPWSTR out) {
    WCHAR value[ZX_PATH], base[ZX_PATH];
    if (!ZXGetDataFileName(section, key, value, FALSE)) return;
    WCHAR path[ZX_PATH];
    if constexpr (kKernelMode) {
        ZXCopyString(path, u"\\SystemRoot\\System32\\");
    } else {
        UINT n = GetSystemDirectoryW(path, ZX_PATH);
        // A result of ZX_PATH or more is the size that would be needed, not a length written, so
        // the buffer holds no usable path then.
        if (n == 0 || n >= ZX_PATH) path[0] = 0;
        // The empty test comes first because the length minus one would wrap on an empty string. A
        // root such as "C:\" already ends in a backslash and gets no second one.
        if (!path[0] || path[ZXStrLen(path) - 1] != u'\\') ZXAppendString(path, u"\\", ZX_PATH);
    }
    if (L_Base(value, base)) {
        ZXAppendString(path, base, ZX_PATH);
        ZXAppendString(path, u".cah", ZX_PATH);
    }
    ZXCopyString(out, path, ZX_PATH);
}
}  // namespace

void CommonCacheNameMake(LPWSTR out) { L_CacheName(u"Common", u"InitDataFile1", out); }
void ModelCacheNameMake(LPCWSTR modelName, LPWSTR out) {
    if (modelName) L_CacheName(modelName, u"DefaultFile", out);
}

BOOL ZXOpenAndReadFile(LPCWSTR path, DWORD expected, HANDLE* file, BYTE** buffer) {
    *file = nullptr;
    *buffer = nullptr;
    // Four bytes are the least that can hold the leading size value.
    if (!path || !*path || expected < sizeof(DWORD)) return FALSE;
    if constexpr (kKernelMode) {
        HANDLE h = EngLoadModule(const_cast<LPWSTR>(path));
        ULONG size = 0;
        BYTE* p = h ? static_cast<BYTE*>(EngMapModule(h, &size)) : nullptr;
        DWORD first = 0;
        // The length is compared before the copy, so a mapping shorter than a DWORD is not read.
        if (p && size == expected) std::memcpy(&first, p, sizeof first);
        // The real length and the size stored in the image must both equal expected; an image of
        // another structure size is refused, and first stays 0 when the length differs.
        if (!p || size != expected || first != expected) {
            if (h) EngFreeModule(h);
            return FALSE;
        }
        *file = h;
        *buffer = p;
        // The caller now owns the pair and gives both back through ZXCloseReadFile.
        return TRUE;
    } else {
        // Sharing for reading only, with the handle kept open, makes the CREATE_ALWAYS open in
        // L_WriteImage fail until the reader closes the file.
        HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return FALSE;
        BYTE* p = GetFileSize(h, nullptr) == expected ? new (std::nothrow) BYTE[expected] : nullptr;
        DWORD got = 0, first = 0;
        // ReadFile can succeed with fewer bytes than asked for, hence the test of got.
        if (p && ReadFile(h, p, expected, &got, nullptr) && got == expected) std::memcpy(&first, p, sizeof first);
        if (!p || got != expected || first != expected) {
            delete[] p;
            CloseHandle(h);
            return FALSE;
        }
        *file = h;
        *buffer = p;
        return TRUE;
    }
}

void ZXCloseReadFile(HANDLE file, BYTE* buffer) {
    if constexpr (kKernelMode) {
        (void)buffer;  // belongs to the mapping
        if (file) EngFreeModule(file);
    } else {
        delete[] buffer;
        if (file && file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
}

namespace {
// Writes a whole image; a file that cannot be created is skipped (the next process rebuilds).
void L_WriteImage(LPCWSTR path, const void* image, DWORD size) {
    // An empty path means that the name lookup failed or that there was no model name.
    if (!path[0]) return;
    HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(h, image, size, &written, nullptr);
    CloseHandle(h);
}
}  // namespace

void OutputCommonCacheFile() {
    // Value initialisation puts zeros in the file for the versions when lpUDTbl is null.
    auto* image = new (std::nothrow) COMMONCACHE{};
    if (!image) return;
    // ZXOpenAndReadFile compares this value and the file length with the same number, so
    // COMMON_CACHE_SIZE must equal the size of the structure written below.
    image->Size = COMMON_CACHE_SIZE;
    if (lpUDTbl) {
        image->CommonVersion = lpUDTbl->CommonVersion;
        image->DestVersion = lpUDTbl->DestVersion;
    }
    std::memcpy(image->Paper, Paperinfo, sizeof image->Paper);
    for (int i = 0; i < GRAY_TABLES; ++i) {
        // Slot i holds the table numbered kCommonCacheGrayOrder[i], not table i, so a reader has
        // to use the same order array.
        std::memcpy(image->Gray[i], GetGrayTable(kCommonCacheGrayOrder[i]), sizeof image->Gray[i]);
    }
    WCHAR path[ZX_PATH] = {};
    CommonCacheNameMake(path);
    L_WriteImage(path, image, sizeof *image);
    delete image;
}

void OutputModelCacheFile(LPCWSTR modelName, const UDDetailTBL* record) {
    auto* image = new (std::nothrow) MODELCACHE{};
    // The allocation comes before the record test, so the image must be released here; deleting
    // null does nothing.
    if (!image || !record) {
        delete image;
        return;
    }
    image->Size = MODEL_CACHE_SIZE;
    std::memcpy(static_cast<void*>(&image->Record), record, sizeof image->Record);
    WCHAR path[ZX_PATH] = {};
    // With a null modelName the path stays empty and nothing is written.
    ModelCacheNameMake(modelName, path);
    L_WriteImage(path, image, sizeof *image);
    delete image;
}
