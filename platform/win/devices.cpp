// The fake USB printers: their device files, transfers (immediate, held or pending), the
// device-control requests of both drivers, and the test controls.
#include <algorithm>
#include <condition_variable>
#include <chrono>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zr/devices.h"
#include "zr/error.h"
#include "zr/handles.h"
#include "zr/sync.h"
#include "zr/system.h"

namespace {

using zr::usbdev::PrinterFacts;

// Simulates USB printers behind the device routing: a static registrar hands over a class whose
// callbacks open, read, write, control and cancel, while exported test functions change and
// inspect the same printers. One mutex guards the printers and the transfer list, and one
// condition variable announces changes in them. A transfer that cannot finish in its call is
// queued, completed later by finish, and then freed by whoever collects it: the blocked caller,
// resultOf or closeFile. Each open handle remembers the printer's number and generation, so I/O
// can tell whether the printer was unplugged since.
constexpr DWORD kGoneError = ERROR_ACCESS_DENIED;     // I/O on a handle of an unplugged printer
constexpr DWORD kMissingError = ERROR_FILE_NOT_FOUND;  // opening a name of an unplugged printer
constexpr ULONG_PTR kPendingStatus = 0x103;            // OVERLAPPED.Internal while pending
constexpr char kDefaultDeviceId[] = "MFG:Qeldata;CMD:PJL,VORTA-C;MDL:Z3820;CLS:PRINTER;DES:Qeldata Z3820;";
constexpr BYTE kDataWaitingRequest[] = ZR_USB_DATA_WAITING_REQUEST;

struct Printer {
    PrinterFacts facts;
    DWORD generation = 1;  // a new one each time it is plugged in
    BYTE status = ZR_USB_STATUS_READY;
    // Unset means the answer is built from facts.deviceId; once set, it replaces the whole reply,
    // even if it is empty.
    std::optional<std::vector<BYTE>> idAnswer;
    // One queue serves reads on both pipes.
    std::deque<BYTE> readQueue;
    bool hold = false;
    bool refusePipes = false;
    // Bytes that got through, indexed by pipe 0 or 1. A held write adds to it only as its bytes
    // are released.
    std::vector<BYTE> written[2];
    // Length of each accepted write call, logged before any hold, so writes that are later aborted
    // count too.
    std::vector<DWORD> writeSizes[2];
    std::vector<ZR_USB_CONTROL> controls;
    DWORD openHandles = 0;
};

enum class Role { Interface, Control, Pipe };

struct DeviceFile {
    DWORD printer = 0;
    // Copy of the printer's generation at open time, which liveOf compares with the current one.
    DWORD generation = 0;
    Role role = Role::Pipe;
    DWORD pipe = 0;
    bool overlapped = false;
    bool canRead = false;
    bool canWrite = false;
};

struct Transfer {
    DeviceFile* file = nullptr;
    OVERLAPPED* ov = nullptr;  // null for a blocking transfer
    bool write = false;
    std::vector<BYTE> data;  // bytes still to go out (write)
    BYTE* target = nullptr;  // caller's buffer (read)
    DWORD length = 0;
    // Bytes moved so far; for a held write it is also the offset of the next byte in data, which
    // is not trimmed.
    DWORD done = 0;
    bool complete = false;
    DWORD error = 0;
};

// Never destroyed: handles may still be closed by static destructors at exit.
struct State {
    std::mutex lock;
    std::condition_variable changed;
    std::map<DWORD, std::unique_ptr<Printer>> printers;  // guarded by lock
    DWORD nextNumber = 1;
    std::list<Transfer*> transfers;  // started and not yet collected
};
State& state() {
    static State* s = new State;
    return *s;
}
// These references are initialised in order of declaration, before g_registrar further down makes
// the class reachable.
std::mutex& g_lock = state().lock;
std::condition_variable& g_changed = state().changed;
std::map<DWORD, std::unique_ptr<Printer>>& g_printers = state().printers;
DWORD& g_nextNumber = state().nextNumber;
std::list<Transfer*>& g_transfers = state().transfers;

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Call with the lock held. The pointer is good only until the lock is released, since
// ZrUsbResetPrinters frees the printers.
Printer* printerOf(DWORD number) {
    auto it = g_printers.find(number);
    return it == g_printers.end() ? nullptr : it->second.get();
}

// The printer of a handle while the handle is still good.
Printer* liveOf(const DeviceFile* f) {
    Printer* p = printerOf(f->printer);
    // The generation keeps an old handle dead after a replug: opened at generation 1, it no longer
    // matches once the printer comes back as generation 2.
    return p && p->facts.plugged && p->generation == f->generation ? p : nullptr;
}

// Needs the lock. The first outcome stands, so a later abort cannot overwrite a success. The
// transfer stays in the list, because its collector still has to read and free it.
void finish(Transfer* t, DWORD error) {
    if (t->complete) return;
    t->complete = true;
    t->error = error;
    if (t->ov) {
        // Internal gets a plain Win32 error code, which resultOf passes to SetLastError unchanged.
        // Both fields are filled before the event is set, so a thread woken by it sees the final
        // values.
        t->ov->Internal = error;
        t->ov->InternalHigh = t->done;
        if (t->ov->hEvent) SetEvent(t->ov->hEvent);
    }
    g_changed.notify_all();
}

template <typename Pred>
void finishAll(Pred pred, DWORD error) {
    // Safe to iterate, as finish does not remove anything from the list.
    for (Transfer* t : g_transfers)
        if (!t->complete && pred(t)) finish(t, error);
}

void record(Printer* p, DWORD pipe, const BYTE* bytes, DWORD n) {
    p->written[pipe].insert(p->written[pipe].end(), bytes, bytes + n);
}

// Lets up to budget bytes of the held writes of a printer through, oldest first.
void feedWrites(Printer* p, DWORD number, DWORD budget, bool all) {
    for (Transfer* t : g_transfers) {
        if (t->complete || !t->write || t->file->printer != number) continue;
        DWORD take = all ? t->length - t->done : std::min(budget, t->length - t->done);
        record(p, t->file->pipe, t->data.data() + t->done, take);
        t->done += take;
        budget -= all ? 0 : take;
        if (t->ov) t->ov->InternalHigh = t->done;
        if (t->done == t->length) finish(t, ERROR_SUCCESS);
        if (!all && budget == 0) break;
    }
    g_changed.notify_all();
}

// Hands queued read data to pending reads of a printer.
void feedReads(Printer* p, DWORD number) {
    for (Transfer* t : g_transfers) {
        if (p->readQueue.empty()) break;
        if (t->complete || t->write || t->file->printer != number) continue;
        DWORD n = std::min<DWORD>(t->length, static_cast<DWORD>(p->readQueue.size()));
        std::copy_n(p->readQueue.begin(), n, t->target);
        p->readQueue.erase(p->readQueue.begin(), p->readQueue.begin() + n);
        t->done = n;
        finish(t, ERROR_SUCCESS);
    }
}

// Completes a transfer that ended within its call, as the caller's OVERLAPPED shows it.
BOOL doneAtOnce(LPOVERLAPPED ov, LPDWORD done, DWORD n) {
    if (done) *done = n;
    if (ov) {
        ov->Internal = 0;
        ov->InternalHigh = n;
        if (ov->hEvent) SetEvent(ov->hEvent);
    }
    return TRUE;
}

// A transfer that cannot finish now: pending for an overlapped handle, else the caller waits.
BOOL startPending(std::unique_lock<std::mutex>& g, Transfer* t, LPDWORD done) {
    g_transfers.push_back(t);
    // Wakes ZrUsbWaitHeldWrite, which may be waiting for this transfer to appear.
    g_changed.notify_all();
    if (t->ov) {
        t->ov->Internal = kPendingStatus;
        t->ov->InternalHigh = 0;
        // An event left signalled by an earlier transfer would make this one look finished.
        if (t->ov->hEvent) ResetEvent(t->ov->hEvent);
        return fail(ERROR_IO_PENDING);
    }
    // The wait releases the lock, so a test call on another thread can get in and finish the
    // transfer.
    g_changed.wait(g, [t] { return t->complete; });
    // A blocking transfer is collected here by its own caller, so it must leave the list before it
    // is freed.
    g_transfers.remove(t);
    std::unique_ptr<Transfer> owned(t);
    if (done) *done = t->done;
    return t->error ? fail(t->error) : TRUE;
}

// ---- Handles -------------------------------------------------------------------------------------
BOOL closeFile(void* object) {
    auto* f = static_cast<DeviceFile*>(object);
    std::lock_guard<std::mutex> g(g_lock);
    for (auto it = g_transfers.begin(); it != g_transfers.end();) {
        Transfer* t = *it;
        // Blocking transfers are passed over because startPending removes and frees them itself.
        if (t->file != f || !t->ov) {
            ++it;
            continue;
        }
        // Completing before deleting puts the abort into the caller's OVERLAPPED and signals its
        // event.
        finish(t, ERROR_OPERATION_ABORTED);
        delete t;
        it = g_transfers.erase(it);
    }
    // The printer may be gone after a reset, so the lookup can come back null.
    if (Printer* p = printerOf(f->printer); p && p->openHandles) --p->openHandles;
    delete f;
    return TRUE;
}

DWORD fileKind() {
    static DWORD kind = ZrRegisterHandleKind("usb device", closeFile);
    return kind;
}

// The names of a printer's device files without the pipe suffix, with the role they open.
std::vector<std::pair<std::u16string, Role>> namesOf(const PrinterFacts& p) {
    std::vector<std::pair<std::u16string, Role>> names;
    // Only the maker driver has a name made from the port: port X1 gives \\.\X1. The interface
    // paths below depend on HasInterface, and each comes in two forms.
    if (p.driver == ZR_USB_MAKER_DRIVER) names.push_back({u"\\\\.\\" + p.port, Role::Control});
    for (const GUID* cls : {ZrUsbDeviceInterfaceClass(), ZrUsbPrintingInterfaceClass()}) {
        if (!zr::usbdev::HasInterface(p, *cls)) continue;
        for (bool win9x : {false, true}) names.push_back({zr::usbdev::InterfacePath(p, *cls, win9x), Role::Interface});
    }
    return names;
}

// Accepts the name alone or followed by exactly one pipe suffix. Any other tail fails, so X10 does
// not match the name X1. The outputs are written only on a match.
bool matchName(std::u16string_view path, const std::u16string& name, Role role, Role* opened, DWORD* pipe) {
    if (path.size() < name.size() || !zr::NamesEqual(path.substr(0, name.size()), name)) return false;
    std::u16string_view rest = path.substr(name.size());
    if (rest.empty()) {
        *opened = role;
        return true;
    }
    for (DWORD i : {0u, 1u}) {
        if (zr::NamesEqual(rest, i ? u"\\PIPE01" : u"\\PIPE00")) {
            *opened = Role::Pipe;
            *pipe = i;
            return true;
        }
    }
    return false;
}

// FALSE means that no printer has this name and the routing should try the next class. Once a name
// matches the result is TRUE, even when the open is refused; the refusal shows as
// INVALID_HANDLE_VALUE plus the last error.
BOOL openDevice(LPCWSTR path, DWORD access, DWORD, DWORD, DWORD flags, HANDLE* handle) {
    std::u16string_view wanted(path);
    std::lock_guard<std::mutex> g(g_lock);
    for (auto& [number, p] : g_printers) {
        for (auto& [name, role] : namesOf(p->facts)) {
            Role opened{};
            DWORD pipe = 0;
            if (!matchName(wanted, name, role, &opened, &pipe)) continue;
            // An unplugged printer still owns its names, so the open ends here with a missing-file
            // error.
            if (!p->facts.plugged) {
                *handle = INVALID_HANDLE_VALUE;
                SetLastError(kMissingError);
                return TRUE;
            }
            if (opened == Role::Pipe && p->refusePipes) {
                *handle = INVALID_HANDLE_VALUE;
                SetLastError(ERROR_ACCESS_DENIED);
                return TRUE;
            }
            auto* f = new DeviceFile;
            f->printer = number;
            f->generation = p->generation;
            f->role = opened;
            f->pipe = pipe;
            f->overlapped = (flags & FILE_FLAG_OVERLAPPED) != 0;
            f->canRead = (access & (GENERIC_READ | GENERIC_ALL)) != 0;
            f->canWrite = (access & (GENERIC_WRITE | GENERIC_ALL)) != 0;
            // Counted for every role and taken back in closeFile.
            ++p->openHandles;
            *handle = ZrNewHandle(fileKind(), f);
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        }
    }
    return FALSE;
}

// ---- Transfers -----------------------------------------------------------------------------------
BOOL checkTransfer(DeviceFile* f, Printer* p, bool write, LPCVOID buffer, DWORD length, LPOVERLAPPED ov) {
    if (!p) return fail(kGoneError);
    if (f->role != Role::Pipe) return fail(ERROR_INVALID_FUNCTION);
    if (write ? !f->canWrite : !f->canRead) return fail(ERROR_ACCESS_DENIED);
    // An overlapped handle must bring an OVERLAPPED; readDevice relies on this when it queues a
    // transfer.
    if (f->overlapped && !ov) return fail(ERROR_INVALID_PARAMETER);
    if (!buffer && length) return fail(ERROR_NOACCESS);
    return TRUE;
}

BOOL writeDevice(void* object, LPCVOID buffer, DWORD length, LPDWORD done, LPOVERLAPPED ov) {
    auto* f = static_cast<DeviceFile*>(object);
    std::unique_lock<std::mutex> g(g_lock);
    Printer* p = liveOf(f);
    if (!checkTransfer(f, p, true, buffer, length, ov)) return FALSE;
    // Logged before the hold is looked at, so a write that blocks or is aborted is still counted.
    p->writeSizes[f->pipe].push_back(length);
    const BYTE* bytes = static_cast<const BYTE*>(buffer);
    if (!p->hold) {
        record(p, f->pipe, bytes, length);
        return doneAtOnce(ov, done, length);
    }
    auto* t = new Transfer;
    t->file = f;
    // A handle opened without overlapping waits inside the call, even if the caller passed an
    // OVERLAPPED.
    t->ov = f->overlapped ? ov : nullptr;
    t->write = true;
    // Held bytes are copied, so the caller's buffer is not read again when they are released.
    t->data.assign(bytes, bytes + length);
    t->length = length;
    return startPending(g, t, done);
}

BOOL readDevice(void* object, LPVOID buffer, DWORD length, LPDWORD done, LPOVERLAPPED ov) {
    auto* f = static_cast<DeviceFile*>(object);
    std::unique_lock<std::mutex> g(g_lock);
    Printer* p = liveOf(f);
    if (!checkTransfer(f, p, false, buffer, length, ov)) return FALSE;
    // Without overlapping a read answers with what is there, even nothing.
    if (!p->readQueue.empty() || !f->overlapped || length == 0) {
        DWORD n = std::min<DWORD>(length, static_cast<DWORD>(p->readQueue.size()));
        std::copy_n(p->readQueue.begin(), n, static_cast<BYTE*>(buffer));
        p->readQueue.erase(p->readQueue.begin(), p->readQueue.begin() + n);
        return doneAtOnce(ov, done, n);
    }
    // Only an overlapped read of at least one byte with an empty queue gets here. Its target is
    // the caller's own buffer, which must stay valid until the transfer completes.
    auto* t = new Transfer;
    t->file = f;
    t->ov = ov;
    t->target = static_cast<BYTE*>(buffer);
    t->length = length;
    return startPending(g, t, done);
}

// Collects a queued transfer: once complete, it leaves the list and is freed here. A further call
// with the same OVERLAPPED takes the first branch and reads the outcome that finish stored there.
BOOL resultOf(void* object, LPOVERLAPPED ov, LPDWORD transferred, BOOL wait) {
    auto* f = static_cast<DeviceFile*>(object);
    std::unique_lock<std::mutex> g(g_lock);
    auto it = std::find_if(g_transfers.begin(), g_transfers.end(),
                           [&](Transfer* t) { return t->file == f && t->ov == ov; });
    if (it == g_transfers.end()) {
        // Finished within its call (or never started): the OVERLAPPED holds the outcome.
        if (transferred) *transferred = static_cast<DWORD>(ov->InternalHigh);
        return ov->Internal ? fail(static_cast<DWORD>(ov->Internal)) : TRUE;
    }
    Transfer* t = *it;
    // List iterators survive changes to other entries, so the one found before the wait can still
    // be used to erase afterwards.
    if (wait) g_changed.wait(g, [t] { return t->complete; });
    if (transferred) *transferred = t->done;
    // The transfer stays queued and can be asked about again. For a partly released write, the
    // count just stored shows the progress so far.
    if (!t->complete) return fail(ERROR_IO_INCOMPLETE);
    g_transfers.erase(it);
    std::unique_ptr<Transfer> owned(t);
    return t->error ? fail(t->error) : TRUE;
}

BOOL cancelDevice(void* object) {
    auto* f = static_cast<DeviceFile*>(object);
    std::lock_guard<std::mutex> g(g_lock);
    // Affects this handle only, but includes its blocking writes, whose callers then wake and
    // return the abort error. The transfers stay listed until collected.
    finishAll([f](Transfer* t) { return t->file == f; }, ERROR_OPERATION_ABORTED);
    return TRUE;
}

// ---- Device-control requests ---------------------------------------------------------------------
std::vector<BYTE> deviceDescriptor(const PrinterFacts& p) {
    // The two ids go out low byte first: 0x1234 becomes 0x34, 0x12.
    return {18, 1, 0x00, 0x02, 0, 0, 0, 64, LOBYTE(p.vendorId), HIBYTE(p.vendorId), LOBYTE(p.productId),
            HIBYTE(p.productId), 0x00, 0x01, 1, 2, 3, 1};
}

std::vector<BYTE> configDescriptor() {
    return {9, 2, 32, 0, 1, 1, 0, 0xC0, 1,           // configuration
            9, 4, 0, 0, 2, 7, 1, 2, 0,               // printer interface, bidirectional
            7, 5, 0x01, 2, 0x40, 0, 0,               // bulk out
            7, 5, 0x82, 2, 0x40, 0, 0};              // bulk in
}

std::vector<BYTE> deviceIdAnswer(const Printer* p, bool withLength) {
    // A set answer is returned as it is, whatever withLength says, so it must carry its own length
    // bytes where the request expects them.
    if (p->idAnswer) return *p->idAnswer;
    std::vector<BYTE> text(p->facts.deviceId.begin(), p->facts.deviceId.end());
    if (!withLength) return text;
    // The length includes its own two bytes and goes out high byte first: 300 characters give 302,
    // sent as 0x01, 0x2E.
    DWORD total = static_cast<DWORD>(text.size() + 2);
    text.insert(text.begin(), {HIBYTE(total), LOBYTE(total)});
    return text;
}

struct ControlCall {
    LPVOID in;
    DWORD inLength;
    LPVOID out;
    DWORD outLength;
    LPDWORD returned;
};

// A buffer that is too short gets a truncated answer and still succeeds, with the copied count in
// returned. Only a missing or zero-sized buffer fails.
BOOL answer(const ControlCall& c, const std::vector<BYTE>& bytes) {
    if (!c.out || c.outLength == 0) return fail(ERROR_INSUFFICIENT_BUFFER);
    DWORD n = std::min<DWORD>(c.outLength, static_cast<DWORD>(bytes.size()));
    std::copy_n(bytes.begin(), n, static_cast<BYTE*>(c.out));
    if (c.returned) *c.returned = n;
    return TRUE;
}

BOOL standardControl(Printer* p, DWORD code, const ControlCall& c) {
    switch (code) {
    case IOCTL_PAR_QUERY_DEVICE_ID: return answer(c, deviceIdAnswer(p, false));
    // This driver answers with four bytes, the status first; makerControl sends the status byte
    // alone.
    case IOCTL_USBPRINT_GET_LPT_STATUS: return answer(c, {p->status, 0, 0, 0});
    case IOCTL_USBPRINT_VENDOR_SET_COMMAND:
        return c.in && c.inLength ? TRUE : fail(ERROR_INVALID_PARAMETER);
    case IOCTL_USBPRINT_VENDOR_GET_COMMAND: {
        if (!c.in || !c.inLength) return fail(ERROR_INVALID_PARAMETER);
        bool dataQuery = c.inLength == sizeof kDataWaitingRequest &&
                         std::equal(kDataWaitingRequest, kDataWaitingRequest + sizeof kDataWaitingRequest,
                                    static_cast<const BYTE*>(c.in));
        // Other requests are answered with zeros to the full output size. The data-waiting request
        // gets four bytes, the first being 1 if data is queued; with an output size of 1 only that
        // byte is copied.
        std::vector<BYTE> reply(std::max<DWORD>(c.outLength, 1), 0);
        if (dataQuery) reply.resize(4), reply[0] = p->readQueue.empty() ? 0 : 1;
        return answer(c, reply);
    }
    case IOCTL_USBPRINT_SOFT_RESET: return TRUE;
    case IOCTL_USBPRINT_GET_DESCRIPTOR: return answer(c, deviceDescriptor(p->facts));
    default: return fail(ERROR_INVALID_FUNCTION);
    }
}

BOOL makerControl(Printer* p, DWORD number, DWORD code, const ControlCall& c) {
    switch (code) {
    case IOCTL_ZRUSB_ABORT:
        // Aborts transfers on all handles of the printer, where cancelDevice is limited to one.
        finishAll([number](Transfer* t) { return t->file->printer == number; }, ERROR_OPERATION_ABORTED);
        return TRUE;
    case IOCTL_ZRUSB_DEVICE_ID: return answer(c, deviceIdAnswer(p, true));
    case IOCTL_ZRUSB_SOFT_RESET: return TRUE;
    case IOCTL_ZRUSB_STATUS: return answer(c, {p->status});
    case IOCTL_ZRUSB_CONFIG_DESCRIPTOR: return answer(c, configDescriptor());
    case IOCTL_ZRUSB_DEVICE_DESCRIPTOR: return answer(c, deviceDescriptor(p->facts));
    case IOCTL_ZRUSB_SET_TIMEOUT: return c.in && c.inLength >= 4 ? TRUE : fail(ERROR_INVALID_PARAMETER);
    case IOCTL_ZRUSB_DATA_WAITING: return answer(c, {static_cast<BYTE>(p->readQueue.empty() ? 0 : 1)});
    default: return fail(ERROR_INVALID_FUNCTION);
    }
}

BOOL controlDevice(void* object, DWORD code, LPVOID in, DWORD inLength, LPVOID out, DWORD outLength,
                   LPDWORD returned, LPOVERLAPPED ov) {
    auto* f = static_cast<DeviceFile*>(object);
    std::lock_guard<std::mutex> g(g_lock);
    Printer* p = liveOf(f);
    if (!p) return fail(kGoneError);
    if (f->role == Role::Pipe) return fail(ERROR_INVALID_FUNCTION);
    ZR_USB_CONTROL logged{};
    logged.code = code;
    // The log keeps the full input length even when the copy below is cut to the size of its input
    // array.
    logged.inputLength = in ? inLength : 0;
    if (in) std::copy_n(static_cast<const BYTE*>(in), std::min<DWORD>(inLength, sizeof logged.input), logged.input);
    logged.outputSize = outLength;
    // Logged before dispatch, so requests that end in an error are recorded too, except those on a
    // dead handle or a pipe.
    p->controls.push_back(logged);
    ControlCall call{in, inLength, out, outLength, returned};
    DWORD n = 0;
    // Answers always count into n, so the count is known for the OVERLAPPED even if the caller
    // passed no returned pointer.
    call.returned = &n;
    // A maker-driver printer takes requests only through its port name; its interface handles get
    // ERROR_INVALID_FUNCTION.
    BOOL ok = p->facts.driver == ZR_USB_MAKER_DRIVER && f->role == Role::Control ? makerControl(p, f->printer, code, call)
              : p->facts.driver == ZR_USB_PRINTING_CLASS                       ? standardControl(p, code, call)
                                                                               : fail(ERROR_INVALID_FUNCTION);
    if (returned) *returned = n;
    // Control requests finish within the call. A failed one leaves the OVERLAPPED and its event
    // alone.
    if (ok && ov) doneAtOnce(ov, nullptr, n);
    return ok;
}

// The initialisers follow the member order of ZR_DEVICE_CLASS. The object is static because the
// routing keeps its address.
const ZR_DEVICE_CLASS& usbClass() {
    static const ZR_DEVICE_CLASS c = {fileKind(), openDevice, readDevice, writeDevice,
                                      controlDevice, resultOf, cancelDevice};
    return c;
}

// The class joins the device routing when the platform library is loaded.
struct Registrar {
    Registrar() { ZrRegisterDeviceClass(&usbClass()); }
} const g_registrar;

// Reads only the digits at the end of the name: X012 gives 12, A1B2 gives 2, and a name without
// trailing digits gives 0.
DWORD digitsOf(const std::u16string& port) {
    size_t end = port.size();
    size_t start = end;
    while (start > 0 && port[start - 1] >= u'0' && port[start - 1] <= u'9') --start;
    DWORD n = 0;
    for (size_t i = start; i < end; ++i) n = n * 10 + static_cast<DWORD>(port[i] - u'0');
    return n;
}

template <typename Fn>
BOOL withPrinter(DWORD number, Fn fn) {
    std::lock_guard<std::mutex> g(g_lock);
    Printer* p = printerOf(number);
    if (!p) return fail(ERROR_INVALID_PARAMETER);
    fn(p);
    return TRUE;
}

}  // namespace

