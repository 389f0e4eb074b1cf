// The page benchmark: one full A4 colour page at 600 dpi — a photograph stretched over the whole
// page, text and lines over it — printed through the application-side GDI and the built driver,
// as the print host prints, on both renderer builds and both rendering paths, with raw and with
// JBIG stripes; and the print host itself end to end on a 300 dpi photograph (BM_PrintHost).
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
// colour_share is the same for the colour module (cmstimer.cpp).
//
// floor_s is what the page cannot cost less than: libjbig, called here directly with the header
// the driver handed its encoders (for raw jobs the one of the last JBIG job, else the driver's
// fixed choice), encoding the four planes of the case's own page one after the other, right
// after each page (outside the timed part), so that a busy machine weighs on both alike; the
// mean over the iterations. Both are processor time of the benchmark's thread (which does all of
// a page's work), so that other work on a shared machine does not count: cpu_s is the page's,
// vs_floor is cpu_s over floor_s. The page's elapsed time is the benchmark's own time. peak_MB is the process's peak resident memory
// while the case ran; mem_vs_limit is that over twice the page's four planes and the source
// picture. A table of the cases closes the run.
//
// Run: build/<tree>/bin/page_bench (Google Benchmark options apply, e.g.
// --benchmark_filter=um:1 or --benchmark_repetitions=3).
#include <benchmark/benchmark.h>

extern "C" {
#include <jbig.h>
}

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cmstimer.h"
#include "jbigtimer.h"
#include "printhost.h"
#include "zr/gditest.h"
#include "zr/spooler.h"
#include "timedcall.h"
#include "zrjob/jobparse.h"
#include "zrwin.h"

namespace {

using zrprint::Build;
using Clock = std::chrono::steady_clock;

constexpr int kA4 = 9;
constexpr int kDpi = 600;

// A timing stand-in and the printer data value that names the module it stands in for.
struct TimedModule {
    const char16_t* valueName;
    const char16_t* module;
    const char* file;
};
// Per build: the compression module's, then the colour module's.
constexpr TimedModule kTimedModules[2][2] = {
    {{u"CompressModule2", u"ZRSQMTMK.DLL", "ZRSQMTMK.so"}, {u"ColorModule2", u"ZRCMSTMK.DLL", "ZRCMSTMK.so"}},
    {{u"CompressModule3", u"ZRSQMTMU.DLL", "ZRSQMTMU.so"}, {u"ColorModule3", u"ZRCMSTMU.DLL", "ZRCMSTMU.so"}}};
const TimedModule (&TimedModulesOf(Build b))[2] { return kTimedModules[b == Build::kUser ? 1 : 0]; }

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
    PFN_ZrJbigTimerLastHeader lastHeader = nullptr;
    PFN_ZrCmsTimerRead readColour = nullptr;
    PFN_ZrCmsTimerReset resetColour = nullptr;
};

// Installs a timing stand-in beside the driver, which loads its modules from its own folder, names
// it in the printer data and loads it for the whole run, so that its sums outlive the driver's
// loading and unloading; null with the reason when it cannot.
HMODULE InstallTimed(zrprint::Machine& machine, const TimedModule& timed, std::string& error) {
    std::error_code ec;
    const char* bin = std::getenv("ZR_BIN_DIR");
    const std::filesystem::path built = std::filesystem::path(bin && *bin ? bin : ZR_BENCH_BIN_DIR) / timed.file;
    const std::filesystem::path installed = std::filesystem::path(machine.DriverFolder()) / timed.file;
    std::filesystem::remove(installed, ec);
    std::filesystem::create_symlink(built, installed, ec);
    if (ec) return error = "cannot install " + built.string() + ": " + ec.message(), nullptr;
    HMODULE m = LoadLibraryW(timed.module);
    if (!m) return error = std::string("the timing stand-in ") + timed.file + " is not built", nullptr;
    const std::u16string name = timed.module;
    if (SetPrinterDataW(machine.Printer(), const_cast<LPWSTR>(timed.valueName), REG_SZ,
                        reinterpret_cast<LPBYTE>(const_cast<char16_t*>(name.c_str())),
                        DWORD((name.size() + 1) * 2)) != ERROR_SUCCESS)
        return error = "the printer data cannot be written", nullptr;
    return m;
}

