// The minimal print spooler: printers and their drivers, printer data in the registry, jobs
// with their spool data.
#include "zr/spooler.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "jobinfo.h"
#include "lmhost_state.h"
#include "spooler_internal.h"
#include "zr/error.h"
#include "zr/files.h"
#include "zr/handles.h"
#include "zr/registry.h"

namespace {

using WStr = std::u16string;

// Serves the print calls from two maps, gPrinters and gJobs, guarded by gMutex. A handle carries a
// printer name and a job id rather than pointers, so each call looks both up again.
// StartDocPrinterW creates a job, WritePrinter feeds it, and EndDocPrinter, AbortPrinter or
// ClosePrinter ends it. Bytes either gather in the job or, for a channel job on an attached port,
// go to the monitor. Calls that drive the monitor come after gMutex is released; notifications may
// be raised while it is held. Structure queries pack twice, first only to measure.
struct Job {
    DWORD id = 0;
    WStr document;
    WStr printer;
    // The state decides which calls still accept the job; status below holds the bits reported to
    // callers. The two are changed separately.
    DWORD state = ZR_JOB_SPOOLING;
    DWORD status = JOB_STATUS_SPOOLING;
    DWORD pages = 0;
    // Stays empty when port is set, since the monitor then receives the bytes instead.
    std::vector<BYTE> data;
    bool channel = false;  // no spool file: not queued
    WStr port;             // a channel job's data go to the monitor on this port
};

struct Printer {
    WStr name, driverName, environment, driverPath, dataFile, configFile, helpFile, monitorName, defaultDataType,
        port, serverName, shareName;
    DWORD attributes = 0;
    std::vector<WStr> dependentFiles;
    DWORD cVersion = 3;
    std::vector<BYTE> devmode;
    WStr printProcessor = u"WinPrint";
    DWORD refusedAccess = 0;  // opens asking any of these rights fail
};

// Holding the name keeps the handle usable when the printer is replaced by a new setup; after a
// reset the lookup simply fails.
struct PrinterHandle {
    WStr printer;
    DWORD job = 0;     // the open job of this handle
    DWORD access = 0;  // the rights it was opened with
};

std::mutex gMutex;
std::map<WStr, Printer> gPrinters;  // by upper-case name
std::map<DWORD, Job> gJobs;
// ZrSpoolerReset leaves this alone, so jobs started after a reset do not reuse numbers that old
// handles may still hold.
DWORD gNextJob = 1;
DWORD gLastJob = 0;
// Writes left until the one that fails: 1 fails the next write, 0 is off.
int gFailWrite = 0;
int gShortWrite = 0;
DWORD gShortBytes = 0;
DWORD gKind = 0;

// Folds only a to z. Names that differ in the case of other letters, such as accented ones, count
// as different printers.
WStr Upper(const WStr& s) {
    WStr u = s;
    for (auto& c : u)
        if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
    return u;
}

WStr Str(LPCWSTR s) {
    if (!s) return {};
    size_t n = 0;
    while (s[n]) ++n;
    return WStr(s, n);
}

BOOL ClosePrinterObject(void* object) {
    delete static_cast<PrinterHandle*>(object);
    return TRUE;
}

// The kind is registered on first use and exactly once, even when several threads open printers
// together.
DWORD Kind() {
    static std::once_flag once;
    std::call_once(once, [] { gKind = ZrRegisterHandleKind("printer", ClosePrinterObject); });
    return gKind;
}

// The object is deleted by ClosePrinter under gMutex, so the pointer may be used only while that
// lock is held.
PrinterHandle* HandleObj(HANDLE h) {
    return h ? static_cast<PrinterHandle*>(ZrHandleObject(h, Kind())) : nullptr;
}

// The pointer leads into gPrinters; use it under gMutex, and copy out what is needed before
// unlocking.
Printer* Find(const WStr& name) {
    auto it = gPrinters.find(Upper(name));
    return it == gPrinters.end() ? nullptr : &it->second;
}

WStr DataKey(const WStr& printer) {
    return u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + printer + u"\\PrinterDriverData";
}

// True exactly once. Starting from 2, the first call leaves 1 and returns false, the second leaves
// 0 and returns true, and later calls return false.
bool CountDown(int& n) {
    if (n <= 0) return false;
    return --n == 0;
}

// Packs driver information into the caller's buffer: the record first, the strings after it.
class Packer {
public:
    // Starts past the fixed records. With a null buffer nothing is written, yet positions advance
    // the same way, which makes Size the space needed.
    Packer(LPBYTE buf, size_t recordSize) : buf_(buf), pos_(recordSize) {}
    LPWSTR Put(const WStr& s) { return PutRaw(s.data(), s.size() + 1); }
    // Joins strings in the double-null form: "a" and "b" become a, null, b, null, null, five
    // units.
    LPWSTR PutList(const std::vector<WStr>& items) {
        WStr all;
        for (const WStr& i : items) all += i + u'\0';
        all += u'\0';
        // The empty list still takes two nulls, so a reader sees an empty first string and then
        // the end.
        if (items.empty()) all += u'\0';
        return PutRaw(all.data(), all.size());
    }
    // A block (the DEVMODE) at the next 8-byte boundary.
    void* PutBlock(const std::vector<BYTE>& b) {
        // Rounds up to a multiple of 8: 61 becomes 64 and 64 stays. A null buffer rounds equally,
        // or the measured size would fall short.
        pos_ = (pos_ + 7) & ~size_t(7);
        void* at = buf_ ? buf_ + pos_ : nullptr;
        if (buf_ && !b.empty()) memcpy(at, b.data(), b.size());
        pos_ += b.size();
        return at;
    }
    size_t Size() const { return pos_; }

private:
    // The count includes the terminator, which is written separately, so one unit less is copied
    // from the source.
    LPWSTR PutRaw(const char16_t* s, size_t chars) {
        LPWSTR at = buf_ ? reinterpret_cast<LPWSTR>(buf_ + pos_) : nullptr;
        if (buf_) {
            memcpy(at, s, (chars - 1) * sizeof(WCHAR));
            at[chars - 1] = 0;
        }
        pos_ += chars * sizeof(WCHAR);
        return at;
    }
    LPBYTE buf_;
    size_t pos_;
};

// Measuring and filling run through the same code, so the two sizes agree as long as the printer
// does not change between them; callers keep gMutex across both. Levels other than 1 and 2 are
// treated as 3, so the caller checks the range first.
size_t PackDriver(const Printer& p, DWORD level, LPBYTE buf) {
    size_t rec = level == 1 ? sizeof(DRIVER_INFO_1W) : level == 2 ? sizeof(DRIVER_INFO_2W) : sizeof(DRIVER_INFO_3W);
    rec = (rec + 7) & ~size_t(7);
    Packer pk(buf, rec);
    // The level 3 record has the fields of the lower levels, so it collects the pointers and is
    // then copied into the layout asked for.
    DRIVER_INFO_3W d{};
    d.cVersion = p.cVersion;
    d.pName = pk.Put(p.driverName);
    if (level >= 2) {
        d.pEnvironment = pk.Put(p.environment);
        d.pDriverPath = pk.Put(p.driverPath);
        d.pDataFile = pk.Put(p.dataFile);
        d.pConfigFile = pk.Put(p.configFile);
    }
    if (level >= 3) {
        d.pHelpFile = pk.Put(p.helpFile);
        d.pDependentFiles = pk.PutList(p.dependentFiles);
        // The monitor and data type become null when empty, while the other strings are packed as
        // empty strings.
        d.pMonitorName = p.monitorName.empty() ? nullptr : pk.Put(p.monitorName);
        d.pDefaultDataType = p.defaultDataType.empty() ? nullptr : pk.Put(p.defaultDataType);
    }
    if (buf) {
        if (level == 1) {
            DRIVER_INFO_1W d1{d.pName};
            memcpy(buf, &d1, sizeof d1);
        } else if (level == 2) {
            DRIVER_INFO_2W d2{d.cVersion, d.pName, d.pEnvironment, d.pDriverPath, d.pDataFile, d.pConfigFile};
            memcpy(buf, &d2, sizeof d2);
        } else {
            memcpy(buf, &d, sizeof d);
        }
    }
    return pk.Size();
}

// Completed jobs still count, because they wait for the port; aborted and channel jobs do not.
bool Queued(const Job& j, const WStr& printer) {
    return !j.channel && j.state != ZR_JOB_ABORTED && Upper(j.printer) == Upper(printer);
}

// Rounded so that each record in an array starts on an 8-byte step from the buffer's beginning.
constexpr size_t kPrinter2Size = (sizeof(PRINTER_INFO_2W) + 7) & ~size_t(7);

// One PRINTER_INFO_2W at record (null: only sizing), its strings through pk.
void PackPrinter2Into(const Printer& p, Packer& pk, LPBYTE record) {
    PRINTER_INFO_2W pi{};
    pi.pServerName = p.serverName.empty() ? nullptr : pk.Put(p.serverName);
    pi.pPrinterName = pk.Put(p.name);
    pi.pShareName = pk.Put(p.shareName);
    pi.pPortName = pk.Put(p.port);
    pi.pDriverName = pk.Put(p.driverName);
    if (!p.devmode.empty()) pi.pDevMode = static_cast<LPDEVMODEW>(pk.PutBlock(p.devmode));
    pi.pPrintProcessor = pk.Put(p.printProcessor);
    pi.Attributes = p.attributes;
    pi.Priority = 1;
    // Reads gJobs, so the caller must hold gMutex. The count is worked out afresh at each call
    // rather than stored.
    for (const auto& [id, j] : gJobs) pi.cJobs += Queued(j, p.name) ? 1 : 0;
    if (record) memcpy(record, &pi, sizeof pi);
}

size_t PackPrinter2(const Printer& p, LPBYTE buf) {
    Packer pk(buf, kPrinter2Size);
    PackPrinter2Into(p, pk, buf);
    return pk.Size();
}

// Records first, then the strings and DEVMODEs of them all.
size_t PackPrinters2(const std::vector<const Printer*>& printers, LPBYTE buf) {
    Packer pk(buf, printers.size() * kPrinter2Size);
    // One packer serves all printers, so each printer's strings follow those of the one before it.
    for (size_t i = 0; i < printers.size(); ++i)
        PackPrinter2Into(*printers[i], pk, buf ? buf + i * kPrinter2Size : nullptr);
    return pk.Size();
}

// What an open asks: PRINTER_ACCESS_USE without defaults; GENERIC_ALL stands for every right.
DWORD RequestedAccess(const PRINTER_DEFAULTSW* d) {
    DWORD access = d ? d->DesiredAccess : 0;
    if (access & GENERIC_ALL) access = (access & ~DWORD(GENERIC_ALL)) | PRINTER_ALL_ACCESS;
    // A defaults structure that asks for no rights is treated like none at all.
    return access ? access : PRINTER_ACCESS_USE;
}

// Job records first, then the strings of them all.
size_t PackJobs(const std::vector<const Job*>& jobs, DWORD firstPosition, LPBYTE buf) {
    Packer pk(buf, jobs.size() * sizeof(JOB_INFO_1W));
    for (size_t i = 0; i < jobs.size(); ++i) {
        JOB_INFO_1W ji{};
        ji.JobId = jobs[i]->id;
        ji.pPrinterName = pk.Put(jobs[i]->printer);
        ji.pDocument = pk.Put(jobs[i]->document);
        ji.Status = jobs[i]->status;
        ji.Priority = 1;
        // Positions count from 1 over the whole queue: with two jobs skipped, the first one packed
        // gets 2 + 0 + 1 = 3.
        ji.Position = firstPosition + DWORD(i) + 1;
        ji.TotalPages = jobs[i]->pages;
        if (buf) memcpy(buf + i * sizeof ji, &ji, sizeof ji);
    }
    return pk.Size();
}

// The common gate for page, write and end calls; it sets the last error itself. The caller holds
// gMutex and keeps it while using the pointer.
Job* OpenJob(HANDLE h) {
    PrinterHandle* ph = HandleObj(h);
    if (!ph) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto it = gJobs.find(ph->job);
    // A handle keeps the id of its finished job, so the state must be checked as well as the id.
    // Job 0 means none was started.
    if (!ph->job || it == gJobs.end() || it->second.state != ZR_JOB_SPOOLING) {
        SetLastError(ERROR_SPL_NO_STARTDOC);
        return nullptr;
    }
    return &it->second;
}

}  // namespace

