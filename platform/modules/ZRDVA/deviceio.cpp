// DeviceIO_IF: the operations of the device-access library in front of the simulated printer.
// Buffers belong to the library (the caller keeps their handles); a send runs in its own thread
// and is polled until it has finished.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "printer_sim.h"

using namespace zrdva;

namespace {

// One background transfer. The worker thread and the polling caller share it, so the flags and the
// count are atomic; bytes is filled before the thread starts and not changed afterwards.
struct SendJob {
    std::vector<BYTE> bytes;
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    std::atomic<DWORD> sent{0};
    std::thread thread;
};

// An open device refers to its printer by port name, and the printer is looked up again on each
// use. send is null while there is no transfer to wait for or collect.
struct Device {
    std::string port;
    DWORD mode = 0;
    std::unique_ptr<SendJob> send;
};

// Handles known to the library. DeviceIO_IF holds the State() lock when it uses these tables.
// Buffer ids count up from 0x1000 and are not reused after a free, so a stale id is not found.
struct Tables {
    std::map<ULONG_PTR, std::vector<BYTE>> buffers;
    ULONG_PTR nextBuffer = 0x1000;
    std::map<Device*, bool> devices;
};

Tables& T() {
    static Tables t;
    return t;
}

constexpr LONG kFailed = 31;        // a general failure of the port
constexpr LONG kBadArgument = 87;
constexpr size_t kSendChunk = 16384;

// The handle is looked up before anything dereferences it, so an unknown or already closed one
// gives null.
Device* DeviceOf(ULONG_PTR h) {
    auto* d = reinterpret_cast<Device*>(h);
    return T().devices.count(d) ? d : nullptr;
}

template <typename Tp>
Tp* Ptr(DEVIO_SLOT v) {
    return reinterpret_cast<Tp*>(v);
}

// For an open, the handle argument carries the mode. The mode, printer name and info pointer are
// recorded before the checks, so a refused open leaves them for inspection too.
LONG Open(ULONG_PTR mode, DEVIO_SLOT* b) {
    auto& s = State();
    s.lastOpenMode = static_cast<DWORD>(mode);
    const char* printer = Ptr<const char>(b[0]);
    s.lastOpenPrinter = printer ? printer : "";
    s.lastOpenInfo = Ptr<const void>(b[4]);
    const char* port = Ptr<const char>(b[1]);
    if (!port) return kBadArgument;
    Printer& p = PrinterFor(port);
    if (p.faults.failOpen) return kFailed;
    auto* d = new Device{port, static_cast<DWORD>(mode), nullptr};
    T().devices[d] = true;
    ++s.openDevices;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 64);
    b[2] = reinterpret_cast<DEVIO_SLOT>(d);
    b[5] = reinterpret_cast<DEVIO_SLOT>(block ? GlobalLock(block) : nullptr);
    b[6] = 0;
    b[7] = 0;
    return DEVIO_OK;
}

// The caller holds the lock on entry and has it again on return. It must be released around the
// join because RunSend takes the same lock for each chunk; joining with it held would deadlock.
// The job is destroyed only after the join, since destroying a joinable std::thread terminates the
// process.
void StopSend(Device* d, std::unique_lock<std::mutex>& lock) {
    if (!d->send) return;
    d->send->cancel = true;
    lock.unlock();
    d->send->thread.join();
    lock.lock();
    d->send.reset();
}

// The worker is stopped before the device leaves the table and is deleted, because the device owns
// the job the worker is using.
LONG Close(Device* d, std::unique_lock<std::mutex>& lock) {
    StopSend(d, lock);
    T().devices.erase(d);
    --State().openDevices;
    delete d;
    return DEVIO_OK;
}

// The size granted may be less than the size asked for: with a limit of 4096, a request for 10000
// still returns DEVIO_OK and puts 4096 in b[2]. Growing keeps the id and the contents that fit.
LONG AllocBuffer(Printer* p, DEVIO_SLOT* b, bool grow) {
    DWORD want = static_cast<DWORD>(b[1]);
    if (p && p->faults.bufferLimit) want = std::min(want, p->faults.bufferLimit);
    if (grow) {
        auto it = T().buffers.find(b[0]);
        if (it == T().buffers.end()) return kBadArgument;
        it->second.resize(want);
    } else {
        ULONG_PTR id = T().nextBuffer++;
        T().buffers[id].resize(want);
        ++State().liveBuffers;
        b[0] = id;
    }
    b[2] = want;
    return DEVIO_OK;
}

LONG FreeBuffer(DEVIO_SLOT* b) {
    if (T().buffers.erase(b[0]) == 0) return kBadArgument;
    --State().liveBuffers;
    b[0] = 0;
    return DEVIO_OK;
}

