// The printer DC: loading and enabling the driver, documents, pages, banding play-back,
// escapes and the DC's attributes.
#include <mutex>
#include <set>

#include "gdiint.h"
#include "zr/usergdi.h"
#include "raster.h"
#include "zr/error.h"
#include "zr/modules.h"
#include "zr/spooler.h"

namespace zr::gdi {
namespace {
// Guards the two sets below and not the DCs themselves; the lookups release it before their caller
// uses the pointer.
std::mutex gMutex;
std::set<Dc*> gDcs;
// Holds the address of the dev member of each registered DC, which is what a driver receives as
// its HDEV.
std::set<const DeviceInfo*> gDevs;

// Gives out the string's own buffer, so the pointer holds only while the string lives and is not
// changed.
LPWSTR W(std::u16string& s) { return reinterpret_cast<LPWSTR>(s.data()); }

std::u16string ToStr(LPCWSTR s) {
    std::u16string out;
    for (; s && *s; ++s) out += *s;
    return out;
}

// The engine's standard hatch patterns: 8 x 8, a 0 bit is a line pixel (drawn in the brush
// colour), a 1 bit background.
void MakeHatches(Dc& dc) {
    for (int h = 0; h < HS_DDI_MAX; ++h) {
        dc.hatches[size_t(h)] = NewBitmap(SIZEL{8, 8}, BMF_1BPP, BMF_TOPDOWN);
        SURFOBJ* so = &SurfaceFromHandle(dc.hatches[size_t(h)])->so;
        for (LONG y = 0; y < 8; ++y) {
            // The row starts as all background and line pixels clear their bit, the leftmost pixel
            // being the high bit: the vertical hatch clears 0x80 >> 3 = 0x10 and leaves 0xEF.
            BYTE row = 0xFF;
            for (LONG x = 0; x < 8; ++x) {
                bool line = false;
                switch (h) {
                    case HS_HORIZONTAL: line = y == 3; break;
                    case HS_VERTICAL: line = x == 3; break;
                    case HS_FDIAGONAL: line = x == y; break;
                    case HS_BDIAGONAL: line = x + y == 7; break;
                    case HS_CROSS: line = x == 3 || y == 3; break;
                    case HS_DIAGCROSS: line = x == y || x + y == 7; break;
                }
                if (line) row &= BYTE(~(0x80 >> x));
            }
            static_cast<BYTE*>(so->pvScan0)[y * so->lDelta] = row;
        }
    }
}

// A module that failed to load gives a null function, so CreateDCW needs to test only the function
// pointer.
template <typename F>
F Proc(HMODULE m, const char* name) {
    return m ? ZrProc<F>(GetProcAddress(m, name)) : nullptr;
}

// Releases a complete DC or one that CreateDCW gave up on, hence the tests on each handle. It does
// not call the driver's disable functions: the caller must have done so while the module is still
// loaded.
void FreeDc(Dc* dc) {
    {
        // The handles stop resolving before anything is torn down. The inner scope drops the lock
        // before the calls below, so code they run can look up handles without deadlocking.
        std::lock_guard<std::mutex> lock(gMutex);
        gDcs.erase(dc);
        gDevs.erase(&dc->dev);
    }
    // Brushes go first: they point into the translations and, when hatched, at the hatch surfaces
    // deleted below.
    dc->brushes.clear();
    dc->fonts.clear();
    dc->xlates.clear();
    for (HSURF h : dc->hatches)
        if (h) EngDeleteSurface(h);
    if (dc->hPrinter) ClosePrinter(dc->hPrinter);
    if (dc->module) FreeLibrary(dc->module);
    FreeDocEvents(*dc);
    dc->magic = 0;
    delete dc;
}

// The caller's DEVMODE, public part and driver extra, as the DC's own bytes.
std::vector<BYTE> OwnCopy(const DEVMODEW* dm) {
    if (!dm) return {};
    const BYTE* p = reinterpret_cast<const BYTE*>(dm);
    // The length comes from the DEVMODE's own dmSize and dmDriverExtra, so the caller must have
    // filled in both.
    return std::vector<BYTE>(p, p + dm->dmSize + dm->dmDriverExtra);
}

// Empty bytes stand for "no DEVMODE" and give null. The pointer looks into v, which must outlive
// it and keep its size.
DEVMODEW* AsDevmode(std::vector<BYTE>& v) { return v.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(v.data()); }

// Drops what was built for the current PDEV: brush colours depend on devPal and default font
// heights on gdiinfo. BrushFor and FontFor rebuild entries on their next use.
void Forget(Dc& dc) {
    dc.brushes.clear();
    dc.fonts.clear();
    dc.xlates.clear();
}

// Enables a PDEV and its surface for the DC's driver. False leaves nothing enabled.
bool EnablePdev(Dc& dc, const DEVMODEW* dm, DHPDEV& dhpdev) {
    auto enable = dc.Drv<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV);
    if (!enable) return false;
    // Without a dm the DC keeps its present DEVMODE, so a reset with none enables the driver with
    // the settings in force. With one, the DC's bytes are replaced even if the driver then
    // refuses, which is why ResetDCW saves them first.
    if (dm) dc.devmode.assign(reinterpret_cast<const BYTE*>(dm),
                              reinterpret_cast<const BYTE*>(dm) + dm->dmSize + dm->dmDriverExtra);
    // The driver gets a copy of the handle array, so writing to it cannot alter dc.hatches, from
    // which FreeDc deletes the surfaces.
    std::array<HSURF, HS_DDI_MAX> patterns = dc.hatches;
    GDIINFO gi{};
    DEVINFO di{};
    Log("DrvEnablePDEV device=" + std::string(dc.printer.begin(), dc.printer.end()));
    dhpdev = enable(dc.devmode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(dc.devmode.data()), W(dc.port),
                    HS_DDI_MAX, patterns.data(), sizeof(GDIINFO), reinterpret_cast<ULONG*>(&gi), sizeof(DEVINFO),
                    &di, reinterpret_cast<HDEV>(&dc.dev), W(dc.printer), dc.hPrinter);
    if (!dhpdev) return false;
    dc.gdiinfo = gi;
    dc.devinfo = di;
    // Steps of zero or below would stall a styled line: such a device gets pixel-sized units.
    const bool steps = gi.xStyleStep > 0 && gi.yStyleStep > 0 && gi.denStyleStep > 0;
    dc.dev.xStyleStep = steps ? LONG(gi.xStyleStep) : 1;
    dc.dev.yStyleStep = steps ? LONG(gi.yStyleStep) : 1;
    dc.dev.denStyleStep = steps ? LONG(gi.denStyleStep) : 1;
    // The driver's palette is copied, so the DC no longer depends on the driver keeping it.
    // Without a valid handle the device counts as 24-bit RGB.
    if (Palette* p = PaletteFromHandle(di.hpalDefault))
        dc.devPal = *p;
    else
        dc.devPal = DefaultPalette(BMF_24BPP);
    // Repeated in dc.dev because code holding only an HDEV reaches the DeviceInfo and not the Dc.
    dc.dev.copyBits = dc.Drv<PFN_DrvCopyBits>(INDEX_DrvCopyBits);
    dc.dev.paletteMode = dc.devPal.mode;
    dc.dev.paletteColors = dc.devPal.colors;
    std::copy(std::begin(dc.devPal.masks), std::end(dc.devPal.masks), dc.dev.paletteMasks);
    // Comes after dc.dev has its palette and style steps, so a driver that calls back with the
    // HDEV from here finds them set.
    if (auto complete = dc.Drv<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV)) {
        Log("DrvCompletePDEV");
        complete(dhpdev, reinterpret_cast<HDEV>(&dc.dev));
    }
    return true;
}

