// The fake USB printers as the system's code meets them: interface discovery, the device keys in
// the registry, device files through CreateFileW, overlapped transfers and control requests.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "zr/devices.h"
#include "zr/testing.h"

namespace {

using zr::test::Bytes;
using zr::test::W;

// Fixture of the printer tests. The list of fake printers is not a member here but lives behind
// the ZrUsb calls, so it is emptied on both sides of a test: a printer left over would shift the
// interface lists and numbers the tests compare.
class DevicesTest : public zr::test::RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        ZrUsbResetPrinters();
    }
    // The reverse order of SetUp: the printers go first, then what the base class set up.
    void TearDown() override {
        ZrUsbResetPrinters();
        RootTest::TearDown();
    }

    // Returns the number by which the other ZrUsb calls name this printer. The two ids show up
    // again in the expected paths as vid_1234 and pid_0abc, and a test that spells out such a path
    // must pass a serial, since it is part of the path.
    DWORD AddPrinter(const char16_t* port, DWORD driver, const char16_t* serial = nullptr) {
        ZR_USB_PRINTER p{};
        p.portName = port;
        p.driver = driver;
        p.vendorId = 0x1234;
        p.productId = 0x0abc;
        p.serial = serial;
        p.deviceId = "MFG:Qeldata;MDL:Z3820;";
        return ZrUsbAddPrinter(&p);
    }

    // The interface paths of a class, as SetupDi lists them.
    static std::vector<std::u16string> Paths(const GUID* cls, DWORD flags = DIGCF_PRESENT | DIGCF_DEVICEINTERFACE) {
        std::vector<std::u16string> paths;
        HDEVINFO set = SetupDiGetClassDevsW(cls, nullptr, nullptr, flags);
        EXPECT_NE(set, INVALID_HANDLE_VALUE);
        // There is no count to ask for: the index rises until the enumeration fails, and only
        // ERROR_NO_MORE_ITEMS counts as a proper end. An empty class ends at index 0 and gives an
        // empty list.
        for (DWORD i = 0;; ++i) {
            SP_DEVICE_INTERFACE_DATA data{};
            data.cbSize = sizeof data;
            if (!SetupDiEnumDeviceInterfaces(set, nullptr, cls, i, &data)) {
                EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
                break;
            }
            DWORD needed = 0;
            // The first call has no buffer and must fail. It is made for the size it leaves in
            // needed, which depends on the length of the path.
            EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &needed, nullptr));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
            std::vector<BYTE> buf(needed);
            auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(buf.data());
            // SetupDi wants the size of the fixed structure here, not of the whole buffer. The
            // buffer's length goes in as the separate argument needed.
            detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
            EXPECT_TRUE(SetupDiGetDeviceInterfaceDetailW(set, &data, detail, needed, nullptr, nullptr));
            paths.emplace_back(detail->DevicePath);
        }
        EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
        return paths;
    }

    // Sharing both reading and writing lets several handles to one printer be open together, as
    // the tests with two pipes need.
    static HANDLE Open(const std::u16string& path, bool overlapped = false) {
        return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, overlapped ? FILE_FLAG_OVERLAPPED : 0, nullptr);
    }

    // Device names reach the fake only once the file layer routes them; until then the file
    // tests have nothing to exercise.
    static bool Routed(const std::u16string& path) {
        // The probe is closed at once, so it does not show in the handle counts that
        // WritesAreRecordedPerPipe checks afterwards.
        HANDLE h = Open(path);
        if (h == INVALID_HANDLE_VALUE) return false;
        CloseHandle(h);
        return true;
    }

    // Asks twice: with a null buffer the call returns the number of bytes recorded, and the second
    // call copies them into a buffer of that size.
    static Bytes Written(DWORD printer, DWORD pipe) {
        Bytes b(ZrUsbWritten(printer, pipe, nullptr, 0));
        ZrUsbWritten(printer, pipe, b.data(), static_cast<DWORD>(b.size()));
        return b;
    }
};

