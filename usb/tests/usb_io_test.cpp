// USB_IO_IF against the fake USB printers: back-end choice, discovery, chunked writes, the
// operation results, reconnection, asynchronous writes, reads and the control operations.
#include <cstring>
#include <functional>
#include <thread>

#include "usb_fixture.h"

namespace zr::usbtest {
namespace {

using zr::test::Utf8;

// Both printers exist at the same time, so a name that went to the wrong back end would raise the
// wrong counter. The cases also show that letter case and a trailing colon make no difference
// here.
TEST_F(UsbTest, PortNameChoosesTheBackEnd) {
    DWORD standard = Add(u"USB001", ZR_USB_PRINTING_CLASS);
    DWORD maker = Add(u"ZR1USB001", ZR_USB_MAKER_DRIVER);
    struct Case {
        const char16_t* port;
        DWORD expected;
    } cases[] = {{u"USB001", standard}, {u"usb001", standard}, {u"Usb001:", standard},
                 {u"ZR1USB001", maker}, {u"zr1usb001:", maker}};
    for (const Case& c : cases) {
        // The printers are shared by all cases and keep what they received, so each case compares
        // with the count before its write.
        DWORD before[2] = {ZrUsbWritten(standard, 0, nullptr, 0), ZrUsbWritten(maker, 0, nullptr, 0)};
        HGLOBAL h = OpenOk(c.port);
        EXPECT_EQ(Write(h, Pattern(10)), USBIO_OK) << Utf8(c.port);
        EXPECT_EQ(ZrUsbWritten(c.expected, 0, nullptr, 0), (c.expected == standard ? before[0] : before[1]) + 10)
            << Utf8(c.port);
        Close(h);
    }
}

// Which ports open, per Windows version: the device keys find USB001 by its port name; the
// printing interfaces find it by "Port Number" (here 5, so they know it as USB005).
TEST_F(UsbTest, DiscoveryPerWindowsVersion) {
    Add(u"ZR1USB001", ZR_USB_MAKER_DRIVER);
    // A second printing-class printer that no case names. The check after the loop proves that no
    // write was sent to it by mistake.
    DWORD other = Add(u"USB002", ZR_USB_PRINTING_CLASS);
    DWORD printer = Add(u"USB001", ZR_USB_PRINTING_CLASS, 5);
    Add(u"USB048", ZR_USB_PRINTING_CLASS, 48);
    // 98 and 98 SE share version 4.10 and differ here in the build, 1998 against 2222. The first
    // refuses USB001 and opens USB005, the second opens USB001. On 98 the lower-case name and
    // USB048 are refused too, although a printer with port number 48 exists.
    struct Case {
        const char* system;
        DWORD major, minor, build, platform;
        const char16_t* port;
        LONG expected;
    } cases[] = {
        {"XP", 5, 1, 2600, VER_PLATFORM_WIN32_NT, u"USB001", USBIO_OK},
        {"XP", 5, 1, 2600, VER_PLATFORM_WIN32_NT, u"USB005", USBIO_OK},
        {"2000", 5, 0, 2195, VER_PLATFORM_WIN32_NT, u"USB001:", USBIO_OK},
        {"98 SE", 4, 10, 2222, VER_PLATFORM_WIN32_WINDOWS, u"USB001", USBIO_OK},
        {"ME", 4, 90, 3000, VER_PLATFORM_WIN32_WINDOWS, u"USB001", USBIO_OK},
        {"98", 4, 10, 1998, VER_PLATFORM_WIN32_WINDOWS, u"USB001", USBIO_ERR_ARGUMENT},
        {"98", 4, 10, 1998, VER_PLATFORM_WIN32_WINDOWS, u"USB005", USBIO_OK},
        {"98", 4, 10, 1998, VER_PLATFORM_WIN32_WINDOWS, u"USB048", USBIO_ERR_ARGUMENT},
        {"98", 4, 10, 1998, VER_PLATFORM_WIN32_WINDOWS, u"usb005", USBIO_ERR_ARGUMENT},
        {"XP", 5, 1, 2600, VER_PLATFORM_WIN32_NT, u"USB003", USBIO_ERR_ARGUMENT},
    };
    for (const Case& c : cases) {
        ZrSetWindowsVersion(c.major, c.minor, c.build, c.platform, nullptr);
        HGLOBAL h = nullptr;
        ASSERT_EQ(Open(c.port, &h), c.expected) << c.system << " " << Utf8(c.port);
        // Open clears the handle first, so a refused port leaves it null and there is nothing to
        // write to or close.
        if (h == nullptr) continue;
        DWORD before = ZrUsbWritten(printer, 0, nullptr, 0);
        EXPECT_EQ(Write(h, Pattern(3)), USBIO_OK);
        EXPECT_EQ(ZrUsbWritten(printer, 0, nullptr, 0), before + 3) << c.system << " " << Utf8(c.port);
        Close(h);
    }
    EXPECT_EQ(ZrUsbWritten(other, 0, nullptr, 0), 0u);
}

TEST_F(UsbTest, WritesArriveByteExactInChunks) {
    // The chunk size depends on the version and on the settings key. XP without the key uses
    // 0x20000 bytes, but a key that lacks TransferBlockSize brings it down to 4096, the size 2000
    // uses without a key. PipeDirection 1 moves the data to pipe 1.
    struct Case {
        const char* name;
        DWORD major, minor;
        bool settingsKey;
        std::vector<std::pair<const char16_t*, DWORD>> values;
        DWORD chunk;
        DWORD pipe;
    } cases[] = {
        {"XP without settings", 5, 1, false, {}, 0x20000, 0},
        {"2000 without settings", 5, 0, false, {}, 4096, 0},
        {"XP, key with other values", 5, 1, true, {{u"ReadRetryTimeout", 7000}}, 4096, 0},
        {"XP, PipeDirection 1 only", 5, 1, true, {{u"PipeDirection", 1}}, 4096, 1},
        {"block size set", 5, 1, true, {{u"TransferBlockSize", 1000}}, 1000, 0},
    };
    for (const Case& c : cases) {
        // Each case starts with a new printer, so Received and Chunks hold that case alone. The
        // settings key is deleted below for the same reason: values from an earlier case would
        // otherwise stay in it.
        ZrUsbResetPrinters();
        DWORD printer = Add(u"USB001", ZR_USB_PRINTING_CLASS);
        ZrSetWindowsVersion(c.major, c.minor, 2600, VER_PLATFORM_WIN32_NT, nullptr);
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Qeldata\\Z3820 Driver\\ZRUSBACC\\1.0\\Settings");
        if (c.settingsKey) {
            Settings(u"Z3820", {});
            // An initializer_list cannot be built from a vector, so the values go in one per call,
            // and each call adds to the same key.
            for (auto& v : c.values) Settings(u"Z3820", {v});
        }
        HGLOBAL h = OpenOk(u"USB001", c.settingsKey ? u"Z3820" : u"No such printer");
        // Two full chunks and a remainder show both the chunk size and the short last write. With
        // a block size of 1000, the 2123 bytes must arrive as 1000, 1000 and 123.
        Bytes data = Pattern(2 * c.chunk + 123);
        DWORD written = 0;
        EXPECT_EQ(Write(h, data, &written), USBIO_OK) << c.name;
        EXPECT_EQ(written, data.size()) << c.name;
        EXPECT_EQ(Received(printer, c.pipe), data) << c.name;
        EXPECT_EQ(Chunks(printer, c.pipe), (std::vector<DWORD>{c.chunk, c.chunk, 123})) << c.name;
        // 1 - pipe is the other of the two pipes, which must stay empty.
        EXPECT_EQ(ZrUsbWritten(printer, 1 - c.pipe, nullptr, 0), 0u) << c.name;
        Close(h);
    }
}

TEST_F(UsbTest, MakerDriverWritesInItsBlockSizeAndPipeOrder) {
    DWORD printer = Add(u"ZR1USB001", ZR_USB_MAKER_DRIVER);
    HGLOBAL h = OpenOk(u"ZR1USB001");
    // Five bytes more than one block of 0x80000, so the data has to be split into a full write and
    // one of 5 bytes.
    Bytes data = Pattern(0x80000 + 5);
    EXPECT_EQ(Write(h, data), USBIO_OK);
    EXPECT_EQ(Chunks(printer), (std::vector<DWORD>{0x80000, 5}));
    EXPECT_EQ(Received(printer), data);
    Close(h);

    // The first open named no printer. This one passes Z3820, whose settings now send the data to
    // pipe 1, while the earlier data stays on pipe 0 and does not disturb the comparison.
    Settings(u"Z3820", {{u"PipeDirection", 1}});
    h = OpenOk(u"ZR1USB001", u"Z3820");
    EXPECT_EQ(Write(h, Pattern(9)), USBIO_OK);
    EXPECT_EQ(Received(printer, 1), Pattern(9));
}

TEST_F(UsbTest, EveryOperationRefusesAClosedHandle) {
    Add(u"USB001", ZR_USB_PRINTING_CLASS);
    Add(u"ZR1USB001", ZR_USB_MAKER_DRIVER);
    BYTE buf[64];
    DWORD n = 0;
    for (const char16_t* port : {u"USB001", u"ZR1USB001"}) {
        HGLOBAL h = OpenOk(port);
        // Close also removes the handle from the fixture's list, so TearDown does not close this
        // stale value again.
        ASSERT_EQ(Close(h), USBIO_OK);
        struct Case {
            DWORD op;
            std::vector<USBIO_SLOT> block;
        } cases[] = {{USBIO_CLOSE, {}},
                     {USBIO_WRITE, {Slot(buf), 1, Slot(&n), 0}},
                     {USBIO_READ, {Slot(buf), 1, Slot(&n), 0}},
                     {USBIO_ASYNC_WRITE, {0, 0, 1, 0}},
                     {USBIO_ASYNC_STATE, {Slot(&n), Slot(&n)}},
                     {USBIO_CHECK_HANDLE, {}},
                     {USBIO_DEVICE_ID, {Slot(buf), sizeof buf, Slot(&n), 0}},
                     {USBIO_SOFT_RESET, {0}},
                     {USBIO_STATUS, {Slot(buf), 0}},
                     {USBIO_DESCRIPTOR, {Slot(buf), sizeof buf, Slot(&n), 0, 0}},
                     {USBIO_EXTENDED, {USBIO_EXT_CANCEL_ASYNC, 0}}};
        // The handle is checked before the other arguments: the asynchronous write has no data
        // block at all, yet the answer is USBIO_ERR_HANDLE and not an error about its data.
        for (const Case& c : cases) EXPECT_EQ(Call(c.op, h, c.block), USBIO_ERR_HANDLE) << "operation " << c.op;
        EXPECT_EQ(Call(USBIO_WRITE, nullptr, {Slot(buf), 1, Slot(&n), 0}), USBIO_ERR_HANDLE);
    }
    // Operations 7 and 8 and unknown ones do not look at the handle.
    for (DWORD op : {7u, 8u, 14u, 99u, 2999u}) EXPECT_EQ(Call(op, reinterpret_cast<HGLOBAL>(0x1234), {}), USBIO_OK);
}

TEST_F(UsbTest, OperationsSucceedOnBothBackEnds) {
    DWORD standard = Add(u"USB001", ZR_USB_PRINTING_CLASS);
    DWORD maker = Add(u"ZR1USB001", ZR_USB_MAKER_DRIVER);
    BYTE buf[256] = {};
    DWORD n = 0;
    BYTE setData[] = {1, 0, 0, 0};
    // A vendor set takes a data pointer and a length. A vendor get takes the request and its
    // length, then the answer buffer and its room, here 8 of the 256 bytes in buf.
    USBIO_SLOT setArg[] = {Slot(setData), sizeof setData};
    BYTE getIn[] = {0x40, 2, 0, 0, 0};
    USBIO_SLOT getArg[] = {Slot(getIn), sizeof getIn, Slot(buf), 8};
    for (DWORD printer : {standard, maker}) {
        bool isStandard = printer == standard;
        HGLOBAL h = OpenOk(isStandard ? u"USB001" : u"ZR1USB001");
        const Bytes reply = {'@', 'P', 'J', 'L'};
        // The reply is queued before the cases run, because a read with nothing to collect ends
        // with USBIO_ERR_INCOMPLETE.
        ZrUsbQueueRead(printer, reply.data(), 4);
        struct Case {
            const char* name;
            DWORD op;
            std::vector<USBIO_SLOT> block;
            LONG expected;
        } cases[] = {
            {"check", USBIO_CHECK_HANDLE, {}, USBIO_OK},
            {"write", USBIO_WRITE, {Slot(buf), 16, Slot(&n), 0}, USBIO_OK},
            {"read", USBIO_READ, {Slot(buf), sizeof buf, Slot(&n), 0}, USBIO_OK},
            {"device id", USBIO_DEVICE_ID, {Slot(buf), sizeof buf, Slot(&n), 1000}, USBIO_OK},
            {"reset", USBIO_SOFT_RESET, {100}, USBIO_OK},
            {"reset without block", USBIO_SOFT_RESET, {}, isStandard ? USBIO_OK : USBIO_ERR_ARGUMENT},
            {"status", USBIO_STATUS, {Slot(buf), 100}, USBIO_OK},
            {"descriptor", USBIO_DESCRIPTOR, {Slot(buf), sizeof buf, Slot(&n), 0, 0}, USBIO_OK},
            {"cancel without write", USBIO_EXTENDED, {USBIO_EXT_CANCEL_ASYNC, 0}, isStandard ? USBIO_OK : USBIO_ERR_ARGUMENT},
            // The vendor requests answer with the control's success (TRUE); the maker's driver has none.
            {"vendor set", USBIO_EXTENDED, {USBIO_EXT_VENDOR_SET, Slot(setArg)}, isStandard ? TRUE : USBIO_ERR_ARGUMENT},
            {"vendor get", USBIO_EXTENDED, {USBIO_EXT_VENDOR_GET, Slot(getArg)}, isStandard ? TRUE : USBIO_ERR_ARGUMENT},
            {"state without write", USBIO_ASYNC_STATE, {Slot(&n), Slot(&n)}, USBIO_ERR_HANDLE},
        };
        // The cases run in table order on one open handle. The last one shows that a valid handle
        // still gives USBIO_ERR_HANDLE for operation 6 when no asynchronous write was started.
        for (const Case& c : cases) EXPECT_EQ(Call(c.op, h, c.block), c.expected) << c.name << " " << isStandard;
    }
    // The vendor requests carried the caller's bytes.
    ZR_USB_CONTROL c{};
    std::vector<DWORD> codes = ControlCodes(standard);
    auto at = std::find(codes.begin(), codes.end(), IOCTL_USBPRINT_VENDOR_SET_COMMAND);
    // Stops the test if the code is missing, since its position is used next as an index into the
    // printer's recorded controls.
    ASSERT_NE(at, codes.end());
    ASSERT_TRUE(ZrUsbControlAt(standard, static_cast<DWORD>(at - codes.begin()), &c));
    // The 4 bytes of setData arrived and the first of them is 1, so the caller's data went through
    // and not the argument block that points to it.
    EXPECT_EQ(c.inputLength, 4u);
    EXPECT_EQ(c.input[0], 1);
    EXPECT_EQ(c.outputSize, 256u);
}

// A caller of the vendor requests reads the control's success: nonzero when the printer took the
// request, 0 when it did not, whatever the reason.
TEST_F(UsbTest, VendorRequestsAnswerTheControlsSuccess) {
    DWORD printer = Add(u"USB001", ZR_USB_PRINTING_CLASS);
    HGLOBAL h = OpenOk(u"USB001");
    BYTE data[] = {1, 0, 0, 0};
    BYTE in[] = {0x40, 2, 0, 0, 0};
    BYTE out[8] = {};
    // Each of the faulty blocks below differs from its good one, set or get, in a single slot, so
    // a refusal can be traced to that slot.
    USBIO_SLOT set[] = {Slot(data), sizeof data};
    USBIO_SLOT setEmpty[] = {Slot(data), 0};
    USBIO_SLOT setNoData[] = {0, sizeof data};
    USBIO_SLOT get[] = {Slot(in), sizeof in, Slot(out), sizeof out};
    USBIO_SLOT getNoRoom[] = {Slot(in), sizeof in, Slot(out), 0};
    USBIO_SLOT getNoBuffer[] = {Slot(in), sizeof in, 0, sizeof out};
    auto set_ = [&](USBIO_SLOT* a) { return Call(USBIO_EXTENDED, h, {USBIO_EXT_VENDOR_SET, Slot(a)}); };
    auto get_ = [&](USBIO_SLOT* a) { return Call(USBIO_EXTENDED, h, {USBIO_EXT_VENDOR_GET, Slot(a)}); };
    // The good requests go first. They show that the handle and the printer accept both kinds, so
    // the zeros that follow come from the changed arguments.
    EXPECT_NE(set_(set), 0);
    EXPECT_NE(get_(get), 0);
    // The cases hold functions because some pass a faulty block through the helpers and others
    // pass no argument block at all.
    struct Case {
        const char* name;
        std::function<LONG()> call;
    } refused[] = {
        {"set without bytes", [&] { return set_(setEmpty); }},
        {"set without data", [&] { return set_(setNoData); }},
        {"set without argument", [&] { return Call(USBIO_EXTENDED, h, {USBIO_EXT_VENDOR_SET, 0}); }},
        {"get without room for the answer", [&] { return get_(getNoRoom); }},
        {"get without an answer buffer", [&] { return get_(getNoBuffer); }},
        {"get without argument", [&] { return Call(USBIO_EXTENDED, h, {USBIO_EXT_VENDOR_GET, 0}); }},
    };
    for (const Case& c : refused) EXPECT_EQ(c.call(), 0) << c.name;
    // An unplugged printer takes neither request.
    ZrUsbPlug(printer, FALSE);
    // These are the same blocks that succeeded above, so the lost connection alone turns the
    // answer into 0.
    EXPECT_EQ(set_(set), 0);
    EXPECT_EQ(get_(get), 0);
    ZrUsbPlug(printer, TRUE);
    EXPECT_NE(set_(set), 0);  // found again on the retry
}

TEST_F(UsbTest, OpenFailures) {
    Add(u"USB001", ZR_USB_PRINTING_CLASS);
    HGLOBAL h = nullptr;
    // The port exists and opens in other tests with mode 0, so the mode is what causes this
    // refusal.
    EXPECT_EQ(Open(u"USB001", &h, nullptr, USBIO_MODE_REFUSED), USBIO_ERR_MODE);
    EXPECT_EQ(h, nullptr);
    // Neither of these ports was added. The unknown name gives the same error on both back ends,
    // and so does a missing name.
    EXPECT_EQ(Open(u"USB009", &h), USBIO_ERR_ARGUMENT);
    EXPECT_EQ(Open(u"ZR1USB009", &h), USBIO_ERR_ARGUMENT);
    EXPECT_EQ(Open(nullptr, &h), USBIO_ERR_ARGUMENT);
    // Pipes that do not open fail the open of a printing-class port; nothing stays open.
    DWORD printer = Add(u"USB002", ZR_USB_PRINTING_CLASS);
    ZrUsbRefusePipes(printer, TRUE);
    EXPECT_EQ(Open(u"USB002", &h), USBIO_ERR_GONE);
    EXPECT_EQ(h, nullptr);
    // The device may be open by the time the pipes are refused, so a failed open has to release
    // that handle as well.
    EXPECT_EQ(ZrUsbOpenHandles(printer), 0u);
    // Calls USB_IO_IF directly because Open would pass a handle address and a block, and here both
    // are missing.
    EXPECT_EQ(USB_IO_IF(USBIO_OPEN, 0, nullptr), USBIO_ERR_ARGUMENT);
}

TEST_F(UsbTest, UnpluggedPrinterGivesEachOperationsFailure) {
    DWORD standard = Add(u"USB001", ZR_USB_PRINTING_CLASS);
    DWORD maker = Add(u"ZR1USB001", ZR_USB_MAKER_DRIVER);
    BYTE buf[64];
    DWORD n = 0;
    for (DWORD printer : {standard, maker}) {
        HGLOBAL h = OpenOk(printer == standard ? u"USB001" : u"ZR1USB001");
        // The handle was opened while the printer was present, so the operations below meet the
        // loss on a handle that is valid in itself.
        ZrUsbPlug(printer, FALSE);
        // The same condition gets a different code from each kind of operation. Write and read
        // share USBIO_ERR_GONE, while the soft reset answers USBIO_ERR_ARGUMENT, which a caller
        // cannot tell from a wrong argument by the code alone.
        struct Case {
            const char* name;
            DWORD op;
            std::vector<USBIO_SLOT> block;
            LONG expected;
        } cases[] = {
            {"write", USBIO_WRITE, {Slot(buf), 8, Slot(&n), 0}, USBIO_ERR_GONE},
            {"read", USBIO_READ, {Slot(buf), 8, Slot(&n), 0}, USBIO_ERR_GONE},
            {"device id", USBIO_DEVICE_ID, {Slot(buf), sizeof buf, Slot(&n), 1000}, USBIO_ERR_DEVICE_ID},
            {"reset", USBIO_SOFT_RESET, {100}, USBIO_ERR_ARGUMENT},
            {"status", USBIO_STATUS, {Slot(buf), 100}, USBIO_ERR_STATUS},
            {"descriptor", USBIO_DESCRIPTOR, {Slot(buf), sizeof buf, Slot(&n), 0, 1}, USBIO_ERR_DESCRIPTOR},
        };
        for (const Case& c : cases) EXPECT_EQ(Call(c.op, h, c.block), c.expected) << c.name << " " << printer;
        ZrUsbPlug(printer, TRUE);
    }
}

TEST_F(UsbTest, StatusBeforeAndDuringWrites) {
    DWORD standard = Add(u"USB001", ZR_USB_PRINTING_CLASS);
    DWORD maker = Add(u"ZR1USB001", ZR_USB_MAKER_DRIVER);
    for (DWORD printer : {standard, maker}) {
        HGLOBAL h = OpenOk(printer == standard ? u"USB001" : u"ZR1USB001");
        ZrUsbSetStatus(printer, 0x38);
        // The status is looked at before any data goes out: the write is refused and the count
        // below is still 0. The status operation itself keeps working and hands the byte back
        // unchanged.
        EXPECT_EQ(Write(h, Pattern(4)), USBIO_ERR_NOT_READY);
        BYTE status = 0;
        EXPECT_EQ(Call(USBIO_STATUS, h, {Slot(&status), 100}), USBIO_OK);
        EXPECT_EQ(status, 0x38);
        ZrUsbSetStatus(printer, ZR_USB_STATUS_READY);
        EXPECT_EQ(ZrUsbWritten(printer, 0, nullptr, 0), 0u);

        // Turning not ready during the write stops it.
        ZrUsbHoldWrites(printer, TRUE);
        LONG result = 0;
        DWORD written = 0;
        // A held write blocks its caller, so it runs on a second thread. The test reads result and
        // written after the join, when that thread can no longer change them.
        std::thread writer([&] { result = Write(h, Pattern(100), &written); });
        ASSERT_TRUE(ZrUsbWaitHeldWrite(printer, 10000));
        // The printer takes 30 of the 100 bytes and then turns not ready. The write must stop with
        // USBIO_ERR_INCOMPLETE and still report the 30 bytes that got through.
        ZrUsbReleaseWrite(printer, 30);
        ZrUsbSetStatus(printer, 0x20);
        writer.join();
        EXPECT_EQ(result, USBIO_ERR_INCOMPLETE);
        EXPECT_EQ(written, 30u);
        EXPECT_EQ(Received(printer), Pattern(30));
        ZrUsbHoldWrites(printer, FALSE);
        ZrUsbSetStatus(printer, ZR_USB_STATUS_READY);
    }
}

TEST_F(UsbTest, BusyCheckZeroRefusesWrites) {
    DWORD printer = Add(u"USB001", ZR_USB_PRINTING_CLASS);
    Add(u"ZR1USB001", ZR_USB_MAKER_DRIVER);
    // The setting belongs to the printer name, so it applies to both ports as long as the open
    // passes Z3820.
    Settings(u"Z3820", {{u"BusyCheck", 0}});
    for (const char16_t* port : {u"USB001", u"ZR1USB001"}) {
        HGLOBAL h = OpenOk(port, u"Z3820");
        EXPECT_EQ(Write(h, Pattern(4)), USBIO_ERR_BUSY) << Utf8(port);
    }
    HGLOBAL h = OpenOk(u"USB001", u"Z3820");
    HGLOBAL data = Global(Pattern(4));
    // Starting the asynchronous write succeeds. The refusal that the synchronous write returns at
    // once comes out here as the result of operation 6.
    ASSERT_EQ(Call(USBIO_ASYNC_WRITE, h, {Slot(data), 0, 4, 0}), USBIO_OK);
    DWORD written = 0;
    EXPECT_EQ(WaitAsync(h, &written), USBIO_ERR_BUSY);
    GlobalFree(data);
    EXPECT_EQ(ZrUsbWritten(printer, 0, nullptr, 0), 0u);
}

TEST_F(UsbTest, UnplugDuringWriteAndReplugFoundOnRetry) {
    DWORD printer = Add(u"USB001", ZR_USB_PRINTING_CLASS);
    HGLOBAL h = OpenOk(u"USB001");
    ZrUsbHoldWrites(printer, TRUE);
    LONG result = 0;
    DWORD written = 0;
    std::thread writer([&] { result = Write(h, Pattern(5000), &written); });
    ASSERT_TRUE(ZrUsbWaitHeldWrite(printer, 10000));
    // 1000 of the 5000 bytes are accepted before the printer disappears, so the failed write has
    // to report exactly that part.
    ZrUsbReleaseWrite(printer, 1000);
    ZrUsbPlug(printer, FALSE);
    writer.join();
    EXPECT_EQ(result, USBIO_ERR_GONE);
    EXPECT_EQ(written, 1000u);
    Close(h);

    // A printer unplugged and plugged in again behind an open handle is found again by the
    // reconnect, and the write goes through on the retry.
    ZrUsbPlug(printer, TRUE);
    // The hold set for the first write is lifted, or the next write would block this thread.
    ZrUsbHoldWrites(printer, FALSE);
    h = OpenOk(u"USB001");
    ZrUsbPlug(printer, FALSE);
    ZrUsbPlug(printer, TRUE);
    EXPECT_EQ(Write(h, Pattern(10), &written), USBIO_OK);
    EXPECT_EQ(written, 10u);
    Bytes all = Received(printer);
    // The printer still has the bytes of the interrupted write, so just the last ten are compared.
    EXPECT_EQ(Bytes(all.end() - 10, all.end()), Pattern(10));
    EXPECT_EQ(ZrUsbOpenHandles(printer), 3u);  // device and both pipes, the old ones closed
    BYTE status = 0;
    // A second unplug and replug on the same handle, this time met first by a status request
    // instead of a write.
    ZrUsbPlug(printer, FALSE);
    ZrUsbPlug(printer, TRUE);
    EXPECT_EQ(Call(USBIO_STATUS, h, {Slot(&status), 0}), USBIO_OK);
    EXPECT_EQ(status, ZR_USB_STATUS_READY);
}

TEST_F(UsbTest, MakerDriverReopensAfterReplug) {
    DWORD printer = Add(u"ZR1USB001", ZR_USB_MAKER_DRIVER);
    HGLOBAL h = OpenOk(u"ZR1USB001");
    ZrUsbPlug(printer, FALSE);
    ZrUsbPlug(printer, TRUE);
    BYTE status = 0;
    // The status request comes before the write so that it does the reopening. The write then runs
    // on the new handles.
    EXPECT_EQ(Call(USBIO_STATUS, h, {Slot(&status), 500}), USBIO_OK);  // the control device reopened
    EXPECT_EQ(ZrUsbOpenHandles(printer), 3u);                          // with both pipes
    EXPECT_EQ(Write(h, Pattern(20)), USBIO_OK);
    EXPECT_EQ(Received(printer), Pattern(20));
}

TEST_F(UsbTest, AsyncWriteProgressAndResult) {
    DWORD standard = Add(u"USB001", ZR_USB_PRINTING_CLASS);
    DWORD maker = Add(u"ZR1USB001", ZR_USB_MAKER_DRIVER);
    for (DWORD printer : {standard, maker}) {
        HGLOBAL h = OpenOk(printer == standard ? u"USB001" : u"ZR1USB001");
        Bytes data = Pattern(3000);
        HGLOBAL g = Global(data);
        // Offset 1000 and length 2000 select bytes 1000 to 2999 of the block. The comparison with
        // data.begin() + 1000 below would fail if the offset were ignored.
        ASSERT_NO_FATAL_FAILURE(StartHeldWrite(printer, h, g, 1000, 2000));
        // The first write is held and cannot have ended, so this refusal does not depend on
        // timing.
        EXPECT_EQ(Call(USBIO_ASYNC_WRITE, h, {Slot(g), 0, 10, 0}), USBIO_ERR_ARGUMENT);  // one at a time
        ASSERT_TRUE(ZrUsbWaitHeldWrite(printer, 10000));
        ZrUsbReleaseWrite(printer, 700);
        // The 9 is a marker: the 0 expected below must have been stored by the call. With 700 of
        // 2000 bytes released, the write cannot have finished.
        DWORD finished = 9, written = 0;
        EXPECT_EQ(Call(USBIO_ASYNC_STATE, h, {Slot(&finished), Slot(&written)}), USBIO_OK);
        EXPECT_EQ(finished, 0u);
        // A printing-class read answers at once, with nothing, while the writer runs.
        if (printer == standard) {
            const Bytes reply = {'O', 'K'};
            // Data is waiting for the reader, so the count of 0 comes from the running writer and
            // not from a silent printer.
            ZrUsbQueueRead(printer, reply.data(), 2);
            BYTE buf[8];
            DWORD n = 9;
            EXPECT_EQ(Call(USBIO_READ, h, {Slot(buf), sizeof buf, Slot(&n), 0}), USBIO_OK);
            EXPECT_EQ(n, 0u);
        }
        ZrUsbHoldWrites(printer, FALSE);
        EXPECT_EQ(WaitAsync(h, &written), USBIO_OK);
        EXPECT_EQ(written, 2000u);
        EXPECT_EQ(Received(printer), Bytes(data.begin() + 1000, data.end()));
        // The result can be collected once. After WaitAsync has received it, the handle counts as
        // having no asynchronous write.
        EXPECT_EQ(Call(USBIO_ASYNC_STATE, h, {Slot(&finished), Slot(&written)}), USBIO_ERR_HANDLE);
        GlobalFree(g);
    }
}

TEST_F(UsbTest, CloseEndsARunningAsyncWrite) {
    DWORD standard = Add(u"USB001", ZR_USB_PRINTING_CLASS);
    DWORD maker = Add(u"ZR1USB001", ZR_USB_MAKER_DRIVER);
    for (DWORD printer : {standard, maker}) {
        HGLOBAL h = OpenOk(printer == standard ? u"USB001" : u"ZR1USB001");
        // One writer count mutex for every handle.
        HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, u"Mutex_Object_Zrusbacc");
        EXPECT_NE(mutex, nullptr);
        // This handle must be closed, because an open handle would keep the mutex alive and the
        // check after the close would find it.
        if (mutex) CloseHandle(mutex);
        HGLOBAL g = Global(Pattern(300));
        ASSERT_NO_FATAL_FAILURE(StartHeldWrite(printer, h, g, 0, 300));
        ASSERT_TRUE(ZrUsbWaitHeldWrite(printer, 10000));
        // The write is still held when the close comes. The close has to end it, return USBIO_OK
        // and leave no device or pipe handle open.
        EXPECT_EQ(Close(h), USBIO_OK);
        EXPECT_EQ(ZrUsbOpenHandles(printer), 0u);
        // No other port is open in this test, so the mutex must be gone once this handle is
        // closed. The next round then finds it created again by its own open.
        EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"Mutex_Object_Zrusbacc"), nullptr);
        ZrUsbHoldWrites(printer, FALSE);
        GlobalFree(g);
    }
}

