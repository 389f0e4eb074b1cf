// The spooler calls the density client makes that the platform's spooler does not carry yet
// (printer information level 2, job enumeration): served by the test program itself, which
// exports them to the client library it loads.
#pragma once

#include <string>

#include "zrwin.h"

namespace tmvtest {

struct PrinterInfo {
    std::u16string server;  // "\\SERVER" for a printer of a print server
    std::u16string share;
    std::u16string port;
    DWORD attributes = 0;
};

void ResetFakeSpooler();
void SetPrinterInfo(const std::u16string& printer, const PrinterInfo& info);
void AddJob(const std::u16string& printer, DWORD jobId, DWORD status);

}  // namespace tmvtest