// A macro and not a function because GTEST_SKIP returns from the function it stands in, which has
// to be the test body itself.
#define REQUIRE_ROUTED(path) \
    if (!Routed(path)) GTEST_SKIP() << "CreateFileW does not route device names to the device layer yet"

// The class guids as text, in the lower case and braces in which they end an interface path. The
// first belongs to ZrUsbDeviceInterfaceClass, the second to ZrUsbPrintingInterfaceClass.
constexpr char16_t kUsbGuid[] = u"{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
constexpr char16_t kPrintGuid[] = u"{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";

TEST_F(DevicesTest, DiscoveryListsPrintersByClassAndPresence) {
    DWORD standard = AddPrinter(u"USB001", ZR_USB_PRINTING_CLASS, u"SER1");
    AddPrinter(u"ZR1USB001", ZR_USB_MAKER_DRIVER, u"SER2");
    // Both printers are USB devices, whatever their driver, and are listed in the order they were
    // added. The comparison is of whole vectors, so the order counts.
    EXPECT_EQ(Paths(ZrUsbDeviceInterfaceClass()),
              (std::vector<std::u16string>{u"\\\\?\\usb#vid_1234&pid_0abc#SER1#" + std::u16string(kUsbGuid),
                                           u"\\\\?\\usb#vid_1234&pid_0abc#SER2#" + std::u16string(kUsbGuid)}));
    // Under the printing class only SER1 appears, because SER2 runs on the maker's driver.
    EXPECT_EQ(Paths(ZrUsbPrintingInterfaceClass()),
              (std::vector<std::u16string>{u"\\\\?\\usb#vid_1234&pid_0abc#SER1#" + std::u16string(kPrintGuid)}));

    // An unplugged printer drops out of the list of present devices but stays known: the same
    // query without DIGCF_PRESENT still finds one.
    ASSERT_TRUE(ZrUsbPlug(standard, FALSE));
    EXPECT_TRUE(Paths(ZrUsbPrintingInterfaceClass()).empty());
    EXPECT_EQ(Paths(ZrUsbPrintingInterfaceClass(), DIGCF_DEVICEINTERFACE).size(), 1u);

    // Windows 9x names the same interfaces by number.
    ASSERT_TRUE(ZrUsbPlug(standard, TRUE));
    ZrSetWindowsVersion(4, 10, 2222, VER_PLATFORM_WIN32_WINDOWS, nullptr);
    EXPECT_EQ(Paths(ZrUsbPrintingInterfaceClass()),
              (std::vector<std::u16string>{u"\\\\.\\0000000000000001#" + std::u16string(kPrintGuid)}));

    // Without DIGCF_DEVICEINTERFACE the guid would be taken for a device setup class, so asking
    // for an interface class this way gives no set.
    EXPECT_EQ(SetupDiGetClassDevsW(ZrUsbDeviceInterfaceClass(), nullptr, nullptr, DIGCF_PRESENT),
              INVALID_HANDLE_VALUE);
}

// The number is taken from the digits of the port name and stored as a DWORD: USB007 becomes 7.
TEST_F(DevicesTest, InterfaceKeyHoldsThePortNumber) {
    AddPrinter(u"USB007", ZR_USB_PRINTING_CLASS);
    const GUID* cls = ZrUsbPrintingInterfaceClass();
    HDEVINFO set = SetupDiGetClassDevsW(cls, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, cls, 0, &data));
    HKEY key = SetupDiOpenDeviceInterfaceRegKey(set, &data, 0, KEY_READ);
    // This call reports failure as INVALID_HANDLE_VALUE and not as a null key, hence the cast.
    ASSERT_NE(key, reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE));
    DWORD value = 0, type = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExW(key, u"Port Number", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 7u);
    RegCloseKey(key);
    SetupDiDestroyDeviceInfoList(set);
}

