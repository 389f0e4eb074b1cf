// PJL inquiries: installed and available memory, and the sensor-density value with its store in
// the registry under the port's key.
#include <cstring>
#include <string>

#include "pjl_status.h"

namespace {

constexpr char kInfoConfig[] = "@PJL INFO CONFIG\r\n";
constexpr char kInfoMemory[] = "@PJL INFO MEMORY\r\n";
constexpr char kDensityInquiry[] = "@PJL DINQUIRE QELXFERADJUSTTMV\r\n";
constexpr DWORD kDensityInquiryLength = 32;
static_assert(sizeof(kDensityInquiry) - 1 == kDensityInquiryLength);

// Length of the line at pos with its line feed; 0 when the data end first.
DWORD LineLength(const BYTE* data, DWORD length, DWORD pos) {
    const void* lf = std::memchr(data + pos, '\n', length - pos);
    return lf ? static_cast<DWORD>(static_cast<const BYTE*>(lf) - (data + pos)) + 1 : 0;
}

bool At(const BYTE* data, DWORD length, DWORD pos, const char* text) {
    size_t n = std::strlen(text);
    return length - pos >= n && std::memcmp(data + pos, text, n) == 0;
}

// The digits after the key up to the carriage return. The count of unread bytes drops by two for
// each digit consumed, so a value followed only by its line end at the very end of the data
// counts as cut off (-1); callers have always seen it this way.
LONG MemoryValue(const BYTE* data, DWORD length, DWORD pos) {
    LONG remaining = static_cast<LONG>(length - pos);
    long long value = 0;
    while (remaining > 0) {
        BYTE c = data[pos];
        if (c == '\r') return static_cast<LONG>(value);
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
        if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
        ++pos;
        remaining -= 2;
    }
    return -1;
}

// Sends the UEL and the inquiry, then reads replies for up to limitMs.
LONG MemoryInquiry(MonitorPort* port, const char* inquiry, const char* key, DWORD limitMs) {
    if (!SendUel(port) || !SendPjl(port, inquiry, static_cast<DWORD>(std::strlen(inquiry)))) return -1;
    port->dwFlags |= PORT_INQUIRY;
    LONG answer = -1;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < limitMs) {
        Sleep(100);
        DWORD n = 0;
        if (!WaitForReply(port, g_ReceiveBuffer, sizeof g_ReceiveBuffer, &n)) return answer;
        if (n == 0) continue;
        if (port->dwChannelMode != CHANNEL_MODE_CHANNEL) ProcessStatusData(port, g_ReceiveBuffer, n);
        answer = ParseMemoryReply(g_ReceiveBuffer, n, inquiry, key);
        if (answer != -1) return answer;
    }
    return answer;
}

// Lets the printer's pending status reports through before the inquiry.
bool DrainStatus(MonitorPort* port) {
    if (!SendUel(port)) return false;
    port->dwFlags |= PORT_INQUIRY;
    const char* request = port->dwStatusForm == 1 ? "@PJL INFO STATUS\r\n" : "@PJL INFO QELSTATUS\r\n";
    bool sendRequest = true;
    DWORD start = GetTickCount();
    DWORD lastRead = start - 1000;
    while (GetTickCount() - start < 5000) {
        if (sendRequest && !SendPjl(port, request, static_cast<DWORD>(std::strlen(request)))) return false;
        sendRequest = false;
        Sleep(100);
        if (GetTickCount() - lastRead >= 1000) {
            lastRead = GetTickCount();
            DWORD n = 0;
            if (ReadBackChannel(port, g_ReceiveBuffer, sizeof g_ReceiveBuffer, &n) != 0)
                sendRequest = true;
            else if (n > 0)
                ProcessStatusData(port, g_ReceiveBuffer, n);
        }
        if (g_MonitorHooks.IsJobDeleting(port)) return false;
    }
    return true;
}

}  // namespace

