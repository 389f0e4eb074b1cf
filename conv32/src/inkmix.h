// Four-plane combinations that treat the planes together rather than one by one.
#pragma once

#include <array>

#include "planes.h"
#include "rop.h"

namespace zrva32 {

using PlaneBytes = std::array<BYTE, kPlanes>;

// Pixels with K ink but no colour ink become C + M + Y without K (composite black), so that a
// union of inks keeps the colour inks of what it covers.
inline void KToComposite(PlaneBytes& v) {
    const BYTE k = static_cast<BYTE>(v[kPlaneK] & ~(v[0] | v[1] | v[2]));
    for (int i = 0; i < kPlaneK; ++i) v[i] |= k;
    v[kPlaneK] &= static_cast<BYTE>(~k);
}

// Black source pixels become pure K: the key ink clears the colour inks under it.
inline void KeyBlack(PlaneBytes& d, BYTE key) {
    for (int i = 0; i < kPlaneK; ++i) d[i] &= static_cast<BYTE>(~key);
    d[kPlaneK] |= key;
}

// SRCPAINT on ink: composite black on both sides, then the ink operator.
inline void SrcPaint(PlaneBytes& d, PlaneBytes s, RopOperator f) {
    KToComposite(d);
    KToComposite(s);
    for (int i = 0; i < kPlanes; ++i) d[i] = f(d[i], s[i], 0);
}

// MERGEPAINT on ink: where the source has no ink at all the band stays; elsewhere each plane
// keeps the ink that both have, and K only under source K that carries colour ink too.
inline void MergePaint(PlaneBytes& d, const PlaneBytes& s) {
    const BYTE colour = static_cast<BYTE>(s[0] | s[1] | s[2]);
    const BYTE w = static_cast<BYTE>(~(colour | s[kPlaneK]));
    for (int i = 0; i < kPlaneK; ++i) d[i] &= static_cast<BYTE>(s[i] | w);
    d[kPlaneK] &= static_cast<BYTE>((s[kPlaneK] & colour) | w);
}

}  // namespace zrva32