TEST_F(DevicesTest, DeviceKeysNameDriverPortAndSymbolicName) {
    AddPrinter(u"USB001", ZR_USB_PRINTING_CLASS, u"SER1");
    AddPrinter(u"ZR1USB001", ZR_USB_MAKER_DRIVER, u"SER2");
    const std::u16string nt = u"System\\CurrentControlSet\\Enum\\USB\\Vid_1234&Pid_0abc\\";
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, nt + u"SER1", u"Service"), u"usbprint");
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, nt + u"SER2", u"Service"), u"zrusbprn");
    // The prefix is made by the fake, so it is read and not assumed. It ties the two branches
    // together: the key under USBPRINT is named by this prefix followed by the port.
    auto prefix = ReadRegString(HKEY_LOCAL_MACHINE, nt + u"SER1", u"ParentIdPrefix");
    ASSERT_TRUE(prefix);
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE,
                            u"System\\CurrentControlSet\\Enum\\USBPRINT\\Z3820\\" + *prefix +
                                u"&USB001\\Device Parameters",
                            u"PortName"),
              u"USB001");
    // The Windows 9x branch can be read without switching the version, so both layouts are there
    // side by side. Here the ids are in upper case.
    const std::u16string node9x = u"Enum\\USB\\VID_1234&PID_0ABC\\SER1";
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, node9x, u"DeviceDesc"), u"USB Printing Support");
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, node9x, u"PortName"), u"USB001");
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, node9x, u"SymbolicName"),
              u"\\DosDevices\\0000000000000001#" + std::u16string(kUsbGuid));
}

TEST_F(DevicesTest, WritesAreRecordedPerPipe) {
    DWORD p = AddPrinter(u"USB001", ZR_USB_PRINTING_CLASS, u"SER1");
    std::u16string path = u"\\\\?\\usb#vid_1234&pid_0abc#SER1#" + std::u16string(kPrintGuid);
    REQUIRE_ROUTED(path);
    HANDLE pipe0 = Open(path + u"\\PIPE00");
    // The other case of the name is deliberate: pipe names match regardless of case.
    HANDLE pipe1 = Open(path + u"\\pipe01");
    ASSERT_NE(pipe0, INVALID_HANDLE_VALUE);
    ASSERT_NE(pipe1, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(pipe0, "abc", 3, &n, nullptr));
    EXPECT_EQ(n, 3u);
    EXPECT_TRUE(WriteFile(pipe1, "xy", 2, &n, nullptr));
    EXPECT_TRUE(WriteFile(pipe0, "de", 2, &n, nullptr));
    // The writes to pipe 0 join into one stream although a write to pipe 1 came between them.
    EXPECT_EQ(Written(p, 0), (Bytes{'a', 'b', 'c', 'd', 'e'}));
    EXPECT_EQ(Written(p, 1), (Bytes{'x', 'y'}));
    // The single writes can still be told apart: two on pipe 0, and the one with index 1 is "de",
    // 2 bytes long.
    EXPECT_EQ(ZrUsbWriteCount(p, 0), 2u);
    EXPECT_EQ(ZrUsbWriteSize(p, 0, 1), 2u);
    EXPECT_EQ(ZrUsbOpenHandles(p), 2u);
    CloseHandle(pipe0);
    CloseHandle(pipe1);
    EXPECT_EQ(ZrUsbOpenHandles(p), 0u);
}

