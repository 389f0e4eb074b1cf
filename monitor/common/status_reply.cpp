// The exported entry of the reply parsers and the reply-kind guess.
#include <cstring>

#include "status_records.h"

using namespace zrclb;

// Walks the bytes from the front and lets the earliest marker decide, so "<\x1D@PJL" is bracket
// data and "@PJL<\x1D" is PJL. Noise before the marker is passed over.
ZRCLBAPI DWORD GetPrinterResponseDataKind(const BYTE* pData, DWORD cbData) {
    SetLastError(ERROR_SUCCESS);
    if (!pData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return RESPONSE_KIND_NONE;
    }
    for (DWORD i = 0; i < cbData; ++i) {
        // The length test must come before memcmp: with "@PJ" at the end only 3 bytes are left,
        // and comparing 4 would read past the data.
        if (pData[i] == '@' && cbData - i >= 4 && std::memcmp(pData + i, "@PJL", 4) == 0) return RESPONSE_KIND_PJL;
        if (pData[i] == '<' && i + 1 < cbData && (pData[i + 1] == 0x1D || pData[i + 1] == 0x1C))
            return RESPONSE_KIND_BRACKET;
    }
    return RESPONSE_KIND_NONE;
}

ZRCLBAPI BOOL GetStatusCodeFromReadData(LPDWORD pdwKind, const BYTE* pData, DWORD cbData, StatusRecord** ppFirst,
                                        LPDWORD pdwCount, LPDWORD pdwPages) {
    SetLastError(ERROR_SUCCESS);
    if (!pdwKind || !pData || cbData == 0 || !ppFirst) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The two known kinds are taken as given, even if the data look different; another value is
    // replaced by the guess, which the caller gets back.
    if (*pdwKind != RESPONSE_KIND_BRACKET && *pdwKind != RESPONSE_KIND_PJL) {
        *pdwKind = GetPrinterResponseDataKind(pData, cbData);
        SetLastError(ERROR_SUCCESS);
    }
    RecordList list;
    DWORD pages = 0;
    BOOL ok = TRUE;
    if (*pdwKind == RESPONSE_KIND_BRACKET) {
        ParseBracketReply(pData, cbData, list, pages);
    } else if (*pdwKind == RESPONSE_KIND_PJL) {
        ParsePjlReply(pData, cbData, list, pages);
    } else {
        SetLastError(ERROR_INVALID_DATA);
        ok = FALSE;
    }
    // Written before the record test, so a reply holding only page lines returns FALSE but still
    // reports its pages.
    if (pdwPages) *pdwPages = pages;
    if (!ok || list.count == 0) return FALSE;
    *ppFirst = list.first;
    if (pdwCount) *pdwCount = list.count;
    return TRUE;
}

ZRCLBAPI BOOL StatusBufferFree(StatusRecord* pFirst) {
    SetLastError(ERROR_SUCCESS);
    if (!pFirst) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FreeRecords(pFirst);
    return TRUE;
}