namespace zr::usbdev {
std::vector<PrinterFacts> Printers() {
    std::lock_guard<std::mutex> g(g_lock);
    std::vector<PrinterFacts> list;
    for (auto& [number, p] : g_printers) list.push_back(p->facts);
    return list;
}
}  // namespace zr::usbdev

// ---- Test control --------------------------------------------------------------------------------
ZRAPI DWORD ZrUsbAddPrinter(const ZR_USB_PRINTER* printer) {
    if (!printer || !printer->portName || !*printer->portName) return 0;
    if (printer->driver != ZR_USB_PRINTING_CLASS && printer->driver != ZR_USB_MAKER_DRIVER) return 0;
    auto p = std::make_unique<Printer>();
    PrinterFacts& facts = p->facts;
    {
        std::lock_guard<std::mutex> g(g_lock);
        // The number is taken early because the default serial needs it. The printer joins the map
        // only at the end, so other calls cannot find it half filled.
        facts.number = g_nextNumber++;
    }
    facts.driver = printer->driver;
    facts.plugged = true;
    facts.port = printer->portName;
    facts.vendorId = printer->vendorId;
    facts.productId = printer->productId;
    // Printer 1 without a serial gets ZR10000001.
    facts.serial = printer->serial ? std::u16string(printer->serial)
                                   : zr::PathWide("ZR" + std::to_string(10000000 + facts.number));
    facts.deviceId = printer->deviceId ? printer->deviceId : kDefaultDeviceId;
    // A port number of 0 means it is derived from the port name.
    facts.portNumber = printer->portNumber ? printer->portNumber : digitsOf(facts.port);
    zr::usbdev::WritePrinterKeys(facts);
    DWORD number = facts.number;
    std::lock_guard<std::mutex> g(g_lock);
    g_printers[number] = std::move(p);
    return number;
}

