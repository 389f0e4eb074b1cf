// Terminal services: the scripted sessions, the console session and the messages sent to them.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "zr/error.h"
#include "zr/testuser.h"
#include "zr/wts.h"
#include "zr/user.h"

namespace {

// Keeps one process-wide record of scripted sessions, the console id and the messages sent, and
// answers session queries from it. ZrWtsSetSessions fills the record, and the calls below read or
// change it under a single mutex. Query results are copied into malloc'ed blocks, so they stay
// valid after the sessions are replaced and must go back through ZrWtsFreeMemory. Sending a
// message needs an active session; it stores the message, works out an answer and then records the
// call.
constexpr DWORD kNoConsole = 0xFFFFFFFFu;

struct WtsState {
    std::mutex lock;
    std::vector<ZrWtsSession> sessions;
    DWORD console = kNoConsole;
    std::vector<ZrWtsMessage> messages;
};
WtsState& S() {
    // Allocated once and not deleted, so the state can still be used while other static objects
    // are being destroyed at exit.
    static auto* s = new WtsState;
    return *s;
}

// The caller must hold the lock and keep it while using the result, which points into the vector
// that ZrWtsSetSessions replaces. With duplicate ids the first one wins.
const ZrWtsSession* FindSession(DWORD id) {
    for (const ZrWtsSession& s : S().sessions)
        if (s.id == id) return &s;
    return nullptr;
}

// A text of length bytes (UTF-16) that may lack its terminator.
std::u16string TextOf(LPCWSTR text, DWORD bytes) {
    if (!text) return {};
    // The length is in bytes, so an odd last byte is dropped: 7 bytes give 3 units. The cut at the
    // first NUL below then removes a terminator that was counted in.
    std::u16string s(text, bytes / sizeof(WCHAR));
    size_t end = s.find(u'\0');
    return end == std::u16string::npos ? s : s.substr(0, end);
}

// The reported byte count includes the terminator: "abc" gives 8. When allocation fails, the
// result is null and the count is left untouched.
LPWSTR CopyText(const std::u16string& text, DWORD* bytes) {
    auto* out = static_cast<LPWSTR>(std::malloc((text.size() + 1) * sizeof(WCHAR)));
    if (!out) return nullptr;
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
    if (bytes) *bytes = static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR));
    return out;
}

}  // namespace

void ZrWtsSetSessions(const std::vector<ZrWtsSession>& sessions, DWORD console) {
    std::lock_guard<std::mutex> g(S().lock);
    // The console id is stored without being looked up in the list, and messages already sent are
    // kept; only ZrWtsReset drops them.
    S().sessions = sessions;
    S().console = console;
}

ZRAPI void ZrWtsReset(void) {
    std::lock_guard<std::mutex> g(S().lock);
    S().sessions.clear();
    S().console = kNoConsole;
    S().messages.clear();
}

std::vector<ZrWtsMessage> ZrWtsMessages() {
    std::lock_guard<std::mutex> g(S().lock);
    return S().messages;
}

ZRAPI DWORD ZrWtsGetActiveConsoleSessionId(void) {
    std::lock_guard<std::mutex> g(S().lock);
    return S().console;
}