TEST_F(UsbTest, AsyncWriteRefusesBadData) {
    Add(u"USB001", ZR_USB_PRINTING_CLASS);
    HGLOBAL h = OpenOk(u"USB001");
    HGLOBAL g = Global(Pattern(100));
    // Offset 50 plus 51 bytes reaches 101, one past the 100 bytes of the block.
    EXPECT_EQ(Call(USBIO_ASYNC_WRITE, h, {Slot(g), 50, 51, 0}), USBIO_ERR_ARGUMENT);
    GlobalFree(g);
    // The block has been freed, so locking it fails although offset and length are in range.
    EXPECT_EQ(Call(USBIO_ASYNC_WRITE, h, {Slot(g), 0, 10, 0}), USBIO_ERR_DATA_LOCK);
    ZrFailAllocation(1);
    // The arguments are those of the call before, but the error is now USBIO_ERR_MEMORY, so the
    // allocation is tried before the data is locked.
    EXPECT_EQ(Call(USBIO_ASYNC_WRITE, h, {Slot(g), 0, 10, 0}), USBIO_ERR_MEMORY);
}

TEST_F(UsbTest, CancelledAsyncWrite) {
    DWORD printer = Add(u"USB001", ZR_USB_PRINTING_CLASS);
    HGLOBAL h = OpenOk(u"USB001");
    HGLOBAL g = Global(Pattern(500));
    ASSERT_NO_FATAL_FAILURE(StartHeldWrite(printer, h, g, 0, 500));
    ASSERT_TRUE(ZrUsbWaitHeldWrite(printer, 10000));
    ZrUsbReleaseWrite(printer, 120);
    // The cancel returns USBIO_OK for the request itself. How the write ended is still collected
    // through operation 6, with the 120 bytes accepted before the cancel.
    EXPECT_EQ(Call(USBIO_EXTENDED, h, {USBIO_EXT_CANCEL_ASYNC, 0}), USBIO_OK);
    DWORD written = 0;
    EXPECT_EQ(WaitAsync(h, &written), USBIO_ERR_INCOMPLETE);
    EXPECT_EQ(written, 120u);
    GlobalFree(g);
}

