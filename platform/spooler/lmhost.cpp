// The print-queue calls a language monitor makes: opening its printer with or without full
// access, reading a job's status, controlling jobs and setting the printer status. The host keeps
// the jobs and records every control so that tests can see what the monitor asked.
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "jobinfo.h"
#include "lmhost_state.h"
#include "spooler_internal.h"
#include "zr/error.h"
#include "zr/strings.h"
#include "zr/sync.h"

namespace zr::lmhost {

// Serves the printer and job calls from two sources: jobs and access rules kept in one shared
// State, and the spooler proper behind them. OpenPrinterA notes which handles got full access, and
// SetPrinterW later consults that set. GetJobW and SetJobW look for a job in the State first and
// turn to the spooler's own jobs when the id is not there. The ZrLmHost functions set up, read
// back and clear the State, whose lock guards every use of it here.
State& St() {
    static State s;
    return s;
}

// Folds only a to z, so names differing in the case of other letters stay different keys. Every
// lookup in the printers and attached maps has to go through it.
std::u16string Upper(std::u16string s) {
    for (auto& c : s)
        if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
    return s;
}

// Widens byte by byte without a code page: byte 0xE9 becomes U+00E9. Null gives an empty string.
std::u16string Wide(LPCSTR s) {
    std::u16string w;
    for (; s && *s; ++s) w += char16_t(static_cast<unsigned char>(*s));
    return w;
}

}  // namespace zr::lmhost

using namespace zr::lmhost;

namespace {

// All bits of PRINTER_ALL_ACCESS must be present. PRINTER_ACCESS_ADMINISTER alone (0x4) leaves 0x4
// after the mask, not 0xF000C, and so does not count as full access.
bool WantsFullAccess(const PRINTER_DEFAULTSA* d) {
    return d && (d->DesiredAccess & GENERIC_ALL || (d->DesiredAccess & PRINTER_ALL_ACCESS) == PRINTER_ALL_ACCESS);
}

}  // namespace

