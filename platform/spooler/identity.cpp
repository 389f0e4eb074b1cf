// The spooler's identity switch for code running on its threads on a client's behalf: a thread
// is the client until it reverts to the spooler itself, and the client again when it
// impersonates with the token the revert gave.
#include <mutex>
#include <set>

#include "spooler_internal.h"
#include "zr/error.h"
#include "zr/files.h"
#include "zr/handles.h"

namespace {

std::mutex gLock;
std::vector<std::string> gCalls;
std::set<HANDLE> gTokens;  // client tokens handed out and not yet taken back
bool gFailRevert = false;
thread_local bool tSelf = false;

BOOL CloseToken(void* object) {
    (void)object;
    return TRUE;
}

DWORD TokenKind() {
    static DWORD kind = ZrRegisterHandleKind("client token", CloseToken);
    return kind;
}

}  // namespace

namespace zr::spooler {

void ResetIdentity() {
    std::lock_guard<std::mutex> hold(gLock);
    gCalls.clear();
    gFailRevert = false;
}

}  // namespace zr::spooler

ZRAPI HANDLE ZrSpoolerRevertToPrinterSelf(void) {
    std::lock_guard<std::mutex> hold(gLock);
    HANDLE token = gFailRevert ? nullptr : ZrNewHandle(TokenKind(), nullptr);
    if (!token) {
        gCalls.push_back("RevertToPrinterSelf -> null");
        SetLastError(ERROR_NO_TOKEN);
        return nullptr;
    }
    gTokens.insert(token);
    tSelf = true;
    gCalls.push_back("RevertToPrinterSelf -> token");
    return token;
}

ZRAPI BOOL ZrSpoolerImpersonatePrinterClient(HANDLE hToken) {
    std::lock_guard<std::mutex> hold(gLock);
    const bool known = hToken && gTokens.erase(hToken) != 0;
    std::string line = std::string("ImpersonatePrinterClient") + (known ? " token" : hToken ? " unknown" : " null");
    if (!known) {
        gCalls.push_back(line + " -> 0");
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    CloseHandle(hToken);
    tSelf = false;
    gCalls.push_back(line + " -> 1");
    return TRUE;
}

ZRAPI void ZrSpoolerFailRevert(BOOL fail) {
    std::lock_guard<std::mutex> hold(gLock);
    gFailRevert = fail != FALSE;
}

ZRAPI BOOL ZrSpoolerThreadIsSelf(void) { return tSelf ? TRUE : FALSE; }

std::vector<std::string> ZrSpoolerIdentityCalls() {
    std::lock_guard<std::mutex> hold(gLock);
    return gCalls;
}
