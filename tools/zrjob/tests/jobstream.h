// Job streams built byte by byte for the inspector's tests, block layouts as the printer takes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <jbig.h>
}

namespace jobtest {

using Bytes = std::vector<uint8_t>;

constexpr const char* kUel = "\x1B%-12345X";

// A plane's pixels: rows of width / 8 bytes, 1 = ink.
struct PlaneBits {
    uint32_t width;
    uint32_t lines;
    Bytes bits;
};

// A pattern that differs per plane and per row, so that planes and rows cannot be confused.
inline PlaneBits Pattern(uint32_t width, uint32_t lines, int seed) {
    PlaneBits p{width, lines, Bytes(size_t(width / 8) * lines)};
    for (uint32_t y = 0; y < lines; ++y)
        for (uint32_t i = 0; i < width / 8; ++i)
            p.bits[size_t(y) * (width / 8) + i] = uint8_t((y * 7 + i * 13 + seed * 41) ^ (y >> 3));
    return p;
}

// The plane as a BIE, through libjbig's encoder: L0 256, MX 16, LRLTWO and TPBON.
inline Bytes Jbig(const PlaneBits& p) {
    Bytes out;
    Bytes image = p.bits;
    unsigned char* planes[1] = {image.data()};
    jbg_enc_state s;
    jbg_enc_init(&s, p.width, p.lines, 1, planes,
                 [](unsigned char* start, size_t len, void* file) {
                     auto* o = static_cast<Bytes*>(file);
                     o->insert(o->end(), start, start + len);
                 },
                 &out);
    jbg_enc_layers(&s, 0);
    jbg_enc_options(&s, 0, JBG_LRLTWO | JBG_TPBON, 256, 16, 0);
    jbg_enc_out(&s);
    jbg_enc_free(&s);
    return out;
}

struct Stream {
    Bytes out;

    Stream& Text(const std::string& s) {
        out.insert(out.end(), s.begin(), s.end());
        return *this;
    }
    Stream& Be(uint32_t v) {
        for (int i = 3; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Stream& Raw(const Bytes& b) {
        out.insert(out.end(), b.begin(), b.end());
        return *this;
    }
    // Document header and the first job settings, ending in the switch to Vorta-C.
    Stream& JobStart() {
        return Text(kUel).Text("@PJL\r\n@PJL JOB NAME = \"WindowsNT\"\n@PJL RDYMSG DISPLAY = \"\"\n")
            .Text("@PJL SET RESOLUTION=600\n@PJL SET PAPER=A4\n@PJL ENTER LANGUAGE=VORTAC\n");
    }
    // Job settings again before a later page.
    Stream& Settings() {
        return Text(kUel).Text("@PJL\r\n@PJL RESET\n@PJL SET PAPER=A4\n@PJL ENTER LANGUAGE=VORTAC\n");
    }
    Stream& Trailer() { return Text(kUel).Text("@PJL\r\n@PJL EOJ NAME = \"End \"\n").Text(kUel); }
    Stream& PageHeader(const std::string& name) {
        Be(uint32_t(16 + name.size())).Be(2).Be(1).Be(uint32_t(name.size()));
        return Text(name);
    }
    // count 4 or 1, index 0..3, screen code, side 0..2, resolution code.
    Stream& PlaneHeader(int count, int index, bool jbig, uint8_t resolution, uint32_t width, uint32_t height,
                        uint8_t screen, uint8_t side) {
        Be(52).Be(0).Be(16).Be(uint32_t(count) << 24 | uint32_t(index) << 16 | (jbig ? 0x8000u : 0u) | resolution);
        Be(width).Be(0);
        out.insert(out.end(), {screen, 0, side, 0});
        return Be(20).Be(256).Be(width).Be(height).Be(256).Be(0x10000048);
    }
    Stream& Data(int plane, const uint8_t* data, size_t length) {
        Be(uint32_t(length + 20)).Be(1).Be(4);
        out.insert(out.end(), {uint8_t(plane), 0, 0, 0});
        Be(uint32_t(length));
        out.insert(out.end(), data, data + length);
        return *this;
    }
    Stream& Data(int plane, const Bytes& b) { return Data(plane, b.data(), b.size()); }
    Stream& PageEnd() { return Be(8).Be(0xFF); }
    Stream& PageCancel() { return Be(8).Be(0x7F); }
};

}  // namespace jobtest
