// A port handle's memory, names and small resources: text copies, pipe names, the writer count.
#include "usb_port.h"

namespace {
// Running asynchronous writers of the process, counted under the named mutex.
BYTE g_writers = 0;
}  // namespace

// The memory comes back zero-filled and locked; the lock lasts until HandOverPortHandle or the
// caller's clean-up releases it.
UsbPortHandle* NewPortHandle(HGLOBAL* mem, DWORD backEnd) {
    *mem = GlobalAlloc(GHND, sizeof(UsbPortHandle));
    auto* h = *mem ? static_cast<UsbPortHandle*>(GlobalLock(*mem)) : nullptr;
    if (h == nullptr) {
        if (*mem) GlobalFree(*mem);
        *mem = nullptr;
        return nullptr;
    }
    h->size = kUsbPortHandleSize;
    h->backEnd = backEnd;
    return h;
}

// The unlock ends the lock taken in NewPortHandle; closePort waits for the lock count to fall to
// its own, so one left over would keep it waiting forever.
LONG HandOverPortHandle(HGLOBAL mem, UsbPortHandle* h, HGLOBAL* out) {
    h->mutex = CreateWriterMutex();
    GlobalUnlock(mem);
    *out = mem;
    return USBIO_OK;
}

// The reset makes a second call on the same field harmless.
void CloseIfOpen(HANDLE& h) {
    if (IsOpen(h)) CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
}

// The length includes the terminator. The caller owns the copy and frees it with FreeText; null
// means out of memory.
LPWSTR CopyText(const char16_t* text) {
    size_t n = std::char_traits<char16_t>::length(text) + 1;
    auto* copy = static_cast<LPWSTR>(GlobalAlloc(GPTR, n * sizeof(WCHAR)));
    if (copy) std::char_traits<char16_t>::copy(copy, text, n);
    return copy;
}

void FreeText(LPWSTR& text) {
    if (text) GlobalFree(text);
    text = nullptr;
}

// Drops one colon at most: "USB001:" gives "USB001".
std::u16string PortWithoutColon(LPCWSTR port) {
    std::u16string name(port ? port : u"");
    if (!name.empty() && name.back() == u':') name.pop_back();
    return name;
}

// Frees the old names first, so a reconnect can call it again for a new device path.
bool NamePipes(UsbPortHandle* h, LPCWSTR deviceName) {
    FreeText(h->writePipeName);
    FreeText(h->readPipeName);
    std::u16string base(deviceName);
    std::u16string first = base + u"\\PIPE00";
    std::u16string second = base + u"\\PIPE01";
    bool swapped = h->settings.PipeDirection != 0;
    h->writePipeName = CopyText((swapped ? second : first).c_str());
    h->readPipeName = CopyText((swapped ? first : second).c_str());
    return h->writePipeName && h->readPipeName;
}

HANDLE CreateWriterMutex() { return CreateMutexW(nullptr, FALSE, kWriterMutexName); }

void CountWriter(UsbPortHandle* h, int delta) {
    // An abandoned mutex is owned as well and so is released; without a mutex the count still
    // changes.
    bool owned = IsOpen(h->mutex) && WaitForSingleObject(h->mutex, INFINITE) != WAIT_FAILED;
    g_writers = static_cast<BYTE>(g_writers + delta);
    if (owned) ReleaseMutex(h->mutex);
}

BYTE RunningWriters() { return g_writers; }
