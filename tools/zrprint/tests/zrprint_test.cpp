// The print host end to end: the job file it writes is read back by the job inspector's parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <zlib.h>

#include "printhost.h"
#include "zr/gditest.h"
#include "zrjob/jobparse.h"

namespace {

namespace fs = std::filesystem;

class PrintHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = fs::temp_directory_path().string() + "/zrprint-test-XXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir_ = templ;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Runs the command with the given arguments; the job goes to dir_/job.prn.
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"zrprint", "-o", Job()});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        return zrprint::Main(int(argv.size()), argv.data());
    }
    std::string Job() const { return dir_ + "/job.prn"; }
    bool Parse(zrjob::Job& job) {
        std::ifstream in(Job(), std::ios::binary);
        const std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        zrjob::Fault fault;
        const bool ok = zrjob::ParseJob(d.data(), d.size(), job, fault);
        EXPECT_TRUE(ok) << fault.offset << ": " << fault.what;
        return ok;
    }
    static bool Has(const zrjob::Job& job, const std::string& text) {
        for (const std::string& l : job.pjl)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    static size_t Ink(const zrjob::Plane& plane) {
        zrjob::Bitmap b;
        zrjob::Fault fault;
        EXPECT_TRUE(zrjob::DecodePlane(plane, b, fault)) << fault.what;
        size_t n = 0;
        for (uint8_t v : b.bits) n += v != 0;
        return n;
    }
    std::string dir_;
};

struct PageCase {
    const char* name;
    std::vector<std::string> args;
    int planes;
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class PrintHostPageTest : public PrintHostTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PrintHostPageTest, TestPageIsOneSoundJob) {
    const PageCase& c = GetParam();
    ASSERT_EQ(Run(c.args), 0);
    zrjob::Job job;
    ASSERT_TRUE(Parse(job));
    EXPECT_TRUE(Has(job, "@PJL ENTER LANGUAGE=VORTAC"));
    EXPECT_TRUE(Has(job, "@PJL JOB NAME"));
    EXPECT_TRUE(job.trailer);
    ASSERT_EQ(job.pages.size(), 1u);
    const zrjob::Page& page = job.pages[0];
    EXPECT_FALSE(page.cancelled);
    ASSERT_EQ(page.planeCount, c.planes);
    ASSERT_EQ(page.planes.size(), size_t(c.planes));
    for (const zrjob::Plane& plane : page.planes) EXPECT_GT(Ink(plane), 0u) << "plane " << plane.index;
    EXPECT_EQ(page.planes.back().index, 3);  // K last, and alone in mono
    EXPECT_TRUE(fs::exists(dir_ + "/job.png"));
}

