// Status-record blocks: one global-memory block per record and per sub-record, the text in the
// same block right after the header.
#include "status_records.h"

#include <cstring>

namespace zrclb {

// With `withText` but a null `text`, the byte for the terminator is still counted, yet pszDisplay
// stays null and cchDisplay 0.
StatusRecord* NewRecord(DWORD code, const char* text, DWORD textLen, bool withText) {
    SIZE_T bytes = sizeof(StatusRecord) + (withText ? textLen + 1 : 0);
    auto* r = static_cast<StatusRecord*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, bytes));
    if (!r) return nullptr;
    // Built from the fixed 36 and not from sizeof, which grows with pointer size: a text of 5
    // gives 42.
    r->cbSize = STATUS_RECORD_HEADER_SIZE + (withText ? textLen + 1 : 0);
    r->dwStatusCode = code;
    if (withText && text) {
        r->pszDisplay = reinterpret_cast<LPSTR>(r + 1);
        // No terminator is written, because the block is zero-filled and one byte longer than the
        // text.
        std::memcpy(r->pszDisplay, text, textLen);
        r->cchDisplay = textLen;
    }
    return r;
}

StatusSubRecord* NewSubRecord(DWORD index, DWORD code, const char* text, DWORD textLen) {
    SIZE_T bytes = sizeof(StatusSubRecord) + (text ? textLen + 1 : 0);
    auto* s = static_cast<StatusSubRecord*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, bytes));
    if (!s) return nullptr;
    // A text of 5 gives 28 + 1 + 5 = 34; without a text it is 28.
    s->cbSize = text ? STATUS_SUBRECORD_HEADER_SIZE + 1 + textLen : STATUS_SUBRECORD_HEADER_SIZE;
    s->dwIndex = index;
    s->dwStatusCode = code;
    if (text) {
        s->pszDisplay = reinterpret_cast<LPSTR>(s + 1);
        std::memcpy(s->pszDisplay, text, textLen);
        s->cchDisplay = textLen;
    }
    return s;
}

void RecordList::Append(StatusRecord* r) {
    if (last)
        last->pNext = r;
    else
        first = r;
    last = r;
    ++count;
}

void FreeRecords(StatusRecord* r) {
    while (r) {
        // Links are read before their block is freed, and sub-records go before the record that
        // leads to them. Texts lie inside these blocks and need no free of their own.
        StatusRecord* next = r->pNext;
        for (StatusSubRecord* s = r->pFirstSub; s;) {
            StatusSubRecord* n = s->pNext;
            GlobalFree(s);
            s = n;
        }
        GlobalFree(r);
        r = next;
    }
}

}  // namespace zrclb