// The machine for the setting, with the timing stand-ins named as the compression and colour
// modules; null with the reason when it cannot be set up.
Bench* BenchFor(Build build, int compress, std::string& error) {
    static Bench bench;
    if (bench.machine && bench.build == build && bench.compress == compress) return &bench;
    bench.machine.reset();
    auto machine = std::make_unique<zrprint::Machine>();
    if (!machine->Open(build, compress)) return error = "the print host's machine cannot be set up", nullptr;
    HMODULE jbig = InstallTimed(*machine, TimedModulesOf(build)[0], error);
    HMODULE colour = jbig ? InstallTimed(*machine, TimedModulesOf(build)[1], error) : nullptr;
    if (!colour) return nullptr;
    bench.read = bench::Entry<PFN_ZrJbigTimerRead>(jbig, "ZrJbigTimerRead");
    bench.reset = bench::Entry<PFN_ZrJbigTimerReset>(jbig, "ZrJbigTimerReset");
    bench.lastHeader = bench::Entry<PFN_ZrJbigTimerLastHeader>(jbig, "ZrJbigTimerLastHeader");
    bench.readColour = bench::Entry<PFN_ZrCmsTimerRead>(colour, "ZrCmsTimerRead");
    bench.resetColour = bench::Entry<PFN_ZrCmsTimerReset>(colour, "ZrCmsTimerReset");
    if (!bench.read || !bench.reset || !bench.lastHeader || !bench.readColour || !bench.resetColour)
        return error = "the timing stand-ins lack their entries", nullptr;
    bench.machine = std::move(machine);
    bench.build = build;
    bench.compress = compress;
    return &bench;
}

// The job is one A4 page of four planes at 600 dpi, in the stripes asked for; its planes decoded.
bool SoundJob(const BYTE* data, DWORD size, bool jbig, std::array<zrjob::Bitmap, 4>& planes, std::string& error) {
    zrjob::Job job;
    zrjob::Fault fault;
    if (!zrjob::ParseJob(data, size, job, fault)) return error = "malformed job: " + fault.what, false;
    if (job.pages.size() != 1 || job.pages[0].cancelled) return error = "the job is not one page", false;
    const zrjob::Page& page = job.pages[0];
    if (page.planes.size() != 4) return error = "the page has no four planes", false;
    if (page.jbig != jbig) return error = "the stripes are not the kind asked for", false;
    for (const zrjob::Plane& plane : page.planes)
        if (!zrjob::DecodePlane(plane, planes[size_t(plane.index)], fault))
            return error = "undecodable plane: " + fault.what, false;
    return true;
}

// ---- The floor ---------------------------------------------------------------------------------

unsigned long BigEndian(const BYTE* p) {
    return (unsigned long)p[0] << 24 | (unsigned long)p[1] << 16 | (unsigned long)p[2] << 8 | p[3];
}

// The header the driver asks its encoders for when the run has not seen one: its fixed stripe of
// 256 lines, adaptive pixel range and options.
JBIG_BIH FixedHeader() {
    JBIG_BIH h{};
    h.p = 1;
    h.l0[2] = 1;  // 256, big-endian
    h.mx = 16;
    h.options = JBIG_OPT_LRLTWO | JBIG_OPT_TPBON;
    return h;
}

void Discard(unsigned char*, size_t, void* bytes) { ++*static_cast<size_t*>(bytes); }

// Processor time of the calling thread: what a page costs, whatever else the machine runs.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Processor seconds libjbig takes to encode the planes one after the other with the header's
// options.
double EncodeSeconds(std::array<zrjob::Bitmap, 4>& planes, const JBIG_BIH& h) {
    const double start = ThreadSeconds();
    size_t calls = 0;
    for (zrjob::Bitmap& b : planes) {
        unsigned char* bits[1] = {b.bits.data()};
        jbg_enc_state state;
        jbg_enc_init(&state, b.width, b.height, 1, bits, Discard, &calls);
        jbg_enc_layers(&state, h.d);
        jbg_enc_lrange(&state, h.dl, h.d);
        jbg_enc_options(&state, h.order, h.options, BigEndian(h.l0), h.mx, h.my);
        jbg_enc_out(&state);
        jbg_enc_free(&state);
    }
    benchmark::DoNotOptimize(calls);
    return ThreadSeconds() - start;
}

// ---- Memory ------------------------------------------------------------------------------------

// Starts a new peak of the process's resident memory (Linux: clear_refs 5 resets VmHWM).
void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The process's peak resident memory since the last reset, in bytes; 0 when unknown.
double PeakMemory() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) * 1024;
    return 0;
}