// A synchronous write stops when the printer turns not ready. An asynchronous one on a
// printing-class port stays pending and completes once the printer is ready again.
TEST_F(UsbTest, AsyncWriteWaitsForANotReadyPrinter) {
    ZrSetClockSpeed(20);
    DWORD printer = Add(u"USB001", ZR_USB_PRINTING_CLASS);
    HGLOBAL h = OpenOk(u"USB001");
    HGLOBAL g = Global(Pattern(64));
    ASSERT_NO_FATAL_FAILURE(StartHeldWrite(printer, h, g, 0, 64));
    ASSERT_TRUE(ZrUsbWaitHeldWrite(printer, 10000));
    // Set after the write is known to be held, so the printer turns not ready in the middle of the
    // write and not before it.
    ZrUsbSetStatus(printer, 0x30);
    Sleep(3000);  // well past the write time-out of 1000 ms
    // Starting at 1 makes sure that the 0 checked below was stored by the call.
    DWORD finished = 1, written = 0;
    EXPECT_EQ(Call(USBIO_ASYNC_STATE, h, {Slot(&finished), Slot(&written)}), USBIO_OK);
    EXPECT_EQ(finished, 0u);
    ZrUsbSetStatus(printer, ZR_USB_STATUS_READY);
    ZrUsbHoldWrites(printer, FALSE);
    EXPECT_EQ(WaitAsync(h, &written), USBIO_OK);
    EXPECT_EQ(written, 64u);
    GlobalFree(g);
}