ZRAPI BOOL OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault) {
    if (!phPrinter) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *phPrinter = nullptr;
    std::lock_guard<std::mutex> lock(gMutex);
    // A null name finds no printer and ends in the same error as an unknown one.
    Printer* p = pPrinterName ? Find(Str(pPrinterName)) : nullptr;
    if (!p) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    const DWORD access = RequestedAccess(pDefault);
    // One refused right among those asked is enough to fail the whole open.
    if (access & p->refusedAccess) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Stores the printer's own spelling, not the caller's, so the registry path and notifications
    // use one form of the name.
    auto* ph = new PrinterHandle{p->name, 0, access};
    *phPrinter = ZrNewHandle(Kind(), ph);
    if (!*phPrinter) {
        // The handle table owns the object only once a handle exists; until then it must be freed
        // here.
        delete ph;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

ZRAPI BOOL ClosePrinter(HANDLE hPrinter) {
    // Carries the port out of the locked block, so the monitor is told after the lock is gone.
    WStr monitorPort;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // Detaching first means no other call can find the object through this handle when it is
        // deleted below.
        auto* ph = static_cast<PrinterHandle*>(ZrDetachHandle(hPrinter, Kind()));
        if (!ph) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // A job left open by its handle is given up, as the spooler does for a vanished client.
        auto it = gJobs.find(ph->job);
        if (it != gJobs.end() && it->second.state == ZR_JOB_SPOOLING) {
            it->second.state = ZR_JOB_ABORTED;
            it->second.status &= ~JOB_STATUS_SPOOLING;
            // Empty for a spooled job, in which case no monitor is called.
            monitorPort = it->second.port;
        }
        delete ph;
    }
    if (!monitorPort.empty()) zr::lmhost::ChannelEnd(monitorPort);
    return TRUE;
}

ZRAPI BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
    std::lock_guard<std::mutex> lock(gMutex);
    PrinterHandle* ph = HandleObj(hPrinter);
    Printer* p = ph ? Find(ph->printer) : nullptr;
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (Level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    size_t need = PackPrinter2(*p, nullptr);
    // The size is given before the buffer is judged, so a failed call tells the caller how much to
    // allocate.
    if (pcbNeeded) *pcbNeeded = DWORD(need);
    if (!pPrinter || cbBuf < need) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    PackPrinter2(*p, pPrinter);
    return TRUE;
}

ZRAPI BOOL EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                     LPDWORD pcbNeeded, LPDWORD pcReturned) {
    if (pcReturned) *pcReturned = 0;
    std::lock_guard<std::mutex> lock(gMutex);
    PrinterHandle* ph = HandleObj(hPrinter);
    if (!ph) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (Level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    if (!pcbNeeded || !pcReturned) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<const Job*> jobs;
    DWORD position = 0;
    for (const auto& [id, j] : gJobs) {
        if (!Queued(j, ph->printer)) continue;
        // Only queued jobs advance the position. With queued ids 4, 7 and 9, FirstJob 1 and NoJobs
        // 2 return 7 and 9.
        if (position++ >= FirstJob && jobs.size() < NoJobs) jobs.push_back(&j);
    }
    size_t need = PackJobs(jobs, FirstJob, nullptr);
    *pcbNeeded = DWORD(need);
    // An empty queue needs 0 bytes and succeeds even with a null buffer.
    if (need > cbBuf || (need && !pJob)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    PackJobs(jobs, FirstJob, pJob);
    *pcReturned = DWORD(jobs.size());
    return TRUE;
}

ZRAPI BOOL GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                             LPDWORD pcbNeeded) {
    std::lock_guard<std::mutex> lock(gMutex);
    PrinterHandle* ph = HandleObj(hPrinter);
    Printer* p = ph ? Find(ph->printer) : nullptr;
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (Level < 1 || Level > 3) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    // Each printer has one driver, so a named environment must be that driver's own; null accepts
    // whichever it is.
    if (pEnvironment && Upper(Str(pEnvironment)) != Upper(p->environment)) {
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
        return FALSE;
    }
    size_t need = PackDriver(*p, Level, nullptr);
    if (pcbNeeded) *pcbNeeded = DWORD(need);
    if (!pDriverInfo || cbBuf < need) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    PackDriver(*p, Level, pDriverInfo);
    return TRUE;
}

namespace {

// A value the printer does not hold, asked of the language monitor on its port. The monitor
// answers into a buffer of its own size, so that a size question gets the full size.
DWORD PortPrinterData(const WStr& port, LPCWSTR valueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                      LPDWORD pcbNeeded) {
    constexpr DWORD kAnswerRoom = 10240;
    // A size question with nSize 0 still gives the monitor 10240 bytes of room, and an nSize of
    // 20000 gives it 20000.
    std::vector<BYTE> answer(std::max(nSize, kAnswerRoom));
    DWORD returned = 0;
    // A count larger than the buffer is refused, because the copy below would run past the answer.
    if (!zr::lmhost::PortPrinterData(port, Str(valueName), answer.data(), DWORD(answer.size()), &returned) ||
        returned > answer.size())
        return ERROR_FILE_NOT_FOUND;
    if (pcbNeeded) *pcbNeeded = returned;
    if (pType) *pType = REG_BINARY;
    // Size and type are already set, so the caller can retry with a buffer that fits.
    if (!pData || nSize < returned) return ERROR_MORE_DATA;
    if (returned) memcpy(pData, answer.data(), returned);
    return ERROR_SUCCESS;
}

}  // namespace

ZRAPI DWORD GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                            LPDWORD pcbNeeded) {
    // Name and port are copied under the lock, so the registry and the monitor are both asked
    // without it.
    WStr printer, port;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        PrinterHandle* ph = HandleObj(hPrinter);
        if (!ph) return ERROR_INVALID_HANDLE;
        printer = ph->printer;
        if (Printer* p = Find(printer)) port = p->port;
    }
    HKEY key;
    LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(DataKey(printer).c_str()), 0,
                            KEY_ALL_ACCESS, &key);
    // Without a buffer the query starts from 0 and comes back with the size the value needs.
    DWORD size = pData ? nSize : 0;
    if (rc == ERROR_SUCCESS) {
        rc = RegQueryValueExW(key, pValueName, nullptr, pType, pData, &size);
        RegCloseKey(key);
    } else {
        size = 0;
    }
    if (pcbNeeded) *pcbNeeded = size;
    // Only a missing key or value goes on to the monitor; other registry errors return as they
    // are. If the monitor answers, its size replaces the one just stored.
    if (rc == ERROR_FILE_NOT_FOUND && pValueName && !port.empty())
        return PortPrinterData(port, pValueName, pType, pData, nSize, pcbNeeded);
    // The registry reports success when asked only for a size, but callers of this function expect
    // ERROR_MORE_DATA then.
    if (rc == ERROR_SUCCESS && !pData && size > 0) return ERROR_MORE_DATA;
    return DWORD(rc);
}

