// Flat-thunk stand-in: connection answers set by tests, and a record of what was asked.
#include "zr/thunk.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace {

// One instance holds both the answer to give and the record of calls; every function below takes
// lock before touching the other fields.
struct ThunkState {
    std::mutex lock;
    BOOL connectResult = TRUE;
    std::vector<ZR_THUNK_CONNECT_CALL> calls;
    DWORD prologs = 0;
    DWORD epilogs = 0;
};

// Built on first use, so it is ready even for calls made during static initialisation.
ThunkState& State() {
    static ThunkState state;
    return state;
}

// Keeps at most 31 characters; the cleared buffer guarantees the terminator, and a null name
// becomes an empty one.
void CopyName(char (&to)[32], LPCSTR from) {
    std::memset(to, 0, sizeof to);
    if (from) std::strncpy(to, from, sizeof to - 1);
}

}  // namespace

ZRAPI BOOL ThunkConnect32(LPVOID pThunkData32, LPCSTR pszThunk16, LPCSTR pszModule16, LPCSTR pszModule32,
                          HINSTANCE hInstance32, DWORD dwReason) {
    ZR_THUNK_CONNECT_CALL call{};
    call.thunkData32 = pThunkData32;
    // The names are copied, so the record stays valid after the caller's strings are gone.
    CopyName(call.thunk16, pszThunk16);
    CopyName(call.module16, pszModule16);
    CopyName(call.module32, pszModule32);
    call.instance = hInstance32;
    call.reason = dwReason;
    ThunkState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    // Recorded before the answer is returned, so refused connections are listed too.
    s.calls.push_back(call);
    return s.connectResult;
}

ZRAPI void K32Thk1632Prolog(void) {
    ThunkState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    ++s.prologs;
}

ZRAPI void K32Thk1632Epilog(void) {
    ThunkState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    ++s.epilogs;
}

ZRAPI void ZrThunkSetConnectResult(BOOL result) {
    ThunkState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.connectResult = result;
}

// Copies up to max records, oldest first, but returns the full count: with 5 recorded and max 3,
// it fills 3 and returns 5. A null array just asks for the count.
ZRAPI DWORD ZrThunkConnectCalls(ZR_THUNK_CONNECT_CALL* calls, DWORD max) {
    ThunkState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    for (DWORD i = 0; calls && i < max && i < s.calls.size(); ++i) calls[i] = s.calls[i];
    return static_cast<DWORD>(s.calls.size());
}

ZRAPI DWORD ZrThunkPrologCount(void) {
    ThunkState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.prologs;
}

ZRAPI DWORD ZrThunkEpilogCount(void) {
    ThunkState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.epilogs;
}

// Restores the starting state, in which connections succeed.
ZRAPI void ZrThunkReset(void) {
    ThunkState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.connectResult = TRUE;
    s.calls.clear();
    s.prologs = 0;
    s.epilogs = 0;
}
