// Test side of the network extension stand-in ZRVCWNXT: what it answers for each printer and
// what it was asked. The state lives in the library zrnetextstate, which tests link, so that it
// outlasts the module, which its callers load and free for every query.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#define ZRNETEXT_API __attribute__((visibility("default")))

namespace zrnetext {

struct PrinterScript {
    bool network = false;      // GetIPAddress answers the address (else FALSE)
    std::string address;       // as given back, cut to the caller's buffer
    int readAnswer = 1;        // what ReadPrinterOptionItemFlag32 returns
    bool writesValue = true;   // whether that call stores `value` under the address key first
    std::string value;         // "Value" (REG_SZ) of the address key
};

struct Call {
    std::string function;  // "GetIPAddress" or "ReadPrinterOptionItemFlag32"
    std::string printer;
    uint32_t size = 0;     // GetIPAddress: the address buffer's size
    uintptr_t reserved[3] = {0, 0, 0};
    uint32_t flags = 0;
    std::string item;
};

ZRNETEXT_API void Reset();
ZRNETEXT_API void Script(const std::string& printer, const PrinterScript& script);
ZRNETEXT_API std::vector<Call> Calls();
ZRNETEXT_API int Loads();  // how often the module was attached to the process

// The module's side.
ZRNETEXT_API bool Find(const std::string& printer, PrinterScript& script);
ZRNETEXT_API void Record(const Call& call);
ZRNETEXT_API void CountLoad();

}  // namespace zrnetext