ZRAPI DWORD SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData) {
    WStr printer;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        PrinterHandle* ph = HandleObj(hPrinter);
        if (!ph) return ERROR_INVALID_HANDLE;
        printer = ph->printer;
    }
    HKEY key;
    // Creates the key when the printer has no data yet, so a first write needs no earlier setup.
    LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(DataKey(printer).c_str()), 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return DWORD(rc);
    rc = RegSetValueExW(key, pValueName, 0, Type, pData, cbData);
    RegCloseKey(key);
    if (rc == ERROR_SUCCESS) zr::spooler::NotifyChange(printer, PRINTER_CHANGE_SET_PRINTER);
    return DWORD(rc);
}

namespace {

// The document name and whether the caller asks for a channel job, from any level.
bool ReadDocInfo(DWORD level, LPBYTE info, WStr& document, bool& channel) {
    if (!info || level < 1 || level > 3) return false;
    // Every level starts with the document name.
    document = Str(reinterpret_cast<const DOC_INFO_1W*>(info)->pDocName);
    if (level == 2) {
        const auto* d2 = reinterpret_cast<const DOC_INFO_2W*>(info);
        // Level 2 asks for a channel by mode and must not name an existing job. Level 3 uses a
        // flag bit, and level 1 cannot ask.
        channel = d2->dwMode == DI_CHANNEL && d2->JobId == 0;
    } else {
        channel = level == 3 && (reinterpret_cast<const DOC_INFO_3W*>(info)->dwFlags & DI_CHANNEL);
    }
    return true;
}

// Ends a channel job's document at the monitor once the spooler's lock is released.
BOOL EndJob(HANDLE hPrinter, DWORD state) {
    WStr monitorPort;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        Job* j = OpenJob(hPrinter);
        if (!j) return FALSE;
        // Closing the job before the monitor is called makes a late WritePrinter on the handle
        // fail in OpenJob.
        j->state = state;
        j->status &= ~JOB_STATUS_SPOOLING;
        monitorPort = j->port;
        zr::spooler::NotifyChange(j->printer,
                                  state == ZR_JOB_ABORTED ? PRINTER_CHANGE_DELETE_JOB : PRINTER_CHANGE_SET_JOB);
    }
    if (monitorPort.empty()) return TRUE;
    // The job keeps its final state even when the monitor reports failure; only the return value
    // shows it.
    return zr::lmhost::ChannelEnd(monitorPort) ? TRUE : FALSE;
}

}  // namespace

