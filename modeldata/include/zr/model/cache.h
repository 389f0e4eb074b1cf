// The common and model cache files beside the INI files, and the loading of a model through
// them: the one call every printer-interface entry and the renderer's PDEV set-up make before
// they touch a model.
//
// Both files are read by other processes and by the other builds of this library, so their
// layouts are fixed byte for byte (little-endian).
#pragma once

#include <cstddef>

#include "zr/model/modelrecord.h"
#include "zr/model/tables.h"

constexpr DWORD COMMON_CACHE_SIZE = 34640;
constexpr DWORD MODEL_CACHE_SIZE = 17468;

struct COMMONCACHE {
    DWORD Size;  // COMMON_CACHE_SIZE
    WORD CommonVersion;
    WORD DestVersion;
    PAPERINFO Paper[PAPER_ROWS];
    INT Gray[GRAY_TABLES][GRAY_TABLE_DWORDS];  // in kCommonCacheGrayOrder
};
static_assert(sizeof(COMMONCACHE) == COMMON_CACHE_SIZE);
static_assert(offsetof(COMMONCACHE, Paper) == 8 && offsetof(COMMONCACHE, Gray) == 11528);

struct MODELCACHE {
    DWORD Size;  // MODEL_CACHE_SIZE
    UDDetailTBL Record;
};
static_assert(sizeof(MODELCACHE) == MODEL_CACHE_SIZE);
static_assert(offsetof(MODELCACHE, Record) + offsetof(UDDetailTBL, DataVersion) == 8);
static_assert(offsetof(MODELCACHE, Record) + offsetof(UDDetailTBL, UIDef) == 1732);

// The cache file stores the gray tables in another order than the resource ids.
inline constexpr GRAYTABLE kCommonCacheGrayOrder[GRAY_TABLES] = {
    grayM4Low, grayM6Low, grayM8Low, grayM8High, grayM8v, grayM12High, grayM12v, grayM16High, grayM16v,
    grayL4Low, grayL6Low, grayL8Low, grayL8High, grayL8v, grayL12High, grayL12v, grayL16High, grayL16v,
};

// The process's gray tables, by table (resource id 1..18); null for another value.
INT* GetGrayTable(INT table);

// Loads the model (without forcing). versions: the caller's six-word version block or null;
// the result is 1 when the model's four data version words differ from the block's (the block
// then receives them), else 0.
INT GetBinaryFileData(LPCWSTR modelName, SHORT* versions);
INT GetBinaryFileDataEx(LPCWSTR modelName, SHORT* versions, BOOL force);

// Cache file names (ZX_PATH characters). The output is left alone when the data index file
// has no key for it.
void CommonCacheNameMake(LPWSTR out);
void ModelCacheNameMake(LPCWSTR modelName, LPWSTR out);

// Load a cache into the process tables or the record; the printer interface rebuilds and
// writes a stale or unusable one, the renderers only read. current: the four version words.
void InputCommonCacheFile(const SHORT* current);
void InputModelCacheFile(LPCWSTR modelName, UDDetailTBL* record, const SHORT* current, BOOL force);
void OutputCommonCacheFile();
void OutputModelCacheFile(LPCWSTR modelName, const UDDetailTBL* record);

// Rebuild the common tables, or one record, from the resource library and the INI files.
void StaticTblDefault_Read();
void UIDefault_Read(LPCWSTR modelName, UDDetailTBL* record);
// Copies bytes of resource (id, type 0x107) of the library into dest; dest is left as it is
// when the library or the resource is missing (or the resource is shorter).
void DitherTable_ResGet(LPVOID dest, DWORD bytes, INT resID, LPCWSTR libraryPath);

// Reads a file of exactly expected bytes whose first 4-byte value is expected into a new
// buffer. FALSE (nothing held) otherwise. ZXCloseReadFile releases what it gave.
BOOL ZXOpenAndReadFile(LPCWSTR path, DWORD expected, HANDLE* file, BYTE** buffer);
void ZXCloseReadFile(HANDLE file, BYTE* buffer);
