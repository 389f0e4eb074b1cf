// The printer status table, the warning codes, the message ids per status and the lookups.
#include <array>

#include "monitor_entry.h"

namespace {

// PRINTER_STATUS bits the table hands to the spooler.
constexpr DWORD S_OFFLINE = 0x80, S_PROCESSING = 0x4000, S_PRINTING = 0x400, S_WARMING_UP = 0x10000,
                S_POWER_SAVE = 0x1000000, S_INITIALIZING = 0x8000, S_TONER_LOW = 0x20000, S_NO_TONER = 0x40000,
                S_USER_INTERVENTION = 0x100000, S_OUT_OF_MEMORY = 0x200000, S_MANUAL_FEED = 0x20,
                S_PAPER_PROBLEM = 0x40, S_PAPER_OUT = 0x10, S_PAPER_JAM = 0x8, S_DOOR_OPEN = 0x400000,
                S_NOT_AVAILABLE = 0x1000, S_BUSY = 0x200;

// One status with the codes that share it. The largest group below fills all 27 places, so a
// longer one needs a bigger array before it compiles.
struct Group {
    DWORD bits;
    LONG severity;
    DWORD index;
    std::array<DWORD, 27> codes;
    DWORD count;
};

// Takes the count from the number of arguments, so it cannot drift from the list. The cast is
// needed because int arguments would otherwise narrow inside the braces.
template <typename... C>
constexpr Group G(DWORD bits, LONG sev, DWORD index, C... codes) {
    return Group{bits, sev, index, {static_cast<DWORD>(codes)...}, sizeof...(codes)};
}

// The order here becomes the row order of the table, and the lookup takes the first match. The
// last code must remain 65537, as the assertion below checks for it.
constexpr Group kGroups[] = {
    G(0, 0, 0, 10001),
    G(S_OFFLINE, 0, 0, 10002),
    G(S_PROCESSING, 0, 0, 10993, 10061, 10023, 10096, 10007, 10963, 10058, 10988, 10994, 40988, 30993),
    G(S_PRINTING, 0, 0, 10098, 10017, 10014, 10099),
    G(S_WARMING_UP, 0, 0, 10003),
    G(S_POWER_SAVE, 0, 0, 10094),
    G(S_INITIALIZING, 0, 0, 0),
    G(S_TONER_LOW, 1, 15, 10082, 10083, 10084, 10081),
    G(S_NO_TONER, 1, 16, 10959, 10960, 10961, 10077, 10078, 10079, 10076, 10979, 10978, 10091, 10080, 10966, 10967,
      10968, 10965, 10970, 10971, 10972, 10969),
    G(S_USER_INTERVENTION, 1, 0, 30114, 10945, 10946, 10947, 10944, 10982),
    G(S_NO_TONER, 1, 0, 10053, 10976, 10975, 10050, 10054, 10051, 10052),
    G(S_PROCESSING, 1, 0, 16010, 16012, 16013, 40978),
    G(S_OUT_OF_MEMORY, 1, 0, 40994),
    G(S_MANUAL_FEED, 2, 3, 41100),
    G(S_PAPER_PROBLEM, 2, 4, 48000, 48200, 48300, 30034),
    G(S_PAPER_OUT, 2, 2, 47200, 47300, 47000, 46002, 46012),
    G(S_OUT_OF_MEMORY, 2, 19, 30097),
    G(S_NO_TONER, 2, 16, 40956, 40957, 40958, 40952, 40953, 40954, 40029, 40030, 40031, 40028, 40960, 40961, 40962,
      40959, 40997, 40998, 40999, 40996, 40971, 40970, 40964, 40034, 40035, 40036, 40033, 40037, 40992),
    G(S_PAPER_JAM, 2, 1, 40077, 40982, 40054, 40078, 40079, 40051, 40052, 40053, 40055),
    G(S_USER_INTERVENTION, 2, 1, 40980),
    G(S_DOOR_OPEN, 2, 20, 40021, 40991, 40983),
    G(S_NOT_AVAILABLE, 2, 10, 40967, 30027, 65538),
    G(S_NOT_AVAILABLE, 3, 10, 40057),
    G(S_BUSY, 2, 7, 65537),
};

// Writes one row per code, all with their group's bits, severity and message index. It runs at
// compile time, so more codes than the array holds stop the build.
constexpr auto BuildTable() {
    std::array<PrinterStatusRow, PRINTER_STATUS_TABLE_ROWS + 1> t{};
    size_t n = 0;
    for (const Group& g : kGroups)
        for (DWORD i = 0; i < g.count; ++i) t[n++] = {g.codes[i], g.bits, g.severity, g.index};
    // The closing row is known by severity -1, not by its code; LookupStatusCode stops there.
    t[n] = {0x20000, 0, -1, 0};
    return t;
}

constexpr auto kTable = BuildTable();
// Ties the group list to PRINTER_STATUS_TABLE_ROWS. With too few codes the last place would hold a
// zeroed row of severity 0, and the build would fail here.
static_assert(kTable[PRINTER_STATUS_TABLE_ROWS].lSeverity == -1 && kTable[PRINTER_STATUS_TABLE_ROWS - 1].dwCode == 65537);

struct Fold {
    DWORD low, high;
};
// The low end of each range must itself be a code in kGroups, since that is what the lookup then
// searches for.
constexpr Fold kFolds[] = {{41100, 41199}, {47000, 47099}, {47200, 47299}, {47300, 47399},
                           {48000, 48099}, {48200, 48299}, {48300, 48399}};

constexpr auto BuildMessages() {
    std::array<StatusMessageRow, STATUS_MESSAGE_ROWS> t{};
    constexpr DWORD withSecond[] = {0, 1, 2, 3, 4, 7, 9, 10, 15, 16, 19, 20};
    for (DWORD i = 0; i < STATUS_MESSAGE_ROWS; ++i) {
        // Row 0 gets 3500 and the rows after it count up from 5000, so row 4 gets 5003. A row
        // outside withSecond keeps 0 as its second id, which loads as an empty text.
        t[i].ids[0] = i == 0 ? 3500 : 5000 + i - 1;
        for (DWORD w : withSecond)
            if (w == i) t[i].ids[1] = 3000;
        t[i].ids[4] = 2002;
    }
    return t;
}
constexpr auto kMessages = BuildMessages();

}  // namespace