TEST_F(UsbTest, MakerDriverAsyncWriteTimesOut) {
    ZrSetClockSpeed(2000);
    DWORD printer = Add(u"ZR1USB001", ZR_USB_MAKER_DRIVER);
    HGLOBAL h = OpenOk(u"ZR1USB001");
    HGLOBAL g = Global(Pattern(64));
    // The hold is not lifted in this test and the printer accepts no byte, so the write can end
    // just by its time-out.
    ASSERT_NO_FATAL_FAILURE(StartHeldWrite(printer, h, g, 0, 64));
    DWORD written = 99;
    EXPECT_EQ(WaitAsync(h, &written), USBIO_ERR_ASYNC_TIMEOUT);
    EXPECT_EQ(written, 0u);
    std::vector<DWORD> codes = ControlCodes(printer);
    // The time-out must also have sent the abort control to the driver.
    EXPECT_NE(std::find(codes.begin(), codes.end(), IOCTL_ZRUSB_ABORT), codes.end());
    GlobalFree(g);
}

TEST_F(UsbTest, MakerDriverPortOpensWithoutPipes) {
    DWORD printer = Add(u"ZR1USB001", ZR_USB_MAKER_DRIVER);
    ZrUsbRefusePipes(printer, TRUE);
    HGLOBAL h = OpenOk(u"ZR1USB001");
    // One handle means the device without its pipes. A printing-class port fails to open in the
    // same situation.
    EXPECT_EQ(ZrUsbOpenHandles(printer), 1u);
    EXPECT_EQ(Write(h, Pattern(10)), USBIO_ERR_GONE);  // no pipe for this write either
    ZrUsbRefusePipes(printer, FALSE);
    EXPECT_EQ(Write(h, Pattern(10)), USBIO_OK);
    EXPECT_EQ(Received(printer), Pattern(10));
    EXPECT_EQ(ZrUsbOpenHandles(printer), 1u);  // the pipe was opened for that write only
    const Bytes reply = {'O', 'K'};
    ZrUsbQueueRead(printer, reply.data(), 2);
    BYTE buf[16];
    DWORD n = 0;
    // The read works like the write above: it gets a pipe for this one call, and the handle count
    // is back at 1 afterwards.
    EXPECT_EQ(Call(USBIO_READ, h, {Slot(buf), sizeof buf, Slot(&n), 0}), USBIO_OK);
    EXPECT_EQ(Bytes(buf, buf + n), reply);
    EXPECT_EQ(ZrUsbOpenHandles(printer), 1u);
}

