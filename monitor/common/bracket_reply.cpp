// Bracket-framed status blocks: '<', two type bytes, a length byte n and n further bytes.
#include "status_records.h"

namespace zrclb {
namespace {

constexpr BYTE kOpen = 0x3C;

StatusRecord* BracketRecord(DWORD code, DWORD kind) {
    StatusRecord* r = NewRecord(code, nullptr, 0, false);
    if (!r) return nullptr;
    r->dwOnline = 1;
    r->dwKind = kind;
    return r;
}

// A single-code block: 3C 1D 13 03 44 and the code, high byte first.
bool SingleCodeBlock(const BYTE* b, DWORD size, DWORD& code) {
    if (size < 7 || b[1] != 0x1D || b[2] != 0x13 || b[3] != 0x03 || b[4] != 0x44) return false;
    code = static_cast<DWORD>(b[5]) << 8 | b[6];
    return true;
}

// An entry block: 3C 1D 11 n, then 3-byte entries (tag, two bytes). The first 'A' entry gives
// the code; each 'C' entry is a page.
bool EntryBlock(const BYTE* b, DWORD size, DWORD& code, DWORD& pages) {
    if (b[1] != 0x1D || b[2] != 0x11) return false;
    bool found = false;
    for (DWORD i = 4; size - i >= 3; i += 3) {
        if (b[i] == 'A' && !found) {
            code = static_cast<DWORD>(b[i + 1]) << 8 | b[i + 2];
            found = true;
        } else if (b[i] == 'C') {
            ++pages;
        }
    }
    return found;
}

}  // namespace

void ParseBracketReply(const BYTE* data, DWORD len, RecordList& list, DWORD& pages) {
    DWORD pos = 0;
    while (pos < len) {
        if (data[pos] != kOpen) {
            ++pos;
            continue;
        }
        if (len - pos < 4) break;
        DWORD size = static_cast<DWORD>(data[pos + 3]) + 4;
        if (size > len - pos) break;
        const BYTE* b = data + pos;
        DWORD code = 0;
        StatusRecord* r = nullptr;
        if (SingleCodeBlock(b, size, code))
            r = BracketRecord(code, STATUS_KIND_BLOCK_CODE);
        else if (EntryBlock(b, size, code, pages))
            r = BracketRecord(code, STATUS_KIND_BLOCK_ENTRIES);
        if (r) list.Append(r);
        pos += size;
    }
}

}  // namespace zrclb
