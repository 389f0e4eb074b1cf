// The fixed dither descriptors: threshold matrices of the colour and mono tables, and how
// often a plane's matrix row repeats in a brush tile so that a tile row is whole bytes.
#include "renderer.h"

namespace {

// Ordered thresholds 1..255 of a W x H tile: cells visited in a fixed stride that is prime to
// the cell count, so every level lights an even share spread over the tile.
template <size_t W, size_t H>
struct Matrix {
    BYTE v[W * H]{};
    constexpr Matrix() {
        constexpr size_t n = W * H;
        for (size_t i = 0; i < n; ++i) v[i] = BYTE(1 + (i * 97 % n) * 254 / (n - 1));
    }
};

constinit Matrix<52, 52> BEST600C, BEST600M;
constinit Matrix<16, 16> BEST600Y;
constinit Matrix<40, 40> BEST600K;
constinit Matrix<34, 68> BEST1200C, BEST1200M;
constinit Matrix<16, 20> BEST1200Y;
constinit Matrix<16, 24> BEST1200K;
constinit Matrix<16, 16> MONO600K;
constinit Matrix<32, 32> MONO1200K;

template <size_t W, size_t H>
constexpr DitherPlane Plane(Matrix<W, H>& m) {
    return DitherPlane{DWORD(W), DWORD(H), 0, 0, DWORD(W), 0, m.v};
}
constexpr DitherPlane kNone{};

}  // namespace

const DitherRecord DITHER_BEST600 = {1, {Plane(BEST600C), Plane(BEST600M), Plane(BEST600Y), Plane(BEST600K)}};
const DitherRecord DITHER_BEST1200 = {1, {Plane(BEST1200C), Plane(BEST1200M), Plane(BEST1200Y), Plane(BEST1200K)}};
const DitherRecord DITHER_BEST600_MONO = {1, {kNone, kNone, kNone, Plane(MONO600K)}};
const DitherRecord DITHER_BEST1200_MONO = {1, {kNone, kNone, kNone, Plane(MONO1200K)}};

const DWORD DITHER_TIMES_BEST600[8] = {2, 2, 1, 1};
const DWORD DITHER_TIMES_BEST1200[8] = {4, 4, 1, 1};
const DWORD DITHER_TIMES_MONO600[8] = {1, 1, 1, 1};
const DWORD DITHER_TIMES_MONO1200[8] = {1, 1, 1, 1};

const DitherRecord* GetColorDitherArray_Color(PDEV* p) {
    bool fine = Is600x1200(p);
    p->repeatColor = fine ? DITHER_TIMES_BEST1200 : DITHER_TIMES_BEST600;
    return fine ? &DITHER_BEST1200 : &DITHER_BEST600;
}

const DitherRecord* GetColorDitherArray_Mono(PDEV* p) {
    bool fine = Is600x1200(p);
    p->repeatMono = fine ? DITHER_TIMES_MONO1200 : DITHER_TIMES_MONO600;
    return fine ? &DITHER_BEST1200_MONO : &DITHER_BEST600_MONO;
}
