// The DC records and the PC-environment checks of the document events.
#include "docevent.h"

#include <cstring>
#include <string>

#include "langbind.h"
#include "langres.h"
#include "zr/user.h"

// Keeps one record per printer DC in a singly linked list and checks free disk space and memory
// when a document starts. Callers pass the list head, which lives in this process-wide state;
// records are appended at creation, looked up and rewritten by DC handle, and unlinked at
// deletion. The environment check reads both free amounts, compares them with limits from the
// DEVMODE and shows one message box for whatever falls short. The last initializer is 1, so the
// print-processor check stays due until the first create or reset clears it.
DOCEVENTSTATICS gDocEvent = {{}, 0, 0, 0, 0, nullptr, 0, 1};

namespace {

constexpr UINT IDS_PCENV_DISK_LOW = 10201;
constexpr UINT IDS_PCENV_MEMORY_LOW = 10202;
constexpr UINT IDS_PCENV_ADVICE = 10204;
constexpr int kMessageChars = 259;
constexpr DWORD kSpoolDirectoryBytes = 260;

// The record stores no handle of its own, so it is recovered from the locked address. The unlock
// undoes the single lock taken at creation.
void L_FreeRecord(HDC_DEVMODE* record) {
    HGLOBAL block = GlobalHandle(record);
    GlobalUnlock(block);
    GlobalFree(block);
}

// Appends a string of the library and a line break as far as the text has room.
void L_AppendLine(LPWSTR text, int size, HINSTANCE strings, UINT id) {
    // The scan stops at size, so even a text without a terminator is not read past its end.
    int used = 0;
    while (used < size && text[used]) ++used;
    // An id of 0 appends just the line break, which gives a blank line.
    if (id) {
        WCHAR line[kMessageChars + 1] = {};
        ZrLoadString(strings, id, line, kMessageChars + 1);
        for (int i = 0; line[i] && used < size - 1; ++i) text[used++] = line[i];
    }
    for (WCHAR c : {u'\r', u'\n'})
        if (used < size - 1) text[used++] = c;
    text[used < size ? used : size - 1] = 0;
}

// Rounds down: 1,572,864 bytes count as 1 MB.
ULONGLONG L_Megabytes(ULONGLONG bytes) { return bytes >> 20; }

}  // namespace

HDC_DEVMODE* CreateHDC_DEVMODE(HDC hdc, const ZXDEVMODE* devmode, HDC_DEVMODE** head) {
    if (!head || !devmode) return nullptr;
    // GHND zero-fills the block, so next is already null and ends the list, and both counters
    // start at 0.
    HGLOBAL block = GlobalAlloc(GHND, sizeof(HDC_DEVMODE));
    if (!block) return nullptr;
    auto* record = static_cast<HDC_DEVMODE*>(GlobalLock(block));
    if (!record) {
        GlobalFree(block);
        return nullptr;
    }
    record->hdc = hdc;
    std::memcpy(&record->devmode, devmode, sizeof record->devmode);
    // Walking the links instead of the records lets an empty list and a long one take the same
    // path.
    HDC_DEVMODE** link = head;
    while (*link) link = &(*link)->next;
    *link = record;
    return record;
}

HDC_DEVMODE* CheckHDC_DEVMODE(HDC hdc, HDC_DEVMODE* const* head) {
    if (!head) return nullptr;
    for (HDC_DEVMODE* r = *head; r; r = r->next)
        if (r->hdc == hdc) return r;
    return nullptr;
}

void ResetHDC_DEVMODE(HDC hdc, const ZXDEVMODE* devmode, HDC_DEVMODE* const* head) {
    HDC_DEVMODE* record = CheckHDC_DEVMODE(hdc, head);
    if (record && devmode && devmode != &record->devmode)
        std::memcpy(&record->devmode, devmode, sizeof record->devmode);
}

INT DeleteHDC_DEVMODE(HDC hdc, HDC_DEVMODE** head) {
    if (!head) return 1;
    // link is the address of the pointer that leads to the record, so removing the head needs no
    // special case.
    for (HDC_DEVMODE** link = head; *link; link = &(*link)->next) {
        if ((*link)->hdc != hdc) continue;
        HDC_DEVMODE* record = *link;
        *link = record->next;
        L_FreeRecord(record);
        // The walk has to stop here: after the removal *link may be null, and the loop step would
        // dereference it.
        break;
    }
    return 1;
}