ZRAPI BOOL ZrWtsEnumerateSessionsW(HANDLE, DWORD Reserved, DWORD Version, PWTS_SESSION_INFOW* ppSessionInfo,
                                   DWORD* pCount) {
    if (Reserved != 0 || Version != 1 || !ppSessionInfo || !pCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(S().lock);
    // One block: the records, then their station names.
    size_t bytes = S().sessions.size() * sizeof(WTS_SESSION_INFOW);
    // Each name needs its own terminator: stations "Console" and "RDP" add (8 + 4) * 2 = 24 bytes
    // to the two records.
    for (const ZrWtsSession& s : S().sessions) bytes += (s.station.size() + 1) * sizeof(WCHAR);
    // malloc(0) may return null, which would look like a lack of memory; asking for one byte lets
    // an empty list succeed with a count of 0.
    auto* block = static_cast<BYTE*>(std::malloc(bytes ? bytes : 1));
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    auto* info = reinterpret_cast<WTS_SESSION_INFOW*>(block);
    // The records come first so that they get malloc's alignment. The names follow, and since each
    // record points into this same block, one free releases everything.
    auto* text = reinterpret_cast<WCHAR*>(block + S().sessions.size() * sizeof(WTS_SESSION_INFOW));
    for (size_t i = 0; i < S().sessions.size(); ++i) {
        const ZrWtsSession& s = S().sessions[i];
        info[i] = {s.id, text, s.state};
        text = std::copy(s.station.begin(), s.station.end(), text);
        *text++ = 0;
    }
    *ppSessionInfo = info;
    *pCount = static_cast<DWORD>(S().sessions.size());
    return TRUE;
}

ZRAPI BOOL ZrWtsQuerySessionInformationW(HANDLE, DWORD SessionId, WTS_INFO_CLASS WTSInfoClass, LPWSTR* ppBuffer,
                                         DWORD* pBytesReturned) {
    if (!ppBuffer || !pBytesReturned) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *ppBuffer = nullptr;
    *pBytesReturned = 0;
    // Held until return, because s and the helper below read the session in place.
    std::lock_guard<std::mutex> g(S().lock);
    const ZrWtsSession* s = FindSession(SessionId);
    if (!s) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // Copies a fixed-size field and sets both outputs only once the allocation has succeeded;
    // until then they stay null and 0.
    auto value = [&](const void* data, DWORD size) {
        auto* out = static_cast<BYTE*>(std::malloc(size));
        if (!out) return FALSE;
        std::memcpy(out, data, size);
        *ppBuffer = reinterpret_cast<LPWSTR>(out);
        *pBytesReturned = size;
        return TRUE;
    };
    switch (WTSInfoClass) {
        case WTSSessionId: return value(&s->id, sizeof s->id);
        case WTSConnectState: return value(&s->state, sizeof s->state);
        case WTSUserName: return (*ppBuffer = CopyText(s->user, pBytesReturned)) != nullptr;
        case WTSDomainName: return (*ppBuffer = CopyText(s->domain, pBytesReturned)) != nullptr;
        case WTSWinStationName: return (*ppBuffer = CopyText(s->station, pBytesReturned)) != nullptr;
        default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    }
}

ZRAPI BOOL ZrWtsSendMessageW(HANDLE, DWORD SessionId, LPWSTR pTitle, DWORD TitleLength, LPWSTR pMessage,
                             DWORD MessageLength, DWORD Style, DWORD Timeout, DWORD* pResponse, BOOL bWait) {
    ZrWtsMessage m{SessionId, TextOf(pTitle, TitleLength), TextOf(pMessage, MessageLength), Style, Timeout, bWait};
    {
        // The lock covers only the lookup and the append, so the answer and the call record below
        // are made without holding it.
        std::lock_guard<std::mutex> g(S().lock);
        const ZrWtsSession* s = FindSession(SessionId);
        // A session in another state is refused like an unknown one, and nothing is stored for it.
        if (!s || s->state != WTSActive) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return FALSE;
        }
        S().messages.push_back(m);
    }
    // Without waiting the call returns at once; waiting, the session's user answers the box.
    DWORD answer = bWait ? static_cast<DWORD>(ZrMessageBoxAnswer(Style)) : IDASYNC;
    if (pResponse) *pResponse = answer;
    ZrUserCall c;
    c.function = "WTSSendMessageW";
    c.text = m.text;
    c.caption = m.title;
    c.flags = Style;
    c.data = SessionId;
    c.result = static_cast<INT_PTR>(answer);
    ZrRecordUserCall(c);
    return TRUE;
}

ZRAPI void ZrWtsFreeMemory(PVOID pMemory) { std::free(pMemory); }
