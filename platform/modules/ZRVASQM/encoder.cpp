// The JBIG encoder over libjbig. libjbig encodes a whole image at once, so the lines handed over
// are gathered and the image is encoded when the driver ends the plane: all output of an encoder
// reaches the callback from inside JBIGlibEndEncode, none from Init or DoEncode.
#include "chunks.h"

extern "C" {
#include <jbig.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>

namespace {

// Chunks handed to the callback per call.
constexpr size_t kChunksPerDelivery = 8;
// The largest image an encoder takes; far above any page of the printer, and below what would
// make libjbig's own allocations fail (it stops the process when they do).
constexpr unsigned long long kMaxImageBytes = 1ull << 30;

struct Encoder {
    DWORD serial;
    JBIG_BIH bih;
    DWORD screenCode;
    PFN_JBIGDataOut out;
    PVOID context;
    unsigned long width, height;
    size_t rowBytes;
    std::vector<BYTE> image;  // the lines received so far, rowBytes each
    unsigned long lines = 0;
};

std::mutex gLock;
std::map<HJBIGENCODER, std::unique_ptr<Encoder>> gLive;
DWORD gNextSerial = 1;

unsigned long BigEndian(const BYTE* p) {
    return (unsigned long)p[0] << 24 | (unsigned long)p[1] << 16 | (unsigned long)p[2] << 8 | p[3];
}

// The header forms libjbig can encode: one bit plane, a layer range inside the layer count, and
// lines per stripe given.
bool Encodable(const JBIG_BIH& h) {
    const unsigned long long bytes = (BigEndian(h.xd) + 7ull) / 8 * BigEndian(h.yd);
    return h.p == 1 && h.dl <= h.d && h.d < 32 && BigEndian(h.xd) > 0 && BigEndian(h.yd) > 0 &&
           BigEndian(h.l0) > 0 && h.mx < 128 && bytes <= kMaxImageBytes;
}

Encoder* Find(HJBIGENCODER handle) {
    auto it = gLive.find(handle);
    return it == gLive.end() ? nullptr : it->second.get();
}

std::unique_ptr<Encoder> Take(HJBIGENCODER handle) {
    std::lock_guard<std::mutex> hold(gLock);
    auto it = gLive.find(handle);
    if (it == gLive.end()) return nullptr;
    std::unique_ptr<Encoder> e = std::move(it->second);
    gLive.erase(it);
    return e;
}

void CollectOutput(unsigned char* start, size_t length, void* chain) {
    static_cast<sqm::ChunkChain*>(chain)->Append(start, length);
}

// Encodes the whole image, missing lines white, and delivers it; returns the bytes delivered.
size_t EncodeAndDeliver(Encoder& e) {
    e.image.resize(e.rowBytes * e.height, 0);
    sqm::ChunkChain chain;
    unsigned char* planes[1] = {e.image.data()};
    jbg_enc_state state;
    jbg_enc_init(&state, e.width, e.height, 1, planes, CollectOutput, &chain);
    jbg_enc_layers(&state, e.bih.d);
    jbg_enc_lrange(&state, e.bih.dl, e.bih.d);
    jbg_enc_options(&state, e.bih.order, e.bih.options, BigEndian(e.bih.l0), e.bih.mx, e.bih.my);
    jbg_enc_out(&state);
    jbg_enc_free(&state);
    return chain.Deliver(e.out, e.context, kChunksPerDelivery);
}

std::string Name(DWORD serial) { return serial ? "#" + std::to_string(serial) : std::string("?"); }

}  // namespace

extern "C" HJBIGENCODER JBIGlibInitEncode(const JBIG_BIH* bih, DWORD screenCode, PFN_JBIGDataOut dataOut,
                                          PVOID context, DWORD flags) {
    HJBIGENCODER handle = nullptr;
    DWORD serial = 0;
    if (bih && dataOut && Encodable(*bih)) {
        auto e = std::unique_ptr<Encoder>(new (std::nothrow) Encoder{});
        if (e) {
            e->bih = *bih;
            e->screenCode = screenCode;
            e->out = dataOut;
            e->context = context;
            e->width = BigEndian(bih->xd);
            e->height = BigEndian(bih->yd);
            e->rowBytes = (e->width + 7) / 8;
            std::lock_guard<std::mutex> hold(gLock);
            e->serial = serial = gNextSerial++;
            handle = e.get();
            gLive.emplace(handle, std::move(e));
        }
    }
    char line[200];
    if (bih)
        std::snprintf(line, sizeof line,
                      "JBIGlibInitEncode xd=%lu yd=%lu l0=%lu mx=%u my=%u order=0x%02X options=0x%02X screen=%u "
                      "flags=%u -> %s",
                      BigEndian(bih->xd), BigEndian(bih->yd), BigEndian(bih->l0), bih->mx, bih->my, bih->order,
                      bih->options, screenCode, flags, handle ? Name(serial).c_str() : "null");
    else
        std::snprintf(line, sizeof line, "JBIGlibInitEncode no header -> null");
    sqm::LogCall(line);
    return handle;
}

extern "C" BOOL JBIGlibDoEncode(HJBIGENCODER encoder, const BYTE* lines, DWORD bytesPerLine, DWORD lineCount,
                                DWORD flags) {
    BOOL ok = FALSE;
    DWORD serial = 0, kept = 0;
    {
        std::lock_guard<std::mutex> hold(gLock);
        Encoder* e = Find(encoder);
        if (e && (lines || lineCount == 0)) {
            serial = e->serial;
            kept = DWORD(std::min<unsigned long>(lineCount, e->height - e->lines));
            const size_t copy = std::min<size_t>(bytesPerLine, e->rowBytes);
            try {
                e->image.resize(e->rowBytes * (e->lines + kept), 0);
                for (DWORD i = 0; i < kept; ++i)
                    std::memcpy(&e->image[e->rowBytes * (e->lines + i)], lines + size_t(i) * bytesPerLine, copy);
                e->lines += kept;
                ok = TRUE;
            } catch (const std::exception&) {
                kept = 0;
            }
        }
    }
    char line[160];
    std::snprintf(line, sizeof line, "JBIGlibDoEncode %s bpl=%u lines=%u kept=%u flags=%u -> %d",
                  Name(serial).c_str(), bytesPerLine, lineCount, kept, flags, ok);
    sqm::LogCall(line);
    return ok;
}

extern "C" BOOL JBIGlibEndEncode(HJBIGENCODER encoder, DWORD flags) {
    // Taken out of the table first: the callback may open or end other encoders.
    std::unique_ptr<Encoder> e = Take(encoder);
    BOOL ok = FALSE;
    size_t bytes = 0;
    if (e) {
        try {
            bytes = EncodeAndDeliver(*e);
            ok = TRUE;
        } catch (const std::exception&) {
            ok = FALSE;
        }
    }
    char line[160];
    std::snprintf(line, sizeof line, "JBIGlibEndEncode %s lines=%lu flags=%u -> %d bytes=%zu",
                  Name(e ? e->serial : 0).c_str(), e ? e->lines : 0ul, flags, ok, bytes);
    sqm::LogCall(line);
    return ok;
}
