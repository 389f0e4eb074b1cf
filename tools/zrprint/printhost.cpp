// The print host's run: a root with the driver installed, a printer of the model, one document
// printed through the application side, and the spooled job written out and summarised.
#include "printhost.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include "zr/qelescape.h"
#include "zr/files.h"
#include "zr/gditest.h"
#include "zr/spooler.h"
#include "zrjob/jobparse.h"
#include "zrwin.h"

namespace fs = std::filesystem;

namespace zrprint {
namespace {

constexpr const char16_t* kModel = u"Z3820";
constexpr const char16_t* kDriverDir = u"C:\\WINDOWS\\SYSTEM32\\spool\\drivers\\w32x86";
constexpr size_t kDevmodeRoom = 4096;

// What differs between the two builds at installation: the driver file, the module stand-ins it
// loads and the printer data that name them, and the driver version the spooler reports.
struct BuildFiles {
    const char* driverSo;
    const char16_t* driverDll;
    const char* colorSo;
    const char* compressSo;
    const char16_t* colorValue;
    const char16_t* compressValue;
    const char16_t* colorDll;
    const char16_t* compressDll;
    DWORD version;  // 2 kernel-mode driver, 3 user-mode driver
};
constexpr BuildFiles kBuildFiles[] = {
    {"ZRVA_KM.so", u"ZRVA_KM.DLL", "ZRVACMSK.so", "ZRVASQMK.so", u"ColorModule2", u"CompressModule2",
     u"ZRVACMSK.DLL", u"ZRVASQMK.DLL", 2},
    {"ZRVA_UM.so", u"ZRVA_UM.DLL", "ZRVACMSU.so", "ZRVASQMU.so", u"ColorModule3", u"CompressModule3",
     u"ZRVACMSU.DLL", u"ZRVASQMU.DLL", 3},
};
const BuildFiles& FilesOf(Build b) { return kBuildFiles[b == Build::kUser ? 1 : 0]; }
// The printer interface's model loader, installed for either build.
constexpr const char* kModelLoader = "ZRVAPRUI.so";

std::string BinDir() {
    const char* v = std::getenv("ZR_BIN_DIR");
    return v && *v ? v : ZRPRINT_BIN_DIR;
}

bool Fail(const std::string& what) {
    std::fprintf(stderr, "zrprint: %s\n", what.c_str());
    return false;
}

std::string RealPath(const std::u16string& windowsPath) {
    std::string real;
    return ZrResolvePath(windowsPath.c_str(), real) ? real : std::string();
}

std::u16string DriverFile(const std::u16string& name) { return std::u16string(kDriverDir) + u"\\" + name; }

// The data set, the driver, its module stand-ins and the model resources in the driver folder.
bool InstallDriver(const BuildFiles& files) {
    const std::string dir = RealPath(kDriverDir);
    if (dir.empty()) return Fail("no driver folder in the root");
    std::error_code ec;
    fs::create_directories(dir, ec);
    fs::copy(ZRPRINT_DATA_DIR, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) return Fail(std::string("cannot install the data set ") + ZRPRINT_DATA_DIR + ": " + ec.message());
    for (const char* m : {files.driverSo, files.colorSo, files.compressSo, kModelLoader}) {
        const fs::path from = fs::path(BinDir()) / m, to = fs::path(dir) / m;
        if (!fs::exists(from)) return Fail(from.string() + " is not built");
        fs::remove(to, ec);
        fs::create_symlink(from, to, ec);
        if (ec) return Fail("cannot link " + from.string() + ": " + ec.message());
    }
    fs::copy_file(fs::path(BinDir()) / "ZRVACOM.res", fs::path(dir) / "ZRVACOM.res",
                  fs::copy_options::overwrite_existing, ec);
    return !ec || Fail("model resources missing: " + ec.message());
}

template <class F>
F Entry(HMODULE m, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(m, name)));
}

bool SetString(HANDLE printer, const char16_t* name, const std::u16string& value) {
    return SetPrinterDataW(printer, const_cast<LPWSTR>(name), REG_SZ,
                           reinterpret_cast<LPBYTE>(const_cast<char16_t*>(value.c_str())),
                           DWORD((value.size() + 1) * 2)) == ERROR_SUCCESS;
}

