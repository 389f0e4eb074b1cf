// The compiled resource file format: records of DataSize, HeaderSize, type, name (ordinal or
// UTF-16 string), DWORD alignment, DataVersion, MemoryFlags, LanguageId, Version and
// Characteristics, each followed by its data; a leading empty record marks the 32-bit format.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "resfile.h"

namespace {

constexpr DWORD kMinHeader = 32;  // DataSize, HeaderSize, two ordinals, the five fixed fields

DWORD Align4(DWORD v) { return (v + 3u) & ~3u; }

WORD Rd16(const BYTE* p) { return WORD(p[0] | (p[1] << 8)); }
DWORD Rd32(const BYTE* p) { return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24); }

char16_t Fold(char16_t c) {
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return char16_t(c - 32);
    return c;
}

bool SameText(const std::u16string& a, const std::u16string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char16_t x, char16_t y) { return Fold(x) == Fold(y); });
}

// Reads an ordinal or a terminated UTF-16 string at `pos`, staying before `end`.
bool ReadId(const std::vector<BYTE>& b, DWORD& pos, DWORD end, ZrResId& id) {
    if (pos + 2 > end) return false;
    if (Rd16(&b[pos]) == 0xFFFF) {
        if (pos + 4 > end) return false;
        id.isOrdinal = true;
        id.ordinal = Rd16(&b[pos + 2]);
        pos += 4;
        return true;
    }
    id.isOrdinal = false;
    id.text.clear();
    for (;;) {
        if (pos + 2 > end) return false;
        char16_t c = Rd16(&b[pos]);
        pos += 2;
        if (c == 0) return true;
        id.text.push_back(c);
    }
}

std::string Where(DWORD offset, const char* what) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "resource record at offset %u: %s", unsigned(offset), what);
    return buf;
}

bool ParseRecord(const std::vector<BYTE>& b, DWORD at, ZrResEntry& e, DWORD& next, std::string& why) {
    const DWORD total = DWORD(b.size());
    if (total - at < 8) return why = Where(at, "header cut short"), false;
    const DWORD dataSize = Rd32(&b[at]);
    const DWORD headerSize = Rd32(&b[at + 4]);
    if (headerSize < kMinHeader || headerSize > total - at)
        return why = Where(at, "header size out of range"), false;
    // Data start on a DWORD boundary in every resource file; readers of tables rely on it.
    if (headerSize % 4 != 0) return why = Where(at, "header size not a multiple of 4"), false;
    const DWORD headerEnd = at + headerSize;
    if (dataSize > total - headerEnd) return why = Where(at, "data cut short"), false;
    DWORD pos = at + 8;
    if (!ReadId(b, pos, headerEnd, e.type) || !ReadId(b, pos, headerEnd, e.name))
        return why = Where(at, "type or name runs past the header"), false;
    pos = Align4(pos);
    if (pos + 16 > headerEnd) return why = Where(at, "fixed fields run past the header"), false;
    e.dataVersion = Rd32(&b[pos]);
    e.memoryFlags = Rd16(&b[pos + 4]);
    e.language = Rd16(&b[pos + 6]);
    e.version = Rd32(&b[pos + 8]);
    e.characteristics = Rd32(&b[pos + 12]);
    e.offset = headerEnd;
    e.size = dataSize;
    next = headerEnd + dataSize;
    // The padding after the last record may be missing.
    next = std::min<DWORD>(total, Align4(next));
    return true;
}

}  // namespace

bool ZrParseResFile(std::vector<BYTE> bytes, ZrResFile& out, std::string& why) {
    out.entries.clear();
    if (bytes.size() > 0x7FFFFFFFu) return why = "resource file too large", false;
    // A resource file starts with an empty record: no data, 32-byte header, type and name 0.
    static constexpr BYTE kLead[16] = {0, 0, 0, 0, 0x20, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0};
    if (bytes.size() < kMinHeader || std::memcmp(bytes.data(), kLead, sizeof kLead) != 0)
        return why = "not a 32-bit resource file (no leading empty record)", false;
    std::vector<ZrResEntry> entries;
    for (DWORD at = kMinHeader; at < bytes.size();) {
        ZrResEntry e;
        DWORD next = 0;
        if (!ParseRecord(bytes, at, e, next, why)) return false;
        entries.push_back(std::move(e));
        at = next;
    }
    out.bytes = std::move(bytes);
    out.entries = std::move(entries);
    return true;
}

bool ZrReadResFile(const std::string& realPath, ZrResFile& out, std::string& why) {
    std::ifstream in(realPath, std::ios::binary);
    if (!in) return why = "cannot open " + realPath, false;
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!ZrParseResFile(std::move(bytes), out, why)) return why = realPath + ": " + why, false;
    return true;
}

ZrResId ZrResIdFrom(LPCWSTR id) {
    ZrResId r;
    if (IS_INTRESOURCE(id)) {
        r.ordinal = WORD(reinterpret_cast<ULONG_PTR>(id));
        return r;
    }
    if (id[0] == u'#') {
        DWORD v = 0;
        const char16_t* p = id + 1;
        for (; *p >= u'0' && *p <= u'9' && v <= 0xFFFF; ++p) v = v * 10 + DWORD(*p - u'0');
        if (*p == 0 && p != id + 1 && v <= 0xFFFF) {
            r.ordinal = WORD(v);
            return r;
        }
    }
    r.isOrdinal = false;
    r.text = id;
    return r;
}

bool ZrResIdMatches(const ZrResId& id, const ZrResId& wanted) {
    if (id.isOrdinal != wanted.isOrdinal) return false;
    return id.isOrdinal ? id.ordinal == wanted.ordinal : SameText(id.text, wanted.text);
}