// Takes the PDEV as a parameter because ResetDCW has two at once and disables either the fresh or
// the old one.
void DisablePdev(Dc& dc, DHPDEV dhpdev) {
    if (auto f = dc.Drv<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)) {
        Log("DrvDisablePDEV");
        f(dhpdev);
    }
}

bool EnableSurface(Dc& dc) {
    auto f = dc.Drv<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface);
    Log("DrvEnableSurface");
    dc.hsurf = f ? f(dc.dhpdev) : nullptr;
    dc.pso = dc.hsurf ? EngLockSurface(dc.hsurf) : nullptr;
    Surface* s = SurfaceFromHandle(dc.hsurf);
    // Banding needs a surface marked for it and both driver functions; PlayBands relies on this
    // and calls the two untested. In other cases drawing goes straight to the surface.
    dc.banding = s && s->banding && dc.Drv<PFN_DrvStartBanding>(INDEX_DrvStartBanding) &&
                 dc.Drv<PFN_DrvNextBand>(INDEX_DrvNextBand);
    return dc.pso != nullptr;
}

void DisableSurface(Dc& dc) {
    // The lock is given up before the driver is called, since DrvDisableSurface is where a driver
    // deletes its surface.
    if (dc.pso) EngUnlockSurface(dc.pso);
    if (auto f = dc.Drv<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface)) {
        Log("DrvDisableSurface");
        f(dc.dhpdev);
    }
    // With pso null, Issue refuses drawing until a surface is enabled again.
    dc.pso = nullptr;
    dc.hsurf = nullptr;
}