bool SetDword(HANDLE printer, const char16_t* name, DWORD value) {
    return SetPrinterDataW(printer, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value),
                           sizeof value) == ERROR_SUCCESS;
}

// The colour data the printer interface sends at the start of a document, in its order: the
// serialised transforms for images (0) and graphics (1) of the document's media, then the density
// block. The host has no colour-transform cache to serialise real transforms from, so each
// transform is a short named record (the colour module stand-in only tells them apart); the
// density block has straight curves for C, M, Y and K, as when the printer gives no readings.
void SendColorData(HDC dc) {
    for (int i = 0; i < 2; ++i) {
        std::string blob = "zrprint transform " + std::to_string(i);
        ExtEscape(dc, ESC_QEL_COLORDATA_FIRST + i, int(blob.size() + 1), blob.c_str(), 0, nullptr);
    }
    std::vector<char> block(1024);
    for (size_t i = 0; i < block.size(); ++i) block[i] = char(i % 256);
    ExtEscape(dc, ESC_QEL_DENSITY_FIRST, int(block.size()), block.data(), 0, nullptr);
}

// What the model says to a setting it does not offer.
std::string RefusalText(int refusal) {
    switch (refusal) {
        case kRefusedNup: return "this N-up count is not offered";
        case kRefusedResolution: return "the Z3820 does not offer this resolution";
        case kRefusedPaper: return "the Z3820's paper list does not have this paper";
        case kRefusedDuplex: return "the Z3820 has no duplex unit";
        default: return "no DEVMODE for these settings";
    }
}

bool WriteFile(const std::string& path, const BYTE* data, size_t size) {
    std::error_code ec;
    const fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return out.good() || Fail("cannot write " + path);
}

std::string PreviewPath(const std::string& job, int page, size_t pages) {
    fs::path p(job);
    std::string stem = (p.parent_path() / p.stem()).string();
    return pages == 1 ? stem + ".png" : stem + "-" + std::to_string(page) + ".png";
}

// How the preview is made from the page's planes.
struct PreviewChoice {
    Preview kind = Preview::kView;
    int dpi = 0;      // the device context's pixels per inch, across and down
    int lines = 0;    // its pixels down the page: the planes may have more rows (600 x 1200 dpi)
};

// The preview of one page as chosen: reduced to the viewing resolution (blocks of the page's
// pixels to each of its pixels), or whole.
bool WritePreview(const std::string& png, const std::array<const zrjob::Bitmap*, 4>& planes,
                  const PreviewChoice& choice, std::string& error) {
    if (choice.kind == Preview::kFull) return zrjob::WritePreviewPng(png, planes, error);
    uint32_t rows = 0;
    for (const zrjob::Bitmap* b : planes)
        if (b) rows = std::max(rows, b->height);
    const auto ratio = [](double a, double b) { return b > 0 ? uint32_t(std::max(1.0, std::round(a / b))) : 1u; };
    const uint32_t box = ratio(choice.dpi, kPreviewDpi);
    return zrjob::WriteReducedPreviewPng(png, planes, box, box * ratio(rows, choice.lines), error);
}

// The page's planes decoded, one thread each: decoding is as much work as encoding was, and the
// planes do not depend on each other. False with the first fault.
bool DecodePlanes(const zrjob::Page& page, std::array<zrjob::Bitmap, 4>& bitmaps,
                  std::array<const zrjob::Bitmap*, 4>& present, std::string& fault) {
    const size_t n = page.planes.size();
    std::vector<zrjob::Fault> faults(n);
    std::vector<char> decoded(n, 0);
    auto decode = [&](size_t i) {
        decoded[i] = zrjob::DecodePlane(page.planes[i], bitmaps[size_t(page.planes[i].index)], faults[i]);
    };
    {
        std::vector<std::jthread> threads;
        for (size_t i = 0; i < n; ++i) {
            present[size_t(page.planes[i].index)] = &bitmaps[size_t(page.planes[i].index)];
            try {
                threads.emplace_back(decode, i);
            } catch (const std::system_error&) {
                decode(i);  // no thread to be had: decoded here
            }
        }
    }
    for (size_t i = 0; i < n; ++i)
        if (!decoded[i]) return fault = faults[i].what, false;
    return true;
}

