// One RGB colour as four dithered pattern tiles, through the colour module and the threshold
// matrices of the dither record.
#include <cstring>

#include "cmsbind.h"
#include "dither.h"
#include "field.h"
#include "ops.h"
#include "planes.h"

namespace zrva32 {

DWORD TranslateRGBtoBitmap(DWORD transform, DWORD color, DWORD width, DWORD height, DWORD, DWORD tilesAddress,
                           DWORD ditherAddress) {
    BYTE* tiles = Flat(tilesAddress);
    const size_t rowBytes = width / 8;
    const size_t planeBytes = size_t{height} * rowBytes;
    std::memset(tiles, 0, kPlanes * planeBytes);
    if (color == 0xFFFFFF) return 1;  // white: no ink

    const WORD rgb[3] = {static_cast<WORD>((color & 0xFF) * 257), static_cast<WORD>(((color >> 8) & 0xFF) * 257),
                         static_cast<WORD>(((color >> 16) & 0xFF) * 257)};
    WORD cmyk[4] = {0, 0, 0, 0};
    if (Cms().translateColors)
        Cms().translateColors(reinterpret_cast<HCOLORTRANSFORM>(static_cast<uintptr_t>(transform)), rgb, 1,
                              CMS_COLOR_RGB, cmyk, CMS_COLOR_CMYK);
    const BYTE* dither = Flat(ditherAddress);
    for (int i = 0; i < kPlanes; ++i) {
        const BYTE level = static_cast<BYTE>(cmyk[i]);
        if (!level) continue;
        const FlatDitherPlane plane = FlatDitherPlane::Read(dither, i);
        if (!plane.matrix) continue;  // a plane the record does not dither
        BYTE* tile = tiles + i * planeBytes;
        const SHORT rowSize = static_cast<SHORT>(plane.rowSize);
        const SHORT wrap = static_cast<SHORT>(plane.height * plane.rowSize);
        SHORT rowOffset = static_cast<SHORT>(plane.yPhase * plane.rowSize);
        // Only whole bytes of a tile row exist; pixels past them have no place in the tile.
        const DWORD pixels = static_cast<DWORD>(8 * rowBytes);
        for (DWORD r = 0; r < height; ++r) {
            SHORT xi = static_cast<SHORT>(plane.xPhase);
            BYTE* row = tile + r * rowBytes;
            for (DWORD j = 0; j < pixels; ++j) {
                if (level > plane.matrix[static_cast<int>(rowOffset) + xi]) row[j >> 3] |= kPixelMask[j & 7];
                xi = static_cast<SHORT>(xi + 1);
                if (!(xi < rowSize)) xi = 0;
            }
            rowOffset = static_cast<SHORT>(rowOffset + rowSize);
            if (!(rowOffset < wrap)) rowOffset = 0;
        }
    }
    return 1;
}

}  // namespace zrva32
