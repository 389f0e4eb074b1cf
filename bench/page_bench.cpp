// The page benchmark: one full A4 colour page at 600 dpi — a photograph stretched over the whole
// page, text and lines over it — printed through the application-side GDI and the built driver,
// as the print host prints, on both renderer builds and both rendering paths, with raw and with
// JBIG stripes.
//
// What is timed: StartDoc to EndDoc of a one-page document (the driver's DrvStartDoc to
// DrvEndDoc, with the page drawn, converted, compressed and spooled between). Opening the
// device context (DrvEnablePDEV), deleting it and emptying the spooler between jobs are not
// timed. items_per_second is pages per second of that time. The engine stand-in's call log is
// written inside the timed part as on every print; it is emptied between jobs.
//
// jbig_share is the part of the timed time spent inside the compression module: the printer data
// name a timing stand-in (jbigtimer.cpp) in place of the compression module, which passes every
// call to the real compression stand-in and adds up the time each call takes, less the time the
// driver's output callback takes while the module calls it. Raw jobs make no compression calls.
//
// Run: build/<tree>/bin/page_bench (Google Benchmark options apply, e.g.
// --benchmark_filter=um:1 or --benchmark_repetitions=3).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "jbigtimer.h"
#include "printhost.h"
#include "zr/gditest.h"
#include "zr/spooler.h"
#include "zrjob/jobparse.h"
#include "zrwin.h"

namespace {

using zrprint::Build;
using Clock = std::chrono::steady_clock;

constexpr int kA4 = 9;
constexpr int kDpi = 600;

// The timing stand-in per build and the printer data value that names the compression module.
struct TimedModule {
    const char16_t* valueName;
    const char16_t* module;
    const char* file;
};
constexpr TimedModule kTimedModules[] = {{u"CompressModule2", u"ZRSQMTMK.DLL", "ZRSQMTMK.so"},
                                         {u"CompressModule3", u"ZRSQMTMU.DLL", "ZRSQMTMU.so"}};
const TimedModule& TimedModuleOf(Build b) { return kTimedModules[b == Build::kUser ? 1 : 0]; }

// A generated photograph at 150 dpi of A4: sky, sun, hills and a meadow, with grain.
zrprint::Picture Photo() {
    zrprint::Picture p;
    p.width = 1240;
    p.height = 1754;
    const size_t row = (size_t(p.width) * 3 + 3) & ~size_t(3);
    p.bgr.assign(row * size_t(p.height), 0);
    uint32_t grain = 12345;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const double u = double(x) / p.width, v = double(y) / p.height;
            const double hill = 0.55 + 0.06 * std::sin(u * 9.0) + 0.03 * std::sin(u * 23.0 + 1.0);
            const double sun = std::hypot(u - 0.72, v - 0.18);
            double r, g, b;
            if (v < hill) {  // sky, brighter towards the horizon, and the sun
                r = 90 + 120 * v / hill, g = 140 + 90 * v / hill, b = 235 - 20 * v / hill;
                if (sun < 0.07) r = 255, g = 240, b = 170;
            } else {  // meadow with stripes of light
                const double d = (v - hill) / (1 - hill);
                r = 60 + 80 * d + 30 * std::sin(x * 0.05 + y * 0.02);
                g = 150 - 60 * d + 25 * std::sin(x * 0.011 - y * 0.03);
                b = 40 + 30 * d;
            }
            grain = grain * 1664525u + 1013904223u;
            const double n = double(grain >> 24) / 255.0 * 24 - 12;
            BYTE* px = &p.bgr[size_t(y) * row + size_t(x) * 3];
            px[0] = BYTE(std::clamp(b + n, 0.0, 255.0));
            px[1] = BYTE(std::clamp(g + n, 0.0, 255.0));
            px[2] = BYTE(std::clamp(r + n, 0.0, 255.0));
        }
    return p;
}

const zrprint::Picture& ThePhoto() {
    static const zrprint::Picture photo = Photo();
    return photo;
}