ZRAPI DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
    DWORD id = 0;
    WStr printer, port, document;
    bool channel = false;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        PrinterHandle* ph = HandleObj(hPrinter);
        if (!ph) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        if (!ReadDocInfo(Level, pDocInfo, document, channel)) {
            SetLastError(ERROR_INVALID_LEVEL);
            return 0;
        }
        auto open = gJobs.find(ph->job);
        // A handle carries one open job at a time, but a new document may follow once the last has
        // ended or been aborted.
        if (open != gJobs.end() && open->second.state == ZR_JOB_SPOOLING) {
            SetLastError(ERROR_INVALID_PRINTER_STATE);
            return 0;
        }
        Printer* p = Find(ph->printer);
        Job j;
        j.id = id = gNextJob++;
        j.document = document;
        j.printer = printer = ph->printer;
        j.channel = channel;
        // Without an attached monitor the port stays empty, and the channel job's bytes are kept
        // in its data like any other job's.
        if (channel && p && zr::lmhost::PortAttached(p->port)) j.port = port = p->port;
        ph->job = j.id;
        gLastJob = j.id;
        // Moving empties j, so the notification below uses the local copy of the printer name.
        gJobs[j.id] = std::move(j);
        zr::spooler::NotifyChange(printer, PRINTER_CHANGE_ADD_JOB);
    }
    // The monitor is called without the lock: it may open the printer itself.
    if (!port.empty() && !zr::lmhost::ChannelStart(port, printer, document)) {
        // Saved here so that the caller gets the monitor's error whatever the cleanup does to the
        // last error.
        DWORD error = GetLastError();
        std::lock_guard<std::mutex> lock(gMutex);
        gJobs[id].state = ZR_JOB_ABORTED;
        gJobs[id].status &= ~JOB_STATUS_SPOOLING;
        // The document never began at the monitor, so no later call should find a port to end it
        // on.
        gJobs[id].port.clear();
        SetLastError(error);
        return 0;
    }
    return id;
}

