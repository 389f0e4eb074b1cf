// Printer-change notifications: each is an event that the spooler's parts signal when a change
// the notification asked for happens to its printer.
#include <mutex>
#include <vector>

#include "spooler_internal.h"
#include "zr/error.h"
#include "zr/files.h"
#include "zr/strings.h"
#include "zr/sync.h"

namespace {

// Each open notification is a record in gNotifications, guarded by gLock and keyed by the event
// handle its caller waits on. FindFirst adds a record, NotifyChange gathers matching change bits
// in it and sets the event, FindNext hands the bits over and rearms, and FindClose removes it.
// Spooler code calls NotifyChange while holding its own lock, so code here must not enter the
// spooler with gLock held.
struct Notification {
    HANDLE event = nullptr;  // the handle the caller waits on
    std::u16string printer;
    DWORD filter = 0;
    DWORD seen = 0;  // changes since the last FindNext
};

std::mutex gLock;
std::vector<Notification> gNotifications;

// The pointer leads into the vector, so it holds only while the caller keeps gLock: an add or
// erase may move the records.
Notification* Find(HANDLE h) {
    for (auto& n : gNotifications)
        if (n.event == h) return &n;
    return nullptr;
}

}  // namespace

namespace zr::spooler {

void NotifyChange(const std::u16string& printer, DWORD change) {
    std::lock_guard<std::mutex> hold(gLock);
    for (auto& n : gNotifications) {
        const DWORD bits = change & n.filter;
        // An empty printer name matches every printer, which suits changes that belong to the
        // whole spooler.
        if (!bits || (!printer.empty() && !zr::NamesEqual(printer, n.printer))) continue;
        // Bits add up, so several changes before one FindNext arrive as a single combined mask.
        n.seen |= bits;
        SetEvent(n.event);
    }
}

void ResetNotifications() {
    std::lock_guard<std::mutex> hold(gLock);
    for (auto& n : gNotifications) CloseHandle(n.event);
    gNotifications.clear();
}

}  // namespace zr::spooler

ZRAPI HANDLE FindFirstPrinterChangeNotification(HANDLE hPrinter, DWORD fdwFilter, DWORD fdwOptions,
                                                LPVOID pPrinterNotifyOptions) {
    (void)fdwOptions;
    std::u16string printer, environment;
    // PrinterEnvironment takes the spooler's lock, so it runs before gLock is taken; the reverse
    // order could deadlock with NotifyChange.
    if (!zr::spooler::PrinterEnvironment(hPrinter, printer, environment)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_HANDLE_VALUE;
    }
    if (pPrinterNotifyOptions) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    if ((fdwFilter & PRINTER_CHANGE_ALL) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Manual reset keeps the event signalled until FindNext resets it, however many waits it
    // satisfies.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!event) return INVALID_HANDLE_VALUE;
    std::lock_guard<std::mutex> hold(gLock);
    gNotifications.push_back({event, printer, fdwFilter & PRINTER_CHANGE_ALL, 0});
    return event;
}

ZRAPI BOOL FindNextPrinterChangeNotification(HANDLE hChange, PDWORD pdwChange, LPVOID pvReserved,
                                             LPVOID* ppPrinterNotifyInfo) {
    (void)pvReserved;
    std::lock_guard<std::mutex> hold(gLock);
    Notification* n = Find(hChange);
    if (!n) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (pdwChange) *pdwChange = n->seen;
    if (ppPrinterNotifyInfo) *ppPrinterNotifyInfo = nullptr;
    // Clearing the bits and the event under one lock puts a concurrent change wholly in this
    // answer or in the next.
    n->seen = 0;
    ResetEvent(n->event);
    return TRUE;
}

ZRAPI BOOL FindClosePrinterChangeNotification(HANDLE hChange) {
    HANDLE event = nullptr;
    {
        std::lock_guard<std::mutex> hold(gLock);
        for (auto it = gNotifications.begin(); it != gNotifications.end(); ++it)
            if (it->event == hChange) {
                event = it->event;
                // The record goes before the handle is closed, so NotifyChange cannot signal a
                // closed event.
                gNotifications.erase(it);
                break;
            }
    }
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(event);
}

ZRAPI void ZrSpoolerNotifyChange(LPCWSTR pPrinterName, DWORD change) {
    zr::spooler::NotifyChange(pPrinterName ? std::u16string(pPrinterName) : std::u16string(), change);
}

ZRAPI DWORD ZrSpoolerOpenChangeNotifications(void) {
    std::lock_guard<std::mutex> hold(gLock);
    return DWORD(gNotifications.size());
}