ZRAPI void ZrUsbResetPrinters(void) {
    std::lock_guard<std::mutex> g(g_lock);
    // Pending transfers are ended but stay listed, since their callers or handles still have to
    // collect them.
    finishAll([](Transfer*) { return true; }, kGoneError);
    g_printers.clear();
    g_nextNumber = 1;
}

// Unplugging ends the printer's transfers but keeps its queued data, logs and settings. Only a
// change from unplugged to plugged raises the generation, so plugging in twice leaves open handles
// good.
ZRAPI BOOL ZrUsbPlug(DWORD printer, BOOL plugged) {
    return withPrinter(printer, [&](Printer* p) {
        if (!plugged && p->facts.plugged)
            finishAll([printer](Transfer* t) { return t->file->printer == printer; }, kGoneError);
        if (plugged && !p->facts.plugged) ++p->generation;
        p->facts.plugged = plugged != FALSE;
    });
}

ZRAPI BOOL ZrUsbSetStatus(DWORD printer, BYTE status) {
    return withPrinter(printer, [&](Printer* p) { p->status = status; });
}

ZRAPI BOOL ZrUsbSetDeviceIdAnswer(DWORD printer, const BYTE* bytes, DWORD length) {
    return withPrinter(printer, [&](Printer* p) {
        // Null bytes set an empty answer; they do not bring back the default one.
        p->idAnswer = bytes ? std::vector<BYTE>(bytes, bytes + length) : std::vector<BYTE>();
    });
}