ZRAPI BOOL StartPagePrinter(HANDLE hPrinter) {
    std::lock_guard<std::mutex> lock(gMutex);
    // Only checks that a job is open. The page is counted by EndPagePrinter, so one that is
    // started but not ended does not count.
    return OpenJob(hPrinter) != nullptr;
}

ZRAPI BOOL EndPagePrinter(HANDLE hPrinter) {
    std::lock_guard<std::mutex> lock(gMutex);
    Job* j = OpenJob(hPrinter);
    if (!j) return FALSE;
    ++j->pages;
    return TRUE;
}

ZRAPI BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
    if (pcWritten) *pcWritten = 0;
    DWORD n = cbBuf;
    WStr monitorPort;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        Job* j = OpenJob(hPrinter);
        if (!j) return FALSE;
        // A null buffer is accepted when there are no bytes to write.
        if (cbBuf && !pBuf) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Fails before a byte is stored and leaves the job open, so the next write can go on. A
        // write that fails here does not advance the short-write countdown.
        if (CountDown(gFailWrite)) {
            SetLastError(ERROR_WRITE_FAULT);
            return FALSE;
        }
        // With 100 bytes and a limit of 40, 40 are taken and the call still succeeds, so the
        // caller must read pcWritten. The countdown is spent even when the limit is not below the
        // request.
        if (CountDown(gShortWrite) && gShortBytes < n) n = gShortBytes;
        monitorPort = j->port;
        if (monitorPort.empty()) {
            const BYTE* b = static_cast<const BYTE*>(pBuf);
            j->data.insert(j->data.end(), b, b + n);
            if (pcWritten) *pcWritten = n;
            zr::spooler::NotifyChange(j->printer, PRINTER_CHANGE_WRITE_JOB);
            return TRUE;
        }
    }
    // A channel job's bytes go to the monitor's WritePort, as the spooler's own thread does.
    DWORD written = 0;
    // Runs unlocked with the possibly shortened length; the count returned is the one the monitor
    // reports.
    BOOL ok = zr::lmhost::ChannelWrite(monitorPort, static_cast<const BYTE*>(pBuf), n, &written) ? TRUE : FALSE;
    if (pcWritten) *pcWritten = written;
    return ok;
}

