// Asynchronous writes with the caller's threads racing each other: cancel and close on one thread
// while another polls the write state, and a write whose writer thread cannot be made.
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "usb_fixture.h"

namespace zr::usbtest {
namespace {

constexpr DWORD kLength = 4096;
constexpr int kRounds = 300;

// What the state operation may answer while writes come and go: 0 (running or finished well),
// -103 (no write, or a handle closed meanwhile) and the results a writer ends with here
// (-132 cut short by a cancel, -133 printer not ready).
const std::set<LONG> kStateResults = {USBIO_OK, USBIO_ERR_HANDLE, USBIO_ERR_INCOMPLETE, USBIO_ERR_BUSY};

// Operation 6 on a handle.
LONG State(HGLOBAL h, DWORD* finished, DWORD* written) {
    USBIO_SLOT block[] = {reinterpret_cast<USBIO_SLOT>(finished), reinterpret_cast<USBIO_SLOT>(written)};
    return USB_IO_IF(USBIO_ASYNC_STATE, reinterpret_cast<ULONG_PTR>(h), block);
}

// Polls the state of whatever handle is current, until told to stop; keeps the first answer
// outside the documented range.
class StatePoller {
public:
    explicit StatePoller(std::atomic<HGLOBAL>& handle) : handle_(handle), thread_([this] { Run(); }) {}
    ~StatePoller() { Stop(); }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    long Polls() const { return polls_; }
    long Finished() const { return finished_; }
    std::string Fault() {
        std::lock_guard g(lock_);
        return fault_;
    }

private:
    void Run() {
        while (!stop_) {
            DWORD finished = 7, written = kLength + 1;
            LONG r = State(handle_.load(), &finished, &written);
            ++polls_;
            std::this_thread::yield();  // leaves the racing thread its share of the memory lock
            bool answered = r != USBIO_ERR_HANDLE;  // -103 leaves the out values alone
            if (answered && finished == 1) ++finished_;
            if (!kStateResults.count(r) || (answered && (finished > 1 || written > kLength))) {
                std::lock_guard g(lock_);
                if (fault_.empty())
                    fault_ = "state " + std::to_string(r) + ", finished " + std::to_string(finished) + ", written " +
                             std::to_string(written);
            }
        }
    }
    std::atomic<HGLOBAL>& handle_;
    std::atomic<bool> stop_{false};
    std::atomic<long> polls_{0}, finished_{0};
    std::mutex lock_;
    std::string fault_;
    std::thread thread_;
};

// Polls the state on this thread until the write is gone (finished here or on the poller).
LONG WaitGone(HGLOBAL h) {
    for (int i = 0; i < 100000; ++i) {
        DWORD finished = 0, written = 0;
        LONG r = State(h, &finished, &written);
        if (r == USBIO_ERR_HANDLE || (kStateResults.count(r) && finished == 1)) return USBIO_OK;
        if (!kStateResults.count(r)) return r;
        Sleep(1);
    }
    return 1;
}

// Cancel's wait looks at a record that a state query on another thread may free at any moment.
TEST_F(UsbTest, CancelWhileAnotherThreadPollsTheState) {
    ZrSetClockSpeed(50);
    DWORD printer = Add(u"USB001", ZR_USB_PRINTING_CLASS);
    HGLOBAL h = OpenOk(u"USB001");
    HGLOBAL g = Global(Pattern(kLength));
    std::atomic<HGLOBAL> current{h};
    StatePoller poller(current);
    for (int round = 0; round < kRounds; ++round) {
        // Every third write is held at the printer, so that the cancel finds it running.
        bool held = round % 3 == 0;
        ZrUsbHoldWrites(printer, held);
        ASSERT_EQ(Call(USBIO_ASYNC_WRITE, h, {Slot(g), 0, kLength, 0}), USBIO_OK) << "round " << round;
        if (round % 2) std::this_thread::yield();
        ASSERT_EQ(Call(USBIO_EXTENDED, h, {USBIO_EXT_CANCEL_ASYNC, 0}), USBIO_OK) << "round " << round;
        ZrUsbHoldWrites(printer, FALSE);
        ASSERT_EQ(WaitGone(h), USBIO_OK) << "round " << round;
    }
    poller.Stop();
    EXPECT_EQ(poller.Fault(), "");
    EXPECT_GT(poller.Finished(), 0) << "the poller never finished a write itself";
    // The handle still works: a last write goes through whole.
    ZrUsbHoldWrites(printer, FALSE);
    DWORD written = 0;
    const size_t before = Received(printer).size();
    ASSERT_EQ(Call(USBIO_ASYNC_WRITE, h, {Slot(g), 0, kLength, 0}), USBIO_OK);
    EXPECT_EQ(WaitAsync(h, &written), USBIO_OK);
    EXPECT_EQ(written, kLength);
    EXPECT_EQ(Received(printer).size(), before + kLength);
    GlobalFree(g);
}

// Close takes the running write's record while a state query on another thread may finish the
// same write; afterwards that thread polls a closed handle.
TEST_F(UsbTest, CloseWhileAnotherThreadPollsTheState) {
    ZrSetClockSpeed(50);
    DWORD standard = Add(u"USB001", ZR_USB_PRINTING_CLASS);
    DWORD maker = Add(u"ZR1USB001", ZR_USB_MAKER_DRIVER);
    HGLOBAL g = Global(Pattern(kLength));
    for (DWORD printer : {standard, maker}) {
        const char16_t* port = printer == standard ? u"USB001" : u"ZR1USB001";
        const int blocksBefore = ZrLiveGlobalBlocks();
        std::atomic<HGLOBAL> current{nullptr};
        StatePoller poller(current);
        for (int round = 0; round < kRounds; ++round) {
            HGLOBAL h = OpenOk(port);
            ASSERT_NE(h, nullptr);
            current = h;
            bool held = round % 3 == 0;
            ZrUsbHoldWrites(printer, held);
            ASSERT_EQ(Call(USBIO_ASYNC_WRITE, h, {Slot(g), 0, kLength, 0}), USBIO_OK) << "round " << round;
            if (round % 2) std::this_thread::yield();
            ASSERT_EQ(Close(h), USBIO_OK) << "round " << round;
            ZrUsbHoldWrites(printer, FALSE);
            ASSERT_EQ(ZrUsbOpenHandles(printer), 0u) << "round " << round;
            // The closed handle is refused, by this thread as by the poller.
            DWORD finished = 0, written = 0;
            ASSERT_EQ(Call(USBIO_ASYNC_STATE, h, {Slot(&finished), Slot(&written)}), USBIO_ERR_HANDLE);
        }
        poller.Stop();
        EXPECT_EQ(poller.Fault(), "") << zr::test::Utf8(port);
        EXPECT_GT(poller.Polls(), kRounds) << zr::test::Utf8(port);
        // Every handle and every write record went back, each once.
        EXPECT_EQ(ZrLiveGlobalBlocks(), blocksBefore) << zr::test::Utf8(port);
    }
    GlobalFree(g);
}

// No writer thread: the start answers -140 and leaves the handle as it was, without a write.
TEST_F(UsbTest, AsyncWriteWithoutAWriterThread) {
    DWORD standard = Add(u"USB001", ZR_USB_PRINTING_CLASS);
    DWORD maker = Add(u"ZR1USB001", ZR_USB_MAKER_DRIVER);
    HGLOBAL g = Global(Pattern(300));
    for (DWORD printer : {standard, maker}) {
        bool isStandard = printer == standard;
        // The maker's port opens without its pipes, so the write opens one of its own.
        if (!isStandard) ZrUsbRefusePipes(printer, TRUE);
        HGLOBAL h = OpenOk(isStandard ? u"USB001" : u"ZR1USB001");
        ZrUsbRefusePipes(printer, FALSE);
        const DWORD handles = ZrUsbOpenHandles(printer);
        const int blocks = ZrLiveGlobalBlocks();
        ZrUsbSetStatus(printer, 0x30);  // the open cached 0x18
        ZrFailThreadCreation(1);
        EXPECT_EQ(Call(USBIO_ASYNC_WRITE, h, {Slot(g), 0, 300, 0}), USBIO_ERR_MEMORY);
        DWORD finished = 9, written = 9;
        EXPECT_EQ(Call(USBIO_ASYNC_STATE, h, {Slot(&finished), Slot(&written)}), USBIO_ERR_HANDLE);
        // No write runs: the status comes from the printer, not from the cache.
        BYTE status = 0;
        EXPECT_EQ(Call(USBIO_STATUS, h, {Slot(&status), 100}), USBIO_OK);
        EXPECT_EQ(status, 0x30);
        EXPECT_EQ(ZrUsbOpenHandles(printer), handles);  // the pipe opened for the write is closed
        EXPECT_EQ(ZrLiveGlobalBlocks(), blocks);        // and the record freed
        EXPECT_TRUE(Received(printer).empty());
        // The next write runs.
        ZrUsbSetStatus(printer, ZR_USB_STATUS_READY);
        ASSERT_EQ(Call(USBIO_ASYNC_WRITE, h, {Slot(g), 0, 300, 0}), USBIO_OK);
        EXPECT_EQ(WaitAsync(h, &written), USBIO_OK);
        EXPECT_EQ(Received(printer), Pattern(300));
        Close(h);
    }
    GlobalFree(g);
}

}  // namespace
}  // namespace zr::usbtest