// Takes an offset in b[1], data in b[2] and a length in b[3], and reports the bytes copied in
// b[4]. Data that does not fit is cut: 20 bytes at offset 90 of a 100-byte buffer copy 10 and
// return 122.
LONG FillBuffer(DEVIO_SLOT* b) {
    auto it = T().buffers.find(b[0]);
    if (it == T().buffers.end()) return kBadArgument;
    size_t offset = b[1], length = b[3];
    const BYTE* data = Ptr<const BYTE>(b[2]);
    b[4] = 0;
    if (length == 0) return DEVIO_OK;  // empties the buffer: nothing to copy
    if (!data || offset > it->second.size()) return kBadArgument;
    size_t n = std::min(length, it->second.size() - offset);
    std::memcpy(it->second.data() + offset, data, n);
    b[4] = n;
    return n == length ? DEVIO_OK : 122;
}

// The count is cleared first so that a failed write reports 0 bytes. failWrites is used up one
// call at a time, and shortWriteBytes shortens a single write, which still returns DEVIO_OK; the
// caller has to compare b[2] with what it sent.
LONG Write(Printer& p, DEVIO_SLOT* b) {
    b[2] = 0;
    if (p.faults.gone) return DEVIO_DEVICE_GONE;
    if (p.faults.failWrites) {
        --p.faults.failWrites;
        return kFailed;
    }
    size_t n = b[1];
    if (!Ptr<const BYTE>(b[0]) && n) return kBadArgument;
    if (p.faults.shortWriteBytes) {
        n = std::min<size_t>(n, p.faults.shortWriteBytes);
        p.faults.shortWriteBytes = 0;
    }
    Receive(p, Ptr<const BYTE>(b[0]), n);
    b[2] = n;
    return DEVIO_OK;
}

// No data is not an error: an empty back channel, or a reply still being delayed, returns DEVIO_OK
// with 0 bytes. Bytes handed out are removed from the channel, and readChunk caps every read until
// it is changed.
LONG Read(Printer& p, DEVIO_SLOT* b) {
    b[2] = 0;
    if (p.faults.gone) return DEVIO_DEVICE_GONE;
    if (p.faults.replyDelayReads) {
        --p.faults.replyDelayReads;
        return DEVIO_OK;
    }
    size_t n = std::min<size_t>(b[1], p.backChannel.size());
    if (p.faults.readChunk) n = std::min<size_t>(n, p.faults.readChunk);
    BYTE* out = Ptr<BYTE>(b[0]);
    if (!out && n) return kBadArgument;
    for (size_t i = 0; i < n; ++i) {
        out[i] = p.backChannel.front();
        p.backChannel.pop_front();
    }
    b[2] = n;
    return DEVIO_OK;
}