ZRAPI BOOL EndDocPrinter(HANDLE hPrinter) { return EndJob(hPrinter, ZR_JOB_COMPLETE); }

ZRAPI BOOL AbortPrinter(HANDLE hPrinter) { return EndJob(hPrinter, ZR_JOB_ABORTED); }

ZRAPI BOOL ZrSpoolerAddPrinter(const ZR_PRINTER_SETUP* s) {
    if (!s || !s->pPrinterName || !s->pPrinterName[0]) return FALSE;
    Printer p;
    p.name = Str(s->pPrinterName);
    p.driverName = s->pDriverName ? Str(s->pDriverName) : p.name;
    p.environment = s->pEnvironment ? Str(s->pEnvironment) : u"Windows NT x86";
    p.cVersion = s->cVersion;
    p.driverPath = Str(s->pDriverPath);
    p.dataFile = Str(s->pDataFile);
    p.configFile = Str(s->pConfigFile);
    p.helpFile = Str(s->pHelpFile);
    // Steps over each string and its null: from "a" in a, null, b, null, null it moves 2 units to
    // "b", then 2 more to the empty string that stops it.
    for (LPCWSTR d = s->pDependentFiles; d && *d; d += Str(d).size() + 1) p.dependentFiles.push_back(Str(d));
    p.monitorName = Str(s->pMonitorName);
    p.defaultDataType = Str(s->pDefaultDataType);
    p.port = Str(s->pPortName);
    p.serverName = Str(s->pServerName);
    p.shareName = Str(s->pShareName);
    p.attributes = s->Attributes;
    if (s->pPrintProcessor) p.printProcessor = Str(s->pPrintProcessor);
    if (s->pDevMode) {
        // A DEVMODE is its public part followed by the driver's private bytes: sizes of 220 and
        // 100 copy 320.
        size_t size = size_t(s->pDevMode->dmSize) + s->pDevMode->dmDriverExtra;
        const BYTE* b = reinterpret_cast<const BYTE*>(s->pDevMode);
        p.devmode.assign(b, b + size);
    }
    std::lock_guard<std::mutex> lock(gMutex);
    // Must be read before the assignment below, after which the name is always present.
    const bool replaced = gPrinters.count(Upper(p.name)) != 0;
    // Raised while p still holds its name. A woken listener cannot read the old printer meanwhile,
    // since lookups wait for gMutex.
    zr::spooler::NotifyChange(p.name, replaced ? PRINTER_CHANGE_SET_PRINTER : PRINTER_CHANGE_ADD_PRINTER);
    gPrinters[Upper(p.name)] = std::move(p);
    return TRUE;
}