ZRAPI BOOL OpenPrinterA(LPSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSA pDefault) {
    std::u16string name = Wide(pPrinterName);
    bool full = WantsFullAccess(pDefault);
    {
        std::lock_guard g(St().lock);
        auto it = St().printers.find(Upper(name));
        // Only printers registered through ZrLmHostAddPrinter can be refused here; for others the
        // decision is left to OpenPrinterW.
        if (full && it != St().printers.end() && !it->second.grantFullAccess) {
            if (phPrinter) *phPrinter = nullptr;
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    // Only the access mask is carried over to the wide call; the ANSI data type and DEVMODE are
    // dropped.
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, pDefault ? pDefault->DesiredAccess : 0};
    if (!OpenPrinterW(pPrinterName ? name.data() : nullptr, phPrinter, pDefault ? &defaults : nullptr)) return FALSE;
    std::lock_guard g(St().lock);
    // Remembered per handle, because SetPrinterW accepts membership in this set in place of the
    // administer right.
    if (full) St().fullHandles.insert(*phPrinter);
    return TRUE;
}

ZRAPI BOOL GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded) {
    if (!ZrSpoolerHandlePrinterName(hPrinter)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (Level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    std::unique_lock g(St().lock);
    auto it = St().jobs.find(JobId);
    if (it == St().jobs.end()) {
        // The lock is given up before the spooler's side is entered, since GetJob1 needs nothing
        // from the State.
        g.unlock();
        return zr::spooler::GetJob1(hPrinter, JobId, pJob, cbBuf, pcbNeeded);
    }
    if (pcbNeeded) *pcbNeeded = sizeof(JOB_INFO_1W);
    if (!pJob || cbBuf < sizeof(JOB_INFO_1W)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // A job held here reports only its id and status. The string pointers stay null, so the bare
    // record is the whole size needed.
    JOB_INFO_1W info{};
    info.JobId = JobId;
    info.Status = it->second.status;
    std::memcpy(pJob, &info, sizeof info);
    return TRUE;
}

ZRAPI BOOL SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command) {
    (void)Level;
    (void)pJob;
    if (!ZrSpoolerHandlePrinterName(hPrinter)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard g(St().lock);
    // Recorded before the id is looked up, so tests also see controls for unknown jobs. A call
    // with a bad handle has already returned and leaves no record.
    St().setJobs.push_back({JobId, Command});
    auto it = St().jobs.find(JobId);
    if (it == St().jobs.end()) {
        // The spooler's own jobs take a cancel (or delete) from the application that printed them.
        if ((Command == JOB_CONTROL_CANCEL || Command == JOB_CONTROL_DELETE) && zr::spooler::CancelJob(JobId))
            return TRUE;
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The bit is added to those already set: a printing job goes from 0x10 to 0x14. Other commands
    // succeed and change nothing but the record.
    if (Command == JOB_CONTROL_CANCEL || Command == JOB_CONTROL_DELETE) it->second.status |= JOB_STATUS_DELETING;
    return TRUE;
}

namespace {

// Level 2: the print processor of the information, which must be installed for the printer's
// environment. The rest of the record is the printer's set-up, kept as it is.
BOOL SetPrinter2(HANDLE hPrinter, const PRINTER_INFO_2W* info) {
    std::u16string printer, environment;
    // The checks all come before the first change, so a refused call leaves the printer as it was
    // and signals nobody.
    if (!info || !info->pPrintProcessor || !info->pPrintProcessor[0]) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!zr::spooler::PrinterEnvironment(hPrinter, printer, environment)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!zr::spooler::PrintProcessorInstalled(environment, info->pPrintProcessor)) {
        SetLastError(ERROR_UNKNOWN_PRINTPROCESSOR);
        return FALSE;
    }
    // Assigned before the notification, so a client woken by it finds the new processor in place.
    zr::spooler::SetPrinterProcessor(hPrinter, info->pPrintProcessor);
    zr::spooler::NotifyChange(printer, PRINTER_CHANGE_SET_PRINTER);
    return TRUE;
}

}  // namespace

ZRAPI BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
    LPCWSTR name = ZrSpoolerHandlePrinterName(hPrinter);
    if (!name) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const std::u16string printer = name;
    const bool administer = (ZrSpoolerHandleAccess(hPrinter) & PRINTER_ACCESS_ADMINISTER) != 0;
    DWORD status = 0;
    // For a status command pPrinter is not a pointer to a record but to the four bytes of the
    // status value itself.
    if (Level == 0 && Command == PRINTER_CONTROL_SET_STATUS && pPrinter) std::memcpy(&status, pPrinter, 4);
    // Publishing in the directory: its action is recorded as the status.
    const auto* publish = Level == 7 ? reinterpret_cast<const PRINTER_INFO_7W*>(pPrinter) : nullptr;
    if (publish) status = publish->dwAction;
    BOOL ok = FALSE;
    {
        std::lock_guard g(St().lock);
        // Either source of rights is enough: the access the spooler granted, or a full-access open
        // through OpenPrinterA.
        ok = administer || St().fullHandles.count(hPrinter) != 0;
    }
    // Stands when the rights are missing; the branches below replace it with their own code. Level
    // 0 enters none of them, so with rights it succeeds for any command and is only recorded.
    DWORD error = ERROR_ACCESS_DENIED;
    if (ok && Level == 2) {
        ok = SetPrinter2(hPrinter, reinterpret_cast<const PRINTER_INFO_2W*>(pPrinter));
        // Read at once, before the lock and the record below can disturb the thread's last error.
        error = GetLastError();
    } else if (ok && Level == 7) {
        // Only an update is known here.
        ok = publish && Command == 0 && publish->dwAction == DSPRINT_UPDATE;
        error = ERROR_INVALID_PARAMETER;
    } else if (ok && Level != 0) {
        ok = FALSE;
        error = ERROR_INVALID_LEVEL;
    }
    std::lock_guard g(St().lock);
    // Refused calls are recorded as well, with ok FALSE, as long as the handle was valid.
    St().setPrinters.push_back({printer, Command, status, ok});
    if (!ok) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

ZRAPI BOOL ZrLmHostAddPrinter(LPCWSTR printer, LPCWSTR port, BOOL grantFullAccess) {
    ZR_PRINTER_SETUP s{};
    s.pPrinterName = printer;
    s.pPortName = port;
    s.pDriverName = u"Z3820";
    // A missing name fails here, which keeps a null pointer from reaching Upper below.
    if (!ZrSpoolerAddPrinter(&s)) return FALSE;
    std::lock_guard g(St().lock);
    auto& p = St().printers[Upper(printer)];
    p.port = port ? port : u"";
    p.grantFullAccess = grantFullAccess != FALSE;
    return TRUE;
}

ZRAPI void ZrLmHostAddJob(LPCWSTR printer, DWORD jobId, DWORD status) {
    std::lock_guard g(St().lock);
    St().jobs[jobId] = {printer ? printer : u"", status};
}

ZRAPI void ZrLmHostSetJobStatus(DWORD jobId, DWORD status) {
    std::lock_guard g(St().lock);
    // An id not yet known is created by this access, with an empty printer name.
    St().jobs[jobId].status = status;
}

ZRAPI DWORD ZrLmHostJobStatus(DWORD jobId) {
    std::lock_guard g(St().lock);
    auto it = St().jobs.find(jobId);
    // 0 means either an unknown job or one with no status bits set.
    return it == St().jobs.end() ? 0 : it->second.status;
}

ZRAPI void ZrLmHostReset(void) {
    {
        std::lock_guard g(St().lock);
        St().printers.clear();
        St().jobs.clear();
        St().setJobs.clear();
        St().setPrinters.clear();
        St().fullHandles.clear();
        St().portCalls.clear();
        St().failPortOpen = false;
        // Forgets which ports are attached but frees no host; each is still released with
        // ZrLmHostUnload.
        St().attached.clear();
    }
    ZrSpoolerReset();
}

std::vector<ZrSetJobRecord> ZrLmHostSetJobs() {
    std::lock_guard g(St().lock);
    return St().setJobs;
}

std::vector<ZrSetPrinterRecord> ZrLmHostSetPrinters() {
    std::lock_guard g(St().lock);
    return St().setPrinters;
}
