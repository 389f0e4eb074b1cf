// Printer output, printer data, driver names, abort state, images, mapped files and string
// conversion of the engine.
#include <mutex>

#include "engobj.h"
#include "zr/error.h"
#include "zr/files.h"
#include "zr/handles.h"
#include "zr/modules.h"
#include "zr/spooler.h"
#include "zr/strings.h"

namespace zr::gdi {
namespace {
// Guards the three abort settings below. AbortNow and GlobalAbort each take it themselves, so
// neither may be called with it held.
std::mutex gAbortMutex;
bool gAbortAll = false;
std::set<HDEV> gAbortDevs;
int gAbortAt = 0;  // EngCheckAbort calls until the one that answers TRUE; 0 none

// A file read by EngLoadModule; the module handle is the address of this object.
struct MappedFile {
    std::vector<BYTE> bytes;
};
// Handles are checked here before they are cast, so an unknown one is refused without being
// dereferenced.
Registry gMapped;
}  // namespace

bool GlobalAbort(HDEV hdev) {
    std::lock_guard<std::mutex> lock(gAbortMutex);
    return gAbortAll || gAbortDevs.count(hdev) != 0;
}

// Steps the countdown and is true once: after ZrGdiAbortAt(3) the third call answers true and the
// setting is back at 0, which means off.
static bool AbortNow() {
    std::lock_guard<std::mutex> lock(gAbortMutex);
    return gAbortAt > 0 && --gAbortAt == 0;
}

}  // namespace zr::gdi

using namespace zr::gdi;

ZRAPI BOOL EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
    // Logged before the write, so the entry gives the bytes asked for, even when WritePrinter
    // fails.
    Log("EngWritePrinter bytes=" + std::to_string(cbBuf));
    return WritePrinter(hPrinter, pBuf, cbBuf, pcWritten);
}

ZRAPI DWORD EngGetPrinterData(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                              LPDWORD pcbNeeded) {
    return GetPrinterDataW(hPrinter, pValueName, pType, pData, nSize, pcbNeeded);
}

ZRAPI LPWSTR EngGetDriverName(HDEV hdev) {
    DeviceInfo* d = DeviceFromHandle(hdev);
    // This is the device's own string, not a copy, so the caller must not free it.
    return d ? d->driverPath : nullptr;
}

ZRAPI LPWSTR EngGetPrinterDataFileName(HDEV hdev) {
    DeviceInfo* d = DeviceFromHandle(hdev);
    return d ? d->dataFile : nullptr;
}

ZRAPI BOOL EngCheckAbort(SURFOBJ* pso) {
    if (!pso) return FALSE;
    // AbortNow comes first so that each call with a surface is counted, even when the device is
    // already marked as aborted. The countdown affects a single answer, while the other two
    // sources hold until they are reset.
    if (AbortNow() || GlobalAbort(pso->hdev)) return TRUE;
    DeviceInfo* d = DeviceFromHandle(pso->hdev);
    return d && d->aborted;
}

ZRAPI void ZrGdiAbortAt(int n) {
    std::lock_guard<std::mutex> lock(gAbortMutex);
    gAbortAt = n > 0 ? n : 0;
}

ZRAPI void ZrGdiSetAbort(HDEV hdev, BOOL abort) {
    std::lock_guard<std::mutex> lock(gAbortMutex);
    // A null device stands for all devices. Lifting that abort also forgets the devices marked one
    // by one; setting it leaves their marks in place.
    if (!hdev) {
        gAbortAll = abort != FALSE;
        if (!abort) gAbortDevs.clear();
    } else if (abort) {
        gAbortDevs.insert(hdev);
    } else {
        // Lifts the mark of this device only; while gAbortAll is set, GlobalAbort still answers
        // true for it.
        gAbortDevs.erase(hdev);
    }
}

ZRAPI HANDLE EngLoadImage(LPWSTR pwszDriver) {
    // A null name skips the load and is logged as failed.
    HMODULE m = pwszDriver ? LoadLibraryW(pwszDriver) : nullptr;
    Log(std::string("EngLoadImage ") + (m ? "loaded" : "failed"));
    return reinterpret_cast<HANDLE>(m);
}

ZRAPI PVOID EngFindImageProcAddress(HANDLE hModule, LPSTR lpProcName) {
    if (!hModule || !lpProcName) return nullptr;
    return reinterpret_cast<PVOID>(GetProcAddress(reinterpret_cast<HMODULE>(hModule), lpProcName));
}

ZRAPI VOID EngUnloadImage(HANDLE hModule) {
    if (hModule) FreeLibrary(reinterpret_cast<HMODULE>(hModule));
}