ZRAPI void ZrSpoolerReset(void) {
    // Taken before the locks of the notification and processor lists, the same order other calls
    // use. Open handles survive, but find no printer until one of that name is added again.
    std::lock_guard<std::mutex> lock(gMutex);
    gPrinters.clear();
    gJobs.clear();
    gLastJob = 0;
    gFailWrite = gShortWrite = 0;
    zr::spooler::ResetNotifications();
    zr::spooler::ResetPrintProcessors();
    zr::spooler::ResetIdentity();
}

// The pointer leads into the stored printer and holds until that printer is replaced or the
// spooler is reset; the lock does not outlast the call.
ZRAPI const DEVMODEW* ZrSpoolerPrinterDevMode(LPCWSTR pPrinterName) {
    std::lock_guard<std::mutex> lock(gMutex);
    Printer* p = pPrinterName ? Find(Str(pPrinterName)) : nullptr;
    return p && !p->devmode.empty() ? reinterpret_cast<const DEVMODEW*>(p->devmode.data()) : nullptr;
}

ZRAPI LPCWSTR ZrSpoolerPrinterPort(LPCWSTR pPrinterName) {
    std::lock_guard<std::mutex> lock(gMutex);
    Printer* p = pPrinterName ? Find(Str(pPrinterName)) : nullptr;
    return p ? reinterpret_cast<LPCWSTR>(p->port.c_str()) : nullptr;
}

ZRAPI LPCWSTR ZrSpoolerHandlePrinterName(HANDLE hPrinter) {
    std::lock_guard<std::mutex> lock(gMutex);
    PrinterHandle* ph = HandleObj(hPrinter);
    Printer* p = ph ? Find(ph->printer) : nullptr;
    return p ? reinterpret_cast<LPCWSTR>(p->name.c_str()) : nullptr;
}

ZRAPI DWORD ZrSpoolerLastJobId(void) {
    std::lock_guard<std::mutex> lock(gMutex);
    return gLastJob;
}

ZRAPI DWORD ZrSpoolerJobState(DWORD jobId) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gJobs.find(jobId);
    return it == gJobs.end() ? ZR_JOB_NONE : it->second.state;
}

ZRAPI DWORD ZrSpoolerJobPages(DWORD jobId) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gJobs.find(jobId);
    return it == gJobs.end() ? 0 : it->second.pages;
}

// An unknown job and an empty one both give null and size 0. The pointer holds until the job is
// written to again or the spooler is reset.
ZRAPI const BYTE* ZrSpoolerJobData(DWORD jobId, LPDWORD pcb) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gJobs.find(jobId);
    if (pcb) *pcb = it == gJobs.end() ? 0 : DWORD(it->second.data.size());
    return it == gJobs.end() || it->second.data.empty() ? nullptr : it->second.data.data();
}

ZRAPI LPCWSTR ZrSpoolerJobDocument(DWORD jobId) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gJobs.find(jobId);
    return it == gJobs.end() ? nullptr : reinterpret_cast<LPCWSTR>(it->second.document.c_str());
}

// Puts a job in the queue under a number chosen by the caller; 0 and numbers in use are refused.
ZRAPI BOOL ZrSpoolerAddJob(LPCWSTR pPrinterName, DWORD jobId, DWORD status) {
    std::lock_guard<std::mutex> lock(gMutex);
    Printer* p = pPrinterName ? Find(Str(pPrinterName)) : nullptr;
    if (!p || jobId == 0 || gJobs.count(jobId)) return FALSE;
    Job j;
    j.id = jobId;
    j.printer = p->name;
    j.state = ZR_JOB_COMPLETE;  // spooled by its client, waiting for the port
    j.status = status;
    gJobs[jobId] = std::move(j);
    // Keeps later jobs clear of the chosen number: adding 50 while the next is 3 makes the next
    // 51.
    if (jobId >= gNextJob) gNextJob = jobId + 1;
    return TRUE;
}

ZRAPI BOOL ZrSpoolerSetJobStatus(DWORD jobId, DWORD status) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gJobs.find(jobId);
    if (it == gJobs.end()) return FALSE;
    // Replaces all status bits but not the state, so an open job can still be written to.
    it->second.status = status;
    return TRUE;
}

ZRAPI DWORD ZrSpoolerJobStatus(DWORD jobId) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gJobs.find(jobId);
    return it == gJobs.end() ? 0 : it->second.status;
}

ZRAPI void ZrSpoolerFailWrite(int n) {
    std::lock_guard<std::mutex> lock(gMutex);
    gFailWrite = n;
}

ZRAPI void ZrSpoolerShortWrite(int n, DWORD maxBytes) {
    std::lock_guard<std::mutex> lock(gMutex);
    gShortWrite = n;
    gShortBytes = maxBytes;
}