TEST_F(UsbTest, ReadsCollectWhatThePrinterSends) {
    ZrSetClockSpeed(50);
    DWORD standard = Add(u"USB001", ZR_USB_PRINTING_CLASS);
    DWORD maker = Add(u"ZR1USB001", ZR_USB_MAKER_DRIVER);
    for (DWORD printer : {standard, maker}) {
        HGLOBAL h = OpenOk(printer == standard ? u"USB001" : u"ZR1USB001");
        BYTE buf[64];
        DWORD n = 99;
        // Nothing is queued yet, so the read ends with USBIO_ERR_INCOMPLETE and replaces the 99 in
        // n with 0.
        EXPECT_EQ(Call(USBIO_READ, h, {Slot(buf), sizeof buf, Slot(&n), 0}), USBIO_ERR_INCOMPLETE);
        EXPECT_EQ(n, 0u);
        Bytes reply = Pattern(40);
        ZrUsbQueueRead(printer, reply.data(), 40);
        // Asking for 16 of the 40 queued bytes must leave the other 24 for the next read. That one
        // succeeds with 24 bytes although it offers room for 64.
        EXPECT_EQ(Call(USBIO_READ, h, {Slot(buf), 16, Slot(&n), 0}), USBIO_OK);
        EXPECT_EQ(Bytes(buf, buf + n), Bytes(reply.begin(), reply.begin() + 16));
        EXPECT_EQ(Call(USBIO_READ, h, {Slot(buf), sizeof buf, Slot(&n), 1000}), USBIO_OK);
        EXPECT_EQ(Bytes(buf, buf + n), Bytes(reply.begin() + 16, reply.end()));
    }
}

