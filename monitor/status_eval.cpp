// Turning a status reply into the port's status code, online flag and the shared code list.
#include <vector>

#include "pjl_status.h"
#include "zrclb.h"

namespace {

// Codes that a printer reports as the record's code while the CODE2 line tells what really
// happens, even when it is offline.
constexpr DWORD kSecondCodeWins[] = {30114, 30993, 40978, 40988, 40994};

bool SecondCodeWins(const StatusRecord* r) {
    if (r->dwOnline == 1 || r->dwStatusCode < 20000) return true;
    for (DWORD c : kSecondCodeWins)
        if (r->dwStatusCode == c) return true;
    return false;
}

// The code a record stands for; `list` gets the sub-records that go to the shared code list.
DWORD RecordCode(const StatusRecord* r, const StatusSubRecord*& list) {
    const StatusSubRecord* first = r->pFirstSub;
    if (!first) return r->dwStatusCode;
    if (first->dwIndex == 2) {
        list = first->pNext;
        return SecondCodeWins(r) ? first->dwStatusCode : r->dwStatusCode;
    }
    list = first;
    return r->dwStatusCode;
}

}  // namespace

BOOL EvaluateStatusReply(MonitorPort* port, const BYTE* data, DWORD length, DWORD* code, DWORD* online) {
    DWORD kind = 2;
    StatusRecord* first = nullptr;
    DWORD count = 0;
    if (!GetStatusCodeFromReadData(&kind, data, length, &first, &count, nullptr)) return FALSE;
    DWORD last = 0, beforeLast = 0, lastOnline = 0, records = 0;
    bool haveList = false;
    const StatusSubRecord* list = nullptr;
    for (const StatusRecord* r = first; r; r = r->pNext) {
        const StatusSubRecord* subs = nullptr;
        DWORD c = RecordCode(r, subs);
        if (r->pFirstSub) {
            haveList = true;
            list = subs;
        }
        beforeLast = last;
        last = c;
        lastOnline = r->dwOnline;
        ++records;
    }
    if (haveList && port->pShared) {
        std::vector<DWORD> codes;
        for (const StatusSubRecord* s = list; s; s = s->pNext) codes.push_back(s->dwStatusCode);
        SetSharedCodeList(port, codes.data(), static_cast<DWORD>(codes.size()));
    }
    StatusBufferFree(first);
    if (records >= 2 && last != beforeLast) port->dwLastStatusCode = beforeLast;
    *code = last;
    *online = lastOnline;
    SetSharedStatus(port, last, lastOnline);
    return TRUE;
}

void ProcessStatusData(MonitorPort* port, const BYTE* data, DWORD length) {
    if (!data || length == 0) return;
    DWORD code = 0;
    if (!EvaluateStatusReply(port, data, length, &code, &port->dwOnline)) return;
    if (code == port->dwLastStatusCode) return;
    port->dwLastStatusCode = code;
    if (port->dwChannelMode == CHANNEL_MODE_JOB) g_MonitorHooks.StatusReaction(port, code);
}
