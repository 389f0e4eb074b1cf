// The job-data buffer pool and the send queue: WritePort copies into library buffers, one fill
// entry at a time, and queues a buffer for the worker once it holds the transfer size.
#include <cstring>

#include "device_access.h"
#include "monitor_entry.h"
#include "zrclb.h"

namespace {

constexpr DWORD kSmallGrowth = 0x4000;
constexpr DWORD kGrowthSlack = 0x2000;
constexpr DWORD kAcquirePauseMs = 100;
constexpr DWORD kCopyRetryMs = 10;
constexpr DWORD kQueuedPauseMs = 1;

// A missing printer name, a missing value or one that is not exactly a DWORD in size gives the
// fallback.
DWORD ReadPoolValue(const MonitorPort* port, const char* name, DWORD fallback) {
    DWORD value = 0, size = sizeof value;
    if (!port->pszPrinterName || !GetPrinterDataFromRegistory(port->pszPrinterName, name, reinterpret_cast<LPBYTE>(&value), &size) ||
        size != sizeof value)
        return fallback;
    return value;
}

bool JobGoingAway(MonitorPort* port) {
    return (PortFlags(port) & PORT_CANCELLED) || g_MonitorHooks.IsJobDeleting(port);
}

bool AskRetry(MonitorPort* port) {
    return MonitorMessageBox(port->hLanguageDll, nullptr, 4000, 4001, MB_RETRYCANCEL | MB_ICONWARNING) == IDRETRY;
}

void FreeBufferRecord(MonitorPort* port, JobDataBuffer* b) {
    DevFreeBuffer(port, &b->hBuffer);
    GlobalFree(b);
}

}  // namespace

// Next multiple of 16: 1 gives 16, 16 stays 16 and 17 gives 32.
DWORD RoundUp16(DWORD x) { return (x + 15u) & ~15u; }
// Small shortfalls grow by a fixed step, so a run of short writes does not grow the buffer each
// time. 0x100 gives 0x4000, while 0x5000 gives 0x7000.
DWORD GrowthIncrement(DWORD shortfall) { return shortfall <= kSmallGrowth ? kSmallGrowth : shortfall + kGrowthSlack; }

void LoadPoolSettings(MonitorPort* port) {
    DWORD limit = ReadPoolValue(port, "Mem_TotalBlockSizeMax", POOL_DEFAULT_LIMIT);
    DWORD transfer = ReadPoolValue(port, "Mem_TransferSize", POOL_DEFAULT_TRANSFER);
    DWORD edit = ReadPoolValue(port, "Mem_EditSize", POOL_DEFAULT_EDIT);
    DWORD buffer = transfer + edit;
    // Three buffers at least must fit, or the queue could never hold one while another fills.
    if (!limit || !transfer || !edit || !buffer || static_cast<unsigned long long>(limit) < 3ull * buffer) {
        limit = POOL_DEFAULT_LIMIT;
        transfer = POOL_DEFAULT_TRANSFER;
        buffer = POOL_DEFAULT_TRANSFER + POOL_DEFAULT_EDIT;
    }
    port->dwPoolLimit = limit;
    port->dwTransferSize = transfer;
    port->dwBufferSize = buffer;
    port->dwBufferCount = 0;
    port->dwPoolTotal = 0;
    // The lists are dropped without being freed, so the pool must be empty when the settings are
    // loaded.
    port->pPoolList = nullptr;
    port->pSpareList = nullptr;
}

