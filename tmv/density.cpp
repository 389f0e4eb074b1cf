// The density query: the choice of road by the kind of printer, and the last good answer kept in
// the printer data for the local roads.
#include <cstring>
#include <vector>

#include "spoolext.h"
#include "tmv.h"

namespace {

constexpr UINT kExtensionNameId = 200;
constexpr DWORD kExtensionNameSize = 32;
constexpr DWORD kMaxJobs = 32;
constexpr DWORD kMaxCachedSize = 65536;  // more than any text we store; a larger value is not ours
const char kLastDataName[] = "LastTMVData";

bool StartsWithI(const char* s, const char* prefix) {
    for (; *prefix; ++s, ++prefix) {
        char a = *s, b = *prefix;
        if (a >= 'a' && a <= 'z') a = char(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z') b = char(b - 'a' + 'A');
        if (a != b) return false;  // also ends at the string's terminator
    }
    return true;
}

bool IsRemote(const TmvPrinterInfo& info) {
    return info.serverName[0] != '\0' || std::strncmp(info.portName, "\\\\", 2) == 0;
}

bool IsUsbPort(const char* port) {
    return StartsWithI(port, "USB") || (std::strlen(port) >= 3 && StartsWithI(port + 3, "USB"));
}

// The network extension, from this library's own folder.
HMODULE LoadExtension() {
    char name[kExtensionNameSize] = {};
    if (LoadStringA(gTmvModule, kExtensionNameId, name, int(sizeof name)) <= 0) return nullptr;
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(gTmvModule, path, sizeof path);
    if (n == 0 || n >= sizeof path) return nullptr;
    char* slash = std::strrchr(path, '\\');
    size_t dir = slash ? size_t(slash - path + 1) : 0;
    if (dir + std::strlen(name) >= sizeof path) return nullptr;
    std::strcpy(path + dir, name);
    return LoadLibraryA(path);
}

// A text obtained is kept; a failed query gets the last kept text, marked as cached.
DWORD CacheStep(HANDLE printer, char* text, DWORD result) {
    if (result & TMV_RESULT_TEXT) {
        TmvSetPrinterData(printer, kLastDataName, REG_BINARY, reinterpret_cast<const BYTE*>(text),
                          DWORD(std::strlen(text)));
        return result;
    }
    DWORD needed = 0;
    DWORD rc = TmvGetPrinterData(printer, kLastDataName, nullptr, 0, &needed);
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) return result;
    if (needed > kMaxCachedSize) return result;
    // Read whole and cut afterwards: a value longer than the text would not be read at all.
    std::vector<BYTE> data(needed + 1);
    if (needed && TmvGetPrinterData(printer, kLastDataName, data.data(), needed, &needed) != ERROR_SUCCESS)
        return result;
    TmvCopyText(text, TMV_TEXT_SIZE, reinterpret_cast<const char*>(data.data()), needed);
    return result | TMV_RESULT_TEXT | TMV_RESULT_CACHED;
}

// Network, USB or neither; callerHandle selects the USB road on the caller's handle.
DWORD LocalRoads(HMODULE ext, HANDLE printer, LPCSTR printerName, const TmvPrinterInfo& info, char* text,
                 DWORD jobId, bool callerHandle, bool* cacheStep) {
    *cacheStep = true;
    if (!ext) return 0;
    auto getIp = TmvProc<TmvGetIPAddressFn>(ext, "GetIPAddress");
    if (!getIp) {
        *cacheStep = false;
        return 0;
    }
    char address[256] = {};
    if (getIp(printerName, address, sizeof address)) {
        address[sizeof address - 1] = '\0';
        return TmvQueryNetworkPrinter(ext, printer, printerName, address, text, jobId) ? TMV_RESULT_TEXT
                                                                                       : TMV_RESULT_NET_FAILED;
    }
    if (!IsUsbPort(info.portName)) return TMV_RESULT_NO_ROUTE;
    if (!(info.attributes & TMV_PRINTER_ATTRIBUTE_ENABLE_BIDI)) return 0;
    BOOL ok = callerHandle ? TmvQueryUsbPrinterHandle(printer, text, jobId)
                           : TmvQueryUsbPrinter(printerName, text, jobId);
    return ok ? TMV_RESULT_TEXT : TMV_RESULT_USB_FAILED;
}

DWORD Query(HANDLE printer, LPCSTR printerName, char* text, DWORD jobId, bool callerHandle) {
    TmvPrinterInfo info;
    if (!TmvReadPrinterInfo(printer, &info)) return 0;
    if (IsRemote(info)) return TmvQueryRemoteServer(&info, text);
    HMODULE ext = LoadExtension();
    bool cacheStep = true;
    DWORD result = LocalRoads(ext, printer, printerName, info, text, jobId, callerHandle, &cacheStep);
    if (!(result & TMV_RESULT_TEXT)) text[0] = '\0';  // a failed road may have left a part behind
    if (cacheStep) result = CacheStep(printer, text, result);
    if (ext) FreeLibrary(ext);
    return result;
}

}  // namespace

DWORD TmvGetSensorDensity(LPCSTR printerName, char* text, DWORD jobId) {
    if (!text) return 0;
    text[0] = '\0';
    HANDLE printer = nullptr;
    if (!TmvOpenPrinter(printerName, &printer, PRINTER_ALL_ACCESS, 0)) return 0;
    DWORD result = Query(printer, printerName, text, jobId, false);
    ClosePrinter(printer);
    return result;
}

DWORD TmvGetSensorDensityForHandle(HANDLE printer, LPCSTR printerName, char* text, DWORD jobId) {
    if (!text) return 0;
    text[0] = '\0';
    return Query(printer, printerName, text, jobId, true);
}

BOOL TmvOtherJobPrinting(HANDLE printer, DWORD jobId) {
    if (jobId == 0) return FALSE;
    DWORD needed = 0, count = 0;
    EnumJobsW(printer, 0, kMaxJobs, 1, nullptr, 0, &needed, &count);
    if (needed == 0) return FALSE;
    std::vector<BYTE> buf(needed);
    if (!EnumJobsW(printer, 0, kMaxJobs, 1, buf.data(), needed, &needed, &count)) return FALSE;
    DWORD fit = DWORD(buf.size() / sizeof(TmvJobInfo1W));
    if (count > fit) count = fit;
    if (count > kMaxJobs) count = kMaxJobs;
    for (DWORD i = 0; i < count; ++i) {
        TmvJobInfo1W job;
        std::memcpy(&job, buf.data() + i * sizeof job, sizeof job);
        if (job.JobId != jobId && (job.Status & TMV_JOB_STATUS_PRINTING)) return TRUE;
    }
    return FALSE;
}
