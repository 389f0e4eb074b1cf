// The entry point: handle checks and the dispatch of operations to the back ends; the module
// handle and the library lock.
#include "usb_port.h"

namespace {

HINSTANCE g_module = nullptr;

BOOL DllEntryPoint(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    if (dwReason == DLL_PROCESS_ATTACH) g_module = hInstance;
    return TRUE;
}

// One lock for every handle; it lives as long as the library is loaded.
struct LibraryLock {
    CRITICAL_SECTION section;
    LibraryLock() { InitializeCriticalSection(&section); }
    ~LibraryLock() { DeleteCriticalSection(&section); }
};
LibraryLock& libraryLock() {
    static LibraryLock lock;
    return lock;
}

// Locks a caller's handle; null when it is discarded, stale, being closed or not one of ours.
// Under the library lock, so that a close on another thread frees the memory either before the
// lock is taken (which then fails) or after this call has looked at it.
UsbPortHandle* lockPort(HGLOBAL handle) {
    if (handle == nullptr) return nullptr;
    UsbLockGuard lock;
    if (GlobalFlags(handle) & (GMEM_DISCARDED | GMEM_INVALID_HANDLE)) return nullptr;
    auto* h = static_cast<UsbPortHandle*>(GlobalLock(handle));
    if (h == nullptr) return nullptr;
    if (GlobalSize(handle) < sizeof(UsbPortHandle) || h->size != kUsbPortHandleSize) {
        GlobalUnlock(handle);
        return nullptr;
    }
    return h;
}

LONG openPort(ULONG_PTR out, USBIO_SLOT* block) {
    auto* target = reinterpret_cast<HGLOBAL*>(out);
    if (target == nullptr || block == nullptr) return USBIO_ERR_ARGUMENT;
    *target = nullptr;
    auto printer = reinterpret_cast<LPCWSTR>(block[0]);
    auto port = reinterpret_cast<LPCWSTR>(block[1]);
    if (port == nullptr) return USBIO_ERR_ARGUMENT;
    if (block[2] == USBIO_MODE_REFUSED) return USBIO_ERR_MODE;
    bool standard = lstrlenW(port) >= 3 && _wcsnicmp(port, u"USB", 3) == 0;
    return standard ? StdOpen(target, printer, port) : VendorOpen(target, printer, port);
}

// Other threads may be inside an operation on the same handle: from the moment the size is
// cleared no new one gets in, and the memory goes only after those inside have left.
LONG closePort(HGLOBAL handle, UsbPortHandle* h) {
    {
        UsbLockGuard lock;
        if (h->size != kUsbPortHandleSize) {  // another thread's close came first
            GlobalUnlock(handle);
            return USBIO_ERR_HANDLE;
        }
        h->size = 0;
    }
    StopAsyncWrite(h);
    for (;;) {
        {
            UsbLockGuard lock;
            if ((GlobalFlags(handle) & GMEM_LOCKCOUNT) <= 1) break;
        }
        Sleep(1);
    }
    if (h->backEnd == kBackEndStandard) StdClose(h);
    else VendorClose(h);
    UsbLockGuard lock;
    GlobalUnlock(handle);
    GlobalFree(handle);
    return USBIO_OK;
}

// The operations that carry a block, on a locked handle. Each reads only the slots its block has.
LONG dispatch(DWORD operation, HGLOBAL handle, UsbPortHandle* h, USBIO_SLOT* b) {
    bool standard = h->backEnd == kBackEndStandard;
    if (operation == USBIO_CHECK_HANDLE) return USBIO_OK;
    if (operation == USBIO_SOFT_RESET && standard) return StdSoftReset(h);
    if (b == nullptr) return USBIO_ERR_ARGUMENT;
    auto bytes = [b] { return reinterpret_cast<BYTE*>(b[0]); };
    auto dword = [b](int i) { return static_cast<DWORD>(b[i]); };
    auto out = [b](int i) { return reinterpret_cast<DWORD*>(b[i]); };
    switch (operation) {
    case USBIO_EXTENDED: return standard ? StdExtended(h, b) : USBIO_ERR_ARGUMENT;
    case USBIO_WRITE:
        if (bytes() == nullptr && dword(1)) return USBIO_ERR_ARGUMENT;
        return standard ? StdWrite(h, bytes(), dword(1), out(2), dword(3))
                        : VendorWrite(h, bytes(), dword(1), out(2), dword(3));
    case USBIO_READ:
        if (bytes() == nullptr && dword(1)) return USBIO_ERR_ARGUMENT;
        return standard ? StdRead(h, bytes(), dword(1), out(2), dword(3))
                        : VendorRead(h, bytes(), dword(1), out(2), dword(3));
    case USBIO_ASYNC_WRITE: return StartAsyncWrite(h, handle, b);
    case USBIO_ASYNC_STATE: return AsyncWriteState(h, b);
    case USBIO_DEVICE_ID:
        if (bytes() == nullptr) return USBIO_ERR_ARGUMENT;
        return standard ? StdDeviceId(h, bytes(), dword(1), out(2), dword(3))
                        : VendorDeviceId(h, bytes(), dword(1), out(2), dword(3));
    case USBIO_SOFT_RESET: return VendorSoftReset(h, dword(0));
    case USBIO_STATUS:
        if (bytes() == nullptr) return USBIO_ERR_ARGUMENT;
        return standard ? StdStatus(h, bytes()) : VendorStatus(h, bytes(), dword(1));
    case USBIO_DESCRIPTOR:
        if (bytes() == nullptr) return USBIO_ERR_ARGUMENT;
        return standard ? StdDescriptor(h, bytes(), dword(1), out(2))
                        : VendorDescriptor(h, bytes(), dword(1), out(2), dword(3), dword(4));
    default: return USBIO_OK;
    }
}

bool takesHandle(DWORD operation) {
    return operation == USBIO_CLOSE || operation == USBIO_CHECK_HANDLE || operation == USBIO_EXTENDED ||
           (operation >= USBIO_WRITE && operation <= USBIO_ASYNC_STATE) ||
           (operation >= USBIO_DEVICE_ID && operation <= USBIO_DESCRIPTOR);
}

}  // namespace

ZR_DLL_ENTRY(DllEntryPoint);

void UsbLock() { EnterCriticalSection(&libraryLock().section); }
void UsbUnlock() { LeaveCriticalSection(&libraryLock().section); }

ZRUSB_API LONG USB_IO_IF(DWORD operation, ULONG_PTR handle, USBIO_SLOT* block) {
    if (operation == USBIO_OPEN) return openPort(handle, block);
    if (!takesHandle(operation)) return USBIO_OK;
    auto hMem = reinterpret_cast<HGLOBAL>(handle);
    UsbPortHandle* h = lockPort(hMem);
    if (h == nullptr) return USBIO_ERR_HANDLE;
    if (h->backEnd != kBackEndStandard && h->backEnd != kBackEndVendor) {
        GlobalUnlock(hMem);
        return USBIO_ERR_ARGUMENT;
    }
    if (operation == USBIO_CLOSE) return closePort(hMem, h);
    LONG result = dispatch(operation, hMem, h, block);
    GlobalUnlock(hMem);
    return result;
}