// Replays the recorded page once per band. The driver moves org to the band's place on the page:
// with bands of 1000 lines on a 3000-line page it would go 0, 1000, 2000 and then -1,-1 as the end
// mark.
bool PlayBands(Dc& dc) {
    auto start = dc.Drv<PFN_DrvStartBanding>(INDEX_DrvStartBanding);
    auto next = dc.Drv<PFN_DrvNextBand>(INDEX_DrvNextBand);
    POINTL org{0, 0};
    Log("DrvStartBanding");
    if (!start(dc.pso, &org)) return false;
    // A driver that never ends its page would hold the DC forever; a page has far fewer bands.
    for (int band = 0; band < 100000; ++band) {
        Log("Band origin=" + std::to_string(org.x) + "," + std::to_string(org.y));
        // The bounds are in the band surface's own coordinates, starting at 0,0; org tells the
        // commands how far to shift page coordinates.
        Target t{dc.pso, org, RECTL{0, 0, dc.pso->sizlBitmap.cx, dc.pso->sizlBitmap.cy}};
        // A command that fails is logged and the rest of the band still plays, so the page's
        // result depends on the driver's banding calls alone.
        for (Command& c : dc.page)
            if (!c(dc, t)) Log("BandCommandFailed");
        Log("DrvNextBand");
        if (!next(dc.pso, &org)) return false;
        if (org.x == -1 && org.y == -1) return true;
    }
    return false;
}

}  // namespace

// The address is only compared, not followed, so a handle to a deleted DC yields null. The entry
// points repeat this lookup after a DocEvent, during which the DC may have been deleted.
Dc* DcFromHandle(HDC h) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto* dc = reinterpret_cast<Dc*>(h);
    return gDcs.count(dc) ? dc : nullptr;
}

DeviceInfo* DeviceFromHandle(HDEV hdev) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto* d = reinterpret_cast<DeviceInfo*>(hdev);
    return gDevs.count(d) ? d : nullptr;
}

// A COLORREF has red in the low byte while PaletteFromRgb wants it in the third: pure red 0x0000FF
// becomes 0xFF0000 before it is matched to the device's format.
ULONG DeviceColor(const Dc& dc, COLORREF c) {
    ULONG rgb = (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
    return PaletteFromRgb(dc.devPal, rgb);
}

// One matching bit is enough when hook holds several; a target with no Surface behind it counts as
// not hooked.
bool Hooked(const Dc&, const Target& t, FLONG hook) {
    Surface* s = SurfaceFromObj(t.pso);
    return s && (s->hooks & hook);
}

// Runs a drawing command at once or, when banding, stores it for PlayBands. A stored command runs
// at EndPage, possibly many times, so it must carry its own copy of whatever may change before
// then. TRUE then means recorded, not drawn.
BOOL Issue(Dc& dc, Command cmd) {
    if (!dc.pso) return FALSE;
    if (dc.banding) {
        // StartPage empties the list, so a command recorded between pages would be lost; it is
        // refused instead.
        if (!dc.inPage) return FALSE;
        dc.page.push_back(std::move(cmd));
        return TRUE;
    }
    Target t{dc.pso, POINTL{0, 0}, RECTL{0, 0, dc.pso->sizlBitmap.cx, dc.pso->sizlBitmap.cy}};
    return cmd(dc, t) ? TRUE : FALSE;
}

// Intersects target, DC clip, drawing bounds and the optional area, then describes the result in
// the simplest CLIPOBJ form. False means nothing is visible and leaves out untouched, so the
// caller can skip the drawing.
bool MakeClip(const DrawState& st, const Target& t, const RECTL& drawBounds, ClipHolder& out, const Region* area) {
    Region visible = Region::FromRect(t.bounds);
    // The DC's clip is in page coordinates and is moved into the band's: with a band origin of y =
    // 1000, a clip from 1200 to 1500 becomes 200 to 500.
    if (st.clip) visible = Region::Combine(visible, st.clip->Offset(-t.off.x, -t.off.y), RGN_AND);
    visible = Region::Combine(visible, Region::FromRect(drawBounds), RGN_AND);
    if (area) visible = Region::Combine(visible, *area, RGN_AND);
    std::vector<RECTL> rects = visible.Rects();
    if (rects.empty()) return false;
    out.clip = NewClip();
    CLIPOBJ& co = out.clip->co;
    RECTL b = visible.Bounds();
    RECTL d = Ordered(drawBounds);
    // Trivial tells the driver it need not clip, so it is chosen only when nothing of the drawing
    // is cut off. Bounds 0 to 100 wide on a target 80 wide leave 0 to 80 and become DC_RECT. A
    // given area rules it out even when it cuts nothing.
    if (!area && rects.size() == 1 && b.left == d.left && b.top == d.top && b.right == d.right && b.bottom == d.bottom) {
        co.iDComplexity = DC_TRIVIAL;
        co.rclBounds = t.bounds;
    } else if (rects.size() == 1) {
        co.iDComplexity = DC_RECT;
        co.rclBounds = b;
    } else {
        co.iDComplexity = DC_COMPLEX;
        co.iFComplexity = FC_COMPLEX;
        co.rclBounds = b;
        out.clip->rects = rects;
    }
    return true;
}

Font* FontFor(Dc& dc, const FontObj* f) {
    // One Font per font object and DC, made on first use; the map's unique_ptr owns it, so the
    // returned pointer holds until Forget or FreeDc.
    auto& slot = dc.fonts[f->uid];
    if (!slot) {
        slot = std::make_unique<Font>();
        LONG h = f->lf.lfHeight < 0 ? -f->lf.lfHeight : f->lf.lfHeight;
        // Height 0 asks for a default: a sixth of an inch, or 12 points, which is 100 pixels at
        // 600 dpi. A device that reports no resolution gets kCellHeight.
        if (h == 0) h = LONG(dc.gdiinfo.ulLogPixelsY ? dc.gdiinfo.ulLogPixelsY / 6 : kCellHeight);
        FontInit(*slot, h);
    }
    return slot.get();
}

// Null means there is nothing to fill with. A solid brush is written into the caller's scratch,
// which must outlive the returned pointer; hatched and DIB brushes are built once per uid and kept
// in dc.brushes.
BRUSHOBJ* BrushFor(Dc& dc, const BrushObj* b, const Target& t, Brush& scratch) {
    if (!b || b->style == BS_NULL) return nullptr;
    if (b->style == BS_SOLID) {
        scratch.bo.iSolidColor = DeviceColor(dc, b->color);
        return &scratch.bo;
    }
    auto& slot = dc.brushes[b->uid];
    if (!slot) {
        auto br = std::make_unique<Brush>();
        auto xl = std::make_unique<Xlate>();
        Palette pal;
        if (b->style == BS_HATCHED) {
            // The DC owns the hatch surfaces and its brushes share them; only the bitmap made from
            // a DIB below is marked as the brush's own.
            br->hsurfPattern = dc.hatches[size_t(b->hatch)];
            br->iHatch = ULONG(b->hatch);
            pal.mode = PAL_INDEXED;
            // Index 0 is the brush colour and index 1 the background, matching the hatch bitmaps,
            // where a 0 bit is a line pixel.
            pal.colors = {(b->color & 0xFF) << 16 | (b->color & 0xFF00) | ((b->color >> 16) & 0xFF),
                          (dc.st.bkColor & 0xFF) << 16 | (dc.st.bkColor & 0xFF00) | ((dc.st.bkColor >> 16) & 0xFF)};
        } else {
            br->hsurfPattern = BitmapFromDib(*b->dib, pal);
            br->ownsPattern = true;
            // One past the last standard hatch, so it cannot be taken for one of them.
            br->iHatch = HS_DDI_MAX;
        }
        br->psoPattern = EngLockSurface(br->hsurfPattern);
        XlateInit(*xl, pal, dc.devPal);
        br->pxlo = &xl->xo;
        br->psoTarget = t.pso;
        br->realize = dc.Drv<PFN_DrvRealizeBrush>(INDEX_DrvRealizeBrush);
        Pixels px;
        if (br->psoPattern && PixelsOf(br->psoPattern, px)) {
            br->cx = px.cx;
            br->cy = px.cy;
            // Translates the whole pattern to device colours in advance, row by row, so pixel x, y
            // is found at y * cx + x.
            for (LONG y = 0; y < px.cy; ++y)
                for (LONG x = 0; x < px.cx; ++x) br->patternDst.push_back(XLATEOBJ_iXlate(br->pxlo, px.Get(x, y)));
        }
        // Moving the unique_ptr leaves the Xlate where it is, so br->pxlo stays valid; the DC now
        // owns it.
        dc.xlates.push_back(std::move(xl));
        slot = std::move(br);
    }
    // A cached brush may have been built for another target, so the current one is set on each
    // call.
    slot->psoTarget = t.pso;
    return &slot->bo;
}

}  // namespace zr::gdi