// The job inspector's view of the job: its PJL, a summary per page, and a preview per page
// unless none is wanted.
bool Summarise(const std::string& path, const BYTE* data, size_t size, const PreviewChoice& preview) {
    zrjob::Job job;
    zrjob::Fault fault;
    const bool parsed = zrjob::ParseJob(data, size, job, fault);
    std::printf("%s: %zu bytes, %zu PJL lines, %zu page(s)%s\n", path.c_str(), size, job.pjl.size(),
                job.pages.size(), job.trailer ? ", job trailer" : "");
    for (const zrjob::Page& page : job.pages) std::fputs(zrjob::DescribePage(page).c_str(), stdout);
    if (!parsed)
        return Fail("malformed job at offset " + std::to_string(fault.offset) + ": " + fault.what);
    if (preview.kind == Preview::kNone) return true;
    for (const zrjob::Page& page : job.pages) {
        std::array<zrjob::Bitmap, 4> bitmaps;
        std::array<const zrjob::Bitmap*, 4> present{};
        std::string undecodable;
        if (!DecodePlanes(page, bitmaps, present, undecodable)) return Fail("undecodable plane: " + undecodable);
        const std::string png = PreviewPath(path, page.number, job.pages.size());
        std::string error;
        if (!WritePreview(png, present, preview, error)) return Fail(error);
        std::printf("preview: %s\n", png.c_str());
    }
    return true;
}

// Loads the pictures of the command line, one page each.
bool LoadPictures(const Options& o, std::vector<Picture>& pictures) {
    pictures.resize(o.images.size());
    for (size_t i = 0; i < o.images.size(); ++i) {
        std::string error;
        if (!LoadPicture(o.images[i], pictures[i], error)) return Fail(o.images[i] + ": " + error);
    }
    return true;
}

}  // namespace

Machine::~Machine() { Close(); }

// The root the machine lives in: ZR_ROOT when set (kept), else a temporary folder (removed).
bool Machine::OpenRoot() {
    const char* given = std::getenv("ZR_ROOT");
    if (given && *given) {
        root_ = given;
        std::error_code ec;
        fs::create_directories(root_, ec);
    } else {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/zrprint-XXXXXX";
        if (!mkdtemp(templ.data())) return Fail("cannot make a root folder");
        root_ = templ;
        temporaryRoot_ = true;
    }
    // A fresh machine: default system settings and a registry of this root only.
    ZrResetMachine();
    ZrRegistryReset();
    return ZrSetRoot(root_.c_str()) || Fail("cannot use " + root_ + " as the root");
}

void Machine::Close() {
    if (printer_) ClosePrinter(printer_);
    printer_ = nullptr;
    if (ui_) FreeLibrary(ui_);
    ui_ = nullptr;
    ZrSpoolerReset();
    if (root_.empty()) return;
    ZrRegistryReset();
    ZrSetRoot(nullptr);
    std::error_code ec;
    if (temporaryRoot_) fs::remove_all(root_, ec);
    root_.clear();
    temporaryRoot_ = false;
}

// The printer as the spooler knows it; its printer data live in the registry and outlast it.
bool Machine::AddPrinter() {
    if (printer_) ClosePrinter(printer_);
    printer_ = nullptr;
    ZR_PRINTER_SETUP s{};
    s.pPrinterName = kModel;
    s.pDriverName = kModel;
    s.cVersion = FilesOf(build_).version;
    s.pDriverPath = driver_.c_str();
    s.pPortName = u"LPT1:";
    if (!ZrSpoolerAddPrinter(&s)) return Fail("the printer cannot be added");
    return OpenPrinterW(const_cast<LPWSTR>(kModel), &printer_, nullptr) || Fail("the printer cannot be opened");
}

