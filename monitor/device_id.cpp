// The IEEE 1284 device ID: read it, publish it and learn the printer's languages from its
// command set.
#include <array>
#include <cstring>
#include <string_view>

#include "device_access.h"
#include "pjl_status.h"

namespace {

// Reads the printer's ID string and turns its command set into language bits. ReadDeviceId fetches
// and terminates the text, copies and publishes it, and only then has ParseDeviceId cut it up in
// place. The parsed fields point into that text and so live no longer than its buffer.
struct LanguageRule {
    std::string_view text;
    bool prefix;  // false: the entry must be exactly the text
    DWORD bits;
};

// First match wins.
constexpr std::array<LanguageRule, 8> kLanguageRules{{
    {"PJL", false, LANG_BIT_PJL},
    {"ZREL", false, LANG_BIT_ZREL},
    {"VORTAWINDOWS", false, LANG_BIT_VORTAWINDOWS},
    {"PCLXL", true, LANG_BIT_PCLXL},
    {"ENHANCED PCL", true, LANG_BIT_PCL},
    {"HP ENHANCED PCL", true, LANG_BIT_PCL},
    {"PCL", true, LANG_BIT_PCL},
    {"IPL3", true, LANG_BIT_IPL3},
}};

// Matching is case-sensitive and trims nothing. PCLXL stands before PCL in the table because
// "PCLXL" also begins with "PCL". An empty entry yields LANG_BIT_OTHER.
DWORD ClassifyEntry(std::string_view entry) {
    for (const LanguageRule& r : kLanguageRules) {
        bool match = r.prefix ? entry.substr(0, r.text.size()) == r.text : entry == r.text;
        if (match) return r.bits;
    }
    return LANG_BIT_OTHER;
}

void SplitCommandSet(char* value, DeviceIdFields* f) {
    f->commandSet[f->commandCount++] = value;
    // Once the array is full the splitting stops, and the last entry keeps the rest of the list,
    // commas included.
    for (char* p = value; *p && f->commandCount < DEVICE_ID_MAX_COMMANDS; ++p) {
        if (*p != ',') continue;
        *p = '\0';
        f->commandSet[f->commandCount++] = p + 1;
    }
}

}  // namespace

void ParseDeviceId(char* id, DeviceIdFields* f) {
    *f = DeviceIdFields{};
    bool haveMfg = false, haveCmd = false;
    char* item = id;
    while (*item) {
        char* end = std::strchr(item, ';');
        if (end) *end = '\0';
        char* colon = std::strchr(item, ':');
        // An item without a colon ends the parse, so the items after it are not read.
        if (!colon) break;
        std::string_view key(item, static_cast<size_t>(colon - item + 1));
        char* value = colon + 1;
        if (item[0] == 'M' && !haveMfg && (key == "MANUFACTURER:" || key == "MFG:")) {
            f->manufacturer = value;
            haveMfg = true;
        } else if (item[0] == 'C' && !haveCmd && (key == "COMMAND SET:" || key == "CMD:")) {
            SplitCommandSet(value, f);
            haveCmd = true;
        }
        if (!end) break;
        item = end + 1;
    }
}

DWORD ClassifyCommandSet(const DeviceIdFields* f) {
    DWORD bits = 0;
    // "PJL,PCL 6" gives 0x2 | 0x8 = 0xA.
    for (DWORD i = 0; i < f->commandCount; ++i) bits |= ClassifyEntry(f->commandSet[i]);
    return bits;
}

DWORD ReadDeviceId(MonitorPort* port, char* copy, DWORD timeoutMs) {
    char id[SHARED_TEXT_SIZE];
    DWORD len = 0;
    // On failure the language bits and the shared ID keep their earlier values.
    if (DevDeviceId(port, id, sizeof id, &len, timeoutMs) != DEVIO_OK || len == 0) return 0;
    if (len > sizeof id - 1) len = sizeof id - 1;  // treated as text: room for its terminator
    id[len] = '\0';
    // A non-null copy needs room for SHARED_TEXT_SIZE bytes.
    if (copy) std::memcpy(copy, id, len + 1);
    SetSharedDeviceId(port, id, len);
    DeviceIdFields fields;
    ParseDeviceId(id, &fields);
    port->dwLanguageBits = ClassifyCommandSet(&fields);
    // An IPL3 entry also returns 1, since 0x22 contains the PJL bit. 0 means either no PJL or no
    // ID.
    return (port->dwLanguageBits & LANG_BIT_PJL) ? 1 : 0;
}