using namespace zr::gdi;

// Opens the printer, finds its driver, loads it, then enables PDEV and surface in that order. A
// failure undoes the steps already taken: by hand until the DC is registered, through FreeDc from
// then on.
ZRAPI HDC CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm) {
    (void)pwszDriver;
    if (!pwszDevice) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* dc = new Dc;
    dc->printer = ToStr(pwszDevice);
    if (!OpenPrinterW(W(dc->printer), &dc->hPrinter, nullptr)) {
        delete dc;
        return nullptr;
    }
    dc->port = pszPort ? ToStr(pszPort) : ToStr(ZrSpoolerPrinterPort(pwszDevice));
    DWORD need = 0;
    // This first call only asks for the size needed; the second fills the buffer.
    GetPrinterDriverW(dc->hPrinter, nullptr, 2, nullptr, 0, &need);
    std::vector<BYTE> info(need ? need : 1);
    if (!GetPrinterDriverW(dc->hPrinter, nullptr, 2, info.data(), need, &need)) {
        ClosePrinter(dc->hPrinter);
        delete dc;
        return nullptr;
    }
    const auto* di = reinterpret_cast<const DRIVER_INFO_2W*>(info.data());
    // The strings in DRIVER_INFO_2W lie inside the info buffer, which goes away on return, so the
    // DC takes copies. dev.driverPath and dev.dataFile point into those copies, which must
    // therefore stay unchanged.
    dc->driverPath = ToStr(di->pDriverPath);
    dc->dataFile = ToStr(di->pDataFile);
    dc->dev.driverPath = W(dc->driverPath);
    dc->dev.dataFile = W(dc->dataFile);
    LoadDocEvents(*dc, ToStr(di->pConfigFile));
    // The interface may rewrite the DEVMODE before the DC is made with it: it gets a copy, so
    // the caller's own DEVMODE stays as it was.
    std::vector<BYTE> own = OwnCopy(pdm);
    std::u16string driverName = ToStr(pwszDriver);
    DOCEVENT_CREATEDCPRE pre{pwszDriver ? W(driverName) : nullptr, W(dc->printer), AsDevmode(own), FALSE};
    PDEVMODEW replaced = nullptr;
    // The event gets a null HDC because the DC is not registered yet and its handle would not
    // resolve.
    DocEvent(*dc, nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre, sizeof replaced, &replaced);
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // Done before the driver is loaded, so an HDEV that the driver passes back during
        // DrvEnablePDEV already resolves.
        gDcs.insert(dc);
        gDevs.insert(&dc->dev);
    }
    MakeHatches(*dc);
    dc->module = LoadLibraryW(dc->dev.driverPath);
    auto enableDriver = Proc<PFN_DrvEnableDriver>(dc->module, "DrvEnableDriver");
    DRVENABLEDATA ded{};
    ULONG version = DDI_DRIVER_VERSION_NT4;
    if (auto query = Proc<PFN_DrvQueryDriverInfo>(dc->module, "DrvQueryDriverInfo")) {
        DWORD user = 0, needed = 0;
        Log("DrvQueryDriverInfo");
        // A driver is enabled with the NT4 version unless it reports itself as user-mode, which
        // raises the version to NT5.
        if (query(DRVQUERY_USERMODE, &user, sizeof user, &needed) && user) version = DDI_DRIVER_VERSION_NT5;
    }
    Log("DrvEnableDriver version=" + Hex(version));
    if (!enableDriver || !enableDriver(version, sizeof ded, &ded) || !ded.pdrvfn) {
        SetLastError(ERROR_BAD_FORMAT);
        FreeDc(dc);
        return nullptr;
    }
    // The driver lists its functions in an order of its own, so each is filed under its index,
    // where Drv looks it up.
    for (ULONG i = 0; i < ded.c; ++i) dc->fn[ded.pdrvfn[i].iFunc] = ded.pdrvfn[i].pfn;
    // In order of preference: the DEVMODE the interface put in place, the caller's copy with
    // changes the interface made to it, then the printer's default.
    const DEVMODEW* dm = replaced ? replaced : pdm ? AsDevmode(own) : ZrSpoolerPrinterDevMode(pwszDevice);
    if (!EnablePdev(*dc, dm, dc->dhpdev)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        FreeDc(dc);
        return nullptr;
    }
    dc->dev.dhpdev = dc->dhpdev;
    if (!EnableSurface(*dc)) {
        // The PDEV is up but the surface is not, so only the PDEV is disabled here; FreeDc does
        // the rest.
        DisablePdev(*dc, dc->dhpdev);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        FreeDc(dc);
        return nullptr;
    }
    dc->st.pen = std::static_pointer_cast<PenObj>(SharedObj(GetStockObject(BLACK_PEN)));
    dc->st.brush = std::static_pointer_cast<BrushObj>(SharedObj(GetStockObject(WHITE_BRUSH)));
    dc->st.font = std::static_pointer_cast<FontObj>(SharedObj(GetStockObject(SYSTEM_FONT)));
    HDC hdc = reinterpret_cast<HDC>(dc);
    std::vector<BYTE> made = dc->devmode;
    PDEVMODEW madeDm = AsDevmode(made);
    DocEvent(*dc, hdc, DOCUMENTEVENT_CREATEDCPOST, sizeof madeDm, &madeDm, 0, nullptr);
    return hdc;
}

