// PJL status replies: INFO STATUS, USTATUS DEVICE/TIMED and the maker's INFO QELSTATUS and
// USTATUS QELDEVICE forms. Every read stays inside the data: a line exists only up to a line
// feed that comes before any form feed and before the end.
#include <array>
#include <cstring>
#include <string_view>

#include "status_records.h"

namespace zrclb {
namespace {

struct Header {
    std::string_view text;
    DWORD kind;
};

// Tried in this order; the first one the line begins with names the reply.
constexpr std::array<Header, 5> kHeaders{{
    {"@PJL INFO QELSTATUS\r\n", STATUS_KIND_INFO_QELSTATUS},
    {"@PJL USTATUS QELDEVICE\r\n", STATUS_KIND_USTATUS_QELDEVICE},
    {"@PJL INFO STATUS\r\n", STATUS_KIND_INFO_STATUS},
    {"@PJL USTATUS DEVICE\r\n", STATUS_KIND_USTATUS_DEVICE},
    {"@PJL USTATUS TIMED\r\n", STATUS_KIND_USTATUS_TIMED},
}};
constexpr std::string_view kPageLine = "@PJL USTATUS PAGE\r\n";

// Length of the line at pos including its line feed; 0 when there is none.
DWORD LineAt(const BYTE* data, DWORD len, DWORD pos) {
    for (DWORD i = pos; i < len; ++i) {
        if (data[i] == 0x0C) return 0;
        if (data[i] == '\n') return i - pos + 1;
    }
    return 0;
}

bool Begins(std::string_view line, std::string_view prefix) {
    return line.size() >= prefix.size() && line.compare(0, prefix.size(), prefix) == 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The part of a line before its carriage return; false when it has none.
bool UpToCr(std::string_view line, std::string_view& out) {
    size_t cr = line.find('\r');
    if (cr == std::string_view::npos) return false;
    out = line.substr(0, cr);
    return true;
}

// "<digits/blanks>=" after a keyword: the index (none: 1) and the rest after '='.
bool ParseIndex(std::string_view s, DWORD& index, std::string_view& rest) {
    DWORD value = 0;
    bool any = false;
    size_t i = 0;
    for (; i < s.size() && s[i] != '='; ++i) {
        if (IsDigit(s[i])) {
            value = value > 99999999u ? value : value * 10 + static_cast<DWORD>(s[i] - '0');
            any = true;
        } else if (!IsBlank(s[i])) {
            return false;
        }
    }
    if (i == s.size()) return false;
    index = any ? value : 1;
    rest = s.substr(i + 1);
    return true;
}

// Exactly five digits; blanks and '=' only before the first and after the fifth.
bool ParseFiveDigits(std::string_view s, DWORD& code) {
    size_t i = 0;
    while (i < s.size() && (IsBlank(s[i]) || s[i] == '=')) ++i;
    DWORD value = 0;
    for (int n = 0; n < 5; ++n, ++i) {
        if (i >= s.size() || !IsDigit(s[i])) return false;
        value = value * 10 + static_cast<DWORD>(s[i] - '0');
    }
    for (; i < s.size(); ++i)
        if (!IsBlank(s[i]) && s[i] != '=') return false;
    code = value;
    return true;
}

// A temporary node of the body being read.
struct Node {
    Node* next = nullptr;
    DWORD index = 0;
    DWORD code = 0;
    const char* text = nullptr;  // into the data
    DWORD textLen = 0;
};

struct Body {
    Node* first = nullptr;
    Node* current = nullptr;
    DWORD bareIndex = 0;
    bool bareAccepted = false;

    ~Body() { Clear(); }
    void Clear() {
        for (Node* n = first; n;) {
            Node* next = n->next;
            GlobalFree(n);
            n = next;
        }
        first = current = nullptr;
    }
    bool Append(DWORD index, DWORD code) {
        auto* n = static_cast<Node*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(Node)));
        if (!n) return false;  // counts as a malformed line
        n->index = index;
        n->code = code;
        if (current)
            current->next = n;
        else
            first = n;
        current = n;
        return true;
    }
};

bool CodeLine(std::string_view line, Body& body) {
    std::string_view s, rest;
    DWORD index = 0, code = 0;
    if (!UpToCr(line, s) || !ParseIndex(s.substr(4), index, rest) || !ParseFiveDigits(rest, code)) return false;
    if (index == 1) {
        if (body.first) return false;  // a second start
    } else if (!body.current) {
        return false;
    }
    return body.Append(index, code);
}

bool DisplayLine(std::string_view line, Body& body) {
    std::string_view s, rest;
    DWORD index = 0;
    if (!UpToCr(line, s) || !ParseIndex(s.substr(7), index, rest)) return false;
    size_t open = rest.find('"');
    if (open == std::string_view::npos) return false;
    for (size_t i = 0; i < open; ++i)
        if (!IsBlank(rest[i])) return false;
    size_t close = rest.rfind('"');
    if (close <= open + 1) return false;  // no closing quote or an empty text
    if (!body.current || body.current->index != index) return false;
    body.current->text = rest.data() + open + 1;
    body.current->textLen = static_cast<DWORD>(close - open - 1);
    return true;
}

bool OnlineLine(std::string_view line, Body& body, DWORD& online) {
    std::string_view s;
    if (!UpToCr(line, s)) return false;
    size_t i = 6;
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i >= s.size() || s[i] != '=') return false;
    ++i;
    while (i < s.size() && IsBlank(s[i])) ++i;
    std::string_view v = s.substr(i);
    if (Begins(v, "TRUE"))
        online = 1;
    else if (Begins(v, "FALSE"))
        online = 0;
    else
        return false;
    body.bareAccepted = true;
    return true;
}