// The caller holds the monitor lock, as GetFillEntry does. The first idle buffer is taken and
// grown if needed, even when a later one would already fit; a new buffer is made only when none is
// idle.
JobDataBuffer* GetFreeBuffer(MonitorPort* port, DWORD request) {
    for (JobDataBuffer* b = port->pPoolList; b; b = b->pNext) {
        if (b->bInUse) continue;
        if (b->dwSize < request) {
            DWORD allocated = 0;
            // For a buffer of 0x10000 and a request of 0x10100 the shortfall is 0x100, so the new
            // size is 0x14000.
            DWORD size = b->dwSize + RoundUp16(GrowthIncrement(request - b->dwSize));
            if (DevGrowBuffer(port, &b->hBuffer, size, &allocated) != DEVIO_OK) return nullptr;
            // The pool total is the sum of the sizes: ReleaseIdleBuffers takes the grown size off.
            port->dwPoolTotal += allocated - b->dwSize;
            b->dwSize = allocated;
            // The buffer stays idle in the pool with its new size, which has already been
            // recorded.
            if (allocated < request) return nullptr;
        }
        DWORD copied;
        DevFillBuffer(port, b->hBuffer, 0, nullptr, 0, &copied);
        b->bInUse = 1;
        return b;
    }
    // The limit is tested before the new buffer is added, so the last one may take the total above
    // it.
    if (port->dwPoolTotal >= port->dwPoolLimit) return nullptr;
    auto* b = static_cast<JobDataBuffer*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(JobDataBuffer)));
    if (!b) return nullptr;
    DWORD size = port->dwBufferSize;
    if (request > size) size += RoundUp16(GrowthIncrement(request - size));
    DWORD allocated = 0;
    if (DevAllocBuffer(port, size, &b->hBuffer, &allocated) != DEVIO_OK) {
        GlobalFree(b);
        return nullptr;
    }
    // Not yet linked or counted, so the record can simply be freed.
    if (allocated < request) {
        FreeBufferRecord(port, b);
        return nullptr;
    }
    b->pSelf = b;
    b->dwSize = allocated;
    b->dwIndex = ++port->dwBufferCount;
    port->dwPoolTotal += allocated;
    // Every buffer is linked here until it is freed, in use or not; FreePool relies on this to
    // find them all.
    b->pNext = port->pPoolList;
    port->pPoolList = b;
    b->bInUse = 1;
    return b;
}

// Joins a buffer with an entry, reusing a spare entry if there is one. Null means no buffer or no
// memory for the entry, and nothing stays claimed.
FillEntry* GetFillEntry(MonitorPort* port, DWORD request) {
    MonitorLocked lock;
    FillEntry* e = port->pSpareList;
    bool spare = e != nullptr;
    JobDataBuffer* b = GetFreeBuffer(port, request);
    if (!b) return nullptr;  // a spare entry stays spare
    if (!spare) {
        e = static_cast<FillEntry*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(FillEntry)));
        if (!e) {
            // Without an entry the buffer must become idle again, or it would stay blocked until
            // FreePool.
            b->bInUse = 0;
            return nullptr;
        }
    } else {
        port->pSpareList = e->pNext;
    }
    std::memset(e, 0, sizeof *e);
    e->pBuffer = b;
    return e;
}

// Waits until an entry can be had. Null with userCancelled FALSE means that the job was cancelled
// or is being deleted; with TRUE the user chose Cancel.
FillEntry* AcquireFillEntry(MonitorPort* port, DWORD request, BOOL* userCancelled) {
    *userCancelled = FALSE;
    for (;;) {
        if (FillEntry* e = GetFillEntry(port, request)) return e;
        bool queueEmpty;
        {
            // The lock covers only this look at the queue. Holding it during the message box or
            // the pause would keep the worker from giving buffers back.
            MonitorLocked lock;
            queueEmpty = port->pQueueHead == nullptr;
        }
        if (queueEmpty) {
            // Nothing queued will ever give a buffer back: only the user can decide.
            if (!AskRetry(port)) {
                *userCancelled = TRUE;
                return nullptr;
            }
        } else if (JobGoingAway(port)) {
            return nullptr;
        }
        Sleep(kAcquirePauseMs);
    }
}

FillEntry* AcquireFillEntry(MonitorPort* port, DWORD request) {
    BOOL cancelled;
    return AcquireFillEntry(port, request, &cancelled);
}

// Call only when the data do not fit, since the unsigned shortfall would wrap otherwise. With
// 0x8000 filled, 0x5000 to add and a size of 0xC000, the shortfall is 0x1000 and the buffer grows
// by 0x4000 to 0x10000.
BOOL GrowEntryBuffer(MonitorPort* port, FillEntry* entry, DWORD length) {
    JobDataBuffer* b = entry->pBuffer;
    DWORD shortfall = entry->dwFilled + length - b->dwSize;
    DWORD allocated = 0;
    MonitorLocked lock;
    if (DevGrowBuffer(port, &b->hBuffer, b->dwSize + RoundUp16(GrowthIncrement(shortfall)), &allocated) != DEVIO_OK)
        return FALSE;
    // Size and total are updated even if the growth turns out too small, so that both match what
    // is really allocated.
    port->dwPoolTotal += allocated - b->dwSize;
    b->dwSize = allocated;
    return entry->dwFilled + length <= allocated;
}