TEST_F(UsbTest, DeviceIdAnswers) {
    DWORD standard = Add(u"USB001", ZR_USB_PRINTING_CLASS);
    DWORD maker = Add(u"ZR1USB001", ZR_USB_MAKER_DRIVER);
    HGLOBAL hs = OpenOk(u"USB001");
    HGLOBAL hm = OpenOk(u"ZR1USB001");
    const std::string text = "MFG:Qeldata;MDL:Z3820;S:";  // 24 bytes
    // The length bytes 00 1A in the cases below count on this size: 0x1A is 26, the 24 characters
    // plus the 2 length bytes.
    ASSERT_EQ(text.size(), 24u);
    // For the printing-class port the answer is the bare text without length bytes, and it comes
    // back unchanged.
    ZrUsbSetDeviceIdAnswer(standard, reinterpret_cast<const BYTE*>(text.data()), 24);
    char buf[64];
    DWORD n = 0;
    EXPECT_EQ(Call(USBIO_DEVICE_ID, hs, {Slot(buf), sizeof buf, Slot(&n), 1000}), USBIO_OK);
    EXPECT_EQ(std::string(buf, n), text);

    // The maker's driver answers start with a two-byte length that includes itself. A length of
    // 0x20 with 5 bytes received is cut to the 3 characters that came, while a length under 2 or
    // above the buffer size is an error.
    struct Case {
        const char* name;
        Bytes answer;
        DWORD size;
        LONG expected;
        std::string id;
    } cases[] = {
        {"length 00 1A", [&] { Bytes b{0x00, 0x1A}; b.insert(b.end(), text.begin(), text.end()); return b; }(), 64,
         USBIO_OK, text},
        {"length beyond what arrived", {0x00, 0x20, 'A', 'B', 'C'}, 64, USBIO_OK, "ABC"},
        {"length below 2", {0x00, 0x01, 'A', 'B'}, 64, USBIO_ERR_DEVICE_ID, ""},
        {"length beyond the buffer", [&] { Bytes b{0x00, 0x1A}; b.insert(b.end(), text.begin(), text.end()); return b; }(), 16,
         USBIO_ERR_DEVICE_ID, ""},
        {"a single byte", {0x00}, 64, USBIO_ERR_DEVICE_ID, ""},
    };
    for (const Case& c : cases) {
        ZrUsbSetDeviceIdAnswer(maker, c.answer.data(), static_cast<DWORD>(c.answer.size()));
        // Filling the buffer with x proves that the zero found at buf[n] was written by the call.
        std::memset(buf, 'x', sizeof buf);
        n = 77;
        EXPECT_EQ(Call(USBIO_DEVICE_ID, hm, {Slot(buf), c.size, Slot(&n), 100}), c.expected) << c.name;
        // After a failure neither the buffer nor the count is checked, so callers should not rely
        // on them.
        if (c.expected != USBIO_OK) continue;
        EXPECT_EQ(std::string(buf, n), c.id) << c.name;
        EXPECT_EQ(buf[n], 0) << c.name;
    }
}