ZRAPI BOOL ZrUsbRefusePipes(DWORD printer, BOOL refuse) {
    // Checked only when a pipe is opened, so pipes already open go on working.
    return withPrinter(printer, [&](Printer* p) { p->refusePipes = refuse != FALSE; });
}

ZRAPI BOOL ZrUsbQueueRead(DWORD printer, const BYTE* bytes, DWORD length) {
    if (!bytes && length) return fail(ERROR_INVALID_PARAMETER);
    return withPrinter(printer, [&](Printer* p) {
        p->readQueue.insert(p->readQueue.end(), bytes, bytes + length);
        // Feeding under the same lock completes waiting reads before a new read can take the data.
        feedReads(p, printer);
    });
}

ZRAPI BOOL ZrUsbHoldWrites(DWORD printer, BOOL hold) {
    return withPrinter(printer, [&](Printer* p) {
        p->hold = hold != FALSE;
        // Ending the hold releases everything still held, oldest first.
        if (!p->hold) feedWrites(p, printer, 0, true);
    });
}

ZRAPI BOOL ZrUsbReleaseWrite(DWORD printer, DWORD bytes) {
    // The hold itself stays on, so later writes are held too.
    return withPrinter(printer, [&](Printer* p) { feedWrites(p, printer, bytes, false); });
}

