// The Vorta-C blocks of a page. Numbers are big-endian except the plane header's screen word,
// which the printer reads byte by byte as the screen code, 0, the duplex side, 0.
#include "vorta.h"

#include <array>
#include <cstring>

#include "outbuf.h"
#include "renderer.h"

namespace {

// Turns a page into length-prefixed blocks: a page header, plane headers and stripe data, then an
// end or cancel block. The second word of a block tells its kind. Raw stripes go through the
// output buffer; with compression on, stripes go to one encoder per plane, whose output reaches
// pfnDataOutJBIG and is written straight to the spooler. That callback learns the plane from
// p->currentPlane, so it must be set before an encoder is called, and the buffer must be flushed
// before encoder output to keep the bytes in order.
template <size_t N>
using Block = std::array<BYTE, N>;

void Put32(BYTE* at, DWORD v) {
    at[0] = BYTE(v >> 24);
    at[1] = BYTE(v >> 16);
    at[2] = BYTE(v >> 8);
    at[3] = BYTE(v);
}

void PutLE32(BYTE* at, DWORD v) {
    at[0] = BYTE(v);
    at[1] = BYTE(v >> 8);
    at[2] = BYTE(v >> 16);
    at[3] = BYTE(v >> 24);
}

BOOL Buffer(PDEV* p, const void* data, DWORD length) {
    DWORD n = 0;
    return WriteBuffer(p, data, length, &n);
}

// The first length counts the header too, the last one the payload alone: 100 bytes of data give
// 120 and 100.
Block<VORTA_DATA_HEADER_SIZE> DataHeader(DWORD length, int plane) {
    Block<VORTA_DATA_HEADER_SIZE> b{};
    Put32(&b[0], length + VORTA_DATA_HEADER_SIZE);
    Put32(&b[4], 1);
    Put32(&b[8], 4);
    b[12] = BYTE(plane);
    Put32(&b[16], length);
    return b;
}

// Screen codes: rows 300 dpi, 600/1200 dpi, resolution option bit 0; columns C, M, Y, K, K alone.
constexpr BYTE TauX[3][5] = {
    {13, 13, 16, 20, 16},
    {13, 13, 16, 20, 16},
    {20, 20, 12, 20, 12},
};

bool FineRows(const PDEV* p) { return p->sDPI != 300 && (p->sResOption & 1); }

// The compression module asks for its BIH with the numbers big-endian.
JBIG_BIH MakeBih(const PDEV* p) {
    JBIG_BIH bih{};
    bih.p = 1;
    Put32(bih.xd, DWORD(p->pageWidthPx));
    // This is the page's own line count, not the rounded pageLines of the plane header, so the
    // decoded image ends where the page does.
    Put32(bih.yd, DWORD(Is600x1200(p) ? p->pageLines0 * 2 : p->pageLines0));
    Put32(bih.l0, DWORD(STRIPE_LINES));
    bih.mx = 16;
    bih.options = JBIG_OPT_LRLTWO | JBIG_OPT_TPBON;
    return bih;
}

bool Compressing(const PDEV* p) { return p->drvComp != 0; }

void SwitchColorDataAfterFirstPage(PDEV* p) {
    HCOLORTRANSFORM* slots[2] = {&p->xformA, &p->xformB};
    // Old transforms are released before the slots are refilled from blobs[0] and blobs[1]; a slot
    // with no blob or no copy function stays null.
    for (HCOLORTRANSFORM* s : slots) {
        if (*s && p->pfnFreeColorTransform) p->pfnFreeColorTransform(*s);
        *s = nullptr;
    }
    for (int i = 0; i < 2; ++i)
        if (p->blobs[i] && p->hColor && p->pfnCopyColorTransformMToH)
            *slots[i] = p->pfnCopyColorTransformMToH(p->blobs[i]);
    BuildDitherRecords(p, p->curves);
}

}  // namespace

DWORD VortaPlaneCode(const PDEV* p, int count, int index) {
    DWORD res = p->sDPI == 300 ? 0x00 : (p->sResOption & 1) ? 0x21 : 0x11;
    // The last of four planes at 600 dpi, with JBIG and option bit 0 clear, gives 0x04030000 |
    // 0x11 | 0x8000 = 0x04038011.
    DWORD code = (DWORD(count) << 24) | (DWORD(index) << 16) | res;
    if (Compressing(p)) code |= VORTA_PLANE_JBIG;
    return code;
}

DWORD VortaScreenWord(const PDEV* p, int count, int index) {
    int row = p->sDPI == 300 ? 0 : FineRows(p) ? 2 : 1;
    int column = count == 1 ? 4 : index;
    return DWORD(TauX[row][column]) | DWORD(p->duplexSide);
}

BOOL VORTA_PageHeaderBlock(PDEV* p, const MEDIADESC* media) {
    const char* name = media ? media->mediaName : nullptr;
    // Looking one character past the limit tells a 24-character name from a 23-character one, so a
    // long name is refused, not cut.
    DWORD n = name ? DWORD(strnlen(name, VORTA_MEDIA_NAME_MAX + 1)) : 0;
    if (n == 0 || n > VORTA_MEDIA_NAME_MAX) return FALSE;
    Block<VORTA_PAGE_HEADER_BASE + VORTA_MEDIA_NAME_MAX> b{};
    Put32(&b[0], n + VORTA_PAGE_HEADER_BASE);
    Put32(&b[4], 2);
    Put32(&b[8], 1);
    Put32(&b[12], n);
    std::memcpy(&b[16], name, n);
    return Buffer(p, b.data(), n + VORTA_PAGE_HEADER_BASE);
}