TEST_F(UsbTest, DescriptorsAndMakerDriverTimeouts) {
    Add(u"USB001", ZR_USB_PRINTING_CLASS);
    DWORD maker = Add(u"ZR1USB001", ZR_USB_MAKER_DRIVER);
    HGLOBAL hs = OpenOk(u"USB001");
    HGLOBAL hm = OpenOk(u"ZR1USB001");
    BYTE buf[64];
    DWORD n = 0;
    // The fourth slot is the time-out and the fifth picks the descriptor: 0 gives the device
    // descriptor and 1 the configuration descriptor.
    EXPECT_EQ(Call(USBIO_DESCRIPTOR, hs, {Slot(buf), sizeof buf, Slot(&n), 0, 0}), USBIO_OK);
    EXPECT_EQ(n, 18u);
    EXPECT_EQ(buf[1], 1);  // device descriptor
    EXPECT_EQ(Call(USBIO_DESCRIPTOR, hm, {Slot(buf), sizeof buf, Slot(&n), 0, 0}), USBIO_OK);
    EXPECT_EQ(n, 18u);
    EXPECT_EQ(Call(USBIO_DESCRIPTOR, hm, {Slot(buf), sizeof buf, Slot(&n), 2500, 1}), USBIO_OK);
    EXPECT_EQ(n, 32u);
    EXPECT_EQ(buf[1], 2);  // configuration descriptor
    // Each request ran with its time-out: DescriptorReadTimeout for 0, else the caller's.
    std::vector<DWORD> timeouts;
    ZR_USB_CONTROL c{};
    for (DWORD i = 0; ZrUsbControlAt(maker, i, &c); ++i) {
        // The time-out travels as its own control before a request, with the value in the first 4
        // input bytes. Other controls are skipped.
        if (c.code != IOCTL_ZRUSB_SET_TIMEOUT) continue;
        DWORD t = 0;
        std::memcpy(&t, c.input, 4);
        timeouts.push_back(t);
    }
    // Guards the size() - 2 index below, which would wrap around with fewer than two entries.
    ASSERT_GE(timeouts.size(), 2u);
    // The last two entries belong to the two descriptor requests on the maker's port. The request
    // with time-out 0 ran with 1000, and the one with 2500 kept its own value.
    EXPECT_EQ(timeouts[timeouts.size() - 2], 1000u);
    EXPECT_EQ(timeouts.back(), 2500u);
}

}  // namespace
}  // namespace zr::usbtest