ZRAPI BOOL DeleteDC(HDC hdc) {
    if (ZrUserOwnsDc(hdc)) return ZrUserDeleteDC(hdc);
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return FALSE;
    // An open document is ended while driver and surface still work, so that the driver hears of
    // it and the spooler drops the job.
    if (dc->inDoc) AbortDoc(hdc);
    DocEvent(*dc, hdc, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0, nullptr);
    dc = DcFromHandle(hdc);
    // Code run by the event may have deleted the DC already, which counts as success.
    if (!dc) return TRUE;
    // Undoes CreateDCW backwards: cached objects, surface, PDEV, and the module last, since the
    // calls before it run the driver's code.
    Forget(*dc);
    DisableSurface(*dc);
    DisablePdev(*dc, dc->dhpdev);
    FreeDc(dc);
    return TRUE;
}

ZRAPI HDC ResetDCW(HDC hdc, const DEVMODEW* lpdm) {
    Dc* dc = DcFromHandle(hdc);
    // Refused inside a page, whose commands and surface belong to the present PDEV; between the
    // pages of a document it is allowed.
    if (!dc || dc->inPage) return nullptr;
    std::vector<BYTE> own = OwnCopy(lpdm);
    PDEVMODEW ownDm = AsDevmode(own), replaced = nullptr;
    DocEvent(*dc, hdc, DOCUMENTEVENT_RESETDCPRE, sizeof ownDm, &ownDm, sizeof replaced, &replaced);
    if (replaced) ownDm = replaced;
    std::vector<BYTE> oldDevmode = dc->devmode;
    DHPDEV fresh = nullptr;
    // The new PDEV is enabled while the old one still exists, because DrvResetPDEV needs both to
    // carry state across. The old one is disabled only after the driver agrees.
    if (!EnablePdev(*dc, ownDm, fresh)) {
        dc->devmode = oldDevmode;
        return nullptr;
    }
    if (auto reset = dc->Drv<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV)) {
        Log("DrvResetPDEV");
        if (!reset(dc->dhpdev, fresh)) {
            DisablePdev(*dc, fresh);
            dc->devmode = oldDevmode;
            return nullptr;
        }
    }
    Forget(*dc);
    // Must come before dc->dhpdev is replaced: DisableSurface passes that field to the driver, and
    // the surface belongs to the old PDEV.
    DisableSurface(*dc);
    DisablePdev(*dc, dc->dhpdev);
    dc->dhpdev = fresh;
    dc->dev.dhpdev = fresh;
    if (!EnableSurface(*dc)) return nullptr;
    // A copy: the interface may reset the DC again from inside the event.
    std::vector<BYTE> made = dc->devmode;
    PDEVMODEW madeDm = AsDevmode(made);
    DocEvent(*dc, hdc, DOCUMENTEVENT_RESETDCPOST, sizeof madeDm, &madeDm, 0, nullptr);
    return hdc;
}