// Body of the worker thread. It sends chunks until the data or the limit is used up, the job is
// cancelled or the printer is gone, and sets finished in each of those cases. 40000 bytes go out
// as 16384, 16384 and 7232.
void RunSend(SendJob* job, std::string port, DWORD limit) {
    size_t done = 0;
    while (done < job->bytes.size() && done < limit && !job->cancel) {
        bool hold;
        {
            std::lock_guard g(State().lock);
            hold = PrinterFor(port).faults.holdSends;
        }
        if (hold) {
            // Sleeps without the lock, so other calls can go on and the hold can be lifted.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        size_t n = std::min({kSendChunk, job->bytes.size() - done, static_cast<size_t>(limit) - done});
        {
            std::lock_guard g(State().lock);
            Printer& p = PrinterFor(port);
            if (p.faults.gone) break;
            Receive(p, job->bytes.data() + done, n);
        }
        done += n;
        job->sent = static_cast<DWORD>(done);
        std::this_thread::yield();
    }
    job->finished = true;
}

// The simulated refusals come before any change to a running send, so a busy or refused start
// leaves the earlier one alone. shortSendBytes applies to one accepted start and is then cleared.
LONG StartSend(Device* d, Printer& p, DEVIO_SLOT* b, std::unique_lock<std::mutex>& lock) {
    auto it = T().buffers.find(b[0]);
    if (it == T().buffers.end()) return kBadArgument;
    size_t offset = b[1], length = b[2];
    // The offset is tested first so that the subtraction cannot wrap; adding offset and length
    // instead could overflow.
    if (offset > it->second.size() || length > it->second.size() - offset) return kBadArgument;
    if (p.faults.gone) return DEVIO_DEVICE_GONE;
    if (p.faults.refuseSends) return kFailed;
    if (p.faults.busyStarts) {
        --p.faults.busyStarts;
        return DEVIO_BUSY;
    }
    State().lastSendTimeout = static_cast<DWORD>(b[4]);
    DWORD limit = p.faults.shortSendBytes ? p.faults.shortSendBytes : 0xFFFFFFFFu;
    p.faults.shortSendBytes = 0;
    StopSend(d, lock);
    auto job = std::make_unique<SendJob>();
    // The job gets its own copy, so the caller may refill or free the buffer while the send runs.
    job->bytes.assign(it->second.begin() + static_cast<long>(offset),
                      it->second.begin() + static_cast<long>(offset + length));
    // The worker waits at its first lock until this call lets go of it. Moving the unique_ptr
    // afterwards does not move the job, so the raw pointer stays valid.
    job->thread = std::thread(RunSend, job.get(), d->port, limit);
    d->send = std::move(job);
    return DEVIO_OK;
}

// b[1] becomes 1 when nothing is running any more and b[3] is the byte count. The poll that sees
// the end also drops the job, so later polls answer done with a count of 0.
LONG PollSend(Device* d, DEVIO_SLOT* b, std::unique_lock<std::mutex>& lock) {
    b[1] = 0;
    b[3] = 0;
    if (!d->send) {
        b[1] = 1;
        return DEVIO_OK;
    }
    b[3] = d->send->sent;
    if (!d->send->finished) return DEVIO_OK;
    b[1] = 1;
    StopSend(d, lock);
    return DEVIO_OK;
}

// Copies at most b[1] characters and adds no terminator; the caller must use the length in b[2].
// An id that is cut short still returns DEVIO_OK.
LONG DeviceId(Printer& p, DEVIO_SLOT* b) {
    b[2] = 0;
    if (p.faults.gone) return DEVIO_DEVICE_GONE;
    if (p.deviceId.empty()) return kFailed;
    size_t n = std::min<size_t>(b[1], p.deviceId.size());
    if (!Ptr<char>(b[0])) return kBadArgument;
    std::memcpy(Ptr<char>(b[0]), p.deviceId.data(), n);
    b[2] = n;
    return DEVIO_OK;
}

LONG Control(Device* d, Printer& p, DEVIO_SLOT* b, std::unique_lock<std::mutex>& lock) {
    if (b[0] == DEVIO_CONTROL_CANCEL_SEND) {
        // Only asks the worker to stop. The job stays until a poll, a new start or a close joins
        // it.
        if (d->send) d->send->cancel = true;
        (void)lock;
        return DEVIO_OK;
    }
    if (b[0] == DEVIO_CONTROL_USB_RESET) {
        // The request is a pair of slots, a data pointer and its length; only the exact four bytes
        // of kReset count as a reset.
        const DEVIO_SLOT* request = Ptr<const DEVIO_SLOT>(b[1]);
        if (!request || request[1] != 4) return kBadArgument;
        const BYTE* bytes = Ptr<const BYTE>(request[0]);
        static constexpr BYTE kReset[4] = {1, 0, 0, 0};
        if (!bytes || std::memcmp(bytes, kReset, 4) != 0) return kBadArgument;
        ++p.resets;
        return DEVIO_OK;
    }
    return kBadArgument;
}

}  // namespace

// Single entry point. The lock is held for the whole call except while StopSend waits for a
// worker, and the call is counted before its arguments are checked. Only close may come without a
// block.
ZRDVA_API LONG DeviceIO_IF(DWORD dwOperation, ULONG_PTR hDevice, DEVIO_SLOT* pBlock) {
    auto& s = State();
    std::unique_lock lock(s.lock);
    ++s.calls[dwOperation];
    if (dwOperation == DEVIO_OPEN) return pBlock ? Open(hDevice, pBlock) : kBadArgument;
    if (!pBlock && dwOperation != DEVIO_CLOSE) return kBadArgument;
    // Buffers need no device.
    switch (dwOperation) {
        case DEVIO_ALLOC_BUFFER:
        case DEVIO_GROW_BUFFER: {
            // The device is optional here; without a valid one, no printer's buffer limit applies.
            Device* d = DeviceOf(hDevice);
            return AllocBuffer(d ? &PrinterFor(d->port) : nullptr, pBlock, dwOperation == DEVIO_GROW_BUFFER);
        }
        case DEVIO_FREE_BUFFER: return FreeBuffer(pBlock);
        case DEVIO_FILL_BUFFER: return FillBuffer(pBlock);
        default: break;
    }
    Device* d = DeviceOf(hDevice);
    if (!d) return kBadArgument;
    Printer& p = PrinterFor(d->port);
    switch (dwOperation) {
        case DEVIO_CLOSE: return Close(d, lock);
        case DEVIO_WRITE: return Write(p, pBlock);
        case DEVIO_READ: return Read(p, pBlock);
        case DEVIO_START_SEND: return StartSend(d, p, pBlock, lock);
        case DEVIO_POLL_SEND: return PollSend(d, pBlock, lock);
        case DEVIO_DEVICE_ID: return DeviceId(p, pBlock);
        case DEVIO_RESET:
            ++p.resets;
            return 1;  // nonzero: the reset was sent
        case DEVIO_PORT_STATUS:
            if (!Ptr<BYTE>(pBlock[0])) return kBadArgument;
            *Ptr<BYTE>(pBlock[0]) = p.statusByte;
            return DEVIO_OK;
        case DEVIO_CONTROL: return Control(d, p, pBlock, lock);
        default: return kBadArgument;
    }
}
