// Turning a parsed plane into a bitmap: raw stripes as they stand, JBIG planes through libjbig.
#include "zrjob/jobparse.h"

extern "C" {
#include <jbig.h>
}

#include <cstdio>
#include <cstring>

namespace zrjob {

namespace {

constexpr char kPlaneLetters[] = "CMYK";

// Offset in the stream of the byte at position at of the plane's concatenated data.
uint64_t StreamOffset(const Plane& plane, size_t at) {
    for (const DataBlock& b : plane.blocks) {
        if (at < b.length) return b.offset + 20 + at;
        at -= b.length;
    }
    const DataBlock& last = plane.blocks.back();
    return last.offset + 20 + last.length;
}

bool Fail(Fault& fault, uint64_t offset, const std::string& what) {
    fault = {offset, what};
    return false;
}

bool DecodeRaw(const Plane& plane, Bitmap& out) {
    out.width = plane.width;
    out.rowBytes = plane.width / 8;
    out.height = uint32_t(plane.data.size() / out.rowBytes);
    out.bits = plane.data;
    return true;
}

struct JbigDecoder {
    jbg_dec_state state;
    JbigDecoder() { jbg_dec_init(&state); }
    ~JbigDecoder() { jbg_dec_free(&state); }
};

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The image header a plane of this printer carries: one layer, one bit plane, the plane header's
// width, at most its lines. The decoder is only handed headers of that form.
bool CheckHeader(const Plane& plane, const std::string& name, Fault& fault) {
    const uint8_t* h = plane.data.data();
    struct Rule {
        bool ok;
        size_t at;
        const char* what;
    };
    const uint32_t xd = Be32(h + 4), yd = Be32(h + 8), l0 = Be32(h + 12);
    const Rule rules[] = {
        {h[0] == 0 && h[1] == 0, 0, "more than one resolution layer"},
        {h[2] == 1, 2, "not one bit plane"},
        {xd == plane.width, 4, "image width differs from the plane header's"},
        {yd > 0 && yd <= plane.height, 8, "image height outside the plane header's lines"},
        {l0 > 0, 12, "no lines per stripe"},
        {h[16] < 128 && h[17] == 0, 16, "bad adaptive pixel offsets"},
        {(h[18] & 0xF0) == 0 && (h[19] & 0x80) == 0, 18, "unknown order or option bits"},
    };
    for (const Rule& r : rules)
        if (!r.ok) return Fail(fault, StreamOffset(plane, r.at), name + ": " + r.what);
    return true;
}

bool DecodeJbig(const Plane& plane, Bitmap& out, Fault& fault) {
    const std::string name = std::string("JBIG plane ") + kPlaneLetters[plane.index];
    if (plane.data.size() < 20) return Fail(fault, StreamOffset(plane, 0), name + ": data shorter than the image header");
    if (!CheckHeader(plane, name, fault)) return false;
    JbigDecoder dec;
    // The plane header bounds the image; a larger header is refused before any memory is taken.
    jbg_dec_maxsize(&dec.state, plane.width, plane.height);
    size_t used = 0;
    Bytes data = plane.data;  // the decoder wants writable input
    const int result = jbg_dec_in(&dec.state, data.data(), data.size(), &used);
    if (result == JBG_EAGAIN) return Fail(fault, StreamOffset(plane, data.size()), name + ": image data ends early");
    if (result != JBG_EOK && result != JBG_EOK_INTR)
        return Fail(fault, StreamOffset(plane, used), name + ": " + jbg_strerror(result));
    if (used != data.size())
        return Fail(fault, StreamOffset(plane, used),
                    name + ": " + std::to_string(data.size() - used) + " bytes after the end of the image");
    if (jbg_dec_getplanes(&dec.state) != 1) return Fail(fault, StreamOffset(plane, 0), name + ": more than one bit plane");
    const unsigned long width = jbg_dec_getwidth(&dec.state), height = jbg_dec_getheight(&dec.state);
    if (width != plane.width || height == 0 || height > plane.height)
        return Fail(fault, StreamOffset(plane, 4), name + ": image size changed while decoding");
    out.width = uint32_t(width);
    out.height = uint32_t(height);
    out.rowBytes = uint32_t((width + 7) / 8);
    const uint8_t* image = jbg_dec_getimage(&dec.state, 0);
    out.bits.assign(image, image + size_t(out.rowBytes) * out.height);
    return true;
}

}  // namespace

bool DecodePlane(const Plane& plane, Bitmap& out, Fault& fault) {
    out = Bitmap{};
    if (plane.blocks.empty()) return Fail(fault, plane.offset, std::string("plane ") + kPlaneLetters[plane.index] + " has no data");
    return (plane.code & 0x8000) ? DecodeJbig(plane, out, fault) : DecodeRaw(plane, out);
}

}  // namespace zrjob