// Answers from the GDIINFO the driver filled in EnablePdev, so values may change after ResetDCW.
// An index not listed gives 0, the same as an unknown DC.
ZRAPI int GetDeviceCaps(HDC hdc, int index) {
    if (ZrUserOwnsDc(hdc)) return ZrUserGetDeviceCaps(hdc, index);
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return 0;
    const GDIINFO& g = dc->gdiinfo;
    switch (index) {
        case DRIVERVERSION: return int(g.ulVersion);
        case TECHNOLOGY: return int(g.ulTechnology);
        case HORZSIZE: return int(g.ulHorzSize);
        case VERTSIZE: return int(g.ulVertSize);
        case HORZRES: return int(g.ulHorzRes);
        case VERTRES: return int(g.ulVertRes);
        case BITSPIXEL: return int(g.cBitsPixel);
        case PLANES: return int(g.cPlanes);
        case NUMCOLORS: return int(g.ulNumColors);
        case ASPECTX: return int(g.ulAspectX);
        case ASPECTY: return int(g.ulAspectY);
        case ASPECTXY: return int(g.ulAspectXY);
        case LOGPIXELSX: return int(g.ulLogPixelsX);
        case LOGPIXELSY: return int(g.ulLogPixelsY);
        case PHYSICALWIDTH: return g.szlPhysSize.cx;
        case PHYSICALHEIGHT: return g.szlPhysSize.cy;
        case PHYSICALOFFSETX: return g.ptlPhysOffset.x;
        case PHYSICALOFFSETY: return g.ptlPhysOffset.y;
    }
    return 0;
}

ZRAPI int StartDocW(HDC hdc, const DOCINFOW* lpdi) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc || !lpdi || dc->inDoc) return SP_ERROR;
    const DOCINFOW* info = lpdi;
    DocEvent(*dc, hdc, DOCUMENTEVENT_STARTDOCPRE, sizeof info, &info, 0, nullptr);
    std::u16string doc = ToStr(lpdi->lpszDocName), out = ToStr(lpdi->lpszOutput), type = u"RAW";
    DOC_INFO_1W di{W(doc), lpdi->lpszOutput ? W(out) : nullptr, W(type)};
    // The spooler job has to exist before DrvStartDoc, which is told its number. If the driver
    // then refuses, the job is aborted and inDoc stays false.
    DWORD job = StartDocPrinterW(dc->hPrinter, 1, reinterpret_cast<LPBYTE>(&di));
    if (!job) return SP_ERROR;
    // Clears the mark left by an earlier AbortDoc on the same DC.
    dc->dev.aborted = FALSE;
    auto start = dc->Drv<PFN_DrvStartDoc>(INDEX_DrvStartDoc);
    const DWORD rendererJob = RendererJobId(job);
    Log("DrvStartDoc job=" + std::to_string(rendererJob));
    if (start && !start(dc->pso, W(doc), rendererJob)) {
        AbortPrinter(dc->hPrinter);
        return SP_ERROR;
    }
    dc->inDoc = true;
    dc->jobId = job;
    DWORD id = job;
    DocEvent(*dc, hdc, DOCUMENTEVENT_STARTDOCPOST, sizeof id, &id, 0, nullptr);
    // The interface may have aborted the document from inside the event.
    dc = DcFromHandle(hdc);
    return dc && dc->inDoc ? int(job) : SP_ERROR;
}