TEST_F(DevicesTest, HeldWriteShowsProgressAndCancels) {
    DWORD p = AddPrinter(u"ZR1USB001", ZR_USB_MAKER_DRIVER);
    REQUIRE_ROUTED(u"\\\\.\\ZR1USB001");
    HANDLE pipe = Open(u"\\\\.\\ZR1USB001\\PIPE00", true);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    ZrUsbHoldWrites(p, TRUE);
    OVERLAPPED ov{};
    // A manual-reset event, so the wait that sees it signalled further down does not use it up
    // before GetOverlappedResult, which may wait on the same event.
    ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD n = 0;
    EXPECT_FALSE(WriteFile(pipe, "0123456789", 10, &n, &ov));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    EXPECT_TRUE(ZrUsbWaitHeldWrite(p, 0));
    // Lets 4 of the 10 bytes through. The write stays pending, yet the count already shows the 4
    // while the result is still ERROR_IO_INCOMPLETE and the event unsignalled.
    ZrUsbReleaseWrite(p, 4);
    EXPECT_FALSE(GetOverlappedResult(pipe, &ov, &n, FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE));
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(WaitForSingleObject(ov.hEvent, 0), WAIT_TIMEOUT);
    // CancelIo reaches transfers started by the calling thread, which is why the write above was
    // made on this one.
    EXPECT_TRUE(CancelIo(pipe));
    EXPECT_EQ(WaitForSingleObject(ov.hEvent, 0), WAIT_OBJECT_0);
    EXPECT_FALSE(GetOverlappedResult(pipe, &ov, &n, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    // Cancelling keeps what had gone out: the count remains 4 and the same 4 bytes stay recorded
    // for the pipe.
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(Written(p, 0), (Bytes{'0', '1', '2', '3'}));

    // A blocking write waits for the release.
    HANDLE plain = Open(u"\\\\.\\ZR1USB001\\PIPE00");
    // The write needs a thread of its own because it blocks until this thread lifts the hold.
    std::thread writer([&] {
        DWORD done = 0;
        EXPECT_TRUE(WriteFile(plain, "ab", 2, &done, nullptr));
        EXPECT_EQ(done, 2u);
    });
    // Waits until the writer is really held. Were the hold lifted earlier, the write could pass
    // straight through and show nothing about blocking.
    ASSERT_TRUE(ZrUsbWaitHeldWrite(p, 10000));
    ZrUsbHoldWrites(p, FALSE);
    writer.join();
    EXPECT_EQ(Written(p, 0), (Bytes{'0', '1', '2', '3', 'a', 'b'}));
    CloseHandle(plain);
    CloseHandle(pipe);
    CloseHandle(ov.hEvent);
}

TEST_F(DevicesTest, UnplugEndsTransfersAndHandles) {
    DWORD p = AddPrinter(u"ZR1USB001", ZR_USB_MAKER_DRIVER);
    REQUIRE_ROUTED(u"\\\\.\\ZR1USB001");
    HANDLE pipe = Open(u"\\\\.\\ZR1USB001\\PIPE00", true);
    ZrUsbHoldWrites(p, TRUE);
    OVERLAPPED ov{};
    DWORD n = 0;
    // Held, so that a transfer is under way when the printer is unplugged.
    EXPECT_FALSE(WriteFile(pipe, "abc", 3, &n, &ov));
    ZrUsbPlug(p, FALSE);
    // Waiting is fine here: the unplugging has already ended the transfer, with
    // ERROR_ACCESS_DENIED and not ERROR_OPERATION_ABORTED as after a cancel.
    EXPECT_FALSE(GetOverlappedResult(pipe, &ov, &n, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(WriteFile(pipe, "abc", 3, &n, &ov));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // A new open fails differently from a call on an old handle: the name itself is gone.
    EXPECT_EQ(Open(u"\\\\.\\ZR1USB001"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    ZrUsbPlug(p, TRUE);
    // The hold is lifted before the old handle is tried, so the failure that follows cannot be
    // just another pending write.
    ZrUsbHoldWrites(p, FALSE);
    EXPECT_FALSE(WriteFile(pipe, "abc", 3, &n, &ov));  // the old handle stays dead
    HANDLE fresh = Open(u"\\\\.\\zr1usb001\\PIPE00", true);
    ASSERT_NE(fresh, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(WriteFile(fresh, "abc", 3, &n, &ov));
    // Exactly the 3 bytes of the fresh handle. The write cut off by the unplugging and the two
    // refused ones left nothing behind.
    EXPECT_EQ(ZrUsbWritten(p, 0, nullptr, 0), 3u);
    CloseHandle(fresh);
    CloseHandle(pipe);
}

TEST_F(DevicesTest, ReadsTakeQueuedData) {
    DWORD p = AddPrinter(u"ZR1USB001", ZR_USB_MAKER_DRIVER);
    REQUIRE_ROUTED(u"\\\\.\\ZR1USB001");
    HANDLE pipe = Open(u"\\\\.\\ZR1USB001\\PIPE01", true);
    BYTE buf[8] = {};
    OVERLAPPED ov{};
    DWORD n = 0;
    // Nothing is queued yet, so the read stays pending, and buf and ov must remain in place until
    // it ends.
    EXPECT_FALSE(ReadFile(pipe, buf, sizeof buf, &n, &ov));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    const BYTE reply[] = {'@', 'P', 'J', 'L'};
    ZrUsbQueueRead(p, reply, sizeof reply);
    // No wait is needed: queueing the data completed the read. It ends with the 4 bytes at hand
    // and does not wait to fill all 8.
    EXPECT_TRUE(GetOverlappedResult(pipe, &ov, &n, FALSE));
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::memcmp(buf, reply, 4), 0);

    // Without overlapping a read answers at once, even with nothing.
    HANDLE plain = Open(u"\\\\.\\ZR1USB001\\PIPE01");
    EXPECT_TRUE(ReadFile(plain, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(n, 0u);
    CloseHandle(plain);
    CloseHandle(pipe);
}

// The order of the requests matters, as the log is read by index at the end: 0 is the device id, 1
// the status, 2 and 3 the vendor request, 4 the descriptor and 5 the refused one.
TEST_F(DevicesTest, PrintingClassControls) {
    DWORD p = AddPrinter(u"USB001", ZR_USB_PRINTING_CLASS, u"SER1");
    std::u16string path = u"\\\\?\\usb#vid_1234&pid_0abc#SER1#" + std::u16string(kUsbGuid);
    REQUIRE_ROUTED(path);
    HANDLE dev = Open(path);
    BYTE out[64] = {};
    DWORD n = 0;
    ASSERT_TRUE(DeviceIoControl(dev, IOCTL_PAR_QUERY_DEVICE_ID, nullptr, 0, out, sizeof out, &n, nullptr));
    // This driver returns the bare id text, without the length bytes the maker's driver puts
    // before it.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), "MFG:Qeldata;MDL:Z3820;");
    ZrUsbSetStatus(p, 0x38);
    ASSERT_TRUE(DeviceIoControl(dev, IOCTL_USBPRINT_GET_LPT_STATUS, nullptr, 0, out, 4, &n, nullptr));
    EXPECT_EQ(out[0], 0x38);
    BYTE query[] = ZR_USB_DATA_WAITING_REQUEST;
    ASSERT_TRUE(DeviceIoControl(dev, IOCTL_USBPRINT_VENDOR_GET_COMMAND, query, sizeof query, out, 4, &n, nullptr));
    EXPECT_EQ(out[0], 0);
    const BYTE data[] = {1};
    // Queued read data is what turns the answer from zero to nonzero. The request itself is the
    // same both times.
    ZrUsbQueueRead(p, data, 1);
    ASSERT_TRUE(DeviceIoControl(dev, IOCTL_USBPRINT_VENDOR_GET_COMMAND, query, sizeof query, out, 4, &n, nullptr));
    EXPECT_NE(out[0], 0);
    ASSERT_TRUE(DeviceIoControl(dev, IOCTL_USBPRINT_GET_DESCRIPTOR, nullptr, 0, out, sizeof out, &n, nullptr));
    // A USB device descriptor is 18 bytes long, with the vendor id low byte first at offset 8:
    // 0x34 | 0x12 << 8 gives 0x1234.
    EXPECT_EQ(n, 18u);
    EXPECT_EQ(out[8] | out[9] << 8, 0x1234);
    // A request of the maker's driver is refused by the printing class driver, but it is still
    // logged, which makes the count below 6 and not 5.
    EXPECT_FALSE(DeviceIoControl(dev, IOCTL_ZRUSB_STATUS, nullptr, 0, out, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    ZR_USB_CONTROL c{};
    ASSERT_EQ(ZrUsbControlCount(p), 6u);
    ASSERT_TRUE(ZrUsbControlAt(p, 2, &c));
    EXPECT_EQ(c.code, IOCTL_USBPRINT_VENDOR_GET_COMMAND);
    EXPECT_EQ(c.inputLength, 7u);
    EXPECT_EQ(c.input[6], 1);
    CloseHandle(dev);
}

TEST_F(DevicesTest, MakerDriverControls) {
    DWORD p = AddPrinter(u"ZR1USB001", ZR_USB_MAKER_DRIVER);
    REQUIRE_ROUTED(u"\\\\.\\ZR1USB001");
    // The name without a pipe opens the printer itself, for control requests.
    HANDLE ctl = Open(u"\\\\.\\ZR1USB001");
    BYTE out[64] = {};
    DWORD n = 0;
    ASSERT_TRUE(DeviceIoControl(ctl, IOCTL_ZRUSB_DEVICE_ID, nullptr, 0, out, sizeof out, &n, nullptr));
    // Two length bytes, high byte first, precede the 22 characters of the id. The length counts
    // itself: 2 + 22 = 24.
    ASSERT_EQ(n, 24u);
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[1], 24);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out) + 2, n - 2), "MFG:Qeldata;MDL:Z3820;");
    DWORD timeout = 1500;
    EXPECT_TRUE(DeviceIoControl(ctl, IOCTL_ZRUSB_SET_TIMEOUT, &timeout, sizeof timeout, nullptr, 0, &n, nullptr));
    ZR_USB_CONTROL c{};
    // Index 1, because the device id request was logged first.
    ASSERT_TRUE(ZrUsbControlAt(p, 1, &c));
    EXPECT_EQ(c.code, IOCTL_ZRUSB_SET_TIMEOUT);
    DWORD logged = 0;
    std::memcpy(&logged, c.input, 4);
    EXPECT_EQ(logged, 1500u);
    ASSERT_TRUE(DeviceIoControl(ctl, IOCTL_ZRUSB_STATUS, nullptr, 0, out, 1, &n, nullptr));
    EXPECT_EQ(out[0], ZR_USB_STATUS_READY);
    ASSERT_TRUE(DeviceIoControl(ctl, IOCTL_ZRUSB_CONFIG_DESCRIPTOR, nullptr, 0, out, sizeof out, &n, nullptr));
    EXPECT_EQ(n, 32u);

    // Abort ends the pending transfers of the printer's pipes.
    HANDLE pipe = Open(u"\\\\.\\ZR1USB001\\PIPE00", true);
    ZrUsbHoldWrites(p, TRUE);
    OVERLAPPED ov{};
    EXPECT_FALSE(WriteFile(pipe, "abc", 3, &n, &ov));
    // The abort goes through the control handle, yet it ends a write started on another handle,
    // the pipe's.
    EXPECT_TRUE(DeviceIoControl(ctl, IOCTL_ZRUSB_ABORT, nullptr, 0, nullptr, 0, &n, nullptr));
    EXPECT_FALSE(GetOverlappedResult(pipe, &ov, &n, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    CloseHandle(pipe);
    CloseHandle(ctl);
}

TEST_F(DevicesTest, FileHandlesAnswerTheOverlappedCalls) {
    WriteText(u"C:\\data.bin", "hello");
    HANDLE f = CreateFileW(u"C:\\data.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    char buf[8] = {};
    OVERLAPPED ov{};
    DWORD n = 0;
    // The handle was opened without FILE_FLAG_OVERLAPPED, so the read is finished on return. The
    // zeroed ov makes it start at offset 0, and its result can be fetched afterwards.
    ASSERT_TRUE(ReadFile(f, buf, sizeof buf, &n, &ov));
    DWORD got = 0;
    EXPECT_TRUE(GetOverlappedResult(f, &ov, &got, FALSE));
    EXPECT_EQ(got, 5u);
    // Cancelling with nothing pending is a success. After the close below, the same call fails for
    // the handle.
    EXPECT_TRUE(CancelIo(f));
    EXPECT_FALSE(DeviceIoControl(f, IOCTL_USBPRINT_SOFT_RESET, nullptr, 0, nullptr, 0, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    CloseHandle(f);
    EXPECT_FALSE(CancelIo(f));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
