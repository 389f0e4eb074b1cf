// Printer information level 2 and job enumeration level 1, from what the tests set.
#include "fake_spooler.h"

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "../spoolext.h"
#include "zr/spooler.h"

namespace tmvtest {

namespace {

struct Job {
    DWORD id;
    DWORD status;
};

// Guards both maps, which the tests fill and the spooler calls below read, possibly from several
// threads.
std::mutex gLock;
std::map<std::u16string, PrinterInfo> gInfo;
std::map<std::u16string, std::vector<Job>> gJobs;

// Strings follow the record in the caller's buffer, as the spooler lays them out.
struct Packer {
    BYTE* base;
    size_t record;
    size_t used;
    // Copies the string with its terminator to the next free place and returns its address inside
    // the caller's buffer. It checks no bounds, so the room must have been checked before.
    LPWSTR Put(const std::u16string& s) {
        auto* p = reinterpret_cast<LPWSTR>(base + used);
        std::memcpy(p, s.c_str(), (s.size() + 1) * sizeof(char16_t));
        used += (s.size() + 1) * sizeof(char16_t);
        return p;
    }
};

// Bytes, not characters, with the terminator: "LPT1:" takes (5 + 1) * 2 = 12.
size_t Size(const std::u16string& s) { return (s.size() + 1) * sizeof(char16_t); }

}  // namespace

void ResetFakeSpooler() {
    std::lock_guard<std::mutex> lock(gLock);
    gInfo.clear();
    gJobs.clear();
}

void SetPrinterInfo(const std::u16string& printer, const PrinterInfo& info) {
    std::lock_guard<std::mutex> lock(gLock);
    gInfo[printer] = info;
}

void AddJob(const std::u16string& printer, DWORD jobId, DWORD status) {
    std::lock_guard<std::mutex> lock(gLock);
    // Jobs are enumerated in the order they were added.
    gJobs[printer].push_back({jobId, status});
}

}  // namespace tmvtest

using namespace tmvtest;

extern "C" __attribute__((visibility("default"))) BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter,
                                                                   DWORD cbBuf, LPDWORD pcbNeeded) {
    LPCWSTR name = ZrSpoolerHandlePrinterName(hPrinter);
    std::lock_guard<std::mutex> lock(gLock);
    // The null check comes first because a string key cannot be built from a null name.
    auto it = name ? gInfo.find(name) : gInfo.end();
    if (it == gInfo.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (Level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    const PrinterInfo& pi = it->second;
    std::u16string printer = name;
    // An empty server still counts its terminator although nothing is stored for it, so the sum
    // may exceed the bytes used but never falls short.
    size_t need = sizeof(TmvPrinterInfo2W) + Size(pi.server) + Size(printer) + Size(pi.share) + Size(pi.port);
    *pcbNeeded = DWORD(need);
    // The size has been reported by now, which is what a first call without a buffer is after.
    if (!pPrinter || cbBuf < need) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    TmvPrinterInfo2W rec{};
    Packer pk{pPrinter, sizeof rec, sizeof rec};
    // An empty server name becomes a null pointer, while an empty share or port becomes an empty
    // string; TmvNarrow turns both into empty text.
    rec.pServerName = pi.server.empty() ? nullptr : pk.Put(pi.server);
    rec.pPrinterName = pk.Put(printer);
    rec.pShareName = pk.Put(pi.share);
    rec.pPortName = pk.Put(pi.port);
    rec.Attributes = pi.attributes;
    // The record goes in last, once its pointers are known; the strings start behind it and are
    // not overwritten.
    std::memcpy(pPrinter, &rec, sizeof rec);
    return TRUE;
}

extern "C" __attribute__((visibility("default"))) BOOL EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs,
                                                                 DWORD Level, LPBYTE pJob, DWORD cbBuf,
                                                                 LPDWORD pcbNeeded, LPDWORD pcReturned) {
    LPCWSTR name = ZrSpoolerHandlePrinterName(hPrinter);
    *pcReturned = 0;
    if (!name || Level != 1) {
        SetLastError(name ? ERROR_INVALID_LEVEL : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(gLock);
    std::vector<Job> jobs;
    // A printer without jobs gets an empty list here, and the call then succeeds with a count of
    // zero.
    const auto& all = gJobs[name];
    // FirstJob counts from zero: with three jobs, FirstJob 1 and NoJobs 1 give the second job
    // alone.
    for (size_t i = FirstJob; i < all.size() && jobs.size() < NoJobs; ++i) jobs.push_back(all[i]);
    *pcbNeeded = DWORD(jobs.size() * sizeof(TmvJobInfo1W));
    // With no jobs the needed size is 0, so even a call without a buffer passes this check.
    if (cbBuf < *pcbNeeded) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    for (size_t i = 0; i < jobs.size(); ++i) {
        TmvJobInfo1W j{};
        j.JobId = jobs[i].id;
        j.Status = jobs[i].status;
        std::memcpy(pJob + i * sizeof j, &j, sizeof j);
    }
    *pcReturned = DWORD(jobs.size());
    return TRUE;
}