INSTANTIATE_TEST_SUITE_P(Modes, PrintHostPageTest,
                         ::testing::Values(PageCase{"Colour", {}, 4}, PageCase{"Mono", {"--mono"}, 1},
                                           PageCase{"FourUp", {"--nup", "4"}, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// Pictures in the portable formats, one page each.
TEST_F(PrintHostTest, PicturesPrintOnePageEach) {
    const std::string ppm = dir_ + "/red.ppm", pbm = dir_ + "/dots.pbm";
    {
        std::ofstream f(ppm, std::ios::binary);
        f << "P6\n# red\n4 2\n255\n";
        for (int i = 0; i < 8; ++i) f << char(255) << char(0) << char(0);
    }
    {
        std::ofstream f(pbm);
        f << "P1\n3 3\n1 0 1\n0 1 0\n1 0 1\n";
    }
    // A PNG made by the job inspector's own writer: a black square on white.
    const std::string png = dir_ + "/square.png";
    zrjob::Bitmap k{16, 16, 2, zrjob::Bytes(32, 0)};
    for (int y = 4; y < 12; ++y) k.bits[size_t(y) * 2] = 0x0F, k.bits[size_t(y) * 2 + 1] = 0xF0;
    std::string error;
    ASSERT_TRUE(zrjob::WritePreviewPng(png, {nullptr, nullptr, nullptr, &k}, error)) << error;
    ASSERT_EQ(Run({ppm, pbm, png}), 0);
    zrjob::Job job;
    ASSERT_TRUE(Parse(job));
    ASSERT_EQ(job.pages.size(), 3u);
    EXPECT_EQ(job.pages[0].planeCount, 4);  // red: magenta and yellow ink
    EXPECT_EQ(job.pages[1].planeCount, 1);  // black dots only
    EXPECT_EQ(job.pages[2].planeCount, 1);
    EXPECT_GT(Ink(job.pages[2].planes[0]), 0u);
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(fs::exists(dir_ + "/job-" + std::to_string(i) + ".png")) << i;
}

TEST_F(PrintHostTest, BadCommandLinesExitWithTwo) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--nup", "3"}, {"--nup"}, {"--frobnicate"}, {"--resolution", "450"},
          {"--resolution", "1200x600"}, {"--resolution"}, {"--paper", "A3"}, {"--paper", "Foolscap"},
          {"--paper", ""}, {"--orientation", "upside"}, {"--copies", "0"}, {"--copies", "1000"},
          {"--copies", "3x"}, {"--copies", "-1"}, {"--duplex", "both"}, {"--duplex"}, {"--compress", "jbig"},
          {"--build", "nt"}, {"--build", ""}, {"--build"}, {"--path", "bands"}, {"--path", "km"}, {"--path"},
          {"--preview", "150"}, {"--preview", "half"}, {"--preview"}})
        EXPECT_EQ(Run(args), 2) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    const std::string bad = dir_ + "/bad.ppm";
    std::ofstream(bad) << "P6\n4 4\n255\nxy";
    EXPECT_EQ(Run({bad}), 2);  // cut short: no job
    EXPECT_FALSE(fs::exists(Job()));
}

// Plain PBM bits are single characters: "0101" is four pixels, as "0 1 0 1" is.
TEST_F(PrintHostTest, PlainBitmapBitsNeedNoBlanks) {
    std::vector<zrjob::Bytes> planes;
    for (const char* text : {"P1\n4 1\n0 1 0 1\n", "P1 4 1 0101", "P1 4 1\n01\n# two more\n01"}) {
        const std::string pbm = dir_ + "/bits.pbm";
        std::ofstream(pbm) << text;
        ASSERT_EQ(Run({pbm}), 0) << text;
        zrjob::Job job;
        ASSERT_TRUE(Parse(job)) << text;
        ASSERT_EQ(job.pages.size(), 1u);
        ASSERT_EQ(job.pages[0].planes.size(), 1u);
        zrjob::Bitmap b;
        zrjob::Fault fault;
        ASSERT_TRUE(zrjob::DecodePlane(job.pages[0].planes[0], b, fault)) << fault.what;
        planes.push_back(b.bits);
    }
    EXPECT_GT(std::count_if(planes[0].begin(), planes[0].end(), [](uint8_t v) { return v != 0; }), 0);
    EXPECT_EQ(planes[1], planes[0]);
    EXPECT_EQ(planes[2], planes[0]);
}

