// INI reading of the kernel-mode build: the file is mapped through the engine and scanned as
// ANSI bytes, with sections and keys matched exactly (case included).
#include <vector>

#include "zr/eng.h"
#include "zr/model/renderer.h"

namespace {
constexpr ULONG kSectionMax = 255;

// The ANSI text of prefix + wide + suffix.
std::vector<char> L_Ansi(const char* prefix, LPCWSTR wide, const char* suffix, ULONG max) {
    std::vector<char> out(prefix, prefix + lstrlenA(prefix));
    ULONG chars = ULONG(lstrlenKm(wide));
    std::vector<char> mb(size_t(chars) * 2 + 1);
    ULONG got = 0;
    EngUnicodeToMultiByteN(mb.data(), ULONG(mb.size()), &got, const_cast<LPWSTR>(wide), chars * sizeof(WCHAR));
    if (got > max) got = max;
    out.insert(out.end(), mb.begin(), mb.begin() + got);
    out.insert(out.end(), suffix, suffix + lstrlenA(suffix));
    return out;
}

bool L_At(const BYTE* p, ULONG left, const std::vector<char>& text) {
    return left >= text.size() && lmemcmpiKm(p, text.data(), ULONG(text.size())) == 0;
}

bool L_LineEnd(BYTE c) { return c == '\r' || c == '\n'; }

// Offset of the next line start after pos.
ULONG L_NextLine(const BYTE* b, ULONG size, ULONG pos) {
    while (pos < size && !L_LineEnd(b[pos])) ++pos;
    while (pos < size && L_LineEnd(b[pos])) ++pos;
    return pos;
}

// Finds the key's line in the section's lines and the offset of its value. The
// search stops at the next section header, so that a key missing from its section does not
// take the value of a later section's key of the same name.
bool L_FindValue(const BYTE* b, ULONG size, const std::vector<char>& sect, const std::vector<char>& key, ULONG* value) {
    for (ULONG pos = 0; pos < size; pos = L_NextLine(b, size, pos)) {
        if (size - pos < sect.size()) return false;
        if (!L_At(b + pos, size - pos, sect)) continue;
        for (ULONG k = L_NextLine(b, size, pos + ULONG(sect.size())); k < size; k = L_NextLine(b, size, k)) {
            if (b[k] == '[') return false;
            if (L_At(b + k, size - k, key)) {
                *value = k + ULONG(key.size());
                return true;
            }
        }
        return false;
    }
    return false;
}
}  // namespace

DWORD GetPrivateProfileStringKm(LPCWSTR section, LPCWSTR key, LPCWSTR def, LPWSTR out, DWORD count, LPCWSTR file) {
    if (!out || count == 0) return 0;
    CopyStringW(out, def, count);
    DWORD n = DWORD(lstrlenKm(out));
    if (!section || !key || !file) return n;
    HANDLE h = EngLoadModule(const_cast<LPWSTR>(file));
    ULONG size = 0;
    const BYTE* b = h ? static_cast<const BYTE*>(EngMapModule(h, &size)) : nullptr;
    if (!b) {
        if (h) EngFreeModule(h);
        return n;
    }
    ULONG v = 0;
    if (L_FindValue(b, size, L_Ansi("[", section, "]", kSectionMax), L_Ansi("", key, "=", 0xFFFF), &v)) {
        n = 0;
        while (v + n < size && !L_LineEnd(b[v + n]) && n + 1 < count) {
            out[n] = WCHAR(b[v + n]);
            ++n;
        }
        out[n] = 0;
    }
    EngFreeModule(h);
    return n;
}

INT GetPrivateProfileIntKm(LPCWSTR section, LPCWSTR key, INT, LPCWSTR file) {
    WCHAR buf[256];
    GetPrivateProfileStringKm(section, key, u"", buf, 256, file);
    INT v = 0;
    for (int i = 0; buf[i] >= u'0' && buf[i] <= u'9'; ++i) v = v * 10 + (buf[i] - u'0');
    return v;
}
