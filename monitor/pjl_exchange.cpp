// Sending PJL to the printer and reading its replies on the back channel.
#include <cstring>

#include "device_access.h"
#include "pjl_status.h"

namespace {

constexpr char kUel[] = "\x1b%-12345X";
// The escape character and the eight characters after it, without the terminator.
constexpr DWORD kUelLength = 9;
constexpr DWORD kWriteTimeoutMs = 3000;
constexpr DWORD kCompleteLimitMs = 10000;
constexpr DWORD kCompletePauseMs = 200;
constexpr DWORD kReplyLimitMs = 5000;

bool DeviceOpen(const MonitorPort* port) { return port->hDevice != 0 && (port->dwFlags & PORT_DEVICE_OPEN); }

LONG ReadOnce(MonitorPort* port, BYTE* buffer, DWORD size, DWORD* length) { return DevRead(port, buffer, size, length); }

// Appends the status-enable request of one form.
DWORD BuildStatusEnable(char* out, bool standard) {
    // The parts are joined without terminators, so the caller must use the returned length. The
    // longer, non-standard form takes 9 + 13 + 13 + 21 + 32 + 9 = 97 bytes and fits the 256 of
    // SendStatusEnable.
    const char* parts[] = {
        kUel,
        "@PJL USTATUS ",
        standard ? "DEVICE=ON\n" : "QELDEVICE=ON\n",
        standard ? "@PJL INFO STATUS\r\n" : "@PJL INFO QELSTATUS\r\n",
        "@PJL DINQUIRE QELXFERADJUSTTMV\r\n",
        kUel,
    };
    DWORD n = 0;
    for (const char* p : parts) {
        std::memcpy(out + n, p, std::strlen(p));
        n += static_cast<DWORD>(std::strlen(p));
    }
    return n;
}

}  // namespace

BOOL SendPjl(MonitorPort* port, const void* bytes, DWORD length) {
    if (!DeviceOpen(port)) return FALSE;
    DWORD written = 0;
    // A short write counts as a failure, since a cut PJL command is of no use to the printer.
    return DevWrite(port, bytes, length, &written, kWriteTimeoutMs) == DEVIO_OK && written == length;
}

// Appends reads until the last byte is a form feed, the buffer is full or ten seconds are over.
// Running out of time is not reported: the caller keeps what has arrived.
void CompleteReply(MonitorPort* port, BYTE* buffer, DWORD size, DWORD* length) {
    if (*length > 0 && buffer[*length - 1] == 0x0C) return;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < kCompleteLimitMs) {
        Sleep(kCompletePauseMs);
        DWORD more = 0;
        // A failed read does not end the wait; it is tried again after the pause.
        if (ReadOnce(port, buffer + *length, size - *length, &more) != DEVIO_OK) continue;
        *length += more;
        if (*length == size || (*length > 0 && buffer[*length - 1] == 0x0C)) return;
    }
}

LONG ReadBackChannel(MonitorPort* port, BYTE* buffer, DWORD size, DWORD* length) {
    *length = 0;
    LONG r = ReadOnce(port, buffer, size, length);
    if (r != DEVIO_OK) return r;
    // An empty or completely filled read is returned as it is, and so is any read from a printer
    // without PJL.
    if (*length > 0 && *length < size && (port->dwLanguageBits & LANG_BIT_PJL)) CompleteReply(port, buffer, size, length);
    return DEVIO_OK;
}

// FALSE means a closed device or a read error. Silence for five seconds gives TRUE with length 0,
// which the inquiries take as a reason to keep waiting.
BOOL WaitForReply(MonitorPort* port, BYTE* buffer, DWORD size, DWORD* length) {
    *length = 0;
    if (!DeviceOpen(port)) return FALSE;
    DWORD start = GetTickCount();
    for (;;) {
        if (ReadBackChannel(port, buffer, size, length) != DEVIO_OK) return FALSE;
        if (*length > 0 || GetTickCount() - start >= kReplyLimitMs) return TRUE;
        Sleep(1);
    }
}

BOOL SendStatusEnable(MonitorPort* port) {
    // In channel mode no status request is mixed into the data.
    if (port->dwChannelMode == CHANNEL_MODE_CHANNEL) return FALSE;
    char request[256];
    DWORD n = BuildStatusEnable(request, port->dwStatusForm == 1);
    if (!SendPjl(port, request, n)) return FALSE;
    port->dwFlags |= PORT_INQUIRY;
    Sleep(100);
    return TRUE;
}

// Shared with the inquiries.
BOOL SendUel(MonitorPort* port) { return SendPjl(port, kUel, kUelLength); }