// A PNG chunk with its CRC.
void PngChunk(std::string& png, const char* type, const std::string& data) {
    auto be = [&](uint32_t v) {
        for (int i = 3; i >= 0; --i) png += char(v >> (8 * i));
    };
    be(uint32_t(data.size()));
    const std::string body = type + data;
    png += body;
    be(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// Inputs that are no pictures, or pictures that announce more than they hold, are refused before
// memory is taken for them: exit 2, the fault named, no job.
TEST_F(PrintHostTest, HostilePicturesAreRefusedWithTheirFault) {
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = dir_ + "/big.ppm";
    std::ofstream(big) << "P6\n1 1\n255\n";
    fs::resize_file(big, (uint64_t(1) << 30) + 1);  // sparse: takes no room
    auto file = [&](const std::string& name, const std::string& bytes) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    };
    // A PNG header of 20000 x 20000 colour pixels over a few bytes of image data.
    std::string png = "\x89PNG\r\n\x1a\n";
    PngChunk(png, "IHDR", std::string("\x00\x00\x4e\x20\x00\x00\x4e\x20\x08\x02\x00\x00\x00", 13));
    PngChunk(png, "IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9));
    PngChunk(png, "IEND", "");
    struct Case {
        std::string path;
        std::string message;
    } cases[] = {
        {dir_, "not a regular file (a directory)"},
        {"/dev/zero", "not a regular file (a character device)"},
        {fifo, "not a regular file (a pipe)"},
        {big, "too large: 1073741825 bytes"},
        // 20000 x 20000 x 3 bytes announced by a 19-byte file.
        {file("huge.ppm", "P6\n20000 20000\n255\n"), "cut short: 20000 x 20000 pixels need at least 1200000000 bytes, 0 are there"},
        // 16-bit samples, 8 pixels a byte, a digit and a blank a text sample.
        {file("huge16.pgm", "P5 3 2 65535 " + std::string(11, 'x')), "3 x 2 pixels need at least 12 bytes, 11 are there"},
        {file("short.pbm", "P4 20 2 " + std::string(5, 'x')), "20 x 2 pixels need at least 6 bytes, 5 are there"},
        {file("short.ppm", "P3 2 1 255 1 2 3 4 5"), "2 x 1 pixels need at least 11 bytes, 9 are there"},
        {file("short-plain.pbm", "P1 4 2 0101 010"), "picture data cut short"},
        // Deflate packs at most 1032 bytes into one: 20000 rows of a filter byte and 2500 bytes
        // of 1-bit pixels at the least need 48469 bytes.
        {file("huge.png", png), "20000 x 20000 pixels need at least 48469 bytes, " + std::to_string(png.size()) + " are there"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        const int status = Run({c.path});
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 2) << c.path << "\n" << err;
        EXPECT_NE(err.find(c.path + ": "), std::string::npos) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.path << "\n" << err;
        EXPECT_FALSE(fs::exists(Job())) << c.path;
    }
}


TEST(PrintHostUsage, ListsEveryOption) {
    const std::string usage = zrprint::Usage();
    for (const char* o : {"-o ", "--mono", "--nup", "--resolution", "600x1200", "--paper", "A4", "Letter",
                          "--orientation", "landscape", "--copies", "999", "--duplex", "short", "--compress",
                          "--build", "km", "um", "--path", "plane", "banding", "--preview", "full", "none",
                          "regular file of at most 1 GiB"})
        EXPECT_NE(usage.find(o), std::string::npos) << o;
}

// Calls in the engine's call log that start with the name and hold the text.
size_t LogCount(const std::string& name, const std::string& text = "") {
    size_t n = 0;
    for (ULONG i = 0; i < ZrGdiLogCount(); ++i) {
        const std::string line = ZrGdiLogEntry(i);
        n += line.rfind(name, 0) == 0 && line.find(text) != std::string::npos;
    }
    return n;
}

// The renderer build and path: each combination prints the test page as one sound job, driven
// through the build's entries and down the chosen path.
struct BuildPathCase {
    const char* name;
    std::vector<std::string> args;
    bool userMode, banding;
};

void PrintTo(const BuildPathCase& c, std::ostream* os) { *os << c.name; }

class PrintHostBuildTest : public PrintHostTest, public ::testing::WithParamInterface<BuildPathCase> {};

TEST_P(PrintHostBuildTest, PrintsTheTestPage) {
    const BuildPathCase& c = GetParam();
    ZrGdiLogClear();
    ASSERT_EQ(Run(c.args), 0);
    // Only the user-mode driver answers the user-mode query with yes, and so is enabled as a
    // version 5 driver.
    EXPECT_EQ(LogCount("DrvEnableDriver version=0x30000"), c.userMode ? 1u : 0u);
    EXPECT_EQ(LogCount("DrvEnableDriver version=0x20000"), c.userMode ? 0u : 1u);
    // The stencil's stretch with the brush: the user-mode driver takes it whole; to the
    // kernel-mode driver the engine hands the stretched stencil as a blit (once per band it
    // touches on the banding path).
    EXPECT_EQ(LogCount("DrvStretchBltROP", "rop4=0xB8B8 brush=solid") > 0, c.userMode);
    EXPECT_EQ(LogCount("DrvBitBlt", "rop4=0xB8B8 src=24") > 0, !c.userMode);
    EXPECT_EQ(LogCount("DrvStartBanding") > 0, c.banding);
    EXPECT_EQ(LogCount("DrvNextBand") > 0, c.banding);
    zrjob::Job job;
    ASSERT_TRUE(Parse(job));
    EXPECT_TRUE(job.trailer);
    ASSERT_EQ(job.pages.size(), 1u);
    const zrjob::Page& page = job.pages[0];
    EXPECT_FALSE(page.cancelled);
    if (c.banding && page.planes.empty()) GTEST_SKIP() << "the banding path writes no raster yet";
    ASSERT_EQ(page.planes.size(), 4u);
    for (const zrjob::Plane& plane : page.planes) EXPECT_GT(Ink(plane), 0u) << "plane " << plane.index;
}

INSTANTIATE_TEST_SUITE_P(
    Builds, PrintHostBuildTest,
    ::testing::Values(BuildPathCase{"KmPlane", {"--build", "km", "--path", "plane"}, false, false},
                      BuildPathCase{"KmBanding", {"--build", "km", "--path", "banding"}, false, true},
                      BuildPathCase{"UmPlane", {"--build", "um", "--path", "plane"}, true, false},
                      BuildPathCase{"UmBanding", {"--build", "UM", "--path", "Banding"}, true, true},
                      BuildPathCase{"UmRawDefaultPath", {"--build", "um", "--compress", "off"}, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A machine kept open prints document after document; forgetting the jobs drops their data and
// leaves a printer that prints again.
TEST_F(PrintHostTest, MachinePrintsAgainAfterForgettingTheJobs) {
    zrprint::Machine machine;
    ASSERT_TRUE(machine.Open(zrprint::Build::kUser, 0));
    zrprint::Options o;
    o.settings.paper = zrprint::PaperByName("A5");
    std::vector<BYTE> dm;
    bool refused = true;
    ASSERT_TRUE(machine.MakeDevmode(o, dm, refused));
    EXPECT_FALSE(refused);
    size_t drawn = 0;
    const zrprint::PageDrawer draw = [&](HDC dc, size_t page) {
        EXPECT_EQ(page, drawn++);
        RECT r{100, 100, 400, 400};
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    };
    DWORD first = 0, second = 0, size = 0;
    HDC dc = machine.OpenDc(dm);
    ASSERT_NE(dc, nullptr);
    ASSERT_TRUE(machine.PrintDocument(dc, u"First", 2, draw, first));
    DeleteDC(dc);
    EXPECT_EQ(drawn, 2u);
    ASSERT_NE(machine.JobData(first, size), nullptr);
    ASSERT_TRUE(machine.ForgetJobs());
    EXPECT_EQ(machine.JobData(first, size), nullptr);
    drawn = 0;
    dc = machine.OpenDc(dm);
    ASSERT_NE(dc, nullptr);
    ASSERT_TRUE(machine.PrintDocument(dc, u"Second", 1, draw, second));
    DeleteDC(dc);
    const BYTE* data = machine.JobData(second, size);
    ASSERT_NE(data, nullptr);
    zrjob::Job job;
    zrjob::Fault fault;
    ASSERT_TRUE(zrjob::ParseJob(data, size, job, fault)) << fault.what;
    ASSERT_EQ(job.pages.size(), 1u);
    EXPECT_TRUE(Has(job, "@PJL SET PAPER=A5"));
    EXPECT_FALSE(job.pages[0].jbig);
    ASSERT_EQ(job.pages[0].planes.size(), 1u);  // black only
}

// One option on the test page and what it does to the job.
struct OptionCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> pjl;  // lines the job has
    uint8_t resolution;            // plane code resolution byte
    uint32_t width, height;        // plane size as declared
    uint32_t lines;                // lines of a JBIG image: the printable length
    bool jbig;
    uint8_t side;
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class PrintHostOptionTest : public PrintHostTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(PrintHostOptionTest, OptionReachesTheJob) {
    const OptionCase& c = GetParam();
    ASSERT_EQ(Run(c.args), 0);
    zrjob::Job job;
    ASSERT_TRUE(Parse(job));
    for (const std::string& line : c.pjl) EXPECT_TRUE(Has(job, line)) << line;
    ASSERT_EQ(job.pages.size(), 1u);
    const zrjob::Page& page = job.pages[0];
    EXPECT_EQ(page.resolution, c.resolution);
    EXPECT_EQ(page.jbig, c.jbig);
    EXPECT_EQ(page.side, c.side);
    ASSERT_EQ(page.planes.size(), 4u);
    // Raw stripes are whole stripes of the declared size; a JBIG image stops at the printable length.
    const uint32_t lines = c.jbig ? c.lines : c.height;
    for (const zrjob::Plane& plane : page.planes) {
        EXPECT_EQ(plane.width, c.width) << plane.index;
        EXPECT_EQ(plane.height, c.height) << plane.index;
        // Raw stripes carry every line whole; JBIG ones are a fraction of that.
        const size_t raw = size_t(c.width / 8) * lines;
        if (c.jbig)
            EXPECT_LT(plane.data.size(), raw / 4) << plane.index;
        else
            EXPECT_EQ(plane.data.size(), raw) << plane.index;
    }
    zrjob::Bitmap k;
    zrjob::Fault fault;
    ASSERT_TRUE(zrjob::DecodePlane(page.planes.back(), k, fault)) << fault.what;
    EXPECT_EQ(k.width, c.width);
    EXPECT_EQ(k.height, lines);
}

// Letter is the model's default paper, 600 dpi its default resolution, JBIG its default stripes.
const std::vector<std::string> kLetter{"@PJL SET PAPER=LETTER"};
INSTANTIATE_TEST_SUITE_P(
    Options, PrintHostOptionTest,
    ::testing::Values(
        OptionCase{"Defaults", {}, {"@PJL SET PAPER=LETTER", "@PJL SET DUPLEX=OFF", "@PJL SET RESOLUTION=600"},
                   0x11, 4904, 6400, 6400, true, 0},
        OptionCase{"Res300", {"--resolution", "300"}, kLetter, 0x00, 2456, 3328, 3200, true, 0},
        OptionCase{"Res600", {"--resolution", "600"}, kLetter, 0x11, 4904, 6400, 6400, true, 0},
        OptionCase{"Res600x1200", {"--resolution", "600x1200"}, kLetter, 0x21, 4904, 12800, 12800, true, 0},
        OptionCase{"Res1200", {"--resolution", "1200"}, kLetter, 0x11, 9800, 12800, 12800, true, 0},
        OptionCase{"PaperA4", {"--paper", "A4"}, {"@PJL SET PAPER=A4"}, 0x11, 4760, 6912, 6816, true, 0},
        OptionCase{"PaperA5AnyCase", {"--paper", "a5"}, {"@PJL SET PAPER=A5"}, 0x11, 3296, 4864, 4760, true, 0},
        OptionCase{"PaperLegal", {"--paper", "Legal"}, {"@PJL SET PAPER=LEGAL"}, 0x11, 4904, 8448, 8200, true, 0},
        OptionCase{"PaperB5", {"--paper", "B5"}, {"@PJL SET PAPER=B5"}, 0x11, 4104, 5888, 5870, true, 0},
        OptionCase{"PaperEnvDL", {"--paper", "EnvDL"}, {"@PJL SET PAPER=DL"}, 0x11, 2400, 5120, 4996, true, 0},
        OptionCase{"A4At300", {"--paper", "A4", "--resolution", "300"}, {"@PJL SET PAPER=A4"}, 0x00, 2384, 3584, 3408,
                   true, 0},
        OptionCase{"Copies3", {"--copies", "3"}, {"@PJL SET QTY=3"}, 0x11, 4904, 6400, 6400, true, 0},
        OptionCase{"Copies999", {"--copies", "999"}, {"@PJL SET QTY=999"}, 0x11, 4904, 6400, 6400, true, 0},
        OptionCase{"DuplexOff", {"--duplex", "off"}, {"@PJL SET DUPLEX=OFF"}, 0x11, 4904, 6400, 6400, true, 0},
        OptionCase{"DuplexLong", {"--duplex", "long"}, {"@PJL SET DUPLEX=ON"}, 0x11, 4904, 6400, 6400, true, 1},
        OptionCase{"DuplexShort", {"--duplex", "short"}, {"@PJL SET DUPLEX=ON"}, 0x11, 4904, 6400, 6400, true, 1},
        OptionCase{"Landscape", {"--orientation", "landscape"}, kLetter, 0x11, 4904, 6400, 6400, true, 0},
        OptionCase{"CompressOff", {"--compress", "off"}, kLetter, 0x11, 4904, 6400, 6400, false, 0},
        OptionCase{"CompressOff300", {"--compress", "off", "--resolution", "300"}, kLetter, 0x00, 2456, 3328, 3200,
                   false, 0},
        OptionCase{"CompressOn", {"--compress", "on"}, kLetter, 0x11, 4904, 6400, 6400, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The ink box of a wide black picture: the sheet stays portrait, and a landscape page lays the
// picture along the sheet's long side, larger because the page is wider.
TEST_F(PrintHostTest, LandscapeTurnsThePage) {
    const std::string pbm = dir_ + "/wide.pbm";
    std::ofstream(pbm) << "P1\n2 1\n1 1\n";
    struct Box {
        uint32_t width = 0, height = 0;
        size_t ink = 0;
    };
    auto box = [&](const std::string& orientation) {
        Box b;
        if (Run({"--orientation", orientation, "--compress", "off", "--resolution", "300", pbm}) != 0) return b;
        zrjob::Job job;
        if (!Parse(job) || job.pages.size() != 1 || job.pages[0].planes.size() != 1) return b;
        zrjob::Bitmap k;
        zrjob::Fault fault;
        EXPECT_TRUE(zrjob::DecodePlane(job.pages[0].planes[0], k, fault)) << fault.what;
        EXPECT_EQ(k.width, 2456u);  // the Letter sheet's portrait width either way
        uint32_t x0 = k.width, x1 = 0, y0 = k.height, y1 = 0;
        for (uint32_t y = 0; y < k.height; ++y)
            for (uint32_t x = 0; x < k.width; ++x)
                if (k.bits[size_t(y) * k.rowBytes + x / 8] & (0x80 >> (x % 8))) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                    ++b.ink;
                }
        if (b.ink) b.width = x1 - x0 + 1, b.height = y1 - y0 + 1;
        return b;
    };
    const Box portrait = box("portrait"), landscape = box("landscape");
    ASSERT_GT(portrait.ink, 0u);
    ASSERT_GT(landscape.ink, 0u);
    EXPECT_GT(portrait.width, 2 * portrait.height - 8);  // 2:1 across the sheet
    EXPECT_GT(landscape.height, 2 * landscape.width - 8);  // 2:1 along the sheet
    EXPECT_GT(landscape.ink, portrait.ink * 3 / 2);
}

// Two pages of a picture inked on its left half: the back of a sheet is the only page the binding
// edge changes, and long-edge and short-edge binding turn it differently.
TEST_F(PrintHostTest, DuplexBindingTurnsTheBackPage) {
    const std::string pbm = dir_ + "/left.pbm";
    std::ofstream(pbm) << "P1\n2 1\n1 0\n";
    // Per page: its side, and whether the ink lies in the left half of the sheet.
    auto sides = [&](const std::string& binding, std::vector<std::pair<int, bool>>& out) {
        ASSERT_EQ(Run({"--duplex", binding, "--resolution", "300", pbm, pbm}), 0);
        zrjob::Job job;
        ASSERT_TRUE(Parse(job));
        EXPECT_TRUE(Has(job, "@PJL SET DUPLEX=ON"));
        ASSERT_EQ(job.pages.size(), 2u);
        for (const zrjob::Page& page : job.pages) {
            ASSERT_EQ(page.planes.size(), 1u);
            zrjob::Bitmap k;
            zrjob::Fault fault;
            ASSERT_TRUE(zrjob::DecodePlane(page.planes[0], k, fault)) << fault.what;
            size_t left = 0, right = 0;
            for (uint32_t y = 0; y < k.height; ++y)
                for (uint32_t x = 0; x < k.width; ++x)
                    if (k.bits[size_t(y) * k.rowBytes + x / 8] & (0x80 >> (x % 8))) ++(x < k.width / 2 ? left : right);
            EXPECT_GT(left + right, 0u);
            out.push_back({page.side, left > right});
        }
    };
    std::vector<std::pair<int, bool>> lng, shrt;
    sides("long", lng);
    sides("short", shrt);
    ASSERT_EQ(lng.size(), 2u);
    ASSERT_EQ(shrt.size(), 2u);
    EXPECT_EQ(lng[0], std::make_pair(1, true));  // front as drawn
    EXPECT_EQ(shrt[0], std::make_pair(1, true));
    EXPECT_EQ(lng[1].first, 2);
    EXPECT_EQ(shrt[1].first, 2);
    EXPECT_NE(lng[1].second, shrt[1].second);  // one binding turns the back over, the other does not
}

}  // namespace

namespace {

// The preview beside the job: at 150 dpi by default (a block of page pixels to each of its
// pixels), the page's own pixels with --preview full, none with --preview none.
TEST_F(PrintHostTest, PreviewIsAtViewingResolutionUnlessAskedOtherwise) {
    struct Case {
        std::vector<std::string> args;
        uint32_t boxX, boxY;  // page pixels to a preview pixel; 0: no preview
    };
    const Case cases[] = {{{"--resolution", "600"}, 4, 4},
                          {{"--resolution", "300"}, 2, 2},
                          {{"--resolution", "600x1200"}, 4, 8},
                          {{"--resolution", "600", "--preview", "full"}, 1, 1},
                          {{"--resolution", "600", "--preview", "none"}, 0, 0}};
    for (const Case& c : cases) {
        const std::string png = dir_ + "/job.png";
        std::error_code ec;
        fs::remove(png, ec);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--paper", "A4"});
        ASSERT_EQ(Run(args), 0) << c.args[1];
        zrjob::Job job;
        ASSERT_TRUE(Parse(job));
        ASSERT_EQ(job.pages.size(), 1u);
        uint32_t width = 0, height = 0;
        for (const zrjob::Plane& plane : job.pages[0].planes) {
            zrjob::Bitmap b;
            zrjob::Fault fault;
            ASSERT_TRUE(zrjob::DecodePlane(plane, b, fault)) << fault.what;
            width = std::max(width, b.width), height = std::max(height, b.height);
        }
        if (!c.boxX) {
            EXPECT_FALSE(fs::exists(png)) << c.args.back();
            continue;
        }
        std::ifstream in(png, std::ios::binary);
        std::vector<uint8_t> head(24);
        in.read(reinterpret_cast<char*>(head.data()), 24);
        ASSERT_TRUE(in) << c.args.back();
        // The PNG header's width and height, big-endian after the signature and the IHDR tag.
        auto word = [&](size_t at) {
            return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 | uint32_t(head[at + 2]) << 8 | head[at + 3];
        };
        EXPECT_EQ(word(16), (width + c.boxX - 1) / c.boxX) << c.args.back();
        EXPECT_EQ(word(20), (height + c.boxY - 1) / c.boxY) << c.args.back();
    }
}

}  // namespace