const PrinterStatusRow* const PrinterStatusTable = kTable.data();
const StatusMessageRow* const StatusMessageTable = kMessages.data();

// Holds the codes of the two toner groups with severity 1 and message index 15 or 16, so a change
// there belongs here too. The closing 0 ends the walk in IsWarningCode.
const DWORD WarningCodeList[WARNING_CODE_COUNT + 1] = {10082, 10083, 10084, 10081, 10077, 10078, 10079, 10076,
                                                       10979, 10978, 10966, 10967, 10968, 10965, 10970, 10971,
                                                       10972, 10969, 10959, 10960, 10961, 10091, 10080, 0};

DWORD FoldStatusCode(DWORD code) {
    for (const Fold& f : kFolds)
        if (code >= f.low && code <= f.high) return f.low;
    return code;
}

// Fills the row in either case; the result tells whether the code was known. 47215 folds to 47200
// and gets the paper-out row, while 47150 lies in no range and gets the not-available row with
// severity 2.
DWORD LookupStatusCode(DWORD code, PrinterStatusRow* row) {
    DWORD folded = FoldStatusCode(code);
    for (const PrinterStatusRow& r : kTable) {
        if (r.lSeverity == -1) break;
        if (r.dwCode == folded) {
            *row = r;
            // Puts the caller's code back, so the row names 47215 and not the folded 47200.
            row->dwCode = code;
            return 1;
        }
    }
    *row = {code, S_NOT_AVAILABLE, 2, 10};
    return 0;
}

BOOL IsWarningCode(DWORD code) {
    for (const DWORD* w = WarningCodeList; *w; ++w)
        if (*w == code) return TRUE;
    return FALSE;
}

// Accepts exactly five digits within the first seven characters, up to a carriage return.
// "10082\r\n" gives 10082, and characters before the first digit are skipped. On failure code is
// left untouched.
DWORD ParseWarningItem(const char* text, DWORD length, DWORD* code) {
    DWORD value = 0, digits = 0;
    for (DWORD i = 0; i < length && i < 7 && text[i] != '\r'; ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            value = value * 10 + DWORD(c - '0');
            ++digits;
        } else if (digits >= 1 && digits <= 4) {
            // Something else between the digits breaks the number: "100x2" is refused here. After
            // the fifth digit other characters do no harm, but a sixth digit fails the count
            // below.
            return 0;
        }
    }
    if (digits != 5) return 0;
    *code = value;
    return 1;
}

// Copies the known warnings out of the shared text and returns how many there are.
// "10082\r\n10001\r\n10076\r\n" gives 2 and drops 10001, which is no warning code.
DWORD BuildWarningText(DWORD statusCode, const char* shared, char* out, DWORD outSize) {
    out[0] = 0;
    DWORD len = 0;
    if (shared)
        while (len < SHARED_TEXT_SIZE && shared[len]) ++len;
    DWORD count = 0, at = 0;
    if (len >= 7 && len <= 1022) {
        // Items sit seven characters apart, five digits and a line end. pos moves on after the
        // check that seven remain, so the unsigned difference cannot wrap.
        for (DWORD pos = 0; count < WARNING_CODE_COUNT && len - pos >= 7; pos += 7) {
            DWORD code;
            if (!ParseWarningItem(shared + pos, 7, &code) || !IsWarningCode(code)) continue;
            // Keeps one place for the terminator: with outSize 15 two items fit, and the zero goes
            // to index 14.
            if (at + 7 >= outSize) break;
            for (DWORD i = 0; i < 7; ++i) out[at++] = shared[pos + i];
            ++count;
        }
        if (count) {
            out[at] = 0;
            return count;
        }
    }
    // With no usable item in the shared text, the status code itself becomes the one item if it is
    // a warning.
    if (IsWarningCode(statusCode) && outSize > 8) {
        wsprintfA(out, "%u\r\n", statusCode);
        return 1;
    }
    out[0] = 0;
    return 0;
}
