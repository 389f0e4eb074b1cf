// Arbitrary bytes as a module's .res file: the reader, the string tables and the version
// queries must fail cleanly and never read outside what they were given. The reader and the
// version code are compiled in; the module calls they use are served from the fuzz input.
#include <cstring>
#include <string>
#include <vector>

#include "../../resfile.h"
#include "zr/error.h"
#include "zr/modules.h"

namespace {

std::vector<BYTE> g_data;  // the version resource, copied to its exact size
const ZrResEntry* g_version = nullptr;
HMODULE const kModule = reinterpret_cast<HMODULE>(0x10000);

}  // namespace

ZRAPI HMODULE LoadLibraryExW(LPCWSTR, HANDLE, DWORD) { return kModule; }
ZRAPI BOOL FreeLibrary(HMODULE) { return TRUE; }
ZRAPI HRSRC FindResourceW(HMODULE, LPCWSTR, LPCWSTR) {
    if (!g_version) SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return reinterpret_cast<HRSRC>(const_cast<ZrResEntry*>(g_version));
}
ZRAPI HGLOBAL LoadResource(HMODULE, HRSRC) { return g_data.data(); }
ZRAPI LPVOID LockResource(HGLOBAL h) { return h; }
ZRAPI DWORD SizeofResource(HMODULE, HRSRC) { return DWORD(g_data.size()); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZrResFile file;
    std::string why;
    if (!ZrParseResFile(std::vector<BYTE>(data, data + size), file, why)) return 0;
    for (const ZrResEntry& e : file.entries) {
        if (e.offset > file.bytes.size() || e.size > file.bytes.size() - e.offset) __builtin_trap();
        if (!ZrResIdMatches(e.type, e.type) || !ZrResIdMatches(e.name, e.name)) __builtin_trap();
        if (!g_version && e.type.isOrdinal && e.type.ordinal == 16) g_version = &e;
    }
    if (g_version) {
        g_data.assign(file.Data(*g_version), file.Data(*g_version) + g_version->size);
        DWORD handle = 0;
        const DWORD need = GetFileVersionInfoSizeW(u"X.DLL", &handle);
        for (DWORD len : {need, need / 2, DWORD(7)}) {
            if (len == 0) continue;
            std::vector<BYTE> info(len);
            if (!GetFileVersionInfoW(u"X.DLL", 0, len, info.data())) continue;
            for (const char16_t* path : {u"\\", u"\\VarFileInfo\\Translation", u"\\StringFileInfo\\040904B0\\FileVersion",
                                         u"\\StringFileInfo", u"\\\\x\\"}) {
                LPVOID value = nullptr;
                UINT n = 0;
                if (VerQueryValueW(info.data(), path, &value, &n) && n > 0) {
                    volatile BYTE sink = static_cast<BYTE*>(value)[0];
                    (void)sink;
                }
            }
        }
    }
    g_version = nullptr;
    g_data.clear();
    return 0;
}
