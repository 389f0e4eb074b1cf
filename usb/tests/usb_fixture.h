// A fresh root with fake USB printers, and USB_IO_IF calls in test form.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>
#include <initializer_list>
#include <string>
#include <vector>

#include "printer_driver.h"
#include "usb_io.h"
#include "zr/devices.h"
#include "zr/testing.h"

namespace zr::usbtest {

using zr::test::Bytes;

// Bytes that show where each one came from.
inline Bytes Pattern(size_t n) {
    Bytes b(n);
    // The i / 251 term shifts the sequence, so blocks 256 bytes apart differ. Without it the
    // values would repeat every 256 bytes: byte 256 would be 1792 mod 256 = 0, the same as byte 0,
    // but with the term it is 1. A chunk that is lost, repeated or swapped therefore shows up in a
    // comparison.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return b;
}

// Tests open ports through Open or OpenOk, which record the handle in open_. Close takes it out
// again, and TearDown closes what is left. A handle opened by calling USB_IO_IF directly is not
// tracked.
class UsbTest : public zr::test::RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        ZrUsbResetPrinters();
        // The probe resets the printer list, so it has to run here, before a test body adds its
        // own printers.
        if (!DeviceNamesRouted()) GTEST_SKIP() << "CreateFileW does not route device names to the device layer yet";
    }
    void TearDown() override {
        // Handles are closed while their printers still exist, so this loop comes before the reset
        // and before the root is torn down.
        for (HGLOBAL h : open_) USB_IO_IF(USBIO_CLOSE, reinterpret_cast<ULONG_PTR>(h), nullptr);
        ZrUsbResetPrinters();
        RootTest::TearDown();
    }

    // Adds a temporary printer and tries to open it by its device path. The reset afterwards
    // removes the probe on both outcomes, together with any other printer present at that time.
    static bool DeviceNamesRouted() {
        ZR_USB_PRINTER probe{};
        probe.portName = u"ZRPROBE";
        probe.driver = ZR_USB_MAKER_DRIVER;
        ZrUsbAddPrinter(&probe);
        HANDLE h = CreateFileW(u"\\\\.\\ZRPROBE", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ZrUsbResetPrinters();
        if (h == INVALID_HANDLE_VALUE) return false;
        CloseHandle(h);
        return true;
    }

    // Returns the value that the ZrUsb functions take as the printer argument. Tests keep it to
    // inspect or steer that one printer.
    static DWORD Add(const char16_t* port, DWORD driver, DWORD portNumber = 0) {
        ZR_USB_PRINTER p{};
        p.portName = port;
        p.driver = driver;
        p.vendorId = 0x20d3;
        p.productId = 0x3820;
        p.portNumber = portNumber;
        return ZrUsbAddPrinter(&p);
    }

    // Opens a port; the handle is closed at the end of the test unless closed before.
    LONG Open(const char16_t* port, HGLOBAL* handle, const char16_t* printer = nullptr, ULONG_PTR mode = 0) {
        // The slots are printer name, port name and mode, in that order. For an open, the second
        // argument of USB_IO_IF is the address of the handle variable; the other operations get
        // the handle itself there.
        USBIO_SLOT block[] = {reinterpret_cast<USBIO_SLOT>(printer), reinterpret_cast<USBIO_SLOT>(port), mode};
        *handle = nullptr;
        LONG r = USB_IO_IF(USBIO_OPEN, reinterpret_cast<ULONG_PTR>(handle), block);
        if (r == USBIO_OK) open_.push_back(*handle);
        return r;
    }
    HGLOBAL OpenOk(const char16_t* port, const char16_t* printer = nullptr) {
        HGLOBAL h = nullptr;
        // This is an EXPECT because a fatal assertion cannot be used in a function that returns a
        // value. After a failed open the test goes on with a null handle.
        EXPECT_EQ(Open(port, &h, printer), USBIO_OK) << zr::test::Utf8(port);
        return h;
    }
    LONG Close(HGLOBAL h) {
        // The handle is forgotten whatever the close returns, so TearDown does not close it a
        // second time.
        std::erase(open_, h);
        return USB_IO_IF(USBIO_CLOSE, reinterpret_cast<ULONG_PTR>(h), nullptr);
    }

    static LONG Call(DWORD op, HGLOBAL h, std::vector<USBIO_SLOT> block) {
        // An empty block is passed as a null pointer, which is how tests call an operation without
        // arguments. The vector dies with this call, but the memory its slots point to belongs to
        // the caller.
        return USB_IO_IF(op, reinterpret_cast<ULONG_PTR>(h), block.empty() ? nullptr : block.data());
    }
    template <typename T>
    static USBIO_SLOT Slot(T* p) {
        return reinterpret_cast<USBIO_SLOT>(p);
    }

    static LONG Write(HGLOBAL h, const Bytes& data, DWORD* written = nullptr, DWORD timeout = 0) {
        // Starting from 0 gives the caller a defined count even if the operation fails before it
        // stores one.
        DWORD n = 0;
        LONG r = Call(USBIO_WRITE, h, {Slot(data.data()), data.size(), Slot(&n), timeout});
        if (written) *written = n;
        return r;
    }

    // A movable block holding data, for asynchronous writes.
    static HGLOBAL Global(const Bytes& data) {
        // The caller owns the block and frees it, in these tests after the asynchronous write has
        // ended.
        HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, data.size());
        std::copy(data.begin(), data.end(), static_cast<BYTE*>(GlobalLock(g)));
        GlobalUnlock(g);
        return g;
    }

    // Holds the printer's writes and starts an asynchronous write of n bytes of g from offset;
    // call it under ASSERT_NO_FATAL_FAILURE.
    static void StartHeldWrite(DWORD printer, HGLOBAL h, HGLOBAL g, DWORD offset, DWORD n) {
        // The hold comes before the start; otherwise the write could finish before the test looks
        // at it. It stays in force until the test calls ZrUsbHoldWrites with FALSE.
        ZrUsbHoldWrites(printer, TRUE);
        ASSERT_EQ(Call(USBIO_ASYNC_WRITE, h, {Slot(g), offset, n, 0}), USBIO_OK);
    }

    // Polls operation 6 until the write has finished; a write still running after a minute of
    // real time fails the test instead of hanging it.
    static LONG WaitAsync(HGLOBAL h, DWORD* written) {
        auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        for (;;) {
            DWORD finished = 0;
            LONG r = Call(USBIO_ASYNC_STATE, h, {Slot(&finished), Slot(written)});
            // An error also ends the polling, because finished may stay 0 then, for instance when
            // the handle has no asynchronous write.
            if (finished || r != USBIO_OK) return r;
            if (std::chrono::steady_clock::now() > give_up) {
                ADD_FAILURE() << "asynchronous write never finished";
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    static Bytes Received(DWORD printer, DWORD pipe = 0) {
        // The first call, without a buffer, yields the number of bytes and the second copies them.
        // No write should be in progress between the two.
        Bytes b(ZrUsbWritten(printer, pipe, nullptr, 0));
        ZrUsbWritten(printer, pipe, b.data(), static_cast<DWORD>(b.size()));
        return b;
    }
    static std::vector<DWORD> Chunks(DWORD printer, DWORD pipe = 0) {
        std::vector<DWORD> sizes;
        for (DWORD i = 0; i < ZrUsbWriteCount(printer, pipe); ++i) sizes.push_back(ZrUsbWriteSize(printer, pipe, i));
        return sizes;
    }
    static std::vector<DWORD> ControlCodes(DWORD printer) {
        std::vector<DWORD> codes;
        ZR_USB_CONTROL c{};
        // Nothing is skipped, so a position in the result is also the index for ZrUsbControlAt.
        for (DWORD i = 0; ZrUsbControlAt(printer, i, &c); ++i) codes.push_back(c.code);
        return codes;
    }

    // Settings for a printer's driver (the printer's "Printer Driver" value is written too).
    void Settings(const char16_t* printer, std::initializer_list<std::pair<const char16_t*, DWORD>> values) {
        std::u16string driver = u"Z3820 Driver";
        ASSERT_NO_FATAL_FAILURE(SetPrinterDriver(printer, driver));
        HKEY k = nullptr;
        std::u16string key = u"Software\\Qeldata\\" + driver + u"\\ZRUSBACC\\1.0\\Settings";
        // Creating a key that exists opens it and keeps its values. Repeated calls therefore add
        // up, and a test that needs a clean key has to delete it first.
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        for (auto& [name, value] : values)
            RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(k);
    }

private:
    // Handles opened through Open and not yet given to Close.
    std::vector<HGLOBAL> open_;
};

}  // namespace zr::usbtest
