// Private escapes. What they carry lives in the PDEV until it is disabled; a repeated text
// replaces the earlier copy.
#include "escape.h"

#include <cstring>

#include "outbuf.h"
#include "platform.h"
#include "renderer.h"

namespace {

// Job-info slot of each job-information code, and whether the code refuses an empty string.
struct SlotRow {
    // The row is found by its code; slot is the index into the PDEV's jobInfo and does not follow
    // the order of the rows.
    ULONG code;
    int slot;
    bool needsText;
};
constexpr SlotRow kSlots[] = {
    {ESC_QEL_JOBACCOUNT_ID, 1, true}, {ESC_QEL_JOBACCOUNT_USER, 0, true}, {ESC_QEL_DOCUMENT_ANSI, 2, true},
    {ESC_QEL_USER_ANSI, 3, false},    {ESC_QEL_DOCUMENT, 4, false},       {ESC_QEL_USER, 5, false},
    {ESC_QEL_COMPUTER, 6, false},     {ESC_QEL_RECEPTION_TIME, 7, false}, {ESC_QEL_PORT, 8, false}};

// Serves both as a lookup and as a test: null means that the code carries no job information.
const SlotRow* SlotOf(ULONG code) {
    for (const SlotRow& r : kSlots)
        if (r.code == code) return &r;
    return nullptr;
}

// The colour range is accepted as a whole. A code in it without its own case in DrvEscapeImpl ends
// in ColorTransform, where its distance from the first code becomes an array index.
bool IsOwnCode(ULONG code) {
    switch (code) {
    case QUERYESCSUPPORT:
    case ESC_SETCOPYCOUNT:
    case PASSTHROUGH:
    case ESC_QEL_ANDBLT_ON:
    case ESC_QEL_ANDBLT_OFF:
    case ESC_QEL_JOBNAME:
    case ESC_QEL_JOBNAME_WIDE:
    case ESC_QEL_JOBID: return true;
    default: return SlotOf(code) || (code >= ESC_QEL_COLORDATA_FIRST && code <= ESC_QEL_COVERMEDIA);
    }
}

PDEV* Of(SURFOBJ* so) {
    auto* p = so ? reinterpret_cast<PDEV*>(so->dhpdev) : nullptr;
    return bValidatePDEV(p) ? p : nullptr;
}

// A copy of the input with two zero bytes after it; null when memory runs out.
BYTE* CopyWithTerminator(const void* in, ULONG size) {
    // Only the first size bytes are written here, so the two terminating bytes rely on RdAllocMem
    // handing out zeroed memory. Two are needed so that wide text ends properly too.
    auto* copy = static_cast<BYTE*>(RdAllocMem(size + 2));
    if (copy) std::memcpy(copy, in, size);
    return copy;
}

template <class T, class N>
ULONG ReplaceText(T*& text, N& size, const void* in, ULONG cjIn) {
    // The earlier text goes whether or not the copy succeeds: a job never carries a text the
    // application has replaced.
    BYTE* copy = CopyWithTerminator(in, cjIn);
    RdFreeMemAndClear(text);
    text = reinterpret_cast<T*>(copy);
    // The stored size includes the terminator: 10 bytes of input are recorded as 12. A failed copy
    // leaves a null text with size 0, and the escape still returns 1.
    size = copy ? N(cjIn + 2) : N(0);
    return 1;
}

ULONG SetCopyCount(PDEV* p, const void* in, ULONG cjIn, ULONG cjOut, void* out) {
    if (cjIn < sizeof(DWORD)) return 0;
    DWORD n;
    // Copied instead of read through a cast, since the caller's buffer need not be aligned for a
    // DWORD.
    std::memcpy(&n, in, sizeof n);
    // The comparison is unsigned: 0 becomes 1, 5 stays 5, and 0xFFFFFFFF becomes 99 instead of a
    // negative count.
    p->copies = n >= 99 ? 99 : n == 0 ? 1 : INT(n);
    // The reply is optional and reports the count after clamping, not the one asked for.
    if (out && cjOut >= sizeof(DWORD)) {
        DWORD stored = DWORD(p->copies);
        std::memcpy(out, &stored, sizeof stored);
    }
    return 1;
}

ULONG PassThrough(PDEV* p, const void* in, ULONG cjIn) {
    if (cjIn < 2) return 0;
    WORD n;
    std::memcpy(&n, in, sizeof n);
    // The input is a 16-bit count followed by that many bytes. A count of 10 needs at least 12
    // bytes of input; anything beyond them is ignored.
    if (cjIn < ULONG(n) + 2) return 0;
    // Before the document starts there is no job to carry the bytes: they are dropped, and the
    // escape is still taken.
    if (!p->outBuf) return 1;
    DWORD written = 0;
    WriteBuffer(p, static_cast<const BYTE*>(in) + 2, n, &written);
    return 1;
}

ULONG ColorTransform(PDEV* p, ULONG code, const void* in, ULONG cjIn) {
    const int blob = int(code - ESC_QEL_COLORDATA_FIRST);
    if (p->blobs[blob]) return 1;  // each blob is taken once per PDEV
    auto* copy = static_cast<BYTE*>(RdAllocMem(cjIn));
    if (!copy) return 1;
    std::memcpy(copy, in, cjIn);
    p->blobs[blob] = copy;
    p->blobSizes[blob] = cjIn;
    // Blobs 0 and 1 become transforms only while coverMedia is 0, later ones regardless. Even
    // numbers set xformA and odd ones xformB, so blob 3 sets xformB whatever the cover setting.
    // The cover escape therefore has to come before the first two blobs to affect them.
    const bool always = blob >= 2;
    if (p->hColor && p->pfnCopyColorTransformMToH && (always || p->coverMedia == 0)) {
        HCOLORTRANSFORM& target = (blob & 1) ? p->xformB : p->xformA;
        target = p->pfnCopyColorTransformMToH(copy);
    }
    return 1;
}

bool HasAllMatrices(const DitherRecord& r) {
    for (const DitherPlane& pl : r.plane)
        if (!pl.matrix) return false;
    return true;
}

ULONG Density(PDEV* p, ULONG code, const void* in, ULONG cjIn) {
    // A colour record with a matrix in every plane is already complete, so the density data is
    // accepted but not used.
    if (HasAllMatrices(p->dither[DITHER_COLOR])) return 1;
    BYTE block[1024] = {};
    // The block has a fixed size: 100 bytes of input are followed by 924 zeros, and input past
    // 1024 bytes is cut off.
    std::memcpy(block, in, cjIn < sizeof block ? cjIn : sizeof block);
    // With coverMedia at 1 the first density block is only kept in curves; otherwise the records
    // are built from the block at once. The result thus depends on whether the cover escape came
    // earlier.
    if (code == ESC_QEL_DENSITY_FIRST && p->coverMedia == 1) {
        std::memcpy(p->curves, block, sizeof block);
        return 1;
    }
    BuildDitherRecords(p, block);
    return 1;
}

ULONG JobId(PDEV* p, ULONG cjOut, void* out) {
    if (cjOut < sizeof(DWORD)) return 0;
    std::memcpy(out, &p->jobId, sizeof p->jobId);
    return 1;
}

}  // namespace

