// Colour-matching parameter blocks. Each block holds at most 255 data bytes and the check byte
// behind them; the stored length counts the data bytes, 0 meaning no block.
#include "ccmparam.h"

#include <cstring>

#include "uiglobals.h"
#include "zrmod/ccm.h"
#include "zr/model/datafile.h"
#include "zr/model/services.h"

namespace {

constexpr INT kBlockData = 255;
constexpr DWORD kRecordSize = 256;
constexpr DWORD kHexChars = 1024;
constexpr INT kCCMFileCode = 49;
constexpr WCHAR kDefaultCCMFile[] = u"QLCCM031.BIN";

void L_ClearBlock(BYTE* block, SHORT* length) {
    std::memset(block, 0, 256);
    *length = 0;
}

// Stores n data bytes and their check byte into a block.
void L_StoreBlock(const BYTE* data, INT n, BYTE* block, SHORT* length) {
    std::memset(block, 0, 256);
    std::memcpy(block, data, size_t(n));
    CCM_Digit_Make(block, n);
    *length = SHORT(n);
}

// The colour-matching file: this library's directory and the file named for the model.
bool L_CCMFilePath(const SHEETCONTEXT* context, LPWSTR path, DWORD size) {
    WCHAR name[ZX_PATH];
    if (!GetDriverUseFileName(kCCMFileCode, ghInst, context->info.ModelName, name, ZX_PATH) &&
        !GetDriverUseFileName(kCCMFileCode, ghInst, nullptr, name, ZX_PATH))
        MyStrncpy(name, kDefaultCCMFile, ZX_PATH);
    DWORD n = GetModuleFileNameW(ghInst, path, size);
    if (n == 0 || n >= size) return false;
    DWORD cut = 0;
    for (DWORD i = 0; i < n; ++i) {
        if (path[i] == u'\\') cut = i + 1;
    }
    DWORD nameLen = 0;
    while (name[nameLen]) ++nameLen;
    if (cut + nameLen >= size) return false;
    std::memcpy(path + cut, name, (nameLen + 1) * sizeof(WCHAR));
    return true;
}

// One record of the colour-matching file into a block. A record that cannot be read whole (a
// record number beyond the file's end, say) gives no block rather than bytes of another record.
void L_ReadRecord(HANDLE file, INT recordNumber, BYTE* block, SHORT* length) {
    BYTE record[kRecordSize] = {};
    L_ClearBlock(block, length);
    if (recordNumber < 0) return;
    LONGLONG offset = LONGLONG(recordNumber) * kRecordSize;
    LONG high = LONG(offset >> 32);
    SetLastError(NO_ERROR);
    DWORD low = SetFilePointer(file, LONG(DWORD(offset)), &high, FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return;
    DWORD read = 0;
    if (!ReadFile(file, record, kRecordSize, &read, nullptr) || read != kRecordSize) return;
    L_StoreBlock(record + 1, record[0], block, length);
}

INT L_HexDigit(WCHAR c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

// One hex-coded key into a block; false (length 0) when the key is missing, a pair holds another
// character, or the value holds more bytes than a block.
bool L_ReadHexKey(LPCWSTR section, LPCWSTR keyPrefix, INT id, LPCWSTR file, BYTE* block, SHORT* length) {
    WCHAR key[32], value[kHexChars];
    wsprintfW(key, u"%s%d", keyPrefix, id);
    DWORD chars = GetPrivateProfileStringW(section, key, u"", value, kHexChars, file);
    *length = 0;
    if (chars == 0 || chars > DWORD(kBlockData) * 2) return false;
    BYTE data[kBlockData];
    INT n = 0;
    for (DWORD i = 0; i < chars; i += 2) {
        INT high = L_HexDigit(value[i]);
        INT low = i + 1 < chars ? L_HexDigit(value[i + 1]) : -1;
        if (high < 0 || low < 0) return false;
        data[n++] = BYTE(high * 16 + low);
    }
    L_StoreBlock(data, n, block, length);
    return true;
}

}  // namespace

void CCM_Digit_Make(BYTE* bytes, INT n) {
    BYTE sum = 0;
    for (INT i = 0; i < n; ++i) sum = BYTE(sum + bytes[i]);
    bytes[n] = BYTE(ZR_CCM_CHECK_CONSTANT - sum);
}

INT SetCCMParam(SHEETCONTEXT* context) {
    ZXPRIVATEDM* p = context->pPrivate;
    if (p->ColorMode != 0 && p->ColorSource == 0) {
        if (p->ColorAdjust == 1) return SetCCMParam_Natural(context);
        if (p->ColorAdjust == 3) return SetCCMParam_UserDefined(context);
    }
    p->CCMLength1 = 0;
    p->CCMLength2 = 0;
    return 1;
}

INT SetCCMParam_Natural(SHEETCONTEXT* context) {
    ZXPRIVATEDM* p = context->pPrivate;
    INT idNT = 0, idNV = 0;
    GetCCMSourceNameInt(p->ModelName, p->ColorAdjustOpt, &idNT, &idNV);
    WCHAR path[ZX_PATH];
    HANDLE file = INVALID_HANDLE_VALUE;
    if (L_CCMFilePath(context, path, ZX_PATH))
        file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Without the file neither block may keep bytes of an earlier (user-defined) setting.
        L_ClearBlock(p->CCMBlock1, &p->CCMLength1);
        L_ClearBlock(p->CCMBlock2, &p->CCMLength2);
        return 0;
    }
    L_ReadRecord(file, idNT, p->CCMBlock1, &p->CCMLength1);
    L_ReadRecord(file, idNV, p->CCMBlock2, &p->CCMLength2);
    CloseHandle(file);
    return 1;
}

INT SetCCMParam_UserDefined(SHEETCONTEXT* context) {
    ZXPRIVATEDM* p = context->pPrivate;
    WCHAR file[ZX_PATH];
    if (!GetCCMInfoFileName32(context->hPrinter, p->ModelName, file, TRUE)) {
        p->CCMLength1 = 0;
        return 0;
    }
    LPCWSTR section = p->UserColorKind == 1 ? u"Gamma" : u"Color";
    if (!L_ReadHexKey(section, u"CCMNT", p->UserColorNumber, file, p->CCMBlock1, &p->CCMLength1)) return 0;
    if (!L_ReadHexKey(section, u"CCMNV", p->UserColorNumber, file, p->CCMBlock2, &p->CCMLength2)) return 0;
    return 1;
}