// The printer as the printer interface leaves it at installation: caches written, module names
// and the compression choice in the printer data.
bool Machine::Open(Build build, int compress) {
    Close();
    build_ = build;
    const BuildFiles& files = FilesOf(build);
    driver_ = DriverFile(files.driverDll);
    if (!OpenRoot()) return false;
    ZrSpoolerReset();
    if (!InstallDriver(files)) return false;
    ui_ = LoadLibraryW(DriverFile(u"ZRVAPRUI.DLL").c_str());
    if (!ui_) return Fail("the printer interface's model loader does not load");
    auto writeCaches = Entry<int (*)(HMODULE, LPCWSTR)>(ui_, "ZrPrintWriteCaches");
    if (!writeCaches || writeCaches(ui_, kModel) != 1) return Fail("the model caches cannot be written");
    if (!AddPrinter()) return false;
    return (SetString(printer_, files.colorValue, files.colorDll) &&
            SetString(printer_, files.compressValue, files.compressDll) &&
            SetDword(printer_, u"DrvComp", compress ? 1 : 0)) ||
           Fail("the printer data cannot be written");
}

bool Machine::MakeDevmode(const Options& o, std::vector<BYTE>& dm, bool& refused) {
    refused = false;
    dm.assign(kDevmodeRoom, 0);
    auto devmode =
        Entry<DWORD (*)(HMODULE, LPCWSTR, HANDLE, const PrintSettings*, void*, DWORD, int*)>(ui_, "ZrPrintDevmode");
    PrintSettings settings = o.settings;
    settings.color = o.mono ? 0 : 1;
    settings.nup = o.nup;
    int refusal = kRefusedModel;
    const DWORD size =
        devmode ? devmode(ui_, kModel, printer_, &settings, dm.data(), DWORD(dm.size()), &refusal) : 0;
    if (!size) {
        refused = refusal != kRefusedModel;
        return Fail(RefusalText(refusal));
    }
    dm.resize(size);
    return true;
}

HDC Machine::OpenDc(const std::vector<BYTE>& dm) {
    HDC dc = CreateDCW(nullptr, kModel, nullptr, reinterpret_cast<const DEVMODEW*>(dm.data()));
    if (dc) return dc;
    for (ULONG i = 0; i < ZrGdiLogCount(); ++i) std::fprintf(stderr, "  %s\n", ZrGdiLogEntry(i));
    Fail("the driver does not open a device context");
    return nullptr;
}

bool Machine::PrintDocument(HDC dc, const char16_t* title, size_t pages, const PageDrawer& draw, DWORD& job) {
    DOCINFOW di{sizeof(DOCINFOW), title, nullptr, nullptr, 0};
    const int id = StartDocW(dc, &di);
    bool ok = id > 0;
    if (ok) SendColorData(dc);
    for (size_t i = 0; ok && i < pages; ++i) {
        ok = StartPage(dc) > 0;
        if (!ok) break;
        draw(dc, i);
        ok = EndPage(dc) > 0;
    }
    ok = (ok ? EndDoc(dc) > 0 : (AbortDoc(dc), false)) && ok;
    job = id > 0 ? DWORD(id) : 0;
    return ok || Fail("printing failed");
}

const BYTE* Machine::JobData(DWORD job, DWORD& size) const {
    size = 0;
    return job ? ZrSpoolerJobData(job, &size) : nullptr;
}

std::string Machine::DriverFolder() const { return RealPath(kDriverDir); }

bool Machine::ForgetJobs() {
    ZrSpoolerReset();
    return AddPrinter();
}

int Print(const Options& o) {
    std::vector<Picture> pictures;
    Machine machine;
    std::vector<BYTE> dm;
    bool refused = false;
    if (!machine.Open(o.build, o.compress)) return 1;
    if (!LoadPictures(o, pictures)) return 2;
    if (!machine.MakeDevmode(o, dm, refused)) return refused ? 2 : 1;
    HDC dc = machine.OpenDc(dm);
    if (!dc) return 1;
    DWORD job = 0;
    const PageDrawer draw = [&](HDC page, size_t i) {
        if (pictures.empty())
            DrawTestPage(page, !o.mono);
        else
            DrawPicture(page, pictures[i]);
    };
    bool ok = machine.PrintDocument(dc, pictures.empty() ? u"Test page" : u"Pictures",
                                    pictures.empty() ? 1 : pictures.size(), draw, job);
    const PreviewChoice preview{o.preview, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, VERTRES)};
    DeleteDC(dc);
    DWORD size = 0;
    const BYTE* data = machine.JobData(job, size);
    if (ok && !data) ok = Fail("the spooler holds no job");
    ok = ok && WriteFile(o.output, data, size) && Summarise(o.output, data, size, preview);
    return ok ? 0 : 1;
}

}  // namespace zrprint