ULONG isSupported(ULONG code) { return IsOwnCode(code) ? 1 : 0; }

ULONG DrvEscapeImpl(SURFOBJ* pso, ULONG code, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    if (!isSupported(code)) return 0;
    // Answered before the surface is looked at, so support can be queried without a valid PDEV.
    // The code asked about is read as 16 bits.
    if (code == QUERYESCSUPPORT) {
        if (!pvIn || cjIn < sizeof(WORD)) return 0;
        WORD asked;
        std::memcpy(&asked, pvIn, sizeof asked);
        return isSupported(asked);
    }
    PDEV* p = Of(pso);
    if (!p) return 0;
    // These checks let the handlers below read their buffers without testing for null: the job id
    // needs an output buffer, the two blit switches need nothing, and the rest need input that is
    // not empty.
    if (code == ESC_QEL_JOBID) {
        if (!pvOut || cjOut == 0) return 0;
    } else if (code != ESC_QEL_ANDBLT_ON && code != ESC_QEL_ANDBLT_OFF) {
        if (!pvIn || cjIn == 0) return 0;
    }
    if (const SlotRow* r = SlotOf(code)) {
        // Only the first byte is examined. A refused empty string leaves the earlier text in
        // place.
        if (r->needsText && static_cast<const BYTE*>(pvIn)[0] == 0) return 0;
        JOBINFOSLOT& s = p->jobInfo[r->slot];
        return ReplaceText(s.text, s.size, pvIn, cjIn);
    }
    switch (code) {
    case ESC_SETCOPYCOUNT: return SetCopyCount(p, pvIn, cjIn, cjOut, pvOut);
    case PASSTHROUGH: return PassThrough(p, pvIn, cjIn);
    // The flag stays set for later drawing calls until the matching OFF escape clears it.
    case ESC_QEL_ANDBLT_ON: p->flags |= PF_AND_BLIT; return 1;
    case ESC_QEL_ANDBLT_OFF: p->flags &= ~PF_AND_BLIT; return 1;
    case ESC_QEL_JOBNAME: return ReplaceText(p->pJobName, p->cbJobName, pvIn, cjIn);
    case ESC_QEL_JOBNAME_WIDE: return ReplaceText(p->pWideJobName, p->cbWideJobName, pvIn, cjIn);
    case ESC_QEL_JOBID: return JobId(p, cjOut, pvOut);
    case ESC_QEL_DENSITY_FIRST:
    case ESC_QEL_DENSITY_SECOND: return Density(p, code, pvIn, cjIn);
    case ESC_QEL_COVERMEDIA: {
        if (cjIn < sizeof(DWORD)) return 0;
        DWORD v;
        std::memcpy(&v, pvIn, sizeof v);
        p->coverMedia = INT(v);
        return 1;
    }
    // Foreign codes were turned away at the top and job information was handled before the switch,
    // so what arrives here is the rest of the colour range.
    default: return ColorTransform(p, code, pvIn, cjIn);
    }
}

// The only question answered with 1 is whether QUERYESCSUPPORT itself is supported; other draw
// escapes get 0, even codes that DrvEscapeImpl accepts.
ULONG DrvDrawEscapeImpl(SURFOBJ*, ULONG code, CLIPOBJ*, RECTL*, ULONG cjIn, PVOID pvIn) {
    if (code != QUERYESCSUPPORT || !pvIn || cjIn < sizeof(WORD)) return 0;
    WORD asked;
    std::memcpy(&asked, pvIn, sizeof asked);
    return asked == QUERYESCSUPPORT ? 1 : 0;
}