BOOL VORTA_PlaneHeaderBlock(PDEV* p, const MEDIADESC*, DWORD planeCode, DWORD screenWord) {
    Block<VORTA_PLANE_HEADER_SIZE> b{};
    const DWORD words[13] = {VORTA_PLANE_HEADER_SIZE, 0, 16, planeCode, DWORD(p->pageWidthPx), 0, 0, 20,
                             DWORD(STRIPE_LINES), DWORD(p->pageWidthPx), DWORD(p->pageLines),
                             DWORD(STRIPE_LINES), 0x10000048};
    for (int i = 0; i < 13; ++i) Put32(&b[4 * i], words[i]);
    // Replaces the seventh word, left 0 in the table, because this one is little-endian.
    PutLE32(&b[24], screenWord);
    if (!Buffer(p, b.data(), b.size())) return FALSE;
    if (!Compressing(p)) return TRUE;
    int index = int((planeCode >> 16) & 0xFF) & 3;
    p->currentPlane = index;
    // An encoder already open is kept, so a repeated plane header does not restart it; EndEncoders
    // clears the slot for the next page.
    if (!p->encoders[index] && p->pfnJBIGlibInitEncode) {
        JBIG_BIH bih = MakeBih(p);
        p->encoders[index] = p->pfnJBIGlibInitEncode(&bih, screenWord & 0xFF, pfnDataOutJBIG, p, 1);
    }
    // The encoder writes past the buffer: everything buffered so far must go first.
    return FlushBuffer(p);
}

BOOL VORTA_StripeBlock(PDEV* p, DWORD planeId, STRIPEBUFFER* rec, const BYTE* data, DWORD length) {
    if (rec) {
        data = rec->base;
        length = DWORD(rec->size);
    }
    // The index sits in the top byte here, not in bits 16-23 as in the plane code.
    int index = int(planeId >> 24) & 3;
    BOOL ok = TRUE;
    if (Compressing(p)) {
        // Set before the encoder runs, since its output callback labels the data with this plane.
        p->currentPlane = index;
        if (p->pfnJBIGlibDoEncode && data)
            p->pfnJBIGlibDoEncode(p->encoders[index], data, DWORD(p->bytesPerLine), DWORD(p->stripeCurrent), 1);
    } else {
        auto h = DataHeader(length, index);
        ok = Buffer(p, h.data(), h.size()) && (length == 0 || Buffer(p, data, length));
    }
    if (rec) {
        rec->size = 0;
        rec->pos = rec->base;
        // Lines that the next stripe leaves unfilled are then sent as blank ones.
        if (rec->base) std::memset(rec->base, 0, size_t(STRIPE_LINES + 1) * size_t(p->bytesPerLine));
    }
    // A failed write of encoder output shows up only in the flag, as pfnDataOutJBIG returns
    // nothing.
    return ok && !(p->flags & PF_WRITE_ERROR);
}

// The plane index while the output of a cancelled page's encoders is thrown away.
constexpr INT kNoPlane = -1;

void pfnDataOutJBIG(JBIGOutputChunk* chain, DWORD count, PVOID context) {
    auto* p = static_cast<PDEV*>(context);
    if (!p || !chain || count == 0 || p->currentPlane == kNoPlane) return;
    auto h = DataHeader(count, p->currentPlane);
    if (!WriteSpoolerDirect(p, h.data(), h.size())) return;
    for (JBIGOutputChunk* c = chain; c; c = c->next)
        if (c->used && !WriteSpoolerDirect(p, c->data, c->used < JBIG_CHUNK_DATA ? c->used : JBIG_CHUNK_DATA)) return;
}

void EndEncoders(PDEV* p, bool deliver) {
    for (int i = 0; i < PLANE_COUNT; ++i) {
        if (!p->encoders[i]) continue;
        // Output delivered while an encoder ends is that encoder's plane.
        p->currentPlane = deliver ? i : kNoPlane;
        if (p->pfnJBIGlibEndEncode) p->pfnJBIGlibEndEncode(p->encoders[i], 1);
        p->encoders[i] = nullptr;
    }
    p->currentPlane = 0;
}

BOOL VORTA_PageFooterBlock(PDEV* p) {
    if (Compressing(p)) {
        // The encoders still hold output at this point, and it has to precede the end block.
        EndEncoders(p, true);
        FlushBuffer(p);
    }
    BYTE end[8] = {0, 0, 0, 8, 0, 0, 0, 0xFF};
    Buffer(p, end, sizeof end);
    if (p->iPageCount == 0 && p->coverMedia) SwitchColorDataAfterFirstPage(p);
    return !(p->flags & PF_WRITE_ERROR);
}

BOOL VORTA_PageCancelBlock(PDEV* p) {
    BYTE cancel[8] = {0, 0, 0, 8, 0, 0, 0, 0x7F};
    // Open encoders are not ended here; EndEncoders with deliver unset drops what they still hold.
    Buffer(p, cancel, sizeof cancel);
    if (Compressing(p)) FlushBuffer(p);
    return !(p->flags & PF_WRITE_ERROR);
}
