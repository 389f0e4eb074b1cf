// Engine objects behind the DDI records: each public record is the first member of the
// engine's own object, so a pointer the driver hands back leads to the whole object. Objects
// carry a magic word so that a foreign record (a driver's own CLIPOBJ on its stack) is told
// apart from an engine object.
#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "zr/eng.h"
#include "zr/gditest.h"

namespace zr::gdi {

// Live engine objects of one kind, so that a record the driver made itself is never taken for
// an engine object.
class Registry {
public:
    void Add(const void* p) {
        std::lock_guard<std::mutex> lock(m_);
        live_.insert(p);
    }
    void Remove(const void* p) {
        std::lock_guard<std::mutex> lock(m_);
        live_.erase(p);
    }
    bool Has(const void* p) {
        std::lock_guard<std::mutex> lock(m_);
        return live_.count(p) != 0;
    }

private:
    std::mutex m_;
    std::set<const void*> live_;
};

constexpr ULONG kSurfaceMagic = 0x46525553;  // 'SURF'
constexpr ULONG kClipMagic = 0x50494C43;
constexpr ULONG kXlateMagic = 0x54414C58;
constexpr ULONG kBrushMagic = 0x48535242;
constexpr ULONG kStrMagic = 0x4F525453;
constexpr ULONG kFontMagic = 0x544E4F46;
constexpr ULONG kPathMagic = 0x48544150;
constexpr ULONG kPaletteMagic = 0x4C415050;

// ---- call log and faults (engmem.cpp)
void Log(const std::string& line);
std::string RectText(const RECTL* r);
std::string ClipText(const CLIPOBJ* pco);
std::string BrushText(const BRUSHOBJ* pbo);
std::string Hex(ULONG v);
bool AllocShouldFail();
bool SurfaceShouldFail();

// ---- palettes (engxlate.cpp)
struct Palette {
    ULONG magic = kPaletteMagic;
    ULONG mode = 0;                // PAL_INDEXED, PAL_BITFIELDS, PAL_RGB, PAL_BGR
    std::vector<ULONG> colors;     // indexed: entries as 0x00RRGGBB (the RGBQUAD layout)
    ULONG masks[3] = {0, 0, 0};    // bitfields: red, green, blue
};
Palette* PaletteFromHandle(HPALETTE h);
// A colour value of a palette as 0x00RRGGBB.
ULONG PaletteToRgb(const Palette& p, ULONG value);
// The palette value nearest to 0x00RRGGBB.
ULONG PaletteFromRgb(const Palette& p, ULONG rgb);
// Default palettes of a bitmap format (gray ramps for indexed formats, 555 bit fields, and
// PAL_RGB for 24/32 bpp, whose pixels are blue, green, red in memory).
Palette DefaultPalette(ULONG iFormat);

// ---- surfaces (engsurf.cpp)
struct Surface {
    SURFOBJ so{};
    ULONG magic = kSurfaceMagic;
    void* alloc = nullptr;  // bits owned by the engine
    FLONG hooks = 0;
    BOOL banding = FALSE;
    int locks = 0;
};
Surface* SurfaceFromHandle(HSURF h);
Surface* SurfaceFromObj(SURFOBJ* pso);
ULONG BitsPerPixel(ULONG iFormat);
LONG NaturalDelta(ULONG iFormat, LONG width);
bool HasBits(const SURFOBJ* pso);

// ---- clip objects (engclip.cpp)
struct Clip {
    CLIPOBJ co{};
    ULONG magic = kClipMagic;
    std::vector<RECTL> rects;  // DC_COMPLEX: the region's rectangles, top to bottom, left to right
    std::vector<RECTL> order;  // the current enumeration
    size_t pos = 0;
    bool started = false;
};
Clip* ClipFromObj(CLIPOBJ* pco);
// The rectangles a clip object stands for; none for a null clip (the caller uses its own
// bounds then).
std::vector<RECTL> ClipRects(CLIPOBJ* pco, const RECTL& whole);

// ---- colour translation (engxlate.cpp)
struct Xlate {
    XLATEOBJ xo{};
    ULONG magic = kXlateMagic;
    Palette src;
    Palette dst;
    std::vector<ULONG> table;
    Xlate() = default;
    Xlate(const Xlate&) = delete;
    Xlate& operator=(const Xlate&) = delete;
    ~Xlate();
};
Xlate* XlateFromObj(XLATEOBJ* pxlo);
void XlateInit(Xlate& x, const Palette& src, const Palette& dst);

// ---- brushes (engbrush.cpp)
struct Brush {
    BRUSHOBJ bo{};
    ULONG magic = kBrushMagic;
    // Pattern as the engine keeps it: bits in the pattern's own format, already translated
    // into the target's colour values (patternDst, one ULONG per pixel).
    HSURF hsurfPattern = nullptr;  // handed to DrvRealizeBrush
    SURFOBJ* psoPattern = nullptr;
    SURFOBJ* psoMask = nullptr;
    XLATEOBJ* pxlo = nullptr;
    ULONG iHatch = 0;
    LONG cx = 0, cy = 0;
    std::vector<ULONG> patternDst;
    SURFOBJ* psoTarget = nullptr;
    PFN_DrvRealizeBrush realize = nullptr;  // the driver's realisation, when it hooks one
    void* rbrush = nullptr;
    bool ownsPattern = false;
    Brush();
    Brush(const Brush&) = delete;
    Brush& operator=(const Brush&) = delete;
    ~Brush();
};
Brush* BrushFromObj(BRUSHOBJ* pbo);
void BrushFreeRealization(Brush& b);

// ---- strings and fonts (engtext.cpp)
struct Font;
struct Str {
    STROBJ so{};
    ULONG magic = kStrMagic;
    std::vector<GLYPHPOS> glyphs;
    std::vector<GLYPHDEF> defs;
    std::u16string text;
    size_t pos = 0;
    ULONG batch = 16;
    Str();
    Str(const Str&) = delete;
    Str& operator=(const Str&) = delete;
    ~Str();
};
struct Font {
    FONTOBJ fo{};
    ULONG magic = kFontMagic;
    LONG scale = 1;
    std::vector<std::vector<BYTE>> bits;  // GLYPHBITS per glyph handle, built on demand
    std::vector<GLYPHDATA> data;
    Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    ~Font();
};
Str* StrFromObj(STROBJ* p);
Font* FontFromObj(FONTOBJ* p);
// Built-in bitmap font: 5 x 7 glyphs in cells 6 wide and 8 high at scale 1 (ascent 7), glyph
// handles are character codes. Pen positions are character origins on the base line.
constexpr LONG kCellWidth = 6;
constexpr LONG kCellHeight = 8;
constexpr LONG kAscent = 7;
GLYPHBITS* FontGlyph(Font& f, HGLYPH hg);
// Scale for a cell height in pixels (1 for 8 pixels or less).
void FontInit(Font& f, LONG cellHeight);
// Pen positions from origin: dx (per-character advances) when given, else the cell width.
void StrInit(Str& s, Font& f, const WCHAR* text, ULONG count, POINTL origin, const LONG* dx);

// ---- paths (engpath.cpp)
struct Path {
    PATHOBJ po{};
    ULONG magic = kPathMagic;
    struct Figure {
        std::vector<POINTFIX> pts;
        std::vector<BYTE> bezier;  // per point: 1 when it is a control point of a cubic curve
        bool closed = false;
    };
    std::vector<Figure> figs;
    std::vector<std::vector<POINTFIX>> flat;  // figures flattened at enumeration start
    size_t fig = 0;
    size_t off = 0;
    ULONG batch = 64;
    bool started = false;
    std::vector<POINTFIX> out;
};
Path* PathFromObj(PATHOBJ* p);
Path* NewPath();
void DeletePath(Path* p);
void PathFlatten(Path& p);
std::vector<POINTFIX> FlattenFigure(const Path::Figure& f);

// ---- device link (gdidc.cpp): what the engine knows of a driver's device
struct DeviceInfo {
    DHPDEV dhpdev = nullptr;
    LPWSTR driverPath = nullptr;
    LPWSTR dataFile = nullptr;
    BOOL aborted = FALSE;
    // Style steps of the device's GDIINFO: a cosmetic line's style advances by xStyleStep (x-major)
    // or yStyleStep (y-major) per pixel, denStyleStep to a style unit.
    LONG xStyleStep = 1;
    LONG yStyleStep = 1;
    LONG denStyleStep = 1;
    // What the engine needs to draw on the driver's device-managed surface: its copy entry and
    // the device palette (set when the DC enables the PDEV).
    PFN_DrvCopyBits copyBits = nullptr;
    ULONG paletteMode = PAL_RGB;
    std::vector<ULONG> paletteColors;
    ULONG paletteMasks[3] = {0, 0, 0};
};
DeviceInfo* DeviceFromHandle(HDEV hdev);
bool GlobalAbort(HDEV hdev);

}  // namespace zr::gdi