// The whole file is read into memory: the engine's mapping is read-only and the callers only
// read it.
ZRAPI HANDLE EngLoadModule(LPWSTR pwsz) {
    if (!pwsz) return nullptr;
    HANDLE f = CreateFileW(pwsz, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return nullptr;
    auto* m = new MappedFile;
    DWORD size = GetFileSize(f, nullptr);
    // GetFileSize reports failure with 0xFFFFFFFF.
    bool ok = size != 0xFFFFFFFF;
    if (ok) {
        m->bytes.resize(size);
        DWORD got = 0;
        // An empty file succeeds without a read. Otherwise the read must deliver the full size, so
        // a short read counts as a failure.
        ok = size == 0 || (ReadFile(f, m->bytes.data(), size, &got, nullptr) && got == size);
    }
    CloseHandle(f);
    if (!ok) {
        delete m;
        return nullptr;
    }
    // Registered only once the contents are complete; the failure path above deletes an object
    // that no lookup could have found.
    gMapped.Add(m);
    return m;
}

ZRAPI PVOID EngMapModule(HANDLE h, PULONG pSize) {
    if (!h || !gMapped.Has(h)) return nullptr;
    auto* m = static_cast<MappedFile*>(h);
    if (pSize) *pSize = ULONG(m->bytes.size());
    // An empty vector may have a null data pointer, which the caller would take for a failure. The
    // static byte gives an empty file a non-null address, with a size of 0.
    static BYTE empty = 0;
    return m->bytes.empty() ? &empty : m->bytes.data();
}

ZRAPI VOID EngFreeModule(HANDLE h) {
    if (!h || !gMapped.Has(h)) return;
    // Leaves the registry before the delete, so a later lookup no longer accepts the handle.
    // Pointers from EngMapModule end here too.
    gMapped.Remove(h);
    delete static_cast<MappedFile*>(h);
}

ZRAPI VOID EngUnicodeToMultiByteN(LPSTR MultiByteString, ULONG MaxBytesInMultiByteString,
                                  PULONG BytesInMultiByteString, PWSTR UnicodeString,
                                  ULONG BytesInUnicodeString) {
    ULONG written = 0;
    // The length comes in bytes, not characters: 7 bytes give 3 characters and the odd byte is
    // ignored.
    int chars = int(BytesInUnicodeString / sizeof(WCHAR));
    if (MultiByteString && UnicodeString && chars > 0) {
        // The first call only measures; the second converts into a buffer of that size, so a small
        // target shortens the result instead of making the conversion fail.
        int need = WideCharToMultiByte(CP_ACP, 0, UnicodeString, chars, nullptr, 0, nullptr, nullptr);
        if (need > 0) {
            std::vector<char> tmp(static_cast<size_t>(need));
            WideCharToMultiByte(CP_ACP, 0, UnicodeString, chars, tmp.data(), need, nullptr, nullptr);
            // With 10 bytes needed and room for 4, 4 are copied and reported. No terminator is
            // added, since the conversion is given an explicit length.
            written = std::min<ULONG>(ULONG(need), MaxBytesInMultiByteString);
            std::copy(tmp.begin(), tmp.begin() + written, MultiByteString);
        }
    }
    // Set on every path, so null or empty input and a failed conversion report 0.
    if (BytesInMultiByteString) *BytesInMultiByteString = written;
}

ZRAPI VOID EngMultiByteToUnicodeN(LPWSTR UnicodeString, ULONG MaxBytesInUnicodeString,
                                  PULONG BytesInUnicodeString, PCHAR MultiByteString,
                                  ULONG BytesInMultiByteString) {
    ULONG written = 0;
    if (UnicodeString && MultiByteString && BytesInMultiByteString) {
        int need = MultiByteToWideChar(CP_ACP, 0, MultiByteString, int(BytesInMultiByteString), nullptr, 0);
        if (need > 0) {
            std::vector<WCHAR> tmp(static_cast<size_t>(need));
            MultiByteToWideChar(CP_ACP, 0, MultiByteString, int(BytesInMultiByteString), tmp.data(), need);
            // The room is given in bytes and halved to whole characters: 9 bytes hold 4
            // characters, and written becomes 8.
            ULONG chars = std::min<ULONG>(ULONG(need), MaxBytesInUnicodeString / sizeof(WCHAR));
            std::copy(tmp.begin(), tmp.begin() + chars, UnicodeString);
            written = chars * sizeof(WCHAR);
        }
    }
    if (BytesInUnicodeString) *BytesInUnicodeString = written;
}