void DrawText(HDC dc, int width, int height) {
    LOGFONTW lf{};
    lf.lfHeight = kDpi * 10 / 72;  // 10 point
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    const std::u16string line = u"THE Z3820 PRINTS A FULL PAGE OF PHOTOGRAPH, TEXT AND LINES AT 600 DPI.";
    const int margin = width / 12, step = lf.lfHeight * 3 / 2;
    for (int i = 0, y = margin; y + step < height - margin; ++i, y += step) {
        SetTextColor(dc, i % 4 == 3 ? RGB(160, 0, 0) : RGB(0, 0, 0));
        TextOutW(dc, margin, y, line.c_str(), int(line.size()));
    }
    SelectObject(dc, old);
    DeleteObject(font);
}

void DrawLines(HDC dc, int width, int height) {
    const COLORREF colours[] = {RGB(0, 0, 0), RGB(200, 0, 0), RGB(0, 0, 200), RGB(0, 120, 0)};
    for (int i = 0; i < 64; ++i) {
        HPEN pen = CreatePen(i % 3 == 2 ? PS_DASH : PS_SOLID, 1 + i % 8, colours[i % 4]);
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, 0, height * i / 64, nullptr);
        LineTo(dc, width - 1, height - 1 - height * i / 64);
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    HPEN frame = CreatePen(PS_SOLID, 12, RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, frame);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 60, 60, width - 60, height - 60);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(frame);
}

void DrawPage(HDC dc, size_t) {
    const int width = GetDeviceCaps(dc, HORZRES), height = GetDeviceCaps(dc, VERTRES);
    const zrprint::Picture& photo = ThePhoto();
    const BITMAPINFO bi = zrprint::PictureInfo(photo);
    StretchDIBits(dc, 0, 0, width, height, 0, 0, photo.width, photo.height, photo.bgr.data(), &bi,
                  DIB_RGB_COLORS, 0x00CC0020);
    DrawText(dc, width, height);
    DrawLines(dc, width, height);
}

// The machine of the build and compression choice the last case used: setting one up copies the
// data set and writes the model caches, so consecutive cases of one setting share it.
struct Bench {
    std::unique_ptr<zrprint::Machine> machine;
    Build build = Build::kKernel;
    int compress = -1;
    PFN_ZrJbigTimerRead read = nullptr;
    PFN_ZrJbigTimerReset reset = nullptr;
};

template <class F>
F Entry(HMODULE m, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(m, name)));
}

// The machine for the setting, with the timing stand-in named as the compression module; null
// with the reason when it cannot be set up.
Bench* BenchFor(Build build, int compress, std::string& error) {
    static Bench bench;
    if (bench.machine && bench.build == build && bench.compress == compress) return &bench;
    bench.machine.reset();
    auto machine = std::make_unique<zrprint::Machine>();
    if (!machine->Open(build, compress)) return error = "the print host's machine cannot be set up", nullptr;
    const TimedModule& timed = TimedModuleOf(build);
    // Installed beside the driver, which loads its modules from its own folder.
    std::error_code ec;
    const char* bin = std::getenv("ZR_BIN_DIR");
    const std::filesystem::path built = std::filesystem::path(bin && *bin ? bin : ZR_BENCH_BIN_DIR) / timed.file;
    const std::filesystem::path installed = std::filesystem::path(machine->DriverFolder()) / timed.file;
    std::filesystem::remove(installed, ec);
    std::filesystem::create_symlink(built, installed, ec);
    if (ec) return error = "cannot install " + built.string() + ": " + ec.message(), nullptr;
    // Held for the whole run, so that its sums outlive the driver's loading and unloading.
    HMODULE m = LoadLibraryW(timed.module);
    bench.read = m ? Entry<PFN_ZrJbigTimerRead>(m, "ZrJbigTimerRead") : nullptr;
    bench.reset = m ? Entry<PFN_ZrJbigTimerReset>(m, "ZrJbigTimerReset") : nullptr;
    if (!bench.read || !bench.reset) return error = "the compression timing stand-in is not built", nullptr;
    const std::u16string name = timed.module;
    if (SetPrinterDataW(machine->Printer(), const_cast<LPWSTR>(timed.valueName), REG_SZ,
                        reinterpret_cast<LPBYTE>(const_cast<char16_t*>(name.c_str())),
                        DWORD((name.size() + 1) * 2)) != ERROR_SUCCESS)
        return error = "the printer data cannot be written", nullptr;
    bench.machine = std::move(machine);
    bench.build = build;
    bench.compress = compress;
    return &bench;
}

