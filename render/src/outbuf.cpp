// The output buffer. A spooler write counts as done only when the spooler took every byte: a
// short write would silently drop part of a block and leave the printer out of step with the
// stream, so it is handled like a failed write.
#include "outbuf.h"

#include <cstring>

#include "platform.h"

BOOL WriteSpoolerDirect(PDEV* p, const void* data, DWORD length) {
    DWORD written = 0;
    if (!RdWritePrinter(p->hPrinter, data, length, &written) || written != length) {
        p->flags |= PF_WRITE_ERROR;
        return FALSE;
    }
    return TRUE;
}

BOOL AllocOutputBuffer(PDEV* p) {
    if (!p->outBuf) p->outBuf = static_cast<BYTE*>(RdAllocMem(OUTBUF_SIZE));
    p->outPos = p->outBuf;
    p->outPending = 0;
    return p->outBuf != nullptr;
}

void FreeOutputBuffer(PDEV* p) {
    RdFreeMemAndClear(p->outBuf);
    p->outPos = nullptr;
    p->outPending = 0;
}

BOOL WriteBuffer(PDEV* p, const void* data, DWORD length, DWORD* written) {
    if (length == 0 && written) {
        *written = 0;
        return TRUE;
    }
    if (!p || !data || !written || !p->outBuf) return FALSE;
    *written = length;
    auto* src = static_cast<const BYTE*>(data);
    for (;;) {
        DWORD room = OUTBUF_SIZE - p->outPending;
        if (length < room) {
            std::memcpy(p->outPos, src, length);
            p->outPos += length;
            p->outPending += length;
            return TRUE;
        }
        std::memcpy(p->outPos, src, room);
        if (!WriteSpoolerDirect(p, p->outBuf, OUTBUF_SIZE)) return FALSE;
        p->outPending = 0;
        p->outPos = p->outBuf;
        src += room;
        length -= room;
        if (length == 0) return TRUE;
    }
}

BOOL FlushBuffer(PDEV* p) {
    if (!p) return FALSE;
    if (p->outPending == 0) return TRUE;
    if (!WriteSpoolerDirect(p, p->outBuf, p->outPending)) return FALSE;
    p->outPending = 0;
    p->outPos = p->outBuf;
    return TRUE;
}
