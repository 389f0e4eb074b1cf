// State of the cache module stand-in, kept outside the module so that it outlives each unload.
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "zr/handles.h"
#include "zr/strings.h"
#include "zr/files.h"
#include "zrmod/ccmtest.h"

namespace {

// Keeps a table of live transforms and a log of the calls made on them, in one process-wide state
// under one lock. A create copies the caller's records if capture is on, enters the transform
// under a new handle, logs the call and may write a cache file; serialising and deleting then look
// the handle up in the table. The setters change how later calls answer, and the query functions
// copy the log out. Test code and module share this state, so a reset in between makes earlier
// handles unknown.
struct Transform {
    DWORD kind = 0;
    BYTE options[ZR_CCM_OPTIONS_SIZE] = {};
    BYTE adjustment[ZR_CCM_ADJUSTMENT_SIZE] = {};
};

// Every field is read and written with lock held. The three call lists grow until ZrCcmForgetCalls
// or ZrCcmReset clears them.
struct CcmState {
    std::mutex lock;
    DWORD loads = 0, releases = 0;
    BOOL createSucceeds = TRUE;
    DWORD deleteResult = 1;
    BOOL capture = FALSE;
    DWORD nextSerial = 1;
    std::map<ULONG_PTR, Transform> live;
    std::vector<ZR_CCM_CREATE_CALL> creates;
    std::vector<ULONG_PTR> deletes;
    std::vector<ZR_CCM_GAMMA_CALL> gammas;
};

// Built on first use, which C++ makes thread-safe, so a call during another file's static
// initialisation also finds it ready.
CcmState& State() {
    static CcmState s;
    return s;
}

// Handles carry a tag in the high bits of their low 32, so a small integer is never taken for
// one, and fit the 32 bits the conversion library's callers keep.
constexpr ULONG_PTR kHandleTag = 0x7CC00000;

// Only the low byte of the sum counts: 0A and 1B add up to 25 hex, so a check byte of the constant
// minus 25 hex makes the block good.
DWORD BlockCheck(const BYTE* options) {
    const BYTE* block = options + ZR_CCM_BLOCK_OFFSET;
    unsigned sum = 0;
    bool any = false;
    for (int i = 0; i < ZR_CCM_BLOCK_SIZE; ++i) {
        sum += block[i];
        // Emptiness is tracked apart from the sum, since a block holding 80 and 80 hex also sums
        // to zero in its low byte without being empty.
        any = any || block[i] != 0;
    }
    // The record is zero behind the block, so the check byte closes the sum of all 228 bytes.
    if (!any) return ZR_CCM_BLOCK_NONE;
    return (sum & 0xFF) == ZR_CCM_CHECK_CONSTANT ? ZR_CCM_BLOCK_GOOD : ZR_CCM_BLOCK_BAD;
}

// Low byte first whatever the host's byte order: 0x7CC00001 becomes 01 00 C0 7C.
void Put32(BYTE* at, DWORD v) {
    for (int i = 0; i < 4; ++i) at[i] = BYTE(v >> (8 * i));
}

// Fills offsets 0 magic, 4 handle, 8 kind, 12 options and 280 adjustment, 296 bytes in all; out
// must have room for them.
void Serialise(ULONG_PTR handle, const Transform& t, BYTE* out) {
    Put32(out, ZR_CCM_TRANSFORM_MAGIC);
    Put32(out + 4, DWORD(handle));
    Put32(out + 8, t.kind);
    std::memcpy(out + 12, t.options, sizeof t.options);
    std::memcpy(out + 12 + sizeof t.options, t.adjustment, sizeof t.adjustment);
}

// The cache file the transform was named: the serialised transform, as the module keeps it for
// the next job.
void WriteCacheFile(const char* ansiName, const BYTE* bytes, DWORD size) {
    WCHAR wide[260] = {};
    // The length of -1 converts the terminator too. A name that does not fit in 260 characters
    // gives 0, and no file is written.
    if (MultiByteToWideChar(CP_ACP, 0, ansiName, -1, wide, 260) <= 0) return;
    // An existing file is replaced. Failure here is not reported: the create still answers its
    // handle.
    HANDLE f = CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(f, bytes, size, &written, nullptr);
    CloseHandle(f);
}

}  // namespace

ZR_CCM_API void ZrCcmForgetCalls(void) {
    CcmState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.creates.clear();
    s.deletes.clear();
    s.gammas.clear();
}

