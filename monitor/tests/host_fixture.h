// A language monitor driven by the spooler's language-monitor host over the simulated printer,
// in a fresh root with a fast clock.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zr/lmhost.h"
#include "zr/testing.h"
#include "zr/testuser.h"
#include "zr/modules.h"
#include "zrdva_sim.h"

namespace montest {

// Holds what the host-driven monitor tests share. Sim reaches a device-access library's test
// controls by name, and HostTest loads a monitor, pushes jobs through the spooler host and
// condenses the host's records for comparison. Load must come before Write, RunJob and the sim
// calls, because host_ and the module handle are null until then. RunJob expects a port handle
// that the test has already opened. TearDown unloads the host, and Sim releases its library later,
// when the fixture is destroyed.
constexpr char kUel[] = "\x1b%-12345X";

// Builds 97 bytes that tests can compare one for one. The first PJL line ends in a bare line feed
// and the other two in carriage return and line feed, so the line ends must not be made uniform.
inline std::string MakerStatusEnable() {
    return std::string(kUel) + "@PJL USTATUS QELDEVICE=ON\n@PJL INFO QELSTATUS\r\n@PJL DINQUIRE QELXFERADJUSTTMV\r\n" +
           kUel;
}

// The test controls of one device-access stand-in, reached by name: each monitor is bound to its
// own library (ZRDVA012 for the NT build, ZRDVA011 for the 9x build), each with its own printers.
struct Sim {
    // Owns one reference to the library, which the destructor gives back. Pass a Sim by reference,
    // since a copy would release the same reference again.
    HMODULE m = nullptr;
    // Gives up the earlier library before loading the next. If loading fails, m is null and the
    // first Get reports a test failure.
    void Bind(const char16_t* module) {
        if (m) FreeLibrary(m);
        m = LoadLibraryW(module);
    }
    ~Sim() {
        if (m) FreeLibrary(m);
    }
    template <typename F>
    F Get(const char* name) const {
        FARPROC p = m ? GetProcAddress(m, name) : nullptr;
        EXPECT_NE(p, nullptr) << name;
        // Nothing checks F against the export, so the signature written at each use must match the
        // library's own.
        return reinterpret_cast<F>(reinterpret_cast<void*>(p));
    }
    std::string Received(const char* port) const {
        // The first call, with no buffer, only asks for the size; the second fills a string of
        // that length.
        auto f = Get<DWORD (*)(const char*, BYTE*, DWORD)>("ZrDvaSim_Received");
        std::string s(f(port, nullptr, 0), '\0');
        f(port, reinterpret_cast<BYTE*>(s.data()), static_cast<DWORD>(s.size()));
        return s;
    }
    void Reset() const { Get<void (*)()>("ZrDvaSim_Reset")(); }
    void SetFaults(const char* port, const ZrDvaFaults& f) const {
        Get<void (*)(const char*, const ZrDvaFaults*)>("ZrDvaSim_SetFaults")(port, &f);
    }
    DWORD LastOpenMode() const { return Get<DWORD (*)()>("ZrDvaSim_LastOpenMode")(); }
    DWORD CallCount(DWORD op) const { return Get<DWORD (*)(DWORD)>("ZrDvaSim_CallCount")(op); }
    DWORD LiveBuffers() const { return Get<DWORD (*)()>("ZrDvaSim_LiveBuffers")(); }
    DWORD OpenDevices() const { return Get<DWORD (*)()>("ZrDvaSim_OpenDevices")(); }
    DWORD Resets(const char* port) const { return Get<DWORD (*)(const char*)>("ZrDvaSim_Resets")(port); }
    void ClearReceived(const char* port) const { Get<void (*)(const char*)>("ZrDvaSim_ClearReceived")(port); }
    void SetStatus(const char* port, DWORD code, const char* display, std::vector<DWORD> warnings = {}) const {
        // With no warnings the count is 0, and data() may then be null.
        Get<void (*)(const char*, DWORD, const char*, BOOL, const DWORD*, DWORD)>("ZrDvaSim_SetStatus")(
            port, code, display, TRUE, warnings.data(), static_cast<DWORD>(warnings.size()));
    }
    void SetStatusByte(const char* port, BYTE status) const {
        Get<void (*)(const char*, BYTE)>("ZrDvaSim_SetStatusByte")(port, status);
    }
    DWORD StatusReports(const char* port) const {
        return Get<DWORD (*)(const char*)>("ZrDvaSim_StatusReports")(port);
    }
};

inline unsigned long long Fnv(const std::string& s) {
    unsigned long long h = 1469598103934665603ull;
    // Bytes are taken as unsigned, so values from 0x80 up are not sign-extended. The product is
    // meant to wrap at 64 bits, and an empty string gives the start value.
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

// Makes repeatable job data: the same seed gives the same bytes, and a shorter job is a prefix of
// a longer one. Each byte comes from bits 16 to 23, because the low bits of such a generator
// repeat quickly. Seed 0 starts x at 1, steps it to 1103527590 and yields 0xC6 first.
inline std::string JobBytes(size_t n, unsigned seed) {
    std::string s(n, '\0');
    unsigned x = seed * 2654435761u + 1;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return s;
}

class HostTest : public zr::test::RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        ZrLmHostReset();
        ZrClearUser();
        ZrSetClockSpeed(100);
    }
    void TearDown() override {
        // host_ is still null when a test never called Load or when loading failed.
        if (host_) ZrLmHostUnload(host_);
        ZrSetClockSpeed(1);
        RootTest::TearDown();
    }
    void AddPrinter(const char16_t* printer, const char16_t* port, bool fullAccess = true) {
        ASSERT_TRUE(ZrLmHostAddPrinter(printer, port, fullAccess));
    }
    BOOL Write(HANDLE port, const std::string& data, DWORD chunk, DWORD* written = nullptr) {
        // The count goes through a local, so callers may leave out written.
        DWORD w = 0;
        BOOL ok = ZrLmHostWrite(host_, port, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()),
                                chunk, &w);
        if (written) *written = w;
        return ok;
    }
    // Runs a whole job of data in pieces of chunk bytes on an open port.
    void RunJob(HANDLE port, DWORD jobId, const std::string& data, DWORD chunk) {
        ZrLmHostAddJob(u"Z3820", jobId, JOB_STATUS_PRINTING);
        // A failed ASSERT leaves only RunJob, not the test that called it, so the caller carries
        // on with its next statement.
        ASSERT_TRUE(ZrLmHostStartDoc(host_, port, u"Z3820", jobId, 1, u"Report", 0, 0));
        DWORD written = 0;
        EXPECT_TRUE(Write(port, data, chunk, &written));
        EXPECT_EQ(written, data.size());
        EXPECT_TRUE(ZrLmHostEndDoc(host_, port));
    }
    // Lists the printer status values in order and folds direct repeats: A, A, B, A becomes A, B,
    // A. Records with other commands are skipped and do not break a run. Refused calls count as
    // well, because succeeded is not looked at.
    static std::vector<DWORD> StatusBits() {
        std::vector<DWORD> bits;
        for (const auto& r : ZrLmHostSetPrinters())
            if (r.command == PRINTER_CONTROL_SET_STATUS && (bits.empty() || bits.back() != r.status))
                bits.push_back(r.status);
        return bits;
    }
    static size_t CountSetJob(DWORD command) {
        size_t n = 0;
        // Adds 1 for each match, including requests the host refused, since those are recorded
        // too.
        for (const auto& r : ZrLmHostSetJobs()) n += r.command == command;
        return n;
    }
    // Loads a monitor deliverable and binds the controls of its device-access library.
    void Load(const char16_t* monitor, const char16_t* deviceAccess, BOOL win9x) {
        // Reset is looked up in the bound module, so Bind has to come first. Both precede the
        // monitor's load, so whatever the monitor does while loading starts from a cleared
        // simulator.
        sim.Bind(deviceAccess);
        sim.Reset();
        host_ = ZrLmHostLoad(monitor, win9x);
        ASSERT_NE(host_, nullptr);
    }
    ZrLmHost* host_ = nullptr;
    Sim sim;
};

}  // namespace montest