// A failure leaves dwFilled unchanged, so CopyJobData can try again with the same data.
BOOL CopyToEntry(MonitorPort* port, FillEntry* entry, const BYTE* data, DWORD length) {
    if (entry->dwFilled + length > entry->pBuffer->dwSize && !GrowEntryBuffer(port, entry, length)) return FALSE;
    DWORD copied = 0;
    if (DevFillBuffer(port, entry->pBuffer->hBuffer, entry->dwFilled, data, length, &copied) != DEVIO_OK)
        return FALSE;
    entry->dwFilled += copied;
    return TRUE;
}

// Frees idle buffers until their sizes cover the shortfall. FALSE means they did not suffice,
// though those found are gone all the same. The entry's own buffer is marked in use and is passed
// over. The caller holds the monitor lock.
BOOL ReleaseIdleBuffers(MonitorPort* port, FillEntry* entry, DWORD length) {
    DWORD needed = entry->dwFilled + length - entry->pBuffer->dwSize;
    JobDataBuffer** link = &port->pPoolList;
    while (*link) {
        JobDataBuffer* b = *link;
        if (b->bInUse) {
            link = &b->pNext;
            // Only a kept buffer moves the link on; after a removal the link already points to the
            // next one.
            continue;
        }
        *link = b->pNext;
        DWORD size = b->dwSize;
        port->dwPoolTotal -= size;
        FreeBufferRecord(port, b);
        if (size >= needed) return TRUE;
        needed -= size;
    }
    return FALSE;
}

