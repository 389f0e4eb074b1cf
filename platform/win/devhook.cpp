// Routing of device names and device handles to the classes that play them.
#include <mutex>
#include <vector>

#include "zr/devhook.h"
#include "zr/error.h"
#include "zr/handles.h"

namespace {

// Keeps a list of device classes and sends opens, reads, writes, control requests, overlapped
// results and cancels to the class concerned. An open offers the path to the classes in turn until
// one claims it; later calls find the class from the handle's kind through classOf, which also
// yields the object passed to the callbacks. The list and its mutex are function-local statics, so
// a class can register from a static constructor in another source file. Callbacks run with the
// list lock released.
std::mutex& classesLock() {
    static std::mutex m;
    return m;
}
std::vector<const ZR_DEVICE_CLASS*>& classes() {
    static std::vector<const ZR_DEVICE_CLASS*> list;
    return list;
}

// Copies the list under the lock so that ZrDeviceOpen calls the open callbacks without holding it.
// The mutex is not recursive, so a callback that registered a class would otherwise deadlock.
std::vector<const ZR_DEVICE_CLASS*> snapshot() {
    std::lock_guard<std::mutex> g(classesLock());
    return classes();
}

// The class that made a live handle, with the handle's object. Every file read and write asks,
// so the list is searched in place (classes are never removed).
const ZR_DEVICE_CLASS* classOf(HANDLE h, void** object) {
    DWORD kind = ZrHandleKind(h);
    if (kind == 0) return nullptr;
    const ZR_DEVICE_CLASS* found = nullptr;
    {
        std::lock_guard<std::mutex> g(classesLock());
        // There is no early exit, so if two classes share a kind the one registered last wins.
        for (const ZR_DEVICE_CLASS* c : classes())
            if (c->kind == kind) found = c;
    }
    if (!found) return nullptr;
    *object = ZrHandleObject(h, kind);
    return *object ? found : nullptr;
}

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

}  // namespace

// Keeps only the pointer, so the class must outlive all later routing.
ZRAPI void ZrRegisterDeviceClass(const ZR_DEVICE_CLASS* deviceClass) {
    if (deviceClass == nullptr) return;
    std::lock_guard<std::mutex> g(classesLock());
    classes().push_back(deviceClass);
}

// True means that a class claimed the path, not that the open worked: a class may claim a name and
// leave INVALID_HANDLE_VALUE as the handle.
bool ZrDeviceOpen(LPCWSTR path, DWORD access, DWORD share, DWORD disposition, DWORD flags, HANDLE* handle) {
    if (path == nullptr) return false;
    for (const ZR_DEVICE_CLASS* c : snapshot()) {
        HANDLE h = INVALID_HANDLE_VALUE;
        if (c->open && c->open(path, access, share, disposition, flags, &h)) {
            *handle = h;
            return true;
        }
    }
    return false;
}

// The return value says whether a class owns the handle; the outcome of the read goes to result.
// On false neither done nor result has been written.
bool ZrDeviceRead(HANDLE h, LPVOID buffer, DWORD length, LPDWORD done, LPOVERLAPPED overlapped, BOOL* result) {
    void* object = nullptr;
    const ZR_DEVICE_CLASS* c = classOf(h, &object);
    if (!c) return false;
    if (done) *done = 0;
    *result = c->read ? c->read(object, buffer, length, done, overlapped) : fail(ERROR_INVALID_FUNCTION);
    return true;
}

bool ZrDeviceWrite(HANDLE h, LPCVOID buffer, DWORD length, LPDWORD done, LPOVERLAPPED overlapped, BOOL* result) {
    void* object = nullptr;
    const ZR_DEVICE_CLASS* c = classOf(h, &object);
    if (!c) return false;
    if (done) *done = 0;
    *result = c->write ? c->write(object, buffer, length, done, overlapped) : fail(ERROR_INVALID_FUNCTION);
    return true;
}

ZRAPI BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                           LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                           LPOVERLAPPED lpOverlapped) {
    if (lpBytesReturned) *lpBytesReturned = 0;
    void* object = nullptr;
    const ZR_DEVICE_CLASS* c = classOf(hDevice, &object);
    if (!c) return fail(ZrHandleKind(hDevice) ? ERROR_INVALID_FUNCTION : ERROR_INVALID_HANDLE);
    if (!c->control) return fail(ERROR_INVALID_FUNCTION);
    return c->control(object, dwIoControlCode, lpInBuffer, nInBufferSize, lpOutBuffer, nOutBufferSize,
                      lpBytesReturned, lpOverlapped);
}

ZRAPI BOOL GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred,
                               BOOL bWait) {
    if (lpOverlapped == nullptr) return fail(ERROR_INVALID_PARAMETER);
    void* object = nullptr;
    const ZR_DEVICE_CLASS* c = classOf(hFile, &object);
    if (c && c->result) return c->result(object, lpOverlapped, lpNumberOfBytesTransferred, bWait);
    // With no result callback the answer comes from the OVERLAPPED itself: Internal holds the
    // error, 0 meaning success.
    if (ZrHandleKind(hFile) == 0) return fail(ERROR_INVALID_HANDLE);
    if (lpNumberOfBytesTransferred) *lpNumberOfBytesTransferred = static_cast<DWORD>(lpOverlapped->InternalHigh);
    if (lpOverlapped->Internal != 0) return fail(static_cast<DWORD>(lpOverlapped->Internal));
    return TRUE;
}

ZRAPI BOOL CancelIo(HANDLE hFile) {
    void* object = nullptr;
    const ZR_DEVICE_CLASS* c = classOf(hFile, &object);
    if (c) return c->cancel ? c->cancel(object) : TRUE;
    return ZrHandleKind(hFile) ? TRUE : fail(ERROR_INVALID_HANDLE);
}
