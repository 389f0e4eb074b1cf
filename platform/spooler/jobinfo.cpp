// GetJobW level 1 of the spooler's own jobs: the record with its strings packed after it, as
// the queue reports a job to the application that printed it.
#include <cstring>
#include <map>
#include <mutex>

#include "jobinfo.h"
#include "zr/error.h"
#include "zr/system.h"

namespace zr::spooler {
namespace {

// Answers level 1 queries for jobs in the spooler's own table and holds the string overrides set
// for them. GetJob1 takes a copy of the job through JobView, gathers default user and machine
// names, lays the overrides from gStrings over them and only then measures and packs the result.
// ZrSpoolerSetJobStrings fills the same map, keyed by job id. gLock guards the map alone; both
// functions finish with JobView before taking it.
struct Strings {
    std::u16string document, user, machine;
    // The flags tell an override set to an empty string from one never set, which keeps the
    // default.
    bool hasDocument = false, hasUser = false, hasMachine = false;
};

std::mutex gLock;
std::map<DWORD, Strings> gStrings;  // job ids are never reused in a process

std::u16string Str(LPCWSTR s) {
    std::u16string out;
    for (; s && *s; ++s) out += *s;
    return out;
}

std::u16string ProcessUser() {
    char16_t name[257] = {};
    DWORD n = 257;
    return GetUserNameW(reinterpret_cast<LPWSTR>(name), &n) ? std::u16string(name) : std::u16string();
}

// A computer named PC1 gives \\PC1; on failure the result is empty, without the backslashes.
std::u16string Machine() {
    char16_t name[64] = {};
    DWORD n = 64;
    return GetComputerNameW(reinterpret_cast<LPWSTR>(name), &n) ? u"\\\\" + std::u16string(name) : std::u16string();
}

}  // namespace

BOOL GetJob1(HANDLE hPrinter, DWORD jobId, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded) {
    LPCWSTR handlePrinter = ZrSpoolerHandlePrinterName(hPrinter);
    SpoolerJob job;
    // A job of another printer is not this handle's to report.
    if (!handlePrinter || !JobView(jobId, job) || job.printer != Str(handlePrinter)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string user = ProcessUser(), machine = Machine(), datatype = u"RAW";
    {
        std::lock_guard<std::mutex> lock(gLock);
        auto it = gStrings.find(jobId);
        if (it != gStrings.end()) {
            if (it->second.hasDocument) job.document = it->second.document;
            if (it->second.hasUser) user = it->second.user;
            if (it->second.hasMachine) machine = it->second.machine;
        }
    }
    // The order here must match fields below, since one index pairs each string with its pointer.
    const std::u16string* strings[] = {&job.printer, &machine, &user, &job.document, &datatype};
    DWORD need = sizeof(JOB_INFO_1W);
    // Terminators count too: "RAW" needs (3 + 1) * 2 = 8 bytes.
    for (const std::u16string* s : strings) need += DWORD((s->size() + 1) * sizeof(char16_t));
    // Stored before the size check, so a first call without a buffer learns how much to allocate.
    if (pcbNeeded) *pcbNeeded = need;
    if (!pJob || cbBuf < need) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    JOB_INFO_1W info{};
    info.JobId = jobId;
    info.Status = job.status;
    info.Priority = 1;
    info.TotalPages = job.pages;
    LPWSTR* fields[] = {&info.pPrinterName, &info.pMachineName, &info.pUserName, &info.pDocument, &info.pDatatype};
    BYTE* at = pJob + sizeof info;
    for (size_t i = 0; i < 5; ++i) {
        const size_t bytes = (strings[i]->size() + 1) * sizeof(char16_t);
        std::memcpy(at, strings[i]->c_str(), bytes);
        *fields[i] = reinterpret_cast<LPWSTR>(at);
        at += bytes;
    }
    // The stored pointers lead into the caller's buffer, so the record is valid only while that
    // buffer stays where it is.
    std::memcpy(pJob, &info, sizeof info);
    return TRUE;
}

}  // namespace zr::spooler

ZRAPI BOOL ZrSpoolerSetJobStrings(DWORD jobId, LPCWSTR pDocument, LPCWSTR pUserName, LPCWSTR pMachineName) {
    zr::spooler::SpoolerJob job;
    if (!zr::spooler::JobView(jobId, job)) return FALSE;
    std::lock_guard<std::mutex> lock(zr::spooler::gLock);
    auto& s = zr::spooler::gStrings[jobId];
    if (pDocument) s.document = zr::spooler::Str(pDocument), s.hasDocument = true;
    if (pUserName) s.user = zr::spooler::Str(pUserName), s.hasUser = true;
    if (pMachineName) s.machine = zr::spooler::Str(pMachineName), s.hasMachine = true;
    return TRUE;
}