BOOL GetFreeHdd(DWORD* megabytes) {
    if (!megabytes) return FALSE;
    // A value of exactly 260 bytes comes without a terminator: the extra character holds one.
    WCHAR spool[kSpoolDirectoryBytes / sizeof(WCHAR) + 1] = {};
    bool known = false;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers", 0, KEY_READ,
                      &key) == ERROR_SUCCESS) {
        DWORD type = 0, bytes = kSpoolDirectoryBytes;
        // A longer value (ERROR_MORE_DATA) leaves nothing usable: the current directory is taken.
        known = RegQueryValueExW(key, u"DefaultSpoolDirectory", nullptr, &type, reinterpret_cast<LPBYTE>(spool),
                                 &bytes) == ERROR_SUCCESS &&
                (type == REG_SZ || type == REG_EXPAND_SZ);
        RegCloseKey(key);
        // The buffer has 131 characters; index 130 lies beyond the 260 bytes the query may fill,
        // so this terminator never cuts off data.
        spool[kSpoolDirectoryBytes / sizeof(WCHAR)] = 0;
        if (known && bytes / sizeof(WCHAR) <= kSpoolDirectoryBytes / sizeof(WCHAR))
            spool[bytes / sizeof(WCHAR)] = 0;
        known = known && spool[0];
    }
    using DiskFreeFn = BOOL (*)(LPCWSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
    // The function is looked up at run time; where it is missing, the free space counts as unknown
    // and no disk warning follows.
    HMODULE kernel = GetModuleHandleW(u"KERNEL32.DLL");
    auto diskFree = kernel ? reinterpret_cast<DiskFreeFn>(reinterpret_cast<void (*)()>(
                                 GetProcAddress(kernel, "GetDiskFreeSpaceExW")))
                           : nullptr;
    if (!diskFree) return FALSE;
    ULARGE_INTEGER caller{}, total{}, freeBytes{};
    // A null path stands for the current directory's disk. The value used is the free space of the
    // whole disk, not the share a quota leaves to the caller.
    if (!diskFree(known ? spool : nullptr, &caller, &total, &freeBytes)) return FALSE;
    const ULONGLONG mb = L_Megabytes(freeBytes.QuadPart);
    *megabytes = mb > 0xFFFFFFFFull ? 0xFFFFFFFFu : DWORD(mb);
    return TRUE;
}

BOOL GetFreeMem(DWORD* physical, DWORD* pageFile) {
    if (!physical || !pageFile) return FALSE;
    MEMORYSTATUSEX status{};
    // The call fails unless the structure's size is set first.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) {
        *physical = *pageFile = 0;
        return TRUE;
    }
    auto clamp = [](ULONGLONG mb) { return mb > 0xFFFFFFFFull ? 0xFFFFFFFFu : DWORD(mb); };
    *physical = clamp(L_Megabytes(status.ullAvailPhys));
    *pageFile = clamp(L_Megabytes(status.ullAvailPageFile));
    return TRUE;
}

INT CheckPcEnv(const ZXDEVMODE* devmode) {
    if (!devmode) return 1;
    // Zero-filled and copied by field size, so a name that fills its field without a terminator
    // can still be read as a string.
    WCHAR model[33] = {};
    std::memcpy(model, devmode->dmPrivate.ModelName, sizeof devmode->dmPrivate.ModelName);
    HINSTANCE strings = BindStringLibrary(model);
    DWORD disk = 0, physical = 0, pageFile = 0;
    const bool diskKnown = GetFreeHdd(&disk) != 0;
    const bool memoryKnown = GetFreeMem(&physical, &pageFile) != 0;
    const ZXPRIVATEDM& p = devmode->dmPrivate;
    bool checked = true;
    LONGLONG diskLimit = 0, memoryLimit = 0;
    // Each document kind has its own pair of limits in MB, disk first and then memory. Other kinds
    // are not checked and give no message.
    switch (p.EnvDocContents) {
        case 0: diskLimit = p.EnvLimits[0], memoryLimit = p.EnvLimits[1]; break;
        case 1: diskLimit = p.EnvLimits[3], memoryLimit = p.EnvLimits[4]; break;
        default: checked = false; break;
    }
    // Room for three full strings: two warnings of 261 characters and a blank line of 2 use 524 of
    // the 784, leaving 260 for the advice with its terminator.
    WCHAR text[3 * (kMessageChars + 2) + 1] = {};
    constexpr int kTextChars = int(sizeof text / sizeof text[0]);
    // The comparison is strict and in signed 64 bits: 200 MB free against a limit of 200 gives no
    // warning, and a limit of 0 never does.
    if (checked && diskKnown && LONGLONG(disk) < diskLimit) L_AppendLine(text, kTextChars, strings, IDS_PCENV_DISK_LOW);
    if (checked && memoryKnown && LONGLONG(physical) + LONGLONG(pageFile) < memoryLimit)
        L_AppendLine(text, kTextChars, strings, IDS_PCENV_MEMORY_LOW);
    // Text is present only if a warning was added, so the advice never appears alone.
    if (text[0]) {
        L_AppendLine(text, kTextChars, strings, 0);
        const int used = int(std::char_traits<char16_t>::length(text));
        // The advice ends the text without a line break of its own.
        ZrLoadString(strings, IDS_PCENV_ADVICE, text + used, kTextChars - used);
        MessageBoxW(nullptr, text, nullptr, MB_OK | MB_ICONINFORMATION);
    }
    FreeStringLibrary(strings);
    return 1;
}