// The job is one A4 page of four planes at 600 dpi, in the stripes asked for.
bool SoundJob(const BYTE* data, DWORD size, bool jbig, std::string& error) {
    zrjob::Job job;
    zrjob::Fault fault;
    if (!zrjob::ParseJob(data, size, job, fault)) return error = "malformed job: " + fault.what, false;
    if (job.pages.size() != 1 || job.pages[0].cancelled) return error = "the job is not one page", false;
    const zrjob::Page& page = job.pages[0];
    if (page.planes.size() != 4) return error = "the page has no four planes", false;
    if (page.jbig != jbig) return error = "the stripes are not the kind asked for", false;
    return true;
}

// Arguments: um (0 ZRVA_KM, 1 ZRVA_UM), jbig (0 raw, 1 JBIG), banding (0 plane path, 1 banding).
void BM_Page(benchmark::State& state) {
    const Build build = state.range(0) ? Build::kUser : Build::kKernel;
    const int compress = int(state.range(1));
    std::string error;
    Bench* bench = BenchFor(build, compress, error);
    if (!bench) return state.SkipWithError(error.c_str());
    zrprint::Options o;
    o.build = build;
    o.compress = compress;
    o.settings.paper = kA4;
    o.settings.dpi = kDpi;
    o.settings.banding = int(state.range(2));
    std::vector<BYTE> dm;
    bool refused = false;
    if (!bench->machine->MakeDevmode(o, dm, refused)) return state.SkipWithError("no DEVMODE for an A4 page");
    double timedNs = 0, jbigNs = 0, bytes = 0;
    bool checked = false;
    for (auto _ : state) {
        ZrGdiLogClear();
        bench->reset();
        HDC dc = bench->machine->ForgetJobs() ? bench->machine->OpenDc(dm) : nullptr;
        if (!dc) return state.SkipWithError("the driver does not open a device context");
        DWORD job = 0;
        const Clock::time_point start = Clock::now();
        const bool ok = bench->machine->PrintDocument(dc, u"Page benchmark", 1, DrawPage, job);
        const double ns = double(std::chrono::nanoseconds(Clock::now() - start).count());
        DeleteDC(dc);
        state.SetIterationTime(ns / 1e9);
        DWORD size = 0;
        const BYTE* data = bench->machine->JobData(job, size);
        if (!ok || !data) return state.SkipWithError("printing failed");
        if (!checked && !SoundJob(data, size, compress != 0, error)) return state.SkipWithError(error.c_str());
        checked = true;
        ULONGLONG inside = 0, calls = 0;
        bench->read(&inside, &calls);
        if (compress && !calls) return state.SkipWithError("the driver did not call the timed compression module");
        timedNs += ns;
        jbigNs += double(inside);
        bytes += size;
    }
    const double jobs = double(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.counters["jbig_share"] = timedNs > 0 ? jbigNs / timedNs : 0;
    state.counters["job_MB"] = jobs > 0 ? bytes / jobs / 1e6 : 0;
}

// Every combination, the path changing fastest: the build and the stripes need a machine of
// their own.
void Combinations(benchmark::internal::Benchmark* b) {
    for (int um = 0; um < 2; ++um)
        for (int jbig = 0; jbig < 2; ++jbig)
            for (int banding = 0; banding < 2; ++banding) b->Args({um, jbig, banding});
}

BENCHMARK(BM_Page)
    ->ArgNames({"um", "jbig", "banding"})
    ->Apply(Combinations)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