BOOL CopyJobData(MonitorPort* port, FillEntry* entry, const BYTE* data, DWORD length, BOOL* userCancelled) {
    *userCancelled = FALSE;
    while (!CopyToEntry(port, entry, data, length)) {
        if (JobGoingAway(port)) return FALSE;
        bool retrySoon;
        {
            MonitorLocked lock;
            // Another try is worthwhile if enough memory was freed or if a queued entry will give
            // its buffer back later. Otherwise the user is asked.
            retrySoon = ReleaseIdleBuffers(port, entry, length) || port->pQueueHead != nullptr;
        }
        if (retrySoon) {
            Sleep(kCopyRetryMs);
        } else if (!AskRetry(port)) {
            *userCancelled = TRUE;
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CopyJobData(MonitorPort* port, FillEntry* entry, const BYTE* data, DWORD length) {
    BOOL cancelled;
    return CopyJobData(port, entry, data, length, &cancelled);
}

// Reports success with 0 bytes written, and asks the spooler to cancel the job if the printer can
// be opened.
BOOL CancelJobWrite(MonitorPort* port, LPDWORD written) {
    MonitorLocked lock;
    if (!port->hPrinter) OpenPortPrinter(port);
    if (port->hPrinter) {
        SetJobW(port->hPrinter, port->dwJobId, 0, nullptr, JOB_CONTROL_CANCEL);
        // For document level 2 the handle stays open and EndDocPort closes it.
        if (port->dwDocLevel != 2) {
            ClosePrinter(port->hPrinter);
            port->hPrinter = nullptr;
            port->bPrinterAccess = 0;
            port->bQueueWindowOpened = FALSE;
        }
    }
    *written = 0;
    return TRUE;
}

namespace {

// The user gave up the job in a Retry/Cancel box: the spooler is told to cancel it and the
// write fails, so the spooler does not go on as if the bytes had been printed.
BOOL UserCancelledWrite(MonitorPort* port, LPDWORD written) {
    // Set first, so later writes take the cancelled path and EndDocPort does not wait for the
    // queue to empty.
    ChangePortFlags(port, PORT_CANCELLED, 0);
    CancelJobWrite(port, written);
    SetLastError(ERROR_CANCELLED);
    return FALSE;
}

// Needs a current fill entry. Ownership passes to the queue, and the next write has to acquire a
// new entry.
void QueueFillEntry(MonitorPort* port) {
    MonitorLocked lock;
    FillEntry* e = port->pFillEntry;
    e->pNext = nullptr;
    if (port->pQueueTail)
        port->pQueueTail->pNext = e;
    else
        port->pQueueHead = e;
    port->pQueueTail = e;
    port->pFillEntry = nullptr;
    // The event is set only for a worker that has announced it is waiting for data.
    if (port->dwFlags & PORT_WAITING_DATA) SetEvent(port->hWakeEvent);
}

}  // namespace

// Collects writes in the current fill entry and queues it when full enough. One write is never
// split over two entries: the buffer grows instead.
BOOL WriteJobData(MonitorPort* port, const BYTE* data, DWORD length, LPDWORD written) {
    *written = 0;
    if (!port->pFillEntry) {
        BOOL userCancelled;
        FillEntry* e = AcquireFillEntry(port, length, &userCancelled);
        if (!e) {
            if (userCancelled) return UserCancelledWrite(port, written);
            if (PortFlags(port) & PORT_CANCELLED) return CancelJobWrite(port, written);
            // The job is being deleted but not yet marked cancelled: success with 0 bytes written.
            return TRUE;
        }
        MonitorLocked lock;
        port->pFillEntry = e;
    }
    // During the flush the data arguments are ignored. An entry without data is not queued and
    // stays for FreePool.
    if (PortFlags(port) & PORT_FLUSHING) {
        if (port->pFillEntry->dwFilled) {
            QueueFillEntry(port);
            Sleep(kQueuedPauseMs);
        }
        return TRUE;
    }
    BOOL userCancelled;
    if (!CopyJobData(port, port->pFillEntry, data, length, &userCancelled)) {
        if (userCancelled) return UserCancelledWrite(port, written);
        if (PortFlags(port) & PORT_CANCELLED) return CancelJobWrite(port, written);
        return FALSE;
    }
    // The job may have been cancelled during the copy; the bytes are then not reported as written.
    if (PortFlags(port) & PORT_CANCELLED) return CancelJobWrite(port, written);
    *written = length;
    // The threshold is the transfer size, not the buffer size. The rest of the buffer leaves room
    // for the write that crosses the threshold.
    if (port->pFillEntry->dwFilled < port->dwTransferSize) return TRUE;
    QueueFillEntry(port);
    Sleep(kQueuedPauseMs);
    return TRUE;
}

// Takes the head entry off the queue. Its buffer becomes idle but stays allocated in the pool, and
// the entry moves to the spare list for GetFillEntry.
void RecycleEntry(MonitorPort* port) {
    FillEntry* e = port->pQueueHead;
    if (!e) return;
    port->pQueueHead = e->pNext;
    if (!port->pQueueHead) port->pQueueTail = nullptr;
    // Must come before the entry is wiped, which erases the pointer to the buffer.
    if (e->pBuffer) e->pBuffer->bInUse = 0;
    std::memset(e, 0, sizeof *e);
    e->pNext = port->pSpareList;
    port->pSpareList = e;
}

// Call only with the worker stopped. Entries are freed without touching their buffers, which are
// all released once through the pool list.
void FreePool(MonitorPort* port) {
    auto freeList = [](FillEntry* e) {
        while (e) {
            // The link is read before the entry holding it is freed.
            FillEntry* next = e->pNext;
            GlobalFree(e);
            e = next;
        }
    };
    if (port->pFillEntry) GlobalFree(port->pFillEntry);
    port->pFillEntry = nullptr;
    freeList(port->pQueueHead);
    port->pQueueHead = port->pQueueTail = nullptr;
    freeList(port->pSpareList);
    port->pSpareList = nullptr;
    for (JobDataBuffer* b = port->pPoolList; b;) {
        JobDataBuffer* next = b->pNext;
        FreeBufferRecord(port, b);
        b = next;
    }
    port->pPoolList = nullptr;
    port->dwBufferCount = 0;
    port->dwPoolTotal = 0;
}