// ---- The closing table ---------------------------------------------------------------------------

struct Row {
    double seconds = 0, cpuSeconds = 0, vsFloor = 0;
    double jbigShare = -1, colourShare = -1;  // below 0: not measured
    double peakMB = 0;
};
std::map<std::string, Row>& Rows() {
    static std::map<std::string, Row> rows;
    return rows;
}
std::vector<std::string>& RowOrder() {
    static std::vector<std::string> order;
    return order;
}

void Record(const std::string& name, const Row& row) {
    if (!Rows().count(name)) RowOrder().push_back(name);
    Rows()[name] = row;
}

void PrintTable() {
    if (RowOrder().empty()) return;
    std::printf("\n%-24s %9s %9s %9s %11s %13s %9s\n", "case", "s/page", "cpu_s", "vs_floor", "jbig_share",
                "colour_share", "peak_MB");
    for (const std::string& name : RowOrder()) {
        const Row& r = Rows()[name];
        auto share = [](double v) {
            char text[32];
            std::snprintf(text, sizeof text, v < 0 ? "-" : "%.3f", v);
            return std::string(text);
        };
        std::printf("%-24s %9.3f %9.3f %9.2f %11s %13s %9.0f\n", name.c_str(), r.seconds, r.cpuSeconds, r.vsFloor,
                    share(r.jbigShare).c_str(), share(r.colourShare).c_str(), r.peakMB);
    }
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
    double timedNs = 0, jbigNs = 0, colourNs = 0, bytes = 0;
    std::array<zrjob::Bitmap, 4> planes;
    JBIG_BIH header{};
    double floorSeconds = 0, cpuSeconds = 0;
    bool checked = false;
    ResetPeakMemory();
    for (auto _ : state) {
        ZrGdiLogClear();
        bench->reset();
        bench->resetColour();
        HDC dc = bench->machine->ForgetJobs() ? bench->machine->OpenDc(dm) : nullptr;
        if (!dc) return state.SkipWithError("the driver does not open a device context");
        DWORD job = 0;
        const Clock::time_point start = Clock::now();
        const double cpuStart = ThreadSeconds();
        const bool ok = bench->machine->PrintDocument(dc, u"Page benchmark", 1, DrawPage, job);
        const double cpu = ThreadSeconds() - cpuStart;
        const double ns = double(std::chrono::nanoseconds(Clock::now() - start).count());
        DeleteDC(dc);
        state.SetIterationTime(ns / 1e9);
        DWORD size = 0;
        const BYTE* data = bench->machine->JobData(job, size);
        if (!ok || !data) return state.SkipWithError("printing failed");
        ULONGLONG inside = 0, calls = 0, colourInside = 0, colourCalls = 0;
        bench->read(&inside, &calls);
        bench->readColour(&colourInside, &colourCalls);
        if (compress && !calls) return state.SkipWithError("the driver did not call the timed compression module");
        if (!colourCalls) return state.SkipWithError("the driver did not call the timed colour module");
        if (!checked && !SoundJob(data, size, compress != 0, planes, error)) return state.SkipWithError(error.c_str());
        checked = true;
        // Right after the page, so that both see the same load on the machine.
        if (!bench->lastHeader(&header)) header = FixedHeader();
        floorSeconds += EncodeSeconds(planes, header);
        cpuSeconds += cpu;
        timedNs += ns;
        jbigNs += double(inside);
        colourNs += double(colourInside);
        bytes += size;
    }
    const double peak = PeakMemory();
    const double jobs = double(state.iterations());
    const double floor = jobs > 0 ? floorSeconds / jobs : 0;
    const double seconds = jobs > 0 ? timedNs / 1e9 / jobs : 0;
    double pageBytes = double(ThePhoto().bgr.size());
    for (const zrjob::Bitmap& b : planes) pageBytes += double(b.bits.size());
    Row row;
    row.seconds = seconds;
    row.cpuSeconds = jobs > 0 ? cpuSeconds / jobs : 0;
    row.vsFloor = floor > 0 ? row.cpuSeconds / floor : 0;
    row.jbigShare = timedNs > 0 ? jbigNs / timedNs : 0;
    row.colourShare = timedNs > 0 ? colourNs / timedNs : 0;
    row.peakMB = peak / 1e6;
    state.SetItemsProcessed(state.iterations());
    state.counters["jbig_share"] = row.jbigShare;
    state.counters["colour_share"] = row.colourShare;
    state.counters["floor_s"] = floor;
    state.counters["cpu_s"] = row.cpuSeconds;
    state.counters["vs_floor"] = row.vsFloor;
    state.counters["peak_MB"] = row.peakMB;
    state.counters["mem_vs_limit"] = peak / (2 * pageBytes);
    state.counters["job_MB"] = jobs > 0 ? bytes / jobs / 1e6 : 0;
    Record(std::string(state.range(0) ? "um" : "km") + (compress ? " jbig" : " raw") +
               (state.range(2) ? " banding" : " plane"),
           row);
}

