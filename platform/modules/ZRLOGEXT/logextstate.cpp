// State of the job-accounting extension stand-in, kept outside the module so that it outlives
// each unload.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "zrmod/logexttest.h"

namespace {

// Holds the scripted answer and a log of calls, shared under one lock by the test-side functions
// and ZrLogExtRead, which the module's export forwards to. A test sets an answer, lets the module
// be called, and then reads back the logged calls.
struct LogExtState {
    std::mutex lock;
    bool answer = false;
    DWORD id = 0;
    std::string user;
    std::vector<ZR_LOGEXT_CALL> calls;
};

LogExtState& State() {
    static LogExtState s;
    return s;
}

// The record keeps 83 characters of the user and a terminator behind the 4-byte id.
constexpr size_t kUserMax = ZR_JOB_ACCOUNT_RECORD_SIZE - 4 - 1;

}  // namespace

ZR_LOGEXT_API void ZrLogExtReset(void) {
    std::lock_guard<std::mutex> hold(State().lock);
    State().answer = false;
    State().id = 0;
    State().user.clear();
    State().calls.clear();
}

ZR_LOGEXT_API void ZrLogExtForgetCalls(void) {
    std::lock_guard<std::mutex> hold(State().lock);
    State().calls.clear();
}

ZR_LOGEXT_API void ZrLogExtAnswer(DWORD accountId, LPCSTR user) {
    std::lock_guard<std::mutex> hold(State().lock);
    State().answer = true;
    State().id = accountId;
    // strnlen stops at 83 characters, which ZrLogExtRead relies on: 4 + 83 + 1 fills the 88-byte
    // record exactly.
    State().user = user ? std::string(user, strnlen(user, kUserMax)) : std::string();
}

ZR_LOGEXT_API void ZrLogExtAnswerNone(void) {
    std::lock_guard<std::mutex> hold(State().lock);
    State().answer = false;
}

ZR_LOGEXT_API DWORD ZrLogExtCalls(ZR_LOGEXT_CALL* calls, DWORD max) {
    std::lock_guard<std::mutex> hold(State().lock);
    // Copies at most max calls but returns the full number, so null and 0 just count them.
    for (DWORD i = 0; calls && i < max && i < State().calls.size(); ++i) calls[i] = State().calls[i];
    return DWORD(State().calls.size());
}

ZR_LOGEXT_API DWORD ZrLogExtRead(LPCSTR printer, DWORD second, BYTE* record) {
    LogExtState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    ZR_LOGEXT_CALL call{};
    if (printer) std::memcpy(call.printer, printer, strnlen(printer, sizeof call.printer - 1));
    call.second = second;
    // Logged before the answer is checked, so calls answered with 0 count too.
    s.calls.push_back(call);
    if (!s.answer || !record) return 0;
    // Lowest byte first: 0x01020304 is stored as 4, 3, 2, 1.
    for (int i = 0; i < 4; ++i) record[i] = BYTE(s.id >> (8 * i));
    std::memcpy(record + 4, s.user.data(), s.user.size());
    record[4 + s.user.size()] = 0;
    return 1;
}
