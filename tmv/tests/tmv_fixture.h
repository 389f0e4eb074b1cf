// The density client as the printer interface uses it: loaded by name from a driver folder,
// beside the network extension stand-in, with printers set up in the spooler.
#pragma once

#include <optional>
#include <string>

#include "zr/spooler.h"
#include "zr/testing.h"
#include "zrmod/netext.h"

namespace tmvtest {

// What a printer's PRINTER_INFO_2 tells the roads.
struct PrinterInfo {
    std::u16string server;  // "\\SERVER" for a printer of a print server
    std::u16string share;
    std::u16string port;
    DWORD attributes = 0;
};

using GetDensityA = DWORD (*)(LPCSTR, LPSTR, DWORD);
using GetDensityW = DWORD (*)(LPCWSTR, LPSTR, DWORD);
using GetDensityH = DWORD (*)(HANDLE, LPCWSTR, LPSTR, DWORD);

class TmvTest : public zr::test::RootTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Puts the client (and, unless told otherwise, the extension module of that build file name)
    // into the driver folder and loads the client.
    void LoadClient(const char* extensionFile = "ZRVCWNXT.so");
    void AddPrinter(const std::string& name, const PrinterInfo& info);

public:
    // The monitor's side: the density answer under the port's key, as the monitor stores it.
    static void StoreDensityReply(const std::string& port, const std::string& text);
    static bool PortKeyExists(const std::string& port);
    std::optional<std::string> LastTmvData(const std::string& printer) const;
    static void SetLastTmvData(const std::string& printer, const std::string& text);

protected:

    std::u16string Folder() const { return DriverDir() + u"\\3"; }

    HMODULE client_ = nullptr;
    GetDensityA getA_ = nullptr;
    GetDensityW getW_ = nullptr;
    GetDensityH getH_ = nullptr;
};

}  // namespace tmvtest