bool BareCodeLine(std::string_view line, Body& body) {
    std::string_view s;
    DWORD code = 0;
    if (!UpToCr(line, s) || !ParseFiveDigits(s, code) || !body.current) return false;
    return body.Append(++body.bareIndex, code);
}

// One record from the nodes of a finished body.
StatusRecord* MakeRecord(const Body& body, DWORD online, DWORD kind) {
    const Node* head = body.first;
    StatusRecord* r = NewRecord(head->code, head->text, head->textLen, true);
    if (!r) return nullptr;
    r->dwOnline = online;
    r->dwKind = kind;
    StatusSubRecord** link = &r->pFirstSub;
    for (const Node* n = head->next; n; n = n->next) {
        StatusSubRecord* s = NewSubRecord(n->index, n->code, n->text, n->textLen);
        if (!s) break;
        *link = s;
        link = &s->pNext;
    }
    return r;
}

// Reads the body after a header; returns where the walk goes on.
DWORD ReadBody(const BYTE* data, DWORD len, DWORD pos, DWORD kind, DWORD& online, RecordList& list) {
    Body body;
    for (;;) {
        DWORD n = LineAt(data, len, pos);
        if (n == 0) break;
        std::string_view line(reinterpret_cast<const char*>(data + pos), n);
        bool ok = true;
        if (Begins(line, "CODE"))
            ok = CodeLine(line, body);
        else if (Begins(line, "DISPLAY") && n > 6)
            ok = DisplayLine(line, body);
        else if (Begins(line, "ONLINE") && n > 5)
            ok = OnlineLine(line, body, online);
        else if (IsDigit(line[0]) && body.bareAccepted)
            ok = BareCodeLine(line, body);
        if (!ok) return pos;  // the body is discarded; the walk resumes at the failed line
        pos += n;
    }
    if (body.first && body.first->index == 1) {
        if (StatusRecord* r = MakeRecord(body, online, kind)) list.Append(r);
    }
    return pos;
}

}  // namespace

void ParsePjlReply(const BYTE* data, DWORD len, RecordList& list, DWORD& pages) {
    DWORD online = 0;
    DWORD pos = 0;
    while (pos < len) {
        if (data[pos] != '@') {
            ++pos;
            continue;
        }
        DWORD n = LineAt(data, len, pos);
        if (n == 0) break;
        std::string_view line(reinterpret_cast<const char*>(data + pos), n);
        const Header* header = nullptr;
        for (const Header& h : kHeaders) {
            if (Begins(line, h.text)) {
                header = &h;
                break;
            }
        }
        if (header) {
            pos = ReadBody(data, len, pos + n, header->kind, online, list);
        } else if (Begins(line, kPageLine)) {
            ++pages;
            pos += n;
        } else {
            ++pos;
        }
    }
}

}  // namespace zrclb