ZRAPI int StartPage(HDC hdc) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc || !dc->inDoc || dc->inPage) return SP_ERROR;
    const int event = DocEvent(*dc, hdc, DOCUMENTEVENT_STARTPAGE, 0, nullptr, 0, nullptr);
    dc = DcFromHandle(hdc);
    // State is tested again because the event may have aborted the document, deleted the DC or
    // opened a page itself. Here, unlike in the other document calls, a failed event also stops
    // the operation.
    if (event == DOCUMENTEVENT_FAILURE || !dc || !dc->inDoc || dc->inPage) return SP_ERROR;
    StartPagePrinter(dc->hPrinter);
    dc->page.clear();
    auto f = dc->Drv<PFN_DrvStartPage>(INDEX_DrvStartPage);
    Log("DrvStartPage");
    if (f && !f(dc->pso)) return SP_ERROR;
    // Set only once the driver accepts the page, so after a refusal EndPage has nothing to end.
    dc->inPage = true;
    return 1;
}

ZRAPI int EndPage(HDC hdc) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc || !dc->inPage) return SP_ERROR;
    DocEvent(*dc, hdc, DOCUMENTEVENT_ENDPAGE, 0, nullptr, 0, nullptr);
    dc = DcFromHandle(hdc);
    if (!dc || !dc->inPage) return SP_ERROR;
    // Cleared before play-back: while banding, Issue then refuses new commands, which would
    // otherwise grow dc.page while PlayBands walks it.
    dc->inPage = false;
    bool ok;
    if (dc->banding) {
        ok = PlayBands(*dc);
        dc->page.clear();
    } else {
        auto f = dc->Drv<PFN_DrvSendPage>(INDEX_DrvSendPage);
        Log("DrvSendPage");
        ok = !f || f(dc->pso);
    }
    // The spooler's page is closed even when the driver fails, keeping it paired with
    // StartPagePrinter; the failure shows only in the result.
    EndPagePrinter(dc->hPrinter);
    return ok ? 1 : SP_ERROR;
}

ZRAPI int EndDoc(HDC hdc) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc || !dc->inDoc) return SP_ERROR;
    DocEvent(*dc, hdc, DOCUMENTEVENT_ENDDOCPRE, 0, nullptr, 0, nullptr);
    dc = DcFromHandle(hdc);
    if (!dc || !dc->inDoc) return SP_ERROR;
    // A page left open is finished and sent first, so its drawing is not lost.
    if (dc->inPage) EndPage(hdc);
    auto f = dc->Drv<PFN_DrvEndDoc>(INDEX_DrvEndDoc);
    Log("DrvEndDoc flags=0");
    bool ok = !f || f(dc->pso, 0);
    EndDocPrinter(dc->hPrinter);
    // The document is over before the last event, so an AbortDoc made from inside it finds nothing
    // to abort. This holds even if the driver reported failure.
    dc->inDoc = false;
    DocEvent(*dc, hdc, DOCUMENTEVENT_ENDDOCPOST, 0, nullptr, 0, nullptr);
    return ok ? 1 : SP_ERROR;
}

ZRAPI int AbortDoc(HDC hdc) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc || !dc->inDoc) return SP_ERROR;
    DocEvent(*dc, hdc, DOCUMENTEVENT_ABORTDOC, 0, nullptr, 0, nullptr);
    dc = DcFromHandle(hdc);
    if (!dc || !dc->inDoc) return SP_ERROR;
    dc->inPage = false;
    // Recorded commands are thrown away unplayed, so a banding page that was open does not reach
    // the driver.
    dc->page.clear();
    // Raised before DrvEndDoc so that it can already be seen during that call; it stays set until
    // the next StartDocW gets its job.
    dc->dev.aborted = TRUE;
    auto f = dc->Drv<PFN_DrvEndDoc>(INDEX_DrvEndDoc);
    Log("DrvEndDoc flags=1");
    if (f) f(dc->pso, ED_ABORTDOC);
    AbortPrinter(dc->hPrinter);
    dc->inDoc = false;
    return 1;
}

ZRAPI int ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc || cjInput < 0 || cjOutput < 0) return -1;
    DOCEVENT_ESCAPE esc{iEscape, cjInput, lpInData};
    // The interface sees the escape first, but its result is not used: the driver is called
    // afterwards as long as the DC still exists.
    DocEvent(*dc, hdc, DOCUMENTEVENT_ESCAPE, sizeof esc, &esc, ULONG(cjOutput), lpOutData);
    dc = DcFromHandle(hdc);
    if (!dc) return -1;
    auto f = dc->Drv<PFN_DrvEscape>(INDEX_DrvEscape);
    Log("DrvEscape esc=" + std::to_string(iEscape) + " in=" + std::to_string(cjInput) +
        " out=" + std::to_string(cjOutput));
    // A driver without DrvEscape gives 0, apart from the -1 for a bad handle or a negative size.
    if (!f) return 0;
    return int(f(dc->pso, ULONG(iEscape), ULONG(cjInput), const_cast<char*>(lpInData), ULONG(cjOutput), lpOutData));
}

