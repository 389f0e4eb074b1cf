// The stand-in's scripted answers and recorded calls, kept outside the module.
#include <map>
#include <mutex>

#include "zrmod/netext.h"

namespace zrnetext {

namespace {
// Guards the three variables below, since the tests and the module's callers may run on different
// threads.
std::mutex gLock;
std::map<std::string, PrinterScript> gScripts;
std::vector<Call> gCalls;
int gLoads = 0;
}  // namespace

void Reset() {
    std::lock_guard<std::mutex> lock(gLock);
    gScripts.clear();
    gCalls.clear();
    gLoads = 0;
}

void Script(const std::string& printer, const PrinterScript& script) {
    std::lock_guard<std::mutex> lock(gLock);
    gScripts[printer] = script;
}

std::vector<Call> Calls() {
    std::lock_guard<std::mutex> lock(gLock);
    // The copy is made before the lock is released, so the caller may walk it while Record goes
    // on.
    return gCalls;
}

int Loads() {
    std::lock_guard<std::mutex> lock(gLock);
    return gLoads;
}

// Copies the answer out, so a later Script or Reset does not change it; for an unknown printer
// script stays as it was.
bool Find(const std::string& printer, PrinterScript& script) {
    std::lock_guard<std::mutex> lock(gLock);
    auto it = gScripts.find(printer);
    if (it == gScripts.end()) return false;
    script = it->second;
    return true;
}

void Record(const Call& call) {
    std::lock_guard<std::mutex> lock(gLock);
    gCalls.push_back(call);
}

void CountLoad() {
    std::lock_guard<std::mutex> lock(gLock);
    ++gLoads;
}

}  // namespace zrnetext
