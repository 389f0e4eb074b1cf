// Internals of the application-side GDI: GDI objects, the printer DC and the dispatch of
// drawing calls to the driver.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engobj.h"
#include "region.h"
#include "zr/docevent.h"
#include "zr/gdi.h"

namespace zr::gdi {

enum class ObjType { Pen = 1, Brush, Font, Region };

struct GdiObject {
    ULONG magic = 0x4A424F47;
    ObjType type;
    ULONG uid;
    bool stock = false;
    explicit GdiObject(ObjType t);
    virtual ~GdiObject();
};

struct PenObj : GdiObject {
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
    PenObj() : GdiObject(ObjType::Pen) {}
};

// A packed DIB kept by value: header with colour table or masks, then the bits.
struct Dib {
    std::vector<BYTE> info;  // BITMAPINFOHEADER and what follows it up to the bits
    std::vector<BYTE> bits;
    const BITMAPINFOHEADER& Header() const { return *reinterpret_cast<const BITMAPINFOHEADER*>(info.data()); }
};
// Copies a DIB; false when its header is unusable.
bool DibFrom(const BITMAPINFO* bmi, const void* bits, Dib& out);
bool DibFromPacked(const void* packed, Dib& out);

struct BrushObj : GdiObject {
    int style = BS_SOLID;
    COLORREF color = 0;
    int hatch = 0;
    std::shared_ptr<Dib> dib;
    BrushObj() : GdiObject(ObjType::Brush) {}
};

struct FontObj : GdiObject {
    LOGFONTW lf{};
    FontObj() : GdiObject(ObjType::Font) {}
};

struct RgnObj : GdiObject {
    Region rgn;
    RgnObj() : GdiObject(ObjType::Region) {}
};

GdiObject* ObjFromHandle(HGDIOBJ h);
template <typename T>
T* Obj(HGDIOBJ h, ObjType t) {
    GdiObject* o = ObjFromHandle(h);
    return o && o->type == t ? static_cast<T*>(o) : nullptr;
}

// Engine helpers without fault injection or log, for the GDI's own objects.
HSURF NewBitmap(SIZEL size, ULONG format, FLONG fl);
Clip* NewClip();
void DeleteClip(Clip* c);
// An engine bitmap holding a DIB's pixels (top-down) and the DIB's palette.
HSURF BitmapFromDib(const Dib& dib, Palette& pal);

// Where a drawing call lands: the surface, the offset of the band (page coordinates minus
// offset are surface coordinates) and the surface's extent.
struct Target {
    SURFOBJ* pso;
    POINTL off;
    RECTL bounds;
};

struct Dc;
using Command = std::function<bool(Dc&, const Target&)>;

// The state of a DC that a recorded drawing call needs again at play-back.
struct DrawState {
    std::shared_ptr<PenObj> pen;
    std::shared_ptr<BrushObj> brush;
    std::shared_ptr<FontObj> font;
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int stretchMode = COLORONCOLOR;
    int fillMode = ALTERNATE;
    UINT textAlign = TA_TOP;
    POINTL brushOrg{0, 0};
    std::shared_ptr<Region> clip;  // none: the whole surface
};

struct Dc {
    ULONG magic = 0x20204344;
    DeviceInfo dev;  // the engine device; its address is the HDEV
    std::u16string printer, port, driverPath, dataFile;
    HANDLE hPrinter = nullptr;
    HMODULE module = nullptr;
    std::map<ULONG, PFN> fn;
    DHPDEV dhpdev = nullptr;
    HSURF hsurf = nullptr;
    SURFOBJ* pso = nullptr;
    GDIINFO gdiinfo{};
    DEVINFO devinfo{};
    Palette devPal;
    std::vector<BYTE> devmode;
    std::array<HSURF, HS_DDI_MAX> hatches{};
    // Selected objects; the DC keeps them alive while selected.
    std::shared_ptr<PenObj> pen;
    std::shared_ptr<BrushObj> brush;
    std::shared_ptr<FontObj> font;
    DrawState st;
    POINTL cur{0, 0};
    bool inDoc = false, inPage = false;
    DWORD jobId = 0;
    bool banding = false;
    std::vector<Command> page;
    // Engine brushes and fonts realised for this DC's surface, by GDI object uid.
    std::map<ULONG, std::unique_ptr<Brush>> brushes;
    std::map<ULONG, std::unique_ptr<Font>> fonts;
    std::vector<std::unique_ptr<Xlate>> xlates;
    // The printer interface's document events; none when its config file has no DrvDocumentEvent.
    HMODULE uiModule = nullptr;
    PFN_DrvDocumentEvent docEvent = nullptr;

    template <typename F>
    F Drv(ULONG index) const {
        auto it = fn.find(index);
        return it == fn.end() ? nullptr : reinterpret_cast<F>(reinterpret_cast<void (*)()>(it->second));
    }
};

Dc* DcFromHandle(HDC h);
std::shared_ptr<GdiObject> SharedObj(HGDIOBJ h);
// Device colour value of a COLORREF.
ULONG DeviceColor(const Dc& dc, COLORREF c);
// Runs a drawing call now, or records it for band play-back.
BOOL Issue(Dc& dc, Command cmd);
// The engine brush for a GDI brush (null brush: none), realised lazily by the driver.
BRUSHOBJ* BrushFor(Dc& dc, const BrushObj* b, const Target& t, Brush& solidScratch);
Font* FontFor(Dc& dc, const FontObj* f);

// Clip object for a drawing with the given bounds (target coordinates), cut by the DC's clip
// and the surface. Null when nothing of it is visible.
struct ClipHolder {
    Clip* clip = nullptr;
    ClipHolder() = default;
    ClipHolder(const ClipHolder&) = delete;
    ClipHolder& operator=(const ClipHolder&) = delete;
    ~ClipHolder() { DeleteClip(clip); }
};
bool MakeClip(const DrawState& st, const Target& t, const RECTL& drawBounds, ClipHolder& out,
              const Region* area = nullptr);

// Hooks of the DC's surface.
bool Hooked(const Dc& dc, const Target& t, FLONG hook);

// Document events of the printer interface named by the driver's config file.
void LoadDocEvents(Dc& dc, const std::u16string& configFile);
void FreeDocEvents(Dc& dc);
// Sends one event (logged without its data); DOCUMENTEVENT_UNSUPPORTED without an interface.
int DocEvent(Dc& dc, HDC hdc, int event, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut);
// The job id the driver's DrvStartDoc is given for a spooler job (a test can make them differ).
DWORD RendererJobId(DWORD spoolerJob);

}  // namespace zr::gdi
