// Building and freeing the status-record blocks shared by the two reply parsers.
#pragma once

#include "zrclb.h"

namespace zrclb {

// A record block with room for `text` (PJL records; cbSize 36 + len + 1) or without (bracket
// records, text null; cbSize 36). Null when the block cannot be allocated.
StatusRecord* NewRecord(DWORD code, const char* text, DWORD textLen, bool withText);
// A sub-record block (cbSize 28, or 29 + len with a text). Null when it cannot be allocated.
StatusSubRecord* NewSubRecord(DWORD index, DWORD code, const char* text, DWORD textLen);

// The list being built by a parser: records in the order found.
struct RecordList {
    StatusRecord* first = nullptr;
    StatusRecord* last = nullptr;
    DWORD count = 0;
    void Append(StatusRecord* r);
};

void FreeRecords(StatusRecord* first);

// The parsers; each adds its records to `list` and counts pages.
void ParsePjlReply(const BYTE* data, DWORD len, RecordList& list, DWORD& pages);
void ParseBracketReply(const BYTE* data, DWORD len, RecordList& list, DWORD& pages);

}  // namespace zrclb