ZR_CCM_API void ZrCcmReset(void) {
    CcmState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.loads = s.releases = 0;
    s.createSucceeds = TRUE;
    s.deleteResult = 1;
    s.capture = FALSE;
    // Numbering starts over, so the next create answers 0x7CC00001 again and a handle kept from
    // before the reset may name a new transform.
    s.nextSerial = 1;
    s.live.clear();
    s.creates.clear();
    s.deletes.clear();
    s.gammas.clear();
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
ZR_CCM_API void ZrCcmSetCapture(BOOL capture) {
    std::lock_guard<std::mutex> hold(State().lock);
    State().capture = capture;
}

ZR_CCM_API DWORD ZrCcmCreateCalls(ZR_CCM_CREATE_CALL* calls, DWORD max) {
    CcmState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    // A null array copies nothing, so a caller can ask for the count alone.
    for (DWORD i = 0; calls && i < max && i < s.creates.size(); ++i) calls[i] = s.creates[i];
    return static_cast<DWORD>(s.creates.size());
}

ZR_CCM_API DWORD ZrCcmDeleteCalls(ULONG_PTR* handles, DWORD max) {
    CcmState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    for (DWORD i = 0; handles && i < max && i < s.deletes.size(); ++i) handles[i] = s.deletes[i];
    return static_cast<DWORD>(s.deletes.size());
}

ZR_CCM_API DWORD ZrCcmGammaCalls(ZR_CCM_GAMMA_CALL* calls, DWORD max) {
    CcmState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    for (DWORD i = 0; calls && i < max && i < s.gammas.size(); ++i) calls[i] = s.gammas[i];
    return static_cast<DWORD>(s.gammas.size());
}

ZR_CCM_API BOOL ZrCcmIsLive(ULONG_PTR handle) {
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

ZR_CCM_API ULONG_PTR ZrCcmCreate(const ULONG_PTR* args) {
    CcmState& s = State();
    // A unique_lock, because the lock is given up before the cache file is written.
    std::unique_lock<std::mutex> hold(s.lock);
    ZR_CCM_CREATE_CALL call{};
    for (int i = 0; i < 5; ++i) call.args[i] = args[i];
    Transform t;
    t.kind = DWORD(args[3]);
    if (s.capture) {
        call.captured = TRUE;
        if (args[0]) std::memcpy(call.options, reinterpret_cast<const void*>(args[0]), ZR_CCM_OPTIONS_SIZE);
        if (args[1]) std::memcpy(call.adjustment, reinterpret_cast<const void*>(args[1]), ZR_CCM_ADJUSTMENT_SIZE);
        if (args[4]) {
            const char* name = reinterpret_cast<const char*>(args[4]);
            // Capped one byte below the buffer; as call starts zeroed, a longer name is cut but
            // still terminated.
            size_t n = strnlen(name, sizeof call.cacheFile - 1);
            std::memcpy(call.cacheFile, name, n);
        }
        call.block = BlockCheck(call.options);
        std::memcpy(t.options, call.options, sizeof t.options);
        std::memcpy(t.adjustment, call.adjustment, sizeof t.adjustment);
    }
    if (s.createSucceeds) {
        // The serial fills the low 20 bits, which the tag leaves clear: serial 1 gives 0x7CC00001.
        // The tag keeps the result nonzero, so 0 can mean failure.
        call.result = kHandleTag | (s.nextSerial++ & 0xFFFFF);
        s.live[call.result] = t;
    }
    // Refused creates are logged as well, with result 0.
    s.creates.push_back(call);
    if (!call.result || !call.captured || !call.cacheFile[0]) return call.result;
    BYTE bytes[ZR_CCM_TRANSFORM_SIZE];
    Serialise(call.result, t, bytes);
    // File work runs without the lock so that other calls need not wait; bytes is a local copy, so
    // a delete in the meantime does no harm.
    hold.unlock();
    WriteCacheFile(call.cacheFile, bytes, sizeof bytes);
    return call.result;
}

ZR_CCM_API DWORD ZrCcmDelete(ULONG_PTR handle) {
    CcmState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    // Logged before the lookup, so deletes of unknown handles and repeated deletes show up too.
    s.deletes.push_back(handle);
    if (!s.live.erase(handle)) return 0;
    // The transform is gone by now, even if the configured answer is 0.
    return s.deleteResult;
}

ZR_CCM_API BOOL ZrCcmSerialise(ULONG_PTR handle, PVOID buffer, LPDWORD size) {
    CcmState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    auto it = s.live.find(handle);
    if (it == s.live.end() || !size) return FALSE;
    if (!buffer) {
        *size = ZR_CCM_TRANSFORM_SIZE;
        return TRUE;
    }
    // A short buffer is left untouched, and so is *size.
    if (*size < ZR_CCM_TRANSFORM_SIZE) return FALSE;
    Serialise(handle, it->second, static_cast<BYTE*>(buffer));
    *size = ZR_CCM_TRANSFORM_SIZE;
    return TRUE;
}

ZR_CCM_API BOOL ZrCcmGamma(PVOID resolution, LPCVOID text, PVOID gamma) {
    CcmState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    ZR_CCM_GAMMA_CALL call{};
    call.withText = text != nullptr;
    if (s.capture) {
        call.captured = TRUE;
        if (resolution) std::memcpy(call.resolution, resolution, sizeof call.resolution);
        if (text) std::memcpy(call.text, text, sizeof call.text);
    }
    // Logged before the check of gamma, so a call refused for a null block is still counted.
    s.gammas.push_back(call);
    if (!gamma) return FALSE;
    // Straight curves: every plane maps a level to itself, so the renderer's thresholds stay as
    // its tables have them. (An all-zero block would push every threshold to 255: no dot.)
    BYTE* out = static_cast<BYTE*>(gamma);
    // Fills 4 * 256 = 1024 bytes, one plane after the other, and the caller's block must hold them
    // all.
    for (int plane = 0; plane < 4; ++plane)
        for (int k = 0; k < 256; ++k) out[plane * 256 + k] = BYTE(k);
    return TRUE;
}