// Indexes follow the upper-case names in sorted order, so adding or removing a printer can shift
// them. A name too long for the buffer is cut, not refused.
ZRAPI BOOL ZrSpoolerPrinterName(DWORD index, LPWSTR name, DWORD cch) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (index >= gPrinters.size() || !name || !cch) return FALSE;
    auto it = gPrinters.begin();
    std::advance(it, index);
    const WStr& n = it->second.name;
    size_t count = std::min<size_t>(n.size(), cch - 1);
    std::copy_n(n.begin(), count, name);
    name[count] = 0;
    return TRUE;
}

ZRAPI BOOL EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                         LPDWORD pcbNeeded, LPDWORD pcReturned) {
    if (pcReturned) *pcReturned = 0;
    if (!pcbNeeded || !pcReturned) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (Level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    // Only PRINTER_ENUM_NAME reads the name: another machine's printers are not served.
    if ((Flags & PRINTER_ENUM_NAME) && Name && Name[0]) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    // PRINTER_ENUM_NAME without a name is the local machine.
    const bool local = Flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_NAME);
    const bool connections = Flags & PRINTER_ENUM_CONNECTIONS;
    std::lock_guard<std::mutex> lock(gMutex);
    std::vector<const Printer*> found;
    // Two passes put local printers ahead of connections. A printer with a server name counts as a
    // connection, whichever flags are passed.
    for (const auto& [key, p] : gPrinters)
        if (local && p.serverName.empty()) found.push_back(&p);
    for (const auto& [key, p] : gPrinters)
        if (connections && !p.serverName.empty()) found.push_back(&p);
    const size_t need = PackPrinters2(found, nullptr);
    *pcbNeeded = DWORD(need);
    if (need > cbBuf || (need && !pPrinterEnum)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    PackPrinters2(found, pPrinterEnum);
    *pcReturned = DWORD(found.size());
    return TRUE;
}

ZRAPI BOOL ZrSpoolerRefuseOpen(LPCWSTR pPrinterName, DWORD refusedAccess) {
    std::lock_guard<std::mutex> lock(gMutex);
    Printer* p = pPrinterName ? Find(Str(pPrinterName)) : nullptr;
    if (!p) return FALSE;
    // Opens have GENERIC_ALL turned into PRINTER_ALL_ACCESS before the comparison, so the refusal
    // must name those rights too. Passing 0 lifts an earlier refusal.
    p->refusedAccess = refusedAccess & GENERIC_ALL ? PRINTER_ALL_ACCESS | refusedAccess : refusedAccess;
    return TRUE;
}

ZRAPI DWORD ZrSpoolerHandleAccess(HANDLE hPrinter) {
    std::lock_guard<std::mutex> lock(gMutex);
    PrinterHandle* ph = HandleObj(hPrinter);
    // The rights as expanded at open time; 0 means the handle is not known.
    return ph ? ph->access : 0;
}

ZRAPI LPCWSTR ZrSpoolerPrinterPrintProcessor(LPCWSTR pPrinterName) {
    std::lock_guard<std::mutex> lock(gMutex);
    Printer* p = pPrinterName ? Find(Str(pPrinterName)) : nullptr;
    return p ? reinterpret_cast<LPCWSTR>(p->printProcessor.c_str()) : nullptr;
}

namespace zr::spooler {

// Takes gMutex itself, so callers must not hold it. The outputs are written only on success.
bool PrinterEnvironment(HANDLE hPrinter, std::u16string& printer, std::u16string& environment) {
    std::lock_guard<std::mutex> lock(gMutex);
    PrinterHandle* ph = HandleObj(hPrinter);
    Printer* p = ph ? Find(ph->printer) : nullptr;
    if (!p) return false;
    printer = p->name;
    environment = p->environment;
    return true;
}

// Stores the name as given, without asking whether such a processor is installed.
bool SetPrinterProcessor(HANDLE hPrinter, const std::u16string& name) {
    std::lock_guard<std::mutex> lock(gMutex);
    PrinterHandle* ph = HandleObj(hPrinter);
    Printer* p = ph ? Find(ph->printer) : nullptr;
    if (!p) return false;
    p->printProcessor = name;
    return true;
}

}  // namespace zr::spooler

// ---- Jobs as the queue reports them (GetJobW, SetJobW of spooler jobs) ----------------------
namespace zr::spooler {

// Copies the fields out under the lock, so the caller holds no pointer into gJobs.
bool JobView(DWORD jobId, SpoolerJob& out) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gJobs.find(jobId);
    if (it == gJobs.end()) return false;
    out.printer = it->second.printer;
    out.document = it->second.document;
    out.status = it->second.status;
    out.pages = it->second.pages;
    return true;
}

bool CancelJob(DWORD jobId) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gJobs.find(jobId);
    if (it == gJobs.end()) return false;
    // Only marks the job: it stays in gJobs, its state is unchanged, and EnumJobsW still lists it
    // if it was queued.
    it->second.status |= JOB_STATUS_DELETING;
    return true;
}

}  // namespace zr::spooler