LONG ParseMemoryReply(const BYTE* data, DWORD length, const char* echo, const char* key) {
    DWORD echoLength = static_cast<DWORD>(std::strlen(echo));
    for (DWORD pos = 0; pos < length; ++pos) {
        if (data[pos] != '@' || !At(data, length, pos, echo)) continue;
        for (DWORD line = pos + echoLength; line < length;) {
            if (At(data, length, line, key)) return MemoryValue(data, length, line + static_cast<DWORD>(std::strlen(key)));
            DWORD n = LineLength(data, length, line);
            if (n == 0) return -1;
            line += n;
        }
        return -1;
    }
    return -1;
}

LONG QueryInstalledMemory(MonitorPort* port) {
    if (port->dwChannelMode != CHANNEL_MODE_CHANNEL && !DrainStatus(port)) return -1;
    return MemoryInquiry(port, kInfoConfig, "MEMORY=", 20000);
}

LONG QueryAvailableMemory(MonitorPort* port) { return MemoryInquiry(port, kInfoMemory, "TOTAL=", 15000); }

DWORD QueryDensity(MonitorPort* port, BYTE* buffer, DWORD size, DWORD* length) {
    if (!SendUel(port)) return 0;
    port->dwFlags &= ~PORT_TMV_SEEN;
    port->dwFlags |= PORT_INQUIRY;
    if (!SendPjl(port, kDensityInquiry, kDensityInquiryLength)) return 0;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 5000) {
        Sleep(100);
        DWORD n = 0;
        if (!WaitForReply(port, g_ReceiveBuffer, sizeof g_ReceiveBuffer, &n)) return 0;
        if (n == 0) continue;
        ProcessStatusData(port, g_ReceiveBuffer, n);
        if (ParseDensityReply(port, g_ReceiveBuffer, n, buffer, size, length)) return 1;
    }
    return 0;
}

namespace {

bool DensityChar(BYTE c) { return (c >= '0' && c <= '9') || c == ' ' || c == ',' || c == '.'; }

// Start of the answer after the inquiry's echo line, or length when there is none.
DWORD FindDensityEcho(const BYTE* data, DWORD length) {
    for (DWORD pos = 0; pos < length; ++pos) {
        if (data[pos] != '@') continue;
        DWORD n = 0;
        for (DWORD i = pos; i < length && data[i] != 0x0C; ++i) {
            if (data[i] == '\n') {
                n = i - pos + 1;
                break;
            }
        }
        if (n == 0) return length;  // no line: the search ends
        if (n > 31 && At(data, length, pos, kDensityInquiry)) return pos + kDensityInquiryLength;
        pos += n - 1;
    }
    return length;
}

}  // namespace

DWORD ParseDensityReply(MonitorPort* port, const BYTE* data, DWORD length, BYTE* out, DWORD size, DWORD* outLength) {
    DWORD start = FindDensityEcho(data, length);
    DWORD end = start;
    while (end < length && DensityChar(data[end])) ++end;
    if (end >= length || data[end] != '\r' || end == start) return 0;
    DWORD n = end - start;
    if (out && n > size) return 0;
    if (out) std::memcpy(out, data + start, n);
    if (outLength) *outLength = n;
    port->dwFlags |= PORT_TMV_SEEN;
    StoreDensityReply(port, data + start, n);
    return 1;
}

BOOL StoreDensityReply(const MonitorPort* port, const BYTE* answer, DWORD length) {
    // The port name is one key name; a backslash in it would write elsewhere in the registry.
    if (std::strchr(port->pszPortName, '\\')) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    WCHAR name[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, port->pszPortName, -1, name, MAX_PATH - 1);
    std::u16string key = u"Software\\Qeldata\\" + std::u16string(name);
    HKEY h = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &h, nullptr);
    if (rc == ERROR_SUCCESS) {
        rc = RegSetValueExW(h, u"QelXferAdjustTMV", 0, REG_BINARY, answer, length);
        if (rc == ERROR_SUCCESS) {
            FILETIME ft;
            GetSystemTimeAsFileTime(&ft);
            ULONGLONG t = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
            DWORD seconds = static_cast<DWORD>((t - 116444736000000000ULL) / 10000000ULL);
            rc = RegSetValueExW(h, u"Date", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seconds), sizeof seconds);
        }
        RegCloseKey(h);
    }
    SetLastError(static_cast<DWORD>(rc));
    return rc == ERROR_SUCCESS;
}