// The old form carries no output size; the output buffer is taken as unbounded, as GDI does.
ZRAPI int Escape(HDC hdc, int iEscape, int cjIn, LPCSTR pvIn, LPVOID pvOut) {
    // The largest positive int, as ExtEscape rejects negative sizes; without a buffer the size is
    // 0.
    return ExtEscape(hdc, iEscape, cjIn, pvIn, pvOut ? 0x7FFFFFFF : 0, static_cast<LPSTR>(pvOut));
}

ZRAPI HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    if (ZrUserOwnsDc(hdc)) return ZrUserSelectObject(hdc, h);
    Dc* dc = DcFromHandle(hdc);
    std::shared_ptr<GdiObject> o = SharedObj(h);
    if (!dc || !o) return nullptr;
    HGDIOBJ old = nullptr;
    switch (o->type) {
        case ObjType::Pen:
            // The DC holds a shared reference, so a selected object lives at least as long as its
            // selection. The old object's address is returned as its handle, for the caller to
            // select back later.
            old = dc->st.pen.get();
            dc->st.pen = std::static_pointer_cast<PenObj>(o);
            break;
        case ObjType::Brush:
            old = dc->st.brush.get();
            dc->st.brush = std::static_pointer_cast<BrushObj>(o);
            break;
        case ObjType::Font:
            old = dc->st.font.get();
            dc->st.font = std::static_pointer_cast<FontObj>(o);
            break;
        case ObjType::Region:
            SelectClipRgn(hdc, reinterpret_cast<HRGN>(h));
            // The DC keeps a copy of a region and not its handle, so there is no old handle to
            // return and a fixed code stands in for it.
            return reinterpret_cast<HGDIOBJ>(intptr_t(SIMPLEREGION));
    }
    return old;
}

ZRAPI int SelectClipRgn(HDC hdc, HRGN hrgn) {
    if (ZrUserOwnsDc(hdc)) return ZrUserSelectClipRgn(hdc, hrgn);
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return ERROR;
    if (!hrgn) {
        // A null region removes the clip altogether, leaving only the target's bounds to limit
        // drawing in MakeClip.
        dc->st.clip.reset();
        return SIMPLEREGION;
    }
    auto* r = Obj<RgnObj>(hrgn, ObjType::Region);
    if (!r) return ERROR;
    // Copied, so later changes to the caller's region do not reach the DC.
    dc->st.clip = std::make_shared<Region>(r->rgn);
    size_t n = r->rgn.Rects().size();
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

ZRAPI int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    if (ZrUserOwnsDc(hdc)) return ZrUserIntersectClipRect(hdc, left, top, right, bottom);
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return ERROR;
    Region r = Region::FromRect(RECTL{left, top, right, bottom});
    // Without a clip the rectangle becomes the clip; otherwise only the overlap stays, so 0 to 100
    // cut with 50 to 200 leaves 50 to 100. A new Region is made rather than the old one edited, so
    // a state that shares the old clip keeps it.
    dc->st.clip = std::make_shared<Region>(dc->st.clip ? Region::Combine(*dc->st.clip, r, RGN_AND) : r);
    size_t n = dc->st.clip->Rects().size();
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// A window or memory DC keeps its attributes on the user side (handOver null: none there).
#define ZR_DC_SETTER(Name, Type, field, failValue, handOver)                        \
    ZRAPI Type Name(HDC hdc, Type value) {                                          \
        constexpr Type (*user)(HDC, Type) = handOver;                               \
        if (user && ZrUserOwnsDc(hdc)) return user(hdc, value);                     \
        Dc* dc = DcFromHandle(hdc);                                                 \
        if (!dc) return failValue;                                                  \
        Type old = Type(dc->st.field);                                              \
        dc->st.field = value;                                                       \
        return old;                                                                 \
    }
// Each setter returns the previous value, or its fail value for an unknown DC; 0xFFFFFFFF cannot
// be mistaken for a COLORREF, whose top byte is 0 for plain RGB. The two with a null handOver know
// only the DCs registered here.
ZR_DC_SETTER(SetTextColor, COLORREF, textColor, 0xFFFFFFFF, ZrUserSetTextColor)
ZR_DC_SETTER(SetBkColor, COLORREF, bkColor, 0xFFFFFFFF, ZrUserSetBkColor)
ZR_DC_SETTER(SetBkMode, int, bkMode, 0, ZrUserSetBkMode)
ZR_DC_SETTER(SetROP2, int, rop2, 0, ZrUserSetROP2)
ZR_DC_SETTER(SetStretchBltMode, int, stretchMode, 0, nullptr)
ZR_DC_SETTER(SetPolyFillMode, int, fillMode, 0, nullptr)
ZR_DC_SETTER(SetTextAlign, UINT, textAlign, 0xFFFFFFFF, ZrUserSetTextAlign)

ZRAPI BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return FALSE;
    // The old origin is handed back before it is overwritten; lppt may be null when the caller
    // does not want it.
    if (lppt) *lppt = dc->st.brushOrg;
    dc->st.brushOrg = POINTL{x, y};
    return TRUE;
}