// Returns at once if a write is already held. An unknown printer is not an error here; the call
// just waits for the timeout.
ZRAPI BOOL ZrUsbWaitHeldWrite(DWORD printer, DWORD timeoutMs) {
    std::unique_lock<std::mutex> g(g_lock);
    auto held = [printer] {
        return std::any_of(g_transfers.begin(), g_transfers.end(), [printer](Transfer* t) {
            return !t->complete && t->write && t->file->printer == printer;
        });
    };
    return g_changed.wait_for(g, std::chrono::milliseconds(timeoutMs), held) ? TRUE : FALSE;
}

// Returns the total written even if the buffer is smaller: with 10 bytes recorded and a size of 4,
// it copies 4 and returns 10. A null buffer just asks for the size.
ZRAPI DWORD ZrUsbWritten(DWORD printer, DWORD pipe, BYTE* buffer, DWORD size) {
    std::lock_guard<std::mutex> g(g_lock);
    Printer* p = printerOf(printer);
    if (!p || pipe > 1) return 0;
    const std::vector<BYTE>& w = p->written[pipe];
    if (buffer) std::copy_n(w.begin(), std::min<size_t>(size, w.size()), buffer);
    return static_cast<DWORD>(w.size());
}

ZRAPI DWORD ZrUsbWriteCount(DWORD printer, DWORD pipe) {
    std::lock_guard<std::mutex> g(g_lock);
    Printer* p = printerOf(printer);
    return p && pipe <= 1 ? static_cast<DWORD>(p->writeSizes[pipe].size()) : 0;
}

