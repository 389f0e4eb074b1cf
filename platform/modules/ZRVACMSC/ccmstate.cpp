// State of the cache module stand-in, kept outside the module so that it outlives each unload.
#include <mutex>
#include <set>
#include <vector>

#include "zrmod/ccmtest.h"

namespace {

struct CcmState {
    std::mutex lock;
    DWORD loads = 0, releases = 0;
    BOOL createSucceeds = TRUE;
    DWORD deleteResult = 1;
    DWORD nextSerial = 1;
    std::set<DWORD> live;
    std::vector<ZR_CCM_CREATE_CALL> creates;
    std::vector<DWORD> deletes;
};

CcmState& State() {
    static CcmState s;
    return s;
}

// Handles carry a tag in the high word, so a small integer is never taken for one.
constexpr DWORD kHandleTag = 0x7CC00000;

}  // namespace

ZR_CCM_API void ZrCcmReset(void) {
    CcmState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.loads = s.releases = 0;
    s.createSucceeds = TRUE;
    s.deleteResult = 1;
    s.nextSerial = 1;
    s.live.clear();
    s.creates.clear();
    s.deletes.clear();
}

ZR_CCM_API DWORD ZrCcmLoads(void) {
    std::lock_guard<std::mutex> hold(State().lock);
    return State().loads;
}
ZR_CCM_API DWORD ZrCcmReleases(void) {
    std::lock_guard<std::mutex> hold(State().lock);
    return State().releases;
}
ZR_CCM_API void ZrCcmSetCreateSucceeds(BOOL succeeds) {
    std::lock_guard<std::mutex> hold(State().lock);
    State().createSucceeds = succeeds;
}
ZR_CCM_API void ZrCcmSetDeleteResult(DWORD result) {
    std::lock_guard<std::mutex> hold(State().lock);
    State().deleteResult = result;
}

ZR_CCM_API DWORD ZrCcmCreateCalls(ZR_CCM_CREATE_CALL* calls, DWORD max) {
    CcmState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    for (DWORD i = 0; calls && i < max && i < s.creates.size(); ++i) calls[i] = s.creates[i];
    return static_cast<DWORD>(s.creates.size());
}

ZR_CCM_API DWORD ZrCcmDeleteCalls(DWORD* handles, DWORD max) {
    CcmState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    for (DWORD i = 0; handles && i < max && i < s.deletes.size(); ++i) handles[i] = s.deletes[i];
    return static_cast<DWORD>(s.deletes.size());
}

ZR_CCM_API BOOL ZrCcmIsLive(DWORD handle) {
    CcmState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.live.count(handle) ? TRUE : FALSE;
}

ZR_CCM_API void ZrCcmNoteLoad(void) {
    std::lock_guard<std::mutex> hold(State().lock);
    ++State().loads;
}
ZR_CCM_API void ZrCcmNoteRelease(void) {
    std::lock_guard<std::mutex> hold(State().lock);
    ++State().releases;
}

ZR_CCM_API DWORD ZrCcmCreate(const DWORD* args) {
    CcmState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    ZR_CCM_CREATE_CALL call{};
    for (int i = 0; i < 5; ++i) call.args[i] = args[i];
    if (s.createSucceeds) {
        call.result = kHandleTag | (s.nextSerial++ & 0xFFFFF);
        s.live.insert(call.result);
    }
    s.creates.push_back(call);
    return call.result;
}

ZR_CCM_API DWORD ZrCcmDelete(DWORD handle) {
    CcmState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.deletes.push_back(handle);
    if (!s.live.erase(handle)) return 0;
    return s.deleteResult;
}