// Every combination, the path changing fastest: the build and the stripes need a machine of
// their own.
void Combinations(benchmark::internal::Benchmark* b) {
    for (int um = 0; um < 2; ++um)
        for (int jbig = 0; jbig < 2; ++jbig)
            for (int banding = 0; banding < 2; ++banding) b->Args({um, jbig, banding});
}

// The print host end to end, as a user runs it: an A4 photograph at 300 dpi read from a picture
// file, printed with JBIG stripes on the plane path, the job and its default preview written.
// Timed: the whole of Print (setting up the machine included); its summary goes to /dev/null.
// The floor is that of the job's own planes. The host decodes the planes for the preview on
// threads of their own, so its vs_floor is the elapsed time over the floor.
void BM_PrintHost(benchmark::State& state) {
    namespace fs = std::filesystem;
    std::string dir = (fs::temp_directory_path() / "page_bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return state.SkipWithError("no temporary folder");
    const zrprint::Picture& photo = ThePhoto();
    {
        std::ofstream ppm(dir + "/photo.ppm", std::ios::binary);
        ppm << "P6\n" << photo.width << " " << photo.height << "\n255\n";
        const size_t row = (size_t(photo.width) * 3 + 3) & ~size_t(3);
        for (int y = 0; y < photo.height; ++y)
            for (int x = 0; x < photo.width; ++x) {
                const BYTE* px = &photo.bgr[size_t(y) * row + size_t(x) * 3];
                ppm << char(px[2]) << char(px[1]) << char(px[0]);
            }
    }
    zrprint::Options o;
    o.output = dir + "/photo.prn";
    o.images = {dir + "/photo.ppm"};
    o.settings.paper = kA4;
    o.settings.dpi = 300;
    double timedNs = 0, cpuSeconds = 0, floorSeconds = 0;
    std::array<zrjob::Bitmap, 4> planes;
    ResetPeakMemory();
    for (auto _ : state) {
        std::fflush(stdout);
        const int saved = dup(1), null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        const Clock::time_point start = Clock::now();
        const double cpuStart = ThreadSeconds();
        const int status = zrprint::Print(o);
        const double cpu = ThreadSeconds() - cpuStart;
        const double ns = double(std::chrono::nanoseconds(Clock::now() - start).count());
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
        close(null);
        state.SetIterationTime(ns / 1e9);
        std::ifstream in(o.output, std::ios::binary);
        const std::vector<BYTE> job((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string error;
        if (status != 0 || !fs::exists(dir + "/photo.png")) return state.SkipWithError("the print host failed");
        if (!SoundJob(job.data(), DWORD(job.size()), true, planes, error)) return state.SkipWithError(error.c_str());
        floorSeconds += EncodeSeconds(planes, FixedHeader());
        cpuSeconds += cpu;
        timedNs += ns;
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    const double jobs = double(state.iterations());
    Row row;
    row.seconds = jobs > 0 ? timedNs / 1e9 / jobs : 0;
    row.cpuSeconds = jobs > 0 ? cpuSeconds / jobs : 0;
    const double floor = jobs > 0 ? floorSeconds / jobs : 0;
    row.vsFloor = floor > 0 ? row.seconds / floor : 0;
    row.peakMB = PeakMemory() / 1e6;
    state.counters["floor_s"] = floor;
    state.counters["cpu_s"] = row.cpuSeconds;
    state.counters["vs_floor"] = row.vsFloor;
    state.counters["peak_MB"] = row.peakMB;
    Record("print host 300 dpi photo", row);
}

BENCHMARK(BM_Page)
    ->ArgNames({"um", "jbig", "banding"})
    ->Apply(Combinations)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintHost)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintTable();
    return 0;
}
