// The print host end to end: the job file it writes is read back by the job inspector's parser.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "printhost.h"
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
    ASSERT_EQ(Run({ppm, pbm}), 0);
    zrjob::Job job;
    ASSERT_TRUE(Parse(job));
    ASSERT_EQ(job.pages.size(), 2u);
    EXPECT_EQ(job.pages[0].planeCount, 4);  // red: magenta and yellow ink
    EXPECT_EQ(job.pages[1].planeCount, 1);  // black dots only
    EXPECT_TRUE(fs::exists(dir_ + "/job-1.png") && fs::exists(dir_ + "/job-2.png"));
}

TEST_F(PrintHostTest, BadCommandLinesExitWithTwo) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--nup", "3"}, {"--nup"}, {"--frobnicate"}})
        EXPECT_EQ(Run(args), 2) << args[0];
    const std::string bad = dir_ + "/bad.ppm";
    std::ofstream(bad) << "P6\n4 4\n255\nxy";
    EXPECT_EQ(Run({bad}), 1);  // cut short: no job
    EXPECT_FALSE(fs::exists(Job()));
}

}  // namespace