// 0 can mean a zero-length write as well as a bad index, so take the range from ZrUsbWriteCount.
ZRAPI DWORD ZrUsbWriteSize(DWORD printer, DWORD pipe, DWORD index) {
    std::lock_guard<std::mutex> g(g_lock);
    Printer* p = printerOf(printer);
    return p && pipe <= 1 && index < p->writeSizes[pipe].size() ? p->writeSizes[pipe][index] : 0;
}

ZRAPI DWORD ZrUsbControlCount(DWORD printer) {
    std::lock_guard<std::mutex> g(g_lock);
    Printer* p = printerOf(printer);
    return p ? static_cast<DWORD>(p->controls.size()) : 0;
}

// FALSE comes without a new last error. Index 0 is the oldest request.
ZRAPI BOOL ZrUsbControlAt(DWORD printer, DWORD index, ZR_USB_CONTROL* control) {
    std::lock_guard<std::mutex> g(g_lock);
    Printer* p = printerOf(printer);
    if (!p || !control || index >= p->controls.size()) return FALSE;
    *control = p->controls[index];
    return TRUE;
}

// Handles of an unplugged printer still count until they are closed.
ZRAPI DWORD ZrUsbOpenHandles(DWORD printer) {
    std::lock_guard<std::mutex> g(g_lock);
    Printer* p = printerOf(printer);
    return p ? p->openHandles : 0;
}
